// The hand-off frame: what a second start writes is read back whole, and a
// damaged frame is told apart from one still arriving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/handoff_frame.hpp"

namespace handoff_frame_test {

using platform::desktop::decode_handoff;
using platform::desktop::encode_handoff;
using platform::desktop::FrameFault;
using platform::desktop::Handoff;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(HandoffFrame, LinkAndTokenTravelAsLengthPrefixedUtf8) {
  const Handoff handoff{"orbalen://item/x", "token-1"};
  const auto frame = encode_handoff(handoff);
  const std::string expected = std::string("OBLN\x10\0\0\0orbalen://item/x\x07\0\0\0token-1", 4 + 4 + 16 + 4 + 7);
  EXPECT_EQ(frame, bytes_of(expected));
  EXPECT_EQ(decode_handoff(frame), handoff);
  EXPECT_EQ(decode_handoff(encode_handoff({})), Handoff{});
  const Handoff chinese{"orbalen://item/奥柏伦", ""};
  EXPECT_EQ(decode_handoff(encode_handoff(chinese)), chinese);
}

TEST(HandoffFrame, EveryProperPrefixIsIncomplete) {
  const auto frame = encode_handoff({"orbalen://item/x", "t"});
  for (std::size_t size = 0; size < frame.size(); ++size) {
    const auto decoded = decode_handoff(std::span(frame).first(size));
    ASSERT_FALSE(decoded.has_value()) << size;
    EXPECT_EQ(decoded.error(), FrameFault::incomplete) << size;
  }
}

TEST(HandoffFrame, DamagedFramesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    FrameFault fault;
  };
  auto good = encode_handoff({"orbalen://x", ""});
  auto trailing = good;
  trailing.push_back(0);
  auto huge_length = bytes_of(std::string("OBLN\xff\xff\xff\x7f", 8));
  auto near_limit = bytes_of(std::string("OBLN\xf9\xff\x00\x00", 8));  // 65529 + 8 header bytes > 64 KiB
  std::vector<std::uint8_t> oversize(platform::desktop::handoff_frame_limit + 1, 'a');
  std::copy_n("OBLN", 4, oversize.begin());
  const std::vector<Case> cases = {
      {"wrong tag", bytes_of(std::string("OBLX\0\0\0\0\0\0\0\0", 12)), FrameFault::wrong_tag},
      {"wrong tag seen early", bytes_of("X"), FrameFault::wrong_tag},
      {"lower-case tag", bytes_of(std::string("obln\0\0\0\0\0\0\0\0", 12)), FrameFault::wrong_tag},
      {"length beyond the limit", huge_length, FrameFault::oversize},
      {"length just past the limit", near_limit, FrameFault::oversize},
      {"more bytes than the limit", oversize, FrameFault::oversize},
      {"bytes after the frame", trailing, FrameFault::trailing},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_handoff(c.bytes);
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded.error(), c.fault) << c.name;
  }
}

}  // namespace handoff_frame_test
