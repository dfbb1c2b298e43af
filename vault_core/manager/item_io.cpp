// Item files with their signatures, and the handle's construction.
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/file_changes.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core::manager {

VaultManager::VaultManager(Path root, const base::Clock& clock)
    : root_(std::move(root)), clock_(&clock), locks_(std::make_unique<Locks>()) {}
VaultManager::VaultManager(VaultManager&&) noexcept = default;
VaultManager& VaultManager::operator=(VaultManager&&) noexcept = default;
VaultManager::~VaultManager() = default;

VaultResult<VaultManager> VaultManager::open(const Path& folder, const base::Clock& clock) {
  if (!vault_exists(folder)) return std::unexpected(VaultError::not_found());
  return VaultManager(folder, clock);
}

// The signature is written before the file it covers. A stop between the two
// then leaves the previous file, whose clear fields still match its manifest
// entry so the repair can vouch for it, or a new file that is already signed
// and ahead of the manifest, which the next unlock catches up. Never a new
// file that nothing vouches for.
VaultResult<void> VaultManager::write_item_signed(const VaultKeys& keys, const ItemRecord& record) const {
  ChangeScope scope(*this);
  FileChanges& changes = scope.changes();
  if (auto written = write_item_signed(keys, record, changes); !written) return written;
  scope.keep();
  return {};
}

namespace {

// A large record's text is made twice, in chunks: once for the signature's
// nonce, then again for its challenge while it is written beside the file,
// which is put in place after its signature, as a whole text is.
VaultResult<void> write_signed_in_chunks(const crypto_core::SigningKey& key, const ItemRecord& record,
                                         const Path& item_file, const Path& sig_file, FileChanges& changes) {
  auto file = changes.begin_put(item_file);
  if (!file) return std::unexpected(file.error());
  VaultResult<void> written;
  auto signature =
      crypto_core::sign_replayed(key, [&](crypto_core::MessagePass pass, const crypto_core::ChunkTaker& take) {
        const bool writing = pass == crypto_core::MessagePass::challenge;
        make_item_text(record, [&](std::string_view chunk) {
          take(as_bytes(chunk));
          if (!writing || !written) return;
          if (auto appended = file->append(as_bytes(chunk)); !appended)
            written = std::unexpected(VaultError::io(appended.error()));
        });
        return written.has_value();
      });
  if (!written) return changes.finish_put(*file, std::move(written));
  if (!signature) return std::unexpected(VaultError::crypto(signature.error()));
  if (auto signed_ = changes.put(sig_file, std::span<const std::uint8_t>(*signature)); !signed_) return signed_;
  return changes.finish_put(*file, {});
}

}  // namespace

// A refused file write takes back the signature written before it: a new
// signature beside the old file would leave the item unreadable.
VaultResult<void> VaultManager::write_item_signed(const VaultKeys& keys, const ItemRecord& record,
                                                  FileChanges& changes) const {
  if (record.encrypted_blob.blob.ciphertext.size() >= large_item_text_from) {
    auto guard = signing_key(keys);
    if (!guard) return std::unexpected(guard.error());
    return write_signed_in_chunks(guard->key(), record, item_path(root_, record.id), item_sig_path(root_, record.id),
                                  changes);
  }
  const std::string bytes = record.serialize();
  auto guard = signing_key(keys);
  if (!guard) return std::unexpected(guard.error());
  const Signature signature = guard->sign(as_bytes(bytes));
  if (auto signed_ = changes.put(item_sig_path(root_, record.id), std::span<const std::uint8_t>(signature)); !signed_)
    return signed_;
  return changes.put(item_path(root_, record.id), bytes);
}

// Every read checks the files afresh: a check that passed before is known by
// its digest and costs no curve arithmetic again, and the parsed record is
// not kept, since a vault's records would otherwise stay in memory twice.
VaultResult<std::shared_ptr<const ItemRecord>> VaultManager::read_record_shared(
    const VaultKeys& keys, const Path& item_file, const Path& sig_file, const base::Uuid& id,
    std::optional<VerifiedDigest>* verified) const {
  auto bytes = read_file(item_file);
  if (!bytes) return std::unexpected(bytes.error());
  auto damaged = [&](VaultError error) {
    return std::unexpected(std::move(error).about(vault_file_subject(root_, "item " + id.to_string())));
  };
  auto signature = read_signature_file(sig_file);
  if (!signature) return damaged(signature.error());
  auto checked = checked_signature(keys, *bytes, *signature);
  if (!checked) return damaged(checked.error());
  if (verified != nullptr) *verified = *checked;
  auto record = ItemRecord::deserialize(*bytes);
  if (!record) return damaged(VaultError::serialization(record.error()));
  if (!record_belongs(*record, id, keys)) return damaged(VaultError::corrupted());
  return std::make_shared<const ItemRecord>(std::move(*record));
}

VaultResult<ItemRecord> VaultManager::read_record_file(const VaultKeys& keys, const Path& item_file,
                                                       const Path& sig_file, const base::Uuid& id,
                                                       std::optional<VerifiedDigest>* verified) const {
  auto shared = read_record_shared(keys, item_file, sig_file, id, verified);
  if (!shared) return std::unexpected(shared.error());
  return ItemRecord(**shared);
}

VaultResult<ItemRecord> VaultManager::read_item_record(const VaultKeys& keys, const base::Uuid& id) const {
  return read_record_file(keys, item_path(root_, id), item_sig_path(root_, id), id);
}

VaultResult<ItemRecord> VaultManager::read_trash_record(const VaultKeys& keys, const base::Uuid& id) const {
  return read_record_file(keys, trash_item_path(root_, id), trash_sig_path(root_, id), id);
}

VaultResult<std::shared_ptr<const ItemRecord>> VaultManager::read_live_or_trashed(const VaultKeys& keys,
                                                                                  const base::Uuid& id) const {
  auto record = read_record_shared(keys, item_path(root_, id), item_sig_path(root_, id), id);
  if (!record && record.error().kind() == VaultError::Kind::NotFound)
    record = read_record_shared(keys, trash_item_path(root_, id), trash_sig_path(root_, id), id);
  return record;
}

VaultResult<ItemRecord> VaultManager::read_record_checked(const VaultKeys& keys, const base::Uuid& id, bool in_trash,
                                                          std::optional<VerifiedDigest>& verified) const {
  if (in_trash) return read_record_file(keys, trash_item_path(root_, id), trash_sig_path(root_, id), id, &verified);
  return read_record_file(keys, item_path(root_, id), item_sig_path(root_, id), id, &verified);
}

}  // namespace vault_core::manager
