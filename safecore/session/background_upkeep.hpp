// Runs the upkeep an unlock leaves for later (signature repair, manifest
// check, project migration) on a worker of its own, once the first rows are
// on screen (CoreState::first_rows_shown), or a while when no one lists (an
// unlock for an AI grant). Off,
// the unlock keeps its vaults up itself before their sessions exist. A lock
// or the next unlock cancels a run: it stops at the next file it checks and
// is joined; destroying it does the same.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "base/file_identity.hpp"
#include "safecore/lock/mutex.hpp"
#include "vault_core/manager/session_index.hpp"

namespace safecore::session {

// A vault's folder, its two item folders and its attachments folder as a
// check of this process left them, every change in them watched since (one
// inotify instance for the four, for instances are few per user): while no
// event came, no folder was replaced and the keys are the same, checking
// the vault again would find what that check found (an attachment file
// written meanwhile is one the check's sweep must judge). Without a watch
// (none left, a file system without events) it is never quiet.
class QuietVault {
 public:
  // Starts watching; taken before the check, so the check's own writes show too.
  QuietVault(const std::filesystem::path& root, const vault_core::manager::KeyTag& keys);
  QuietVault(QuietVault&& other) noexcept;
  QuietVault& operator=(QuietVault&& other) noexcept;
  QuietVault(const QuietVault&) = delete;
  QuietVault& operator=(const QuietVault&) = delete;
  ~QuietVault();
  // Whether nothing changed since the watching began or the last look.
  bool still_quiet(const std::filesystem::path& root, const vault_core::manager::KeyTag& keys);

 private:
  static constexpr std::size_t folder_count = 4;
  static std::array<std::filesystem::path, folder_count> folders_of(const std::filesystem::path& root);
  void close() noexcept;
  std::filesystem::path root_;
  vault_core::manager::KeyTag keys_{};
  std::array<std::optional<base::FileIdentity>, folder_count> identities_;
  int fd_ = -1;  // -1: not watching
};

class BackgroundUpkeep {
 public:
  // Given the stop token of its run; checks it between its files.
  using Work = std::function<void(const std::stop_token&)>;

  BackgroundUpkeep() = default;
  ~BackgroundUpkeep();
  BackgroundUpkeep(const BackgroundUpkeep&) = delete;
  BackgroundUpkeep& operator=(const BackgroundUpkeep&) = delete;

  // Off until switched on: only the process's own state keeps up later.
  void set_enabled(bool enabled);
  bool enabled() const;
  // How long a run waits for the first listing before it starts anyway.
  void set_longest_wait(std::chrono::milliseconds wait);

  // Cancels the run before, then starts `work` once the rows are served.
  void start(Work work);
  // The first rows after the unlock are shown: a waiting run goes.
  void rows_served();
  // Stops a run (waiting, or at its next file) and joins it.
  void cancel();
  // Blocks until the run last started has ended.
  void wait_until_done();
  // Whether a run waits for the rows or is at work.
  bool running() const;
  // Whether a cancel waits for a run to reach its next file.
  bool cancelling() const noexcept { return cancelling_.load(); }
  // The program is ending: cancels and starts no more.
  void stop();

  // What the last check of each vault that found it in order left watched,
  // by vault id: taken out to be looked at, and kept again while quiet.
  std::optional<QuietVault> take_quiet(const std::string& vault_id);
  void keep_quiet(std::string vault_id, QuietVault quiet);
  // How many vault checks (each a survey of the vault's item files) ran.
  std::atomic<std::uint64_t> vaults_checked{0};

 private:
  lock::Mutex start_mutex_;  // one start or cancel at a time
  mutable lock::Mutex mutex_;
  std::condition_variable_any changed_;
  bool enabled_ GUARDED_BY(mutex_) = false;
  bool running_ GUARDED_BY(mutex_) = false;
  bool rows_served_ GUARDED_BY(mutex_) = false;
  std::chrono::milliseconds longest_wait_ GUARDED_BY(mutex_){std::chrono::seconds(3)};
  std::atomic<bool> cancelling_{false};
  lock::Mutex quiet_mutex_;  // held alone
  std::map<std::string, QuietVault, std::less<>> quiet_ GUARDED_BY(quiet_mutex_);
  std::jthread worker_ GUARDED_BY(start_mutex_);  // last: stopped and joined before the rest goes
};

}  // namespace safecore::session
