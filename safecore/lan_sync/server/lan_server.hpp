// The one LAN sync server a process runs: its start (folders, identity,
// device list, remembered port, TLS, the accepting thread), the operations
// the API calls on it while it runs, and its teardown.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/time.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/lan_sync/mdns/mdns_service.hpp"
#include "safecore/lan_sync/server/https_listener.hpp"
#include "safecore/lan_sync/server/pairing.hpp"
#include "safecore/lan_sync/server/state.hpp"
#include "safecore/lock/guarded.hpp"

namespace safecore::lan_sync::server {

inline constexpr std::string_view listen_port_file_name = "listen.port";

// "listen.port"'s text as a port: white space trimmed, an optional "+",
// decimal digits up to 65535.
std::optional<std::uint16_t> parse_port_text(std::string_view text);

class LanSyncServer {
 public:
  static std::expected<std::unique_ptr<LanSyncServer>, FfiError> start(const std::filesystem::path& share_folder,
                                                                       const std::filesystem::path& state_dir,
                                                                       const base::Clock& clock = base::system_clock(),
                                                                       ConnectionLimits limits = {});
  // Stops the server completely: no connection stays open, every thread
  // has ended and the device list is saved.
  ~LanSyncServer();
  LanSyncServer(const LanSyncServer&) = delete;
  LanSyncServer& operator=(const LanSyncServer&) = delete;

  std::uint16_t port() const noexcept { return port_; }
  const std::vector<std::uint8_t>& cert_der() const noexcept { return cert_der_; }
  const std::string& cert_der_b64() const noexcept { return state_->cert_der_b64; }
  const std::string& fingerprint() const noexcept { return state_->fingerprint; }
  // The code of the window opened last, kept after it closes.
  const base::SecretString& pairing_code() const noexcept { return pairing_code_; }
  LanServerState& state() noexcept { return *state_; }

  // A poisoned lock drops the id silently.
  void set_vault_id(std::string vault_id);
  // Announces the server on the local network where an address exists,
  // replacing an earlier announcement.
  void advertise();
  // The full service name announced, when an announcement runs.
  std::optional<std::string> advertised_name() const;

  // Opens a new pairing window; the code is also kept in the handle.
  std::expected<base::SecretString, FfiError> new_pairing_code();
  std::expected<std::optional<std::uint64_t>, FfiError> pairing_age();
  std::expected<void, FfiError> close_pairing();
  std::expected<std::vector<PairedDevice>, FfiError> paired_devices();
  std::expected<bool, FfiError> revoke_device(std::string_view record_id);

 private:
  LanSyncServer() = default;

  std::vector<std::uint8_t> cert_der_;
  base::SecretString pairing_code_;
  std::uint16_t port_ = 0;
  std::shared_ptr<LanServerState> state_;
  std::unique_ptr<HttpsListener> listener_;
  std::optional<mdns::MdnsAdvertisement> advertisement_;
};

// The process's one server slot.
using LanServerSlot = lock::Guarded<std::unique_ptr<LanSyncServer>>;
LanServerSlot& lan_server_slot();
inline constexpr std::string_view lan_server_poisoned = "lan server lock poisoned";

// Takes the server out of the slot, if one runs, and tears it down while
// holding the lock; true when one ran. A poisoned slot is skipped.
bool stop_running_server();

}  // namespace safecore::lan_sync::server
