#include "safecore/session/index_warmer.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "base/cores.hpp"
#include "base/free_memory.hpp"
#include "safecore/hosts/host_keys.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/kept_files.hpp"

namespace safecore::session {

namespace {

// A call reads in parts this many times the worker's: as fast as one read
// of them all, and still lets the sessions lock go between two of them.
constexpr std::size_t call_part_factor = 16;

}  // namespace

void adopt_kept_index(CoreState& state, const std::string& vault_id) {
  if (!state.first_ask_for_kept_index(vault_id)) return;
  auto kept = state.take_kept_index(vault_id);
  if (!kept) {
    // The first unlock since the program started: what the last lock wrote.
    auto root = state.with_session(vault_id, [](Session& session) -> vault_core::VaultResult<std::filesystem::path> {
      return session.manager.root();
    });
    if (!root) return;
    auto sealed = vault_core::manager::read_kept_file(*root, vault_core::manager::kept_index_file_name);
    if (!sealed) return;
    kept = vault_core::manager::KeptIndex{std::move(*sealed), {}};
  }
  (void)state.with_session(
      vault_id, [&](Session& session) { return session.manager.listing().adopt_index_texts(session.keys, *kept); });
}

namespace {

// A warming that went over every item: what it read goes beside the
// vault's files at once, so that a program ended before any lock (a crash,
// the computer shut down) still leaves the next start only the changed
// items to read. Nothing read since the unlock: the file there holds it all.
void write_warmed_index(CoreState& state, const std::string& vault_id) {
  std::filesystem::path root;
  auto sealed = state.with_session(
      vault_id, [&](Session& session) -> vault_core::VaultResult<std::optional<crypto_core::SealedBlob>> {
        auto read = session.manager.listing().index_texts_read(session.keys);
        if (!read) return std::unexpected(std::move(read.error()));
        if (*read == 0) return std::nullopt;
        root = session.manager.root();
        auto made = session.manager.listing().seal_index_texts_in_use(session.keys);
        if (!made) return std::unexpected(std::move(made.error()));
        return std::optional(std::move(*made));
      });
  if (sealed && *sealed)
    (void)vault_core::manager::write_kept_file(root, vault_core::manager::kept_index_file_name, **sealed);
}

}  // namespace

IndexWarmer::~IndexWarmer() {
  worker_.request_stop();
  {
    lock::MutexLock lock(mutex_);
    progress_.notify_all();  // a worker standing aside for a call sees the stop
  }
  if (worker_.joinable()) worker_.join();
}

void IndexWarmer::set_enabled(bool enabled) {
  lock::MutexLock lock(mutex_);
  enabled_ = enabled;
}

void IndexWarmer::set_items_per_part(std::size_t count) {
  lock::MutexLock lock(mutex_);
  items_per_part_ = std::max<std::size_t>(count, 1);
}

void IndexWarmer::set_part_hook(std::function<void(IndexPart)> hook) {
  lock::MutexLock lock(mutex_);
  part_hook_ = std::move(hook);
}

void IndexWarmer::wait_for_rows(std::chrono::milliseconds longest_wait) {
  lock::MutexLock lock(mutex_);
  rows_wait_ = longest_wait;
}

void IndexWarmer::rows_served() {
  lock::MutexLock lock(mutex_);
  if (rows_served_) return;
  rows_served_ = true;
  rows_changed_.notify_all();
}

void IndexWarmer::forget(std::string_view vault_id) {
  lock::MutexLock lock(mutex_);
  auto found = std::ranges::find(vaults_, vault_id, &Vault::id);
  if (found == vaults_.end()) return;
  found->done = true;
  progress_.notify_all();
  rows_changed_.notify_all();
}

bool IndexWarmer::waiting_for_rows() {
  lock::MutexLock lock(mutex_);
  return waiting_for_rows_;
}

void IndexWarmer::start(CoreState& state, std::vector<std::string> vault_ids) {
  // The caller holds no lock of the state: the worker being stopped may wait for one.
  lock::MutexLock one_start(start_mutex_);
  lock::MutexLock lock(mutex_);
  if (!enabled_) return;
  std::jthread previous = std::move(worker_);
  stop_.request_stop();
  progress_.notify_all();  // a worker standing aside for a call sees the stop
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
      // Work behind the user's back: it gives way to the window's thread
      // (on two cores it took the core the window's frames waited for).
      // Calls never wait on it for more than one part, which it reads with
      // the threads it starts for it, standing back as well.
      base::stand_back_this_thread();
      if (rows_wait) await_rows(generation, *rows_wait, stop);
      // Locked, or a vault would not open: the first call will say why.
      for (const auto& id : ids) {
        if (stop.stop_requested() || !help(state, generation, id, stop)) break;
        if (!stop.stop_requested()) write_warmed_index(state, id);
      }
      // Every item was read: what the reads freed on the core's threads goes
      // back to the system, as after the other passes over a whole vault.
      (void)base::release_free_memory();
      lock::MutexLock done(mutex_);
      running_ = false;
      done_.notify_all();
    });
    stop_ = worker_.get_stop_source();
  } catch (const std::system_error&) {
    running_ = false;  // no thread to be had: the calls read the parts themselves
  }
}

// Until the first listing was answered or a call needs the index, the time
// is up, a lock ended this warming, every vault of it was closed or a later
// start replaced it.
void IndexWarmer::await_rows(std::uint64_t generation, std::chrono::milliseconds longest_wait,
                             const std::stop_token& stop) {
  lock::MutexLock lock(mutex_);
  waiting_for_rows_ = true;
  rows_changed_.wait_for(lock.native(), stop, longest_wait, [this, generation]() REQUIRES(mutex_) {
    return rows_served_ || generation != generation_ || locked_through_ >= generation ||
           std::ranges::all_of(vaults_, &Vault::done);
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
    lock::MutexLock lock(mutex_);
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
  {
    // From here the worker stands aside; one waiting for the first rows
    // goes, and finds the call's reading done or stands aside too.
    lock::MutexLock lock(mutex_);
    ++calls_using_;
    rows_served_ = true;
    rows_changed_.notify_all();
  }
  CallUse use(*this);
  for (const auto& id : unread)
    if (auto read = read_for_call(state, generation, id, need); !read) return std::unexpected(std::move(read.error()));
  return use;
}

CoreResult<void> IndexWarmer::read_for_call(CoreState& state, std::uint64_t generation, const std::string& vault_id,
                                            IndexNeed need) {
  const auto items = need == IndexNeed::hosts ? vault_core::manager::ItemListing::WarmItems::filed_logins
                                              : vault_core::manager::ItemListing::WarmItems::every_item;
  IndexPart part{.round = need == IndexNeed::hosts ? IndexRound::logins : IndexRound::every_item, .by_call = true};
  adopt_kept_index(state, vault_id);
  for (;;) {
    // A call that came during the last part is served before the next one.
    state.let_waiting_calls_in();
    std::function<void(IndexPart)> hook;
    {
      lock::MutexLock lock(mutex_);
      if (locked_through_ >= generation) return std::unexpected(FfiError::NotUnlocked{});
      const Vault* vault = vault_of(generation, vault_id);
      // Replaced by a later unlock's warming, closed, or all read: the call reads what it still needs.
      if (vault == nullptr || vault->done) return {};
      part.count = items_per_part_ * call_part_factor;
      hook = part_hook_;
    }
    if (hook) hook(part);
    auto read = state.with_session(vault_id, [&](Session& session) {
      return session.manager.listing().warm_index(session.keys, items, part.from, part.count, nullptr);
    });
    // The call's own reading says why it failed, or that a lock came meanwhile.
    if (!read) {
      lock::MutexLock lock(mutex_);
      if (locked_through_ >= generation) return std::unexpected(FfiError::NotUnlocked{});
      return {};
    }
    if (read->done) return {};
    part.from = read->next;
  }
}

IndexWarmer::CallUse IndexWarmer::stand_aside() {
  lock::MutexLock lock(mutex_);
  ++calls_using_;
  return CallUse(*this);
}

void IndexWarmer::end_use() {
  lock::MutexLock lock(mutex_);
  --calls_using_;
  progress_.notify_all();
}

CoreResult<void> IndexWarmer::help(CoreState& state, std::uint64_t generation, const std::string& vault_id,
                                   const std::stop_token& stop) {
  adopt_kept_index(state, vault_id);
  for (;;) {
    // A call that came during the last part is served before the next one.
    state.let_waiting_calls_in();
    lock::MutexLock lock(mutex_);
    if (locked_through_ >= generation) return std::unexpected(FfiError::NotUnlocked{});
    Vault* vault = vault_of(generation, vault_id);
    if (vault == nullptr || vault->done || stop.stop_requested()) return {};
    // A call reads for itself meanwhile: what it read, the parts after it find read.
    if (calls_using_ > 0) {
      progress_.wait(lock.native());
      continue;
    }
    if (!vault->all_taken) {
      const IndexPart part = take_part(*vault);
      auto hook = part_hook_;
      lock.unlock();
      if (hook) hook(part);
      // Stopped only by a lock or a later start.
      if (stop.stop_requested()) return {};
      read_part(state, generation, vault_id, part);
      continue;
    }
    lock.unlock();
    build_host_index(state, generation, vault_id);
    return {};
  }
}

IndexPart IndexWarmer::take_part(Vault& vault) {
  const IndexPart part{.round = vault.round, .from = vault.next, .count = items_per_part_};
  vault.next += items_per_part_;
  return part;
}

void IndexWarmer::read_part(CoreState& state, std::uint64_t generation, const std::string& vault_id, IndexPart part) {
  const auto items = part.round == IndexRound::logins ? vault_core::manager::ItemListing::WarmItems::filed_logins
                                                      : vault_core::manager::ItemListing::WarmItems::the_rest;
  auto read = state.with_session(vault_id, [&](Session& session) {
    return session.manager.listing().warm_index(session.keys, items, part.from, part.count, nullptr);
  });
  lock::MutexLock lock(mutex_);
  if (Vault* vault = vault_of(generation, vault_id)) {
    // Locked, or the vault would not open: the call's own reading says which.
    if (!read) {
      vault->done = true;
    } else if (read->done) {
      // The round reached the end of the manifest: the next one starts at its beginning.
      if (vault->round == IndexRound::logins) {
        vault->round = IndexRound::the_rest;
        vault->next = 0;
      } else {
        vault->all_taken = true;
      }
    }
  }
  progress_.notify_all();
}

void IndexWarmer::build_host_index(CoreState& state, std::uint64_t generation, const std::string& vault_id) {
  // A part of no items past the last: only the host index is built (none
  // when a page lookup built it already).
  (void)state.with_session(vault_id, [&](Session& session) {
    return session.manager.listing().warm_index(session.keys, vault_core::manager::ItemListing::WarmItems::the_rest,
                                                std::numeric_limits<std::size_t>::max(), 0,
                                                &hosts::login_host_key_rules);
  });
  lock::MutexLock lock(mutex_);
  if (Vault* vault = vault_of(generation, vault_id)) vault->done = true;
  progress_.notify_all();
}

void IndexWarmer::cancel() {
  lock::MutexLock lock(mutex_);
  locked_through_ = generation_;
  vaults_.clear();
  stop_.request_stop();
  progress_.notify_all();
  rows_changed_.notify_all();
}

void IndexWarmer::stop() {
  lock::MutexLock one_start(start_mutex_);
  lock::MutexLock lock(mutex_);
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
  lock::MutexLock lock(mutex_);
  done_.wait(lock.native(), [this]() REQUIRES(mutex_) { return !running_; });
}

}  // namespace safecore::session
