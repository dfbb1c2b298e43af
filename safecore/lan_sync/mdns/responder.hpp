// Announcing one service: its records (PTR from the service type, SRV, TXT
// and the host's address), the answers to queries for those names, and the
// responder thread that announces twice a second apart, answers until it is
// withdrawn and then says goodbye (TTL 0).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/time.hpp"
#include "safecore/lan_sync/mdns/dns_message.hpp"
#include "safecore/lan_sync/mdns/service_names.hpp"
#include "safecore/lan_sync/mdns/transport.hpp"

namespace safecore::lan_sync::mdns {

inline constexpr std::uint32_t host_record_ttl = 120;
inline constexpr std::uint32_t service_record_ttl = 4500;
inline constexpr std::uint32_t legacy_ttl_cap = 10;

struct ServiceDescription {
  DnsName service_type;
  DnsName full_name;
  DnsName host;
  std::variant<Ipv4, Ipv6> address;
  std::uint16_t port = 0;
  TxtStrings txt;  // "key=value"
};

// Checks what a peer must be able to read: an address in standard form, TXT
// entries within 255 bytes, labels within 63 and names within 255 bytes.
std::expected<ServiceDescription, std::string> describe_service(std::string_view service, std::string_view instance,
                                                                std::string_view host, std::string_view address,
                                                                std::uint16_t port, const TxtEntries& txt);

// Every record of the service; `ttl` 0 for a goodbye.
DnsMessage announcement(const ServiceDescription& service, bool goodbye = false);
// The reply to a query, when it asks for one of our names. `legacy` (a
// querier not on port 5353) echoes the id and the questions, with short TTLs.
std::optional<DnsMessage> answer_query(const ServiceDescription& service, const DnsMessage& query, bool legacy);

class MdnsResponder {
 public:
  static std::expected<std::unique_ptr<MdnsResponder>, std::string> start(
      std::unique_ptr<DatagramTransport> transport, ServiceDescription service,
      const base::Clock& clock = base::system_clock());
  // Goodbye, then the thread ends; not awaited by any peer.
  ~MdnsResponder();
  MdnsResponder(const MdnsResponder&) = delete;
  MdnsResponder& operator=(const MdnsResponder&) = delete;

  const ServiceDescription& service() const noexcept { return service_; }

 private:
  MdnsResponder(std::unique_ptr<DatagramTransport> transport, ServiceDescription service, const base::Clock& clock);
  void run(base::BootTime second_announcement);
  void handle(const Datagram& datagram);

  std::unique_ptr<DatagramTransport> transport_;
  ServiceDescription service_;
  const base::Clock& clock_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace safecore::lan_sync::mdns
