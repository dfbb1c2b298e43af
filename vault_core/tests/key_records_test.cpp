/*
 * Checks how key records go between JSON text and structs: fixed byte lengths, number widths,
 * missing and repeated members, key order and exact layout. The text builders at the top nest into
 * one another, so a test can spoil one length or member and leave the rest well formed. Reading
 * tests hand such text to read_record and look at the error's message or kind. Layout tests start
 * from a filled struct, compare the written text, and read it back to an equal struct.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "vault_core/records/key_records.hpp"

namespace key_records_test {

using namespace vault_core;
using crypto_core::AccountKeySet;
using crypto_core::AccountVaultEntry;
using crypto_core::EncryptedItemBlob;
using crypto_core::KdfParams;
using crypto_core::SealedBlob;
using crypto_core::VaultKeySlot;
using crypto_core::WrappedKey;

// Gives the inside of a JSON array without its brackets: a count of 3 gives "7,7,7". A count of 0
// gives an empty text, so the caller's brackets then make a valid empty array.
std::string numbers(std::size_t count, int value = 7) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(value);
  return out;
}

// The ciphertext is pasted in as raw JSON, so it must bring its own brackets. The nonce length is
// free, which lets a test ask for a length the reader refuses.
std::string wrapped_key_text(std::size_t nonce_len, std::string ciphertext = "[1,2]") {
  return R"({"nonce":[)" + numbers(nonce_len) + R"(],"ciphertext":)" + ciphertext + "}";
}

// The same two members as a wrapped key. The reader tells the types apart by nonce length: 24
// bytes here, 12 there.
std::string sealed_text(std::size_t nonce_len) {
  return R"({"nonce":[)" + numbers(nonce_len) + R"(],"ciphertext":[9]})";
}

// The defaults make a record that reads without error, so a test that changes one argument knows
// what the refusal is about.
std::string kdf_text(std::string algorithm = "argon2id", std::size_t salt_len = 32) {
  return R"({"algorithm":")" + algorithm + R"(","memory_kib":19456,"time_cost":2,"parallelism":1,"salt":[)" +
         numbers(salt_len, 1) + "]}";
}

// Leaves out created_at, wrapped_ark_recovery and vaults. Extra members are pasted straight after
// the wrapped_ark object, so a text that isn't empty has to begin with a comma.
std::string account_text(std::string extra_members) {
  return R"({"version":2,"account_id":[)" + numbers(16) + R"(],"kdf":)" + kdf_text() + R"(,"wrapped_ark":)" +
         wrapped_key_text(12) + extra_members + "}";
}

// T appears only in the body, so each call must name it. A successful read gives "(read)", which
// matches no expected message, so a wrongly accepted record fails its comparison with a clear
// value.
template <class T>
std::string read_error(std::string_view text) {
  auto r = read_record<T>(text);
  return r ? std::string("(read)") : r.error().message;
}

TEST(KeyRecords, FixedLengthsHaveTheirMessages) {
  struct Case {
    std::string name;
    std::string error;
    std::string expected;
  };
  // Each text is wrong in one length only. The 24-byte nonce is tried from both sides, with 12 and
  // 25, so a check for a minimum alone would not pass.
  const std::vector<Case> cases = {
      {"wrap nonce of 11", read_error<WrappedKey>(wrapped_key_text(11)), "expected 12 bytes, got 11"},
      {"seal nonce of 12", read_error<SealedBlob>(sealed_text(12)), "expected 24 bytes, got 12"},
      {"seal nonce of 25", read_error<SealedBlob>(sealed_text(25)), "expected 24 bytes, got 25"},
      {"account id of 15",
       read_error<AccountKeySet>(R"({"version":2,"account_id":[)" + numbers(15) + R"(],"kdf":)" + kdf_text() +
                                 R"(,"wrapped_ark":)" + wrapped_key_text(12) + R"(,"vaults":[]})"),
       "id must be 16 bytes"},
      {"slot vault id of 17",
       read_error<VaultKeySlot>(R"({"version":2,"account_id":[)" + numbers(16) + R"(],"vault_id":[)" + numbers(17) +
                                R"(],"wrapped_vmk":)" + wrapped_key_text(12) + R"(,"wrapped_ikek":)" +
                                wrapped_key_text(12) + "}"),
       "id must be 16 bytes"},
      {"entry vault id of 17",
       read_error<AccountVaultEntry>(R"({"vault_id":[)" + numbers(17) + R"(],"wrapped_kek":)" + wrapped_key_text(12) +
                                     "}"),
       "id must be 16 bytes"},
      {"salt of 31", read_error<KdfParams>(kdf_text("argon2id", 31)), "salt must be 32 bytes"},
  };
  // EXPECT rather than ASSERT, so one wrong message does not hide the cases after it.
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected) << c.name;
}

TEST(KeyRecords, ByteStringsAreArraysOfBytesOnly) {
  // Two quoted texts, then the edges of a byte: 256 is one above the largest, -1 one below the
  // smallest, and 1.5 is not whole. A null is not taken for an empty array either.
  for (std::string bad : {R"("AAECAwQFBgcICQoL")", R"("000102030405060708090a0b")", "[256]", "[-1]", "[1.5]", "null"})
    EXPECT_FALSE(read_record<WrappedKey>(R"({"nonce":[)" + numbers(12) + R"(],"ciphertext":)" + bad + "}")) << bad;
  EXPECT_FALSE(
      read_record<KdfParams>(R"({"algorithm":"argon2id","memory_kib":1,"time_cost":1,"parallelism":1,"salt":"AAAA"})"));
}

TEST(KeyRecords, OnlyArgon2idIsAnAlgorithm) {
  // Shows that the text reads with its default name, so the refusal below can only come from the
  // algorithm.
  EXPECT_TRUE(read_record<KdfParams>(kdf_text()));
  auto r = read_record<KdfParams>(kdf_text("argon2i"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, base::json::ErrorKind::unknown_variant);
}

TEST(KeyRecords, WidthsAreChecked) {
  // 65536 is one more than 16 bits hold. A reader that cut the number down would see 0 and accept
  // it.
  EXPECT_FALSE(read_record<EncryptedItemBlob>(R"({"version":65536,"wrapped_item_key":)" + wrapped_key_text(12) +
                                              R"(,"blob":)" + sealed_text(24) + "}"));
  // The salt has its full 32 bytes, which leaves the negative time_cost as the reason for the
  // refusal.
  EXPECT_FALSE(read_record<KdfParams>(
      R"({"algorithm":"argon2id","memory_kib":19456,"time_cost":-2,"parallelism":1,"salt":[)" + numbers(32) + "]}"));
}

TEST(KeyRecords, AccountKeySetDefaultsAndRequiredVaults) {
  auto plain = read_record<AccountKeySet>(account_text(R"(,"vaults":[])"));
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_EQ(plain->created_at, 0);
  EXPECT_FALSE(plain->wrapped_ark_recovery);
  EXPECT_TRUE(plain->vaults.empty());
  // An absent recovery key is written as an explicit null and not dropped. The next read shows
  // that null means the same as leaving the member out.
  EXPECT_NE(record_to_compact(*plain).find(R"("wrapped_ark_recovery":null)"), std::string::npos);

  auto with_null = read_record<AccountKeySet>(account_text(R"(,"wrapped_ark_recovery":null,"vaults":[])"));
  ASSERT_TRUE(with_null);
  EXPECT_FALSE(with_null->wrapped_ark_recovery);

  // Unlike created_at and wrapped_ark_recovery, vaults has no default: an account without vaults
  // must say so with an empty array.
  auto missing = read_record<AccountKeySet>(account_text(""));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, base::json::ErrorKind::missing_field);
  EXPECT_NE(missing.error().message.find("vaults"), std::string::npos);
}

TEST(KeyRecords, KeysInAnyOrderUnknownKeysSkippedRepeatsRefused) {
  const WrappedKey expected{{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {1, 2}};
  // The unknown member comes first and holds an object with an array inside, so the reader has to
  // skip a whole nested value to reach the keys it knows.
  auto reordered = read_record<WrappedKey>(R"({"future":{"x":[1]},"ciphertext":[1,2],"nonce":[)" + numbers(12) + "]}");
  ASSERT_TRUE(reordered);
  EXPECT_EQ(*reordered, expected);
  // A record may also be an array of its values, in the order the members are written: nonce, then
  // ciphertext.
  auto positional = read_record<WrappedKey>("[[" + numbers(12) + "],[1,2]]");
  ASSERT_TRUE(positional);
  EXPECT_EQ(*positional, expected);
  // Both nonces are valid and equal, so it is the repetition that is refused and not a conflict
  // between values.
  auto repeated =
      read_record<WrappedKey>(R"({"nonce":[)" + numbers(12) + R"(],"nonce":[)" + numbers(12) + R"(],"ciphertext":[]})");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().kind, base::json::ErrorKind::duplicate_field);
  // Only white space may surround a record; other text after its end makes the read fail.
  EXPECT_FALSE(read_record<WrappedKey>(wrapped_key_text(12) + " x"));
  EXPECT_TRUE(read_record<WrappedKey>("\n  " + wrapped_key_text(12) + " \n"));
}

TEST(KeyRecords, PrettyAndCompactLayoutsAreByteExact) {
  // The nonce has numbers of one, two and three digits, and the ciphertext is empty because an
  // empty array stays on one line in the pretty layout.
  const WrappedKey key{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255}, {}};
  const std::string pretty = record_to_pretty(key);
  EXPECT_EQ(pretty,
            "{\n  \"nonce\": [\n    0,\n    1,\n    2,\n    3,\n    4,\n    5,\n    6,\n    7,\n    8,\n    9,\n"
            "    10,\n    255\n  ],\n  \"ciphertext\": []\n}");
  // A 12-byte nonce takes 14 lines: its key, one per byte, the closing bracket.
  EXPECT_EQ(std::count(pretty.begin(), pretty.end(), '\n') + 1, 1 + 14 + 1 + 1);
  EXPECT_EQ(record_to_compact(key), R"({"nonce":[0,1,2,3,4,5,6,7,8,9,10,255],"ciphertext":[]})");
  auto empty = read_record<WrappedKey>(pretty);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->ciphertext.empty());
}

TEST(KeyRecords, EncryptedItemBlobLayoutsAgreeWithAnIndependentWriter) {
  EncryptedItemBlob blob;
  blob.wrapped_item_key.nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  blob.wrapped_item_key.ciphertext.assign(48, 200);
  // The largest value is 23 * 10 = 230, so no byte wraps round.
  for (std::size_t i = 0; i < 24; ++i) blob.blob.nonce[i] = static_cast<std::uint8_t>(i * 10);
  blob.blob.ciphertext = {0, 128, 255};
  const std::string compact = record_to_compact(blob);
  const std::string pretty = record_to_pretty(blob);
  // ordered_json keeps keys as they stand in the text. The plain json type sorts them, and its
  // dump would differ from a correct record.
  const auto oracle = nlohmann::ordered_json::parse(compact);
  EXPECT_EQ(oracle.dump(), compact);
  EXPECT_EQ(oracle.dump(2), pretty);
  std::vector<std::string> keys;
  for (const auto& [k, v] : oracle.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "wrapped_item_key", "blob"}));

  auto from_pretty = read_record<EncryptedItemBlob>(pretty);
  auto from_compact = read_record<EncryptedItemBlob>(compact);
  ASSERT_TRUE(from_pretty && from_compact);
  EXPECT_EQ(*from_pretty, *from_compact);
  EXPECT_EQ(*from_pretty, blob);
  EXPECT_EQ(record_to_compact(*from_pretty), compact);
}

TEST(KeyRecords, AccountRecordsRoundTripInKeyOrder) {
  AccountKeySet set;
  set.account_id[0] = 1;
  // Too large for 32 bits, so a narrower created_at would not survive the round trip.
  set.created_at = 1710000000000;
  set.kdf.memory_kib = 131072;
  set.kdf.time_cost = 3;
  set.kdf.parallelism = 4;
  set.kdf.salt[31] = 9;
  set.wrapped_ark.ciphertext = {1};
  set.wrapped_ark_recovery = WrappedKey{{}, {2}};
  set.vaults.push_back(AccountVaultEntry{{5}, WrappedKey{{}, {3}}});
  const std::string pretty = record_to_pretty(set);
  std::vector<std::string> keys;
  // Kept in a variable because items() refers to the parsed value, which as a temporary could be
  // gone before the loop runs.
  const auto parsed = nlohmann::ordered_json::parse(pretty);
  for (const auto& [k, v] : parsed.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "account_id", "created_at", "kdf", "wrapped_ark",
                                            "wrapped_ark_recovery", "vaults"}));
  auto back = read_record<AccountKeySet>(pretty);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, set);

  crypto_core::WrappedIdentity identity;
  identity.envelope.ciphertext.assign(80, 1);
  auto identity_back = read_record<crypto_core::WrappedIdentity>(record_to_pretty(identity));
  ASSERT_TRUE(identity_back);
  EXPECT_EQ(*identity_back, identity);

  crypto_core::AccountBiometricEnvelope envelope;
  envelope.account_id[15] = 3;
  auto envelope_back = read_record<crypto_core::AccountBiometricEnvelope>(record_to_compact(envelope));
  ASSERT_TRUE(envelope_back);
  EXPECT_EQ(*envelope_back, envelope);
}

TEST(KeyRecords, KdfParamsAndSealedBlobReadFromAStream) {
  // Two records of different types in one array, read one after the other from a single source.
  const std::string text = "[" + kdf_text() + "," + sealed_text(24) + "]";
  base::json::TextSource source(text);
  ASSERT_TRUE(source.begin_array());
  // next_element has to come before each value: it moves past the separator and tells whether a
  // value follows. read_from then takes exactly one record and leaves the source ready for the
  // next step.
  ASSERT_TRUE(*source.next_element());
  KdfParams kdf;
  ASSERT_TRUE(base::json::read_from(source, kdf));
  EXPECT_EQ(kdf.memory_kib, 19456u);
  ASSERT_TRUE(*source.next_element());
  SealedBlob blob;
  ASSERT_TRUE(base::json::read_from(source, blob));
  EXPECT_EQ(blob.ciphertext, std::vector<std::uint8_t>{9});
}

}  // namespace key_records_test
