// The sync staging folders of a vault: conflict copies ("conflicts" / id /
// n + ".item") and superseded copies ("superseded" / id / n + ".item") that a
// sync round leaves unsigned for the vault to absorb into item history.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

// Ids of the items with at least one entry below "conflicts" (or
// "superseded"), ascending. A missing folder gives none.
VaultResult<std::vector<base::Uuid>> list_conflict_copies(const Path& folder);
VaultResult<std::vector<base::Uuid>> list_superseded_copies(const Path& folder);

// Deletes the copy when present, then the item's folder once it is empty.
VaultResult<void> remove_conflict_copy(const Path& folder, const base::Uuid& id, std::uint32_t number);
VaultResult<void> remove_superseded_copy(const Path& folder, const base::Uuid& id, std::uint32_t number);

// The record in a file, unchecked (no signature, no decryption).
VaultResult<ItemRecord> read_record_file(const Path& path);

// The record when the bytes are an item record whose content opens with the
// keys; none otherwise (the cause does not matter to the absorb).
std::optional<ItemRecord> check_staging_copy(const crypto_core::VaultKeys& keys, std::span<const std::uint8_t> bytes);

}  // namespace vault_core
