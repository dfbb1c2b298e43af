/*
 * Collects mDNS answers into a picture of the announced servers and asks again for the parts still
 * missing. browse_for drives the loop: it sends the questions from BrowseState, feeds decoded
 * replies back into it and, at the deadline, reads out the peers that are complete. The state
 * keeps instances and host addresses in separate maps, joined through the SRV target only when
 * peers or questions are computed, so addresses may arrive before the SRV record that needs them.
 * Both maps use lower-case names as keys, since DNS names ignore case.
 */
#include "safecore/lan_sync/mdns/browser.hpp"

#include <arpa/inet.h>

#include <algorithm>

namespace safecore::lan_sync::mdns {

namespace browser_detail {

// Folds A to Z only and leaves other bytes as they are, independent of the locale. The labels
// "Desk" and "local" give the key "desk.local.".
std::string key_of(const DnsName& name) {
  std::string text = name_text(name);
  std::ranges::transform(text, text.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

// A record with the cache-flush bit replaces the host's earlier addresses of its kind.
template <class Address>
void set_address(std::vector<Address>& list, const Address& address, const ResourceRecord& record) {
  // A TTL of 0 withdraws just this one address, so it does not clear the list even with the
  // cache-flush bit set.
  const std::uint32_t ttl = record.ttl;
  if ((record.klass & cache_flush_bit) != 0 && ttl != 0) list.clear();
  // Removing the address before appending it avoids duplicates and moves a repeated address to the
  // end, which is where peer_of looks for the one heard last.
  std::erase(list, address);
  if (ttl != 0) list.push_back(address);
}

std::string address_text(const Ipv4& v4) {
  // INET_ADDRSTRLEN already counts the closing zero byte.
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, v4.data(), text, sizeof text);
  return text;
}
std::string address_text(const Ipv6& v6) {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET6, v6.data(), text, sizeof text);
  return text;
}

Question question(const DnsName& name, RecordType type) {
  return Question{name, static_cast<std::uint16_t>(type), class_in};
}

}  // namespace browser_detail

// The first entry with a matching key wins. For the entry "fp=ab" and the key "FP" the result is
// "ab".
std::optional<std::string> txt_value(const TxtStrings& txt, std::string_view key) {
  for (const auto& entry : txt) {
    const std::size_t equals = entry.find('=');
    // Without an equals sign the count is npos, so the whole entry is taken as the key.
    const std::string_view entry_key = std::string_view(entry).substr(0, equals);
    if (entry_key.size() != key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) same = (entry_key[i] | 0x20) == (key[i] | 0x20);
    if (!same) continue;
    // A key without an equals sign is present with an empty value, which differs from the empty
    // optional for an absent key.
    return equals == std::string::npos ? std::string() : entry.substr(equals + 1);
  }
  return std::nullopt;
}

void BrowseState::add(const DnsMessage& message) {
  // Queries from other hosts arrive on the same multicast group and carry nothing to learn here.
  // Of a response, the answers and additionals are used and the authorities are passed over.
  if (!message.is_response()) return;
  // Pointers first, so the SRV and TXT records of the same packet find their instance.
  for (const auto* section : {&message.answers, &message.additionals})
    for (const auto& record : *section)
      if (record.type == static_cast<std::uint16_t>(RecordType::ptr)) add_record(record);
  for (const auto* section : {&message.answers, &message.additionals})
    for (const auto& record : *section)
      if (record.type != static_cast<std::uint16_t>(RecordType::ptr)) add_record(record);
}

void BrowseState::add_record(const ResourceRecord& record) {
  using browser_detail::key_of;
  switch (static_cast<RecordType>(record.type)) {
    case RecordType::ptr: {
      const auto* pointer = std::get_if<PtrData>(&record.data);
      if (pointer == nullptr || !same_name(record.name, service_type_)) return;
      const DnsName* target = &pointer->target;
      // An instance is this service type with one label in front.
      if (target->size() != service_type_.size() + 1 ||
          !same_name(DnsName(target->begin() + 1, target->end()), service_type_))
        return;
      // A repeated announcement must not reset what is known: try_emplace leaves an existing
      // instance with its SRV and TXT untouched.
      if (record.ttl == 0)
        instances_.erase(key_of(*target));
      else
        instances_.try_emplace(key_of(*target), Instance{*target, std::nullopt, std::nullopt});
      return;
    }
    case RecordType::srv: {
      // A record for an instance not yet announced by a PTR is dropped. Once the PTR arrives,
      // missing_questions asks for the SRV and TXT again.
      auto found = instances_.find(key_of(record.name));
      const auto* srv = std::get_if<SrvData>(&record.data);
      if (found == instances_.end() || srv == nullptr) return;
      // A withdrawn SRV leaves the instance in place but unresolved, so it drops out of peers()
      // and is asked for again.
      found->second.srv = record.ttl == 0 ? std::nullopt : std::optional<SrvData>(*srv);
      return;
    }
    case RecordType::txt: {
      auto found = instances_.find(key_of(record.name));
      const auto* txt = std::get_if<TxtStrings>(&record.data);
      if (found == instances_.end() || txt == nullptr) return;
      found->second.txt = record.ttl == 0 ? std::nullopt : std::optional<TxtStrings>(*txt);
      return;
    }
    case RecordType::a:
      // Addresses are kept for hosts no instance refers to yet. Indexing creates the host entry
      // even for a withdrawn address, so an entry with two empty lists is possible.
      if (const auto* v4 = std::get_if<Ipv4>(&record.data))
        browser_detail::set_address(hosts_[key_of(record.name)].v4, *v4, record);
      return;
    case RecordType::aaaa:
      if (const auto* v6 = std::get_if<Ipv6>(&record.data))
        browser_detail::set_address(hosts_[key_of(record.name)].v6, *v6, record);
      return;
    default: return;
  }
}

// An instance becomes a peer when it has an SRV, a TXT with a non-empty "fp" and an address for
// its SRV target. IPv4 is preferred, and IPv6 is used when no IPv4 address is known.
std::optional<DiscoveredPeer> BrowseState::peer_of(const Instance& instance) const {
  if (!instance.srv || !instance.txt) return std::nullopt;
  auto host = hosts_.find(browser_detail::key_of(instance.srv->target));
  if (host == hosts_.end()) return std::nullopt;
  std::string address;
  if (!host->second.v4.empty())
    address = browser_detail::address_text(host->second.v4.back());
  else if (!host->second.v6.empty())
    address = browser_detail::address_text(host->second.v6.back());
  else
    return std::nullopt;
  auto fingerprint = txt_value(*instance.txt, "fp");
  if (!fingerprint || fingerprint->empty()) return std::nullopt;
  std::string name = txt_value(*instance.txt, "name").value_or("");
  // Without a "name" value the first label of the instance name serves, in its announced case:
  // "Desk.local." gives "Desk".
  if (name.empty()) {
    const std::string full = name_text(instance.name);
    name = full.substr(0, full.find('.'));
  }
  return DiscoveredPeer{std::move(name), std::move(address), std::move(*fingerprint), instance.srv->port};
}

std::map<std::string, DiscoveredPeer> BrowseState::peers() const {
  std::map<std::string, DiscoveredPeer> found;
  for (const auto& [key, instance] : instances_)
    if (auto peer = peer_of(instance)) found.emplace(key, std::move(*peer));
  return found;
}

std::vector<Question> BrowseState::missing_questions() const {
  using browser_detail::question;
  // The PTR question is asked even when the known instances are complete, so servers that appear
  // later are found as well.
  std::vector<Question> questions{question(service_type_, RecordType::ptr)};
  for (const auto& [key, instance] : instances_) {
    if (!instance.srv) questions.push_back(question(instance.name, RecordType::srv));
    if (!instance.txt) questions.push_back(question(instance.name, RecordType::txt));
    if (instance.srv) {
      auto host = hosts_.find(browser_detail::key_of(instance.srv->target));
      // An existing host entry may have lost its addresses, so both lists are checked and not just
      // the presence of the entry.
      if (host == hosts_.end() || (host->second.v4.empty() && host->second.v6.empty())) {
        questions.push_back(question(instance.srv->target, RecordType::a));
        questions.push_back(question(instance.srv->target, RecordType::aaaa));
      }
    }
  }
  return questions;
}

std::vector<DiscoveredPeer> browse_for(DatagramTransport& transport, std::string_view service_type,
                                       std::chrono::milliseconds timeout, const base::Clock& clock) {
  using namespace std::chrono;
  BrowseState state(parse_name(service_type));
  const base::BootTime deadline = clock.boot_now() + timeout;
  base::BootTime next_query = clock.boot_now();
  nanoseconds query_gap = seconds(1);
  while (clock.boot_now() < deadline) {
    // Without early requests the queries go out at 0, 1, 3, 7 and 11 seconds: the gap doubles from
    // 1 second and stays at 4.
    if (clock.boot_now() >= next_query) {
      DnsMessage query;
      query.questions = state.missing_questions();
      // The PTR question is first in the list, so cutting to 32 drops instance and host questions
      // but not that one.
      if (query.questions.size() > 32) query.questions.resize(32);
      // A query that cannot be encoded or sent is not an error; the browse keeps listening and
      // tries again at the next query time.
      if (auto encoded = encode_message(query)) (void)transport.send_multicast(*encoded);
      next_query = clock.boot_now() + query_gap;
      query_gap = std::min<nanoseconds>(query_gap * 2, seconds(4));
    }
    const auto left = duration_cast<milliseconds>(deadline.since_boot - clock.boot_now().since_boot);
    const auto until_query = duration_cast<milliseconds>(next_query.since_boot - clock.boot_now().since_boot);
    // Waits until the nearer of deadline and next query, but at most 250 ms at a time. The lower
    // bound of 1 ms covers a remaining time that has rounded down to 0 or has just passed.
    const auto wait = std::clamp(std::min(left, until_query), milliseconds(1), milliseconds(250));
    auto datagram = transport.receive(wait);
    if (!datagram) continue;
    auto message = decode_message(datagram->bytes);
    if (!message) continue;
    // Growth in the number of open questions shows that something new needs resolving. A first
    // instance raises it from 1 to 3 (SRV and TXT); an SRV alone with an unknown host then
    // replaces one question by two and gives 4.
    const auto missing_before = state.missing_questions().size();
    state.add(*message);
    // Something new and still unresolved: ask for the rest soon.
    if (state.missing_questions().size() > missing_before)
      next_query = std::min(next_query, clock.boot_now() + milliseconds(20));
  }
  std::vector<DiscoveredPeer> peers;
  for (auto& [key, peer] : state.peers()) peers.push_back(std::move(peer));
  // Peers with equal names keep the map's order, which is by lower-case full name, so the same set
  // gives the same list.
  std::ranges::stable_sort(peers, [](const DiscoveredPeer& a, const DiscoveredPeer& b) { return a.name < b.name; });
  return peers;
}

}  // namespace safecore::lan_sync::mdns
