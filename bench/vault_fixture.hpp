// What the vault benchmarks share: fresh random vault keys and sample logins.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "crypto_core/keys.hpp"
#include "crypto_core/random.hpp"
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

// Replaces `to` with a copy of `from` made by `cp -r`, the yardstick the
// benchmarks that rewrite a whole data folder print beside themselves.
inline void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  const std::string command = "cp -r '" + from.string() + "' '" + to.string() + "'";
  if (std::system(command.c_str()) != 0) std::abort();
}

}  // namespace bench
