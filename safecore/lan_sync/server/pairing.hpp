// The server end of pairing: the two-step exchange's handlers, the
// registration of a paired device, the failed-attempt rule and the window
// operations the server handle offers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/lan_sync/server/messages.hpp"
#include "safecore/lan_sync/server/state.hpp"

namespace safecore::lan_sync::server {

LanResponse handle_pair2_start(LanServerState& state, std::string_view body);
LanResponse handle_pair2_finish(LanServerState& state, std::string_view body);

// A new bearer token (64 hex digits), whose digest is stored in a new record.
base::SecretString register_device(LanServerState& state, std::string_view name,
                                   const std::optional<std::string>& device_id);

// One more failed attempt on an open window; the fifth closes it.
void record_failed_attempt(PairingWindow& window);
// Applies the expiry rule (from 301 s on, the code is cleared); true when
// the window is open and unexpired afterwards.
bool window_open(const LanServerState& state, PairingWindow& window);

// The window operations of the server handle.
base::SecretString open_pairing_window(LanServerState& state);
std::optional<std::uint64_t> pairing_age(LanServerState& state);
void close_pairing(LanServerState& state);
struct PairedDevice {
  std::string id;
  std::string name;
  std::optional<std::string> device_id;
  std::uint64_t paired_at = 0;
  std::uint64_t last_seen = 0;
  friend bool operator==(const PairedDevice&, const PairedDevice&) = default;
};
std::vector<PairedDevice> paired_devices(LanServerState& state);
bool revoke_device(LanServerState& state, std::string_view record_id);

// The device id a client sends, when usable: 1 to 64 hex digits, lowered.
std::optional<std::string> normalize_device_id(std::string_view text);
// Control characters left out, at most 64 characters kept.
std::string clean_device_name(std::string_view name);

}  // namespace safecore::lan_sync::server
