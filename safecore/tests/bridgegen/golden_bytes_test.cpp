// The byte forms of concrete values, as the two sides agree on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "generated/safecore/api/crypto/functions.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "generated/safecore/bridge/generated/codec.hpp"
#include "safecore/bridge/reply.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace golden_bytes_test {

namespace gen = safecore::bridge::generated;
namespace vault = safecore::api::vault;
using bridgegen_test::Bytes;
using bridgegen_test::written;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;

template <class T>
Bytes encoded(const T& value) {
  return written([&](Writer& w) { gen::encode(w, value); });
}

// Also demands that the whole input is consumed, so a golden sequence with a byte too many fails.
// EXPECT is used because ASSERT cannot return from a function that yields a value.
template <class T>
T decoded(const Bytes& bytes) {
  Reader reader(bytes, OnMalformed::Error);
  T value{};
  gen::decode(reader, value);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.position(), bytes.size());
  return value;
}

TEST(GoldenBytes, ItemFilterOfTheListingsAndTheDefault) {
  // Three flag bytes, then one presence byte each for kind and tag.
  const auto listing = decoded<vault::ItemFilter>({0, 1, 1, 0, 0});
  EXPECT_FALSE(listing.favorites_only);
  EXPECT_TRUE(listing.include_archived);
  EXPECT_TRUE(listing.include_trashed);
  EXPECT_FALSE(listing.kind.has_value());
  EXPECT_FALSE(listing.tag.has_value());
  EXPECT_EQ(encoded(vault::item_filter_default()), (Bytes{0, 0, 0, 0, 0}));

  vault::ItemFilter filter;
  filter.kind = "é";
  // The length counts UTF-8 bytes, not characters: presence 1, length 2 in four little-endian
  // bytes, C3 A9, then 0 for the absent tag.
  EXPECT_EQ(encoded(filter), (Bytes{0, 0, 0, 1, 2, 0, 0, 0, 0xC3, 0xA9, 0}));
}

TEST(GoldenBytes, NumberFlagsAndAbsentText) {
  // A 32-bit number, five flags and an optional text: 20, true x4, false, none.
  EXPECT_EQ(encoded(safecore::api::crypto::password_generator_options_default()),
            (Bytes{0x14, 0, 0, 0, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(encoded(safecore::api::crypto::passphrase_options_default()), (Bytes{4, 0, 0, 0, 1, 0, 0, 0, '-', 0, 0}));
  // The parentheses matter: Bytes(7, 0) is seven zero bytes, whereas braces would make the two
  // bytes 7 and 0.
  EXPECT_EQ(encoded(safecore::api::sync::sync_secrets_default()), Bytes(7, 0));
  EXPECT_EQ(encoded(vault::security_dto_default()), Bytes(4, 0));
}

TEST(GoldenBytes, EnumerationTags) {
  // An enumeration travels as a 32-bit little-endian number, so a changed numbering on one side
  // shows up here.
  EXPECT_EQ(encoded(vault::AnchorUnitDto::half_year), (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(encoded(vault::url_match_mode_dto_default()), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(decoded<vault::UrlMatchModeDto>({3, 0, 0, 0}), vault::UrlMatchModeDto::never);
}

TEST(GoldenBytes, CreditCardMonthAndYearWidths) {
  vault::ItemBodyDto::CreditCard card;
  card.number = base::SecretString("4");
  card.expiry_month = 12;
  card.expiry_year = 2030;
  // After the four-byte tag 3 comes one byte for an absent field, then the number with its length
  // and no presence byte. Month and year each have a presence byte, but the month takes one byte
  // and the year two: EE 07 is 0x07EE, or 2030.
  EXPECT_EQ(encoded(vault::ItemBodyDto(card)),
            (Bytes{3, 0, 0, 0, 0, 1, 0, 0, 0, '4', 1, 12, 1, 0xEE, 0x07, 0, 0, 0, 0, 0}));
  card.expiry_month.reset();
  // Index 10 is the month's presence byte: 4 for the tag, 1 for the absent field, 4 for the length
  // and 1 for the digit come before it.
  EXPECT_EQ(encoded(vault::ItemBodyDto(card))[10], 0) << "an absent month is the single byte 0";
}

TEST(GoldenBytes, EmptyProjectBody) {
  EXPECT_EQ(encoded(vault::ItemBodyDto(vault::ItemBodyDto::Project{})),
            (Bytes{18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GoldenBytes, OptionalRecordHoldingAListIsOneFlatSequence) {
  vault::ReminderAnchorDto anchor;
  anchor.unit = vault::AnchorUnitDto::week;
  anchor.weekdays = {1, 5};
  anchor.utc_offset_min = -60;
  vault::ReminderDto reminder;
  reminder.kind = vault::ReminderKindDto::recurring;
  reminder.lead_days = 2;
  reminder.anchor = anchor;
  // The anchor's fields follow its presence byte directly, with no size or end mark, so one byte
  // too few or too many shifts everything after it. Weekdays are a four-byte count and then one
  // byte each. The offset is two's complement: -60 is 0xFFFFFFC4, stored lowest byte first.
  EXPECT_EQ(encoded(reminder), (Bytes{1,    0,    0,    0,              // kind
                                      0,    0,    2,    0,    0, 0,     // due, interval absent; lead days
                                      0,    0,                          // last done, note absent
                                      1,                                // anchor present
                                      0,    0,    0,    0,    0, 0, 0,  // unit, three absent days
                                      2,    0,    0,    0,    1, 5,     // weekdays
                                      0,    0,    0,    0,              // days: empty
                                      0xC4, 0xFF, 0xFF, 0xFF, 0}));     // offset -60, next absent
}

TEST(GoldenBytes, FloatAfterOneByteSitsAtAnOddOffset) {
  safecore::api::crypto::PasswordStrengthResult result;
  result.score = 3;
  result.entropy_bits = 1.5;
  const Bytes bytes = encoded(result);
  // The score takes one byte and the double starts right after it, at offset 1, without padding.
  // 1.5 is 0x3FF8000000000000, so its last two bytes in little-endian order are F8 3F. A reader
  // cannot assume that numbers are aligned.
  EXPECT_EQ(bytes, (Bytes{3, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0}));
  EXPECT_EQ(decoded<safecore::api::crypto::PasswordStrengthResult>(bytes), result);
}

TEST(GoldenBytes, SignedAndFullWidthUnsignedNumbers) {
  safecore::api::watchtower::AiChatProgressDto progress;
  progress.done = -2;
  progress.total = std::numeric_limits<std::int64_t>::max();
  // Each number takes eight bytes, lowest first: -2 is FE followed by seven FF, and the largest
  // signed value is seven FF followed by 7F.
  EXPECT_EQ(encoded(progress), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));

  vault::ItemBodyDto::RewardProgram reward;
  // Sets all 64 bits, a value no signed 64-bit number can hold, so a codec that narrows or clamps
  // on the way would be caught.
  reward.points = std::numeric_limits<std::uint64_t>::max();
  const auto body = decoded<vault::ItemBodyDto>(encoded(vault::ItemBodyDto(reward)));
  // Must be an ASSERT, since the next line dereferences the pointer that get_if returns.
  ASSERT_TRUE(body.is<vault::ItemBodyDto::RewardProgram>());
  EXPECT_EQ(body.get_if<vault::ItemBodyDto::RewardProgram>()->points, 18446744073709551615ULL);
}

TEST(GoldenBytes, RelayRequestVersionIsOneByte) {
  safecore::api::relay::RelayRequestDto request;
  request.version = 3;
  request.request_id = "r";
  const Bytes bytes = encoded(request);
  // Stops the test before begin() + 6 could run past the end of a shorter result.
  ASSERT_GE(bytes.size(), 6U);
  EXPECT_EQ((Bytes(bytes.begin(), bytes.begin() + 6)), (Bytes{3, 1, 0, 0, 0, 'r'}));
}

TEST(GoldenBytes, PresenceFlagOfTwoReadsAsPresent) {
  // Any nonzero byte tried here counts as true: the fourth 2 marks kind as present, so its length
  // 1 and the 'x' are read next, and the final 0 leaves the tag absent.
  const auto filter = decoded<vault::ItemFilter>({2, 2, 2, 2, 1, 0, 0, 0, 'x', 0});
  EXPECT_TRUE(filter.favorites_only);
  EXPECT_EQ(filter.kind, std::optional<std::string>("x"));
}

TEST(GoldenBytes, VersionConflictReply) {
  const Bytes reply = written([](Writer& w) {
    safecore::bridge::write_error_reply(w, safecore::FfiError(safecore::FfiError::VersionConflict{3, 4}));
  });
  // The leading 1 marks an error, where a successful reply starts with 0. The variant number 6 and
  // the two versions, 3 and 4, follow as four bytes each, and a single zero byte ends the reply.
  EXPECT_EQ(reply, (Bytes{1, 6, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0}));
}

}  // namespace golden_bytes_test
