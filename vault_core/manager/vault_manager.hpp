// The handle over one vault folder: its signing keys, item files, manifest
// and batches, reading items, and its views by concern: item changes
// (edits()), listing and search (listing()), attachments (attachments()),
// upkeep (upkeep()), item history (history()) and sync staging
// (sync_staging()). The caller owns the vault's unlocked keys and passes them
// to every operation; the handle keeps its cached signing and verifying keys
// and an in-memory index of the vault (the verified manifest, item search
// texts, login addresses), checked against the files' identities before each
// use and wiped with the handle. The views hold no state of their own: the
// handle keeps it, with its locks.
//
// Every method takes the handle shared, so several threads may use one
// handle; callers still keep operations on one vault from overlapping, since
// each one loads, changes and saves whole files. `const` here means the
// handle itself does not change (its cached keys aside, behind their own
// lock): a const method may still write the vault's files on disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/manager/item_attachments.hpp"
#include "vault_core/manager/item_edits.hpp"
#include "vault_core/manager/item_history.hpp"
#include "vault_core/manager/item_listing.hpp"
#include "vault_core/manager/sync_staging.hpp"
#include "vault_core/manager/vault_upkeep.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {
class FileChanges;  // store/file_changes.hpp
}  // namespace vault_core

namespace vault_core::manager {

using crypto_core::VaultKeys;
using Signature = crypto_core::Ed25519Signature;

class UpkeepPlan;  // upkeep_stamp.hpp
class UpkeepRun;   // upkeep_stamp.hpp

// A digest of one check that passed: the verifying key, the signature and
// the signed bytes, hashed together.
using VerifiedDigest = std::array<std::uint8_t, 32>;

struct ManifestPreread;

// Holds the handle's signing-key lock; the key stays cached and usable while
// the guard lives, so signature writes of one handle never interleave.
class SigningKeyGuard {
 public:
  const crypto_core::SigningKey& key() const noexcept { return *key_; }
  Signature sign(std::span<const std::uint8_t> data) const;

 private:
  friend class VaultManager;
  SigningKeyGuard(std::unique_lock<std::mutex> lock, const crypto_core::SigningKey& key)
      : lock_(std::move(lock)), key_(&key) {}
  std::unique_lock<std::mutex> lock_;
  const crypto_core::SigningKey* key_;
};

struct SessionIndex;

class VaultManager {
 public:
  static constexpr std::size_t default_history_limit = 10;
  // Saves handed to a running batch between two manifest writes (a quarter
  // of the manifest's entries instead, once that is more).
  static constexpr std::uint32_t batch_write_interval = 100;

  // A handle over an existing vault ("vault.json" present; else NotFound).
  // Nothing is read until it is needed.
  // Times it stamps are read on `clock`.
  static VaultResult<VaultManager> open(const Path& folder, const base::Clock& clock = base::system_clock());
  // A new, empty vault: its folders, its document with a new signing key and
  // its first manifest. A folder that already holds a vault is refused.
  static VaultResult<VaultManager> create(const Path& folder, const VaultKeys& keys,
                                          std::optional<std::string> display_name,
                                          const base::Clock& clock = base::system_clock());

  VaultManager(VaultManager&&) noexcept;
  VaultManager& operator=(VaultManager&&) noexcept;
  ~VaultManager();

  const Path& root() const noexcept { return root_; }
  const base::Clock& clock() const noexcept { return *clock_; }
  std::size_t history_limit() const noexcept { return history_limit_; }

  // ---- Signing
  // The vault's signing key, unwrapped once and cached. A vault that never
  // had signatures gets a key here, and its genuine files are signed.
  VaultResult<SigningKeyGuard> signing_key(const VaultKeys& keys) const;
  // Checks a signed file. In a vault that never had signatures nothing is
  // checked; once a vault has signatures, a missing or wrong one fails.
  VaultResult<void> verify_signature(const VaultKeys& keys, std::span<const std::uint8_t> data,
                                     const std::optional<Signature>& signature) const;
  // The same, giving the digest of the check when it passed (none for a
  // vault from before signatures, or bytes too large to be worth one). The
  // same key, signature and bytes always verify alike, so a check whose
  // digest the handle knows needs no curve arithmetic again.
  VaultResult<std::optional<VerifiedDigest>> checked_signature(const VaultKeys& keys,
                                                               std::span<const std::uint8_t> data,
                                                               const std::optional<Signature>& signature) const;
  // The key every check uses: the one the vault's keys unwrap, held to the
  // public key its document names. None for a vault from before signatures.
  VaultResult<std::optional<crypto_core::VerifyingKey>> vault_verifying_key(const VaultKeys& keys) const;
  // A manifest pair read and checked ahead of the keys, for the next load to take if it still holds.
  void adopt_manifest_preread(ManifestPreread preread) const;
  // Digests of checks that passed before, from the vault's upkeep stamp
  // (which its keys authenticate) or this handle's own checks.
  void remember_verified(std::span<const VerifiedDigest> digests) const;
  // How many checks of digested bytes this handle had to do in full (the
  // ones remembering spares are not counted).
  std::uint64_t curve_checks_made() const noexcept;

  // ---- Item files
  // Writes "items" / id + ".item", then its signature.
  VaultResult<void> write_item_signed(const VaultKeys& keys, const ItemRecord& record) const;
  // The same as a step of a change that is taken back whole when refused.
  VaultResult<void> write_item_signed(const VaultKeys& keys, const ItemRecord& record, FileChanges& changes) const;
  // Reads and checks an item file of "items" (or "trash"): its signature,
  // its form, and that it is the record of this item in this vault.
  VaultResult<ItemRecord> read_item_record(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<ItemRecord> read_trash_record(const VaultKeys& keys, const base::Uuid& id) const;
  // Either of them (`in_trash`), also giving the digest of the signature
  // check that passed (none for a vault from before signatures).
  VaultResult<ItemRecord> read_record_checked(const VaultKeys& keys, const base::Uuid& id, bool in_trash,
                                              std::optional<VerifiedDigest>& verified) const;

  // ---- Manifest
  // While a batch runs, a copy of the batch's manifest; otherwise the one on disk.
  VaultResult<ManifestPayload> load_manifest(const VaultKeys& keys) const;
  // The ids of the entries load_manifest would give that `wanted` picks, in
  // its order, without a copy of the whole manifest: the unlock's upkeep
  // looks for work this way, and most unlocks find none.
  VaultResult<std::vector<base::Uuid>> entry_ids_where(const VaultKeys& keys,
                                                       const std::function<bool(const ItemMetadata&)>& wanted) const;
  // How many whole copies load_manifest made on this handle.
  std::uint64_t manifest_copies_made() const noexcept;
  // Stamps updated_at, then writes the manifest or hands it to the running batch.
  VaultResult<void> save_manifest(const VaultKeys& keys, ManifestPayload manifest) const;
  // Seals, writes and signs the manifest now, with updated_at as given.
  VaultResult<void> write_manifest(const VaultKeys& keys, const ManifestPayload& manifest) const;
  // Success when the manifest opens as load_manifest would open it (its
  // signature checked), without a copy of it.
  VaultResult<void> check_manifest(const VaultKeys& keys) const;
  // A new manifest from the item files of "items" and "trash", written.
  VaultResult<ManifestPayload> rebuild_manifest(const VaultKeys& keys) const;
  // Whether the manifest lists exactly the items of "items" and "trash".
  VaultResult<bool> manifest_matches_disk(const VaultKeys& keys) const;

  // load, change and save_manifest in one step: outside a batch the index's
  // manifest is changed in place, without a copy. `change` runs under the
  // index lock and must not call back into the handle. With `touched`, the
  // change touches only the entries of that item: outside a batch it is
  // then appended to the manifest's change log (manifest_log.hpp), which is
  // folded into a whole manifest write once it passes its bounds.
  VaultResult<void> change_manifest(const VaultKeys& keys,
                                    const std::function<VaultResult<void>(ManifestPayload&)>& change,
                                    const std::optional<base::Uuid>& touched = std::nullopt) const;
  // A change of one item's entries, handed the manifest and the item's first
  // entry (none when it is not listed): found through the handle's by-id
  // table, since a pass over every entry made each change cost O(items).
  using EntryChange = std::function<VaultResult<void>(ManifestPayload&, ItemMetadata*)>;
  // change_manifest with `id` as what it touches.
  VaultResult<void> change_entry(const VaultKeys& keys, const base::Uuid& id, const EntryChange& change) const;
  // Change-log records a manifest takes before the next change writes it whole.
  static constexpr std::uint32_t max_log_records = 1024;

  // A batch of item changes made whole or not at all. While it is open,
  // item operations keep the manifest in memory and their files join the
  // batch's steps without being flushed one by one; every
  // batch_write_interval saves (more in a large vault), and at write(), the files are flushed in one
  // round (syncfs) and the manifest written once. Until keep(), every file
  // the batch wrote, listed or not, is taken back when it closes, and the
  // manifest pair put back as the batch found it. An operation refused
  // inside the batch takes back its own files. The batch is refused when
  // the disk refuses writes (full, or read-only), or a manifest write or a
  // take-back fails: every later save and write() then fail with that error.
  class Batch {
   public:
    Batch(Batch&& other) noexcept;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    Batch& operator=(Batch&&) = delete;
    ~Batch();
    // Flushes what the batch wrote and writes its manifest; the batch stays
    // open, so it can still be taken back.
    VaultResult<void> write();
    // Makes the batch stand and closes it.
    void keep() noexcept;
    // write() and keep() as one step: the batch's manifest becomes the
    // index's own instead of being copied into it. On failure the batch
    // stays open, to be taken back.
    VaultResult<void> write_and_keep();

   private:
    friend class VaultManager;
    Batch(const VaultManager& vault, const VaultKeys& keys) : vault_(&vault), keys_(&keys) {}
    const VaultManager* vault_;
    const VaultKeys* keys_;
  };
  // None when a batch is running already: what this caller does joins it,
  // and stands or goes with it.
  VaultResult<std::optional<Batch>> begin_batch(const VaultKeys& keys) const;

  // Runs `body` (returning VaultResult<T>) in a batch, which is kept unless
  // it was refused: then every file of it is taken back and its refusal
  // returned. What a failing body wrote before it failed stays, as it would
  // outside a batch. A batch started while another runs joins it.
  template <class Body>
  auto run_batch(const VaultKeys& keys, Body&& body) const -> decltype(body()) {
    auto batch = begin_batch(keys);
    if (!batch) return std::unexpected(batch.error());
    if (!*batch) return body();
    auto result = body();
    if (auto written = (*batch)->write_and_keep(); !written) return std::unexpected(written.error());
    return result;
  }

  // One change's file steps: its own, or a part of the running batch's
  // (manager_internal.hpp).
  class ChangeScope;

  // ---- Views by concern, each over this handle (their own headers)
  // An item's changes: create, update, flags, trash, restore, purge (item_edits.hpp).
  ItemEdits edits() const noexcept { return ItemEdits(*this); }
  // Listing, lookups and search through the in-memory index (item_listing.hpp).
  ItemListing listing() const noexcept { return ItemListing(*this); }
  // Files attached to items (item_attachments.hpp).
  ItemAttachments attachments() const noexcept { return ItemAttachments(*this); }
  // Repairs after a stop, re-signing and migrations (vault_upkeep.hpp).
  VaultUpkeep upkeep() const noexcept { return VaultUpkeep(*this); }
  // An item's earlier versions (item_history.hpp).
  ItemHistory history() const noexcept { return ItemHistory(*this); }
  // The copies sync rounds leave for the vault to take in (sync_staging.hpp).
  SyncStaging sync_staging() const noexcept { return SyncStaging(*this); }

  // ---- Reading items
  // The payload of a live or trashed item.
  VaultResult<ItemPayload> get_item(const VaultKeys& keys, const base::Uuid& id) const;
  // get_item of each id, every file checked as get_item checks it, on
  // several threads (at most one for each core the process may use) when
  // there are many: `take(i, result)` gets item i's result on whichever
  // thread read it, once for each i and never two at a time for one i. The
  // scan, the exports and sync read a whole vault this way.
  using TakeItem = std::function<void(std::size_t, VaultResult<ItemPayload>)>;
  void read_items(const VaultKeys& keys, std::span<const base::Uuid> ids, const TakeItem& take) const;
  // The same, the results kept in order.
  std::vector<VaultResult<ItemPayload>> get_items(const VaultKeys& keys, std::span<const base::Uuid> ids) const;

 private:
  friend class ItemAttachments;
  friend class ItemEdits;
  friend class ItemHistory;
  friend class ItemListing;
  friend class VaultUpkeep;
  struct Locks;

  VaultManager(Path root, const base::Clock& clock);

  // The checked record.
  VaultResult<std::shared_ptr<const ItemRecord>> read_record_shared(
      const VaultKeys& keys, const Path& item_file, const Path& sig_file, const base::Uuid& id,
      std::optional<VerifiedDigest>* verified = nullptr) const;
  // The item's record from "items", else from "trash".
  VaultResult<std::shared_ptr<const ItemRecord>> read_live_or_trashed(const VaultKeys& keys,
                                                                      const base::Uuid& id) const;
  VaultResult<ItemRecord> read_record_file(const VaultKeys& keys, const Path& item_file, const Path& sig_file,
                                           const base::Uuid& id,
                                           std::optional<VerifiedDigest>* verified = nullptr) const;
  VaultResult<SigningKeyGuard> migrate_to_signed(const VaultKeys& keys, std::unique_lock<std::mutex> lock) const;
  // The upkeep's plan, made while the index loads the manifest.
  VaultResult<UpkeepPlan*> plan_beside_manifest_load(const VaultKeys& keys, UpkeepRun& run) const;
  VaultResult<std::optional<Signature>> sign_file_if_genuine(const VaultKeys& keys, const Path& file,
                                                             const std::optional<base::Uuid>& id,
                                                             const crypto_core::SigningKey& key) const;
  // With the batch lock held: why the running batch is refused (a step of
  // it or its manifest write failed), if it is.
  std::optional<VaultError> batch_refusal() const;
  // With the batch lock held: flushes the batch's files and writes its
  // manifest; a failure marks the batch refused.
  // `last`: nothing of the batch is used after it, so its manifest is
  // taken over by the index rather than copied.
  VaultResult<void> write_batch_part(const VaultKeys& keys, bool last = false) const;
  // Closes the running batch, keeping or taking back its files.
  void close_batch(bool keep) const noexcept;
  // With the batch lock held: ends the running batch, its file steps into `changes`.
  void end_batch(std::optional<FileChanges>& changes) const noexcept;
  // Runs `use` over the in-memory index, brought up to date with the disk
  // first (while a batch runs, over a copy of the batch's manifest).
  VaultResult<void> use_index(const VaultKeys& keys, const std::function<VaultResult<void>(SessionIndex&)>& use) const;
  // write_manifest of a manifest the index may keep as it is.
  VaultResult<void> store_manifest(const VaultKeys& keys, ManifestPayload manifest) const;
  // The same for a manifest taken over: swapped into the index, and swapped
  // back when it could not be written.
  // `keep_text`: the manifest's text stays for the next write to copy its
  // unchanged entries from (a batch's parts), else it goes with the write.
  VaultResult<void> store_taken_manifest(const VaultKeys& keys, ManifestPayload& manifest,
                                         bool keep_text = false) const;
  // With the index lock held: writes the index's manifest and takes it as
  // what the disk says until either file changes.
  VaultResult<void> write_index_manifest(const VaultKeys& keys, bool shrank,
                                         const std::function<VaultResult<void>()>* first = nullptr,
                                         bool keep_text = false) const;
  // change_manifest after `first` (an item's own files): outside a batch the
  // files are written while the manifest's new text is made, and the manifest
  // only once they are on disk; whenever no manifest gets written, `first`
  // still runs, as it would have before the change.
  VaultResult<void> change_manifest_after(const std::function<VaultResult<void>()>& first, const VaultKeys& keys,
                                          const std::function<VaultResult<void>(ManifestPayload&)>& change,
                                          const std::optional<base::Uuid>& touched = std::nullopt) const;
  // change_entry after `first`, as change_manifest_after.
  VaultResult<void> change_entry_after(const std::function<VaultResult<void>()>& first, const VaultKeys& keys,
                                       const base::Uuid& id, const EntryChange& change) const;
  // What change_manifest, change_entry and their forms after `first` share;
  // `first` may be none.
  VaultResult<void> change_manifest_with(const std::function<VaultResult<void>()>* first, const VaultKeys& keys,
                                         const EntryChange& change, const std::optional<base::Uuid>& touched) const;
  // With the index lock held: the first entry of the item in the index's
  // manifest, through the by-id table (sorted first when it does not stand).
  ItemMetadata* index_entry_of(const base::Uuid& id) const;
  // With the index lock held, after the index's manifest took a change of
  // the entries of `touched`: whether the change log can take it.
  bool log_takes_change() const;
  // With the index lock held: runs `first`, then appends the change of
  // `touched`'s entries to the log. `entries_before` and `by_id_current`:
  // the manifest's entries and whether its by-id table stood, before the change.
  VaultResult<void> append_index_change(const VaultKeys& keys, const base::Uuid& touched, std::size_t entries_before,
                                        bool by_id_current, const std::function<VaultResult<void>()>* first) const;
  // With the index lock held: loads the manifest when the disk changed.
  // True when it read the disk.
  VaultResult<bool> refresh_index(const VaultKeys& keys) const;
  bool signatures_checked() const;

  Path root_;
  const base::Clock* clock_;
  std::size_t history_limit_ = default_history_limit;
  std::unique_ptr<Locks> locks_;
};

// Marks the item's reminder done now and stores it (the version and trash
// checks are set_reminder's). An item without a reminder is refused.
VaultResult<ItemMetadata> update_item_reminder(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& id,
                                               std::uint32_t expected_version);

inline ItemEdits::ItemEdits(const VaultManager& vault) noexcept : vault_(vault), root_(vault.root()) {}

inline ItemListing::ItemListing(const VaultManager& vault) noexcept : vault_(vault) {}

inline ItemAttachments::ItemAttachments(const VaultManager& vault) noexcept : vault_(vault), root_(vault.root()) {}

inline VaultUpkeep::VaultUpkeep(const VaultManager& vault) noexcept : vault_(vault), root_(vault.root()) {}

inline ItemHistory::ItemHistory(const VaultManager& vault) noexcept
    : vault_(vault), root_(vault.root()), history_limit_(vault.history_limit()) {}

inline SyncStaging::SyncStaging(const VaultManager& vault) noexcept : vault_(vault), root_(vault.root()) {}

}  // namespace vault_core::manager
