// The two counters of the transfer phase running now, read by the UI's
// progress poll without a lock (a reader may see a pair from two moments).
#pragma once

#include <cstdint>

namespace sync_core::engine {

struct ProgressSnapshot {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const ProgressSnapshot&, const ProgressSnapshot&) = default;
};

// A phase starts: nothing done of `total` transfers.
void progress_start(std::uint64_t total) noexcept;
// One transfer finished (from any thread).
void progress_step() noexcept;
// The round ended.
void progress_reset() noexcept;
ProgressSnapshot progress_snapshot() noexcept;

}  // namespace sync_core::engine
