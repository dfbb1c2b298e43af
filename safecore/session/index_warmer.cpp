#include "safecore/session/index_warmer.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "safecore/hosts/host_keys.hpp"
#include "safecore/session/state.hpp"

namespace safecore::session {

IndexWarmer::~IndexWarmer() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

void IndexWarmer::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void IndexWarmer::set_items_per_part(std::size_t count) {
  std::lock_guard lock(mutex_);
  items_per_part_ = std::max<std::size_t>(count, 1);
}

void IndexWarmer::set_part_hook(std::function<void(std::size_t from)> hook) {
  std::lock_guard lock(mutex_);
  part_hook_ = std::move(hook);
}

void IndexWarmer::wait_for_rows(std::chrono::milliseconds longest_wait) {
  std::lock_guard lock(mutex_);
  rows_wait_ = longest_wait;
}

void IndexWarmer::rows_served() {
  std::lock_guard lock(mutex_);
  if (rows_served_) return;
  rows_served_ = true;
  rows_changed_.notify_all();
}

bool IndexWarmer::waiting_for_rows() {
  std::lock_guard lock(mutex_);
  return waiting_for_rows_;
}

int IndexWarmer::calls_waiting() {
  std::lock_guard lock(mutex_);
  return calls_waiting_;
}

void IndexWarmer::start(CoreState& state, std::vector<std::string> vault_ids) {
  // The caller holds no lock of the state: the worker being stopped may wait for one.
  std::lock_guard one_start(start_mutex_);
  std::unique_lock lock(mutex_);
  if (!enabled_) return;
  std::jthread previous = std::move(worker_);
  stop_.request_stop();
  lock.unlock();
  previous.request_stop();
  if (previous.joinable()) previous.join();
  lock.lock();
  const std::uint64_t generation = ++generation_;
  vaults_.clear();
  for (const auto& id : vault_ids) vaults_.push_back(Vault{.id = id});
  progress_.notify_all();  // calls waiting on the warming replaced read for themselves
  running_ = true;
  rows_served_ = false;
  const auto rows_wait = rows_wait_;
  try {
    worker_ = std::jthread([this, &state, generation, rows_wait, ids = std::move(vault_ids)](std::stop_token stop) {
      if (rows_wait) await_rows(generation, *rows_wait, stop);
      // Locked, or a vault would not open: the first call will say why.
      for (const auto& id : ids)
        if (stop.stop_requested() || !help(state, generation, id, Taker::worker, stop)) break;
      std::lock_guard done(mutex_);
      running_ = false;
      done_.notify_all();
    });
    stop_ = worker_.get_stop_source();
  } catch (const std::system_error&) {
    running_ = false;  // no thread to be had: the calls read the parts themselves
  }
}

// Until the first listing was answered, the time is up, a lock ended this
// warming or a later start replaced it; calls meanwhile read what they need.
void IndexWarmer::await_rows(std::uint64_t generation, std::chrono::milliseconds longest_wait,
                             const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  waiting_for_rows_ = true;
  rows_changed_.wait_for(lock, stop, longest_wait, [this, generation] {
    return rows_served_ || generation != generation_ || locked_through_ >= generation;
  });
  waiting_for_rows_ = false;
}

IndexWarmer::Vault* IndexWarmer::vault_of(std::uint64_t generation, std::string_view vault_id) {
  if (generation != generation_) return nullptr;
  auto found = std::ranges::find(vaults_, vault_id, &Vault::id);
  return found == vaults_.end() ? nullptr : &*found;
}

CoreResult<IndexWarmer::CallUse> IndexWarmer::catch_up(CoreState& state, std::optional<std::string_view> vault_id,
                                                       IndexNeed need) {
  std::vector<std::string> unread;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
    for (const Vault& vault : vaults_)
      if (!vault.done && (!vault_id || vault.id == *vault_id)) unread.push_back(vault.id);
  }
  if (unread.empty()) return CallUse{};
  // A caller the access rule turns away gets its answer from the call, and
  // never ends the warming for the others with parts that fail.
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  const Taker taker = need == IndexNeed::hosts ? Taker::hosts_call : Taker::texts_call;
  for (const auto& id : unread)
    if (auto helped = help(state, generation, id, taker, std::stop_token{}); !helped)
      return std::unexpected(std::move(helped.error()));
  std::lock_guard lock(mutex_);
  ++calls_using_;
  return CallUse(*this);
}

void IndexWarmer::end_use() {
  std::lock_guard lock(mutex_);
  --calls_using_;
  progress_.notify_all();
}

CoreResult<void> IndexWarmer::help(CoreState& state, std::uint64_t generation, const std::string& vault_id, Taker taker,
                                   const std::stop_token& stop) {
  for (;;) {
    // A call that came during the last part is served before the next one.
    state.let_waiting_calls_in();
    std::unique_lock lock(mutex_);
    if (locked_through_ >= generation) return std::unexpected(FfiError::NotUnlocked{});
    Vault* vault = vault_of(generation, vault_id);
    // Replaced by a later unlock's warming: the call reads what it still needs.
    if (vault == nullptr || vault->done || stop.stop_requested()) return {};
    if (!vault->all_taken) {
      const std::size_t from = vault->next;
      const std::size_t count = items_per_part_;
      vault->next += count;
      ++vault->reading;
      auto hook = taker == Taker::worker ? part_hook_ : nullptr;
      lock.unlock();
      if (hook) hook(from);
      // Stopped only by a lock or a later start, which leave no one waiting for this part.
      if (stop.stop_requested()) return {};
      read_part(state, generation, vault_id, from, count);
      continue;
    }
    // Every text read: a deep search has what it needs, the host index is built next.
    if (vault->reading == 0 && taker == Taker::texts_call) return {};
    // A page lookup builds it at once; the worker only while no call is using the index.
    const bool calls_first = taker == Taker::worker && calls_using_ > 0;
    if (vault->reading == 0 && !vault->finishing && !calls_first) {
      vault->finishing = true;
      const std::size_t end = vault->end;
      lock.unlock();
      build_host_index(state, generation, vault_id, end);
      continue;
    }
    const bool counted = taker != Taker::worker;
    if (counted) ++calls_waiting_;
    progress_.wait(lock);
    if (counted) --calls_waiting_;
  }
}

void IndexWarmer::read_part(CoreState& state, std::uint64_t generation, const std::string& vault_id, std::size_t from,
                            std::size_t count) {
  auto part = state.with_session(
      vault_id, [&](Session& session) { return session.manager.warm_index(session.keys, from, count, nullptr); });
  std::lock_guard lock(mutex_);
  if (Vault* vault = vault_of(generation, vault_id)) {
    --vault->reading;
    // Locked, or the vault would not open: the call's own reading says which.
    if (!part) {
      vault->done = true;
    } else if (part->done && !vault->all_taken) {
      vault->all_taken = true;
      vault->end = part->next;
    }
  }
  progress_.notify_all();
}

void IndexWarmer::build_host_index(CoreState& state, std::uint64_t generation, const std::string& vault_id,
                                   std::size_t end) {
  // A part of no items past the last: only the host index is built.
  (void)state.with_session(vault_id, [&](Session& session) {
    return session.manager.warm_index(session.keys, end, 0, hosts::login_host_keys);
  });
  std::lock_guard lock(mutex_);
  if (Vault* vault = vault_of(generation, vault_id)) {
    vault->finishing = false;
    vault->done = true;
  }
  progress_.notify_all();
}

void IndexWarmer::cancel() {
  std::lock_guard lock(mutex_);
  locked_through_ = generation_;
  vaults_.clear();
  stop_.request_stop();
  progress_.notify_all();
  rows_changed_.notify_all();
}

void IndexWarmer::stop() {
  std::lock_guard one_start(start_mutex_);
  std::unique_lock lock(mutex_);
  enabled_ = false;
  locked_through_ = generation_;
  vaults_.clear();
  progress_.notify_all();
  rows_changed_.notify_all();
  std::jthread running = std::move(worker_);
  lock.unlock();
  running.request_stop();
  if (running.joinable()) running.join();
  lock.lock();
  running_ = false;
  done_.notify_all();
}

void IndexWarmer::wait_until_done() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return !running_; });
}

}  // namespace safecore::session
