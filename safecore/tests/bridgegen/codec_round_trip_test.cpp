// Every transfer record, enumeration and union of the core side survives
// encoding and decoding, with random values in every field.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "generated/safecore/bridge/generated/test_support.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace codec_round_trip_test {

namespace gen = safecore::bridge::generated;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using bridgegen_test::written;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;

constexpr int draws_per_type = 200;

TEST(CoreCodec, EveryTypeRoundTripsWithRandomValues) {
  // The fixed seed makes a failing draw come up again on the next run.
  gen::Random rng(20240611);
  int types = 0;
  gen::for_each_type([&]<class T>(std::string_view name) {
    ++types;
    for (int draw = 0; draw < draws_per_type; ++draw) {
      T value{};
      gen::fill_random(rng, value);
      const Bytes bytes = written([&](Writer& w) { gen::encode(w, value); });

      Reader reader(bytes, OnMalformed::Error);
      T decoded{};
      gen::decode(reader, decoded);
      // ASSERT returns from the lambda only, so a failure ends this type and the remaining types
      // are still tried.
      ASSERT_TRUE(reader.ok()) << name << ": " << hex(bytes);
      // A decoder that stops early would leave the reader ok, so the position is compared too.
      ASSERT_EQ(reader.position(), bytes.size()) << name << " left bytes unread";
      ASSERT_TRUE(decoded == value) << name << " changed on the way: " << hex(bytes);
      ASSERT_EQ(written([&](Writer& w) { gen::encode(w, decoded); }), bytes) << name;
    }
  });
  // Guards the walk itself: a type dropped from it would otherwise go untested without any
  // failure.
  EXPECT_EQ(types, 88);  // 82 records, 5 enumerations, the item body union
}

TEST(CoreCodec, EveryTruncatedValueIsRefused) {
  gen::Random rng(7);
  gen::for_each_type([&]<class T>(std::string_view name) {
    for (int draw = 0; draw < 20; ++draw) {
      T value{};
      gen::fill_random(rng, value);
      const Bytes bytes = written([&](Writer& w) { gen::encode(w, value); });
      ASSERT_FALSE(bytes.empty()) << name;
      // The check above keeps the size from wrapping round at 0 - 1. One missing byte must always
      // show, because even an absent last field takes a byte: an ItemFilter of five zeros cut to
      // four lacks the flag for its tag.
      Reader reader(std::span<const std::uint8_t>(bytes).first(bytes.size() - 1), OnMalformed::Error);
      T decoded{};
      gen::decode(reader, decoded);
      ASSERT_FALSE(reader.ok()) << name << " read a value from " << hex(bytes) << " without its last byte";
    }
  });
}

TEST(CoreCodec, EqualityLooksAtEveryField) {
  // Value equality is what the round trip relies on: one changed field,
  // however deep, makes two values differ.
  gen::Random rng(99);
  gen::for_each_type([&]<class T>(std::string_view name) {
    T first{};
    gen::fill_random(rng, first);
    T copy = first;
    EXPECT_TRUE(copy == first) << name;
    for (int draw = 0; draw < 30; ++draw) {
      T other{};
      gen::fill_random(rng, other);
      // Two random draws can be equal, above all for small enumerations, so the bytes decide
      // whether equality is expected instead of assuming a difference.
      const bool same_bytes =
          written([&](Writer& w) { gen::encode(w, other); }) == written([&](Writer& w) { gen::encode(w, first); });
      EXPECT_EQ(other == first, same_bytes) << name;
    }
  });
}

}  // namespace codec_round_trip_test
