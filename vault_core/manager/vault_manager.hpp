// The handle over one vault folder: its signing keys, item files, manifest,
// item changes, listing and search, and the views of its item history and
// sync staging (history(), sync_staging()). The caller owns the vault's
// unlocked keys and passes them to every operation; the handle keeps its
// cached signing and verifying keys and an in-memory index of the vault (the
// verified manifest, item search texts, login addresses), checked against
// the files' identities before each use and wiped with the handle.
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
#include "vault_core/manager/item_history.hpp"
#include "vault_core/manager/sync_staging.hpp"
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

// Holds the handle's signing-key lock; the key stays cached and usable while
// the guard lives, so signature writes of one handle never interleave.
class UpkeepPlan;       // upkeep_stamp.hpp
struct KeptIndex;       // session_index.hpp
struct ItemStamp;       // session_index.hpp
class UpkeepRun;        // upkeep_stamp.hpp
struct ItemFileSurvey;  // upkeep_stamp.hpp

// A digest of one check that passed: the verifying key, the signature and
// the signed bytes, hashed together.
using VerifiedDigest = std::array<std::uint8_t, 32>;

struct ManifestPreread;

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

// Which items list_items returns. The default lists every item that is
// neither archived nor trashed.
struct ItemListFilter {
  std::optional<std::vector<ItemKind>> kinds{};  // present: only these kinds (an empty list matches nothing)
  std::optional<Text> tag{};                     // present: only items with exactly this tag (bytewise)
  bool include_archived = false;
  bool include_trashed = false;
  bool favorites_only = false;

  // Whether the filter lists this entry.
  bool admits(const ItemMetadata& entry) const;
  // Live, archived and trashed items alike.
  static ItemListFilter everything() { return {.include_archived = true, .include_trashed = true}; }
  static ItemListFilter live_and_archived() { return {.include_archived = true}; }
};

// An item on its way to another vault: what it keeps there besides its
// payload, so that a move loses neither its age nor its earlier versions.
struct MovedItem {
  struct Copy {
    std::optional<std::string> label{};  // none for a numbered copy
    std::uint32_t number = 0;            // the number in the copy's file name
    DecryptedItem item;
  };
  ItemPayload payload;
  std::uint32_t version = 1;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;  // 0: the time it arrives
  // The id it keeps (an item coming back into a vault that lost it); none: a new one.
  std::optional<base::Uuid> id{};
  std::optional<std::int64_t> last_used_at{};
  std::optional<std::int64_t> archived_at{};
  std::vector<Copy> history;
};

// Signatures written by resign_vault.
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

struct ResignReport {
  std::uint64_t items = 0;
  std::uint64_t trash = 0;
  std::uint64_t history = 0;
  bool manifest = false;
  friend bool operator==(const ResignReport&, const ResignReport&) = default;
};

// What an update does with the settings an editor does not show.
enum class StoredSettings { keep, replace };

// A login's addresses as the items-for-a-URL lookup matches them.
struct LoginAddresses {
  bool login_body = false;  // whether the payload is a login at all
  List<LoginUrl> urls{};
  TextList url_fields{};  // values of the custom fields of URL type, as stored
  friend bool operator==(const LoginAddresses&, const LoginAddresses&) = default;
};

// Gives the keys under which a login is found in the host index; a page is
// looked up by keys made the same way, and an item whose addresses need a
// full check on every page gives any_host_key.
using HostKeysFn = void (*)(const LoginAddresses& addresses, TextList& keys);
inline constexpr std::string_view any_host_key = "*";

// The account texts a listing shows beside an entry: a login's user name
// and URLs, an e-mail account's address. `readable` false when the item's
// file did not open.
struct AccountTexts {
  bool readable = false;
  OptionalText username{};
  List<LoginUrl> urls{};
};

// A live, unarchived login that may belong to a page, with its addresses.
struct LoginCandidate {
  ItemMetadata entry;
  LoginAddresses addresses;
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

  // ---- Item history and sync staging
  // An item's earlier versions (item_history.hpp).
  ItemHistory history() const noexcept { return ItemHistory(*this); }
  // The copies sync rounds leave for the vault to take in (sync_staging.hpp).
  SyncStaging sync_staging() const noexcept { return SyncStaging(*this); }

  // ---- Attachments
  static constexpr std::size_t max_attachment_bytes = 52'428'800;
  VaultResult<AttachmentRef> add_attachment(const VaultKeys& keys, const base::Uuid& item_id, std::string_view filename,
                                            std::string_view mime_type, std::span<const std::uint8_t> bytes) const;
  struct NewAttachment {
    std::string_view filename;
    std::string_view mime_type;
    std::span<const std::uint8_t> bytes;
  };
  // Adds them all in one change of the item (one new version, however many
  // there are), each sealed in its own blob. One above the size limit is left
  // out: the result gives the positions of those. A failed change adds none.
  // `each_done` is told of every attachment sealed or left out, for an
  // import's progress.
  VaultResult<std::vector<std::size_t>> add_attachments(const VaultKeys& keys, const base::Uuid& item_id,
                                                        std::span<const NewAttachment> attachments,
                                                        const std::function<void()>& each_done = {}) const;
  VaultResult<base::SecretBytes> read_attachment(const VaultKeys& keys, const base::Uuid& item_id,
                                                 const base::Uuid& attachment_id) const;
  VaultResult<void> remove_attachment(const VaultKeys& keys, const base::Uuid& item_id,
                                      const base::Uuid& attachment_id) const;

  // ---- Signature upkeep and maintenance migrations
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

  // ---- Item changes
  VaultResult<ItemRecord> create_item(const VaultKeys& keys, ItemPayload payload) const;
  // The same under a given id, for an item that comes back into a vault that
  // lost it; AlreadyExists when the vault holds the id, live or trashed.
  VaultResult<ItemRecord> create_item_with_id(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload) const;
  // The item (live or trashed) with its clear times and every history copy
  // opened, for create_moved_item in another vault.
  VaultResult<MovedItem> read_for_move(const VaultKeys& keys, const base::Uuid& id) const;
  // A new id (or the one given: AlreadyExists when the vault holds it), a
  // live item, and the rest as it was: version, creation, last use and
  // archived times, the password's age and the history copies, sealed again
  // under the id and this vault's keys.
  VaultResult<ItemRecord> create_moved_item(const VaultKeys& keys, MovedItem moved) const;
  VaultResult<ItemRecord> update_item(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                      std::uint32_t expected_version) const;
  // keep: the stored reminder and the AI and security-report flags stay, and
  // password_changed_at too unless the password changed; replace: the
  // payload is written as given.
  VaultResult<ItemRecord> update_item_inner(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                            std::uint32_t expected_version, StoredSettings settings) const;
  // The same as the last part of a larger change: its steps join `changes`,
  // which the caller keeps or takes back.
  VaultResult<ItemRecord> update_item_inner(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                            std::uint32_t expected_version, StoredSettings settings,
                                            FileChanges& changes) const;
  VaultResult<void> trash_item(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<void> restore_item(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<ItemMetadata> set_archived(const VaultKeys& keys, const base::Uuid& id, bool archived,
                                         std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_favorite(const VaultKeys& keys, const base::Uuid& id, bool favorite,
                                         std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_watchtower_ignored(const VaultKeys& keys, const base::Uuid& id, bool ignored,
                                                   std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_ai_readable(const VaultKeys& keys, const base::Uuid& id, bool ai_readable,
                                            bool ai_use_only, std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_ai_readable_keep_use_only(const VaultKeys& keys, const base::Uuid& id, bool ai_readable,
                                                          std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_tags(const VaultKeys& keys, const base::Uuid& id, TextList tags,
                                     std::uint32_t expected_version) const;
  VaultResult<ItemMetadata> set_reminder(const VaultKeys& keys, const base::Uuid& id, std::optional<Reminder> reminder,
                                         std::uint32_t expected_version) const;
  VaultResult<void> record_item_use(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<void> purge_item(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<std::vector<base::Uuid>> purge_expired_trash(const VaultKeys& keys, std::uint32_t days) const;

  // ---- Listing, search and reading
  VaultResult<std::vector<ItemMetadata>> list_items(const VaultKeys& keys, const ItemListFilter& filter) const;
  // The entries list_items gives, in its order, handed to `visit` without a copy.
  VaultResult<void> visit_items(const VaultKeys& keys, const ItemListFilter& filter,
                                const std::function<void(const ItemMetadata&)>& visit) const;
  // The entries visit_items gives, in its order, handed to `visit` at once:
  // the manifest's own, which hold only for the call.
  VaultResult<void> visit_item_list(const VaultKeys& keys, const ItemListFilter& filter,
                                    const std::function<void(std::span<const ItemMetadata* const>)>& visit) const;
  // Every entry of the manifest, in its own order and unfiltered, for a
  // caller that filters (ItemListFilter::admits) and orders them itself, on
  // threads of its own: neither a sort of every entry nor a pass over them
  // on this thread is then waited for. They hold only for the call.
  VaultResult<void> visit_manifest_entries(const VaultKeys& keys,
                                           const std::function<void(std::span<const ItemMetadata>)>& visit) const;
  // Of the entries visit_items gives, only the item with this id and every
  // item of `kind` (these in its order), each once, found through the
  // index's tables without a pass over every entry.
  VaultResult<void> visit_item_and_kind(const VaultKeys& keys, const ItemListFilter& filter, const base::Uuid& id,
                                        ItemKind kind, const std::function<void(const ItemMetadata&)>& visit) const;
  // The entry of a live, archived or trashed item, found through the
  // index's table by id; none when the manifest does not list it.
  VaultResult<std::optional<ItemMetadata>> find_entry(const VaultKeys& keys, const base::Uuid& id) const;
  // find_entry of each id, in order, through one look at the index.
  VaultResult<std::vector<std::optional<ItemMetadata>>> find_entries(const VaultKeys& keys,
                                                                     std::span<const base::Uuid> ids) const;
  // The entries list_items gives under `filter`, in its order, whose title
  // lower-cased (lower_case) contains `lowered`, compared on the index's
  // lower-cased titles without copying the listing.
  VaultResult<std::vector<ItemMetadata>> entries_titled(const VaultKeys& keys, const ItemListFilter& filter,
                                                        std::string_view lowered) const;
  // The same, whose lower-cased title is `lowered` itself: found through
  // the index's table by title, in no particular order.
  VaultResult<std::vector<ItemMetadata>> entries_titled_exactly(const VaultKeys& keys, const ItemListFilter& filter,
                                                                std::string_view lowered) const;
  // Title, subtitle and tags of live and archived items, ignoring case.
  VaultResult<std::vector<ItemMetadata>> search_items(const VaultKeys& keys, std::string_view query) const;
  // search_items, then the body's search texts and the non-secret custom fields.
  VaultResult<std::vector<ItemMetadata>> search_items_deep(const VaultKeys& keys, std::string_view query) const;
  // In one pass: search_items_deep of the whole query, and the items that
  // search_items_deep finds for every one of `words` (in search_items_deep
  // order, whether or not the whole query matches them too).
  struct DeepWordHits {
    std::vector<ItemMetadata> whole;
    std::vector<ItemMetadata> every_word;
  };
  VaultResult<DeepWordHits> search_items_deep_words(const VaultKeys& keys, std::string_view query,
                                                    std::span<const std::string_view> words) const;
  // Reads into the index what searches and page lookups need, one part at a
  // time: the texts of the entries of `items` at manifest positions [from,
  // from + count), and after the last part the host index for `host_keys`.
  // The filed logins are all the host index reads, so a warming can have it
  // before the other items; a deep search needs every item. Between parts
  // every other call is served as usual; whatever a part has not read yet,
  // the call that needs it reads itself.
  enum class WarmItems { filed_logins, the_rest, every_item };
  struct WarmPart {
    std::size_t next = 0;  // where the next part starts
    bool done = false;
  };
  VaultResult<WarmPart> warm_index(const VaultKeys& keys, WarmItems items, std::size_t from, std::size_t count,
                                   HostKeysFn host_keys) const;
  // What this handle's index read of the item files, sealed under a key
  // derived from the vault's own keys: kept across a lock, and taken back
  // by the next handle on the same keys, which then reads only the items
  // whose files changed since. A sealed index that does not open (other
  // keys) adopts nothing.
  // The item folders' watches go with the sealed texts, and this handle's
  // index watches no more.
  VaultResult<KeptIndex> seal_index_texts(const VaultKeys& keys) const;
  VaultResult<void> adopt_index_texts(const VaultKeys& keys, KeptIndex& kept) const;
  // Which of the stamps (each of the entry at the same place) name the
  // files as they are now, as far as the index can tell without looking at
  // them: false where it would have to look.
  VaultResult<std::vector<bool>> index_vouches_for(const VaultKeys& keys, std::span<const ItemMetadata* const> entries,
                                                   std::span<const ItemStamp* const> stamps) const;
  // How many times this handle's index has read an item's file for its
  // texts: what the warming and the calls beside it read, together.
  VaultResult<std::uint64_t> index_texts_read(const VaultKeys& keys) const;
  // How many times it looked at an item's files because nothing vouched
  // for the texts it held.
  VaultResult<std::uint64_t> index_stamps_taken(const VaultKeys& keys) const;
  // The bytes of manifest text (and what stands for its entries) this
  // handle keeps between two manifest writes: none once a write ends
  // outside a batch, for the manifest's entries are held already.
  std::size_t manifest_text_bytes_kept() const;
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
  // The live, unarchived logins filed under any of the page's host keys (or
  // under any_host_key), in list_items order. `host_keys` must give an item's
  // keys so that every login that can belong to the page is filed under one
  // of page_keys.
  // One per entry, in order, from the session index: each item is decrypted
  // once and read again only after its files changed.
  VaultResult<std::vector<AccountTexts>> account_texts(const VaultKeys& keys,
                                                       std::span<const ItemMetadata> entries) const;
  VaultResult<std::vector<LoginCandidate>> login_candidates(const VaultKeys& keys, std::span<const Text> page_keys,
                                                            HostKeysFn host_keys) const;

 private:
  friend class ItemHistory;
  struct Locks;

  VaultManager(Path root, const base::Clock& clock);

  VaultResult<ItemRecord> create_item_as(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                         bool id_given) const;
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

inline ItemHistory::ItemHistory(const VaultManager& vault) noexcept
    : vault_(vault), root_(vault.root()), history_limit_(vault.history_limit()) {}

inline SyncStaging::SyncStaging(const VaultManager& vault) noexcept : vault_(vault), root_(vault.root()) {}

}  // namespace vault_core::manager
