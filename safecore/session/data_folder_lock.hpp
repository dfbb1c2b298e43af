// One data folder, one process. A process that has a vault of a data folder
// unlocked holds an exclusive flock on "orbalen.lock" in that folder, so a
// second process (a program of another session, another machine sharing the
// home folder) is refused at unlock instead of writing the same files at the
// same time. The kernel lets the lock go when the process ends, however it
// ends; locking lets it go at once. A folder that takes no writes (a
// read-only mount) is held through a lock file opened read-only, or without
// one when it has none: nothing can write its files then.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "safecore/ffi_error.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::session {

inline constexpr std::string_view data_folder_lock_file_name = "orbalen.lock";

class DataFolderLock {
 public:
  DataFolderLock() = default;
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Holds the folder from now on (nothing to do when held already).
  // DataFolderInUse while another holder has it; an I/O error when the lock
  // file cannot be opened for another reason than a folder taking no
  // writes. Holding another folder lets that one go first.
  std::expected<void, FfiError> hold(const std::filesystem::path& data_dir);
  void release() noexcept;
  bool held() const;
  // Whether the process that held the folder before ended without letting
  // it go (killed, its computer stopped), so that a change of it may have
  // been cut short: the unlock then repairs what that left before anything
  // is listed. The lock file says which: a holder writes one word into it
  // when it takes the folder and another when it lets it go.
  bool left_by_a_stop() const;
  // What the stop left is repaired: letting go now says the folder is whole.
  void note_repaired();
  // When this hold began, by the folder's file system clock: a file of the
  // folder last written before it was written by an earlier holder, so no
  // change of this process can be under way with it. None while the folder
  // is not held for writing.
  std::optional<std::filesystem::file_time_type> held_since() const;
  // The folder held, if any.
  std::optional<std::filesystem::path> folder() const;

 private:
  mutable lock::Mutex mutex_;
  void let_go() noexcept REQUIRES(mutex_);

  int fd_ GUARDED_BY(mutex_) = -1;  // none while a folder taking no new file is held without its lock file
  bool writable_ GUARDED_BY(mutex_) = false;
  bool stopped_before_ GUARDED_BY(mutex_) = false;
  std::optional<std::filesystem::file_time_type> held_since_ GUARDED_BY(mutex_);
  std::filesystem::path folder_ GUARDED_BY(mutex_);
};

}  // namespace safecore::session
