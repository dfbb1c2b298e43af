// What the audit engine keeps for the life of the process, beside the core's
// process state: the breach cache (made on the first online scan), the hits
// of the last history scan, its progress counters, the breach service's
// address and the entries of the last security scan. Each has its own lock;
// none is held with another.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/free_memory.hpp"
#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "safecore/api/watchtower/scan_cache.hpp"
#include "safecore/lock/guarded.hpp"
#include "safecore/lock/mutex.hpp"
#include "watchtower_core/ai_chat/secret_digest.hpp"
#include "watchtower_core/checks/breached.hpp"
#include "watchtower_core/checks/hibp_client.hpp"

namespace safecore::api::watchtower {

// One history file in which one vault secret was found.
struct AiChatHit {
  std::filesystem::path path;
  std::string client;
  base::Uuid item_id{};
  std::int64_t modified_ms = 0;
  watchtower_core::ai_chat::Sha1Digest value_sha1{};
  std::uint32_t count = 0;
};

struct LastAiChatScan {
  std::vector<AiChatHit> hits;
};

class AuditState {
 public:
  AuditState();

  // Made on first use, never destroyed.
  watchtower_core::checks::breached::BreachCache& breach_cache();
  // Empties the cache when it exists; never makes it.
  void clear_breach_cache();

  lock::Guarded<std::optional<LastAiChatScan>>& last_ai_chat_scan() noexcept { return last_ai_chat_scan_; }

  std::atomic<std::uint64_t> progress_done{0};
  std::atomic<std::uint64_t> progress_total{0};

  // The breach service's address (default the public range service) and
  // the roots it is trusted by (none: the system's).
  watchtower_core::checks::breached::RangeServiceSettings range_service() const;
  void set_range_service(watchtower_core::checks::breached::RangeServiceSettings settings);

  // The last scan's entries, moved out for one scan (a scan running beside
  // it starts from nothing) and handed back after it; a hand-back after a
  // clear (a lock in between) is dropped, so no entry outlives the lock.
  ScanCache take_scan_cache();
  void keep_scan_cache(ScanCache cache);
  void clear_scan_cache();
  // The same at a lock, the cache handed to the caller to seal.
  ScanCache take_scan_cache_at_lock();
  // The cache a lock sealed for the next unlock of its vault (only the
  // last is kept), and taken by the first scan of that vault after it.
  void keep_sealed_scan(std::string vault_id, crypto_core::SealedBlob sealed);
  std::optional<crypto_core::SealedBlob> take_sealed_scan(std::string_view vault_id);
  // How many items the scans have read from their files, all together.
  std::atomic<std::uint64_t> items_read{0};
  // How many entries the scans copied for their checks, all together: a
  // scan without the breach check runs them over the cache's own entries.
  std::atomic<std::uint64_t> entries_copied{0};
  // The scores of the last scans, moved out for one scan and handed back
  // after it; a lock leaves them (they hold no value).
  KeptRatings take_ratings();
  void keep_ratings(KeptRatings ratings);

  // Moves on with every clear: a scan that began under another has seen a lock.
  std::uint64_t scan_cache_epoch() const noexcept { return scan_cache_epoch_.load(); }
  // True once in each epoch, for the first scan that kept its cache in it:
  // that one writes its cache beside the vault's files.
  bool first_kept_in(std::uint64_t epoch) noexcept {
    std::uint64_t last = written_in_epoch_.load();
    return last != epoch && written_in_epoch_.compare_exchange_strong(last, epoch);
  }

  // A scan reads and rates on several threads, whose malloc arenas keep
  // what they freed: after each, the free pages go back, off the caller's thread.
  void release_free_memory_soon() { free_memory_.release_soon(); }

 private:
  std::once_flag cache_made_;
  std::atomic<watchtower_core::checks::breached::BreachCache*> cache_{nullptr};
  std::unique_ptr<watchtower_core::checks::breached::BreachCache> cache_owner_;
  lock::Guarded<std::optional<LastAiChatScan>> last_ai_chat_scan_;
  mutable lock::Mutex settings_mutex_;
  watchtower_core::checks::breached::RangeServiceSettings settings_ GUARDED_BY(settings_mutex_);
  lock::Mutex scan_cache_mutex_;
  ScanCache scan_cache_ GUARDED_BY(scan_cache_mutex_);
  std::atomic<std::uint64_t> scan_cache_epoch_{0};
  std::atomic<std::uint64_t> written_in_epoch_{~std::uint64_t{0}};
  lock::Mutex sealed_scan_mutex_;
  std::optional<std::pair<std::string, crypto_core::SealedBlob>> sealed_scan_ GUARDED_BY(sealed_scan_mutex_);
  lock::Mutex ratings_mutex_;
  KeptRatings ratings_ GUARDED_BY(ratings_mutex_);
  base::FreeMemoryReleaser free_memory_;  // last: its running pass is joined first
};

// The one instance, made at first use and never destroyed.
AuditState& audit_state() noexcept;

}  // namespace safecore::api::watchtower
