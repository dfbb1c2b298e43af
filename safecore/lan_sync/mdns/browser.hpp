// Looking for the LAN servers announced on the network: a browse state fed
// with every mDNS message heard (PTR to instances, SRV, TXT, A and AAAA;
// TTL 0 removes), the questions still worth asking, and the timed browse
// that runs it over a transport for its whole timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "safecore/lan_sync/mdns/dns_message.hpp"
#include "safecore/lan_sync/mdns/transport.hpp"

namespace safecore::lan_sync::mdns {

struct DiscoveredPeer {
  std::string name;
  std::string host;  // IPv4 dotted or IPv6 without brackets
  std::string fingerprint;
  std::uint16_t port = 0;
  friend bool operator==(const DiscoveredPeer&, const DiscoveredPeer&) = default;
};

class BrowseState {
 public:
  explicit BrowseState(DnsName service_type) : service_type_(std::move(service_type)) {}

  void add(const DnsMessage& message);
  // Announced instances that resolved to a usable peer, by full name.
  std::map<std::string, DiscoveredPeer> peers() const;
  // PTR for the service type, SRV and TXT for instances lacking them, A and
  // AAAA for hosts without an address.
  std::vector<Question> missing_questions() const;

 private:
  struct Instance {
    DnsName name;
    std::optional<SrvData> srv;
    std::optional<TxtStrings> txt;
  };
  struct Addresses {
    std::vector<Ipv4> v4;
    std::vector<Ipv6> v6;
  };
  void add_record(const ResourceRecord& record);
  std::optional<DiscoveredPeer> peer_of(const Instance& instance) const;

  DnsName service_type_;
  std::map<std::string, Instance> instances_;  // by lower-case full name
  std::map<std::string, Addresses> hosts_;     // by lower-case host name
};

// The TXT value of `key` (case ignored); none when absent.
std::optional<std::string> txt_value(const TxtStrings& txt, std::string_view key);

// Browses for the whole timeout (never ending early); peers sorted by name.
std::vector<DiscoveredPeer> browse_for(DatagramTransport& transport, std::string_view service_type,
                                       std::chrono::milliseconds timeout,
                                       const base::Clock& clock = base::system_clock());

}  // namespace safecore::lan_sync::mdns
