// The relay's key functions through the real dispatcher over the generated
// wire table: 137 (device public key), 139 (new device key pair) and 140
// (relay group id), with the argument and reply bytes of the UI.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "generated/safecore/api/relay/records.hpp"
#include "generated/safecore/bridge/generated/codec.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace relay_functions_test {

namespace gen = safecore::bridge::generated;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using safecore::bridge::test::ReplyCollector;

constexpr std::int32_t device_pubkey = 137;
constexpr std::int32_t generate_device_key = 139;
constexpr std::int32_t group_id = 140;
constexpr std::int32_t internal_tag = 14;
constexpr std::string_view secret = "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4";
constexpr std::string_view secret_public = "1c9fd88f45606d932a80c71824ae151d15d73e77de38e8e000852e614fae7019";

class RelayFunctions : public ::testing::Test {
 protected:
  void SetUp() override { bridgegen_test::collect_replies(); }
  Bytes call(std::int32_t number, const std::function<void(Writer&)>& encode) {
    return bridgegen_test::call_on_port(number, next_port_++, encode);
  }
  Bytes call_with_text(std::int32_t number, std::string_view text) {
    return call(number, [text](Writer& w) { w.write_text(text); });
  }
  std::int64_t next_port_ = 13700;
};

// The text of a success reply, or of an Internal error reply.
std::optional<std::string> reply_text(const Bytes& reply, std::uint8_t kind) {
  Reader reader(reply, OnMalformed::Error);
  if (reader.read_u8() != kind) return std::nullopt;
  if (kind == 1 && reader.read_i32() != internal_tag) return std::nullopt;
  std::string text = reader.read_text();
  if (!reader.ok() || reader.remaining() != 0) return std::nullopt;
  return text;
}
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
  EXPECT_EQ(success_text(call_with_text(device_pubkey, pair.secret_key.view())), pair.public_key);
  EXPECT_EQ(success_text(call_with_text(device_pubkey, secret)), std::string(secret_public));
}

TEST_F(RelayFunctions, DevicePublicKeyRefusals) {
  EXPECT_EQ(internal_text(call_with_text(device_pubkey, secret.substr(0, 63))), "device key: bad hex");
  EXPECT_EQ(internal_text(call_with_text(device_pubkey, secret.substr(0, 62))), "device key: must be 32 bytes");
}

TEST_F(RelayFunctions, GroupIdsOfAuthKeys) {
  const auto first = success_text(call_with_text(group_id, secret));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first, safecore::relay::group_id(*safecore::relay::parse_auth_key(secret)));
  EXPECT_EQ(success_text(call_with_text(group_id, secret)), first);
  EXPECT_NE(success_text(call_with_text(group_id, secret_public)), first);
  for (const std::string& bad : {std::string(secret.substr(0, 63)), std::string(secret.substr(0, 62)),
                                 std::string(secret.substr(0, 63)) + "x", std::string()})
    EXPECT_EQ(internal_text(call_with_text(group_id, bad)), "relay auth key: bad hex") << bad;
}

}  // namespace relay_functions_test
