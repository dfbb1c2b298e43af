// Work over many files that several threads can prepare at once while the
// results must land in file order: the disk then changes exactly as it would
// with one thread doing everything (the same order, the same first failure),
// and only the preparing (reading, sealing, signing) runs in parallel.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/cores.hpp"
#include "base/io_fault.hpp"
#include "vault_core/error.hpp"

namespace vault_core::manager {

// `prepare(i)` gives a VaultResult<R> for item i and may run on any thread;
// `store(i, R&)` runs on this thread in order from 0. The first failure of
// either, in item order, is returned and nothing after it is stored.
template <class R, class Prepare, class Store>
VaultResult<void> prepare_ahead_store_in_order(std::size_t count, Prepare&& prepare, Store&& store) {
  // Below this many items per thread, one thread does it all.
  constexpr std::size_t items_per_thread = 32;
  // How far the preparing may run ahead of the storing, which bounds memory.
  constexpr std::size_t window = 256;
  const std::size_t hardware = base::usable_cores();
  const std::size_t threads = std::min({hardware, std::size_t{8}, count / items_per_thread});

  std::vector<std::optional<VaultResult<R>>> slots(threads >= 2 ? count : 0);
  std::mutex mutex;
  std::condition_variable prepared;
  std::condition_variable stored;
  std::size_t next = 0;
  std::size_t done = 0;
  bool stop = false;
  auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex);
        stored.wait(lock, [&] { return stop || next >= count || next < done + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      auto result = prepare(i);
      {
        std::lock_guard lock(mutex);
        slots[i] = std::move(result);
      }
      prepared.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  if (threads >= 2) {
    try {
      for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked; those that started carry on.
    }
  }
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    stored.notify_all();
    workers.clear();
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<VaultResult<R>> result;
    if (workers.empty()) {
      result = prepare(i);
    } else {
      std::unique_lock lock(mutex);
      prepared.wait(lock, [&] { return slots[i].has_value(); });
      result = std::move(slots[i]);
      slots[i].reset();
    }
    VaultResult<void> outcome = *result ? store(i, **result) : VaultResult<void>(std::unexpected(result->error()));
    if (!outcome) {
      finish();
      return outcome;
    }
    if (!workers.empty()) {
      {
        std::lock_guard lock(mutex);
        done = i + 1;
      }
      stored.notify_all();
    }
  }
  finish();
  return {};
}

// Work whose results may land in any order (files written into a staging
// folder that is removed whole on a failure): each thread prepares and
// stores its own items, so the writing runs in parallel too. The failure of
// the lowest item that failed is returned; items after it may have been
// stored. A test that counts this thread's file operations gets all of them
// here, in item order, stopping at the first failure.
template <class Prepare, class Store>
VaultResult<void> prepare_and_store_at_once(std::size_t count, Prepare&& prepare, Store&& store) {
  constexpr std::size_t items_per_thread = 32;
  const std::size_t hardware = base::usable_cores();
  const std::size_t threads =
      base::io_fault::armed_here() ? 1 : std::min({hardware, std::size_t{8}, count / items_per_thread});
  auto one = [&](std::size_t i) -> VaultResult<void> {
    auto result = prepare(i);
    if (!result) return std::unexpected(result.error());
    return store(i, *result);
  };
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::optional<std::pair<std::size_t, VaultError>> first_failure;
  auto work = [&] {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      auto outcome = one(i);
      if (outcome) continue;
      std::lock_guard lock(mutex);
      if (!first_failure || i < first_failure->first) first_failure.emplace(i, std::move(outcome.error()));
      failed = true;
    }
  };
  {
    std::vector<std::jthread> workers;
    try {
      for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked; those that started carry on.
    }
    work();
  }
  if (first_failure) return std::unexpected(std::move(first_failure->second));
  return {};
}

}  // namespace vault_core::manager
