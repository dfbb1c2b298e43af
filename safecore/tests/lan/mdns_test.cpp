// mDNS without sockets: the DNS codec and its refusals of hostile packets,
// the announced names, the responder's answers and its thread, and the
// browse over an in-memory network.
#include <gtest/gtest.h>

#include "safecore/lan_sync/mdns/browser.hpp"
#include "safecore/lan_sync/mdns/mdns_service.hpp"
#include "safecore/lan_sync/mdns/responder.hpp"
#include "safecore/lan_sync/mdns/service_names.hpp"
#include "safecore/lan_sync/wifi_handle.hpp"
#include "safecore/tests/lan/mdns_test_support.hpp"

namespace mdns_test {

namespace mdns = safecore::lan_sync::mdns;
using mdns::DnsMessage;
using mdns::RecordType;
using mdns_test_support::FakeTransport;
using mdns_test_support::Hub;

// Tests the mDNS code on packets in memory. Messages are built from records and encoded, then
// decoded again or injected into a Hub, the network that the FakeTransport objects share. Where a
// browse runs on a TestClock, the transport and the browse call get the same one, so the timeout
// passes without real waiting. The responder works on a thread of its own, so its case waits on
// the hub for packets to appear, and the last case browses it on the real clock.
const std::string fp(64, 'a');

// A message that cannot be encoded is recorded as a failure and gives an empty packet, so the
// calling test goes on.
std::vector<std::uint8_t> encoded(const DnsMessage& message) {
  auto bytes = mdns::encode_message(message);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// The type number and the data are set separately and not compared. This lets a test give an
// unknown type such as 99 with opaque bytes.
mdns::ResourceRecord rr(std::string_view name, RecordType type, std::uint32_t ttl, auto data) {
  mdns::ResourceRecord r;
  r.name = mdns::parse_name(name);
  r.type = static_cast<std::uint16_t>(type);
  r.ttl = ttl;
  r.data = std::move(data);
  return r;
}

// What another responder (avahi, zeroconf) announces for one instance.
DnsMessage announced(std::string_view instance, std::vector<std::string> txt,
                     std::vector<mdns::ResourceRecord> addresses, std::uint16_t port = 4000, std::uint32_t ttl = 120) {
  DnsMessage m;
  // The pointer record is the answer, and the service, text and address records go along as
  // additionals, so one packet holds what a browse needs to list the instance.
  m.flags = mdns::response_flags;
  const std::string full = std::string(instance) + "._orbalen-sync._tcp.local.";
  const std::string host = std::string(instance) + ".local.";
  m.answers.push_back(rr("_orbalen-sync._tcp.local.", RecordType::ptr, ttl, mdns::PtrData{mdns::parse_name(full)}));
  m.additionals.push_back(rr(full, RecordType::srv, ttl, mdns::SrvData{0, 0, port, mdns::parse_name(host)}));
  m.additionals.push_back(rr(full, RecordType::txt, ttl, mdns::TxtStrings(std::move(txt))));
  // v4() and v6() make their records with the bare name "."; here they get the host name that the
  // SRV record points to, without which they would belong to no service. The ttl argument does not
  // reach them, so they keep 120 even in a goodbye.
  for (auto& a : addresses) {
    a.name = mdns::parse_name(host);
    m.additionals.push_back(std::move(a));
  }
  return m;
}

mdns::ResourceRecord v4(std::uint8_t last) { return rr(".", RecordType::a, 120, mdns::Ipv4{192, 168, 1, last}); }
mdns::ResourceRecord v6() {
  // The braces set the first two bytes and leave the others zero; with the last byte set to 1 the
  // address is fe80::1.
  mdns::Ipv6 address{0xfe, 0x80};
  address[15] = 1;
  return rr(".", RecordType::aaaa, 120, address);
}

TEST(DnsCodec, RoundTripsEveryRecordKind) {
  DnsMessage m = announced("Desk", {"v=1", "fp=" + fp, "name=Desk"}, {v4(7), v6()});
  m.id = 0x1234;
  // 0x8001 is the Internet class with the top bit set, by which an mDNS question asks for a
  // unicast reply. The codec must keep that bit and not strip it.
  m.questions.push_back({mdns::parse_name("x.local."), 1, 0x8001});
  // The codec has no structure for type 99, so its three bytes have to come back unchanged.
  m.answers.push_back(rr("x.local.", static_cast<RecordType>(99), 5, mdns::OpaqueData{{1, 2, 3}}));
  auto back = mdns::decode_message(encoded(m));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->id, 0x1234);
  EXPECT_TRUE(back->is_response());
  ASSERT_EQ(back->questions.size(), 1u);
  EXPECT_EQ(mdns::name_text(back->questions[0].name), "x.local.");
  EXPECT_EQ(back->questions[0].klass, 0x8001);
  ASSERT_EQ(back->answers.size(), 2u);
  // The service, text, IPv4 and IPv6 records, in the order in which announced() adds them; the
  // indexes below depend on it.
  ASSERT_EQ(back->additionals.size(), 4u);
  EXPECT_EQ(std::get<mdns::SrvData>(back->additionals[0].data).port, 4000);
  EXPECT_EQ(std::get<mdns::TxtStrings>(back->additionals[1].data)[1], "fp=" + fp);
  EXPECT_EQ(std::get<mdns::Ipv4>(back->additionals[2].data), (mdns::Ipv4{192, 168, 1, 7}));
  EXPECT_EQ(std::get<mdns::OpaqueData>(back->answers[1].data).bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  // Names compare without regard to letter case, and the final dot may be missing.
  EXPECT_TRUE(mdns::same_name(mdns::parse_name("A.Local."), mdns::parse_name("a.local")));
}

// Header of one question and no records, then the question's bytes.
std::vector<std::uint8_t> with_header(std::uint16_t questions, std::uint16_t answers, std::vector<std::uint8_t> body) {
  // Twelve bytes of header with the response flags and four 16-bit counts, of which the first two
  // come from the arguments. Just their low byte is written, so they must stay below 256. The body
  // therefore starts at offset 12, from which the pointers in the tests are counted.
  std::vector<std::uint8_t> packet{
      0, 0, 0x84, 0, 0, static_cast<std::uint8_t>(questions), 0, static_cast<std::uint8_t>(answers), 0, 0, 0, 0};
  packet.insert(packet.end(), body.begin(), body.end());
  return packet;
}

// The second name starts at offset 26 and its pointer stands at 28, looking back to 15. That is
// the inside of the first name, so a name may share just the tail of an earlier one.
TEST(DnsCodec, CompressedNamesAreFollowedBackwards) {
  // Question 1: "ab.local" in full at 12; question 2: "x" then a pointer to 15 ("local").
  auto packet = with_header(2, 0, {2, 'a', 'b',  5,  'l', 'o', 'c', 'a', 'l', 0, 0, 1, 0, 1,  //
                                   1, 'x', 0xC0, 15, 0,   1,   0,   1});
  auto m = mdns::decode_message(packet);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(mdns::name_text(m->questions[1].name), "x.local.");
}

TEST(DnsCodec, HostilePacketsAreRefused) {
  // Five labels of 63 bytes, each of legal length, make 5 * 64 + 1 = 321 bytes in all, so it is
  // the whole name that breaks the limit of 255.
  std::vector<std::uint8_t> long_name;
  for (int i = 0; i < 5; ++i) {
    long_name.push_back(63);
    long_name.insert(long_name.end(), 63, 'a');
  }
  long_name.push_back(0);
  long_name.insert(long_name.end(), {0, 1, 0, 1});
  // Each packet breaks one rule. In the loop case the second name starts at 19, reads the label b
  // and jumps to 19 again, so without a check decoding would not end. 0x41 has the top bits 01,
  // which mark neither a plain label nor a pointer. The record past the end claims 9 bytes where
  // one is left.
  const struct {
    const char* what;
    std::vector<std::uint8_t> packet;
  } cases[] = {
      {"truncated header", {0, 0, 0}},
      {"pointer to itself", with_header(1, 0, {0xC0, 12, 0, 1, 0, 1})},
      {"pointer forwards", with_header(1, 0, {0xC0, 20, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"pointer loop through a label", with_header(2, 0, {1, 'a', 0, 0, 1, 0, 1, 1, 'b', 0xC0, 19, 0, 1, 0, 1})},
      {"label type 0x40", with_header(1, 0, {0x41, 'a', 0, 0, 1, 0, 1})},
      {"label past the end", with_header(1, 0, {9, 'a', 'b'})},
      {"name over 255 bytes", with_header(1, 0, long_name)},
      {"more records than bytes", with_header(200, 200, {0, 0, 1, 0, 1})},
      {"record data past the end", with_header(0, 1, {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 9, 1})},
      {"A record of 3 bytes", with_header(0, 1, {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 3, 1, 2, 3})},
      {"TXT string past its record", with_header(0, 1, {0, 0, 16, 0, 1, 0, 0, 0, 1, 0, 2, 5, 'a'})},
  };
  for (const auto& c : cases) EXPECT_FALSE(mdns::decode_message(c.packet)) << c.what;
  // One byte above the accepted size.
  std::vector<std::uint8_t> huge(mdns::max_packet_bytes + 1, 0);
  EXPECT_FALSE(mdns::decode_message(huge));
}

TEST(MdnsNames, TheNameTable) {
  using mdns::device_name_from;
  // A name of blanks alone counts as missing, and the host name is used without its ".local"
  // ending. The next lines show that inner blanks are kept and that a repeated ending is removed
  // as a whole.
  EXPECT_EQ(device_name_from("   ", "studio.local"), "studio");
  EXPECT_EQ(device_name_from("  Anna  Laptop ", "h"), "Anna  Laptop");
  EXPECT_EQ(device_name_from(std::nullopt, "box.local.local"), "box");
  EXPECT_EQ(device_name_from(std::nullopt, ""), "Orbalen");
  // A bad byte in the host name is replaced by U+FFFD, since there is no further name to turn to
  // but the fixed one.
  EXPECT_EQ(device_name_from(std::nullopt, "\xFF"), "\xEF\xBF\xBD");
  EXPECT_EQ(device_name_from("\xFF", "desk"), "desk");  // not Unicode: the host name

  EXPECT_EQ(mdns::instance_name("Anna  Laptop"), "Anna  Laptop");
  // Each blank turns into its own hyphen, so two blanks give two hyphens.
  EXPECT_EQ(mdns::host_name_of("Anna  Laptop"), "Anna--Laptop.local.");
  // Dots separate labels in a DNS name, so they are dropped from the instance name.
  EXPECT_EQ(mdns::instance_name("my.desk.pc"), "mydeskpc");
  // Dots and control characters are dropped, U+0085 among them, which is two bytes long in UTF-8.
  // Nothing is left here, so the fixed name steps in.
  EXPECT_EQ(mdns::instance_name("..\x01\x7F\xC2\x85."), "Orbalen");
  EXPECT_EQ(mdns::instance_name(std::string(70, 'x')), std::string(60, 'x'));
  std::string euros;
  // Each sign takes 3 bytes, so 21 of them make 63. The cut at 60 bytes leaves 20 whole signs.
  for (int i = 0; i < 21; ++i) euros += "\xE2\x82\xAC";
  EXPECT_EQ(mdns::instance_name(euros), euros.substr(0, 60));
  EXPECT_EQ(mdns::full_service_name("Desk"), "Desk._orbalen-sync._tcp.local.");
  // The text record carries the name as given, dots included, unlike the instance name.
  const auto txt = mdns::txt_entries("my.desk", fp);
  EXPECT_EQ(txt, (mdns::TxtEntries{{"v", "1"}, {"fp", fp}, {"name", "my.desk"}}));
}

std::shared_ptr<Hub> hub() { return std::make_shared<Hub>(); }

// The lambda copies the shared pointer, so the hub lives as long as the opener. The clock is held
// as a plain pointer and has to outlive the transports, each of which joins the same hub.
mdns::TransportOpener opener(const std::shared_ptr<Hub>& network, base::testing::TestClock* clock = nullptr,
                             std::string address = "192.168.1.20") {
  return [=]() -> std::expected<std::unique_ptr<mdns::DatagramTransport>, std::string> {
    return std::make_unique<FakeTransport>(network, address, clock);
  };
}

TEST(MdnsAdvertise, RefusalsNameTheirStep) {
  auto network = hub();
  // "name=" and 251 bytes make 256, one more than the length byte of a TXT string can state.
  auto too_long = mdns::advertise_mdns_over(opener(network), std::string(251, 'n'), "192.168.1.20", 4000, fp);
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().starts_with("mdns service info: ")) << too_long.error();
  auto bad_address = mdns::advertise_mdns_over(opener(network), "Desk", "not an address", 4000, fp);
  ASSERT_FALSE(bad_address);
  EXPECT_TRUE(bad_address.error().starts_with("mdns service info: "));
  // A refusal by the opener gets a different prefix from a bad name or address, so the text tells
  // which step failed.
  auto no_socket = mdns::advertise_mdns_over(
      [] { return std::expected<std::unique_ptr<mdns::DatagramTransport>, std::string>(std::unexpected("busy")); },
      "Desk", "192.168.1.20", 4000, fp);
  ASSERT_FALSE(no_socket);
  EXPECT_EQ(no_socket.error(), "mdns daemon: busy");
  // 250 bytes of name fit: "name=" and 250 bytes is 255.
  auto fits = mdns::advertise_mdns_over(opener(network), std::string(250, 'n'), "192.168.1.20", 4000, fp);
  ASSERT_TRUE(fits) << fits.error();
  // The long name is accepted, but the instance part of the full name is still cut to 60 bytes.
  EXPECT_EQ(fits->full_name, std::string(60, 'n') + "._orbalen-sync._tcp.local.");
}

TEST(MdnsResponder, AnswersQueriesForItsNamesOnly) {
  auto service = mdns::describe_service(mdns::orbalen_service_type, "Desk", "Desk.local.", "192.168.1.20", 4000,
                                        mdns::txt_entries("Desk", fp));
  ASSERT_TRUE(service) << service.error();
  // The id 77 is there to be looked for in the replies: an ordinary answer has id 0, while a
  // legacy one repeats it.
  const auto ask = [&](std::string_view name, RecordType type, bool legacy = false) {
    DnsMessage query;
    query.id = 77;
    query.questions.push_back({mdns::parse_name(name), static_cast<std::uint16_t>(type), mdns::class_in});
    return mdns::answer_query(*service, query, legacy);
  };
  auto browse = ask("_orbalen-sync._tcp.local.", RecordType::ptr);
  ASSERT_TRUE(browse);
  ASSERT_EQ(browse->answers.size(), 1u);
  EXPECT_EQ(browse->additionals.size(), 3u);  // SRV, TXT, A
  EXPECT_EQ(browse->id, 0);
  // The name is asked in a different letter case and still has to match.
  auto srv = ask("desk._ORBALEN-sync._tcp.local.", RecordType::srv);
  ASSERT_TRUE(srv);
  EXPECT_EQ(std::get<mdns::SrvData>(srv->answers[0].data).port, 4000);
  EXPECT_EQ(mdns::name_text(std::get<mdns::SrvData>(srv->answers[0].data).target), "Desk.local.");
  ASSERT_TRUE(ask("Desk._orbalen-sync._tcp.local.", RecordType::txt));
  auto a = ask("Desk.local.", RecordType::a);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<mdns::Ipv4>(a->answers[0].data), (mdns::Ipv4{192, 168, 1, 20}));
  // The service has an IPv4 address alone. A question it cannot answer gives no message at all,
  // not an empty one, and the same goes for foreign names.
  EXPECT_FALSE(ask("Desk.local.", RecordType::aaaa));
  EXPECT_FALSE(ask("Other._orbalen-sync._tcp.local.", RecordType::srv));
  EXPECT_FALSE(ask("_http._tcp.local.", RecordType::ptr));
  // This is the standard DNS-SD question for which service types exist, and the responder answers
  // it too.
  ASSERT_TRUE(ask("_services._dns-sd._udp.local.", RecordType::ptr));
  // A legacy querier is a plain DNS client that matches a reply by id and question, so both come
  // back to it. The lifetime is held to 10 seconds at most.
  auto legacy = ask("_orbalen-sync._tcp.local.", RecordType::ptr, true);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->id, 77);
  EXPECT_EQ(legacy->questions.size(), 1u);
  EXPECT_LE(legacy->answers[0].ttl, 10u);
}

TEST(MdnsResponder, AnnouncesTwiceASecondApartAnswersAndSaysGoodbye) {
  base::testing::TestClock clock;
  auto network = hub();
  auto listener = std::make_shared<FakeTransport>(network, "192.168.1.30");
  auto service = mdns::describe_service(mdns::orbalen_service_type, "Desk", "Desk.local.", "192.168.1.20", 4000,
                                        mdns::txt_entries("Desk", fp));
  ASSERT_TRUE(service);
  auto transport = std::make_unique<FakeTransport>(network, "192.168.1.20");
  // Taken before the transport is moved away; this handle still shows what was sent while the
  // responder owns the transport.
  const auto sent = transport->endpoint();
  auto responder = mdns::MdnsResponder::start(std::move(transport), *service, clock);
  ASSERT_TRUE(responder) << responder.error();
  // The packet comes from the responder's thread, so the test waits for it and does not look
  // straight away.
  ASSERT_TRUE(network->wait_until([&] { return sent->sent.size() == 1; }));
  // The second announcement is due by the test clock, so it does not come until the clock is moved
  // on.
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(network->wait_until([&] { return sent->sent.size() == 2; }));

  DnsMessage query;
  query.questions.push_back({mdns::parse_name("Desk.local."), 1, mdns::class_in});
  // With the default source port the sender counts as an ordinary mDNS peer, so the answer goes
  // out by multicast, as the third packet in sent.
  network->inject(encoded(query));
  ASSERT_TRUE(network->wait_until([&] { return sent->sent.size() == 3; }));
  network->inject(encoded(query), 40000);  // a legacy querier gets its answer by unicast
  ASSERT_TRUE(network->wait_until([&] { return sent->sent_unicast.size() == 1; }));

  // Destroys the responder. The goodbye must be out when this returns, because nothing below waits
  // for it.
  responder->reset();
  const std::lock_guard lock(network->mutex);
  auto goodbye = mdns::decode_message(sent->sent.back());
  ASSERT_TRUE(goodbye);
  // The pointer, service, text and address records are all withdrawn; a lifetime of 0 tells
  // listeners to drop them.
  ASSERT_EQ(goodbye->answers.size(), 4u);
  for (const auto& r : goodbye->answers) EXPECT_EQ(r.ttl, 0u);
}

// The transport joins the hub before the packets are injected, so they are waiting for it in the
// given order when the browse starts. The timeout runs on the test clock.
std::vector<mdns::DiscoveredPeer> browse(const std::vector<DnsMessage>& heard, std::chrono::milliseconds timeout) {
  base::testing::TestClock clock;
  auto network = hub();
  FakeTransport transport(network, "192.168.1.30", &clock);
  for (const auto& m : heard) network->inject(encoded(m));
  return mdns::browse_for(transport, mdns::orbalen_service_type, timeout, clock);
}

TEST(MdnsBrowse, WhatIsListedAndHow) {
  DnsMessage goodbye = announced("Gone", {"fp=" + fp}, {v4(3)}, 4000, 0);
  const auto peers =
      browse({announced("Zed", {"v=1", "fp=" + fp, "name=Zed's desk"}, {v6(), v4(7)}, 4001),
              announced("Only6", {"fp=" + fp, "name=Six"}, {v6()}, 4002),
              announced("Unnamed", {"v=1", "fp=" + fp}, {v4(8)}, 4003), announced("NoFp", {"v=1", "name=x"}, {v4(9)}),
              announced("EmptyFp", {"fp=", "name=y"}, {v4(9)}), announced("Gone", {"fp=" + fp}, {v4(3)}), goodbye,
              announced("Twice", {"fp=" + std::string(64, 'b'), "name=Twice"}, {v4(10)}, 5000),
              announced("Twice", {"fp=" + std::string(64, 'c'), "name=Twice"}, {v4(11)}, 5001)},
             std::chrono::seconds(2));
  // Nine packets leave four peers. NoFp and EmptyFp have no usable fingerprint, Gone is withdrawn
  // by its goodbye, and the two packets for Twice describe one instance. Only6 is listed without a
  // "v" entry, so that one is not required.
  ASSERT_EQ(peers.size(), 4u);
  // Sorted by name in byte order.
  EXPECT_EQ(peers[0], (mdns::DiscoveredPeer{"Six", "fe80::1", fp, 4002}));
  // The later announcement replaces the earlier one in address, fingerprint and port.
  EXPECT_EQ(peers[1], (mdns::DiscoveredPeer{"Twice", "192.168.1.11", std::string(64, 'c'), 5001}));
  // Without a "name" entry the instance name is shown.
  EXPECT_EQ(peers[2], (mdns::DiscoveredPeer{"Unnamed", "192.168.1.8", fp, 4003}));
  // The IPv4 address is preferred although the IPv6 one came first in the packet; Six shows its
  // IPv6 address because it has no other.
  EXPECT_EQ(peers[3], (mdns::DiscoveredPeer{"Zed's desk", "192.168.1.7", fp, 4001}));
}

TEST(MdnsBrowse, AsksForWhatIsMissing) {
  base::testing::TestClock clock;
  auto network = hub();
  FakeTransport transport(network, "192.168.1.30", &clock);
  DnsMessage only_pointer = announced("Desk", {"fp=" + fp}, {});
  // Leaves the pointer record alone: the instance is known, but its port, text and address are
  // not.
  only_pointer.additionals.clear();
  network->inject(encoded(only_pointer));
  // The instance stays unresolved, so it is not listed, even though its name was heard.
  EXPECT_TRUE(mdns::browse_for(transport, mdns::orbalen_service_type, std::chrono::seconds(3), clock).empty());
  bool asked_srv = false;
  bool asked_ptr = false;
  // No responder is on this hub, so what was sent here are the browse's own queries. They must
  // include one for the service type and one for the missing SRV record of Desk.
  for (const auto& bytes : transport.endpoint()->sent) {
    auto query = mdns::decode_message(bytes);
    ASSERT_TRUE(query);
    for (const auto& q : query->questions) {
      asked_ptr = asked_ptr || q.type == static_cast<std::uint16_t>(RecordType::ptr);
      asked_srv = asked_srv || (q.type == static_cast<std::uint16_t>(RecordType::srv) &&
                                mdns::name_text(q.name) == "Desk._orbalen-sync._tcp.local.");
    }
  }
  EXPECT_TRUE(asked_ptr);
  EXPECT_TRUE(asked_srv);
  EXPECT_GE(transport.endpoint()->sent.size(), 2u);  // PTR queries go on through the timeout
}

TEST(MdnsBrowse, ZeroTimeoutAndTheWifiCondition) {
  base::testing::TestClock clock;
  auto network = hub();
  auto none = mdns::discover_peers_over(opener(network, &clock), std::chrono::milliseconds(0), clock);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // 0 says that there is no Wi-Fi, which differs from never having been told: the same browse
  // succeeded above without a handle.
  safecore::lan_sync::set_wifi_handle(0);
  auto no_wifi = mdns::discover_peers_over(opener(network, &clock), std::chrono::milliseconds(0), clock);
  // The handle is shared by the whole process, so it is cleared before the first ASSERT can end
  // the test.
  safecore::lan_sync::testing::forget_wifi_handle();
  ASSERT_FALSE(no_wifi);
  EXPECT_EQ(no_wifi.error().text, "lan_no_wifi");
  EXPECT_TRUE(no_wifi.error().no_wifi);
  auto failed = mdns::discover_peers_over(
      [] { return std::expected<std::unique_ptr<mdns::DatagramTransport>, std::string>(std::unexpected("in use")); },
      std::chrono::milliseconds(500), clock);
  ASSERT_FALSE(failed);
  // A failure to open the transport is passed on with its own text and is not reported as missing
  // Wi-Fi.
  EXPECT_EQ(failed.error().text, "mdns daemon: in use");
  EXPECT_FALSE(failed.error().no_wifi);
}

TEST(MdnsBrowse, FindsOurOwnResponderAndDropsItAtItsGoodbye) {
  auto network = hub();
  base::testing::TestClock clock;
  // Joins the hub before the service is announced, so its queue holds the whole exchange up to the
  // goodbye.
  FakeTransport hears_everything(network, "192.168.1.41", &clock);
  auto advertised = mdns::advertise_mdns_over(opener(network), "Anna's desk", "192.168.1.20", 4321, fp);
  ASSERT_TRUE(advertised) << advertised.error();
  // A real-clock browse over the hub: the responder answers the PTR query.
  FakeTransport browser(network, "192.168.1.40");
  auto peers = mdns::browse_for(browser, mdns::orbalen_service_type, std::chrono::milliseconds(600));
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0], (mdns::DiscoveredPeer{"Anna's desk", "192.168.1.20", fp, 4321}));

  // The goodbye must have been sent when this returns, because the browse below follows at once
  // and needs it in the queue to end with an empty list.
  mdns::withdraw_advertisement(std::move(*advertised));
  // Heard in order: the announcement and the answers, then the goodbye.
  EXPECT_TRUE(mdns::browse_for(hears_everything, mdns::orbalen_service_type, std::chrono::seconds(1), clock).empty());
}

}  // namespace mdns_test
