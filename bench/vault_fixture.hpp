// What the vault benchmarks share: fresh random vault keys and sample logins.
#pragma once

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "crypto_core/item.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/random.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace bench {

inline crypto_core::VaultKeys random_vault_keys() {
  crypto_core::VaultKeys keys{
      *crypto_core::random_key32(), *crypto_core::random_key32(), *crypto_core::random_key32(), {}, {}};
  keys.vault_id = *crypto_core::random_array<16>();
  return keys;
}

// Login number i with a subtitle, a tag and one address; notes when asked.
inline vault_core::ItemPayload sample_login(std::size_t i, bool with_notes) {
  using vault_core::Text;
  vault_core::ItemPayload payload;
  payload.title = Text("Account " + std::to_string(i));
  payload.subtitle = Text("user" + std::to_string(i) + "@example.com");
  payload.tags = {Text(i % 3 ? "personal" : "work")};
  vault_core::LoginBody body;
  body.username = Text("user" + std::to_string(i) + "@example.com");
  body.password = Text("correct horse battery staple " + std::to_string(i));
  body.urls.push_back(vault_core::LoginUrl{Text("https://site" + std::to_string(i) + ".example/login"),
                                           vault_core::UrlMatchMode::BaseDomain});
  if (with_notes) body.notes = Text("Security questions are in the other item.");
  payload.body = std::move(body);
  return payload;
}

// Writes `count` signed item files made by `make` and one manifest naming
// them straight into the vault (far faster than creating them one by one);
// their ids in order.
inline std::expected<std::vector<base::Uuid>, vault_core::VaultError> fill_vault(
    const vault_core::manager::VaultManager& vault, const crypto_core::VaultKeys& keys, std::size_t count,
    const std::function<vault_core::ItemPayload(std::size_t)>& make, std::int64_t created_at) {
  auto manifest = vault.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<base::Uuid> ids;
  for (std::size_t i = 0; i < count; ++i) {
    const vault_core::ItemPayload payload = make(i);
    vault_core::ItemRecord record;
    record.id = *base::generate_uuid_v7();
    record.vault_id = base::Uuid{keys.vault_id};
    record.created_at = record.updated_at = created_at;
    const base::SecretString text = payload.serialize();
    auto blob = crypto_core::seal_item(text.as_bytes(), record.id.bytes, keys);
    if (!blob) return std::unexpected(vault_core::VaultError::crypto(blob.error()));
    record.encrypted_blob = std::move(*blob);
    if (auto written = vault.write_item_signed(keys, record); !written) return std::unexpected(written.error());
    manifest->items.push_back(vault_core::ItemMetadata::from_record(record, payload));
    ids.push_back(record.id);
  }
  if (auto written = vault.write_manifest(keys, *manifest); !written) return std::unexpected(written.error());
  return ids;
}

// Replaces `to` with a copy of `from` made by `cp -r`, the yardstick the
// benchmarks that rewrite a whole data folder print beside themselves.
inline void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  const std::string command = "cp -r '" + from.string() + "' '" + to.string() + "'";
  if (std::system(command.c_str()) != 0) std::abort();
}

}  // namespace bench
