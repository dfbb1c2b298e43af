/*
 * Holds what the watchtower scans share between calls, each part behind its own mutex. Caches and
 * ratings are handed out by moving them to the caller, who works without the lock and puts them
 * back afterwards. For the scan cache an epoch number decides whether a returned cache is still
 * welcome, so one taken before a clear cannot undo it.
 */
#include "safecore/api/watchtower/audit_state.hpp"

#include <utility>

#include "safecore/session/clock.hpp"

namespace safecore::api::watchtower {

namespace breached = watchtower_core::checks::breached;

AuditState::AuditState()
    : last_ai_chat_scan_(lock::LockInfo{"ai chat scan", "ai chat scan mutex poisoned", lock::Rank::solitary}) {}

breached::BreachCache& AuditState::breach_cache() {
  // Made on first use, once even with several threads. The pointer is stored after the object is
  // complete, so clear_breach_cache can read it without entering call_once.
  std::call_once(cache_made_, [this] {
    cache_owner_ = std::make_unique<breached::BreachCache>(session::system_clocks());
    cache_.store(cache_owner_.get());
  });
  return *cache_.load();
}

// Does not create a cache just to empty it: before the first use there is nothing to do.
void AuditState::clear_breach_cache() {
  if (auto* cache = cache_.load()) cache->clear();
}

breached::RangeServiceSettings AuditState::range_service() const {
  lock::MutexLock hold(settings_mutex_);
  return settings_;
}

void AuditState::set_range_service(breached::RangeServiceSettings settings) {
  lock::MutexLock hold(settings_mutex_);
  settings_ = std::move(settings);
}

ScanCache AuditState::take_scan_cache() {
  lock::MutexLock hold(scan_cache_mutex_);
  ScanCache taken = std::move(scan_cache_);
  scan_cache_ = ScanCache{};
  // Stamped under the mutex even when the cache is empty, so the first scan's result can be kept
  // too. Taken at epoch 4, it is refused by keep_scan_cache once a clear has moved the epoch to 5.
  taken.epoch = scan_cache_epoch_.load();
  return taken;
}

void AuditState::keep_scan_cache(ScanCache cache) {
  lock::MutexLock hold(scan_cache_mutex_);
  if (cache.epoch == scan_cache_epoch_.load()) scan_cache_ = std::move(cache);
}

void AuditState::clear_scan_cache() {
  lock::MutexLock hold(scan_cache_mutex_);
  scan_cache_ = ScanCache{};
  ++scan_cache_epoch_;
}

// Raises the epoch as a clear does, so a scan still running cannot put its cache back afterwards,
// but returns the old content to the caller.
ScanCache AuditState::take_scan_cache_at_lock() {
  lock::MutexLock hold(scan_cache_mutex_);
  ScanCache taken = std::exchange(scan_cache_, ScanCache{});
  ++scan_cache_epoch_;
  return taken;
}

void AuditState::keep_sealed_scan(std::string vault_id, crypto_core::SealedBlob sealed) {
  lock::MutexLock hold(sealed_scan_mutex_);
  // One slot for all vaults: a newer sealed scan replaces the older, whichever vault it belonged
  // to.
  sealed_scan_.emplace(std::move(vault_id), std::move(sealed));
}

std::optional<crypto_core::SealedBlob> AuditState::take_sealed_scan(std::string_view vault_id) {
  lock::MutexLock hold(sealed_scan_mutex_);
  // Asking for another vault leaves the kept scan in place for its owner.
  if (!sealed_scan_ || sealed_scan_->first != vault_id) return std::nullopt;
  auto taken = std::move(sealed_scan_->second);
  // Moving the blob out leaves the optional engaged, so it must be emptied or the next call would
  // return a moved-from blob.
  sealed_scan_.reset();
  return taken;
}

KeptRatings AuditState::take_ratings() {
  lock::MutexLock hold(ratings_mutex_);
  return std::exchange(ratings_, KeptRatings{});
}

void AuditState::keep_ratings(KeptRatings ratings) {
  lock::MutexLock hold(ratings_mutex_);
  ratings_ = std::move(ratings);
}

AuditState& audit_state() noexcept {
  // Made on first use and deliberately never destroyed, so threads still running at process exit
  // keep a valid object.
  static auto* state = new AuditState();
  return *state;
}

}  // namespace safecore::api::watchtower
