// The mDNS operations the LAN server and the sync calls use: announcing a
// server (its own responder and socket per announcement), withdrawing it,
// and browsing for the announced servers.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "safecore/lan_sync/mdns/browser.hpp"
#include "safecore/lan_sync/mdns/responder.hpp"
#include "safecore/lan_sync/mdns/transport.hpp"

namespace safecore::lan_sync::mdns {

struct MdnsAdvertisement {
  std::string full_name;
  std::unique_ptr<MdnsResponder> responder;
};

// Opens the transport for an announcement or a browse ("mdns daemon: " on failure).
using TransportOpener = std::function<std::expected<std::unique_ptr<DatagramTransport>, std::string>()>;
// The multicast socket on the interface of the computer's LAN address.
TransportOpener lan_socket_opener(std::string interface_address);

std::expected<MdnsAdvertisement, std::string> advertise_mdns(std::string_view device, std::string_view address,
                                                             std::uint16_t port, std::string_view fingerprint);
std::expected<MdnsAdvertisement, std::string> advertise_mdns_over(const TransportOpener& open, std::string_view device,
                                                                  std::string_view address, std::uint16_t port,
                                                                  std::string_view fingerprint);
// Goodbye and release; nothing awaited, nothing reported.
void withdraw_advertisement(MdnsAdvertisement advertisement);

// Why a browse gave no peers: its text, and whether the platform reported
// no Wi-Fi network (the cause the UI explains), told apart by the flag.
struct DiscoveryFailure {
  DiscoveryFailure(std::string what, bool wifi_missing = false) : text(std::move(what)), no_wifi(wifi_missing) {}
  DiscoveryFailure(const char* what) : DiscoveryFailure(std::string(what)) {}
  std::string text;
  bool no_wifi = false;
};

// Blocks for the whole timeout. "lan_no_wifi" (no_wifi) when nothing was
// found while the platform reported no Wi-Fi network.
std::expected<std::vector<DiscoveredPeer>, DiscoveryFailure> discover_peers(std::chrono::milliseconds timeout);
std::expected<std::vector<DiscoveredPeer>, DiscoveryFailure> discover_peers_over(const TransportOpener& open,
                                                                                 std::chrono::milliseconds timeout,
                                                                                 const base::Clock& clock);

// What the sync calls use to browse; tests hand in their own.
using PeerDiscovery =
    std::function<std::expected<std::vector<DiscoveredPeer>, DiscoveryFailure>(std::chrono::milliseconds)>;

}  // namespace safecore::lan_sync::mdns
