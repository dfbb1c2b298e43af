/*
 * Joins the socket, the naming rules, the responder and the browser into calls that announce,
 * withdraw and browse. Announcing opens a transport, builds the names and records, and moves both
 * into a responder that keeps them until the withdrawal. Browsing opens a transport of its own,
 * which is closed when the call returns. The `_over` forms take the opener from the caller, so the
 * same steps can run over another transport.
 */
#include "safecore/lan_sync/mdns/mdns_service.hpp"

#include <utility>

#include "safecore/lan_sync/server/lan_address.hpp"
#include "safecore/lan_sync/wifi_handle.hpp"

namespace safecore::lan_sync::mdns {

TransportOpener lan_socket_opener(std::string interface_address) {
  // The closure owns its copy of the address, so the opener can outlive the caller's string.
  return [address = std::move(interface_address)] { return open_multicast_socket(address); };
}

std::expected<MdnsAdvertisement, std::string> advertise_mdns_over(const TransportOpener& open, std::string_view device,
                                                                  std::string_view address, std::uint16_t port,
                                                                  std::string_view fingerprint) {
  auto transport = open();
  if (!transport) return std::unexpected("mdns daemon: " + transport.error());
  // The host name and the service name both derive from this cleaned name: device "My.Mac" gives
  // instance "MyMac" and host "MyMac.local.".
  const std::string instance = instance_name(device);
  auto service = describe_service(orbalen_service_type, instance, host_name_of(instance), address, port,
                                  txt_entries(device, fingerprint));
  if (!service) return std::unexpected("mdns service info: " + service.error());
  auto responder = MdnsResponder::start(std::move(*transport), std::move(*service));
  if (!responder) return std::unexpected("mdns register: " + responder.error());
  return MdnsAdvertisement{full_service_name(instance), std::move(*responder)};
}

std::expected<MdnsAdvertisement, std::string> advertise_mdns(std::string_view device, std::string_view address,
                                                             std::uint16_t port, std::string_view fingerprint) {
  return advertise_mdns_over(lan_socket_opener(std::string(address)), device, address, port, fingerprint);
}

// Destroying the responder joins its thread first, so this can block for about one receive wait
// (100 ms).
void withdraw_advertisement(MdnsAdvertisement advertisement) { advertisement.responder.reset(); }

std::expected<std::vector<DiscoveredPeer>, DiscoveryFailure> discover_peers_over(const TransportOpener& open,
                                                                                 std::chrono::milliseconds timeout,
                                                                                 const base::Clock& clock) {
  auto transport = open();
  if (!transport) return std::unexpected("mdns daemon: " + transport.error());
  std::vector<DiscoveredPeer> peers = browse_for(**transport, orbalen_service_type, timeout, clock);
  // Wi-Fi is checked only after an empty browse: peers found another way still count, and an empty
  // list without this cause is a success.
  if (peers.empty() && wifi_known_missing()) return std::unexpected(DiscoveryFailure{std::string(no_wifi_code), true});
  return peers;
}

std::expected<std::vector<DiscoveredPeer>, DiscoveryFailure> discover_peers(std::chrono::milliseconds timeout) {
  return discover_peers_over(lan_socket_opener(server::local_lan_address()), timeout, base::system_clock());
}

}  // namespace safecore::lan_sync::mdns
