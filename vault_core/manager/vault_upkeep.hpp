// A vault's upkeep: the repairs after a stop (signatures, the manifest
// brought up to its item files, lone signatures), the survey of what a stop
// left part way, re-signing after sync rounds, the migrations that fill
// listing fields of older vaults, and the raw signature and listing files
// they work on. Nothing is signed unless its content proves genuine. A view
// of one vault handle (VaultManager::upkeep()), used while the handle lives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {
inline namespace records {
struct ItemMetadata;  // records/manifest_payload.hpp
}
}  // namespace vault_core

namespace vault_core::manager {

class VaultManager;
class UpkeepRun;        // upkeep_stamp.hpp
struct ItemFileSurvey;  // upkeep_stamp.hpp

// What bringing the manifest up to its item files did.
struct ReconcileReport {
  struct Refused {
    base::Uuid id;
    VaultError error;  // names the vault and the item, never its content
  };
  std::uint32_t caught_up = 0;  // entries brought up to their (newer) genuine files
  std::uint32_t dropped = 0;    // entries whose item has no file any more
  // Trash copies of items whose genuine live file the manifest lists as live.
  std::uint32_t stray_trash_copies = 0;
  std::vector<Refused> refused;  // item files that fail their check or are older than their entry
};

// Signatures written by resign_vault.
struct ResignReport {
  std::uint64_t items = 0;
  std::uint64_t trash = 0;
  std::uint64_t history = 0;
  bool manifest = false;
  friend bool operator==(const ResignReport&, const ResignReport&) = default;
};

class VaultUpkeep {
 public:
  using VaultKeys = crypto_core::VaultKeys;
  using Signature = crypto_core::Ed25519Signature;

  explicit VaultUpkeep(const VaultManager& vault) noexcept;

  // Replaces missing, torn or invalid signatures of item files (and of the
  // manifest) whose content proves genuine; gives how many were written.
  // A file is re-signed only while its clear fields (version, times,
  // deleted_at) are those of its manifest entry: a signature never blesses
  // clear fields that were edited.
  VaultResult<std::uint32_t> repair_item_signatures(const VaultKeys& keys) const;
  // The same within an upkeep run that the manifest check shares; the run
  // leaves its stamp when it finishes.
  VaultResult<std::uint32_t> repair_item_signatures(const VaultKeys& keys, UpkeepRun& run) const;
  // After a stop: entries behind their genuine (signed) item file are brought
  // up to it, entries of purged items dropped, a trash cut short finished;
  // files that fail their check or are older than their entry are refused
  // and reported. The manifest is written only when it changed.
  VaultResult<ReconcileReport> reconcile_manifest(const VaultKeys& keys) const;
  VaultResult<ReconcileReport> reconcile_manifest(const VaultKeys& keys, UpkeepRun& run) const;
  // After a stop, while nothing else writes the vault (its unlock): removes
  // the signature files that have no item file, live or trashed, of their
  // id. A new item's signature is written before its item file, so a stop
  // between the two leaves one that vouches for nothing and that nothing
  // lists; gives how many went.
  VaultResult<std::uint32_t> remove_lone_signatures(const VaultKeys& keys, UpkeepRun& run) const;
  // What a stop left part way, from the names in the item folders and the
  // manifest alone (no item file is read): the items a left-over temporary
  // names, the item files the manifest lists elsewhere or not at all, the
  // entries without a file, and the lone signatures. A survey of those
  // only, for a run of the repairs and the check above over them before
  // anything is listed; it leaves no stamp. Empty when a stop left nothing.
  VaultResult<ItemFileSurvey> survey_in_flight(const VaultKeys& keys) const;
  // Signs the manifest again when it opens under the keys but its signature
  // is missing, torn or wrong; true when it was signed.
  VaultResult<bool> repair_manifest_signature(const VaultKeys& keys) const;
  // Signs every unsigned item, trash, numbered history and manifest file
  // whose content proves genuine.
  VaultResult<ResignReport> resign_vault(const VaultKeys& keys) const;
  // Signs the item and trash files of these items again, when genuine.
  VaultResult<std::uint32_t> resign_items(const VaultKeys& keys, std::span<const base::Uuid> ids) const;
  // The signature for an item file about to be written from elsewhere (a
  // sync download), made before the file is in place: none for a vault
  // without signatures; Corrupted when the bytes are not an item of this
  // vault with this id.
  VaultResult<std::optional<Signature>> sign_arriving_item(const VaultKeys& keys, const base::Uuid& id,
                                                           std::span<const std::uint8_t> bytes) const;
  VaultResult<std::uint32_t> backfill_item_hosts(const VaultKeys& keys) const;
  VaultResult<std::uint32_t> backfill_item_created_at(const VaultKeys& keys) const;
  VaultResult<std::uint32_t> migrate_ai_readable_tags(const VaultKeys& keys) const;
  VaultResult<void> write_item_signature(const base::Uuid& id, const Signature& signature) const;
  VaultResult<void> write_trash_signature(const base::Uuid& id, const Signature& signature) const;
  VaultResult<std::optional<Signature>> read_manifest_signature() const;
  VaultResult<void> write_manifest_signature(const Signature& signature) const;
  VaultResult<Bytes> read_manifest_file() const;
  VaultResult<std::vector<base::Uuid>> list_live_item_ids() const;
  VaultResult<std::vector<base::Uuid>> list_trashed_item_ids() const;

 private:
  // The ids of the index's entries `wanted` picks, with no copy of the
  // manifest: an everyday unlock's migrations find none, and each copied
  // every entry (100,000, with their texts) beside the window's first rows.
  VaultResult<std::vector<base::Uuid>> ids_where(const VaultKeys& keys,
                                                 const std::function<bool(const ItemMetadata&)>& wanted) const;

  const VaultManager& vault_;
  const Path& root_;
};

}  // namespace vault_core::manager
