// The sealed, signed manifest: load, save (directly or into a running
// batch), rebuild from the item files, and vault creation with its first one.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "base/atomic_file.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/manifest_io.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/store/manifest_log.hpp"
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

// Saves between two manifest writes of a batch: batch_write_interval, or a
// quarter of the manifest's entries once it holds more, so that what a large
// import writes grows with its size and not with its square.
std::uint32_t saves_per_batch_write(std::size_t entries) {
  return std::max(VaultManager::batch_write_interval,
                  static_cast<std::uint32_t>(
                      std::min<std::size_t>(entries / 4, std::size_t{std::numeric_limits<std::uint32_t>::max()})));
}

}  // namespace

bool VaultManager::signatures_checked() const {
  std::lock_guard lock(locks_->verifying_mutex);
  return locks_->verifying_key.has_value();
}

namespace {

// Whether the files still hold what the index was made from. A stamp too
// fresh to show every change is vouched for by a quiet watch, else by the
// content digest.
bool index_matches_disk(SessionIndex& index, const Path& root, std::int64_t seen_at) {
  const bool quiet = !index.manifest_watch.touched_since_last_look() && index.watch_quiet;
  index.watch_quiet = quiet;
  auto stamp = current_manifest_stamp(root);
  if (!stamp || !(*stamp == index.stamp)) return false;
  if (index.settled) return true;
  if (!quiet &&
      !(index.has_digest && digest_on_disk(root) == index.digest && log_digest_on_disk(root) == index.log_digest))
    return false;
  index.settled = stamp_settled(*stamp, seen_at);
  return true;
}

}  // namespace

VaultResult<bool> VaultManager::refresh_index(const VaultKeys& keys) const {
  SessionIndex& index = locks_->index;
  const KeyTag tag = key_tag(keys);
  const std::int64_t seen_at = base::file_clock_now_ns();
  if (index.loaded && index.tag == tag && index_matches_disk(index, root_, seen_at)) return false;
  if (index.tag != tag) index.forget_everything();
  index.forget_manifest();
  index.buffers.spent.let_go();
  // Watching starts before the files are read: what changes them later shows.
  index.manifest_watch.watch(root_);
  (void)index.manifest_watch.touched_since_last_look();
  const bool watched = index.manifest_watch.watching();
  if (index.preread) index.adopt_folder_watches(*index.preread);
  auto read = read_manifest_pair(*this, keys, !watched, index.buffers, std::exchange(index.preread, std::nullopt));
  if (!read) return std::unexpected(read.error());
  index.manifest = std::move(read->manifest);
  index.stamp = read->stamp;
  // A preread came before the watch: only its stamp, when settled, vouches for it.
  index.settled = stamp_settled(read->stamp, read->read_before_ns.value_or(seen_at));
  index.watch_quiet = watched && !read->read_before_ns;
  index.has_digest = read->digest.has_value();
  if (read->digest) index.digest = *read->digest;
  index.log_digest = read->log_digest;
  index.log_end = std::move(read->log_end);
  index.tag = tag;
  // A vault from before signatures is read afresh each time: what its checks
  // accept depends on more than these two files.
  index.loaded = signatures_checked();
  index.prune();
  return true;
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
  auto read = refresh_index(keys);
  if (!read) return std::unexpected(std::move(read.error()));
  locks_->index.look_at_folders(root_);
  auto used = use(locks_->index);
  // What an earlier read left goes once its own use (the first screen, after an unlock) is answered.
  if (!*read) locks_->index.buffers.spent.let_go();
  return used;
}

void VaultManager::adopt_manifest_preread(ManifestPreread preread) const {
  std::lock_guard lock(locks_->index_mutex);
  locks_->index.preread = std::move(preread);
}

VaultResult<ManifestPayload> VaultManager::load_manifest(const VaultKeys& keys) const {
  ManifestPayload manifest;
  auto used = use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    manifest = index.manifest;
    return {};
  });
  if (!used) return std::unexpected(used.error());
  locks_->manifest_copies.fetch_add(1, std::memory_order_relaxed);
  return manifest;
}

VaultResult<std::vector<base::Uuid>> VaultManager::entry_ids_where(
    const VaultKeys& keys, const std::function<bool(const ItemMetadata&)>& wanted) const {
  std::vector<base::Uuid> ids;
  auto used = use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    for (const auto& entry : index.manifest.items)
      if (wanted(entry)) ids.push_back(entry.id);
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return ids;
}

std::uint64_t VaultManager::manifest_copies_made() const noexcept {
  return locks_->manifest_copies.load(std::memory_order_relaxed);
}

VaultResult<void> VaultManager::check_manifest(const VaultKeys& keys) const {
  return use_index(keys, [](SessionIndex&) -> VaultResult<void> { return {}; });
}

VaultResult<void> VaultManager::write_manifest(const VaultKeys& keys, const ManifestPayload& manifest) const {
  return store_manifest(keys, ManifestPayload(manifest));
}

VaultResult<void> VaultManager::write_index_manifest(const VaultKeys& keys, bool shrank,
                                                     const std::function<VaultResult<void>()>* first,
                                                     bool keep_text) const {
  SessionIndex& index = locks_->index;
  // What changed the pair before this write no longer matters; what follows does.
  index.manifest_watch.watch(root_);
  (void)index.manifest_watch.touched_since_last_look();
  auto written =
      write_manifest_pair(*this, keys, index.manifest, !index.manifest_watch.watching(), index.buffers, first);
  // The text written is the index's entries a second time: worth keeping
  // only for a batch's next part, not for the rare next whole write (the
  // change log takes single changes).
  if (!keep_text) index.buffers.plain.clear();
  if (!written) return std::unexpected(written.error());
  index.stamp = written->stamp;
  index.settled = false;
  index.watch_quiet = !index.manifest_watch.touched_since_last_look(true);
  index.has_digest = written->digest.has_value();
  if (written->digest) index.digest = *written->digest;
  index.log_digest = written->log_digest;
  index.log_end = written->log_end;
  index.tag = key_tag(keys);
  // A manifest that reading would refuse is never served from memory.
  index.loaded = signatures_checked() && index.manifest.schema_version <= current_schema_version;
  if (shrank) index.prune();
  return {};
}

VaultResult<void> VaultManager::store_manifest(const VaultKeys& keys, ManifestPayload manifest) const {
  return store_taken_manifest(keys, manifest);
}

VaultResult<void> VaultManager::store_taken_manifest(const VaultKeys& keys, ManifestPayload& manifest,
                                                     bool keep_text) const {
  std::lock_guard lock(locks_->index_mutex);
  SessionIndex& index = locks_->index;
  if (index.tag != key_tag(keys)) index.forget_everything();
  index.forget_manifest();
  const bool shrank = manifest.items.size() < index.manifest.items.size();
  std::swap(index.manifest, manifest);
  auto written = write_index_manifest(keys, shrank, nullptr, keep_text);
  if (!written) std::swap(index.manifest, manifest);
  return written;
}

namespace {

// A log larger than this and than half its manifest is folded in, so that
// reading it stays a small part of reading the manifest.
constexpr std::uint64_t min_log_bytes = 1024 * 1024;

}  // namespace

bool VaultManager::log_takes_change() const {
  const SessionIndex& index = locks_->index;
  if (!index.log_end || index.manifest.schema_version > current_schema_version || !signatures_checked()) return false;
  const ManifestLogEnd& end = *index.log_end;
  const auto manifest_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(index.stamp.manifest.size, 0));
  return end.records < max_log_records && end.valid_bytes < std::max(min_log_bytes, manifest_bytes / 2);
}

VaultResult<void> VaultManager::append_index_change(const VaultKeys& keys, const base::Uuid& touched,
                                                    std::size_t entries_before, bool by_id_current,
                                                    const std::function<VaultResult<void>()>* first) const {
  SessionIndex& index = locks_->index;
  // The item's own files are durable before the manifest lists them.
  if (first != nullptr)
    if (auto written = (*first)(); !written) return written;
  const bool shrank = index.manifest.items.size() < entries_before;
  // The by-id table, when it can follow the change, finds the entry without a pass over all of them.
  if (!shrank && by_id_current) index.follow_change_of(touched, entries_before);
  const ItemMetadata* entry = nullptr;
  if (index.by_id_current()) {
    if (auto at = index.position_of(touched)) entry = &index.manifest.items[*at];
  } else {
    entry = index.manifest.find(touched);
  }
  ManifestChange change;
  change.updated_at = index.manifest.updated_at;
  if (entry != nullptr)
    change.put.push_back(*entry);
  else
    change.dropped.push_back(touched);
  index.manifest_watch.watch(root_);
  (void)index.manifest_watch.touched_since_last_look();
  auto guard = signing_key(keys);
  if (!guard) return std::unexpected(guard.error());
  auto appended = append_manifest_log(root_, *index.log_end, change, index.manifest, keys, guard->key());
  if (!appended) return std::unexpected(appended.error());
  index.log_end = std::move(*appended);
  index.stamp.log = index.log_end->file;
  index.settled = false;
  index.watch_quiet = !index.manifest_watch.touched_since_last_look(true);
  if (index.has_digest) index.log_digest = log_digest_on_disk(root_);
  index.loaded = true;
  if (shrank) index.prune();
  return {};
}

VaultResult<void> VaultManager::change_manifest(const VaultKeys& keys,
                                                const std::function<VaultResult<void>(ManifestPayload&)>& change,
                                                const std::optional<base::Uuid>& touched) const {
  return change_manifest_with(
      nullptr, keys, [&](ManifestPayload& manifest, ItemMetadata*) { return change(manifest); }, touched);
}

VaultResult<void> VaultManager::change_manifest_after(const std::function<VaultResult<void>()>& first,
                                                      const VaultKeys& keys,
                                                      const std::function<VaultResult<void>(ManifestPayload&)>& change,
                                                      const std::optional<base::Uuid>& touched) const {
  return change_manifest_with(
      &first, keys, [&](ManifestPayload& manifest, ItemMetadata*) { return change(manifest); }, touched);
}

VaultResult<void> VaultManager::change_entry(const VaultKeys& keys, const base::Uuid& id,
                                             const EntryChange& change) const {
  return change_manifest_with(nullptr, keys, change, id);
}

VaultResult<void> VaultManager::change_entry_after(const std::function<VaultResult<void>()>& first,
                                                   const VaultKeys& keys, const base::Uuid& id,
                                                   const EntryChange& change) const {
  return change_manifest_with(&first, keys, change, id);
}

ItemMetadata* VaultManager::index_entry_of(const base::Uuid& id) const {
  SessionIndex& index = locks_->index;
  // Sorted once; every later change that leaves the other entries in place follows it.
  const auto at = index.position_of(id);
  return at ? &index.manifest.items[*at] : nullptr;
}

VaultResult<void> VaultManager::change_manifest_with(const std::function<VaultResult<void>()>* first,
                                                     const VaultKeys& keys, const EntryChange& change,
                                                     const std::optional<base::Uuid>& touched) const {
  {
    std::unique_lock batch(locks_->batch_mutex);
    if (locks_->batch_manifest) {
      if (first != nullptr) {
        batch.unlock();
        if (auto written = (*first)(); !written) return written;
        return change_manifest_with(nullptr, keys, change, touched);
      }
      if (auto refused = batch_refusal()) return std::unexpected(std::move(*refused));
      // Changed in place: a copy of the held manifest for every save made a
      // large import quadratic in its items.
      ManifestPayload& held = *locks_->batch_manifest;
      const std::size_t before = held.items.size();
      auto changed = change(held, touched ? locks_->batch_positions.find(held, *touched) : nullptr);
      locks_->batch_positions.follow(held, touched, before);
      if (!changed) return changed;
      held.updated_at = time::now_ms(clock());
      if (++locks_->pending_saves >= saves_per_batch_write(held.items.size())) return write_batch_part(keys);
      return {};
    }
  }
  std::lock_guard lock(locks_->index_mutex);
  // Whenever no manifest gets written, `first` still runs, as it would have before the change.
  auto after_first = [first](VaultResult<void> outcome) -> VaultResult<void> {
    if (first != nullptr)
      if (auto written = (*first)(); !written) return written;
    return outcome;
  };
  if (auto read = refresh_index(keys); !read) return after_first(std::unexpected(std::move(read.error())));
  SessionIndex& index = locks_->index;
  ItemMetadata* entry = touched ? index_entry_of(*touched) : nullptr;
  const bool by_id_current = index.by_id_current();
  // Changed in place: unless it is written, the disk is read again instead.
  index.forget_manifest();
  const std::size_t before = index.manifest.items.size();
  if (auto changed = change(index.manifest, entry); !changed) return after_first(std::move(changed));
  index.manifest.updated_at = time::now_ms(clock());
  if (touched && log_takes_change()) return append_index_change(keys, *touched, before, by_id_current, first);
  const bool shrank = index.manifest.items.size() < before;
  // The by-id table outlives the fold too; a failed write reads the disk again, which drops it.
  if (touched && !shrank && by_id_current) index.follow_change_of(*touched, before);
  return write_index_manifest(keys, shrank, first);
}

VaultResult<void> VaultManager::save_manifest(const VaultKeys& keys, ManifestPayload manifest) const {
  manifest.updated_at = time::now_ms(clock());
  std::unique_lock lock(locks_->batch_mutex);
  if (!locks_->batch_manifest) {
    lock.unlock();
    return store_manifest(keys, std::move(manifest));
  }
  if (auto refused = batch_refusal()) return std::unexpected(std::move(*refused));
  locks_->batch_manifest = std::move(manifest);
  locks_->batch_positions.forget();
  if (++locks_->pending_saves >= saves_per_batch_write(locks_->batch_manifest->items.size()))
    return write_batch_part(keys);
  return {};
}

VaultResult<std::optional<VaultManager::Batch>> VaultManager::begin_batch(const VaultKeys& keys) const {
  {
    std::lock_guard lock(locks_->batch_mutex);
    if (locks_->batch_manifest) return std::nullopt;
  }
  auto manifest = load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  // The pair as the batch found it comes back when the batch is taken back,
  // even after its own manifest writes.
  FileChanges changes(base::Durability::deferred);
  if (auto kept = changes.protect(manifest_path(root_)); !kept) return std::unexpected(kept.error());
  if (auto kept = changes.protect(manifest_sig_path(root_)); !kept) return std::unexpected(kept.error());
  std::lock_guard lock(locks_->batch_mutex);
  locks_->batch_manifest = std::move(*manifest);
  locks_->batch_positions.forget();
  locks_->pending_saves = 0;
  locks_->batch_refused.reset();
  locks_->batch_changes.emplace(std::move(changes));
  return std::optional<Batch>(Batch(*this, keys));
}

std::optional<VaultError> VaultManager::batch_refusal() const {
  if (locks_->batch_refused) return locks_->batch_refused;
  if (locks_->batch_changes) return locks_->batch_changes->disk_refusal();
  return std::nullopt;
}

VaultResult<void> VaultManager::write_batch_part(const VaultKeys& keys, bool last) const {
  if (auto refused = batch_refusal()) return std::unexpected(std::move(*refused));
  auto refuse = [&](VaultError error) -> VaultResult<void> {
    locks_->batch_refused = error;
    return std::unexpected(std::move(error));
  };
  // One flush for every file of the part, before the manifest lists any of them.
  if (!locks_->batch_changes->empty())
    if (auto synced = base::sync_file_system(root_); !synced) return refuse(VaultError::io(synced.error()));
  if (locks_->pending_saves > 0) {
    // A part's text stays for the next part to copy from; the last part's goes.
    std::optional<ManifestPayload> copy;
    if (!last) copy.emplace(*locks_->batch_manifest);
    auto written = store_taken_manifest(keys, last ? *locks_->batch_manifest : *copy, !last);
    if (!written) return refuse(written.error());
  }
  locks_->pending_saves = 0;
  return {};
}

void VaultManager::end_batch(std::optional<FileChanges>& changes) const noexcept {
  locks_->batch_manifest.reset();
  locks_->batch_positions.forget();
  locks_->pending_saves = 0;
  locks_->batch_refused.reset();
  if (locks_->batch_changes) changes.emplace(std::move(*locks_->batch_changes));
  locks_->batch_changes.reset();
}

void VaultManager::close_batch(bool keep) const noexcept {
  std::optional<FileChanges> changes;
  {
    std::lock_guard lock(locks_->batch_mutex);
    end_batch(changes);
  }
  if (!changes) return;
  if (keep) {
    changes->keep();
    return;
  }
  (void)changes->undo();
  // What the index took from the batch's writes is read from the disk again.
  std::lock_guard lock(locks_->index_mutex);
  locks_->index.forget_manifest();
}

VaultManager::Batch::Batch(Batch&& other) noexcept : vault_(std::exchange(other.vault_, nullptr)), keys_(other.keys_) {}

VaultManager::Batch::~Batch() {
  if (vault_ != nullptr) vault_->close_batch(false);
}

VaultResult<void> VaultManager::Batch::write() {
  std::lock_guard lock(vault_->locks_->batch_mutex);
  return vault_->write_batch_part(*keys_);
}

void VaultManager::Batch::keep() noexcept {
  if (vault_ != nullptr) std::exchange(vault_, nullptr)->close_batch(true);
}

VaultResult<void> VaultManager::Batch::write_and_keep() {
  std::optional<FileChanges> changes;
  {
    // One hold of the lock: nothing sees the batch between its manifest
    // going to the index and its end.
    std::lock_guard lock(vault_->locks_->batch_mutex);
    if (auto written = vault_->write_batch_part(*keys_, true); !written) return written;
    vault_->end_batch(changes);
  }
  vault_ = nullptr;
  if (changes) changes->keep();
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
