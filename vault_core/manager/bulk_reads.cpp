// Reading many items at once. Each read is get_item's own: the handle's
// caches take their own locks, so reads of one handle may run together, and
// the signature check of each file (most of a first read) spreads over the
// cores.
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "base/cores.hpp"
#include "base/io_fault.hpp"
#include "vault_core/manager/manager_internal.hpp"

namespace vault_core::manager {

void spread_over_cores(std::size_t count, std::size_t per_thread, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto take_turns = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  // A test that counts this thread's file operations sees all of them here.
  const std::size_t threads =
      base::io_fault::armed_here() ? 1 : std::max<std::size_t>(1, std::min(base::usable_cores(), count / per_thread));
  std::vector<std::jthread> workers;
  try {
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(take_turns);
  } catch (const std::system_error&) {
    // Fewer threads than asked; those that started and this one share the rest.
  }
  take_turns();
}

void VaultManager::read_items(const VaultKeys& keys, std::span<const base::Uuid> ids, const TakeItem& take) const {
  // Below this many items a thread, starting it costs more than it saves.
  constexpr std::size_t reads_per_thread = 32;
  spread_over_cores(ids.size(), reads_per_thread, [&](std::size_t i) { take(i, get_item(keys, ids[i])); });
}

std::vector<VaultResult<ItemPayload>> VaultManager::get_items(const VaultKeys& keys,
                                                              std::span<const base::Uuid> ids) const {
  std::vector<std::optional<VaultResult<ItemPayload>>> slots(ids.size());
  read_items(keys, ids, [&](std::size_t i, VaultResult<ItemPayload> read) { slots[i].emplace(std::move(read)); });
  std::vector<VaultResult<ItemPayload>> results;
  results.reserve(ids.size());
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace vault_core::manager
