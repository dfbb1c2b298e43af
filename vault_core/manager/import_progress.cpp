#include "vault_core/manager/import_progress.hpp"

#include <atomic>

namespace vault_core::manager {

namespace {
// Process-wide by design: imports run one at a time, under the sessions'
// write lock, and the UI polls them.
std::atomic<std::uint64_t> import_steps_done{0};
std::atomic<std::uint64_t> import_steps_total{0};
}  // namespace

void import_progress_start(std::uint64_t total) noexcept {
  import_steps_done.store(0, std::memory_order_relaxed);
  import_steps_total.store(total, std::memory_order_relaxed);
}

void import_progress_step(std::uint64_t steps) noexcept {
  import_steps_done.fetch_add(steps, std::memory_order_relaxed);
}

void import_progress_reset() noexcept { import_progress_start(0); }

ImportProgressSnapshot import_progress_snapshot() noexcept {
  return {import_steps_done.load(std::memory_order_relaxed), import_steps_total.load(std::memory_order_relaxed)};
}

}  // namespace vault_core::manager
