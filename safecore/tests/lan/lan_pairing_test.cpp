// The server end of pairing: the two-step exchange, its window and limits,
// the single-step "/pair", and the registration of paired devices.
#include <gtest/gtest.h>

#include <chrono>

#include "safecore/lan_sync/devices.hpp"
#include "safecore/lan_sync/server/pairing.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"

namespace lan_pairing_test {

using lan_test_support::Fixture;
using lan_test_support::member;
using lan_test_support::PairClient;
using lan_test_support::read_text;
namespace server = safecore::lan_sync::server;

server::LanResponse start(Fixture& f, const PairClient& client, std::string_view name = "Laptop",
                          std::string_view device_id = "") {
  return f.call("POST", "/pair2/start", std::nullopt, std::nullopt, client.start_body(name, device_id));
}

server::LanResponse finish(Fixture& f, const PairClient& client, const server::LanResponse& started) {
  return f.call("POST", "/pair2/finish", std::nullopt, std::nullopt,
                client.finish_body(started.body, f.state->fingerprint));
}

bool window_open(Fixture& f) { return server::pairing_age(*f.state).has_value(); }

TEST(LanPairing, TwoStepExchangeRegistersTheDevice) {
  Fixture f;
  PairClient client("123456");
  auto started = start(f, client, "Work\\tLaptop\\n", "ABCDEF");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(member(started.body, "pid").size(), 16u);
  auto finished = finish(f, client, started);
  ASSERT_EQ(finished.status, 200) << finished.body;
  const std::string token = member(finished.body, "token");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(member(finished.body, "cert_der_b64"), f.state->cert_der_b64);
  EXPECT_FALSE(window_open(f));  // one pairing per window
  EXPECT_EQ(f.call("GET", "/v1/list", std::nullopt, token).status, 200);

  auto devices = safecore::lan_sync::parse_devices(read_text(f.state_dir / "lan-server.devices.json"));
  ASSERT_TRUE(devices && devices->size() == 1);
  EXPECT_EQ((*devices)[0].name, "WorkLaptop");
  EXPECT_EQ((*devices)[0].device_id, "abcdef");
  EXPECT_EQ((*devices)[0].token_sha256, safecore::lan_sync::sha256_hex(std::span<const std::uint8_t>(
                                            reinterpret_cast<const std::uint8_t*>(token.data()), token.size())));
  EXPECT_EQ(read_text(f.state_dir / "lan-server.devices.json").find(token), std::string::npos);
}

TEST(LanPairing, WrongCodesCountAndTheFifthClosesTheWindow) {
  Fixture f;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    PairClient wrong("654321");
    auto started = start(f, wrong);
    ASSERT_EQ(started.status, 200);  // a wrong code shows only at the finish
    EXPECT_EQ(finish(f, wrong, started).status, 403);
    EXPECT_EQ(window_open(f), attempt < 5) << attempt;
  }
  PairClient right("123456");
  EXPECT_EQ(start(f, right).status, 403);
  EXPECT_EQ(f.call("POST", "/pair", std::nullopt, std::nullopt, R"({"code":"123456"})").status, 403);
}

TEST(LanPairing, UsedOrUnknownPidsAreRejectedWithoutCounting) {
  Fixture f;
  PairClient wrong("000000");
  auto started = start(f, wrong);
  EXPECT_EQ(finish(f, wrong, started).status, 403);  // counts one
  EXPECT_EQ(finish(f, wrong, started).status, 403);  // used up: not counted
  EXPECT_EQ(f.call("POST", "/pair2/finish", std::nullopt, std::nullopt, R"({"pid":"00","confirm":"AAAA"})").status,
            403);
  f.state->pairing.with([](server::PairingWindow& w) { EXPECT_EQ(w.failed_attempts, 1u); });
}

TEST(LanPairing, PendingExchangesAreCappedAndExpire) {
  Fixture f;
  std::vector<PairClient> clients;
  for (int i = 0; i < 9; ++i) clients.emplace_back("123456");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(start(f, clients[i]).status, 200);
    f.clock.advance(std::chrono::seconds(1));
  }
  auto refused = start(f, clients[8]);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, "too many pairing attempts");
  f.clock.advance(std::chrono::seconds(113));  // the first is 121 s old now
  EXPECT_EQ(start(f, clients[8]).status, 200);
  EXPECT_EQ(start(f, clients[0]).status, 429);
}

TEST(LanPairing, WindowCountsAt300AndExpiresAt301) {
  {
    Fixture f;
    f.clock.advance(std::chrono::seconds(300));
    PairClient client("123456");
    auto started = start(f, client);
    EXPECT_EQ(started.status, 200);
    EXPECT_EQ(finish(f, client, started).status, 200);
  }
  {
    Fixture f;
    f.clock.advance(std::chrono::seconds(301));
    PairClient client("123456");
    EXPECT_EQ(start(f, client).status, 403);
    EXPECT_FALSE(window_open(f));
  }
  {
    Fixture f;
    f.clock.advance(std::chrono::seconds(300));
    EXPECT_EQ(f.call("POST", "/pair", std::nullopt, std::nullopt, R"({"code":"123456"})").status, 200);
  }
  {
    Fixture f;
    f.clock.advance(std::chrono::seconds(301));
    EXPECT_EQ(f.call("POST", "/pair", std::nullopt, std::nullopt, R"({"code":"123456"})").status, 403);
  }
}

TEST(LanPairing, MalformedRequests) {
  Fixture f;
  struct Case {
    std::string path, body;
    int status;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"/pair2/start", "not json", 400, "bad body"},
      {"/pair2/start", "{}", 400, "missing msg"},
      {"/pair2/start", R"({"msg":"!!"})", 400, "missing msg"},
      {"/pair2/start", R"({"msg":"QUF="})", 400, "missing msg"},  // non-canonical padding
      {"/pair2/start", R"({"msg":"QQ=="})", 400, "bad msg"},
      {"/pair2/finish", "[", 400, "bad body"},
      {"/pair2/finish", R"({"pid":"x"})", 400, "missing confirm"},
  };
  for (const Case& c : cases) {
    auto reply = f.call("POST", c.path, std::nullopt, std::nullopt, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.body;
  }
  // A message from side B.
  PairClient client("123456");
  std::string body = client.start_body();
  auto message = client.spake.message();
  message[0] = 'B';
  auto reply = f.call("POST", "/pair2/start", std::nullopt, std::nullopt,
                      R"({"msg":")" + base::base64_encode(message, base::Base64Form::standard_padded) + "\"}");
  EXPECT_EQ(reply.body, "bad msg");
}

TEST(LanPairing, DeviceIdsNamesAndRepairing) {
  EXPECT_EQ(server::normalize_device_id("ABCDEF"), "abcdef");
  EXPECT_EQ(server::normalize_device_id(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(server::normalize_device_id(std::string(65, 'a')), std::nullopt);
  EXPECT_EQ(server::normalize_device_id("abcg"), std::nullopt);
  EXPECT_EQ(server::normalize_device_id(""), std::nullopt);
  EXPECT_EQ(server::clean_device_name("a\nb\tc\x7F"
                                      "d\xC2\x85"
                                      "e"),
            "abcde");
  EXPECT_EQ(server::clean_device_name(std::string(100, 'x')), std::string(64, 'x'));
  EXPECT_EQ(server::clean_device_name("\xC3\xA9" + std::string(70, 'y')), "\xC3\xA9" + std::string(63, 'y'));

  Fixture f;
  server::register_device(*f.state, "one", std::string("aa"));
  server::register_device(*f.state, "two", std::string("aa"));
  server::register_device(*f.state, "three", std::nullopt);
  server::register_device(*f.state, "four", std::nullopt);
  auto listed = server::paired_devices(*f.state);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](auto& d) { return d.device_id == "aa"; }), 1);
  EXPECT_TRUE(server::revoke_device(*f.state, listed[0].id));
  EXPECT_FALSE(server::revoke_device(*f.state, "missing"));
  EXPECT_EQ(server::paired_devices(*f.state).size(), 2u);
}

TEST(LanPairing, NewWindowResetsAndDropsExchanges) {
  Fixture f;
  PairClient client("123456");
  auto started = start(f, client);
  ASSERT_EQ(started.status, 200);
  const auto code = server::open_pairing_window(*f.state);
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(finish(f, client, started).status, 403);  // the exchange is gone
  server::close_pairing(*f.state);
  EXPECT_FALSE(window_open(f));
}

}  // namespace lan_pairing_test
