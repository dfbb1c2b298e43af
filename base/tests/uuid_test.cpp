/*
 * Checks UUID parsing, generation and ordering through the public functions of base. Parsing is
 * tested from both sides: accepted spellings must all print as one canonical text, and refused
 * ones must give a particular error. The generator tests read version, variant and time straight
 * from the bytes, and the ordering test compares ids with their bytes and text. Only the last test
 * makes the random source fail.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "base/time.hpp"

namespace uuid_test {

constexpr std::string_view canonical = "0190b5c4-7a2e-7c3d-9f00-1234567890ab";

TEST(Uuid, ParsesEveryAcceptedForm) {
  for (std::string_view text : {
           "0190b5c4-7a2e-7c3d-9f00-1234567890ab",
           "0190B5C4-7A2E-7C3D-9F00-1234567890AB",
           "0190b5c47a2e7c3d9f001234567890ab",
           "{0190b5c4-7a2e-7c3d-9f00-1234567890ab}",
           "urn:uuid:0190b5c4-7a2e-7c3d-9f00-1234567890ab",
           "URN:UUID:0190B5C4-7A2E-7C3D-9F00-1234567890ab",
       }) {
    SCOPED_TRACE(std::string(text));
    auto id = base::parse_uuid(text);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->to_string(), canonical);
  }
}

TEST(Uuid, RefusesMalformedForms) {
  using E = base::UuidParseError;
  // Length is judged with the wrapping: 32 bare digits pass, yet the same digits in braces (34
  // characters) or after the urn prefix are an invalid length. The misplaced hyphen keeps the
  // total at 36, so it reaches the group check.
  const std::pair<std::string_view, E> cases[] = {
      {"", E::invalid_length},
      {"0190b5c4-7a2e-7c3d-9f00-1234567890a", E::invalid_length},
      {"0190b5c4-7a2e-7c3d-9f00-1234567890abc", E::invalid_length},
      {"0190b5c47-a2e-7c3d-9f00-1234567890ab", E::invalid_group},
      {"0190b5c4-7a2e-7c3d-9f00-1234567890ag", E::invalid_character},
      {"{0190b5c47a2e7c3d9f001234567890ab}", E::invalid_length},
      {"urn:uuid:0190b5c47a2e7c3d9f001234567890ab", E::invalid_length},
      {"(0190b5c4-7a2e-7c3d-9f00-1234567890ab)", E::invalid_length},
      {"+190b5c4-7a2e-7c3d-9f00-1234567890ab", E::invalid_character},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(std::string(text));
    auto id = base::parse_uuid(text);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), error);
  }
}

TEST(Uuid, Version4HasVersionAndVariantBits) {
  for (int i = 0; i < 100; ++i) {
    auto id = base::generate_uuid_v4().value();
    EXPECT_EQ(id.version(), 4);
    // The top two bits of byte 8 must be 10, so that byte lies in 0x80 to 0xBF.
    EXPECT_EQ(id.bytes[8] & 0xc0, 0x80);
  }
}

TEST(Uuid, Version7CarriesTimeAndIncreasesStrictly) {
  const auto before = base::now_ms();
  base::Uuid previous = base::generate_uuid_v7().value();
  std::set<base::Uuid> seen{previous};
  for (int i = 0; i < 20000; ++i) {
    auto id = base::generate_uuid_v7().value();
    EXPECT_EQ(id.version(), 7);
    EXPECT_EQ(id.bytes[8] & 0xc0, 0x80);
    // Strict even for ids made within one millisecond, where the time part alone cannot order
    // them.
    ASSERT_LT(previous, id) << "at " << i;
    previous = id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 20001u);
  // The first six bytes hold the milliseconds, most significant first; `previous` is by now the
  // last id made.
  std::int64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | previous.bytes[i];
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, base::now_ms() + 1000);  // may run ahead only by carried increments
}

// Ids sort as their bytes (and so their text forms) do, which sorted
// lists and ordered tables of ids rely on, whichever byte differs.
TEST(Uuid, OrdersAsItsBytes) {
  base::Uuid low{};
  EXPECT_EQ(low, base::Uuid{});
  for (std::size_t at : {0u, 6u, 7u, 8u, 9u, 15u}) {
    // The pair 0x7f and 0x80 would come out reversed if bytes were compared as signed.
    for (auto [a, b] : {std::pair{0x00, 0x01}, {0x7f, 0x80}, {0xfe, 0xff}}) {
      base::Uuid smaller{}, larger{};
      // With `at` 7 and the pair 0x7f, 0x80, bytes 7 and 8 are 7f ff against 80 55: the earlier
      // byte must decide.
      smaller.bytes.fill(0x55);
      larger.bytes.fill(0x55);
      smaller.bytes[at] = static_cast<std::uint8_t>(a);
      larger.bytes[at] = static_cast<std::uint8_t>(b);
      // A later byte cannot outweigh an earlier one.
      if (at < 15) smaller.bytes[at + 1] = 0xff;
      EXPECT_LT(smaller, larger) << "byte " << at;
      EXPECT_GT(larger, smaller) << "byte " << at;
      EXPECT_NE(smaller, larger) << "byte " << at;
      EXPECT_LT(smaller.to_string(), larger.to_string()) << "byte " << at;
    }
  }
  for (int i = 0; i < 2000; ++i) {
    const auto a = base::generate_uuid_v4().value(), b = base::generate_uuid_v4().value();
    const bool bytewise = std::lexicographical_compare(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end());
    ASSERT_EQ(a < b, bytewise);
    ASSERT_EQ(a == b, a.bytes == b.bytes);
  }
}

TEST(Uuid, GenerationReportsRandomFailure) {
  // Has to stay in scope across both calls, which must return an error rather than an id.
  base::testing::ScopedRandomFailure failing;
  EXPECT_FALSE(base::generate_uuid_v4());
  EXPECT_FALSE(base::generate_uuid_v7());
}

}  // namespace uuid_test
