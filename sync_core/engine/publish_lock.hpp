// The store's publish lock as a round holds it. While it is held, and after
// a release that failed (the request's answer lost, the server briefly
// gone), its token is kept in the vault folder ("sync.publish-lock"), so
// that this device's next round, in this process or in the next one after
// this one was killed, releases it before it takes a new one: the other
// devices then wait at most until that round, not until the lock expires.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sync_core/remote_store.hpp"

namespace sync_core::engine {

inline constexpr std::string_view stranded_lock_file_name = "sync.publish-lock";

struct StrandedLock {
  std::string path;   // what the lock was taken on
  std::string token;  // the store's token for it
  friend bool operator==(const StrandedLock&, const StrandedLock&) = default;
};

// None when no release is owed (or the file is unreadable: the lock then expires on its own).
std::optional<StrandedLock> read_stranded_lock(const std::filesystem::path& vault_folder);
SyncResult<void> write_stranded_lock(const std::filesystem::path& vault_folder, const StrandedLock& lock);

// Releases a lock an earlier round of this device failed to release; the
// store's failure when it is still owed (the file stays for the next round).
std::optional<SyncError> release_stranded_lock(const RemoteStore& store, const std::filesystem::path& vault_folder);

// Holds a publish lock until release() or the end of its scope, its token
// written down meanwhile; a release that fails is kept for the next round.
class HeldLock {
 public:
  HeldLock(const RemoteStore& store, std::filesystem::path vault_folder, std::string path,
           std::optional<std::string> token);
  ~HeldLock() { (void)release(); }
  // Whether the store keeps a lock and this round holds it.
  bool held() const noexcept { return token_.has_value(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // The store's failure when the lock stays held.
  std::optional<SyncError> release();

 private:
  const RemoteStore& store_;
  std::filesystem::path vault_folder_;
  std::string path_;
  std::optional<std::string> token_;
};

}  // namespace sync_core::engine
