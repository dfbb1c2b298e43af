// The generated wire table: which numbers it serves, and the replies of the
// bridge's own value functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "generated/safecore/bridge/generated/content_hash.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace wire_table_test {

using bridgegen_test::Bytes;
using bridgegen_test::written;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::wire_table;
using safecore::bridge::Writer;

// Runs one call as the dispatcher and a worker would: decode the arguments,
// check they were used up, run the job into a reply writer.
Bytes reply_of(std::int32_t number, const Bytes& arguments = {}) {
  const auto function = wire_table().find(number);
  if (function == nullptr) {
    ADD_FAILURE() << "number " << number << " has no wire function";
    return {};
  }
  Reader reader(arguments, OnMalformed::Fatal);
  auto job = function(reader);
  EXPECT_EQ(reader.position(), arguments.size());
  return written([&](Writer& reply) { job->run(reply); });
}

TEST(WireTable, ServesExactlyTheLandedNumbers) {
  const std::set<std::int32_t> landed = {
      1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
      23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,
      45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,
      67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,
      89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
      111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132,
      133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154,
      155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176,
      177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198,
      199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214,
  };
  for (std::int32_t number = 0; number <= 215; ++number) {
    EXPECT_EQ(wire_table().find(number) != nullptr, landed.contains(number)) << "number " << number;
  }
}

TEST(WireTable, CarriesTheGeneratedContentHash) {
  EXPECT_EQ(wire_table().content_hash, safecore::bridge::generated::content_hash);
}

TEST(WireTable, DefaultValueFunctionsReplyWithTheirFixedBytes) {
  struct Case {
    std::int32_t number;
    Bytes reply;
  };
  const Case cases[] = {
      {78, {0, 0, 0, 0, 0, 0}},                       // ItemFilter::default
      {171, {0, 0, 0, 0, 0}},                         // SecurityDto::default
      {200, {0, 0, 0, 0, 0}},                         // UrlMatchModeDto::default
      {190, {0, 0, 0, 0, 0, 0, 0, 0}},                // SyncSecrets::default
      {113, {0, 0x14, 0, 0, 0, 1, 1, 1, 1, 0, 0}},    // PasswordGeneratorOptions::default
      {112, {0, 4, 0, 0, 0, 1, 0, 0, 0, '-', 0, 0}},  // PassphraseOptions::default
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply_of(c.number), c.reply) << "number " << c.number;
    EXPECT_EQ(reply_of(c.number), c.reply) << "number " << c.number << ", second call";
  }
}

TEST(WireTable, TheBridgesOwnFunctionsAreReached) {
  const Bytes ping = reply_of(115, {7, 0, 0, 0, 's', 't', 'a', 'r', 't', 'u', 'p'});
  const std::string pong = "orbalen-pong: startup";
  Bytes expected{0, static_cast<std::uint8_t>(pong.size()), 0, 0, 0};
  expected.insert(expected.end(), pong.begin(), pong.end());
  EXPECT_EQ(ping, expected);

  const Bytes version = reply_of(205);
  ASSERT_EQ(version.size(), 1U + 5 * 9);
  EXPECT_EQ(version[0], 0);
}

}  // namespace wire_table_test
