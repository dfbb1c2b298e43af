/*
 * Moves whole items, with their attachments, between a vault and its callers, and finishes a
 * vault's signatures and manifest after sync. The public functions take a CoreState and run their
 * work in a lambda on the session it finds; export_session_items takes a Session directly, so it
 * can also run inside such a lambda. Exports first pick ids from a listing and then read payloads
 * and attachments into memory through read_whole_items. Imports go the other way:
 * create_with_attachments writes new items, while copy_items decides for each record whether to
 * update or create. Writes already made are not undone when a later step fails, so a failed import
 * or copy can leave part of its records in the vault.
 */
#include "safecore/session/sync_services.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "crypto_core/item.hpp"
#include "safecore/files.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::session {

namespace manager = vault_core::manager;

namespace {

// Returns a bare std::unexpected, which converts to std::expected<T, FfiError> for any T. That
// lets functions and lambdas with different result types all return it directly.
std::unexpected<FfiError> vault_failure(vault_core::VaultError error) {
  return std::unexpected(FfiError::from_core_error(std::move(error)));
}

using WholeItem = std::pair<vault_core::ItemPayload, std::vector<ExportedAttachment>>;

// The contents of each of the item's attachments, in order.
std::expected<std::vector<ExportedAttachment>, FfiError> read_attachments(const Session& session, const base::Uuid& id,
                                                                          const vault_core::ItemPayload& payload) {
  std::vector<ExportedAttachment> attachments;
  attachments.reserve(payload.attachments.size());
  for (const auto& ref : payload.attachments) {
    // The file is looked up by item id and attachment id together, so `id` must be the item that
    // `payload` was read from.
    auto bytes = session.manager.attachments().read_attachment(session.keys, id, ref.id);
    if (!bytes) return vault_failure(std::move(bytes.error()));
    // The name and type are copied out of the payload's views into owned strings, so the result
    // stays valid after the payload is moved away.
    attachments.push_back({std::string(ref.filename.view()), std::string(ref.mime_type.view()), std::move(*bytes)});
  }
  return attachments;
}

// Each item's payload and attachments, in order, the payloads read on
// several threads; the first item in order that fails stops it all.
std::expected<std::vector<WholeItem>, FfiError> read_whole_items(const Session& session,
                                                                 std::span<const base::Uuid> ids) {
  // One result per id is expected, in the order of `ids`, because the loop pairs payloads[i] with
  // ids[i]. An item that could not be read is an error in its own slot and surfaces only when the
  // loop gets there.
  auto payloads = session.manager.get_items(session.keys, ids);
  std::vector<WholeItem> items;
  items.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!payloads[i]) return vault_failure(std::move(payloads[i].error()));
    // Attachments are read here one item after another, and only once the payload is known to be
    // good, since its list of references drives the reading.
    auto attachments = read_attachments(session, ids[i], *payloads[i]);
    if (!attachments) return std::unexpected(std::move(attachments.error()));
    items.emplace_back(std::move(*payloads[i]), std::move(*attachments));
  }
  return items;
}

// Puts the ids back beside what read_whole_items returned. This works by index: on success that
// vector has exactly one entry per id, in the same order.
std::expected<std::vector<ExportedItem>, FfiError> exported_items(const Session& session,
                                                                  std::span<const base::Uuid> ids) {
  auto whole = read_whole_items(session, ids);
  if (!whole) return std::unexpected(std::move(whole.error()));
  std::vector<ExportedItem> exported;
  exported.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    exported.push_back({ids[i], std::move((*whole)[i].first), std::move((*whole)[i].second)});
  return exported;
}

// `same_id`: the item comes back under the id it had, else under a new one.
std::expected<vault_core::ItemRecord, FfiError> create_with_attachments(const Session& session,
                                                                        vault_core::ItemPayload payload,
                                                                        const std::vector<ExportedAttachment>& files,
                                                                        std::uint32_t* added,
                                                                        const base::Uuid* same_id = nullptr) {
  // The carried references name attachments of the source item. They are dropped so that the new
  // item starts with none, and add_attachment below then attaches each file to it afresh.
  payload.attachments = {};
  auto created = same_id != nullptr
                     ? session.manager.edits().create_item_with_id(session.keys, *same_id, std::move(payload))
                     : session.manager.edits().create_item(session.keys, std::move(payload));
  if (!created) return vault_failure(std::move(created.error()));
  for (const auto& file : files) {
    // Files go under created->id, which differs from the source id unless `same_id` was given.
    auto attached = session.manager.attachments().add_attachment(
        session.keys, created->id, file.filename, file.mime_type, std::span<const std::uint8_t>(file.bytes));
    if (!attached) return vault_failure(std::move(attached.error()));
    // Counted only after the attachment is stored. Callers that need no count pass null.
    if (added != nullptr) ++*added;
  }
  // This is the record as it was at creation, before the attachments were added. Its id is good to
  // use, but a caller that needs the current version must list the vault again.
  return std::move(*created);
}

// The version the target's listing (archived and trashed included) records
// for the item, 1 when it is not listed.
std::uint32_t listed_version(const std::vector<vault_core::ItemMetadata>& listing, const base::Uuid& id) {
  const auto entry = std::ranges::find_if(listing, [&](const auto& e) { return e.id == id; });
  return entry == listing.end() ? 1 : entry->version;
}

// An item that is not listed counts as not trashed, so the listing passed in must include the
// trash for the answer to mean anything.
bool is_trashed_in(const std::vector<vault_core::ItemMetadata>& listing, const base::Uuid& id) {
  const auto entry = std::ranges::find_if(listing, [&](const auto& e) { return e.id == id; });
  return entry != listing.end() && entry->is_trashed();
}

std::expected<std::uint32_t, FfiError> copy_items(const Session& session, std::vector<ExportedItem> items,
                                                  MissingItemIds ids) {
  std::uint32_t written = 0;
  // Loaded when the first record that the target already has turns up, then kept for the rest of
  // the call. A copy made up only of new items never lists the vault.
  std::optional<std::vector<vault_core::ItemMetadata>> listing;
  for (auto& item : items) {
    auto stored = session.manager.get_item(session.keys, item.id);
    if (stored) {
      if (!listing) {
        // The filter has to include the trash: with live and archived items only, a trashed item
        // would look unlisted, is_trashed_in would say false and listed_version would fall back to
        // 1.
        auto listed = session.manager.listing().list_items(session.keys, manager::ItemListFilter::everything());
        if (!listed) return vault_failure(std::move(listed.error()));
        listing = std::move(*listed);
      }
      // An edit beats a deletion, as in a sync round: the trashed item comes
      // back and then takes the carried payload.
      if (is_trashed_in(*listing, item.id)) {
        if (auto restored = session.manager.edits().restore_item(session.keys, item.id); !restored)
          return vault_failure(std::move(restored.error()));
        // Listed again because the cached entry still describes the item as trashed. The fresh one
        // supplies the version for the update below and keeps a second record of the same id from
        // restoring it again.
        auto listed = session.manager.listing().list_items(session.keys, manager::ItemListFilter::everything());
        if (!listed) return vault_failure(std::move(listed.error()));
        listing = std::move(*listed);
      }
      // The update replaces the whole payload, so the target's own references are put in first.
      // The attachments carried by the record are not written on this path. For example, if the
      // target's item has two files and the record carries three, the item still has its two
      // afterwards.
      item.payload.attachments = std::move(stored->attachments);
      // The version passed is the cached one. If the listing says 4 and the update returns 5, the
      // loop below stores 5, and a second record with this id is then sent with 5 rather than 4.
      auto updated = session.manager.edits().update_item(session.keys, item.id, std::move(item.payload),
                                                         listed_version(*listing, item.id));
      if (!updated) return vault_failure(std::move(updated.error()));
      // Later records of the same id must see the new version.
      for (auto& entry : *listing)
        if (entry.id == item.id) entry.version = updated->version;
    } else {
      // With `keep` the record's id is passed on as `same_id`; with `renew` a null pointer makes
      // the vault choose a new one. The null before it means attachments are not counted here.
      auto created = create_with_attachments(session, std::move(item.payload), item.attachments, nullptr,
                                             ids == MissingItemIds::keep ? &item.id : nullptr);
      if (!created) return std::unexpected(std::move(created.error()));
    }
    // Counts records, not distinct items: two records that update the same id add 2.
    ++written;
    // Frees the attachment contents once the record is done, so memory use falls as the copy
    // proceeds instead of holding everything to the end.
    item.attachments.clear();
  }
  return written;
}

}  // namespace

CoreResult<crypto_core::EncryptedItemBlob> seal_with_vault_keys(CoreState& state, std::string_view vault_id,
                                                                std::span<const std::uint8_t> plain) {
  return state.with_session(vault_id, [&](Session& session) -> std::expected<crypto_core::EncryptedItemBlob, FfiError> {
    // The sealing call takes an item id, and this secret has none, so one fixed id stands in its
    // place for every vault. The keys are the session's own.
    auto sealed = crypto_core::seal_item(plain, shared_storage_secrets_item_id, session.keys);
    if (!sealed) return std::unexpected(FfiError::from_crypto_error(sealed.error()));
    return std::move(*sealed);
  });
}

CoreResult<void> rebuild_after_sync(CoreState& state, std::string_view vault_id, std::span<const base::Uuid> item_ids) {
  // The changed items are signed a slice at a time, each under its own hold
  // of the sessions lock, so that a whole vault's download does not keep
  // every vault call waiting; the vault-wide pass then finds them signed.
  // The mutex is not fair: without a pause between two slices this thread
  // would take it again before a waiting call wakes.
  constexpr std::size_t resign_slice = 64;
  // With 150 ids the slices are 64, 64 and 22, with a pause before the second and the third. With
  // no ids the loop is skipped and only the vault-wide pass below runs.
  for (std::size_t at = 0; at < item_ids.size(); at += resign_slice) {
    if (at != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // subspan must not reach past the end, so the last slice is cut to what remains.
    const auto slice = item_ids.subspan(at, std::min(resign_slice, item_ids.size() - at));
    // The session is looked up again for every slice, because the vault may be locked while the
    // mutex is free. In that case the error ends the call here and the manifest is not rebuilt.
    // The lambda itself always succeeds, so an error can only come from with_session.
    auto resigned = state.with_session(vault_id, [&](Session& session) -> std::expected<void, FfiError> {
      (void)session.manager.upkeep().resign_items(session.keys, slice);
      return {};
    });
    if (!resigned) return std::unexpected(std::move(resigned.error()));
  }
  return state.with_session(vault_id, [&](Session& session) -> std::expected<void, FfiError> {
    (void)session.manager.upkeep().resign_vault(session.keys);
    // Runs under the same hold of the lock as the vault-wide signing, so no other vault call can
    // come between the two.
    auto rebuilt = session.manager.rebuild_manifest(session.keys);
    if (!rebuilt) return vault_failure(std::move(rebuilt.error()));
    return {};
  });
}

// Only success or failure is reported; whatever value the vault returns on success is dropped. The
// whole step runs under one hold of the lock.
CoreResult<void> absorb_sync_staging(CoreState& state, std::string_view vault_id) {
  return state.with_session(vault_id, [&](Session& session) -> std::expected<void, FfiError> {
    auto absorbed = session.manager.sync_staging().absorb_sync_staging(session.keys);
    if (!absorbed) return vault_failure(std::move(absorbed.error()));
    return {};
  });
}

CoreResult<std::vector<ExportedItem>> export_vault_items(CoreState& state, std::string_view vault_id,
                                                         const VersionMap& versions) {
  return state.with_session(vault_id, [&](Session& session) { return export_session_items(session, versions); });
}

// Needs no lock of its own, which is why export_vault_items can call it while already holding the
// lock.
std::expected<std::vector<ExportedItem>, FfiError> export_session_items(const Session& session,
                                                                        const VersionMap& versions) {
  auto listed = session.manager.listing().list_items(session.keys, manager::ItemListFilter::live_and_archived());
  if (!listed) return vault_failure(std::move(listed.error()));
  std::vector<base::Uuid> ids;
  for (const auto& entry : *listed) {
    const auto known = versions.find(entry.id);
    // If the listing has version 4, a known 3 exports the item, while a known 4 or 5 skips it. An
    // empty map exports everything listed.
    if (known == versions.end() || known->second < entry.version) ids.push_back(entry.id);
  }
  return exported_items(session, ids);
}

CoreResult<std::vector<ExportedItem>> export_items_changed_since(CoreState& state, std::string_view vault_id,
                                                                 const AgreedBlobs& agreed) {
  return state.with_session(vault_id, [&](Session& session) -> std::expected<std::vector<ExportedItem>, FfiError> {
    auto listed = session.manager.listing().list_items(session.keys, manager::ItemListFilter::live_and_archived());
    if (!listed) return vault_failure(std::move(listed.error()));
    std::vector<base::Uuid> ids;
    for (const auto& entry : *listed) {
      // The file's bytes, not a version: the vault's item versions and the
      // sync state's versions count different things.
      if (const auto known = agreed.find(entry.id); known != agreed.end())
        if (auto bytes = read_file(vault_core::item_path(session.manager.root(), entry.id))) {
          const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                                      bytes->size());
          // The hash is taken over the file as it lies on disk, so nothing is decrypted to find
          // out which items changed. Only those that differ are then opened in exported_items.
          if (sync_core::manifest::hash_blob(content) == known->second) continue;
        }
      ids.push_back(entry.id);
    }
    return exported_items(session, ids);
  });
}

CoreResult<std::vector<AdoptedItem>> export_vault_for_adopt(CoreState& state, std::string_view vault_id) {
  return state.with_session(vault_id, [&](Session& session) -> std::expected<std::vector<AdoptedItem>, FfiError> {
    auto listed = session.manager.listing().list_items(session.keys, manager::ItemListFilter::live_and_archived());
    if (!listed) return vault_failure(std::move(listed.error()));
    std::vector<base::Uuid> ids;
    ids.reserve(listed->size());
    // No entry may be left out here: the loop below takes the payload from `whole` and the
    // archived flag from `listed` at the same index.
    for (const auto& entry : *listed) ids.push_back(entry.id);
    auto whole = read_whole_items(session, ids);
    if (!whole) return std::unexpected(std::move(whole.error()));
    std::vector<AdoptedItem> exported;
    exported.reserve(listed->size());
    for (std::size_t i = 0; i < listed->size(); ++i)
      exported.push_back({std::move((*whole)[i].first), (*listed)[i].is_archived(), std::move((*whole)[i].second)});
    return exported;
  });
}

CoreResult<void> copy_items_into_vault(CoreState& state, std::string_view vault_id, std::vector<ExportedItem> items,
                                       MissingItemIds ids) {
  // The records are moved into copy_items, so the lambda can do its work only once. The count it
  // returns is used for its error alone.
  auto written = state.with_writable_session(
      vault_id, [&](Session& session) { return copy_items(session, std::move(items), ids); });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

CoreResult<std::uint32_t> copy_items_into_vault_counted(CoreState& state, std::string_view vault_id,
                                                        std::vector<ExportedItem> items) {
  return state.with_writable_session(
      vault_id, [&](Session& session) { return copy_items(session, std::move(items), MissingItemIds::renew); });
}

CoreResult<ImportCounts> import_items_into_vault(CoreState& state, std::string_view vault_id,
                                                 std::vector<AdoptedItem> items) {
  return state.with_writable_session(vault_id, [&](Session& session) -> std::expected<ImportCounts, FfiError> {
    ImportCounts counts;
    for (auto& item : items) {
      // The attachment count is raised as each file is stored, the item count only after the whole
      // item is in. Both reach the caller only if every record succeeds, since a failure returns
      // the error in place of the counts.
      auto created = create_with_attachments(session, std::move(item.payload), item.attachments, &counts.attachments);
      if (!created) return std::unexpected(std::move(created.error()));
      ++counts.items;
      if (item.archived) {
        // The attachments moved the item on; archive it at its version now.
        auto listed = session.manager.listing().list_items(session.keys, manager::ItemListFilter::everything());
        if (!listed) return vault_failure(std::move(listed.error()));
        // set_archived gets the version just listed, not created->version. If the item now stands
        // at 3 in the listing, 3 is passed, even though `created` still holds the number from
        // before its attachments were added.
        auto archived =
            session.manager.edits().set_archived(session.keys, created->id, true, listed_version(*listed, created->id));
        if (!archived) return vault_failure(std::move(archived.error()));
      }
      item.attachments.clear();
    }
    return counts;
  });
}

}  // namespace safecore::session
