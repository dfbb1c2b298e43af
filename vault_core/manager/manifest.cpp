// The sealed, signed manifest: load, save (directly or into a running
// batch), rebuild from the item files, and vault creation with its first one.
#include <algorithm>
#include <map>

#include "crypto_core/item.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/store/manifest_file.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::manager {

namespace {

ManifestPayload empty_manifest(const VaultKeys& keys, std::int64_t now) {
  ManifestPayload manifest;
  manifest.schema_version = current_schema_version;
  manifest.vault_id = vault_uuid(keys);
  manifest.vault_kind = VaultKind::Individual;
  manifest.updated_at = now;
  return manifest;
}

}  // namespace

VaultResult<ManifestPayload> VaultManager::load_manifest(const VaultKeys& keys) const {
  {
    std::lock_guard lock(locks_->batch_mutex);
    if (locks_->batch_manifest) return *locks_->batch_manifest;
  }
  auto bytes = read_file(manifest_path(root_));
  if (!bytes) return std::unexpected(bytes.error());
  auto signature = read_signature_file(manifest_sig_path(root_));
  auto damaged = [&](VaultError error) {
    return std::unexpected(std::move(error).about(vault_file_subject(root_, "manifest")));
  };
  if (!signature) return damaged(signature.error());
  if (auto verified = verify_signature(keys, *bytes, *signature); !verified) return damaged(verified.error());
  auto sealed = read_record<crypto_core::EncryptedItemBlob>(as_text(*bytes));
  if (!sealed) return damaged(VaultError::serialization(sealed.error()));
  auto plaintext = crypto_core::open_item(*sealed, manifest_seal_id, keys);
  if (!plaintext) return damaged(VaultError::crypto(plaintext.error()));
  auto manifest = ManifestPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  if (!manifest) return damaged(VaultError::serialization(manifest.error()));
  if (manifest->schema_version > current_schema_version)
    return std::unexpected(VaultError::unsupported_schema(manifest->schema_version));
  return std::move(*manifest);
}

VaultResult<void> VaultManager::write_manifest(const VaultKeys& keys, const ManifestPayload& manifest) const {
  const base::SecretString plaintext = manifest.serialize();
  auto sealed = crypto_core::seal_item(plaintext.as_bytes(), manifest_seal_id, keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  auto bytes = write_manifest_file(root_, *sealed);
  if (!bytes) return std::unexpected(bytes.error());
  auto guard = signing_key(keys);
  if (!guard) return std::unexpected(guard.error());
  const Signature signature = guard->sign(as_bytes(*bytes));
  return write_file_atomic(manifest_sig_path(root_), std::span<const std::uint8_t>(signature));
}

VaultResult<void> VaultManager::save_manifest(const VaultKeys& keys, ManifestPayload manifest) const {
  manifest.updated_at = time::now_ms();
  std::unique_lock lock(locks_->batch_mutex);
  if (!locks_->batch_manifest) {
    lock.unlock();
    return write_manifest(keys, manifest);
  }
  if (++locks_->pending_saves >= batch_write_interval) {
    if (auto written = write_manifest(keys, manifest); !written) return written;
    locks_->pending_saves = 0;
  }
  locks_->batch_manifest = std::move(manifest);
  return {};
}

VaultResult<bool> VaultManager::begin_batch(const VaultKeys& keys) const {
  {
    std::lock_guard lock(locks_->batch_mutex);
    if (locks_->batch_manifest) return false;
  }
  auto manifest = load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  std::lock_guard lock(locks_->batch_mutex);
  locks_->batch_manifest = std::move(*manifest);
  locks_->pending_saves = 0;
  return true;
}

VaultResult<void> VaultManager::end_batch(const VaultKeys& keys) const {
  std::optional<ManifestPayload> held;
  std::uint32_t pending = 0;
  {
    std::lock_guard lock(locks_->batch_mutex);
    held = std::move(locks_->batch_manifest);
    locks_->batch_manifest.reset();
    pending = locks_->pending_saves;
    locks_->pending_saves = 0;
  }
  if (held && pending > 0) return write_manifest(keys, *held);
  return {};
}

VaultResult<ManifestPayload> VaultManager::rebuild_manifest(const VaultKeys& keys) const {
  auto live = list_item_ids(items_dir(root_));
  if (!live) return std::unexpected(live.error());
  auto trashed = list_item_ids(trash_dir(root_));
  if (!trashed) return std::unexpected(trashed.error());

  // The old manifest, when it still loads, keeps its last-use times and the
  // vault's kind (a shared vault must not turn individual by a rebuild).
  std::map<base::Uuid, std::int64_t> last_used;
  ManifestPayload manifest = empty_manifest(keys, 0);
  if (auto old = load_manifest(keys)) {
    manifest.vault_kind = old->vault_kind;
    for (const auto& entry : old->items)
      if (entry.last_used_at) last_used.emplace(entry.id, *entry.last_used_at);
  }

  auto add_entries = [&](const std::vector<base::Uuid>& ids, bool from_trash) -> VaultResult<void> {
    for (const auto& id : ids) {
      auto record = from_trash ? read_trash_record(keys, id) : read_item_record(keys, id);
      if (!record) continue;  // unreadable, unsigned or foreign files are left out
      auto payload = decrypt_item_record(*record, keys);
      if (!payload) return std::unexpected(payload.error());
      ItemMetadata entry = ItemMetadata::from_record(*record, *payload);
      if (auto it = last_used.find(id); it != last_used.end())
        entry.last_used_at = std::max(entry.last_used_at.value_or(it->second), it->second);
      manifest.items.push_back(std::move(entry));
    }
    return {};
  };
  if (auto added = add_entries(*live, false); !added) return std::unexpected(added.error());
  if (auto added = add_entries(*trashed, true); !added) return std::unexpected(added.error());
  manifest.updated_at = time::now_ms();
  if (auto written = write_manifest(keys, manifest); !written) return std::unexpected(written.error());
  return manifest;
}

VaultResult<bool> VaultManager::manifest_matches_disk(const VaultKeys& keys) const {
  auto manifest = load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<base::Uuid> listed_live, listed_trashed;
  for (const auto& entry : manifest->items) (entry.is_trashed() ? listed_trashed : listed_live).push_back(entry.id);
  auto live = list_item_ids(items_dir(root_));
  if (!live) return std::unexpected(live.error());
  auto trashed = list_item_ids(trash_dir(root_));
  if (!trashed) return std::unexpected(trashed.error());
  for (auto* ids : {&listed_live, &listed_trashed, &*live, &*trashed}) std::sort(ids->begin(), ids->end());
  return listed_live == *live && listed_trashed == *trashed;
}

VaultResult<VaultManager> VaultManager::create(const Path& folder, const VaultKeys& keys,
                                               std::optional<std::string> display_name) {
  if (auto made = create_vault_dirs(folder); !made) return std::unexpected(made.error());
  if (vault_exists(folder)) return std::unexpected(VaultError::invalid_argument("vault already exists at this path"));
  const std::int64_t now = time::now_ms();
  auto key = crypto_core::generate_signing_seed();
  if (!key) return std::unexpected(VaultError::crypto(key.error()));
  auto wrapped = crypto_core::wrap_signing_seed(keys, key->seed());
  if (!wrapped) return std::unexpected(VaultError::crypto(wrapped.error()));

  VaultDoc doc;
  doc.schema_version = current_schema_version;
  doc.vault_id = vault_uuid(keys);
  doc.created_at = now;
  doc.updated_at = now;
  doc.display_name = std::move(display_name);
  doc.signing_pubkey = key->verifying_key();
  doc.wrapped_signing_seed = *wrapped;
  if (auto written = VaultDoc::write(doc, folder); !written) return std::unexpected(written.error());

  VaultManager vault(folder);
  vault.locks_->verifying_key = key->verifying_key();
  vault.locks_->signing_key.emplace(std::move(*key));
  if (auto written = vault.write_manifest(keys, empty_manifest(keys, now)); !written)
    return std::unexpected(written.error());
  return vault;
}

}  // namespace vault_core::manager
