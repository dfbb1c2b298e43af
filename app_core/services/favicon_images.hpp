// Site icons, whatever their format, turned into one normalised PNG:
// decoded at a bounded size, refused when blank or more than twice as long
// as wide, cropped to small visible content, and a light glyph on a clear
// background put on a dark tile. ICO, CUR and DIB frames are read by our
// own bounds-checked reader; PNG, JPEG, GIF, WebP and BMP by Qt with the
// format fixed by the file's first bytes (never SVG); PNGs are written by
// our own minimal writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace app_core::services {

using Bytes = std::vector<std::uint8_t>;

struct FaviconIcon {
  Bytes png;
  int px = 0;  // the longer side
  friend bool operator==(const FaviconIcon&, const FaviconIcon&) = default;
};

// Straight RGBA, 4 bytes a pixel, rows top to bottom without padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  Bytes pixels;
};

struct IcoFrame {
  Bytes bytes;  // the PNG data of a PNG frame, else the decoded pixels
  bool is_png = false;
  int width = 0;  // 0 for a PNG frame
  int height = 0;
};

struct ContentBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ContentBox&, const ContentBox&) = default;
};

class FaviconImages {
 public:
  static std::optional<FaviconIcon> normalize(std::span<const std::uint8_t> bytes);
  static std::optional<RgbaImage> decode_scaled(std::span<const std::uint8_t> bytes, int max_px = 256);

  static bool is_ico(std::span<const std::uint8_t> bytes) noexcept;
  static std::optional<IcoFrame> extract_ico_frame(std::span<const std::uint8_t> bytes);
  static std::optional<IcoFrame> decode_ico_dib(std::span<const std::uint8_t> dib, int entry_height);

  static bool is_blank(std::span<const std::uint8_t> pixels) noexcept;
  static bool light_on_clear(std::span<const std::uint8_t> pixels) noexcept;
  static std::optional<FaviconIcon> on_dark_tile(std::span<const std::uint8_t> pixels, int width, int height);
  static std::optional<ContentBox> content_box(std::span<const std::uint8_t> pixels, int width, int height);
  static Bytes crop(std::span<const std::uint8_t> pixels, int row_width, const ContentBox& box);

  static Bytes encode_png(std::span<const std::uint8_t> pixels, int width, int height);
  static std::uint32_t crc32(std::span<const std::uint8_t> bytes) noexcept;
};

}  // namespace app_core::services
