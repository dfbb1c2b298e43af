// The session services that sync, vault adoption and the rebuilding of a
// vault call on a whole vault: each finds the named vault's session under
// the sessions lock (NotUnlocked when the caller may not use it or it is
// locked) and runs one vault or key operation with it, holding the lock to
// the end. Vault failures come back through from_core_error, key failures
// through from_crypto_error.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "safecore/core_result.hpp"
#include "sync_core/manifest/records.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::session {

class CoreState;
struct Session;

struct ExportedAttachment {
  std::string filename;
  std::string mime_type;
  base::SecretBytes bytes;
};

// One exported item: its payload as stored and its attachments' contents.
struct ExportedItem {
  base::Uuid id{};
  vault_core::ItemPayload payload;
  std::vector<ExportedAttachment> attachments;
};

// The same for adoption: instead of the id, whether the item is archived.
struct AdoptedItem {
  vault_core::ItemPayload payload;
  bool archived = false;
  std::vector<ExportedAttachment> attachments;
};

struct ImportCounts {
  std::uint32_t items = 0;
  std::uint32_t attachments = 0;
  friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
};

using VersionMap = std::map<base::Uuid, std::uint32_t>;

// A secret that is not an item (shared storage credentials), sealed under
// the vault's item encryption with shared_storage_seal_id as its id.
CoreResult<crypto_core::EncryptedItemBlob> seal_with_vault_keys(CoreState& state, std::string_view vault_id,
                                                                std::span<const std::uint8_t> plain);

// After a sync round changed item files: re-signs the given items (a slice
// per hold of the sessions lock), then what else in the vault is unsigned
// (both failures dropped), then rebuilds the manifest (its failure is the
// result).
CoreResult<void> rebuild_after_sync(CoreState& state, std::string_view vault_id, std::span<const base::Uuid> item_ids);
// Folds the superseded and conflict copies a round left into the items' history.
CoreResult<void> absorb_sync_staging(CoreState& state, std::string_view vault_id);

// Every item not in the trash (archived included) that `versions` does not
// already hold at its current version or later; listing order. The first
// unreadable item or attachment fails the whole export.
CoreResult<std::vector<ExportedItem>> export_vault_items(CoreState& state, std::string_view vault_id,
                                                         const VersionMap& versions);
// The same on a session the caller alone holds (taken out of the state, or a
// second handle over the vault's folder); no lock is taken.
std::expected<std::vector<ExportedItem>, FfiError> export_session_items(const Session& session,
                                                                        const VersionMap& versions);
// The hash of each item's file as the last agreed sync state holds it.
using AgreedBlobs = std::map<base::Uuid, sync_core::manifest::BlobHash>;
// Every item not in the trash (archived included) whose item file is not the
// one `agreed` holds for it: changed here since then, or never agreed on.
CoreResult<std::vector<ExportedItem>> export_items_changed_since(CoreState& state, std::string_view vault_id,
                                                                 const AgreedBlobs& agreed);
CoreResult<std::vector<AdoptedItem>> export_vault_for_adopt(CoreState& state, std::string_view vault_id);

// Whether an item the target lacks comes back under its own id (a vault
// rebuilt from the same items) or under a new one (items from elsewhere).
enum class MissingItemIds { renew, keep };

// Writes the records in order: an item the target has is updated at its
// current version and keeps the target's attachments (a trashed one is
// restored first); any other becomes a new item with the carried attachments. The first failure
// ends the call; what was written stays.
CoreResult<void> copy_items_into_vault(CoreState& state, std::string_view vault_id, std::vector<ExportedItem> items,
                                       MissingItemIds ids = MissingItemIds::renew);
CoreResult<std::uint32_t> copy_items_into_vault_counted(CoreState& state, std::string_view vault_id,
                                                        std::vector<ExportedItem> items);
// Always new items, archived as recorded, each attachment added again.
CoreResult<ImportCounts> import_items_into_vault(CoreState& state, std::string_view vault_id,
                                                 std::vector<AdoptedItem> items);

}  // namespace safecore::session
