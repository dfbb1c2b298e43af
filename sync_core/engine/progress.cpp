#include "sync_core/engine/progress.hpp"

#include <atomic>

namespace sync_core::engine {

namespace {
// Process-wide by design: one round runs at a time and the UI polls it.
std::atomic<std::uint64_t> progress_done{0};
std::atomic<std::uint64_t> progress_total{0};
}  // namespace

void progress_start(std::uint64_t total) noexcept {
  progress_done.store(0, std::memory_order_relaxed);
  progress_total.store(total, std::memory_order_relaxed);
}

void progress_step() noexcept { progress_done.fetch_add(1, std::memory_order_relaxed); }

void progress_reset() noexcept { progress_start(0); }

ProgressSnapshot progress_snapshot() noexcept {
  return {progress_done.load(std::memory_order_relaxed), progress_total.load(std::memory_order_relaxed)};
}

}  // namespace sync_core::engine
