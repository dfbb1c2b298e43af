#include "safecore/bridge/wire.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "safecore/tests/bridge_test_support.hpp"

namespace safecore::bridge {
namespace wire_test {

using test::Bytes;
using test::encoded;

Reader ui_reader(const Bytes& bytes) { return Reader(bytes, OnMalformed::Error); }

struct EncodingCase {
  const char* name;
  std::function<void(Writer&)> encode;
  Bytes expected;
};

TEST(WireCodec, WritesTheDocumentedForms) {
  const std::vector<EncodingCase> cases = {
      {"text default",
       [](Writer& w) { w.write_text("default"); },
       {0x07, 0, 0, 0, 0x64, 0x65, 0x66, 0x61, 0x75, 0x6c, 0x74}},
      {"present optional u16 8443",
       [](Writer& w) {
         write_optional(w, std::optional<std::uint16_t>(8443), [](Writer& o, std::uint16_t v) { o.write_u16(v); });
       },
       {0x01, 0xfb, 0x20}},
      {"absent optional",
       [](Writer& w) {
         write_optional(w, std::optional<std::uint16_t>(), [](Writer& o, std::uint16_t v) { o.write_u16(v); });
       },
       {0x00}},
      {"list of a and bc",
       [](Writer& w) {
         write_list(w, std::vector<std::string>{"a", "bc"}, [](Writer& o, const std::string& t) { o.write_text(t); });
       },
       {0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x61, 0x02, 0, 0, 0, 0x62, 0x63}},
      {"enum variant 3", [](Writer& w) { w.write_tag(3); }, {0x03, 0, 0, 0}},
      {"f64 1.5", [](Writer& w) { w.write_f64(1.5); }, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
      {"i64 -2", [](Writer& w) { w.write_i64(-2); }, {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {"record of u32, five flags, absent text",
       [](Writer& w) {
         w.write_u32(20);
         for (bool flag : {true, true, true, true, false}) w.write_bool(flag);
         w.write_presence(false);
       },
       {0x14, 0, 0, 0, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00}},
      {"empty text", [](Writer& w) { w.write_text(""); }, {0, 0, 0, 0}},
      {"empty list", [](Writer& w) { write_list(w, std::vector<int>{}, [](Writer&, int) {}); }, {0, 0, 0, 0}},
      {"multi-byte text", [](Writer& w) { w.write_text("\xc3\xa9"); }, {0x02, 0, 0, 0, 0xc3, 0xa9}},
      {"u64 2^64-1",
       [](Writer& w) { w.write_u64(std::numeric_limits<std::uint64_t>::max()); },
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {"optional record holding a list, flat",
       [](Writer& w) {
         w.write_presence(true);
         w.write_u8(7);
         write_list(w, std::vector<std::uint16_t>{1, 2}, [](Writer& o, std::uint16_t v) { o.write_u16(v); });
       },
       {0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x00, 0x02, 0x00}},
      {"unit", [](Writer&) {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.encode), c.expected) << c.name;
}

TEST(WireCodec, ReadsBackWhatItWrites) {
  const Bytes bytes = encoded([](Writer& w) {
    w.write_bool(true);
    w.write_f64(-0.25);  // at offset 1: read unaligned
    w.write_u64(9223372036854775808ull);
    w.write_i32(-7);
    w.write_i16(-3);
    w.write_i8(-1);
    w.write_text("héllo");
    w.write_bytes(std::vector<std::uint8_t>{0, 255});
  });
  Reader r = ui_reader(bytes);
  EXPECT_TRUE(r.read_bool());
  EXPECT_EQ(r.read_f64(), -0.25);
  EXPECT_EQ(r.read_u64(), 9223372036854775808ull);
  EXPECT_EQ(r.read_i32(), -7);
  EXPECT_EQ(r.read_i16(), -3);
  EXPECT_EQ(r.read_i8(), -1);
  EXPECT_EQ(r.read_text(), "héllo");
  EXPECT_EQ(r.read_bytes(), (std::vector<std::uint8_t>{0, 255}));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(WireCodec, AnyNonZeroFlagByteReadsAsTrue) {
  const Bytes bytes = {0x02, 0x02, 0x55};
  Reader r = ui_reader(bytes);
  EXPECT_TRUE(r.read_bool());
  EXPECT_TRUE(r.read_presence());
  EXPECT_TRUE(r.read_bool());
  auto absent = Bytes{0x00};
  Reader r2 = ui_reader(absent);
  EXPECT_FALSE(read_optional(r2, [](Reader& in) { return in.read_u8(); }).has_value());
}

TEST(WireCodec, SecretTextsAndBytesDecodeIntoWipingTypes) {
  const Bytes bytes = encoded([](Writer& w) {
    w.write_text("hunter2");
    w.write_bytes(std::vector<std::uint8_t>{1, 2, 3});
  });
  Reader r = ui_reader(bytes);
  base::SecretString password = r.read_secret_text();
  base::SecretBytes key = r.read_secret_bytes();
  EXPECT_EQ(password, std::string_view("hunter2"));
  EXPECT_EQ(key, base::SecretBytes({1, 2, 3}));
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  std::function<void(Reader&)> read;
  WireErrorKind kind;
};

TEST(WireCodec, MalformedInputIsAnErrorValueOnTheUiSide) {
  const std::vector<MalformedCase> cases = {
      {"short u32", {1, 2, 3}, [](Reader& r) { r.read_u32(); }, WireErrorKind::Range},
      {"text longer than the data", {5, 0, 0, 0, 'a'}, [](Reader& r) { r.read_text(); }, WireErrorKind::Range},
      {"negative count", {0xff, 0xff, 0xff, 0xff}, [](Reader& r) { r.read_bytes(); }, WireErrorKind::Range},
      {"invalid UTF-8", {2, 0, 0, 0, 0xc3, 0x28}, [](Reader& r) { r.read_text(); }, WireErrorKind::Format},
      {"enum tag out of range",
       {3, 0, 0, 0},
       [](Reader& r) { r.read_enum_tag("AnchorUnitDto", 3); },
       WireErrorKind::Range},
      {"negative enum tag",
       {0xff, 0xff, 0xff, 0xff},
       [](Reader& r) { r.read_enum_tag("AnchorUnitDto", 3); },
       WireErrorKind::Range},
      {"union tag out of range",
       {19, 0, 0, 0},
       [](Reader& r) { r.read_union_tag("ItemBodyDto", 19); },
       WireErrorKind::Unimplemented},
      {"empty reply", {}, [](Reader& r) { r.read_u8(); }, WireErrorKind::Range},
  };
  for (const auto& c : cases) {
    Reader r = ui_reader(c.bytes);
    c.read(r);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error()->kind, c.kind) << c.name;
  }
}

TEST(WireCodec, AnUnknownUnionTagHasAnEmptyMessage) {
  const Bytes bytes = {0xff, 0xff, 0xff, 0xff};
  Reader r = ui_reader(bytes);
  r.read_union_tag("FfiError", 15);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error()->message, "");
}

TEST(WireCodec, ReadsAfterAFailureReturnZeroAndKeepTheFirstError) {
  const Bytes bytes = {2, 0, 0, 0, 0xff, 0xfe, 9, 9, 9, 9};
  Reader r = ui_reader(bytes);
  EXPECT_EQ(r.read_text(), "");
  EXPECT_EQ(r.read_u32(), 0u);
  EXPECT_EQ(r.error()->kind, WireErrorKind::Format);
}

TEST(WireCodec, AHostileListCountDoesNotAllocateOrLoop) {
  const Bytes bytes = {0xff, 0xff, 0xff, 0x7f, 1, 2};  // claims 2^31-1 elements
  Reader r = ui_reader(bytes);
  auto list = read_list(r, [](Reader& in) { return in.read_u8(); });
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(r.error()->kind, WireErrorKind::Range);
}

TEST(WireCodec, Utf8ValidationFollowsTheStandard) {
  struct Case {
    Bytes bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{'a', 'b'}, true},
      {{0xe4, 0xb8, 0xad}, true},         // 中
      {{0xf0, 0x9f, 0x94, 0x91}, true},   // U+1F511
      {{0xf4, 0x8f, 0xbf, 0xbf}, true},   // U+10FFFF
      {{0xc0, 0xaf}, false},              // overlong
      {{0xe0, 0x80, 0xaf}, false},        // overlong
      {{0xed, 0xa0, 0x80}, false},        // surrogate
      {{0xf4, 0x90, 0x80, 0x80}, false},  // above U+10FFFF
      {{0xe4, 0xb8}, false},              // truncated
      {{0x80}, false},                    // lone continuation
      {{0xff}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
}

// The growth the UI's argument writer shows over the core's buffers.
TEST(WireWriter, GrowsTheBufferByDoublingOrToWhatOneWriteNeeds) {
  Writer writer(allocate_buffer(8), 8, &resize_buffer, OnMalformed::Error);
  writer.write_text(std::string(20, 'x'));
  EXPECT_EQ(writer.buffer_length(), 24);
  EXPECT_EQ(writer.position(), 24);
  writer.write_u8(1);
  EXPECT_EQ(writer.buffer_length(), 48);
  const FinishedBuffer done = writer.finish();
  EXPECT_EQ(done.used_length, 25);
  EXPECT_EQ(done.data[24], 1);
  free_buffer(done.data, done.buffer_length);

  Writer doubling(allocate_buffer(8), 8, &resize_buffer, OnMalformed::Error);
  std::vector<std::int32_t> lengths;
  for (int i = 0; i < 8; ++i) {
    doubling.write_u32(static_cast<std::uint32_t>(i));
    lengths.push_back(doubling.buffer_length());
  }
  EXPECT_EQ(lengths, (std::vector<std::int32_t>{8, 16, 16, 32, 32, 32, 32, 64}));
  const FinishedBuffer grown = doubling.finish();
  Reader back({grown.data, static_cast<std::size_t>(grown.used_length)}, OnMalformed::Error);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(back.read_u32(), i);
  free_buffer(grown.data, grown.buffer_length);
}

TEST(WireWriter, SingleBytesFillTheBufferBeforeItGrows) {
  Writer writer(allocate_buffer(8), 8, &resize_buffer, OnMalformed::Error);
  for (int i = 0; i < 8; ++i) writer.write_u8(static_cast<std::uint8_t>(i));
  EXPECT_EQ(writer.buffer_length(), 8);
  writer.write_u8(8);
  EXPECT_EQ(writer.buffer_length(), 16);
  const FinishedBuffer done = writer.finish();
  free_buffer(done.data, done.buffer_length);
}

TEST(WireWriter, FinishingTwiceIsAStateError) {
  Writer writer(allocate_buffer(8), 8, &resize_buffer, OnMalformed::Error);
  const FinishedBuffer first = writer.finish();
  const FinishedBuffer second = writer.finish();
  EXPECT_EQ(second.data, nullptr);
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.error()->kind, WireErrorKind::State);
  free_buffer(first.data, first.buffer_length);
}

TEST(WireWriter, ABufferThatCannotGrowIsAStateError) {
  std::uint8_t fixed[8] = {};
  Writer writer(fixed, 8, nullptr, OnMalformed::Error);
  writer.write_u64(1);
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.error()->kind, WireErrorKind::State);
}

TEST(WireBuffers, AllocateZeroFillsAndResizeKeepsTheBytes) {
  std::uint8_t* block = allocate_buffer(16);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(block[i], 0);
  std::memset(block, 0xab, 16);
  block = resize_buffer(block, 16, 32);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0xab);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(block[i], 0);
  block = resize_buffer(block, 32, 4);
  EXPECT_EQ(block[3], 0xab);
  free_buffer(block, 4);

  std::uint8_t* empty = allocate_buffer(0);
  EXPECT_NE(empty, nullptr);
  free_buffer(empty, 0);
}

}  // namespace wire_test
}  // namespace safecore::bridge
