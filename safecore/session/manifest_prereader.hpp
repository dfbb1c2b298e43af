// Reads every vault's manifest while the account is locked, ahead of the
// next unlock: that read needs no keys, and in a vault of many items it
// outlasts the key derivation the unlock would otherwise run it beside, so
// the first rows waited for it. The unlock takes what was read; each vault's
// first load then uses it only while its files are still the ones read, so
// a change on disk in between costs the time won, never a stale manifest.
// Off until switched on: only the process's own state reads ahead.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "safecore/account_store/unlock.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::session {

class ManifestPrereader {
 public:
  using Prereads = account_store::ManifestPrereads;

  ManifestPrereader() = default;
  ~ManifestPrereader();
  ManifestPrereader(const ManifestPrereader&) = delete;
  ManifestPrereader& operator=(const ManifestPrereader&) = delete;

  void set_enabled(bool enabled);
  // Drops what it held and reads the folder's manifests again, on a worker
  // of its own. Nothing while off or stopped.
  void start(std::filesystem::path data_dir);
  // What the read of this folder found, waited for while it is still under
  // way; none when no read of it was started since the last take. Nothing
  // stays held either way: a read is for one unlock.
  std::optional<Prereads> take(const std::filesystem::path& data_dir);
  // Whether a read is held or under way.
  bool holding() const;
  // Drops what it held, stopping a read under way (an unlock that did not
  // take it: nothing read ahead stays while unlocked).
  void drop();
  // Blocks until a read under way has ended.
  void wait_until_read() const;
  // Tests: how many reads were taken.
  int reads_taken() const;
  // The program is ending: a read under way stops before its next vault and
  // is joined, what was held goes, and no read starts again.
  void stop();

 private:
  void join_worker() REQUIRES(start_mutex_);

  lock::Mutex start_mutex_;  // one start or stop at a time
  mutable lock::Mutex mutex_;
  mutable std::condition_variable changed_;
  bool enabled_ GUARDED_BY(mutex_) = false;
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool reading_ GUARDED_BY(mutex_) = false;
  int reads_taken_ GUARDED_BY(mutex_) = 0;
  std::optional<std::filesystem::path> folder_ GUARDED_BY(mutex_);  // of the read last started
  std::optional<Prereads> held_ GUARDED_BY(mutex_);
  std::jthread worker_ GUARDED_BY(start_mutex_);  // last: stopped and joined before the rest goes
};

}  // namespace safecore::session
