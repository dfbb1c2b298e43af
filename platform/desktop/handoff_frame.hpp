// The frame a second start sends to the running instance: the tag "OBLN",
// then the deep link and the activation token, each as a little-endian u32
// byte count and UTF-8. Both may be empty (a start without a link only
// raises the window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

struct Handoff {
  std::string link;
  std::string activation_token;
  friend bool operator==(const Handoff&, const Handoff&) = default;
};

// A frame larger than this is refused before it is read whole.
inline constexpr std::size_t handoff_frame_limit = 64 * 1024;

std::vector<std::uint8_t> encode_handoff(const Handoff& handoff);

enum class FrameFault {
  incomplete,  // more bytes may complete it
  wrong_tag,
  oversize,  // would exceed handoff_frame_limit
  trailing,  // bytes after the frame
};

// Decodes a whole frame out of `bytes`; `incomplete` while a prefix of a
// possibly good frame.
std::expected<Handoff, FrameFault> decode_handoff(std::span<const std::uint8_t> bytes);

}  // namespace platform::desktop
