// Device keys, key texts and envelopes: the texts of every refusal, and the
// auth code checks on opening.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "base/random.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/relay/relay_test_support.hpp"

namespace relay_envelopes_test {

namespace relay = safecore::relay;
namespace support = relay_test_support;

// Selects which parser a row of the key table goes through, so that one table can compare the
// refusals of all three.
enum class KeyKind { device, pubkey, auth };

// The error text of parsing `text` as a key of that kind; empty on success.
std::string parse_error(KeyKind kind, std::string_view text) {
  switch (kind) {
    case KeyKind::device: {
      auto r = relay::parse_device_key(text);
      return r ? "" : r.error().text;
    }
    case KeyKind::pubkey: {
      auto r = relay::parse_public_key(text);
      return r ? "" : r.error().text;
    }
    case KeyKind::auth: {
      auto r = relay::parse_auth_key(text);
      return r ? "" : r.error().text;
    }
  }
  // Reached only by a value outside the enum. The text matches no expected error, so such a row
  // fails. With no default case, compilers can warn when an enumerator is added but not handled.
  return "?";
}

// The cast to unsigned char is required: `std::toupper` is undefined for negative values, which a
// plain char may hold.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

TEST(RelayKeys, KeyTextsAndTheirRefusals) {
  // Any 64 hex digits will do for the three parsers, since the table tests the form of the text
  // and not the role of the key.
  const std::string key(support::desktop_secret);
  struct Case {
    KeyKind kind;
    std::string text;
    std::string error;
  };
  // 63 digits are half a byte short and so bad hex, while 62 digits are 31 whole bytes and fail on
  // length. The auth key parser reports both as bad hex. An empty text is valid hex of zero bytes,
  // so it too fails on length. Upper case is accepted, but white space and a "0x" prefix are not.
  // Those two rows keep 64 characters, so only the characters can be at fault.
  const std::vector<Case> cases{
      {KeyKind::device, key.substr(0, 63), "device key: bad hex"},
      {KeyKind::pubkey, key.substr(0, 63), "pubkey: bad hex"},
      {KeyKind::auth, key.substr(0, 63), "relay auth key: bad hex"},
      {KeyKind::device, key.substr(0, 62), "device key: must be 32 bytes"},
      {KeyKind::pubkey, key.substr(0, 62), "pubkey: must be 32 bytes"},
      {KeyKind::auth, key.substr(0, 62), "relay auth key: bad hex"},
      {KeyKind::device, key + "00", "device key: must be 32 bytes"},
      {KeyKind::device, upper(key), ""},
      {KeyKind::pubkey, upper(key), ""},
      {KeyKind::auth, upper(key), ""},
      {KeyKind::device, key + "\n", "device key: bad hex"},
      {KeyKind::pubkey, key + "\n", "pubkey: bad hex"},
      {KeyKind::auth, " " + key.substr(1), "relay auth key: bad hex"},
      {KeyKind::pubkey, "0x" + key.substr(2), "pubkey: bad hex"},
      {KeyKind::device, key.substr(0, 63) + "g", "device key: bad hex"},
      {KeyKind::device, "", "device key: must be 32 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.kind, c.text), c.error) << c.text;
}

TEST(RelayKeys, DevicePairsAndGroupIds) {
  auto pair = relay::generate_device_key();
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->secret_hex.size(), 64U);
  EXPECT_EQ(*relay::device_public_key_hex(pair->secret_hex.view()), pair->public_hex);
  // The case of the secret's digits must not matter, but the public key is compared as text and
  // has to come out in the same form.
  EXPECT_EQ(*relay::device_public_key_hex(upper(pair->secret_hex.view())), pair->public_hex);
  EXPECT_NE(relay::generate_device_key()->public_hex, pair->public_hex);

  const std::string group = relay::group_id(support::auth_key());
  EXPECT_EQ(group.size(), 64U);
  EXPECT_EQ(relay::group_id(*relay::parse_auth_key(upper(support::auth_key_hex))), group);
  EXPECT_NE(relay::group_id(*relay::parse_auth_key(support::other_auth_key_hex)), group);
  // The group id is the keyed hash of this fixed label, so devices with the same auth key arrive
  // at the same id without exchanging it. Changing the label would give existing groups new ids.
  EXPECT_EQ(group, relay::hmac_hex(support::auth_key(), std::string_view("orbalen/rgroup/v1")));
}

TEST(RelayKeys, RandomFailureIsAnError) {
  // Random bytes fail while this object lives, so it has to be declared before the call. The
  // failure must come back as an error and never as a key made from unfilled bytes.
  base::testing::ScopedRandomFailure failing;
  auto pair = relay::generate_device_key();
  ASSERT_FALSE(pair.has_value());
  EXPECT_EQ(pair.error().text, "device key: random source failed");
}

TEST(RelayKeys, InboxPublicKeyFile) {
  safecore::test::TempDir dir("orbalen-relay-inbox");
  // Has to be set before the calls below, since both paths are derived from this variable.
  safecore::test::ScopedEnv data("ORBALEN_DATA_DIR", dir.path().c_str());
  const auto folder = dir / "orbalen" / "ai-inbox";
  EXPECT_EQ(relay::summary_dir(), folder / "relay-summary");
  EXPECT_FALSE(relay::inbox_public_key().has_value());  // no file
  std::filesystem::create_directories(folder);
  const std::string key = support::phone_public();
  // Unlike the key parsers, the file reader ignores white space around the key, including a
  // Windows line end. Cutting two digits leaves 31 bytes, which is refused, as is an empty file.
  for (const auto& [text, valid] : std::vector<std::pair<std::string, bool>>{{key + "\n", true},
                                                                             {"  " + upper(key) + "\r\n", true},
                                                                             {key.substr(2), false},
                                                                             {"not hex", false},
                                                                             {"", false}}) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is read. Binary mode keeps "\r\n" unchanged, and truncation removes the previous row.
    std::ofstream(folder / "pubkey.hex", std::ios::binary | std::ios::trunc) << text;
    const auto read = relay::inbox_public_key();
    ASSERT_EQ(read.has_value(), valid) << text;
    if (valid) {
      EXPECT_EQ(base::hex_encode(*read), key);
    }
  }
}

// A record text sealed to the desktop as any device could seal it.
std::string seal_raw(std::string_view text) {
  auto key = relay::parse_public_key(support::desktop_public());
  auto blob = crypto_core::seal_to_public_key(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), *key);
  return base::base64_encode(*blob, base::Base64Form::standard_padded);
}

// Opens with the desktop's secret and the shared auth key, so a row fails only through its
// envelope. Empty means that it opened.
std::string open_error(std::string_view envelope) {
  auto opened = relay::open_answer(support::desktop_secret, envelope, support::auth_key());
  return opened ? "" : opened.error().text;
}

// The auth field stays empty, so a caller can have `seal_answer` sign it by passing a key, leave
// it unsigned, or fill in a code of its own.
relay::AnswerPlain item_answer(std::string_view password = "hunter2") {
  relay::AnswerPlain answer;
  answer.v = 1;
  answer.request_id = "r1";
  answer.decision = "allow";
  base::json::Object item;
  item.insert_or_assign("password", base::json::Value(password));
  answer.item = base::json::Value(std::move(item));
  return answer;
}

// An unsigned allowing answer whose envelope needs "=" padding.
std::string padded_envelope() {
  std::string password = "hunter2";
  for (;;) {
    std::string sealed = *relay::seal_answer(support::desktop_public(), item_answer(password), nullptr);
    if (sealed.back() == '=') return sealed;
    // Base64 needs no padding when the length is a multiple of 3. Lengthening the password moves
    // the sealed length off such a multiple, so the loop ends after a few rounds at most.
    password += 'x';
  }
}

TEST(RelayEnvelopes, OpeningRefusals) {
  const std::string sealed = padded_envelope();
  std::string unpadded = sealed;
  while (unpadded.back() == '=') unpadded.pop_back();

  auto blob = *base::base64_decode(sealed, base::Base64Form::standard_padded);
  // Only the first byte changes. The result is still valid base64, so it must be refused on
  // opening and not on decoding.
  blob[0] = 2;
  const std::string wrong_format = base::base64_encode(blob, base::Base64Form::standard_padded);
  const std::string short_blob =
      base::base64_encode(std::vector<std::uint8_t>(48, 1), base::Base64Form::standard_padded);

  relay::AnswerPlain upper_auth = item_answer();
  // The code itself is correct, and only its letters are upper case. The refusal shows that codes
  // are compared as exact text, unlike keys, where case does not matter.
  upper_auth.auth = upper(relay::hmac_hex(support::auth_key(), relay::answer_auth_text(upper_auth).as_bytes()));
  relay::AnswerPlain denial = item_answer();
  denial.decision = "deny";
  denial.item.reset();

  struct Case {
    std::string name;
    std::string envelope;
    std::string error;
  };
  // The rows follow the steps of opening: base64, unsealing, JSON, then the auth code. In "AB=="
  // the B is 000001 in binary; one byte uses its top two bits, and the remaining 0001 should be
  // zero, so the text is refused. A denial opens without a code, because only an allowing answer
  // must prove where it comes from.
  const std::vector<Case> cases{
      {"missing padding", unpadded, "envelope: bad base64"},
      {"not base64", "!!!!", "envelope: bad base64"},
      {"non-zero unused bits", "AB==", "envelope: bad base64"},
      {"another format byte", wrong_format, "envelope: cannot open"},
      {"48 bytes", short_blob, "envelope: cannot open"},
      {"for another device", *relay::seal_answer(support::phone_public(), item_answer(), nullptr),
       "envelope: cannot open"},
      {"not JSON", seal_raw("not json"), "envelope json: "},
      {"an allowing answer without auth", sealed, "relay_unauthenticated"},
      {"an upper-case auth", seal_raw(relay::write_answer(upper_auth).view()), "relay_unauthenticated"},
      {"a denial without auth", *relay::seal_answer(support::desktop_public(), denial, nullptr), ""},
  };
  for (const auto& c : cases) {
    const std::string error = open_error(c.envelope);
    // The rest of this message comes from the JSON parser, so only the start is compared.
    if (c.error == "envelope json: ")
      EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
    else
      EXPECT_EQ(error, c.error) << c.name;
  }
  // "beef" is good hex but only 2 bytes. The envelope would be refused as well for its missing
  // code, so this also shows that the device key is checked first.
  EXPECT_EQ(relay::open_answer("beef", sealed, support::auth_key()).error().text, "device key: must be 32 bytes");
}

TEST(RelayEnvelopes, SummaryWithoutAuthIsRefused) {
  relay::SummaryPlain summary{1, "r9", "agent", {"GitHub"}, "expired", std::nullopt};
  const std::string unsigned_summary = seal_raw(relay::write_summary(summary).view());
  EXPECT_EQ(relay::open_summary(support::desktop_secret, unsigned_summary, support::auth_key()).error().text,
            "relay_unauthenticated");
  // Computed while the summary is otherwise complete. A field changed after this line would no
  // longer match the code.
  summary.auth = relay::hmac_hex(support::auth_key(), relay::summary_auth_text(summary));
  const std::string signed_summary = seal_raw(relay::write_summary(summary).view());
  auto opened = relay::open_summary(support::desktop_secret, signed_summary, support::auth_key());
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  EXPECT_EQ(*opened, summary);
}

// Each sealing uses fresh randomness, so equal envelopes would be a fault. The opened answers
// match in full, auth code included, since the code depends only on the key and the content.
TEST(RelayEnvelopes, AnswersSealTwiceDifferentlyAndOpenAlike) {
  const auto key = support::auth_key();
  const std::string first = *relay::seal_answer(support::desktop_public(), item_answer(), &key);
  const std::string second = *relay::seal_answer(support::desktop_public(), item_answer(), &key);
  EXPECT_NE(first, second);
  auto a = relay::open_answer(support::desktop_secret, first, key);
  auto b = relay::open_answer(support::desktop_secret, second, key);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(relay::write_answer(*a).view(), relay::write_answer(*b).view());
  EXPECT_EQ(*a->item, *item_answer().item);
  EXPECT_EQ(relay::seal_answer("00", item_answer(), &key).error().text, "pubkey: must be 32 bytes");
}

relay::RelayPending pending() {
  relay::RelayPending p;
  p.id = "0190a0b0c0d07e0f8a1b2c3d4e5f6071";
  p.kind = "get";
  p.selector = "GitHub";
  p.client = "cli";
  return p;
}

TEST(RelayEnvelopes, RequestsForEveryPeerOrNone) {
  const auto key = support::auth_key();
  // No peers is a success with an empty list, not an error, so the caller has to handle that case
  // itself.
  EXPECT_TRUE(relay::seal_request(support::desktop_secret, pending(), {}, 100, key)->empty());
  // The first peer is fine and the second is not, yet no envelope is returned at all. A caller
  // never has to deal with a partly sealed list.
  const std::vector<relay::Peer> bad_second{{"a", support::phone_public()}, {"b", "zz"}};
  EXPECT_EQ(relay::seal_request(support::desktop_secret, pending(), bad_second, 100, key).error().text,
            "pubkey: bad hex");
  // Both the secret and the second peer are bad here, and the error names the secret, so that is
  // checked before any peer.
  EXPECT_EQ(relay::seal_request("00", pending(), bad_second, 100, key).error().text, "device key: must be 32 bytes");

  // Both peers get the desktop's own public key, so that the test can open the results with the
  // secret it has. The envelopes still differ, although key and content are the same.
  const std::vector<relay::Peer> peers{{"a", support::desktop_public()}, {"b", support::desktop_public()}};
  auto sealed = relay::seal_request(support::desktop_secret, pending(), peers, 100, key);
  ASSERT_TRUE(sealed.has_value());
  ASSERT_EQ(sealed->size(), 2U);
  EXPECT_EQ((*sealed)[0].device_id, "a");
  EXPECT_NE((*sealed)[0].envelope, (*sealed)[1].envelope);
  auto opened = relay::open_request(support::desktop_secret, (*sealed)[1].envelope);
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  EXPECT_EQ(opened->v, 1);
  EXPECT_TRUE(relay::verify_request_auth(*opened, key).has_value());
  EXPECT_FALSE(relay::verify_request_auth(*opened, *relay::parse_auth_key(support::other_auth_key_hex)));

  auto changed = *opened;
  // The auth code covers the selector, so a request altered after signing no longer verifies.
  changed.selector = "AWS";
  EXPECT_EQ(relay::verify_request_auth(changed, key).error().text, "relay_unauthenticated");
  auto unsigned_request = *opened;
  unsigned_request.auth.reset();
  // Opening a request succeeds without an auth code, unlike opening an allowing answer or a
  // summary. Whoever opens one must call `verify_request_auth` before relying on its content.
  auto reopened = relay::open_request(support::desktop_secret, seal_raw(relay::write_request(unsigned_request).view()));
  ASSERT_TRUE(reopened.has_value()) << "opening checks no auth code";
  EXPECT_EQ(relay::verify_request_auth(*reopened, key).error().text, "relay_unauthenticated");
}

}  // namespace relay_envelopes_test
