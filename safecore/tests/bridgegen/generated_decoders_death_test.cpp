// The core decodes arguments with a reader that ends the process on
// malformed input; the generated decoders pass it the right type names and
// variant counts.
#include <gtest/gtest.h>

#include "base/tests/death_tests.hpp"

#include "generated/safecore/bridge/generated/codec.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace generated_decoders_death_test {

namespace gen = safecore::bridge::generated;
using bridgegen_test::Bytes;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;

template <class T>
void decode_fatally(const Bytes& bytes) {
  Reader reader(bytes, OnMalformed::Fatal);
  T value{};
  gen::decode(reader, value);
}

TEST(CoreDecodersDeathTest, MalformedArgumentsEndTheProcess) {
  base::testing::use_fastest_sound_death_test_style();
  EXPECT_DEATH(decode_fatally<safecore::api::vault::UrlMatchModeDto>({4, 0, 0, 0}),
               "Invalid variant for UrlMatchModeDto: 4");
  EXPECT_DEATH(decode_fatally<safecore::api::vault::ItemBodyDto>({19, 0, 0, 0}), "not implemented");
  // An ItemFilter cut short after its three flags.
  EXPECT_DEATH(decode_fatally<safecore::api::vault::ItemFilter>({0, 1, 1}), "");
}

}  // namespace generated_decoders_death_test
