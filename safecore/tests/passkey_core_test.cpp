// The software authenticator: the text form of keys, the byte layouts of a
// registration and an assertion, and both checked by outside verifiers
// (python3-fido2 reads the attestation, python3-cryptography checks the
// signatures).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/random.hpp"
#include "safecore/passkey/passkey.hpp"
#include "safecore/tests/passkey_checks.hpp"

namespace passkey_core_test {

namespace pk = safecore::passkey;
using Kind = pk::PasskeyError::Kind;

// The error text is read just when generation fails, as gtest evaluates the streamed message on
// failure alone.
pk::PasskeyKey generated(std::int32_t algorithm) {
  auto key = pk::generate(algorithm);
  EXPECT_TRUE(key) << key.error().display();
  return std::move(*key);
}

class PasskeyCore : public ::testing::TestWithParam<std::int32_t> {};

// Runs each TEST_P below twice, once with the EdDSA code and once with the ES256 code.
INSTANTIATE_TEST_SUITE_P(Algorithms, PasskeyCore, ::testing::Values(pk::eddsa_algorithm, pk::es256_algorithm));

TEST_P(PasskeyCore, StoredFormRoundTripsWithoutPadding) {
  const auto key = generated(GetParam());
  const auto stored = pk::to_stored(key);
  // Unpadded base64 needs a character for every 6 bits, rounded up: the 16-byte id takes 128 / 6,
  // so 22, and a 32-byte private key takes 256 / 6, so 43.
  EXPECT_EQ(stored.credential_id_b64.size(), 22u);
  EXPECT_EQ(stored.private_key_b64.size(), 43u);
  EXPECT_EQ(stored.credential_id_b64.find('='), std::string::npos);
  auto back = pk::from_stored(stored);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->credential_id, key.credential_id);
  // EXPECT_TRUE prints just the expression on failure, so no key bytes land in the test log.
  EXPECT_TRUE(back->private_key == key.private_key);
  EXPECT_EQ(back->algorithm, GetParam());
}

TEST_P(PasskeyCore, RegistrationHasTheWebauthnLayout) {
  const auto key = generated(GetParam());
  auto registration = pk::make_registration("example.com", key, 0, false);
  ASSERT_TRUE(registration) << registration.error().display();
  const bool eddsa = GetParam() == pk::eddsa_algorithm;
  const auto& data = registration->auth_data;
  // The credential key starts at offset 71: 32 bytes of relying party hash, 1 of flags, 4 of
  // counter, 16 of zeros, 2 of id length and 16 of id. EdDSA then has a 10-byte head and a 32-byte
  // key, 71 + 42 = 113. ES256 has a second 32-byte coordinate with its own 3-byte head, 35 more,
  // so 148.
  ASSERT_EQ(data.size(), eddsa ? 113u : 148u);
  // This is the assertion's flag byte 0x19 with 0x40 added, the WebAuthn bit that says credential
  // data follows.
  EXPECT_EQ(data[32], 0x59);
  for (std::size_t i = 37; i < 53; ++i) EXPECT_EQ(data[i], 0) << i;
  // The id length is big-endian: 0x0010 is 16, the size from_stored insists on too.
  EXPECT_EQ(data[53], 0x00);
  EXPECT_EQ(data[54], 0x10);
  EXPECT_TRUE(std::equal(key.credential_id.begin(), key.credential_id.end(), data.begin() + 55));
  const std::vector<std::uint8_t> cose_head =
      eddsa ? std::vector<std::uint8_t>{0xA4, 0x01, 0x01, 0x03, 0x27, 0x20, 0x06, 0x21, 0x58, 0x20}
            : std::vector<std::uint8_t>{0xA5, 0x01, 0x02, 0x03, 0x26, 0x20, 0x01, 0x21, 0x58, 0x20};
  EXPECT_TRUE(std::equal(cose_head.begin(), cose_head.end(), data.begin() + 71));
  const auto& attestation = registration->attestation_object;
  // The wrapping adds 30 bytes for both algorithms: 143 - 113 and 178 - 148.
  EXPECT_EQ(attestation.size(), eddsa ? 143u : 178u);
  const std::vector<std::uint8_t> head = {0xA3, 0x63, 0x66, 0x6D, 0x74, 0x64, 0x6E, 0x6F, 0x6E, 0x65};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), attestation.begin()));
}

TEST_P(PasskeyCore, OutsideVerifiersAcceptRegistrationAndAssertion) {
  const auto key = generated(GetParam());
  auto registration = pk::make_registration("example.com", key, 0, false);
  ASSERT_TRUE(registration);
  const std::string client_data = R"({"type":"webauthn.get","challenge":"abc","origin":"https://example.com"})";
  // A view into client_data, which has to outlive it; the same bytes are signed here and passed to
  // the verifiers below.
  const auto client_bytes = std::span(reinterpret_cast<const std::uint8_t*>(client_data.data()), client_data.size());
  auto assertion = pk::make_assertion("example.com", key, client_bytes, 0, false);
  ASSERT_TRUE(assertion) << assertion.error().display();
  // An assertion carries no credential data, so it ends after hash, flags and counter: 32 + 1 + 4
  // = 37.
  ASSERT_EQ(assertion->auth_data.size(), 37u);
  const std::vector<std::uint8_t> tail = {0x19, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), assertion->auth_data.begin() + 32));
  // All six parameters are strings, so the compiler can't catch a swap; the order has to match the
  // script's. The authenticator data passed is the assertion's, since that is what was signed; the
  // registration's travels inside the attestation object.
  const std::string verdict = safecore::test::check_passkey_with_outside_tools(
      "example.com", pk::b64_encode(registration->attestation_object), pk::b64_encode(assertion->auth_data),
      pk::b64_encode(assertion->signature), pk::b64_encode(client_bytes), pk::b64_encode(key.credential_id));
  EXPECT_EQ(verdict, "ok");
}

// Ed25519 derives its nonce from the key and the message, so equal input gives equal signatures.
// The counter is 0 in both calls; a different one would change the signed bytes. ECDSA makes no
// such promise in general, so ES256 is left out.
TEST(PasskeyCoreRules, EddsaAssertionsAreDeterministic) {
  const auto key = generated(pk::eddsa_algorithm);
  const std::array<std::uint8_t, 3> client{1, 2, 3};
  auto a = pk::make_assertion("example.com", key, client, 0, false);
  auto b = pk::make_assertion("example.com", key, client, 0, false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->signature, b->signature);
  EXPECT_EQ(a->signature.size(), 64u);
}

TEST(PasskeyCoreRules, StoredFormsThatDoNotDecode) {
  const auto key = generated(pk::eddsa_algorithm);
  const auto good = pk::to_stored(key);
  std::string url_safe = good.credential_id_b64;
  // '-' belongs to the URL-safe base64 alphabet and is refused by the standard one; its character
  // code is the 45 in the expected message.
  url_safe[0] = '-';
  const std::array<std::uint8_t, 15> short_id{};
  struct Case {
    std::string credential_id;
    std::string private_key;
    std::int32_t algorithm;
    std::string message_start;
  };
  // Each case spoils one part of a form that otherwise decodes. Faults in the credential id are
  // also reported as "invalid private key", so that prefix doesn't tell which field was bad. The
  // 15-byte id is well-formed base64 and is stopped by the length check.
  const std::vector<Case> cases = {
      {url_safe, std::string(good.private_key_b64.view()), -8,
       "invalid private key: base64: Invalid symbol 45, offset 0."},
      {good.credential_id_b64 + "==", std::string(good.private_key_b64.view()), -8, "invalid private key: base64: "},
      {pk::b64_encode(short_id), std::string(good.private_key_b64.view()), -8,
       "invalid private key: credential id must be 16 bytes, got 15"},
      {good.credential_id_b64, pk::b64_encode(std::array<std::uint8_t, 32>{}), -7,
       "invalid private key: invalid P-256 scalar"},
      {good.credential_id_b64, std::string(good.private_key_b64.view()), -257,
       "invalid algorithm code -257 (only EdDSA -8 / ES256 -7 supported)"},
  };
  for (const auto& c : cases) {
    auto decoded = pk::from_stored(pk::StoredPasskey{c.credential_id, base::SecretString(c.private_key), c.algorithm});
    ASSERT_FALSE(decoded) << c.message_start;
    EXPECT_TRUE(decoded.error().display().starts_with(c.message_start)) << decoded.error().display();
  }
  // Zero bytes are a valid Ed25519 seed.
  EXPECT_TRUE(pk::from_stored(pk::StoredPasskey{
      good.credential_id_b64, base::SecretString(pk::b64_encode(std::array<std::uint8_t, 32>{})), -8}));
}

TEST(PasskeyCoreRules, GenerateRefusesOtherAlgorithmsAndReportsRandomFailure) {
  auto refused = pk::generate(-257);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::invalid_algorithm);
  EXPECT_EQ(refused.error().algorithm, -257);
  // Random numbers fail from here to the end of the test. The algorithm is a supported one this
  // time, so the error must come from the random source.
  base::testing::ScopedRandomFailure no_random;
  auto failed = pk::generate(-8);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Kind::rand);
  EXPECT_TRUE(failed.error().display().starts_with("rand failure: "));
}

// An empty text means no fault. "AAA" holds 18 bits, two bytes and 2 spare zero bits. "AB" holds
// 12, one byte and 4 spare bits that aren't zero, so its last symbol is refused. Five characters
// leave a lone one, whose 6 bits can't fill a byte. The symbol numbers are character codes: 42 is
// '*' and 66 is 'B'.
TEST(PasskeyCoreRules, DecoderFaultTexts) {
  EXPECT_EQ(pk::b64_fault("AAA"), "");
  EXPECT_EQ(pk::b64_fault("AA*A"), "Invalid symbol 42, offset 2.");
  EXPECT_EQ(pk::b64_fault("AAAAA"), "Invalid input length: 5");
  EXPECT_EQ(pk::b64_fault("AB"), "Invalid last symbol 66, offset 1.");
  EXPECT_EQ(pk::b64_fault("AA=="), "Invalid padding");
}

}  // namespace passkey_core_test
