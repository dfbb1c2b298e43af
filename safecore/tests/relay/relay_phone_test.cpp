// The relay records and envelopes against a phone written in Python from
// the protocol alone (python3-nacl's SealedBox, hmac, json): what this
// desktop seals opens there with valid auth codes, what the phone seals
// opens here, and both write every record byte for byte alike. The auth
// codes are also checked against openssl and RFC 4231.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/relay/records.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/relay/relay_test_support.hpp"

namespace relay_phone_test {

namespace relay = safecore::relay;
namespace support = relay_test_support;
using nlohmann::json;

constexpr std::string_view tricky_text = "a\"b\\c/\x01\x1f\x7f\b\f\n\r\t \xe2\x80\xa8 \xe5\xa5\xa5 \xf0\x9f\x94\x91";

json phone_dumps(std::string_view record, std::string_view text) {
  return {{"job", "dumps"}, {"record", record}, {"text", text}};
}

relay::RelayPending pending_request() {
  relay::RelayPending pending;
  pending.id = "0190a0b0c0d07e0f8a1b2c3d4e5f6071";
  pending.kind = "ai_open";
  pending.selector = "GitHub | work";
  pending.client = "Claude Code";
  pending.field = "password";
  pending.detail = std::string(tricky_text);
  pending.project = "orbalen";
  pending.host = "build-box";
  pending.verified = true;
  return pending;
}

std::vector<relay::AnswerPlain> answers() {
  std::vector<relay::AnswerPlain> list;
  auto add = [&](std::uint8_t v, std::string decision) -> relay::AnswerPlain& {
    relay::AnswerPlain& a = list.emplace_back();
    a.v = v;
    a.request_id = "r-" + std::to_string(list.size());
    a.decision = std::move(decision);
    return a;
  };
  add(1, "deny");
  add(1, "allow").item = *base::json::parse_value(
      R"({"title":"GitHub","password":"p\u0000w|d","urls":["https://github.com"],"tags":[],"z":null,)"
      R"("n":[0,-7,12345678901234567890,1.5,100000.0,1e16,1e-5,0.0001,-0.0],"custom":{"b":{"y":1,"x":2},"a":"é"}})");
  relay::AnswerPlain& grant = add(2, "allow");
  grant.grant = "session";
  grant.minutes = 30;
  grant.ark = support::auth_key();
  add(3, "allow").item =
      *base::json::parse_value(R"({"show_secret":false,"picks":["i1","i2"],"decision":"allow_unlock"})");
  return list;
}

TEST(RelayPhone, RecordsAreWrittenAsThePhoneWritesThem) {
  std::vector<std::pair<std::string, std::string>> written;
  auto request = relay::build_request(support::desktop_secret, pending_request(), 1'700'000'600, support::auth_key());
  ASSERT_TRUE(request.has_value()) << request.error().text;
  written.emplace_back("request", std::string(relay::write_request(*request).view()));
  auto plain_get = *request;
  plain_get.v = 1;
  plain_get.field.reset();
  plain_get.detail.reset();
  plain_get.project.reset();
  plain_get.auth.reset();
  written.emplace_back("request", std::string(relay::write_request(plain_get).view()));
  for (const auto& answer : answers()) written.emplace_back("answer", std::string(relay::write_answer(answer).view()));
  relay::SummaryPlain summary{1, "r9", "agent", {}, "revoked", "ab"};
  written.emplace_back("summary", std::string(relay::write_summary(summary).view()));
  summary.reads = {std::string(tricky_text), "second"};
  written.emplace_back("summary", std::string(relay::write_summary(summary).view()));

  json jobs = json::array();
  for (const auto& [record, text] : written) jobs.push_back(phone_dumps(record, text));
  const json results = support::run_phone(jobs);
  ASSERT_EQ(results.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(results[i]["json"].get<std::string>(), written[i].second) << "record " << i;
}

TEST(RelayPhone, RequestsSealedHereOpenThereWithValidCodes) {
  const std::vector<relay::Peer> peers{{"phone-1", support::phone_public()}, {"phone-2", support::phone_public()}};
  auto sealed =
      relay::seal_request(support::desktop_secret, pending_request(), peers, 1'700'000'600, support::auth_key());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().text;
  ASSERT_EQ(sealed->size(), 2U);
  json jobs = json::array();
  for (const auto& envelope : *sealed)
    jobs.push_back({{"job", "open_request"},
                    {"device_secret", support::phone_secret},
                    {"auth_key", support::auth_key_hex},
                    {"envelope", envelope.envelope}});
  const json results = support::run_phone(jobs);
  ASSERT_EQ(results.size(), 2U);
  for (const json& opened : results) {
    EXPECT_TRUE(opened["auth_ok"].get<bool>());
    const json& record = opened["record"];
    EXPECT_EQ(record["v"], 3);
    EXPECT_EQ(record["client"], "build-box \u203a Claude Code");
    EXPECT_EQ(record["detail"], std::string(tricky_text));
    EXPECT_EQ(record["requester_pubkey"], support::desktop_public());
    EXPECT_EQ(record["expires_at"], 1'700'000'600);
    auto here = relay::build_request(support::desktop_secret, pending_request(), 1'700'000'600, support::auth_key());
    EXPECT_EQ(opened["auth_text"].get<std::string>(), relay::request_auth_text(*here));
  }
}

json phone_answer_json(const relay::AnswerPlain& answer) {
  return json::parse(std::string(relay::write_answer(answer).view()));
}

TEST(RelayPhone, AnswersAndSummariesSealedThereOpenHere) {
  json jobs = json::array();
  const auto list = answers();
  for (const auto& answer : list)
    jobs.push_back({{"job", "seal_answer"},
                    {"requester_pubkey", support::desktop_public()},
                    {"auth_key", answer.decision == "deny" ? json(nullptr) : json(support::auth_key_hex)},
                    {"answer", phone_answer_json(answer)}});
  jobs.push_back({{"job", "seal_answer"},
                  {"requester_pubkey", support::desktop_public()},
                  {"auth_key", support::other_auth_key_hex},
                  {"answer", phone_answer_json(list[1])}});
  jobs.push_back(
      {{"job", "seal_summary"},
       {"requester_pubkey", support::desktop_public()},
       {"auth_key", support::auth_key_hex},
       {"summary",
        {{"v", 1}, {"request_id", "r9"}, {"client", "agent"}, {"reads", {"GitHub", "AWS"}}, {"ended", "once"}}}});
  const json results = support::run_phone(jobs);
  ASSERT_EQ(results.size(), list.size() + 2);

  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].request_id);
    auto opened =
        relay::open_answer(support::desktop_secret, results[i]["envelope"].get<std::string>(), support::auth_key());
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    EXPECT_EQ(relay::write_answer(*opened).view(), results[i]["json"].get<std::string>());
    EXPECT_EQ(relay::answer_auth_text(*opened).view(), relay::answer_auth_text(list[i]).view());
    EXPECT_EQ(opened->ark.has_value(), list[i].ark.has_value());
    EXPECT_EQ(opened->auth.has_value(), list[i].decision == "allow");
  }
  auto forged = relay::open_answer(support::desktop_secret, results[list.size()]["envelope"].get<std::string>(),
                                   support::auth_key());
  ASSERT_FALSE(forged.has_value());
  EXPECT_EQ(forged.error().text, "relay_unauthenticated");

  auto summary = relay::open_summary(support::desktop_secret, results[list.size() + 1]["envelope"].get<std::string>(),
                                     support::auth_key());
  ASSERT_TRUE(summary.has_value()) << summary.error().text;
  EXPECT_EQ(summary->reads, (std::vector<std::string>{"GitHub", "AWS"}));
  EXPECT_EQ(summary->ended, "once");
}

// openssl's HMAC of a message in a file.
std::string openssl_hmac(std::string_view key_hex, std::string_view message) {
  safecore::test::TempDir dir("orbalen-relay-hmac");
  const auto file = dir / "message";
  std::ofstream(file, std::ios::binary) << message;
  const std::string out = safecore::test::run_command(
      "openssl dgst -sha256 -mac HMAC -macopt hexkey:" + std::string(key_hex) + " < '" + file.string() + "'");
  const auto at = out.find("= ");
  return at == std::string::npos ? out : out.substr(at + 2, 64);
}

TEST(RelayPhone, AuthCodesMatchOpenssl) {
  auto request = relay::build_request(support::desktop_secret, pending_request(), -5, support::auth_key());
  ASSERT_TRUE(request.has_value());
  for (const std::string& message :
       {std::string(), relay::request_auth_text(*request), std::string("orbalen/rgroup/v1")}) {
    EXPECT_EQ(relay::hmac_hex(support::auth_key(), message), openssl_hmac(support::auth_key_hex, message));
  }
  EXPECT_EQ(*request->auth, openssl_hmac(support::auth_key_hex, relay::request_auth_text(*request)));
}

std::vector<std::uint8_t> repeated(std::uint8_t byte, std::size_t count) {
  return std::vector<std::uint8_t>(count, byte);
}
std::vector<std::uint8_t> ascii(std::string_view text) { return {text.begin(), text.end()}; }

TEST(RelayPhone, Rfc4231Vectors) {
  struct Case {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    std::string_view mac;  // test case 5 is truncated to 128 bits
  };
  std::vector<std::uint8_t> counting;
  for (std::uint8_t b = 1; b <= 25; ++b) counting.push_back(b);
  const std::vector<Case> cases{
      {repeated(0x0b, 20), ascii("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {ascii("Jefe"), ascii("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {repeated(0xaa, 20), repeated(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {counting, repeated(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {repeated(0x0c, 20), ascii("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {repeated(0xaa, 131), ascii("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {repeated(0xaa, 131),
       ascii("This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
             "be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(relay::hmac_sha256_hex(cases[i].key, cases[i].data).substr(0, cases[i].mac.size()), cases[i].mac)
        << "test case " << i + 1;
}

}  // namespace relay_phone_test
