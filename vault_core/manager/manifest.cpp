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

namespace {

struct VerifiedManifest {
  ManifestPayload manifest;
  ManifestStamp stamp;
  ContentDigest digest;
};

// The digest of what the two files hold now; none when either cannot be read.
std::optional<ContentDigest> digest_on_disk(const Path& root) {
  auto bytes = read_file(manifest_path(root));
  if (!bytes) return std::nullopt;
  auto signature = read_signature_file(manifest_sig_path(root));
  if (!signature) return std::nullopt;
  return manifest_digest(*bytes, *signature);
}

// The manifest as the disk holds it, signature checked, with the identities
// of the two files it was read from.
VaultResult<VerifiedManifest> read_verified_manifest(const VaultManager& vault, const VaultKeys& keys) {
  auto read = read_file_identified(manifest_path(vault.root()));
  if (!read) return std::unexpected(read.error());
  auto damaged = [&](VaultError error) {
    return std::unexpected(std::move(error).about(vault_file_subject(vault.root(), "manifest")));
  };
  auto signature = read_signature_file_identified(manifest_sig_path(vault.root()));
  if (!signature) return damaged(signature.error());
  if (auto verified = vault.verify_signature(keys, read->bytes, signature->signature); !verified)
    return damaged(verified.error());
  auto sealed = read_record<crypto_core::EncryptedItemBlob>(as_text(read->bytes));
  if (!sealed) return damaged(VaultError::serialization(sealed.error()));
  auto plaintext = crypto_core::open_item(*sealed, manifest_seal_id, keys);
  if (!plaintext) return damaged(VaultError::crypto(plaintext.error()));
  auto manifest = ManifestPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  if (!manifest) return damaged(VaultError::serialization(manifest.error()));
  if (manifest->schema_version > current_schema_version)
    return std::unexpected(VaultError::unsupported_schema(manifest->schema_version));
  return VerifiedManifest{std::move(*manifest), ManifestStamp{read->identity, signature->identity},
                          manifest_digest(read->bytes, signature->signature)};
}

}  // namespace

bool VaultManager::signatures_checked() const {
  std::lock_guard lock(locks_->verifying_mutex);
  return locks_->verifying_key.has_value();
}

VaultResult<void> VaultManager::refresh_index(const VaultKeys& keys) const {
  SessionIndex& index = locks_->index;
  const KeyTag tag = key_tag(keys);
  const std::int64_t seen_at = base::file_clock_now_ns();
  if (index.loaded && index.tag == tag) {
    auto stamp = current_manifest_stamp(root_);
    if (stamp && *stamp == index.stamp) {
      if (index.settled) return {};
      // Changed too recently for the identity alone to show a rewrite.
      if (digest_on_disk(root_) == index.digest) {
        index.settled = stamp_settled(*stamp, seen_at);
        return {};
      }
    }
  }
  if (index.tag != tag) index.forget_everything();
  index.forget_manifest();
  auto read = read_verified_manifest(*this, keys);
  if (!read) return std::unexpected(read.error());
  index.manifest = std::move(read->manifest);
  index.stamp = read->stamp;
  index.settled = stamp_settled(read->stamp, seen_at);
  index.digest = read->digest;
  index.tag = tag;
  // A vault from before signatures is read afresh each time: what its checks
  // accept depends on more than these two files.
  index.loaded = signatures_checked();
  index.prune();
  return {};
}

VaultResult<void> VaultManager::use_index(const VaultKeys& keys,
                                          const std::function<VaultResult<void>(SessionIndex&)>& use) const {
  {
    std::unique_lock batch(locks_->batch_mutex);
    if (locks_->batch_manifest) {
      SessionIndex view;
      view.manifest = *locks_->batch_manifest;
      batch.unlock();
      return use(view);
    }
  }
  std::lock_guard lock(locks_->index_mutex);
  if (auto fresh = refresh_index(keys); !fresh) return fresh;
  locks_->index.look_at_folders(root_);
  return use(locks_->index);
}

VaultResult<ManifestPayload> VaultManager::load_manifest(const VaultKeys& keys) const {
  ManifestPayload manifest;
  auto used = use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    manifest = index.manifest;
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return manifest;
}

VaultResult<void> VaultManager::write_manifest(const VaultKeys& keys, const ManifestPayload& manifest) const {
  return store_manifest(keys, ManifestPayload(manifest));
}

VaultResult<void> VaultManager::store_manifest(const VaultKeys& keys, ManifestPayload manifest) const {
  std::lock_guard lock(locks_->index_mutex);
  SessionIndex& index = locks_->index;
  index.forget_manifest();
  const base::SecretString plaintext = manifest.serialize();
  auto sealed = crypto_core::seal_item(plaintext.as_bytes(), manifest_seal_id, keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  auto written = write_manifest_file_identified(root_, *sealed);
  if (!written) return std::unexpected(written.error());
  std::optional<base::FileIdentity> signature_identity;
  Signature signature{};
  {
    auto guard = signing_key(keys);
    if (!guard) return std::unexpected(guard.error());
    signature = guard->sign(as_bytes(written->bytes));
    auto signed_file = write_file_atomic_identified(manifest_sig_path(root_), std::span<const std::uint8_t>(signature));
    if (!signed_file) return std::unexpected(signed_file.error());
    signature_identity = *signed_file;
  }
  // A manifest that reading would refuse is never served from memory.
  if (manifest.schema_version > current_schema_version) return {};
  // What was just written is what the disk says until either file changes.
  const KeyTag tag = key_tag(keys);
  if (index.tag != tag) index.forget_everything();
  const bool shrank = manifest.items.size() < index.manifest.items.size();
  index.manifest = std::move(manifest);
  index.stamp = ManifestStamp{written->identity, signature_identity};
  index.settled = false;
  index.digest = manifest_digest(as_bytes(written->bytes), signature);
  index.tag = tag;
  index.loaded = signatures_checked();
  if (shrank) index.prune();
  return {};
}

VaultResult<void> VaultManager::save_manifest(const VaultKeys& keys, ManifestPayload manifest) const {
  manifest.updated_at = time::now_ms(clock());
  std::unique_lock lock(locks_->batch_mutex);
  if (!locks_->batch_manifest) {
    lock.unlock();
    return store_manifest(keys, std::move(manifest));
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
  manifest.updated_at = time::now_ms(clock());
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
                                               std::optional<std::string> display_name, const base::Clock& clock) {
  if (auto made = create_vault_dirs(folder); !made) return std::unexpected(made.error());
  if (vault_exists(folder)) return std::unexpected(VaultError::invalid_argument("vault already exists at this path"));
  const std::int64_t now = time::now_ms(clock);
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

  VaultManager vault(folder, clock);
  vault.locks_->verifying_key = key->verifying_key();
  vault.locks_->signing_key.emplace(std::move(*key));
  if (auto written = vault.write_manifest(keys, empty_manifest(keys, now)); !written)
    return std::unexpected(written.error());
  return vault;
}

}  // namespace vault_core::manager
