/*
 * Packs a link and a token into one byte frame and parses it back, accepting nothing but exactly
 * one whole frame. Decoding checks the size limit, then the tag, then each length before its text,
 * so a caller that gets incomplete can try again with more bytes.
 */
#include "platform/desktop/handoff_frame.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace platform::desktop {

namespace {

constexpr std::array<std::uint8_t, 4> frame_tag = {'O', 'B', 'L', 'N'};

void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  // Low byte first: a length of 300 goes out as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads one length-prefixed text at `offset`, moving it past the text.
std::expected<std::string, FrameFault> read_text(std::span<const std::uint8_t> bytes, std::size_t& offset) {
  if (bytes.size() - offset < 4) return std::unexpected(FrameFault::incomplete);
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t(bytes[offset + i]) << (8 * i);
  offset += 4;
  // Tested before the missing bytes, so an impossible length fails now instead of asking for more.
  // The subtraction cannot wrap, as decode_handoff has already held the whole span to the limit.
  if (length > handoff_frame_limit - offset) return std::unexpected(FrameFault::oversize);
  if (bytes.size() - offset < length) return std::unexpected(FrameFault::incomplete);
  std::string text(reinterpret_cast<const char*>(bytes.data() + offset), length);
  offset += length;
  return text;
}

}  // namespace

std::vector<std::uint8_t> encode_handoff(const Handoff& handoff) {
  std::vector<std::uint8_t> out(frame_tag.begin(), frame_tag.end());
  append_text(out, handoff.link);
  append_text(out, handoff.activation_token);
  return out;
}

std::expected<Handoff, FrameFault> decode_handoff(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > handoff_frame_limit) return std::unexpected(FrameFault::oversize);
  // Compares just the bytes at hand: "OB" goes on to incomplete, "OX" is already wrong_tag.
  const std::size_t tag_bytes = std::min(bytes.size(), frame_tag.size());
  if (!std::equal(bytes.begin(), bytes.begin() + tag_bytes, frame_tag.begin())) {
    return std::unexpected(FrameFault::wrong_tag);
  }
  if (bytes.size() < frame_tag.size()) return std::unexpected(FrameFault::incomplete);
  std::size_t offset = frame_tag.size();
  Handoff handoff;
  auto link = read_text(bytes, offset);
  if (!link) return std::unexpected(link.error());
  auto token = read_text(bytes, offset);
  if (!token) return std::unexpected(token.error());
  // Two empty texts make the shortest frame, 4 + 4 + 4 = 12 bytes; a 13th byte would be trailing.
  if (offset != bytes.size()) return std::unexpected(FrameFault::trailing);
  handoff.link = std::move(*link);
  handoff.activation_token = std::move(*token);
  return handoff;
}

}  // namespace platform::desktop
