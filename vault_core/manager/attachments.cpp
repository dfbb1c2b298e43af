// Files attached to items: each sealed in its own blob under its own id, the
// reference kept in the item's payload.
#include <algorithm>

#include "crypto_core/item.hpp"
#include "vault_core/attachments/blob_json.hpp"
#include "vault_core/manager/attachment_limit.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/attachment_removals.hpp"
#include "vault_core/store/file_changes.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::manager {

VaultError attachment_too_large() {
  return VaultError::invalid_argument("attachment too large (>50 MiB) — Phase 2 will add chunked encryption");
}

// Stores one file for an item: the content is sealed and its blob written, then the item is read,
// given the new reference and saved as a new version. A failure after the scope opens returns
// before keep, so the blob does not stay behind without an item that refers to it.
VaultResult<AttachmentRef> ItemAttachments::add_attachment(const VaultKeys& keys, const base::Uuid& item_id,
                                                           std::string_view filename, std::string_view mime_type,
                                                           std::span<const std::uint8_t> bytes) const {
  // Checked first, so an oversized file costs no id, no encryption and no disk write.
  if (bytes.size() > max_attachment_bytes) return std::unexpected(attachment_too_large());
  auto attachment_id = base::generate_uuid_v7();
  if (!attachment_id) return std::unexpected(random_failure(attachment_id.error()));
  // Sealed under the attachment's own id, so one blob never opens as another.
  auto sealed = crypto_core::seal_item(bytes, attachment_id->bytes, keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  const std::string blob = blob_to_compact_json(*sealed);
  const std::int64_t now = time::now_ms(vault_.clock());
  // Flushed to disk before the item refers to it: a crash never leaves a
  // reference to a blob that is not there. A refused item change takes it away again.
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  if (auto written = changes.put(attachment_blob_path(root_, *attachment_id), blob); !written)
    return std::unexpected(written.error());

  // The size is that of the plain content, not of the sealed blob.
  AttachmentRef ref{*attachment_id, Text(filename), Text(mime_type), bytes.size(), now};
  // The payload and record->version come from the same read, so the edit names the version it was
  // built on.
  auto record = vault_.read_item_record(keys, item_id);
  if (!record) return std::unexpected(record.error());
  auto payload = decrypt_item_record(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  payload->attachments.push_back(ref);
  if (auto updated = vault_.edits().update_item_inner(keys, item_id, std::move(*payload), record->version,
                                                      StoredSettings::keep, changes);
      !updated)
    return std::unexpected(updated.error());
  // Must stay the last step: before it the changes are provisional, and a return without it gives
  // them up.
  scope.keep();
  return ref;
}

// Attaches several files with a single edit of the item, where repeated add_attachment calls would
// make one per file. A file over the limit is skipped and its index returned; any other failure
// ends the batch and keeps nothing. With three files of which the second is too large, the result
// holds index 1, two references are added and each_done runs three times.
VaultResult<std::vector<std::size_t>> ItemAttachments::add_attachments(const VaultKeys& keys, const base::Uuid& item_id,
                                                                       std::span<const NewAttachment> attachments,
                                                                       const std::function<void()>& each_done) const {
  std::vector<std::size_t> too_large;
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  // Read before the loop, so a failing read ends the call before the first file is sealed.
  auto record = vault_.read_item_record(keys, item_id);
  if (!record) return std::unexpected(record.error());
  auto payload = decrypt_item_record(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  // One time for the batch: the references added here carry the same moment.
  const std::int64_t now = time::now_ms(vault_.clock());
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const NewAttachment& attachment = attachments[i];
    if (attachment.bytes.size() > max_attachment_bytes) {
      too_large.push_back(i);
      if (each_done) each_done();
      continue;
    }
    auto attachment_id = base::generate_uuid_v7();
    if (!attachment_id) return std::unexpected(random_failure(attachment_id.error()));
    auto sealed = crypto_core::seal_item(attachment.bytes, attachment_id->bytes, keys);
    if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
    // Flushed with the change before the item refers to it, as for one attachment.
    if (auto written = changes.put(attachment_blob_path(root_, *attachment_id), blob_to_compact_json(*sealed));
        !written)
      return std::unexpected(written.error());
    payload->attachments.push_back(AttachmentRef{*attachment_id, Text(attachment.filename), Text(attachment.mime_type),
                                                 attachment.bytes.size(), now});
    // Counts files sealed and staged, not saved: the item's edit below can still fail after the
    // last call.
    if (each_done) each_done();
  }
  // Also true for an empty list. With nothing to add the item is not edited, and the unkept scope
  // has no blob to take back.
  if (too_large.size() == attachments.size()) return too_large;
  if (auto updated = vault_.edits().update_item_inner(keys, item_id, std::move(*payload), record->version,
                                                      StoredSettings::keep, changes);
      !updated)
    return std::unexpected(updated.error());
  scope.keep();
  return too_large;
}

VaultResult<base::SecretBytes> ItemAttachments::read_attachment(const VaultKeys& keys, const base::Uuid& item_id,
                                                                const base::Uuid& attachment_id) const {
  auto record = vault_.read_item_record(keys, item_id);
  if (!record) return std::unexpected(record.error());
  auto payload = decrypt_item_record(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  // The item has to refer to the attachment; an id that belongs to another item gives not_found,
  // even when its blob exists.
  const bool referenced = std::any_of(payload->attachments.begin(), payload->attachments.end(),
                                      [&](const AttachmentRef& ref) { return ref.id == attachment_id; });
  if (!referenced) return std::unexpected(VaultError::not_found());

  auto bytes = read_file(attachment_blob_path(root_, attachment_id));
  if (!bytes) return std::unexpected(bytes.error());
  auto blob = blob_from_json(as_text(*bytes));
  // Names the attachment in both errors below, so a blob that does not parse and one that does not
  // open can be traced.
  const std::string subject = vault_file_subject(root_, "attachment " + attachment_id.to_string());
  if (!blob) return std::unexpected(VaultError::serialization(blob.error()).about(subject));
  auto plaintext = crypto_core::open_item(*blob, attachment_id.bytes, keys);
  if (!plaintext) return std::unexpected(VaultError::crypto(plaintext.error()).about(subject));
  return std::move(*plaintext);
}

VaultResult<void> ItemAttachments::remove_attachment(const VaultKeys& keys, const base::Uuid& item_id,
                                                     const base::Uuid& attachment_id) const {
  auto record = vault_.read_item_record(keys, item_id);
  if (!record) return std::unexpected(record.error());
  auto payload = decrypt_item_record(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  // Counts what it erased; zero means the item does not hold the id, and returns before the log or
  // the blob is touched.
  const auto removed =
      std::erase_if(payload->attachments, [&](const AttachmentRef& ref) { return ref.id == attachment_id; });
  if (removed == 0) return std::unexpected(VaultError::not_found());

  // The removal is recorded and the blob set aside first; the item's new
  // version, its manifest entry last, makes all of it stand or none.
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  // record_attachment_removal is not handed changes, so the log is put under their protection
  // before it is altered.
  if (auto kept = changes.protect(removal_log_path(root_)); !kept) return kept;
  if (auto recorded = record_attachment_removal(root_, attachment_id); !recorded) return recorded;
  const Path blob = attachment_blob_path(root_, attachment_id);
  // A blob that is already gone is no failure, whether it was missing at this test or vanished
  // before the removal, so the reference can still be dropped.
  if (path_exists(blob))
    if (auto deleted = changes.remove(blob); !deleted && deleted.error().kind() != VaultError::Kind::NotFound)
      return deleted;
  if (auto updated = vault_.edits().update_item_inner(keys, item_id, std::move(*payload), record->version,
                                                      StoredSettings::keep, changes);
      !updated)
    return std::unexpected(updated.error());
  scope.keep();
  return {};
}

}  // namespace vault_core::manager
