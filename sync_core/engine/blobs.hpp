// Item files as opaque blobs on the store: their names, one upload, one
// download installed into the vault folder, a parallel download list, the
// purge log turned into tombstones, and the periodic sweep of unreferenced
// blobs. Nothing here opens an item.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/atomic_file.hpp"
#include "sync_core/engine/context.hpp"

namespace sync_core::engine {

using Bytes = std::vector<std::uint8_t>;

std::string blob_hash_hex(const manifest::BlobHash& hash);
// "<vault>/items/<hash hex>.blob"
std::string blob_path(const SyncContext& context, const manifest::BlobHash& hash);
// "<vault>/items/<id>.<version>.blob", the name older devices wrote.
std::string legacy_blob_path(const SyncContext& context, const base::Uuid& id, std::uint32_t version);

// By hash name, falling back to the older name when the hash name is missing.
SyncResult<Bytes> fetch_remote_blob(const SyncContext& context, const SyncManifestItem& item);
// As fetch_remote_blob, and the bytes must hash to the item's blob_hash: a
// blob read while another device is still writing it is read again a few
// times before the mismatch is DataCorrupted with `mismatch_text` and the id.
SyncResult<Bytes> fetch_checked_blob(const SyncContext& context, const SyncManifestItem& item,
                                     std::string_view mismatch_text);

// Remote path to size, from one listing; empty when the listing fails.
using RemoteSizeIndex = std::unordered_map<std::string, std::uint64_t>;
// `prefix`: only the files below it (the vault's items/ folder); empty: every file.
RemoteSizeIndex remote_size_index(const RemoteStore& store, std::string_view prefix = {});

// Sends the item's local file under its hash name, unless the index shows a
// file of the same size there already. Staged: the caller flushes the store
// before publishing a manifest that names it.
SyncResult<void> upload_item(const SyncContext& context, const SyncManifestItem& item, const RemoteSizeIndex& sizes);

// Downloads, checks the hash and installs the item (live or tombstone); the
// local copy it replaces is kept once as superseded/<id>/<local_version>.
SyncResult<void> apply_remote_item(const SyncContext& context, const SyncManifestItem& item,
                                   std::optional<std::uint32_t> local_version,
                                   base::Durability durability = base::Durability::synced);

// Watches one phase's transfers for a store plainly gone: no connection at
// all, or transient failures in a row that the store's own tries did not
// mend. A lasting refusal, a rate limit and a file an outside syncing
// program has not brought down yet (`materialized` false) say nothing of it.
// Safe from several threads at once.
class GoneStoreWatch {
 public:
  // True once the store counts as gone.
  bool note(const SyncResult<void>& result, bool materialized = true);
  bool gone() const noexcept { return gone_.load(); }
  // The failure that showed it gone.
  std::optional<SyncError> reason() const;

  // Transfers that failed one after another before the store counts as gone.
  static constexpr int failures_before_gone = 3;

 private:
  std::atomic<int> failures_in_row_{0};
  std::atomic<bool> gone_{false};
  mutable std::mutex mutex_;
  std::optional<SyncError> reason_;
};

struct NotAttempted {
  friend bool operator==(NotAttempted, NotAttempted) = default;
};
using DownloadOutcome = std::variant<NotAttempted, std::monostate, SyncError>;  // monostate: success
inline bool succeeded(const DownloadOutcome& outcome) { return std::holds_alternative<std::monostate>(outcome); }

// At most the store's concurrency of workers; one outcome per item, in order.
// The files are synced to disk together at the end; should that fail, every
// download counts as failed. A store plainly gone (no connection at all, or
// failures in a row that its own tries did not mend) stops the downloads:
// what arrived is kept, the rest is left not attempted, and `store_gone`
// receives the failure that stopped them.
std::vector<DownloadOutcome> download_parallel(const SyncContext& context, const std::vector<SyncManifestItem>& items,
                                               const std::vector<std::optional<std::uint32_t>>& local_versions,
                                               std::optional<SyncError>* store_gone = nullptr);

// The worker count download_parallel uses for `item_count` items.
std::uint32_t download_worker_count(std::uint32_t max_concurrency, std::size_t item_count);

// Purge-log entries become purged tombstones of the local manifest.
void apply_purge_log(const SyncContext& context, SyncManifest& local,
                     const std::vector<SyncManifestItem>& remote_items);

// At most once in 30 days: deletes blobs of the vault's items folder that no
// unpurged entry of the remote manifest names and that are older than a day.
// `published`: the items of the manifest this round has just published
// under the store's publish lock, which the sweep then takes as the
// store's instead of reading the manifest again.
void sweep_remote(const SyncContext& context, SyncManifest& base, SyncReport& report,
                  const std::vector<SyncManifestItem>* published = nullptr);

inline constexpr std::int64_t sweep_interval_ms = 2'592'000'000;
inline constexpr std::int64_t sweep_min_age_ms = 86'400'000;

}  // namespace sync_core::engine
