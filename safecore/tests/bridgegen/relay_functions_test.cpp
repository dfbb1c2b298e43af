// The relay's key functions through the real dispatcher over the generated
// wire table: 137 (device public key), 139 (new device key pair) and 140
// (relay group id), with the argument and reply bytes of the UI.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "generated/safecore/api/relay/records.hpp"
#include "generated/safecore/bridge/generated/codec.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace relay_functions_test {

namespace gen = safecore::bridge::generated;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using safecore::bridge::test::ReplyCollector;

// The tests play both ends of a relayed request: the desktop that asks and waits, and the device
// that opens the request and answers it. Arguments are written field by field or as a generated
// record, and replies are decoded to a text, a record or raw bytes. Much of this works on a locked
// core, so the tests also pin which calls need the account and which check comes first when
// several could fail. Pending requests belong to the process, and the calls of one request share
// the id that the ask returned.
constexpr std::int32_t device_pubkey = 137;
constexpr std::int32_t generate_device_key = 139;
constexpr std::int32_t group_id = 140;
constexpr std::int32_t active_grant = 127;
constexpr std::int32_t answer_ai = 128;
constexpr std::int32_t answer_allow = 129;
constexpr std::int32_t answer_deny = 130;
constexpr std::int32_t answer_grant = 131;
constexpr std::int32_t auth_key = 132;
constexpr std::int32_t desktop_ask = 133;
constexpr std::int32_t desktop_history = 134;
constexpr std::int32_t desktop_start = 135;
constexpr std::int32_t desktop_status = 136;
constexpr std::int32_t end_grant_here = 138;
constexpr std::int32_t open_answer = 141;
constexpr std::int32_t open_request = 142;
constexpr std::int32_t open_summary = 143;
constexpr std::int32_t pending = 144;
constexpr std::int32_t record_answer = 146;
constexpr std::int32_t request_envelopes = 147;
constexpr std::int32_t request_status = 148;
// The tag that follows kind 1 in the error replies whose message text these tests compare.
constexpr std::int32_t internal_tag = 14;
// 64 hex digits, that is 32 bytes. The tests use the same value as a device secret key and as a
// relay auth key, since both have this form.
constexpr std::string_view secret = "a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec";
// The public key that device_pubkey must derive from secret. As it is also 32 bytes of hex, it
// serves as a second, different auth key.
constexpr std::string_view secret_public = "1c943f1f3092a75d51b5318d39ddd9937de37f5bf2cd616be7872a97dc91925f";

class RelayFunctions : public ::testing::Test {
 protected:
  void SetUp() override { bridgegen_test::collect_replies(); }
  Bytes call(std::int32_t number, const std::function<void(Writer&)>& encode) {
    return bridgegen_test::call_on_port(number, next_port_++, encode);
  }
  Bytes call_with_text(std::int32_t number, std::string_view text) {
    // The lambda holds a view and not a copy, so the text must outlive the call.
    return call(number, [text](Writer& w) { w.write_text(text); });
  }
  std::int64_t next_port_ = 13700;
  // Relay log entries land here, never in the user's data folder.
  safecore::test::TempDir dir_;
  // Declared after dir_ because it takes its path, and therefore destroyed before the directory
  // is.
  safecore::test::ScopedEnv data_{"ORBALEN_DATA_DIR", dir_.path().c_str()};
};

// The text of a success reply, or of an Internal error reply.
std::optional<std::string> reply_text(const Bytes& reply, std::uint8_t kind) {
  Reader reader(reply, OnMalformed::Error);
  if (reader.read_u8() != kind) return std::nullopt;
  // A success reply has its text right after the kind byte, while an error reply has a four-byte
  // tag in between. The tag is therefore read only for kind 1, and a tag other than 14 gives
  // nullopt.
  if (kind == 1 && reader.read_i32() != internal_tag) return std::nullopt;
  std::string text = reader.read_text();
  if (kind == 1) reader.read_u8();  // the cause
  // Rejects short replies and leftover bytes as well, so a matching text also proves the layout of
  // the whole reply. An error must be exactly kind, tag, text and cause.
  if (!reader.ok() || reader.remaining() != 0) return std::nullopt;
  return text;
}
// A reply of the wrong kind gives nullopt, which never equals a string, so a comparison with the
// expected text fails without a separate check of the kind.
std::optional<std::string> success_text(const Bytes& reply) { return reply_text(reply, 0); }
std::optional<std::string> internal_text(const Bytes& reply) { return reply_text(reply, 1); }

TEST_F(RelayFunctions, GeneratedPairsAndTheirPublicKeys) {
  const Bytes reply = call(generate_device_key, [](Writer&) {});
  Reader reader(reply, OnMalformed::Error);
  ASSERT_EQ(reader.read_u8(), 0) << hex(reply);
  safecore::api::relay::RelayKeyPair pair;
  gen::decode(reader, pair);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.remaining(), 0U);
  EXPECT_EQ(pair.secret_key.size(), 64U);
  EXPECT_EQ(pair.public_key.size(), 64U);
  // The pair must fit together: deriving the public key from the generated secret gives the public
  // key that came with it.
  EXPECT_EQ(success_text(call_with_text(device_pubkey, pair.secret_key.view())), pair.public_key);
  EXPECT_EQ(success_text(call_with_text(device_pubkey, secret)), std::string(secret_public));
}

TEST_F(RelayFunctions, DevicePublicKeyRefusals) {
  // 63 digits are an odd number and cannot form whole bytes, so decoding fails. The 62 digits of
  // the next check are valid hex for 31 bytes and fail on the length instead.
  EXPECT_EQ(internal_text(call_with_text(device_pubkey, secret.substr(0, 63))), "device key: bad hex");
  EXPECT_EQ(internal_text(call_with_text(device_pubkey, secret.substr(0, 62))), "device key: must be 32 bytes");
}

TEST_F(RelayFunctions, GroupIdsOfAuthKeys) {
  const auto first = success_text(call_with_text(group_id, secret));
  ASSERT_TRUE(first.has_value());
  // The wire function must agree with the relay library called directly on the same key.
  EXPECT_EQ(first, safecore::relay::group_id(*safecore::relay::parse_auth_key(secret)));
  EXPECT_EQ(success_text(call_with_text(group_id, secret)), first);
  EXPECT_NE(success_text(call_with_text(group_id, secret_public)), first);
  // An odd digit count, 31 bytes, a non-hex character and an empty text all give the same message
  // here. A device key, by contrast, has a separate message for the wrong length.
  for (const std::string& bad : {std::string(secret.substr(0, 63)), std::string(secret.substr(0, 62)),
                                 std::string(secret.substr(0, 63)) + "x", std::string()})
    EXPECT_EQ(internal_text(call_with_text(group_id, bad)), "relay auth key: bad hex") << bad;
}

TEST_F(RelayFunctions, RenamedSummaryAndEnvelopeFunctionsAndTheRequestStatus) {
  const Bytes bad_key = call(open_summary, [](Writer& w) {
    w.write_text(secret);
    w.write_text("AQ==");
    w.write_text("12");
  });
  // secret is accepted as an auth key in GroupIdsOfAuthKeys, so the key refused here is the short
  // "12" in the last argument.
  EXPECT_EQ(internal_text(bad_key), "relay auth key: bad hex");
  const Bytes unknown = call(request_envelopes, [](Writer& w) {
    w.write_text(secret);
    w.write_text("no-such-request");
    w.write_count(0);
    w.write_i64(1'900'000'000);
    w.write_text(secret);
  });
  // Both keys are well formed, so the call gets as far as looking up the request and fails there.
  EXPECT_EQ(internal_text(unknown), "no such pending request");
  const Bytes status = call_with_text(request_status, "no-such-request");
  Reader reader(status, OnMalformed::Error);
  ASSERT_EQ(reader.read_u8(), 0) << hex(status);
  safecore::api::relay::RelayRequestStatus decoded;
  gen::decode(reader, decoded);
  ASSERT_TRUE(reader.ok());
  // Asking for the status of an unknown id is not an error: it reads as expired with no value, so
  // a UI that polls after the request is gone gets a final state.
  EXPECT_EQ(decoded.status, "expired");
  EXPECT_FALSE(decoded.value.has_value());
}

// The requesting side's calls in the order the UI makes them, on a locked core.
TEST_F(RelayFunctions, ARelayedRequestsLifeOnALockedCore) {
  const Bytes not_unlocked = {1, 0, 0, 0, 0, 0};
  // With no grant active, the locked core still gives a success reply with a single 0 after the
  // kind byte. The auth key and the history below need the account and are refused.
  EXPECT_EQ(call(active_grant, [](Writer&) {}), (Bytes{0, 0}));
  EXPECT_EQ(call(end_grant_here, [](Writer&) {}), (Bytes{0, 0}));
  EXPECT_EQ(call(auth_key, [](Writer&) {}), not_unlocked);
  EXPECT_EQ(call(desktop_history, [](Writer&) {}), not_unlocked);
  const auto ask = [](Writer& w) {
    w.write_text("GitHub");
    w.write_presence(true);
    w.write_text("password");
    w.write_text("agent");
  };
  const auto id = success_text(call(desktop_ask, ask));
  ASSERT_TRUE(id.has_value());
  // Repeating the same ask returns the id of the request still pending, so asking twice does not
  // create a second one.
  EXPECT_EQ(success_text(call(desktop_ask, ask)), id);
  const Bytes listed = call_with_text(pending, *id);
  Reader reader(listed, OnMalformed::Error);
  ASSERT_EQ(reader.read_u8(), 0);
  // The presence byte of the optional result: 1 means that a record follows, while an unknown id
  // ends with 0 here.
  ASSERT_EQ(reader.read_u8(), 1) << "present";
  safecore::api::relay::RelayPendingDto found;
  gen::decode(reader, found);
  EXPECT_EQ(found, (safecore::api::relay::RelayPendingDto{*id, "GitHub", "password", "agent"}));
  EXPECT_EQ(call_with_text(pending, "nope"), (Bytes{0, 0}));
  // Asking alone starts nothing on the relay, so there is no desktop status for this id yet.
  EXPECT_EQ(call_with_text(desktop_status, *id), (Bytes{0, 0}));
  // The answer has its flag false and both optionals absent, so it carries neither a value nor an
  // error text. The status read afterwards is "failed" with the error filled in as "unknown".
  EXPECT_EQ(call(record_answer,
                 [&](Writer& w) {
                   w.write_text(*id);
                   w.write_presence(false);
                   w.write_bool(false);
                   w.write_presence(false);
                 }),
            (Bytes{0}));
  const Bytes status = call_with_text(request_status, *id);
  Reader status_reader(status, OnMalformed::Error);
  ASSERT_EQ(status_reader.read_u8(), 0);
  safecore::api::relay::RelayRequestStatus decoded;
  gen::decode(status_reader, decoded);
  EXPECT_EQ(decoded.status, "failed");
  EXPECT_EQ(decoded.error, "unknown");
}

TEST_F(RelayFunctions, AnsweringSideRefusalsAndALockedDenial) {
  // The 11 digits cannot form whole bytes. The reply names the key and not the envelope, so the
  // key is checked first.
  EXPECT_EQ(internal_text(call(open_request,
                               [](Writer& w) {
                                 w.write_text(secret.substr(0, 11));
                                 w.write_text("AQ==");
                                 w.write_presence(false);
                               })),
            "device key: bad hex");
  EXPECT_EQ(internal_text(call(open_answer,
                               [](Writer& w) {
                                 w.write_text(secret);
                                 w.write_text("AQ==");
                                 w.write_text("not hex");
                               })),
            "relay auth key: bad hex");
  // The request carries secret_public as the asking side's key. The answer is sealed for that key,
  // which lets the test open it with secret further down.
  safecore::api::relay::RelayRequestDto request{
      1,     "r1",        "agent",      false,        std::nullopt,
      "get", "GitHub",    std::nullopt, std::nullopt, std::string(secret_public),
      5,     std::nullopt};
  // A denial needs nothing from the account, so it succeeds on the locked core and returns a
  // sealed envelope.
  const Bytes denied = call(answer_deny, [&](Writer& w) { gen::encode(w, request); });
  const auto envelope = success_text(denied);
  ASSERT_TRUE(envelope.has_value()) << hex(denied);
  // Opens the envelope as the asking device would, with its own secret key and the auth key. The
  // request id inside ties the denial to "r1".
  auto opened = safecore::relay::open_answer(secret, *envelope, *safecore::relay::parse_auth_key(secret));
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  EXPECT_EQ(opened->decision, "deny");
  EXPECT_EQ(opened->request_id, "r1");
  EXPECT_FALSE(opened->auth.has_value());

  // The answers that need the account fail while locked, before any key is used.
  const Bytes not_unlocked = {1, 0, 0, 0, 0, 0};
  EXPECT_EQ(call(answer_allow, [&](Writer& w) { gen::encode(w, request); }), not_unlocked);
  EXPECT_EQ(call(answer_grant,
                 [&](Writer& w) {
                   gen::encode(w, request);
                   w.write_u32(0);
                 }),
            not_unlocked);
  // The request is a "get", so it is refused for its type even though the core is locked: that
  // check comes before the one for the unlocked account.
  EXPECT_EQ(internal_text(call(answer_ai,
                               [&](Writer& w) {
                                 gen::encode(w, request);
                                 w.write_text("allow_unlock");
                                 w.write_count(0);
                                 w.write_bool(false);
                               })),
            "relay: not an AI pick request");
}

TEST_F(RelayFunctions, AStartForAnUnknownRequestLeavesNoState) {
  // The start replies with success at once, although the request is unknown, because the work
  // happens on a thread of its own.
  EXPECT_EQ(call(desktop_start,
                 [](Writer& w) {
                   w.write_text("https://127.0.0.1:9");
                   w.write_text("token");
                   w.write_text(secret);
                   w.write_text(secret);
                   w.write_text("unknown-request");
                 }),
            (Bytes{0}));
  // Its thread finds no pending request and clears the state it was started with.
  Bytes status;
  // Polls every 10 ms for up to 500 rounds, about five seconds. If the state never clears, the
  // last reply is the one compared and shown below.
  for (int i = 0; i < 500; ++i) {
    status = call_with_text(desktop_status, "unknown-request");
    if (status == Bytes{0, 0}) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status, (Bytes{0, 0}));
}

}  // namespace relay_functions_test
