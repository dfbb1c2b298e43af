// Creating, updating, flagging, trashing, restoring and purging items.
#include <algorithm>
#include <limits>

#include <fmt/core.h>

#include "base/log.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/project/project_links.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/file_changes.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::manager {

namespace {

// 24 × 60 × 60 × 1000. Held in 64 bits so that purge_expired_trash can multiply it by the largest
// 32-bit day count: 4,294,967,295 days come to about 3.7e17 ms, well inside the range.
constexpr std::int64_t ms_per_day = 86'400'000;

// Opens a stored payload. Unlike decrypt_item_record this does not look at
// the record's schema: a change rewrites the record in the current schema.
VaultResult<ItemPayload> open_payload(const ItemRecord& record, const VaultKeys& keys) {
  // Both ways of failing, the decryption and the parsing, are reported about this record's id, so
  // a caller working through many items can tell which one is damaged.
  auto damaged = [&](VaultError error) { return std::unexpected(std::move(error).about(item_subject(record.id))); };
  // The id passed here has to be the one the blob was sealed under. That is why create_moved_item
  // seals each copy again under the new id and does not copy blobs across.
  auto plaintext = crypto_core::open_item(record.encrypted_blob, record.id.bytes, keys);
  if (!plaintext) return damaged(VaultError::crypto(plaintext.error()));
  auto payload = ItemPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  if (!payload) return damaged(VaultError::serialization(payload.error()));
  return std::move(*payload);
}

// A fresh item key every time; the JSON text is wiped when it goes out of scope.
VaultResult<crypto_core::EncryptedItemBlob> seal_payload(const ItemPayload& payload, const base::Uuid& id,
                                                         const VaultKeys& keys) {
  const base::SecretString text = payload.serialize();
  auto sealed = crypto_core::seal_item(text.as_bytes(), id.bytes, keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  return std::move(*sealed);
}

// Starts from a copy, so id, vault, creation time, last use and archived state carry over
// untouched. The version goes up by one (stored 4 gives 5), and the schema becomes the current one
// because the blob passed in was just serialized in that form. The callers have run check_live
// first, so a trashed record does not come back to life through the reset of `deleted_at`.
ItemRecord rewritten(const ItemRecord& stored, crypto_core::EncryptedItemBlob blob, std::int64_t now) {
  ItemRecord record = stored;
  record.encrypted_blob = std::move(blob);
  record.deleted_at.reset();
  record.updated_at = now;
  record.version = stored.version + 1;
  record.schema_version = current_schema_version;
  return record;
}

// The guard against lost updates: a caller names the version it last saw, and a record stored at 7
// refuses a change that expects 6. The version is compared before the trash state, so a stale
// caller gets the conflict even when the item is also in the trash. `trashed` is the message for
// the second case, worded by each operation.
VaultResult<void> check_live(const ItemRecord& record, std::uint32_t expected_version, std::string_view trashed) {
  if (record.version != expected_version)
    return std::unexpected(VaultError::version_conflict(record.version, expected_version));
  if (record.deleted_at) return std::unexpected(VaultError::invalid_argument(std::string(trashed)));
  return {};
}

// Two bodies without a password count as the same; gaining or losing one counts as a change.
// update_item_inner relies on this to decide whether `password_changed_at` moves.
bool same_password(const ItemBody& a, const ItemBody& b) {
  const auto pa = a.password_value();
  const auto pb = b.password_value();
  if (!pa || !pb) return !pa && !pb;
  return *pa == *pb;
}

// A missing time loses to a present one: none and 5 give 5, 3 and 9 give 9, and two missing times
// stay missing.
std::optional<std::int64_t> later(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

}  // namespace

// Does not look for existing files, as the id was drawn just now. The `false` tells create_item_as
// so, which lets it write the files while the manifest is being made.
VaultResult<ItemRecord> ItemEdits::create_item(const VaultKeys& keys, ItemPayload payload) const {
  auto id = base::generate_uuid_v7();
  if (!id) return std::unexpected(random_failure(id.error()));
  return create_item_as(keys, *id, std::move(payload), false);
}

// An item in the trash still holds its id, so both places are looked at, before anything is sealed
// or written. The manifest is checked later, in create_item_as, because it can list an id that has
// no file.
VaultResult<ItemRecord> ItemEdits::create_item_with_id(const VaultKeys& keys, const base::Uuid& id,
                                                       ItemPayload payload) const {
  if (path_exists(item_path(root_, id)) || path_exists(trash_item_path(root_, id)))
    return std::unexpected(VaultError::already_exists());
  return create_item_as(keys, id, std::move(payload), true);
}

// Everything that can be refused without touching the disk (links, sealing) comes before the
// ChangeScope is opened. After that each error return leaves without keep(), which is what undoes
// the files already put.
VaultResult<ItemRecord> ItemEdits::create_item_as(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                                  bool id_given) const {
  const std::int64_t now = time::now_ms(vault_.clock());
  // Replaces whatever time the caller's payload carried: a new item's password counts as set now.
  // create_moved_item differs here and keeps a time that is not zero.
  payload.password_changed_at = now;
  if (auto linked = project::project_links(vault_, keys, payload.body); !linked) return std::unexpected(linked.error());
  auto sealed = seal_payload(payload, id, keys);
  if (!sealed) return std::unexpected(sealed.error());

  ItemRecord record;
  record.schema_version = current_schema_version;
  record.id = id;
  record.vault_id = vault_uuid(keys);
  record.version = 1;
  record.created_at = now;
  record.updated_at = now;
  record.encrypted_blob = std::move(*sealed);
  // The plaintext goes before the files are written: a large note is then
  // held once sealed, not also in the clear beside the file's text.
  ItemMetadata entry = ItemMetadata::from_record(record, payload);
  // The manifest entry had to be built before this line, since it is taken from the payload.
  // Nothing below may read the payload again.
  payload = ItemPayload();
  // A given id may still have a stale entry; a drawn one is new, and is not looked for.
  auto add_given = [&](ManifestPayload& manifest, const ItemMetadata* listed) -> VaultResult<void> {
    // Reached with the item's files already on disk. The error travels out through change_entry,
    // the scope ends without keep(), and the files go again.
    if (listed != nullptr) return std::unexpected(VaultError::already_exists());
    manifest.items.push_back(entry);
    return {};
  };
  // With no listed entry to pass on, the duplicate check in `add_given` cannot fire, and the entry
  // is simply appended.
  auto add_drawn = [&](ManifestPayload& manifest) { return add_given(manifest, nullptr); };
  // A refused step takes the item's files away again.
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  // A given id goes through change_entry, which looks the id up and hands over the listed entry.
  // The files are written first and the manifest after them, one step following the other.
  if (id_given) {
    if (auto written = vault_.write_item_signed(keys, record, changes); !written)
      return std::unexpected(written.error());
    if (auto saved = vault_.change_entry(keys, id, add_given); !saved) return std::unexpected(saved.error());
    scope.keep();
    return record;
  }
  // The item's files go to disk while the manifest's new text is made.
  auto saved = vault_.change_manifest_after([&] { return vault_.write_item_signed(keys, record, changes); }, keys,
                                            add_drawn, id);
  if (!saved) return std::unexpected(saved.error());
  scope.keep();
  return record;
}

// Collects an item in the clear for create_moved_item. It takes live and trashed items alike, but
// the time of trashing is not among the fields copied, so an item moved out of the trash is
// created as a live one.
VaultResult<MovedItem> ItemEdits::read_for_move(const VaultKeys& keys, const base::Uuid& id) const {
  auto record = vault_.read_live_or_trashed(keys, id);
  if (!record) return std::unexpected(record.error());
  // Unlike open_payload, this one looks at the record's schema, so a record it does not accept
  // stops the move here.
  auto payload = decrypt_item_record(**record, keys);
  if (!payload) return std::unexpected(payload.error());
  MovedItem moved{.payload = std::move(*payload),
                  .version = (*record)->version,
                  .created_at = (*record)->created_at,
                  .last_used_at = (*record)->last_used_at,
                  .archived_at = (*record)->archived_at,
                  .history = {}};
  auto entries = vault_.history().list_item_history(keys, id);
  if (!entries) return std::unexpected(entries.error());
  // One history copy that cannot be opened fails the whole read, so a move never goes on with part
  // of the history silently left behind.
  for (const auto& entry : *entries) {
    // A labelled copy is found by version and label together, an unlabelled one by its version
    // alone. The label is carried along because create_moved_item picks the file name by the same
    // distinction.
    auto copy = entry.label ? vault_.history().open_history_entry(keys, id, entry.version, *entry.label)
                            : vault_.history().open_history_version(keys, id, entry.version);
    if (!copy) return std::unexpected(copy.error());
    moved.history.push_back({entry.label, entry.version, std::move(*copy)});
  }
  return moved;
}

// Builds the item from values brought along instead of fresh ones: version, times and history stay
// as they were, while the id, the vault id and the sealing are made anew for this vault. A time of
// 0 means "not known" and becomes the present time.
VaultResult<ItemRecord> ItemEdits::create_moved_item(const VaultKeys& keys, MovedItem moved) const {
  std::optional<base::Uuid> id = moved.id;
  if (id) {
    // The same check as in create_item_with_id: an id held by a live or trashed item is refused
    // before any work is done.
    if (path_exists(item_path(root_, *id)) || path_exists(trash_item_path(root_, *id)))
      return std::unexpected(VaultError::already_exists());
  } else {
    auto drawn = base::generate_uuid_v7();
    if (!drawn) return std::unexpected(random_failure(drawn.error()));
    id = *drawn;
  }
  const std::int64_t now = time::now_ms(vault_.clock());
  if (moved.payload.password_changed_at == 0) moved.payload.password_changed_at = now;
  if (auto linked = project::project_links(vault_, keys, moved.payload.body); !linked)
    return std::unexpected(linked.error());
  auto sealed = seal_payload(moved.payload, *id, keys);
  if (!sealed) return std::unexpected(sealed.error());

  ItemRecord record;
  record.schema_version = current_schema_version;
  record.id = *id;
  record.vault_id = vault_uuid(keys);
  // The version must stay in step with the history copies. An item at version 7 that brings copies
  // 1 to 6 stays at 7, so its next update files the old state as number 7. Starting again from 1
  // would make that update use the file name of an existing copy.
  record.version = moved.version;
  record.created_at = moved.created_at != 0 ? moved.created_at : now;
  record.updated_at = moved.updated_at != 0 ? moved.updated_at : now;
  record.last_used_at = moved.last_used_at;
  record.archived_at = moved.archived_at;
  record.encrypted_blob = std::move(*sealed);
  ItemMetadata entry = ItemMetadata::from_record(record, moved.payload);
  // As in create_item_as, the entry was taken from the payload just before, and the clear text is
  // dropped before the files are written.
  moved.payload = ItemPayload();

  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  // The earlier versions first, each sealed for its new id here: a copy
  // only opens under the item and vault it was sealed for.
  auto write_copies = [&]() -> VaultResult<void> {
    auto guard = vault_.signing_key(keys);  // held for the copies alone: the item's own signing takes it again
    if (!guard) return std::unexpected(guard.error());
    for (auto& copy : moved.history) {
      auto resealed = seal_payload(copy.item.payload, *id, keys);
      if (!resealed) return std::unexpected(resealed.error());
      // Keeps the copy's own version and times and replaces only what ties it to its old place.
      // The schema is set to the current one because seal_payload has just serialized the payload
      // in that form.
      ItemRecord earlier = copy.item.record;
      earlier.schema_version = current_schema_version;
      earlier.id = *id;
      earlier.vault_id = record.vault_id;
      earlier.encrypted_blob = std::move(*resealed);
      // Dropped as soon as this copy is sealed, so with a long history the clear text shrinks from
      // copy to copy and is not held until the end.
      copy.item.payload = ItemPayload();
      // Serialized once, after the last change to the record. The signature covers exactly these
      // bytes and the same string goes to disk; a field set after this line would be missing from
      // both.
      const std::string bytes = earlier.serialize();
      const Signature signature = guard->sign(as_bytes(bytes));
      const Path file = copy.label ? history_entry_path(root_, *id, copy.number, *copy.label)
                                   : history_version_path(root_, *id, copy.number);
      const Path sig = copy.label ? history_entry_sig_path(root_, *id, copy.number, *copy.label)
                                  : history_sig_path(root_, *id, copy.number);
      if (auto written = changes.put(file, bytes); !written) return written;
      if (auto signed_copy = changes.put(sig, std::span<const std::uint8_t>(signature)); !signed_copy)
        return signed_copy;
    }
    return {};
  };
  // One function for both branches below, so the order is the same in each: all history copies
  // first, then the item itself. A failure among the copies means the item's own file is not
  // written.
  auto write_files = [&]() -> VaultResult<void> {
    if (auto copies = write_copies(); !copies) return copies;
    return vault_.write_item_signed(keys, record, changes);
  };
  auto add = [&](ManifestPayload& manifest) -> VaultResult<void> {
    manifest.items.push_back(entry);
    return {};
  };
  // The same split as in create_item_as: a given id is looked up in the manifest after the files
  // are written, a drawn one is appended while they are being written.
  if (moved.id) {
    // A given id may still have a stale entry, as for create_item_with_id.
    auto add_given = [&](ManifestPayload& manifest, const ItemMetadata* listed) -> VaultResult<void> {
      if (listed != nullptr) return std::unexpected(VaultError::already_exists());
      return add(manifest);
    };
    if (auto written = write_files(); !written) return std::unexpected(written.error());
    if (auto saved = vault_.change_entry(keys, *id, add_given); !saved) return std::unexpected(saved.error());
    scope.keep();
    return record;
  }
  auto saved = vault_.change_manifest_after(write_files, keys, add, *id);
  if (!saved) return std::unexpected(saved.error());
  scope.keep();
  return record;
}

// The ordinary edit: settings that have their own setters are taken from the stored item, whatever
// the given payload says about them.
VaultResult<ItemRecord> ItemEdits::update_item(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                               std::uint32_t expected_version) const {
  return update_item_inner(keys, id, std::move(payload), expected_version, StoredSettings::keep);
}

// Opens a scope of its own and keeps it only on success. The overload below leaves that to its
// caller, so an item update can be one part of a larger change that is kept or undone as a whole.
VaultResult<ItemRecord> ItemEdits::update_item_inner(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                                     std::uint32_t expected_version, StoredSettings settings) const {
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  auto updated = update_item_inner(keys, id, std::move(payload), expected_version, settings, changes);
  if (updated) scope.keep();
  return updated;
}

VaultResult<ItemRecord> ItemEdits::update_item_inner(const VaultKeys& keys, const base::Uuid& id, ItemPayload payload,
                                                     std::uint32_t expected_version, StoredSettings settings,
                                                     FileChanges& changes) const {
  auto stored = vault_.read_item_record(keys, id);
  if (!stored) return std::unexpected(stored.error());
  if (auto live = check_live(*stored, expected_version, "cannot update a trashed item; restore first"); !live)
    return std::unexpected(live.error());

  const std::int64_t now = time::now_ms(vault_.clock());
  // These fields are overwritten in the given payload, so an editor holding an old copy cannot
  // reset them by saving. Favorite and tags are not in the list and come from the payload as
  // given. Without `keep` the payload is stored with the settings it carries, including its
  // password time.
  if (settings == StoredSettings::keep) {
    auto previous = open_payload(*stored, keys);
    if (!previous) return std::unexpected(previous.error());
    // With a password set at 1000 and an update at 5000, the same password keeps 1000 and a
    // different one gives 5000. Editing only a note thus leaves the password's age alone.
    payload.password_changed_at = same_password(previous->body, payload.body) ? previous->password_changed_at : now;
    payload.watchtower_ignored = previous->watchtower_ignored;
    payload.ai_readable = previous->ai_readable;
    payload.ai_use_only = previous->ai_use_only;
    payload.reminder = previous->reminder;
  }
  if (auto linked = project::project_links(vault_, keys, payload.body); !linked) return std::unexpected(linked.error());
  auto sealed = seal_payload(payload, id, keys);
  if (!sealed) return std::unexpected(sealed.error());
  ItemRecord record = rewritten(*stored, std::move(*sealed), now);

  // The stored version goes into the history, signed, before anything else
  // changes; these files go to disk while the manifest's new text is made,
  // and all of them go again when a later step is refused.
  auto write_files = [&]() -> VaultResult<void> {
    {
      // The copy is the old record as it stands, filed under its own number: updating version 4
      // writes history copy 4 while the item itself becomes 5. Its blob needs no new sealing,
      // since item and vault are the same.
      const std::string bytes = stored->serialize();
      if (auto written = changes.put(history_version_path(root_, id, stored->version), bytes); !written) return written;
      // The braces around this part end the guard's hold on the signing key before
      // write_item_signed, which takes the key again itself.
      auto guard = vault_.signing_key(keys);
      if (!guard) return std::unexpected(guard.error());
      const Signature signature = guard->sign(as_bytes(bytes));
      if (auto sig =
              changes.put(history_sig_path(root_, id, stored->version), std::span<const std::uint8_t>(signature));
          !sig)
        return sig;
    }
    // Comes after the new copy is put and works through the same `changes`, so what pruning does
    // belongs to this update and is undone with it.
    if (auto pruned = vault_.history().prune_history(id, changes); !pruned) return std::unexpected(pruned.error());
    return vault_.write_item_signed(keys, record, changes);
  };
  // The two functions passed here can run at the same time. Both read `record`, and neither may
  // change it; a write added to either would race with the other.
  auto saved = vault_.change_entry_after(write_files, keys, id,
                                         [&](ManifestPayload& manifest, ItemMetadata* existing) -> VaultResult<void> {
                                           ItemMetadata entry = ItemMetadata::from_record(record, payload);
                                           if (existing != nullptr) {
                                             // record_item_use notes a use in the manifest entry
                                             // alone, so the record's time can be older. With 9000
                                             // in the entry and 4000 in the record, 9000 is kept;
                                             // assigning the fresh entry as it is would lose the
                                             // last use.
                                             entry.last_used_at = later(existing->last_used_at, entry.last_used_at);
                                             *existing = std::move(entry);
                                           } else {
                                             // An item whose file exists but which the manifest
                                             // does not list gets its entry back here. The setters
                                             // below refuse the same case as not found.
                                             manifest.items.push_back(std::move(entry));
                                           }
                                           return {};
                                         });
  if (!saved) return std::unexpected(saved.error());
  return record;
}

// Neither the version nor `updated_at` changes, so a version number a caller knew before trashing
// still holds after a restore. A missing manifest entry is no error: there is nothing to mark, and
// the move stands.
VaultResult<void> ItemEdits::trash_item(const VaultKeys& keys, const base::Uuid& id) const {
  auto record = vault_.read_item_record(keys, id);
  if (!record) return std::unexpected(record.error());
  const std::int64_t now = time::now_ms(vault_.clock());
  record->deleted_at = now;
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  // The record is written with its trash time while still at the live path, then moved.
  // restore_item needs the opposite order.
  if (auto written = vault_.write_item_signed(keys, *record, changes); !written) return written;
  if (auto moved = changes.move(item_path(root_, id), trash_item_path(root_, id)); !moved) return moved;
  if (auto moved = changes.move(item_sig_path(root_, id), trash_sig_path(root_, id), true); !moved) return moved;

  auto saved = vault_.change_entry(keys, id, [&](ManifestPayload&, ItemMetadata* entry) -> VaultResult<void> {
    if (entry != nullptr) entry->deleted_at = now;
    return {};
  });
  if (saved) scope.keep();
  return saved;
}

VaultResult<void> ItemEdits::restore_item(const VaultKeys& keys, const base::Uuid& id) const {
  auto record = vault_.read_trash_record(keys, id);
  if (!record) return std::unexpected(record.error());
  record->deleted_at.reset();
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  if (auto moved = changes.move(trash_item_path(root_, id), item_path(root_, id)); !moved) return moved;
  if (auto moved = changes.move(trash_sig_path(root_, id), item_sig_path(root_, id), true); !moved) return moved;
  // Must follow the moves, since the record is written at the live path. Written earlier, it would
  // be in the way of the trashed file, which still carries `deleted_at`.
  if (auto written = vault_.write_item_signed(keys, *record, changes); !written) return written;

  auto saved = vault_.change_entry(keys, id, [&](ManifestPayload&, ItemMetadata* entry) -> VaultResult<void> {
    if (entry != nullptr) entry->deleted_at.reset();
    return {};
  });
  if (saved) scope.keep();
  return saved;
}

// ---- Setters

namespace {

// The manifest entry of an item that a setter left as it was.
VaultResult<ItemMetadata> unchanged_entry(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& id) {
  // Through the by-id table: a copy of the whole manifest cost O(items).
  auto entry = vault.listing().find_entry(keys, id);
  // Two different results: the lookup itself can fail, or it can succeed and find no entry, which
  // becomes not found on the next line.
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::unexpected(VaultError::not_found());
  return std::move(**entry);
}

// Stores a setter's change in the item's entry; a missing entry is NotFound
// (after the item file was written).
template <class Update>
VaultResult<ItemMetadata> update_entry(const VaultManager& vault, const VaultKeys& keys, const ItemRecord& record,
                                       Update&& update) {
  // The entry pointer belongs to the manifest being changed and is used inside the callback only;
  // this copy carries the finished entry out to the caller.
  ItemMetadata copy;
  auto saved = vault.change_entry(keys, record.id, [&](ManifestPayload&, ItemMetadata* entry) -> VaultResult<void> {
    // The callers hold the ChangeScope and keep it only when this function succeeds, so the item
    // file written before is taken back.
    if (entry == nullptr) return std::unexpected(VaultError::not_found());
    update(*entry);
    // Time and version must match the item file. Callers take the version from the returned entry
    // for their next change, and check_live compares it with the file's.
    entry->updated_at = record.updated_at;
    entry->version = record.version;
    copy = *entry;
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return copy;
}

}  // namespace

// The shared procedure of the payload setters: `change` sets the target in
// the payload and tells whether it differed; `update` copies it into the entry.
template <class Change, class Update>
static VaultResult<ItemMetadata> change_payload_field(const VaultManager& vault, const VaultKeys& keys,
                                                      const base::Uuid& id, std::uint32_t expected_version,
                                                      std::string_view trashed_message, Change&& change,
                                                      Update&& update) {
  // The order matters: version and trash state are checked before the payload is opened, and the
  // payload is changed only in memory until it is known to differ. This procedure puts no history
  // copy itself, unlike update_item_inner.
  auto stored = vault.read_item_record(keys, id);
  if (!stored) return std::unexpected(stored.error());
  if (auto live = check_live(*stored, expected_version, trashed_message); !live) return std::unexpected(live.error());
  const std::int64_t now = time::now_ms(vault.clock());
  auto payload = open_payload(*stored, keys);
  if (!payload) return std::unexpected(payload.error());
  // Setting a value that is already there writes nothing: the version stays, and the caller gets
  // the current entry back. A stale expected version has been refused above even then.
  if (!change(*payload, now)) return unchanged_entry(vault, keys, id);
  auto sealed = seal_payload(*payload, id, keys);
  if (!sealed) return std::unexpected(sealed.error());
  ItemRecord record = rewritten(*stored, std::move(*sealed), now);
  // check_live proved that the expected version is the stored one, so this agrees with
  // rewritten(): stored 4 gives 5 either way.
  record.version = expected_version + 1;
  VaultManager::ChangeScope scope(vault);
  FileChanges& changes = scope.changes();
  if (auto written = vault.write_item_signed(keys, record, changes); !written) return std::unexpected(written.error());
  auto updated = update_entry(vault, keys, record, [&](ItemMetadata& entry) { update(entry, *payload); });
  if (updated) scope.keep();
  return updated;
}

// The archive time lives in the record, outside the sealed payload. So the payload is neither
// opened nor sealed again, which is why this does not go through change_payload_field.
VaultResult<ItemMetadata> ItemEdits::set_archived(const VaultKeys& keys, const base::Uuid& id, bool archived,
                                                  std::uint32_t expected_version) const {
  auto stored = vault_.read_item_record(keys, id);
  if (!stored) return std::unexpected(stored.error());
  if (auto live = check_live(*stored, expected_version, "cannot archive a trashed item; restore first"); !live)
    return std::unexpected(live.error());
  const std::int64_t now = time::now_ms(vault_.clock());
  const std::optional<std::int64_t> target = archived ? std::optional<std::int64_t>(now) : std::nullopt;
  // Compares times. Unarchiving an item that is not archived finds both sides empty and writes
  // nothing.
  if (stored->archived_at == target) return unchanged_entry(vault_, keys, id);
  // A plain copy and not rewritten(): the blob is the stored one, so the schema it was written in
  // must stay with it.
  ItemRecord record = *stored;
  record.archived_at = target;
  record.updated_at = now;
  record.version = expected_version + 1;
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  if (auto written = vault_.write_item_signed(keys, record, changes); !written) return std::unexpected(written.error());
  auto updated = update_entry(vault_, keys, record, [&](ItemMetadata& entry) { entry.archived_at = target; });
  if (updated) scope.keep();
  return updated;
}

VaultResult<ItemMetadata> ItemEdits::set_favorite(const VaultKeys& keys, const base::Uuid& id, bool favorite,
                                                  std::uint32_t expected_version) const {
  // std::exchange puts the new value in and gives back the old one, so a single expression both
  // sets the flag and tells whether it differed: old false, new true gives true, and the item is
  // written.
  return change_payload_field(
      vault_, keys, id, expected_version, "cannot favorite a trashed item; restore first",
      [&](ItemPayload& p, std::int64_t) { return std::exchange(p.favorite, favorite) != favorite; },
      [&](ItemMetadata& e, const ItemPayload& p) { e.favorite = p.favorite; });
}

// An ordinary update carries the stored flag over and ignores the payload's, so update_item cannot
// change it; this setter can.
VaultResult<ItemMetadata> ItemEdits::set_watchtower_ignored(const VaultKeys& keys, const base::Uuid& id, bool ignored,
                                                            std::uint32_t expected_version) const {
  return change_payload_field(
      vault_, keys, id, expected_version, "cannot change watchtower flag on a trashed item; restore first",
      [&](ItemPayload& p, std::int64_t) { return std::exchange(p.watchtower_ignored, ignored) != ignored; },
      [&](ItemMetadata& e, const ItemPayload& p) { e.watchtower_ignored = p.watchtower_ignored; });
}

VaultResult<ItemMetadata> ItemEdits::set_ai_readable(const VaultKeys& keys, const base::Uuid& id, bool ai_readable,
                                                     bool ai_use_only, std::uint32_t expected_version) const {
  // Use-only has a meaning only for a readable item: a request for not readable but use-only is
  // stored as false and false.
  const bool use_only = ai_readable && ai_use_only;
  return change_payload_field(
      vault_, keys, id, expected_version, "cannot change ai_readable on a trashed item; restore first",
      [&](ItemPayload& p, std::int64_t) {
        // Compared before the two assignments; after them the old values are gone and the answer
        // would be false every time.
        const bool changed = p.ai_readable != ai_readable || p.ai_use_only != use_only;
        p.ai_readable = ai_readable;
        p.ai_use_only = use_only;
        return changed;
      },
      [&](ItemMetadata& e, const ItemPayload& p) {
        e.ai_readable = p.ai_readable;
        e.ai_use_only = p.ai_use_only;
      });
}

// For callers that know only the first flag. Switching on reads the stored use-only flag and
// passes it along. Switching off needs no read, as set_ai_readable clears the flag then; switching
// on again later therefore starts with use-only off.
VaultResult<ItemMetadata> ItemEdits::set_ai_readable_keep_use_only(const VaultKeys& keys, const base::Uuid& id,
                                                                   bool ai_readable,
                                                                   std::uint32_t expected_version) const {
  bool use_only = false;
  if (ai_readable) {
    auto payload = vault_.get_item(keys, id);
    if (!payload) return std::unexpected(payload.error());
    use_only = payload->ai_use_only;
  }
  return set_ai_readable(keys, id, ai_readable, use_only, expected_version);
}

VaultResult<ItemMetadata> ItemEdits::set_tags(const VaultKeys& keys, const base::Uuid& id, TextList tags,
                                              std::uint32_t expected_version) const {
  return change_payload_field(
      vault_, keys, id, expected_version, "cannot tag a trashed item; restore first",
      [&](ItemPayload& p, std::int64_t) {
        // The list is moved away only after it proved different. From then on `tags` must not be
        // read, which is why the entry is filled from the payload.
        if (p.tags == tags) return false;
        p.tags = std::move(tags);
        return true;
      },
      [&](ItemMetadata& e, const ItemPayload& p) { e.tags = p.tags; });
}

VaultResult<ItemMetadata> ItemEdits::set_reminder(const VaultKeys& keys, const base::Uuid& id,
                                                  std::optional<Reminder> reminder,
                                                  std::uint32_t expected_version) const {
  return change_payload_field(
      vault_, keys, id, expected_version, "cannot set a reminder on a trashed item; restore first",
      [&](ItemPayload& p, std::int64_t now) {
        // The comparison is made with the normalized reminder, the form that gets stored;
        // comparing the raw input could report a change where none would be written. No reminder
        // given leaves the target empty, which removes a stored one.
        std::optional<Reminder> target;
        if (reminder) target = Reminder::normalize(std::move(*reminder), now);
        if (p.reminder == target) return false;
        p.reminder = std::move(target);
        return true;
      },
      [&](ItemMetadata& e, const ItemPayload& p) {
        // The manifest holds only the due time and the lead days, enough to list reminders without
        // opening items. Both are cleared together when the reminder is removed.
        e.reminder_due_at = p.reminder ? p.reminder->due() : std::nullopt;
        e.reminder_lead_days =
            p.reminder ? std::optional<std::uint32_t>(p.reminder->effective_lead_days()) : std::nullopt;
      });
}

// Marks the current reminder as done and stores the result through set_reminder. The version is
// not checked here but there, on a second read of the record, so a change made between the two
// reads is refused as a conflict. An item without a reminder is refused before the version is
// looked at.
VaultResult<ItemMetadata> update_item_reminder(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& id,
                                               std::uint32_t expected_version) {
  auto record = vault.read_item_record(keys, id);
  if (!record) return std::unexpected(record.error());
  auto payload = open_payload(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  if (!payload->reminder) return std::unexpected(VaultError::invalid_argument("item has no reminder"));
  Reminder done = Reminder::mark_done(*payload->reminder, time::now_ms(vault.clock()));
  return vault.edits().set_reminder(keys, id, std::move(done), expected_version);
}

// Touches the manifest entry alone: the item file is not rewritten or signed, and the version
// stays. Using an item thus never makes an open edit of it fail with a version conflict.
VaultResult<void> ItemEdits::record_item_use(const VaultKeys& keys, const base::Uuid& id) const {
  return vault_.change_entry(keys, id, [&](ManifestPayload&, ItemMetadata* entry) -> VaultResult<void> {
    if (entry == nullptr || entry->is_trashed()) return std::unexpected(VaultError::not_found());
    entry->last_used_at = time::now_ms(vault_.clock());
    return {};
  });
}

// ---- Purge

VaultResult<void> ItemEdits::purge_item(const VaultKeys& keys, const base::Uuid& id) const {
  // Everything is kept aside until the manifest no longer lists the item.
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  if (auto removed = changes.remove(trash_item_path(root_, id)); !removed) return removed;
  (void)changes.remove(trash_sig_path(root_, id));
  // Sealed earlier copies live in these folders too; left in place, they would outlast the item
  // they belong to.
  for (const Path& folder :
       {item_history_dir(root_, id), item_conflicts_dir(root_, id), item_superseded_dir(root_, id)})
    if (auto removed = changes.remove_folder_if_present(folder); !removed) return removed;

  // Removing by id also succeeds when no entry matches, so files whose entry is already gone can
  // still be purged.
  auto saved = vault_.change_manifest(
      keys,
      [&](ManifestPayload& manifest) -> VaultResult<void> {
        std::erase_if(manifest.items, [&](const ItemMetadata& entry) { return entry.id == id; });
        return {};
      },
      id);
  if (!saved) return saved;

  // The purge itself is done; a log that cannot be written only risks a
  // remote copy surviving, so it is reported and not returned. Within a
  // batch that is taken back later, the log comes back with the item.
  auto logged = changes.protect(root_ / purge_log_file_name);
  if (logged) logged = purge_log::record_purge(root_, id, time::now_ms(vault_.clock()));
  if (!logged)
    base::log_failure(fmt::format("记录永久删除失败(远端密文可能残留): {}", id.to_string()), logged.error().describe());
  // Reached whether or not the log could be written. Keeping the scope here makes the removal
  // final together with the manifest that no longer lists the item.
  scope.keep();
  return {};
}

VaultResult<std::vector<base::Uuid>> ItemEdits::purge_expired_trash(const VaultKeys& keys, std::uint32_t days) const {
  const std::int64_t now = time::now_ms(vault_.clock());
  // For 30 days this is 2,592,000,000 ms. With 0 days the cutoff is the present moment, so
  // everything trashed up to now is expired.
  const std::int64_t span = static_cast<std::int64_t>(days) * ms_per_day;
  // Subtracting could pass the lowest 64-bit value if the clock stood extremely far in the past,
  // and signed overflow is undefined; the cutoff then stops at that lowest value. The sum in the
  // test cannot overflow, since the span is never negative.
  const std::int64_t cutoff =
      now < std::numeric_limits<std::int64_t>::min() + span ? std::numeric_limits<std::int64_t>::min() : now - span;
  // Only the expired ids are taken from the index: a copy of the whole
  // manifest (100,000 entries, each with its texts) was most of the work
  // of every unlock's purge, and it ran beside the window's first rows.
  std::vector<base::Uuid> expired;
  // The ids are collected first and purged afterwards: purge_item erases from the manifest's list,
  // which must not happen while this loop walks through it.
  auto looked = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    for (const auto& entry : index.manifest.items)
      if (entry.deleted_at && *entry.deleted_at <= cutoff) expired.push_back(entry.id);
    return {};
  });
  if (!looked) return std::unexpected(looked.error());
  // Each purge stands alone. One that fails is undone by its own scope, is left out of the result
  // and does not stop the others; still in the trash, it comes up again at the next call.
  std::vector<base::Uuid> purged;
  for (const auto& id : expired)
    if (purge_item(keys, id)) purged.push_back(id);
  return purged;
}

}  // namespace vault_core::manager
