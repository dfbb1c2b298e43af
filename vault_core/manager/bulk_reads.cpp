// Reading many items at once. Each read is get_item's own: the handle's
// caches take their own locks, so reads of one handle may run together, and
// the signature check of each file (most of a first read) spreads over the
// cores.
#include <atomic>
#include <system_error>
#include <thread>

#include "base/cores.hpp"
#include "base/io_fault.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::manager {

namespace {

// Below this many items a thread, starting it costs more than it saves.
constexpr std::size_t reads_per_thread = 32;

std::size_t reading_threads(std::size_t count) {
  // A test that counts this thread's file operations sees all of them here.
  if (base::io_fault::armed_here()) return 1;
  return std::max<std::size_t>(1, std::min(base::usable_cores(), count / reads_per_thread));
}

}  // namespace

void VaultManager::read_items(const VaultKeys& keys, std::span<const base::Uuid> ids, const TakeItem& take) const {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < ids.size(); i = next++) take(i, get_item(keys, ids[i]));
  };
  const std::size_t threads = reading_threads(ids.size());
  std::vector<std::jthread> workers;
  try {
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked; those that started and this one share the rest.
  }
  work();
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
