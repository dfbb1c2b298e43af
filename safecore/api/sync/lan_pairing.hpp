// The LAN side of the sync API: the pairing window and paired devices of
// this computer's running server, pairing with another computer's server,
// the nearby-servers list, the LAN provider's configuration and following a
// paired computer to a new address.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "generated/safecore/api/sync/records.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lan_sync/mdns/mdns_service.hpp"
#include "sync_core/error.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

// A pairing failure as the UI sees it.
FfiError lan_pair_error(std::string_view host, std::uint16_t port, const sync_core::SyncError& error);

CoreResult<bool> lan_pairing_open_now();
CoreResult<void> close_lan_pairing_now();
CoreResult<std::vector<LanDeviceDto>> lan_paired_devices_now();
CoreResult<bool> lan_revoke_device_now(std::string_view id);
CoreResult<LanPairedDto> lan_pair_by_code_now(std::string_view host, std::uint16_t port, std::string_view fingerprint,
                                              std::string_view code);
CoreResult<base::SecretString> lan_pair_now(std::string_view host, std::uint16_t port, std::string_view cert_der_b64,
                                            std::string_view code);

// The browse's length for a requested timeout: 500 ms to 15 s.
std::chrono::milliseconds lan_discover_duration(std::uint32_t timeout_ms) noexcept;
CoreResult<std::vector<LanPeerDto>> lan_discover_with(const lan_sync::mdns::PeerDiscovery& discover,
                                                      std::uint32_t timeout_ms);

// True unless the text, trimmed, equals the computed fingerprint ignoring case.
bool fingerprint_differs(std::string_view given, std::string_view computed);
std::optional<lan_sync::mdns::DiscoveredPeer> find_peer_by_fingerprint(
    const std::vector<lan_sync::mdns::DiscoveredPeer>& peers, std::string_view fingerprint);
CoreResult<bool> lan_update_peer_address(session::CoreState& state, const std::string& host, std::uint16_t port,
                                         std::string_view fingerprint, const std::optional<std::string>& vault_id);

// The paired computer found at another address than configured, by the
// fingerprint of the pinned certificate; none when the configuration is not
// LAN, the browse fails or finds it where it was.
struct MovedPeer {
  std::string host;
  std::uint16_t port = 0;
};
std::optional<MovedPeer> moved_lan_peer(const std::filesystem::path& vault_folder,
                                        const lan_sync::mdns::PeerDiscovery& discover);

}  // namespace safecore::api::sync
