// Helpers for tests that put files into a vault folder as a sync round or an
// older program would: genuine records of chosen versions, foreign records,
// and staging copies.
#pragma once

#include <filesystem>
#include <string>

#include "crypto_core/item.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_fixture.hpp"

namespace vault_core::testing {

// An item record of this vault whose payload opens with the keys.
inline ItemRecord sealed_record(const crypto_core::VaultKeys& keys, const base::Uuid& id, std::uint32_t version,
                                const ItemPayload& payload, std::int64_t updated_at = 1000) {
  ItemRecord record;
  record.id = id;
  record.vault_id = base::Uuid{keys.vault_id};
  record.version = version;
  record.created_at = 500;
  record.updated_at = updated_at;
  const base::SecretString text = payload.serialize();
  record.encrypted_blob = *crypto_core::seal_item(text.as_bytes(), id.bytes, keys);
  return record;
}

inline std::string sealed_record_bytes(const crypto_core::VaultKeys& keys, const base::Uuid& id, std::uint32_t version,
                                       const ItemPayload& payload, std::int64_t updated_at = 1000) {
  return sealed_record(keys, id, version, payload, updated_at).serialize();
}

inline void put_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  write_text(path, text);
}

inline std::size_t count_files(const fs::path& folder, std::string_view extension) {
  std::size_t n = 0;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == extension) ++n;
  return n;
}

}  // namespace vault_core::testing
