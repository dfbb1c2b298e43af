/*
 * Turns one service description into DNS records, announces them and answers queries for them from
 * a background thread. The first announcement goes out on the caller's thread; after that the
 * thread's loop sends the second and passes each datagram on to be decoded, matched against the
 * service's names and answered. The destructor joins the thread before it sends the goodbye, so
 * the transport is used by one thread at a time. The description does not change after
 * construction, which leaves the atomic stop flag as the only changing state the threads share.
 */
#include "safecore/lan_sync/mdns/responder.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

namespace safecore::lan_sync::mdns {

namespace responder_detail {

inline constexpr std::string_view services_meta = "_services._dns-sd._udp.local.";

// `unique` says that this responder alone holds the record. It sets the cache-flush bit (1 |
// 0x8000 = 0x8001), which tells caches to replace what they had. The PTR records are shared with
// other servers of the same type and keep class 1, since a flush would push those servers out of
// the caches.
ResourceRecord record(DnsName name, RecordType type, std::uint32_t ttl, bool unique, auto data) {
  ResourceRecord made;
  made.name = std::move(name);
  made.type = static_cast<std::uint16_t>(type);
  made.klass = static_cast<std::uint16_t>(class_in | (unique ? cache_flush_bit : 0));
  made.ttl = ttl;
  made.data = std::move(data);
  return made;
}

ResourceRecord pointer_record(const ServiceDescription& s, std::uint32_t ttl) {
  return record(s.service_type, RecordType::ptr, ttl, false, PtrData{s.full_name});
}
ResourceRecord srv_record(const ServiceDescription& s, std::uint32_t ttl) {
  return record(s.full_name, RecordType::srv, ttl, true, SrvData{0, 0, s.port, s.host});
}
ResourceRecord txt_record(const ServiceDescription& s, std::uint32_t ttl) {
  return record(s.full_name, RecordType::txt, ttl, true, s.txt);
}
ResourceRecord address_record(const ServiceDescription& s, std::uint32_t ttl) {
  if (const auto* v4 = std::get_if<Ipv4>(&s.address)) return record(s.host, RecordType::a, ttl, true, *v4);
  return record(s.host, RecordType::aaaa, ttl, true, std::get<Ipv6>(s.address));
}
std::uint16_t address_type(const ServiceDescription& s) {
  return static_cast<std::uint16_t>(std::holds_alternative<Ipv4>(s.address) ? RecordType::a : RecordType::aaaa);
}

bool asks(const Question& q, RecordType type) {
  return q.type == static_cast<std::uint16_t>(type) || q.type == static_cast<std::uint16_t>(RecordType::any);
}

// Compares type and name, not data. That is enough here because the service has one record for
// each such pair, so a question asked twice adds its record once.
void add_unique(std::vector<ResourceRecord>& list, ResourceRecord r) {
  for (const auto& present : list)
    if (present.type == r.type && same_name(present.name, r.name)) return;
  list.push_back(std::move(r));
}

}  // namespace responder_detail

std::expected<ServiceDescription, std::string> describe_service(std::string_view service, std::string_view instance,
                                                                std::string_view host, std::string_view address,
                                                                std::uint16_t port, const TxtEntries& txt) {
  ServiceDescription made;
  made.service_type = parse_name(service);
  made.full_name = made.service_type;
  // The instance goes in as one label without passing through parse_name, so a dot in it would not
  // split it.
  made.full_name.insert(made.full_name.begin(), std::string(instance));
  made.host = parse_name(host);
  made.port = port;
  const std::string address_text(address);
  Ipv4 v4{};
  Ipv6 v6{};
  if (::inet_pton(AF_INET, address_text.c_str(), v4.data()) == 1)
    made.address = v4;
  else if (::inet_pton(AF_INET6, address_text.c_str(), v6.data()) == 1)
    made.address = v6;
  else
    return std::unexpected("address is not an IP address");
  for (const auto& [key, value] : txt) {
    std::string entry = key + "=" + value;
    // A TXT string has a single length byte, and the key and "=" count too: for key "fp" the value
    // may hold 252 bytes.
    if (entry.size() > 255) return std::unexpected("TXT entry over 255 bytes: " + key);
    made.txt.push_back(std::move(entry));
  }
  // What the codec would refuse is refused here, before anything is sent.
  if (auto encoded = encode_message(announcement(made)); !encoded) return std::unexpected(encoded.error());
  return made;
}

DnsMessage announcement(const ServiceDescription& service, bool goodbye) {
  using namespace responder_detail;
  DnsMessage message;
  message.flags = response_flags;
  // TTL 0 tells caches to drop the record. Otherwise SRV and address records, which depend on the
  // host, live 120 seconds, and PTR and TXT records 4500.
  const std::uint32_t host_ttl = goodbye ? 0 : host_record_ttl;
  const std::uint32_t service_ttl = goodbye ? 0 : service_record_ttl;
  message.answers = {pointer_record(service, service_ttl), srv_record(service, host_ttl),
                     txt_record(service, service_ttl), address_record(service, host_ttl)};
  return message;
}

std::optional<DnsMessage> answer_query(const ServiceDescription& service, const DnsMessage& query, bool legacy) {
  using namespace responder_detail;
  // Responses arrive on the same port as queries, our own looped-back announcements among them,
  // and must not be answered.
  if (query.is_response()) return std::nullopt;
  DnsMessage reply;
  reply.flags = response_flags;
  const DnsName meta = parse_name(services_meta);
  for (const auto& q : query.questions) {
    // A browsing peer gets the PTR as the answer and the SRV, TXT and address records beside it,
    // so it can connect without asking again.
    if (same_name(q.name, service.service_type) && asks(q, RecordType::ptr)) {
      add_unique(reply.answers, pointer_record(service, service_record_ttl));
      add_unique(reply.additionals, srv_record(service, host_record_ttl));
      add_unique(reply.additionals, txt_record(service, service_record_ttl));
      add_unique(reply.additionals, address_record(service, host_record_ttl));
    } else if (same_name(q.name, meta) && asks(q, RecordType::ptr)) {
      add_unique(reply.answers,
                 record(meta, RecordType::ptr, service_record_ttl, false, PtrData{service.service_type}));
    } else if (same_name(q.name, service.full_name)) {
      if (asks(q, RecordType::srv)) {
        add_unique(reply.answers, srv_record(service, host_record_ttl));
        add_unique(reply.additionals, address_record(service, host_record_ttl));
      }
      // Not an else branch: a question of type "any" for the full name gets both the SRV and the
      // TXT record.
      if (asks(q, RecordType::txt)) add_unique(reply.answers, txt_record(service, service_record_ttl));
    } else if (same_name(q.name, service.host) && (q.type == address_type(service) || asks(q, RecordType::any))) {
      add_unique(reply.answers, address_record(service, host_record_ttl));
    }
  }
  // Silence is the reply when no question concerns this service; a responder sends no "not found".
  if (reply.answers.empty()) return std::nullopt;
  // An answer is not repeated among the additional records.
  std::erase_if(reply.additionals, [&](const ResourceRecord& extra) {
    // Has to wait until all questions are handled. With a PTR question followed by an SRV
    // question, the SRV record is first an additional record and then also an answer; the
    // additional copy goes.
    return std::ranges::any_of(
        reply.answers, [&](const ResourceRecord& a) { return a.type == extra.type && same_name(a.name, extra.name); });
  });
  // An ordinary resolver matches a reply by id and question, and does not know the cache-flush
  // bit. So class 0x8001 goes back to 1, and TTLs of 120 and 4500 both become 10. Replies to the
  // group keep id 0 and carry no questions.
  if (legacy) {
    reply.id = query.id;
    reply.questions = query.questions;
    for (auto* section : {&reply.answers, &reply.additionals})
      for (auto& r : *section) {
        r.ttl = std::min(r.ttl, legacy_ttl_cap);
        r.klass = class_in;
      }
  }
  return reply;
}

MdnsResponder::MdnsResponder(std::unique_ptr<DatagramTransport> transport, ServiceDescription service,
                             const base::Clock& clock)
    : transport_(std::move(transport)), service_(std::move(service)), clock_(clock) {}

std::expected<std::unique_ptr<MdnsResponder>, std::string> MdnsResponder::start(
    std::unique_ptr<DatagramTransport> transport, ServiceDescription service, const base::Clock& clock) {
  // Sent before the responder exists, so a failure reaches the caller with no thread to stop and
  // no goodbye to send.
  auto first = encode_message(announcement(service));
  if (!first) return std::unexpected(first.error());
  if (!transport->send_multicast(*first)) return std::unexpected("the announcement cannot be sent");
  std::unique_ptr<MdnsResponder> responder(new MdnsResponder(std::move(transport), std::move(service), clock));
  // The second announcement follows a second after the first.
  const base::BootTime second_at = clock.boot_now() + std::chrono::seconds(1);
  // Started last, when the object is complete. The raw pointer stays valid because the responder
  // never moves on the heap and its destructor joins the thread before the members go.
  responder->thread_ = std::thread([raw = responder.get(), second_at] { raw->run(second_at); });
  return responder;
}

MdnsResponder::~MdnsResponder() {
  // The order matters: a goodbye sent before the join could be followed by an answer with a full
  // TTL, which would put the records back into caches.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (auto goodbye = encode_message(announcement(service_, true))) (void)transport_->send_multicast(*goodbye);
}

void MdnsResponder::run(base::BootTime second_at) {
  using namespace std::chrono;
  bool second_sent = false;
  while (!stopping_) {
    if (!second_sent && clock_.boot_now() >= second_at) {
      if (auto again = encode_message(announcement(service_))) (void)transport_->send_multicast(*again);
      // Set even when the send fails, so the second announcement is tried once.
      second_sent = true;
    }
    // The short wait bounds how long the loop takes to notice the stop flag or the time of the
    // second announcement.
    if (auto datagram = transport_->receive(milliseconds(100))) handle(*datagram);
  }
}

void MdnsResponder::handle(const Datagram& datagram) {
  auto query = decode_message(datagram.bytes);
  if (!query) return;  // not a DNS message we can read: not ours to answer
  // A query from port 5353 is answered to the whole group. One from, say, port 50000 comes from a
  // resolver that listens only there, so its reply goes straight back to that address and port.
  const bool legacy = datagram.source_port != mdns_port;
  auto reply = answer_query(service_, *query, legacy);
  if (!reply) return;
  auto encoded = encode_message(*reply);
  if (!encoded) return;
  if (legacy)
    (void)transport_->send_to(*encoded, datagram.source_address, datagram.source_port);
  else
    (void)transport_->send_multicast(*encoded);
}

}  // namespace safecore::lan_sync::mdns
