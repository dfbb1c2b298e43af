/*
 * Picks the IPv4 address at which other devices on the local network can reach this one.
 * local_lan_address() lists the interface addresses, reads the default route's interface from the
 * kernel's table and lets choose_lan_address() decide. That choice depends only on its arguments,
 * so it can be tried with made-up interfaces.
 */
#include "safecore/lan_sync/server/lan_address.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

namespace safecore::lan_sync::server {

bool is_virtual_interface(std::string_view name) {
  return name == "docker0" || name.starts_with("virbr") || name.starts_with("br-") || name.starts_with("veth") ||
         name.starts_with("tun") || name.starts_with("wg");
}

bool is_private_ipv4(std::string_view address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, std::string(address).c_str(), &parsed) != 1) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(&parsed.s_addr);
  return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168);
}

std::string choose_lan_address(std::span<const InterfaceAddress> addresses,
                               const std::optional<std::string>& default_route_interface) {
  const auto usable = [](const InterfaceAddress& a) {
    return !a.ipv4.empty() && !a.loopback && !a.ipv4.starts_with("127.") && !is_virtual_interface(a.interface) &&
           is_private_ipv4(a.ipv4);
  };
  if (default_route_interface)
    for (const InterfaceAddress& a : addresses)
      if (a.interface == *default_route_interface && a.up && a.multicast && usable(a)) return a.ipv4;
  // The fallback takes the first usable address in list order and does not ask for multicast. An
  // empty result means none was found.
  for (const InterfaceAddress& a : addresses)
    if (a.up && usable(a)) return a.ipv4;
  return {};
}

std::optional<std::string> default_route_interface() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name;
    std::string destination;
    std::string gateway;
    std::string flags;
    std::string refcnt;
    std::string use;
    std::string metric;
    std::string mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    if (destination == "00000000" && mask == "00000000") return name;
  }
  return std::nullopt;
}

std::vector<InterfaceAddress> list_interface_addresses() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs() gives one entry per address, and an entry may have no address at all.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) == nullptr) continue;
    out.push_back(InterfaceAddress{entry->ifa_name, text.data(), (entry->ifa_flags & IFF_UP) != 0,
                                   (entry->ifa_flags & IFF_MULTICAST) != 0, (entry->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(list);
  return out;
}

std::string local_lan_address() {
  const auto addresses = list_interface_addresses();
  return choose_lan_address(addresses, default_route_interface());
}

}  // namespace safecore::lan_sync::server
