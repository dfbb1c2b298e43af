// The KeePass importer: every entry of a KDBX database becomes a new login
// item; its groups and tags become tags, its other text fields custom fields
// and its attached files attachments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vault_core/error.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/import/kdbx/database.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/items_already_here.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::import::kdbx {

// An entry with the names of the groups below the top group that hold it.
struct CollectedEntry {
  std::vector<std::string_view> path;
  const Entry* entry = nullptr;
  bool in_recycle_bin = false;  // in the recycle bin or a group below it
};

// Depth-first pre-order over the tree: the numbering order of the import.
void collect_entries(const Group& group, std::vector<std::string_view>& path, std::vector<CollectedEntry>& out,
                     bool in_recycle_bin = false);

// Opens the database: InvalidData "keyfile invalid: …" for an unreadable key
// file, Crypto/Decrypt for a wrong password or key file, InvalidData with the
// reader's reason for anything else (in Chinese after "KeePass 数据库无法读取:",
// in English alone). With an empty password and a key
// file, the key without a password part is tried first (a database protected
// by a key file alone), then the key with the empty password.
VaultResult<Database> open_with_credentials(std::span<const std::uint8_t> database, std::string_view password,
                                            std::optional<std::span<const std::uint8_t>> key_file, Language language,
                                            const ReadLimits& limits = {});

VaultResult<ImportResultDto> import_entries(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                            std::span<const std::uint8_t> database, std::string_view password,
                                            std::optional<std::span<const std::uint8_t>> key_file, Language language);

// The items of an opened database, created one by one.
VaultResult<ImportResultDto> import_opened(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                           const Database& database, Language language);
// The same, handing to `create` every item whose id nothing needs afterwards;
// an entry with attachments, or from the recycle bin, is created in the vault
// directly. Either way an entry `known` holds is left out.
VaultResult<ImportResultDto> import_opened(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                           const Database& database, const CreateItem& create, Language language,
                                           manager::ItemsAlreadyHere* known = nullptr);

}  // namespace vault_core::import::kdbx
