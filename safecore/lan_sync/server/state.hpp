// The state one running LAN server shares with every request it serves:
// its certificate's text forms, the share folder's store, the paired
// devices, the pairing window, the pending two-step exchanges and the
// published vault id, each behind a lock of its own (never two at once).
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/secret.hpp"
#include "base/time.hpp"
#include "safecore/lan_sync/devices.hpp"
#include "safecore/lock/mutex.hpp"
#include "sync_core/local_folder_store.hpp"

namespace safecore::lan_sync::server {

// Thrown by a lock whose earlier holder left by an exception; the request
// layer answers it 500 "handler panicked".
struct LockPoisoned : std::exception {
  const char* what() const noexcept override { return "lan server state lock poisoned"; }
};

// A mutex over a value that stays poisoned once a holder left by an exception.
template <class T>
class StateLock {
 public:
  template <class... Args>
  explicit StateLock(Args&&... initial) : value_(std::forward<Args>(initial)...) {}

  template <class F>
  decltype(auto) with(F&& use) {
    const lock::MutexLock guard(mutex_);
    if (poisoned_) throw LockPoisoned{};
    try {
      return use(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  lock::Mutex mutex_;
  bool poisoned_ GUARDED_BY(mutex_) = false;
  T value_ GUARDED_BY(mutex_);
};

struct PairingWindow {
  std::optional<base::SecretString> code;  // absent: closed
  std::uint64_t opened_at = 0;
  std::uint32_t failed_attempts = 0;
};

struct PendingPairing {
  base::SecretKey32 shared_key;
  std::string device_name;
  std::optional<std::string> device_id;
  std::uint64_t created_at = 0;
};

// Whole Unix seconds of the clock, 0 before 1970.
std::uint64_t unix_seconds(const base::Clock& clock) noexcept;

struct LanServerState {
  LanServerState(std::span<const std::uint8_t> cert_der, const std::filesystem::path& share_folder,
                 std::filesystem::path state_directory, std::vector<DeviceRecord> paired, base::SecretString code,
                 const base::Clock& clock);

  std::uint64_t unix_now() const noexcept { return unix_seconds(clock); }
  // Whether the clock reads 1970 or later (before it, windows never expire).
  bool clock_readable() const noexcept;

  const base::Clock& clock;
  std::string cert_der_b64;
  std::string fingerprint;
  sync_core::LocalFolderStore store;
  std::filesystem::path state_dir;
  StateLock<std::vector<DeviceRecord>> devices;
  StateLock<PairingWindow> pairing;
  StateLock<std::map<std::string, PendingPairing>> pending;
  StateLock<std::optional<std::string>> vault_id;
};

}  // namespace safecore::lan_sync::server
