/*
 * Feeds small images built in memory to FaviconImages and checks which it accepts, crops, puts on
 * a tile or refuses. Painted images travel through png_of into normalize, and the resulting PNG is
 * read back with decoded to inspect its size and pixels. For icons, dib builds one bitmap body,
 * which goes either straight to decode_ico_dib or through ico, which adds the directory, to
 * extract_ico_frame. The tests that paint call ensure_application first.
 */
#include "app_core/services/favicon_images.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "app_core/tests/gui_test_support.hpp"

namespace favicon_images_test {

using app_core::services::Bytes;
using app_core::services::FaviconImages;

Bytes png_of(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(data.begin(), data.end());
}

// A transparent canvas with a two-coloured square of `side` in the middle.
QImage square_on_clear(int width, int height, int side, QColor a = Qt::red, QColor b = Qt::blue) {
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const int left = (width - side) / 2, top = (height - side) / 2;
  painter.fillRect(left, top, side, side, a);
  // Painted second, so it covers the upper half of the first colour. Two colours are needed
  // because normalize refuses an image with only one.
  painter.fillRect(left, top, side, side / 2, b);
  return image;
}

// Naming the format stops Qt from accepting anything but PNG. Bad data gives a null image, whose
// size matches none of the expected ones.
QImage decoded(const Bytes& png) { return QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG"); }

TEST(FaviconImages, RefusesLongAndBlankImages) {
  app_core::testing::ensure_application();
  QImage wide(100, 40, QImage::Format_RGBA8888);
  wide.fill(Qt::red);
  // A second colour, so that the 2.5 to 1 shape is the only reason left for refusal.
  QPainter(&wide).fillRect(0, 0, 10, 10, Qt::blue);
  EXPECT_FALSE(FaviconImages::normalize(png_of(wide)));
  // Copying 50 rows from a 40-row image makes Qt fill the extra 10 with clear pixels. The result
  // is exactly 2 to 1, which is still accepted.
  EXPECT_TRUE(FaviconImages::normalize(png_of(wide.copy(0, 0, 100, 50).scaled(100, 50))));
  QImage clear(32, 32, QImage::Format_RGBA8888);
  clear.fill(Qt::transparent);
  EXPECT_FALSE(FaviconImages::normalize(png_of(clear)));
  QImage one(32, 32, QImage::Format_RGBA8888);
  one.fill(QColor(10, 200, 30));
  // A pixel that differs only in alpha doesn't count as a second colour.
  one.setPixelColor(3, 3, QColor(10, 200, 30, 40));
  EXPECT_FALSE(FaviconImages::normalize(png_of(one)));
}

TEST(FaviconImages, SmallContentIsCroppedAndLargeSourcesDecodedAgain) {
  app_core::testing::ensure_application();
  // The result is 200 pixels, the square's size in the source itself, so the crop isn't taken from
  // a reduced copy.
  auto big = FaviconImages::normalize(png_of(square_on_clear(512, 512, 200)));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->px, 200);
  EXPECT_EQ(decoded(big->png).size(), QSize(200, 200));
  auto small = FaviconImages::normalize(png_of(square_on_clear(64, 64, 30)));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->px, 30);
  // A 30-pixel square in 64 (47%) is cropped to, but a 40-pixel one (62%) leaves the canvas whole.
  auto whole = FaviconImages::normalize(png_of(square_on_clear(64, 64, 40)));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->px, 64);
}

TEST(FaviconImages, LightGlyphOnClearGoesOnADarkTile) {
  app_core::testing::ensure_application();
  QImage glyph(64, 64, QImage::Format_RGBA8888);
  glyph.fill(Qt::transparent);
  {
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    // A slightly different white keeps the glyph from being refused as a single colour while
    // leaving it light.
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRect(20, 20, 10, 10);
  }
  auto tile = FaviconImages::normalize(png_of(glyph));
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->px, 120);
  // Offset 25 is 8 signature bytes, 4 of length, 4 of chunk type, 4 of width, 4 of height and 1 of
  // bit depth.
  EXPECT_EQ(tile->png[25], 2);  // colour type: opaque RGB
  const QImage out = decoded(tile->png);
  EXPECT_EQ(out.pixelColor(1, 1), QColor(0x1F, 0x29, 0x37));
  EXPECT_EQ(out.pixelColor(60, 60), QColor(Qt::white));
  // The 64-pixel image spans about 86 of 120: the circle's top edge lies near 22.
  EXPECT_EQ(out.pixelColor(60, 20), QColor(0x1F, 0x29, 0x37));
  EXPECT_EQ(out.pixelColor(60, 25), QColor(Qt::white));
  QImage black = glyph;
  // InvertRgb leaves alpha alone, so the same shape turns dark on a clear background. It must keep
  // its size and its alpha channel (colour type 6).
  black.invertPixels(QImage::InvertRgb);
  auto kept = FaviconImages::normalize(png_of(black));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->px, 64);
  EXPECT_EQ(kept->png[25], 6);
}

TEST(FaviconImages, WritesRgbForOpaqueAndRgbaOtherwise) {
  const Bytes opaque = {1, 2, 3, 255, 4, 5, 6, 255};
  // One alpha value of 254 is enough to require RGBA.
  const Bytes clear = {1, 2, 3, 255, 4, 5, 6, 254};
  const auto rgb = FaviconImages::encode_png(opaque, 2, 1);
  const auto rgba = FaviconImages::encode_png(clear, 2, 1);
  EXPECT_EQ(rgb[25], 2);
  EXPECT_EQ(rgba[25], 6);
  EXPECT_EQ(decoded(rgb).pixelColor(1, 0), QColor(4, 5, 6));
  EXPECT_EQ(decoded(rgba).pixelColor(1, 0), QColor(4, 5, 6, 254));
  const std::string iend = "IEND";
  // The IEND chunk has no data, so its checksum covers the type name alone and is the same in any
  // PNG.
  EXPECT_EQ(FaviconImages::crc32(Bytes(iend.begin(), iend.end())), 0xAE426082u);
}

TEST(FaviconImages, NeverDecodesSvgOrUnknownData) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\"><rect "
      "width=\"32\" height=\"32\" fill=\"red\"/></svg>";
  EXPECT_FALSE(FaviconImages::decode_scaled(Bytes(svg.begin(), svg.end())));
  EXPECT_FALSE(FaviconImages::normalize(Bytes(svg.begin(), svg.end())));
  // A correct PNG signature with almost nothing after it: recognising the format isn't enough,
  // decoding must succeed too.
  EXPECT_FALSE(FaviconImages::normalize(Bytes{137, 80, 78, 71, 13, 10, 26, 10, 0, 0}));
}

// ICO files built here byte by byte.

void put16(Bytes& out, unsigned v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
// Low byte first, as ICO and DIB fields are stored: 40 becomes 28 00 00 00 in hex.
void put32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// A bottom-up DIB of one colour (BGRA for 32 bits, palette index 1 below
// that), with an AND mask that clears the first column when asked.
Bytes dib(int side, int bits, bool alpha_zero = false, bool mask = true, int palette = -1) {
  Bytes out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(side));
  // In an icon the header height counts the colour rows and the mask rows together, so side 8 is
  // written as 16. It stays doubled even when no mask follows.
  put32(out, static_cast<std::uint32_t>(side * 2));
  put16(out, 1);
  put16(out, static_cast<unsigned>(bits));
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // Zero means a full palette for the depth, 256 entries at 8 bits.
  put32(out, palette < 0 ? 0 : static_cast<std::uint32_t>(palette));
  put32(out, 0);
  if (bits <= 8) {
    const int entries = palette < 0 ? (1 << bits) : palette;
    // Stored low byte first, the values read as blue, green, red, unused. Entry 0 is therefore RGB
    // 10 20 30, the others C0 80 40.
    for (int i = 0; i < entries; ++i) put32(out, i == 0 ? 0x00102030 : 0x00C08040);
  }
  // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and get a stride of 12.
  const std::size_t stride = ((static_cast<std::size_t>(side) * bits + 31) / 32) * 4;
  for (int y = 0; y < side; ++y) {
    Bytes row(stride, 0);
    for (int x = 0; x < side; ++x) {
      if (bits == 32) {
        row[4 * x] = 0x40, row[4 * x + 1] = 0x80, row[4 * x + 2] = 0xC0, row[4 * x + 3] = alpha_zero ? 0 : 0xFF;
      } else if (bits == 8) {
        row[x] = 1;
      } else if (bits == 24) {
        row[3 * x] = 0x40, row[3 * x + 1] = 0x80, row[3 * x + 2] = 0xC0;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  if (mask) {
    const std::size_t mask_stride = ((static_cast<std::size_t>(side) + 31) / 32) * 4;
    for (int y = 0; y < side; ++y) {
      Bytes row(mask_stride, 0);
      // The highest bit is the leftmost pixel, and a set bit means transparent.
      row[0] = 0x80;
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  return out;
}

// The first three fields go into the directory as given and aren't checked against data. A width
// or height of 0 stands for 256, which doesn't fit in one byte.
struct Entry {
  int width;
  int height;
  int bits;
  Bytes data;
};

Bytes ico(const std::vector<Entry>& entries) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<unsigned>(entries.size()));
  // Image data starts after the 6-byte header and 16 bytes per entry, so at 38 for two entries.
  // The bodies must be appended in the same order as the entries.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const auto& e : entries) {
    out.insert(out.end(), {std::uint8_t(e.width), std::uint8_t(e.height), 0, 0});
    put16(out, 1);
    put16(out, static_cast<unsigned>(e.bits));
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const auto& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

TEST(FaviconImages, IcoPicksTheLargestThenTheDeepestFrame) {
  auto frame = FaviconImages::extract_ico_frame(ico({{16, 16, 32, dib(16, 32)}, {48, 48, 8, dib(48, 8)}}));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 48);
  // Byte 3 is the alpha of the first pixel. The mask would make it 0 in the 8-bit frame, so 255
  // proves that the deeper one was chosen.
  frame = FaviconImages::extract_ico_frame(ico({{32, 32, 8, dib(32, 8)}, {32, 32, 32, dib(32, 32)}}));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes[3], 255);  // the 32-bit frame's own alpha, not the mask
  frame = FaviconImages::extract_ico_frame(ico({{64, 64, 32, dib(64, 32)}, {0, 0, 8, dib(256, 8)}}));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 256);
  EXPECT_EQ(frame->height, 256);
  // An entry whose data runs past the file is skipped.
  Bytes cut = ico({{16, 16, 32, dib(16, 32)}, {48, 48, 32, dib(48, 32)}});
  // The 48-pixel body comes last, so losing one byte makes only that entry overrun, and the
  // 16-pixel frame is used.
  cut.resize(cut.size() - 1);
  frame = FaviconImages::extract_ico_frame(cut);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 16);
}

TEST(FaviconImages, DibTransparencyAndPalettes) {
  // When alpha is zero in all pixels of a 32-bit frame, the mask decides instead. Without a mask,
  // as in the next case, the frame becomes opaque rather than invisible.
  auto frame = FaviconImages::decode_ico_dib(dib(8, 32, true, true), 8);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes[3], 0);  // masked column
  EXPECT_EQ(frame->bytes[7], 255);
  EXPECT_EQ(frame->bytes[4], 0xC0);
  frame = FaviconImages::decode_ico_dib(dib(8, 32, true, false), 8);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes[3], 255);
  // The out-of-range index gives the colour of entry 0. The second pixel is examined because the
  // mask clears the first.
  frame = FaviconImages::decode_ico_dib(dib(8, 8, false, true, 1), 8);  // index 1 beyond a one-entry palette
  ASSERT_TRUE(frame);
  EXPECT_EQ(Bytes(frame->bytes.begin() + 4, frame->bytes.begin() + 8), (Bytes{0x10, 0x20, 0x30, 255}));
  frame = FaviconImages::decode_ico_dib(dib(8, 24, false, true), 8);
  ASSERT_TRUE(frame);
  EXPECT_EQ(Bytes(frame->bytes.begin(), frame->bytes.begin() + 8), (Bytes{0xC0, 0x80, 0x40, 0, 0xC0, 0x80, 0x40, 255}));
}

TEST(FaviconImages, LyingDibHeadersGiveNone) {
  struct Lie {
    std::size_t at;
    std::uint32_t value;
  };
  // Offsets are header fields: 0 header size, 4 width, 8 doubled height, 14 depth, 16 compression,
  // 32 palette count. The last case claims a width of 1024 over data for 8 pixels.
  const std::vector<Lie> lies = {
      {0, 39},   {0, 100000}, {4, 0},  {4, 1025}, {8, 0},  {8, 0xFFFFF000u},
      {8, 4098}, {16, 1},     {14, 7}, {14, 2},   {32, 0}, {4, 1024},
  };
  for (const auto& lie : lies) {
    Bytes data = dib(8, 32, false, false);
    if (lie.at == 32) {
      data = dib(8, 8, false, false);
      // A full palette needs 1024 bytes after the 40-byte header; only 20 remain.
      data.resize(60);  // the palette runs past the data
    } else if (lie.at == 14) {
      // Depth is a 2-byte field, so a 4-byte write would also overwrite the compression field
      // after it.
      data[14] = static_cast<std::uint8_t>(lie.value), data[15] = 0;
    } else {
      for (int i = 0; i < 4; ++i) data[lie.at + i] = static_cast<std::uint8_t>(lie.value >> (8 * i));
    }
    EXPECT_FALSE(FaviconImages::decode_ico_dib(data, 8)) << lie.at << " " << lie.value;
  }
  EXPECT_FALSE(FaviconImages::decode_ico_dib(Bytes(39, 0), 8));
  Bytes short_rows = dib(8, 32, false, false);
  // The full size is 40 + 8 * 8 * 4 = 296 bytes. A missing mask is tolerated, but a colour row one
  // byte short is not.
  short_rows.resize(short_rows.size() - 1);
  EXPECT_FALSE(FaviconImages::decode_ico_dib(short_rows, 8));
}

}  // namespace favicon_images_test
