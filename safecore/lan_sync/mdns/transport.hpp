// Where mDNS packets come and go: an interface so the responder and the
// browser can run over a stand-in in tests, and the real multicast socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace safecore::lan_sync::mdns {

inline constexpr std::uint16_t mdns_port = 5353;
inline constexpr std::string_view mdns_group = "224.0.0.251";

struct Datagram {
  std::vector<std::uint8_t> bytes;
  std::string source_address;  // dotted IPv4
  std::uint16_t source_port = 0;
};

class DatagramTransport {
 public:
  virtual ~DatagramTransport() = default;
  // To the mDNS group and port.
  virtual bool send_multicast(std::span<const std::uint8_t> bytes) = 0;
  // To one peer (replies to a legacy querier's own port).
  virtual bool send_to(std::span<const std::uint8_t> bytes, const std::string& address, std::uint16_t port) = 0;
  // The next packet within `wait`, or none.
  virtual std::optional<Datagram> receive(std::chrono::milliseconds wait) = 0;
};

// UDP 0.0.0.0:5353 shared with other responders (SO_REUSEADDR and
// SO_REUSEPORT), the group joined on the interface of `interface_address`
// (any when empty), multicast TTL 255 and loopback on.
std::expected<std::unique_ptr<DatagramTransport>, std::string> open_multicast_socket(
    const std::string& interface_address = {});

}  // namespace safecore::lan_sync::mdns
