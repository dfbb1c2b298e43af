#include "crypto_core/sealing.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace sealing_test {

using test::decrypt_text;

std::vector<std::uint8_t> plain(const base::SecretBytes& b) { return {b.begin(), b.end()}; }

X25519KeyPair new_pair() {
  auto secret = random_key32();
  return x25519_keypair_from_secret(*secret);
}

TEST(Sealing, RoundTripAndLayout) {
  const auto pair = new_pair();
  const auto message = test::bytes_of("sealed for the phone");
  auto envelope = seal_to_public_key(message, pair.public_key);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->size(), message.size() + 49);
  EXPECT_EQ((*envelope)[0], 0x01);
  auto opened = open_sealed(*envelope, pair.secret);
  ASSERT_TRUE(opened);
  EXPECT_EQ(plain(*opened), message);
}

TEST(Sealing, EmptyPlaintextAndShortEnvelopes) {
  const auto pair = new_pair();
  auto envelope = seal_to_public_key({}, pair.public_key);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->size(), 49u);
  auto opened = open_sealed(*envelope, pair.secret);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
  const std::vector<std::uint8_t> short_envelope(envelope->begin(), envelope->begin() + 48);
  EXPECT_CRYPTO_ERROR(open_sealed(short_envelope, pair.secret), decrypt_text);
  EXPECT_CRYPTO_ERROR(open_sealed({}, pair.secret), decrypt_text);
}

TEST(Sealing, FormatByteAndTampering) {
  const auto pair = new_pair();
  auto envelope = seal_to_public_key(test::bytes_of("abc"), pair.public_key);
  ASSERT_TRUE(envelope);
  for (std::uint8_t format : {0x00, 0x02}) {
    auto changed = *envelope;
    changed[0] = format;
    EXPECT_CRYPTO_ERROR(open_sealed(changed, pair.secret), decrypt_text);
  }
  for (std::size_t i = 1; i < envelope->size(); ++i) {
    auto changed = *envelope;
    changed[i] ^= 0x04;
    EXPECT_CRYPTO_ERROR(open_sealed(changed, pair.secret), decrypt_text) << i;
  }
  EXPECT_CRYPTO_ERROR(open_sealed(*envelope, new_pair().secret), decrypt_text);
}

TEST(Sealing, FreshEphemeralEveryTime) {
  const auto pair = new_pair();
  auto a = seal_to_public_key(test::bytes_of("same"), pair.public_key);
  auto b = seal_to_public_key(test::bytes_of("same"), pair.public_key);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(open_sealed(*a, pair.secret));
  EXPECT_TRUE(open_sealed(*b, pair.secret));
}

TEST(Sealing, SmallOrderRecipientIsEncrypt) {
  EXPECT_CRYPTO_ERROR(seal_to_public_key(test::bytes_of("x"), X25519PublicKey{}), "encrypt failed");
  X25519PublicKey one{1};  // u = 1 has order 4
  EXPECT_CRYPTO_ERROR(seal_to_public_key(test::bytes_of("x"), one), "encrypt failed");
}

TEST(Sealing, SmallOrderEphemeralIsDecrypt) {
  const auto pair = new_pair();
  std::vector<std::uint8_t> envelope(60, 0);
  envelope[0] = 0x01;  // ephemeral key all zero
  EXPECT_CRYPTO_ERROR(open_sealed(envelope, pair.secret), decrypt_text);
}

TEST(Sealing, LibsodiumOpensOurs) {
  ASSERT_GE(sodium_init(), 0);
  const auto pair = new_pair();
  const auto message = test::bytes_of("interoperable");
  auto envelope = seal_to_public_key(message, pair.public_key);
  ASSERT_TRUE(envelope);
  std::vector<std::uint8_t> opened(message.size());
  ASSERT_EQ(crypto_box_seal_open(opened.data(), envelope->data() + 1, envelope->size() - 1, pair.public_key.data(),
                                 pair.secret.data()),
            0);
  EXPECT_EQ(opened, message);
}

TEST(Sealing, WeOpenLibsodiums) {
  ASSERT_GE(sodium_init(), 0);
  const auto pair = new_pair();
  for (std::size_t length : {0u, 1u, 32u, 1000u}) {
    std::vector<std::uint8_t> message(length, 0x5c);
    std::vector<std::uint8_t> envelope(1 + crypto_box_SEALBYTES + length);
    envelope[0] = 0x01;
    ASSERT_EQ(crypto_box_seal(envelope.data() + 1, message.data(), message.size(), pair.public_key.data()), 0);
    auto opened = open_sealed(envelope, pair.secret);
    ASSERT_TRUE(opened) << length;
    EXPECT_EQ(plain(*opened), message);
  }
}

TEST(Sealing, BytesAreExactlyTheSealedBoxConstruction) {
  // crypto_box_seal is epk || crypto_box_easy(m, blake2b-24(epk || pk), pk, esk).
  ASSERT_GE(sodium_init(), 0);
  const auto recipient = new_pair();
  const auto ephemeral = new_pair();
  const auto message = test::bytes_of("byte for byte");
  auto ours = detail::seal_with_ephemeral(message, recipient.public_key, ephemeral.secret);
  ASSERT_TRUE(ours);

  std::array<std::uint8_t, 24> nonce{};
  std::array<std::uint8_t, 64> keys{};
  std::copy(ephemeral.public_key.begin(), ephemeral.public_key.end(), keys.begin());
  std::copy(recipient.public_key.begin(), recipient.public_key.end(), keys.begin() + 32);
  crypto_generichash(nonce.data(), nonce.size(), keys.data(), keys.size(), nullptr, 0);
  std::vector<std::uint8_t> expected = {0x01};
  expected.insert(expected.end(), ephemeral.public_key.begin(), ephemeral.public_key.end());
  std::vector<std::uint8_t> boxed(message.size() + crypto_box_MACBYTES);
  ASSERT_EQ(crypto_box_easy(boxed.data(), message.data(), message.size(), nonce.data(), recipient.public_key.data(),
                            ephemeral.secret.data()),
            0);
  expected.insert(expected.end(), boxed.begin(), boxed.end());
  EXPECT_EQ(*ours, expected);
}

TEST(Sealing, KeyEnvelopes) {
  const auto pair = new_pair();
  auto key = random_key32();
  ASSERT_TRUE(key);
  auto envelope = seal_key_to_member(*key, pair.public_key);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->size(), 81u);
  auto opened = open_key_from_member(*envelope, pair.secret);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(*opened == *key);
  for (std::size_t length : {31u, 33u}) {
    auto wrong_length = seal_to_public_key(std::vector<std::uint8_t>(length, 1), pair.public_key);
    ASSERT_TRUE(wrong_length);
    EXPECT_CRYPTO_ERROR(open_key_from_member(*wrong_length, pair.secret), decrypt_text);
  }
}

TEST(Sealing, SharedVaultKeyForMembers) {
  const X25519KeyPair members[] = {new_pair(), new_pair(), new_pair()};
  const std::vector<X25519PublicKey> publics = {members[0].public_key, members[1].public_key, members[2].public_key};
  auto fresh = new_shared_vault_key_for_member(publics);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(fresh->sealed.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fresh->sealed[i].size(), 81u);
    auto opened = open_shared_vault_key(fresh->sealed[i], members[i].secret);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(*opened == fresh->key);
  }
  EXPECT_NE(fresh->sealed[0], fresh->sealed[1]);
  EXPECT_CRYPTO_ERROR(open_shared_vault_key(fresh->sealed[0], members[1].secret), decrypt_text);

  auto none = new_shared_vault_key_for_member({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->sealed.empty());
  const std::vector<X25519PublicKey> with_bad = {members[0].public_key, X25519PublicKey{}};
  EXPECT_CRYPTO_ERROR(new_shared_vault_key_for_member(with_bad), "encrypt failed");
}

// RFC 7748 section 6.1.
TEST(Sealing, X25519PublicKeyMatchesRfc7748) {
  const auto secret_bytes = test::from_hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const base::SecretKey32 secret(std::span<const std::uint8_t, 32>(secret_bytes.data(), 32));
  const auto pair = x25519_keypair_from_secret(secret);
  EXPECT_EQ(base::hex_encode(pair.public_key), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_TRUE(pair.secret == secret);
}

}  // namespace sealing_test
}  // namespace crypto_core
