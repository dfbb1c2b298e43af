#include "sync_core/engine/blobs.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "base/encoding.hpp"
#include "base/io_fault.hpp"
#include "sync_core/engine/files.hpp"
#include "sync_core/engine/item_index.hpp"
#include "sync_core/engine/progress.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine {

namespace {

std::string items_prefix(const SyncContext& context) { return context.vault_id.to_string() + "/items/"; }

std::int64_t clamped_now(const SyncContext& context) { return std::max<std::int64_t>(context.clock.unix_ms(), 0); }

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The local copy about to be replaced, kept once; every failure is ignored.
void keep_superseded_copy(const SyncContext& context, const base::Uuid& id, std::uint32_t local_version,
                          const Bytes& incoming) {
  const auto& folder = context.vault_folder;
  std::filesystem::path existing = vault_core::item_path(folder, id);
  std::error_code error;
  if (!std::filesystem::exists(existing, error)) {
    existing = vault_core::trash_item_path(folder, id);
    if (!std::filesystem::exists(existing, error)) return;
  }
  auto old_bytes = read_whole_file(existing);
  if (!old_bytes || *old_bytes == incoming) return;
  const auto copy = vault_core::superseded_copy_path(folder, id, local_version);
  if (std::filesystem::exists(copy, error) || error) return;
  (void)write_atomic(copy, *old_bytes);
}

}  // namespace

std::string blob_hash_hex(const manifest::BlobHash& hash) { return base::hex_encode(hash.bytes); }

std::string blob_path(const SyncContext& context, const manifest::BlobHash& hash) {
  return items_prefix(context) + blob_hash_hex(hash) + ".blob";
}

std::string legacy_blob_path(const SyncContext& context, const base::Uuid& id, std::uint32_t version) {
  return items_prefix(context) + id.to_string() + "." + std::to_string(version) + ".blob";
}

SyncResult<Bytes> fetch_remote_blob(const SyncContext& context, const SyncManifestItem& item) {
  auto bytes = context.store.get(blob_path(context, item.blob_hash));
  if (bytes || !bytes.error().is<SyncError::RemoteNotFound>()) return bytes;
  return context.store.get(legacy_blob_path(context, item.id, item.version));
}

SyncResult<Bytes> fetch_checked_blob(const SyncContext& context, const SyncManifestItem& item,
                                     std::string_view mismatch_text) {
  for (int attempt = 1;; ++attempt) {
    auto bytes = fetch_remote_blob(context, item);
    // A failed transfer is the store's to try again; a blob read mid-write is read again here.
    if (!bytes || manifest::hash_blob(*bytes) == item.blob_hash) return bytes;
    if (attempt >= manifest::torn_read_attempts)
      return std::unexpected(SyncError::DataCorrupted{std::string(mismatch_text) + item.id.to_string()});
    manifest::pause_before_reread(attempt + 1);
  }
}

RemoteSizeIndex remote_size_index(const RemoteStore& store, std::string_view prefix) {
  RemoteSizeIndex index;
  auto listing = prefix.empty() ? store.list() : store.list_under(prefix);
  if (!listing) return index;
  for (auto& entry : *listing) index[std::move(entry.path)] = entry.size;
  return index;
}

SyncResult<void> upload_item(const SyncContext& context, const SyncManifestItem& item, const RemoteSizeIndex& sizes) {
  const auto local = item.is_deleted() ? vault_core::trash_item_path(context.vault_folder, item.id)
                                       : vault_core::item_path(context.vault_folder, item.id);
  auto bytes = read_whole_file(local);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (manifest::hash_blob(*bytes) != item.blob_hash)
    return std::unexpected(SyncError::DataCorrupted{"local blob hash drifted for item " + item.id.to_string()});
  const auto path = blob_path(context, item.blob_hash);
  if (const auto found = sizes.find(path); found != sizes.end() && found->second == bytes->size()) return {};
  return context.store.put_staged(path, *bytes);
}

SyncResult<void> apply_remote_item(const SyncContext& context, const SyncManifestItem& item,
                                   std::optional<std::uint32_t> local_version, base::Durability durability) {
  auto bytes = fetch_checked_blob(context, item, "blob hash mismatch for item ");
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (local_version) keep_superseded_copy(context, item.id, *local_version, *bytes);
  const auto& folder = context.vault_folder;
  const bool to_trash = item.is_deleted();
  const auto target = to_trash ? vault_core::trash_item_path(folder, item.id) : vault_core::item_path(folder, item.id);
  // The signature goes first, as the vault store writes its own: a stop
  // between the two leaves the earlier file, which the unlock's repair
  // vouches for by its index entry, or no file beside a lone signature,
  // never new bytes that nothing vouches for.
  const auto sig = to_trash ? vault_core::trash_sig_path(folder, item.id) : vault_core::item_sig_path(folder, item.id);
  std::optional<Bytes> earlier_sig;
  bool signed_here = false;
  if (context.item_signer != nullptr) {
    auto signature = context.item_signer->sign_item(item.id, *bytes);
    if (!signature) return std::unexpected(std::move(signature.error()));
    if (*signature) {
      if (auto earlier = read_whole_file(sig)) earlier_sig = std::move(*earlier);
      if (auto written = write_atomic(sig, **signature, durability); !written) return written;
      signed_here = true;
    }
  }
  if (auto written = write_atomic(target, *bytes, durability); !written) {
    // A refused write takes back its signature: beside the earlier file it
    // would leave the item unreadable.
    if (signed_here) {
      if (earlier_sig)
        (void)write_atomic(sig, *earlier_sig, durability);
      else
        remove_quietly(sig);
    }
    return written;
  }
  remove_quietly(to_trash ? vault_core::item_path(folder, item.id) : vault_core::trash_item_path(folder, item.id));
  remove_quietly(to_trash ? vault_core::item_sig_path(folder, item.id) : vault_core::trash_sig_path(folder, item.id));
  return {};
}

bool GoneStoreWatch::note(const SyncResult<void>& result, bool materialized) {
  if (result) {
    failures_in_row_.store(0);
    return gone_.load();
  }
  const auto* unavailable = result.error().get_if<SyncError::Unavailable>();
  if (unavailable == nullptr || unavailable->lasting || !materialized) return gone_.load();
  if (!unavailable->unreachable && failures_in_row_.fetch_add(1) + 1 < failures_before_gone) return gone_.load();
  std::lock_guard lock(mutex_);
  if (!reason_) reason_ = result.error();
  gone_.store(true);
  return true;
}

std::optional<SyncError> GoneStoreWatch::reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

std::uint32_t download_worker_count(std::uint32_t max_concurrency, std::size_t item_count) {
  // A test that fails or stops a chosen file operation counts this thread's only.
  if (max_concurrency == 0 || base::io_fault::armed_here()) return 1;
  const std::size_t n = std::max<std::size_t>(item_count, 1);
  return static_cast<std::uint32_t>(std::min<std::size_t>(max_concurrency, n));
}

namespace {

// Downloads a file that an outside syncing program has not brought down yet
// may wait for, while others keep completing within this time.
constexpr std::int64_t materialize_patience_ms = 3000;

struct DownloadRun {
  const SyncContext& context;
  const std::vector<SyncManifestItem>& items;
  const std::vector<std::optional<std::uint32_t>>& local_versions;
  std::mutex queue_mutex;
  std::deque<std::size_t> queue;
  std::vector<std::unique_ptr<std::mutex>> slot_mutexes;
  std::vector<DownloadOutcome> slots;
  std::atomic<bool> abort{false};
  GoneStoreWatch gone;
  std::atomic<bool> skip_materialization_check{false};
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> last_completion_ms{0};

  DownloadRun(const SyncContext& c, const std::vector<SyncManifestItem>& i,
              const std::vector<std::optional<std::uint32_t>>& v)
      : context(c), items(i), local_versions(v), slots(i.size(), NotAttempted{}) {
    for (std::size_t index = 0; index < items.size(); ++index) {
      queue.push_back(index);
      slot_mutexes.push_back(std::make_unique<std::mutex>());
    }
  }

  std::int64_t elapsed_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  }

  std::optional<std::size_t> take() {
    std::lock_guard lock(queue_mutex);
    if (queue.empty()) return std::nullopt;
    const std::size_t index = queue.front();
    queue.pop_front();
    return index;
  }

  void put_back(std::size_t index) {
    std::lock_guard lock(queue_mutex);
    queue.push_back(index);
  }

  std::optional<std::uint32_t> local_version(std::size_t index) const {
    return index < local_versions.size() ? local_versions[index] : std::nullopt;
  }

  // False: the item was deferred to the back of the queue.
  bool ready(std::size_t index) {
    if (skip_materialization_check.load()) return true;
    if (context.store.is_materialized(blob_path(context, items[index].blob_hash))) return true;
    if (std::max<std::int64_t>(elapsed_ms() - last_completion_ms.load(), 0) < materialize_patience_ms) {
      put_back(index);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return false;
    }
    skip_materialization_check.store(true);
    return true;
  }

  void store(std::size_t index, DownloadOutcome outcome) {
    std::lock_guard lock(*slot_mutexes[index]);
    slots[index] = std::move(outcome);
  }

  // A rate limit stops the downloads, and so does a store plainly gone.
  void judge(std::size_t index, const SyncResult<void>& result) {
    if (!result && result.error().is<SyncError::RateLimited>()) abort.store(true);
    const bool materialized = result || context.store.is_materialized(blob_path(context, items[index].blob_hash));
    if (gone.note(result, materialized)) abort.store(true);
  }

  void work() {
    while (!abort.load()) {
      const auto index = take();
      if (!index) return;
      if (!ready(*index)) continue;
      auto result = apply_remote_item(context, items[*index], local_version(*index), base::Durability::deferred);
      judge(*index, result);
      store(*index, result ? DownloadOutcome{std::monostate{}} : DownloadOutcome{std::move(result.error())});
      progress_step();
      last_completion_ms.store(elapsed_ms());
    }
  }

  // One sync of the file system for every file written; without it no
  // download may count as done.
  void make_durable() {
    if (std::none_of(slots.begin(), slots.end(), [](const DownloadOutcome& o) { return succeeded(o); })) return;
    auto synced = base::sync_file_system(context.vault_folder);
    if (synced) return;
    for (auto& slot : slots)
      if (succeeded(slot)) slot = SyncError{SyncError::Io{synced.error()}};
  }

  void retry_failures() {
    for (std::size_t index = 0; index < items.size() && !abort.load(); ++index) {
      if (!std::holds_alternative<SyncError>(slots[index])) continue;
      auto result = apply_remote_item(context, items[index], local_version(index), base::Durability::deferred);
      judge(index, result);
      slots[index] = result ? DownloadOutcome{std::monostate{}} : DownloadOutcome{std::move(result.error())};
    }
  }
};

}  // namespace

std::vector<DownloadOutcome> download_parallel(const SyncContext& context, const std::vector<SyncManifestItem>& items,
                                               const std::vector<std::optional<std::uint32_t>>& local_versions,
                                               std::optional<SyncError>* store_gone) {
  const std::uint32_t workers = download_worker_count(context.store.max_concurrency(), items.size());
  progress_start(items.size());
  DownloadRun run(context, items, local_versions);
  const auto finish = [&] {
    run.make_durable();
    if (store_gone != nullptr) *store_gone = run.gone.reason();
    return std::move(run.slots);
  };
  if (workers == 1) {
    run.work();
    return finish();
  }
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::uint32_t i = 0; i < workers; ++i)
      threads.emplace_back([&run] {
        pthread_setname_np(pthread_self(), "sync-download");
        run.work();
      });
  }
  if (!run.abort.load()) run.retry_failures();
  return finish();
}

void apply_purge_log(const SyncContext& context, SyncManifest& local,
                     const std::vector<SyncManifestItem>& remote_items) {
  std::map<base::Uuid, std::int64_t> purges;  // later entries win; visited in byte order
  for (const auto& entry : vault_core::purge_log::PurgeLog::deserialize(context.vault_folder).entries)
    purges[entry.id] = entry.purged_at;
  if (purges.empty()) return;
  IndexedItems local_items(local.items);
  std::unordered_map<base::Uuid, const SyncManifestItem*, UuidHash> remote_by_id;
  for (const auto& item : remote_items) remote_by_id.try_emplace(item.id, &item);
  for (const auto& [id, purged_at] : purges) {
    const SyncManifestItem* source = local_items.find(id);
    if (source == nullptr)
      if (auto remote_entry = remote_by_id.find(id); remote_entry != remote_by_id.end()) source = remote_entry->second;
    if (source == nullptr || source->is_purged()) continue;
    SyncManifestItem purged = *source;
    purged.updated_at = std::max(source->updated_at + 1, purged_at);
    purged.deleted_at = source->deleted_at.value_or(purged.updated_at);
    purged.purged_at = purged_at;
    purged.version = source->version + 1;
    purged.last_modifier = context.device_id;
    local_items.upsert(purged);
  }
}

namespace {

std::unordered_set<std::string> referenced_blobs(const SyncContext& context,
                                                 const std::vector<SyncManifestItem>& items) {
  std::unordered_set<std::string> referenced;
  for (const auto& item : items) {
    if (item.is_purged()) continue;
    referenced.insert(blob_path(context, item.blob_hash));
    referenced.insert(legacy_blob_path(context, item.id, item.version));
  }
  return referenced;
}

void delete_unreferenced(const SyncContext& context, const std::vector<RemoteFileEntry>& listing,
                         const std::unordered_set<std::string>& referenced, std::int64_t cutoff, SyncReport& report) {
  const std::string prefix = items_prefix(context);
  for (const auto& entry : listing) {
    if (!entry.path.starts_with(prefix) || !entry.path.ends_with(".blob") || referenced.contains(entry.path)) continue;
    if (entry.modified_at <= 0 || entry.modified_at > cutoff) continue;
    auto deleted = context.store.delete_file(entry.path);
    if (deleted)
      ++report.blobs_deleted;
    else if (!deleted.error().is<SyncError::RemoteNotFound>())
      report.warn(warning_kind_of(deleted.error(), SyncWarningKind::other),
                  "sweep: delete " + entry.path + " failed: " + deleted.error().display());
  }
}

}  // namespace

void sweep_remote(const SyncContext& context, SyncManifest& base, SyncReport& report,
                  const std::vector<SyncManifestItem>* published) {
  const std::int64_t now = clamped_now(context);
  if (base.last_sweep_at && now - *base.last_sweep_at < sweep_interval_ms + 1) return;
  std::optional<SyncManifest> remote;
  if (published == nullptr) {
    auto fetched = manifest::fetch_remote_manifest(context.store, context.sealer, context.vault_id);
    if (!fetched) {
      report.warn(warning_kind_of(fetched.error(), SyncWarningKind::other),
                  "sweep: refetch index failed: " + fetched.error().display());
      return;
    }
    if (!*fetched) return;
    remote = std::move(**fetched);
  }
  const std::vector<SyncManifestItem>& items = published != nullptr ? *published : remote->items;
  if (auto listing = context.store.list(); !listing)
    report.warn(warning_kind_of(listing.error(), SyncWarningKind::other),
                "sweep: list remote failed: " + listing.error().display());
  else
    delete_unreferenced(context, *listing, referenced_blobs(context, items), now - sweep_min_age_ms, report);
  base.last_sweep_at = now;
  if (auto written = manifest::write_local_manifest(context.vault_folder, base); !written)
    report.warn(warning_kind_of(written.error(), SyncWarningKind::other),
                "record sweep time failed: " + written.error().display());
}

}  // namespace sync_core::engine
