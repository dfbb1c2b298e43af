/*
 * Watches vault folders for changes and runs delayed upkeep on one worker thread. A QuietVault
 * pairs an inotify descriptor with the folders' identities, and any doubt makes it report a
 * change. BackgroundUpkeep hands its worker from run to run: start and cancel hold start_mutex_
 * throughout, while mutex_ guards the flags and is let go before a join. The kept QuietVaults have
 * a lock of their own.
 */
#include "safecore/session/background_upkeep.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/cores.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::session {

std::array<std::filesystem::path, QuietVault::folder_count> QuietVault::folders_of(const std::filesystem::path& root) {
  return {root, vault_core::items_dir(root), vault_core::trash_dir(root), vault_core::attachments_dir(root)};
}

QuietVault::QuietVault(const std::filesystem::path& root, const vault_core::manager::KeyTag& keys)
    : root_(root), keys_(keys) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  constexpr std::uint32_t events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
  const auto folders = folders_of(root);
  for (std::size_t i = 0; i < folder_count; ++i) {
    // A folder missing has no watch; its making shows in the vault folder's.
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folders[i].c_str(), events) < 0 && errno != ENOENT) close();
    // Read after the watch is added: a folder swapped in between raises a move or delete event on
    // the watched one, and a later swap changes the identity found at the path.
    identities_[i] = base::file_identity(folders[i]);
  }
}

QuietVault::QuietVault(QuietVault&& other) noexcept
    : root_(std::move(other.root_)),
      keys_(other.keys_),
      identities_(other.identities_),
      fd_(std::exchange(other.fd_, -1)) {}

QuietVault& QuietVault::operator=(QuietVault&& other) noexcept {
  if (this == &other) return *this;
  close();
  root_ = std::move(other.root_);
  keys_ = other.keys_;
  identities_ = other.identities_;
  fd_ = std::exchange(other.fd_, -1);
  return *this;
}

QuietVault::~QuietVault() { close(); }

void QuietVault::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool QuietVault::still_quiet(const std::filesystem::path& root, const vault_core::manager::KeyTag& keys) {
  // The vault folder must have had an identity, or a folder missing then and now would compare as
  // unchanged.
  bool quiet = fd_ >= 0 && root == root_ && keys == keys_ && identities_[0].has_value();
  // Every event so far is read, so none is left for the next look.
  alignas(struct inotify_event) char buffer[4096];
  while (fd_ >= 0) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // The events' contents don't matter, one is enough to end the quiet. Reading goes on until
    // EAGAIN, since a leftover event would spoil the next look.
    if (n > 0) {
      quiet = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // Anything else (the watch died): nothing more can be promised.
    close();
    quiet = false;
  }
  const auto folders = folders_of(root_);
  // An item folder absent both times compares equal and stays quiet; one made or removed meanwhile
  // does not.
  for (std::size_t i = 0; i < folder_count; ++i)
    if (base::file_identity(folders[i]) != identities_[i]) quiet = false;
  return quiet;
}

BackgroundUpkeep::~BackgroundUpkeep() { cancel(); }

void BackgroundUpkeep::set_enabled(bool enabled) {
  lock::MutexLock lock(mutex_);
  enabled_ = enabled;
}

bool BackgroundUpkeep::enabled() const {
  lock::MutexLock lock(mutex_);
  return enabled_;
}

void BackgroundUpkeep::set_longest_wait(std::chrono::milliseconds wait) {
  lock::MutexLock lock(mutex_);
  longest_wait_ = wait;
}

void BackgroundUpkeep::start(Work work) {
  lock::MutexLock one_start(start_mutex_);
  lock::MutexLock lock(mutex_);
  // The worker is moved out and mutex_ released before the join, because the ending worker needs
  // mutex_ itself; joining with it held would deadlock.
  std::jthread previous = std::move(worker_);
  lock.unlock();
  previous.request_stop();
  if (previous.joinable()) previous.join();
  lock.lock();
  // Set only after the join: the old run clears running_ as it ends and would otherwise wipe the
  // new run's flag.
  rows_served_ = false;
  running_ = true;
  const auto longest_wait = longest_wait_;
  try {
    worker_ = std::jthread([this, longest_wait, work = std::move(work)](std::stop_token stop) {
      // It reads every item file behind the user's back, with threads of its
      // own that stand back as well: on two cores it took the core the
      // window's frames waited for.
      base::stand_back_this_thread();
      {
        lock::MutexLock waiting(mutex_);
        // Ends on served rows, a stop request or the longest wait, 3 seconds unless set. The wait
        // was copied at the start, so a later change counts from the next run.
        changed_.wait_for(waiting.native(), stop, longest_wait, [this]() REQUIRES(mutex_) { return rows_served_; });
      }
      // A run stopped while waiting skips its work but still clears running_ below, so
      // wait_until_done returns.
      if (!stop.stop_requested()) work(stop);
      lock::MutexLock done(mutex_);
      running_ = false;
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the next unlock tries again.
    running_ = false;
    changed_.notify_all();
  }
}

void BackgroundUpkeep::rows_served() {
  lock::MutexLock lock(mutex_);
  // Rows shown while no run is pending are not remembered for a later one.
  if (!running_ || rows_served_) return;
  rows_served_ = true;
  changed_.notify_all();
}

void BackgroundUpkeep::cancel() {
  lock::MutexLock one_start(start_mutex_);
  lock::MutexLock lock(mutex_);
  std::jthread running = std::move(worker_);
  lock.unlock();
  // Its own work never cancels it; were it to, it would end by itself.
  if (running.get_id() == std::this_thread::get_id()) return running.detach();
  cancelling_.store(true);
  running.request_stop();
  if (running.joinable()) running.join();
  cancelling_.store(false);
}

bool BackgroundUpkeep::running() const {
  lock::MutexLock lock(mutex_);
  return running_;
}

void BackgroundUpkeep::wait_until_done() {
  lock::MutexLock lock(mutex_);
  changed_.wait(lock.native(), [this]() REQUIRES(mutex_) { return !running_; });
}

void BackgroundUpkeep::stop() {
  set_enabled(false);
  cancel();
  lock::MutexLock lock(quiet_mutex_);
  // Destroying the entries closes their inotify descriptors.
  quiet_.clear();
}

std::optional<QuietVault> BackgroundUpkeep::take_quiet(const std::string& vault_id) {
  lock::MutexLock lock(quiet_mutex_);
  auto found = quiet_.find(vault_id);
  if (found == quiet_.end()) return std::nullopt;
  // Moved out, so the caller can look at it without this lock; unless it is kept again, the next
  // take finds nothing.
  std::optional<QuietVault> taken(std::move(found->second));
  quiet_.erase(found);
  return taken;
}

void BackgroundUpkeep::keep_quiet(std::string vault_id, QuietVault quiet) {
  lock::MutexLock lock(quiet_mutex_);
  quiet_.insert_or_assign(std::move(vault_id), std::move(quiet));
}

}  // namespace safecore::session
