// The computer's private IPv4 address that other devices on the local
// network can reach: the default route's interface first; bridges, virtual
// Ethernet pairs, tunnels and container interfaces never.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace safecore::lan_sync::server {

struct InterfaceAddress {
  std::string interface;
  std::string ipv4;  // dotted decimal; empty for other families
  bool up = false;
  bool multicast = false;
  bool loopback = false;
};

// Whether the interface's name is one other devices cannot reach.
bool is_virtual_interface(std::string_view name);
// Whether the dotted address lies in 10/8, 172.16/12 or 192.168/16.
bool is_private_ipv4(std::string_view address);

// The choice among the listed addresses (in the system's order).
std::string choose_lan_address(std::span<const InterfaceAddress> addresses,
                               const std::optional<std::string>& default_route_interface);

// The interface of the IPv4 default route ("/proc/net/route"), if any.
std::optional<std::string> default_route_interface();
// The system's list; empty when it cannot be read.
std::vector<InterfaceAddress> list_interface_addresses();

// The address, or the empty text.
std::string local_lan_address();

}  // namespace safecore::lan_sync::server
