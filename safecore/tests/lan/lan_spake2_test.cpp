// Our SPAKE2 against python-spake2 0.8 (Debian's python3-spake2): the
// blinding points, and known answers with both scalars fixed, each
// implementation on either side.
#include <gtest/gtest.h>

#include "safecore/tests/lan/lan_test_support.hpp"

namespace lan_spake2_test {

namespace lan = safecore::lan_sync;
using lan_test_support::peer_script;
using lan_test_support::run;
using lan_test_support::trim;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::array<std::uint8_t, 32> scalar_from(std::uint8_t seed) {
  std::array<std::uint8_t, 32> wide{};
  for (std::size_t i = 0; i < 31; ++i) wide[i] = static_cast<std::uint8_t>(seed * 7 + i * 13);
  wide[31] = 0x05;  // below the group order
  return wide;
}

TEST(LanSpake2, BlindingPointsArePythonSpake2s) {
  auto printed = run(peer_script() + " params");
  ASSERT_EQ(printed.status, 0);
  EXPECT_EQ(printed.output,
            base::hex_encode(lan::spake2_point_m) + "\n" + base::hex_encode(lan::spake2_point_n) + "\n");
}

TEST(LanSpake2, KnownAnswersAgainstPythonOnEitherSide) {
  for (const lan::Spake2Side ours : {lan::Spake2Side::a, lan::Spake2Side::b}) {
    const auto our_scalar = scalar_from(1);
    const auto their_scalar = scalar_from(2);
    const lan::Spake2 local(ours, bytes_of("042917"), lan::spake2_identity_client, lan::spake2_identity_server,
                            our_scalar);
    const std::string their_side = ours == lan::Spake2Side::a ? "B" : "A";
    auto peer = run("echo " + base::hex_encode(local.message()) + " | " + peer_script() + " kat " + their_side +
                    " 042917 " + base::hex_encode(their_scalar));
    ASSERT_EQ(peer.status, 0) << peer.output;
    const std::string their_message = peer.output.substr(0, peer.output.find('\n'));
    const std::string their_key = trim(peer.output.substr(peer.output.find('\n') + 1));
    auto message_bytes = base::hex_decode(their_message);
    ASSERT_TRUE(message_bytes);
    auto key = local.finish(*message_bytes);
    ASSERT_TRUE(key);
    EXPECT_EQ(base::hex_encode(key->bytes()), their_key);
    // The same fixed scalars give the same messages on our side too.
    const lan::Spake2 mirror(ours == lan::Spake2Side::a ? lan::Spake2Side::b : lan::Spake2Side::a, bytes_of("042917"),
                             lan::spake2_identity_client, lan::spake2_identity_server, their_scalar);
    EXPECT_EQ(base::hex_encode(mirror.message()), their_message);
  }
}

TEST(LanSpake2, WrongCodesDisagreeAndBadMessagesAreRefused) {
  const lan::Spake2 a(lan::Spake2Side::a, bytes_of("111111"), lan::spake2_identity_client, lan::spake2_identity_server);
  const lan::Spake2 b(lan::Spake2Side::b, bytes_of("111111"), lan::spake2_identity_client, lan::spake2_identity_server);
  const lan::Spake2 wrong(lan::Spake2Side::b, bytes_of("222222"), lan::spake2_identity_client,
                          lan::spake2_identity_server);
  auto ka = a.finish(b.message());
  auto kb = b.finish(a.message());
  ASSERT_TRUE(ka && kb);
  EXPECT_TRUE(*ka == *kb);
  auto kw = wrong.finish(a.message());
  ASSERT_TRUE(kw);
  EXPECT_FALSE(*kw == *ka);
  // Reflection, the wrong side byte, a short message, a point of small order.
  EXPECT_EQ(a.finish(a.message()).error(), lan::Spake2Error::bad_message);
  lan::Spake2Message reflected = a.message();
  reflected[0] = 'B';
  EXPECT_EQ(a.finish(reflected).error(), lan::Spake2Error::reflected);
  EXPECT_EQ(a.finish(std::span(b.message()).first(32)).error(), lan::Spake2Error::bad_message);
  lan::Spake2Message identity{};
  identity[0] = 'B';
  identity[1] = 1;
  EXPECT_EQ(a.finish(identity).error(), lan::Spake2Error::bad_message);
}

TEST(LanPairingProtocol, CodesPasswordsAndConfirmations) {
  EXPECT_EQ(lan::pairing_code_text(1'000'042), "000042");
  for (int i = 0; i < 50; ++i) {
    const auto code = lan::new_random_pairing_code();
    ASSERT_EQ(code.size(), 6u);
    for (char c : code) EXPECT_TRUE(c >= '0' && c <= '9');
  }
  EXPECT_EQ(lan::pairing_password(" \t042917\xE3\x80\x80\n"), "042917");
  EXPECT_EQ(lan::pairing_password("\xC2\xA0"
                                  "12 34"),
            "12 34");
  base::SecretKey32 key;
  const auto lower = lan::pair_confirmation(key, lan::confirm_label_client, "ab12");
  EXPECT_EQ(lower, lan::pair_confirmation(key, lan::confirm_label_client, "AB12"));
  EXPECT_NE(lower, lan::pair_confirmation(key, lan::confirm_label_server, "ab12"));
}

}  // namespace lan_spake2_test
