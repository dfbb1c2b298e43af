// Every transfer record of the UI side survives encoding and decoding, and
// the two sides write the same bytes for the same value.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "generated/apps/orbalen/bridge/generated/cross_test_support.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace ui_codec_test {

namespace ui = apps::orbalen::bridge::generated;
namespace core = safecore::bridge::generated;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using bridgegen_test::written;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;

TEST(UiCodec, EveryTypeRoundTripsWithRandomValues) {
  ui::Random rng(31337);
  int types = 0;
  ui::for_each_type([&]<class T>(std::string_view name) {
    ++types;
    for (int draw = 0; draw < 200; ++draw) {
      T value{};
      ui::fill_random(rng, value);
      const Bytes bytes = written([&](Writer& w) { ui::encode(w, value); });
      Reader reader(bytes, OnMalformed::Error);
      T decoded{};
      ui::decode(reader, decoded);
      ASSERT_TRUE(reader.ok()) << name << ": " << hex(bytes);
      ASSERT_EQ(reader.position(), bytes.size()) << name;
      ASSERT_TRUE(decoded == value) << name << ": " << hex(bytes);

      Reader truncated(std::span<const std::uint8_t>(bytes).first(bytes.size() - 1), OnMalformed::Error);
      T partial{};
      ui::decode(truncated, partial);
      ASSERT_FALSE(truncated.ok()) << name << " read a value without its last byte";
    }
  });
  EXPECT_EQ(types, 88);
}

// What the core writes the UI reads back into the same value, and the other
// way round: re-encoding on the receiving side gives the sender's bytes.
TEST(CrossSide, BothSidesAgreeOnEveryTypesBytes) {
  core::Random core_rng(4242);
  ui::Random ui_rng(2424);
  int pairs = 0;
  ui::for_each_type_pair([&]<class CoreT, class UiT>(std::string_view name) {
    ++pairs;
    for (int draw = 0; draw < 100; ++draw) {
      CoreT from_core{};
      core::fill_random(core_rng, from_core);
      const Bytes core_bytes = written([&](Writer& w) { core::encode(w, from_core); });
      Reader ui_reader(core_bytes, OnMalformed::Error);
      UiT at_ui{};
      ui::decode(ui_reader, at_ui);
      ASSERT_TRUE(ui_reader.ok() && ui_reader.position() == core_bytes.size()) << name;
      ASSERT_EQ(written([&](Writer& w) { ui::encode(w, at_ui); }), core_bytes) << name;

      UiT from_ui{};
      ui::fill_random(ui_rng, from_ui);
      const Bytes ui_bytes = written([&](Writer& w) { ui::encode(w, from_ui); });
      Reader core_reader(ui_bytes, OnMalformed::Error);
      CoreT at_core{};
      core::decode(core_reader, at_core);
      ASSERT_TRUE(core_reader.ok() && core_reader.position() == ui_bytes.size()) << name;
      ASSERT_EQ(written([&](Writer& w) { core::encode(w, at_core); }), ui_bytes) << name;
    }
  });
  EXPECT_EQ(pairs, 88);
}

TEST(UiCodec, AnUnknownBodyTagFailsAsUnimplementedWithAnEmptyMessage) {
  for (const Bytes& bytes : {Bytes{19, 0, 0, 0}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}) {
    Reader reader(bytes, OnMalformed::Error);
    apps::orbalen::bridge::ItemBodyDto body;
    ui::decode(reader, body);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error()->kind, safecore::bridge::WireErrorKind::Unimplemented);
    EXPECT_EQ(reader.error()->message, "");
  }
}

TEST(UiCodec, AnEnumerationTagOutOfRangeFailsTheDecode) {
  const Bytes bytes = {1, 0, 0, 0, 'u', 4, 0, 0, 0};  // LoginUrlDto with mode 4
  Reader reader(bytes, OnMalformed::Error);
  apps::orbalen::bridge::LoginUrlDto url;
  ui::decode(reader, url);
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(reader.error()->kind, safecore::bridge::WireErrorKind::Range);
}

}  // namespace ui_codec_test
