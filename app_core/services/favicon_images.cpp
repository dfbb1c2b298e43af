/*
 * Turns the bytes of a site icon into one PNG, or into nothing when they can't be used. The entry
 * point decodes either through Qt or through the ICO reader here, and both paths meet in the same
 * straight RGBA buffer with unpadded rows. Shape and blankness tests come next, then an optional
 * sharper second decode, the crop, and last the dark tile or a plain PNG. No state is kept between
 * calls except a checksum table built once, and failure is reported as an empty optional.
 */
#include "app_core/services/favicon_images.hpp"

#include <zlib.h>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace app_core::services {

namespace favicon_images {

// A decoded image whose longer side equals this may have been scaled down, which is how
// normalize() tells that a second, larger decode could show more detail.
constexpr int first_decode_px = 256;
constexpr int most_second_decode_px = 1024;
// Alpha up to and including this value counts as invisible when the content box is measured, so
// faint shadows don't widen it.
constexpr int alpha_floor = 16;
constexpr int tile_min_side = 120;
constexpr double tile_glyph_share = 0.72;

// Little-endian read with no bounds check: the caller must already know that b[at + 1] exists.
// Bytes 34 12 (hex) give 0x1234.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t s32(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int32_t>(u32(b, at)); }

// The decoder for the file's first bytes; none for everything else (SVG
// and ICO included: icons never reach Qt's SVG or ICO readers).
const char* format_of(std::span<const std::uint8_t> b) {
  // Four signature bytes decide, but the size test asks for the whole eight-byte signature, so a
  // cut-off header gets no decoder.
  if (b.size() >= 8 && b[0] == 137 && b[1] == 80 && b[2] == 78 && b[3] == 71) return "png";
  if (b.size() >= 3 && b[0] == 255 && b[1] == 216 && b[2] == 255) return "jpeg";
  if (b.size() >= 6 && std::memcmp(b.data(), "GIF8", 4) == 0) return "gif";
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return "webp";
  if (b.size() >= 14 && b[0] == 'B' && b[1] == 'M') return "bmp";
  return nullptr;
}

// Converting to RGBA8888 also undoes premultiplied alpha, which the tile canvas uses. Rows are
// copied one at a time, so the result is unpadded whatever the QImage's line length is. A null
// image gives zero sizes and no pixels.
RgbaImage from_qimage(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  RgbaImage out{rgba.width(), rgba.height(), {}};
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4, rgba.constScanLine(y),
                static_cast<std::size_t>(out.width) * 4);
  return out;
}

// The QImage constructor only wraps the caller's memory; copy() gives the result its own pixels,
// so it may outlive the span.
QImage to_qimage(std::span<const std::uint8_t> pixels, int width, int height) {
  return QImage(pixels.data(), width, height, width * 4, QImage::Format_RGBA8888).copy();
}

// Takes one colour channel out of a packed pixel. The constructor turns the mask into a shift and
// a width: 0x7C00 gives shift 10 and 5 bits.
struct MaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit MaskChannel(std::uint32_t m) : mask(m) {
    // An absent channel stays at 0 bits. Without this return the search for the lowest set bit
    // would find none and shift past the word's width.
    if (m == 0) return;
    while (((m >> shift) & 1U) == 0) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1U) != 0) ++bits;
  }
  std::uint8_t scale(std::uint32_t word) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (word & mask) >> shift;
    // Narrow channels are stretched so that their largest value becomes 255: in 5 bits, 31 gives
    // 255 and 16 gives 16 * 255 / 31 = 131. Wider ones keep their top 8 bits instead.
    if (bits < 8) return static_cast<std::uint8_t>(v * 255 / ((1U << bits) - 1));
    return static_cast<std::uint8_t>(v >> (bits - 8));
  }
};

struct DibHeader {
  std::uint32_t header_size;
  int width;
  int stored_height;
  int bits;
  std::uint32_t compression;
  std::uint32_t colours_used;
};

// Reads the fixed 40-byte part and refuses whatever the decoder can't handle. The limits on width
// and height also keep the later size arithmetic small, and abs() of the height can't overflow.
std::optional<DibHeader> read_dib_header(std::span<const std::uint8_t> dib) {
  if (dib.size() < 40) return std::nullopt;
  DibHeader h{u32(dib, 0), s32(dib, 4), s32(dib, 8), u16(dib, 14), u32(dib, 16), u32(dib, 32)};
  // The stated header length must lie inside the data, because read_masks() reads masks up to that
  // length without checking again.
  if (h.header_size < 40 || h.header_size > dib.size()) return std::nullopt;
  if (h.width < 1 || h.width > 1024) return std::nullopt;
  // Negative means rows stored top to bottom. The limit is twice the one for width, since an
  // icon's height usually counts the colour rows and the mask rows together.
  if (h.stored_height == 0 || h.stored_height < -2048 || h.stored_height > 2048) return std::nullopt;
  if (h.compression != 0 && h.compression != 3) return std::nullopt;
  static constexpr std::array<int, 6> depths = {1, 4, 8, 16, 24, 32};
  if (std::find(depths.begin(), depths.end(), h.bits) == depths.end()) return std::nullopt;
  return h;
}

struct Masks {
  std::uint32_t red, green, blue, alpha;
  std::size_t header_size;
};

// Gives the channel masks and, as header_size, the offset where the palette or the pixels begin.
// Uncompressed data has fixed layouts: 5-5-5 for 16 bits, one byte a channel for 24 and 32.
std::optional<Masks> read_masks(std::span<const std::uint8_t> dib, const DibHeader& h) {
  if (h.compression == 0) {
    if (h.bits == 16) return Masks{0x7C00, 0x3E0, 0x1F, 0, h.header_size};
    return Masks{0xFF0000, 0xFF00, 0xFF, h.bits == 32 ? 0xFF000000U : 0U, h.header_size};
  }
  if (h.header_size >= 52)
    return Masks{u32(dib, 40), u32(dib, 44), u32(dib, 48), h.header_size >= 56 ? u32(dib, 52) : 0U, h.header_size};
  // With a shorter header the three masks follow it as separate words at bytes 40 to 51, so the
  // pixel data moves on to 52.
  if (dib.size() < 52) return std::nullopt;
  return Masks{u32(dib, 40), u32(dib, 44), u32(dib, 48), 0, 52};
}

// The palette's index for pixel x of a row at depths 1, 4 and 8.
std::size_t palette_index(std::span<const std::uint8_t> row, int x, int bits) {
  // The leftmost pixel sits in the highest bits. At depth 1, x = 10 reads byte 1 and shifts by 7 -
  // 2 = 5. The transparency mask is read through here too, as depth 1.
  const auto ux = static_cast<std::size_t>(x);
  if (bits == 8) return row[ux];
  if (bits == 4) return (ux % 2 == 0) ? (row[ux / 2] >> 4) : (row[ux / 2] & 0x0F);
  return (row[ux / 8] >> (7 - ux % 8)) & 1U;
}

const std::array<std::uint32_t, 256>& crc_table() {
  // Initialising a function-local static is thread-safe, so lookups running in parallel share one
  // finished table.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// PNG stores its numbers with the highest byte first, the reverse of what u32() reads from ICO
// data.
void put_u32_be(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void png_chunk(Bytes& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  // Marked after the length field, because the checksum covers the type letters and the data but
  // not the length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, FaviconImages::crc32(std::span<const std::uint8_t>(out).subspan(start)));
}

Bytes zlib_compress(std::span<const std::uint8_t> raw) {
  z_stream stream{};
  // 15 window bits select the zlib wrapper, which PNG's IDAT data must have; raw deflate or gzip
  // output would not be readable there.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
  // complete; the buffer is cut to the written length afterwards.
  Bytes out(deflateBound(&stream, static_cast<uLong>(raw.size())));
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return {};
  return out;
}

}  // namespace favicon_images

std::optional<RgbaImage> FaviconImages::decode_scaled(std::span<const std::uint8_t> bytes, int max_px) {
  const char* format = favicon_images::format_of(bytes);
  if (format == nullptr) return std::nullopt;
  // fromRawData doesn't copy, so the caller's bytes must stay in place until read() is done, which
  // holds within this function.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, format);
  // With both kinds of detection off, Qt uses just the decoder named by format_of() and can't
  // switch to another one on its own.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  // The size is asked for before any pixels are decoded, and an image without a usable size is
  // refused.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  const int longer = std::max(size.width(), size.height());
  // Only larger images are scaled, keeping their proportions: 600x400 with a limit of 256 becomes
  // 256x171. The minimum of 1 matters for thin strips, where 2000x1 would otherwise round to a
  // height of 0.
  if (longer > max_px) {
    const double factor = static_cast<double>(max_px) / longer;
    const QSize target = size.width() >= size.height()
                             ? QSize(max_px, std::max(1, static_cast<int>(std::lround(size.height() * factor))))
                             : QSize(std::max(1, static_cast<int>(std::lround(size.width() * factor))), max_px);
    reader.setScaledSize(target);
  }
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return favicon_images::from_qimage(image);
}

bool FaviconImages::is_ico(std::span<const std::uint8_t> b) noexcept {
  // A zero word, then type 1 for icons or 2 for cursors. Six bytes are needed because the frame
  // count follows at offset 4.
  return b.size() >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0;
}

std::optional<IcoFrame> FaviconImages::extract_ico_frame(std::span<const std::uint8_t> b) {
  using favicon_images::u16;
  using favicon_images::u32;
  if (!is_ico(b)) return std::nullopt;
  const std::size_t count = u16(b, 4);
  std::optional<std::size_t> best;
  long best_area = -1;
  int best_bits = -1;
  // Entry i ends at byte 22 + 16 * i, so a directory shorter than its count is read only as far as
  // it has whole entries.
  for (std::size_t i = 0; i < count && b.size() >= 22 + 16 * i; ++i) {
    const std::size_t entry = 6 + 16 * i;
    // Held in 64 bits so that offset + size can't wrap around and slip past the bounds test.
    const std::uint64_t size = u32(b, entry + 8);
    const std::uint64_t offset = u32(b, entry + 12);
    // Entries pointing outside the file are passed over, not fatal. At least 8 bytes also makes
    // the four-byte signature test below valid.
    if (size < 8 || offset + size > b.size()) continue;
    // A side is stored in one byte, where 0 stands for 256.
    const long width = b[entry] == 0 ? 256 : b[entry];
    const long height = b[entry + 1] == 0 ? 256 : b[entry + 1];
    const int bits = u16(b, entry + 6);
    // The largest area wins and colour depth breaks a tie; between full equals the earlier entry
    // stays.
    if (width * height > best_area || (width * height == best_area && bits > best_bits)) {
      best = entry;
      best_area = width * height;
      best_bits = bits;
    }
  }
  if (!best) return std::nullopt;
  const auto data = b.subspan(u32(b, *best + 12), u32(b, *best + 8));
  // A PNG frame goes back undecoded with sizes 0, and normalize() runs it through decode_scaled().
  // Other frames are decoded to pixels at once.
  if (data[0] == 137 && data[1] == 80 && data[2] == 78 && data[3] == 71)
    return IcoFrame{Bytes(data.begin(), data.end()), true, 0, 0};
  return decode_ico_dib(data, b[*best + 1] == 0 ? 256 : b[*best + 1]);
}

std::optional<IcoFrame> FaviconImages::decode_ico_dib(std::span<const std::uint8_t> dib, int entry_height) {
  using namespace favicon_images;  // NOLINT: the reader's helpers
  const auto header = read_dib_header(dib);
  if (!header) return std::nullopt;
  const bool top_down = header->stored_height < 0;
  const int stored = std::abs(header->stored_height);
  // The stored height may or may not include the mask rows, and the directory's height settles it.
  // With entry 32, both 64 and 32 stored give 32 rows; if neither relation fits, half the stored
  // height is used.
  const int height = (2 * entry_height == stored || entry_height == stored) ? entry_height : stored / 2;
  if (height <= 0) return std::nullopt;
  const auto masks = read_masks(dib, *header);
  if (!masks) return std::nullopt;
  const int width = header->width;
  const int bits = header->bits;
  std::size_t palette_size = 0;
  if (bits <= 8) {
    palette_size = std::size_t{1} << bits;
    // A smaller colour count shortens the palette and so moves the pixel rows forward; zero or an
    // oversized count means the full 2^bits entries.
    if (header->colours_used != 0 && header->colours_used <= palette_size) palette_size = header->colours_used;
  }
  const std::size_t palette_at = masks->header_size;
  const std::size_t rows_at = palette_at + palette_size * 4;
  if (rows_at > dib.size()) return std::nullopt;
  // Rows are padded to 4 bytes: 17 pixels at 24 bits need 51 bytes, and (408 + 31) / 32 * 4 gives
  // 52.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const auto uheight = static_cast<std::size_t>(height);
  // Checks the whole colour block once, which is what keeps each row's subspan below within the
  // data.
  if (rows_at + stride * uheight > dib.size()) return std::nullopt;
  const MaskChannel red(masks->red), green(masks->green), blue(masks->blue), alpha(masks->alpha);
  Bytes pixels(static_cast<std::size_t>(width) * uheight * 4);
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    // Without the negative height the file starts with the bottom row, so output row 0 comes from
    // the last stored one.
    const std::size_t source_row = top_down ? static_cast<std::size_t>(y) : uheight - 1 - static_cast<std::size_t>(y);
    const auto row = dib.subspan(rows_at + source_row * stride, stride);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      const auto ux = static_cast<std::size_t>(x);
      if (bits == 32) {
        const std::uint32_t word = u32(row, 4 * ux);
        out[0] = red.scale(word), out[1] = green.scale(word), out[2] = blue.scale(word), out[3] = alpha.scale(word);
        // Remembered because many 32-bit icons leave their alpha bytes at zero and rely on the
        // mask instead.
        any_alpha = any_alpha || out[3] != 0;
      } else if (bits == 24) {
        out[0] = row[3 * ux + 2], out[1] = row[3 * ux + 1], out[2] = row[3 * ux], out[3] = 255;
      } else if (bits == 16) {
        const std::uint32_t word = u16(row, 2 * ux);
        out[0] = red.scale(word), out[1] = green.scale(word), out[2] = blue.scale(word), out[3] = 255;
      } else {
        std::size_t index = palette_index(row, x, bits);
        // An index past a shortened palette falls back to entry 0, so the read stays in the
        // palette and not in the pixel rows.
        if (index >= palette_size) index = 0;
        const std::size_t entry = palette_at + index * 4;
        // Palette entries are stored blue, green, red and one spare byte, hence the reversed
        // offsets.
        out[0] = dib[entry + 2], out[1] = dib[entry + 1], out[2] = dib[entry], out[3] = 255;
      }
    }
  }
  // The one-bit mask after the colour rows sets alpha unless a 32-bit frame brought its own. A set
  // bit means clear. If the mask doesn't fit in the data, a 32-bit frame is made opaque, while
  // lower depths already are.
  if (!(bits == 32 && any_alpha)) {
    const std::size_t mask_stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t mask_at = rows_at + stride * uheight;
    if (mask_at + mask_stride * uheight <= dib.size()) {
      for (int y = 0; y < height; ++y) {
        const std::size_t source_row =
            top_down ? static_cast<std::size_t>(y) : uheight - 1 - static_cast<std::size_t>(y);
        const auto row = dib.subspan(mask_at + source_row * mask_stride, mask_stride);
        for (int x = 0; x < width; ++x)
          pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = palette_index(row, x, 1) != 0 ? 0 : 255;
      }
    } else if (bits == 32) {
      for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    }
  }
  return IcoFrame{std::move(pixels), false, width, height};
}

bool FaviconImages::is_blank(std::span<const std::uint8_t> p) noexcept {
  const std::uint8_t* first = nullptr;
  for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
    // Fully clear pixels hold no visible colour and are skipped. The first other pixel becomes the
    // reference, and one differing colour ends the scan; empty or wholly clear input counts as
    // blank.
    if (p[i + 3] == 0) continue;
    if (first == nullptr)
      first = &p[i];
    else if (p[i] != first[0] || p[i + 1] != first[1] || p[i + 2] != first[2])
      return false;
  }
  return true;
}

// Averages over the pixels that are at least half opaque. (240, 240, 230) has luminance 238 and a
// spread of 10, so a glyph of that colour passes, provided some pixel is not quite opaque.
bool FaviconImages::light_on_clear(std::span<const std::uint8_t> p) noexcept {
  bool some_clear = false;
  std::uint64_t luminance = 0, colourfulness = 0, dark = 0, counted = 0;
  for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
    const int a = p[i + 3];
    if (a < 250) some_clear = true;
    if (a < 128) continue;
    const int r = p[i], g = p[i + 1], b = p[i + 2];
    const int lum = (299 * r + 587 * g + 114 * b) / 1000;
    luminance += static_cast<std::uint64_t>(lum);
    colourfulness += static_cast<std::uint64_t>(std::max({r, g, b}) - std::min({r, g, b}));
    if (lum < 160) ++dark;
    ++counted;
  }
  // An opaque image has its own background and needs no tile; the zero test also protects the
  // divisions below.
  if (!some_clear || counted == 0) return false;
  const double n = static_cast<double>(counted);
  return luminance / n >= 225 && dark < 0.05 * n && colourfulness / n < 24;
}

std::optional<FaviconIcon> FaviconImages::on_dark_tile(std::span<const std::uint8_t> pixels, int width, int height) {
  const QImage glyph = favicon_images::to_qimage(pixels, width, height);
  if (glyph.isNull()) return std::nullopt;
  const int c = std::max(width, height);
  // The glyph's longer side takes 72 percent of the tile, and small glyphs are enlarged to reach
  // that on the minimum tile. For 32 pixels, 45 is raised to 120 and the scale is 0.72 * 120 / 32
  // = 2.7.
  const int side =
      std::max(static_cast<int>(std::ceil(c / favicon_images::tile_glyph_share)), favicon_images::tile_min_side);
  QImage canvas(side, side, QImage::Format_RGBA8888_Premultiplied);
  if (canvas.isNull()) return std::nullopt;
  canvas.fill(QColor::fromRgba(0xFF1F2937));
  {
    // The inner block ends the painter before the canvas is converted, so that drawing is finished
    // when the pixels are read.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = favicon_images::tile_glyph_share * side / c;
    const double w = width * scale, h = height * scale;
    painter.drawImage(QRectF((side - w) / 2, (side - h) / 2, w, h), glyph);
  }
  const RgbaImage tile = favicon_images::from_qimage(canvas);
  if (tile.pixels.empty()) return std::nullopt;
  return FaviconIcon{encode_png(tile.pixels, side, side), side};
}

std::optional<ContentBox> FaviconImages::content_box(std::span<const std::uint8_t> p, int width, int height) {
  // Starts as an inside-out box that the first visible pixel turns right; if none is found, right
  // stays at -1. Both edges are inclusive, which explains the + 1 in the sizes.
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (p[(static_cast<std::size_t>(y) * width + x) * 4 + 3] <= favicon_images::alpha_floor) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return ContentBox{left, top, right - left + 1, bottom - top + 1};
}

Bytes FaviconImages::crop(std::span<const std::uint8_t> pixels, int row_width, const ContentBox& box) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(box.width) * box.height * 4);
  for (int y = box.top; y < box.top + box.height; ++y) {
    // row_width is the width of the whole source image, not of the box, and the box must lie
    // inside that image.
    const auto start = (static_cast<std::size_t>(y) * row_width + box.left) * 4;
    out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(start),
               pixels.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(box.width) * 4));
  }
  return out;
}

std::uint32_t FaviconImages::crc32(std::span<const std::uint8_t> bytes) noexcept {
  const auto& table = favicon_images::crc_table();
  std::uint32_t c = 0xFFFFFFFFU;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

Bytes FaviconImages::encode_png(std::span<const std::uint8_t> pixels, int width, int height) {
  bool opaque = true;
  // Without transparency the alpha bytes are dropped, and three channels with PNG colour type 2
  // are written in place of four with type 6.
  for (std::size_t i = 3; i < pixels.size(); i += 4) opaque = opaque && pixels[i] == 255;
  const std::size_t channels = opaque ? 3 : 4;
  Bytes raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + static_cast<std::size_t>(width) * channels));
  for (int y = 0; y < height; ++y) {
    // Each PNG row begins with its filter type; 0 means the bytes follow unfiltered.
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* px = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      raw.insert(raw.end(), px, px + channels);
    }
  }
  Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes ihdr;
  favicon_images::put_u32_be(ihdr, static_cast<std::uint32_t>(width));
  favicon_images::put_u32_be(ihdr, static_cast<std::uint32_t>(height));
  // In order: 8 bits a channel, colour type, then the standard compression and filter methods and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0});
  favicon_images::png_chunk(out, "IHDR", ihdr);
  favicon_images::png_chunk(out, "IDAT", favicon_images::zlib_compress(raw));
  favicon_images::png_chunk(out, "IEND", {});
  return out;
}

std::optional<FaviconIcon> FaviconImages::normalize(std::span<const std::uint8_t> bytes) {
  std::optional<RgbaImage> image;
  const bool ico = is_ico(bytes);
  if (ico) {
    if (auto frame = extract_ico_frame(bytes)) {
      if (frame->is_png)
        image = decode_scaled(frame->bytes);
      else
        image = RgbaImage{frame->width, frame->height, std::move(frame->bytes)};
    }
  } else {
    image = decode_scaled(bytes);
  }
  if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
  int w = image->width, h = image->height;
  const int m = std::max(w, h);
  // Exactly two to one still passes: 100x50 is kept and 101x50 refused.
  if (m > 2 * std::min(w, h)) return std::nullopt;
  if (image->pixels.empty() || is_blank(image->pixels)) return std::nullopt;
  // Measured before the pixels are moved out of the image on the next line.
  auto box = content_box(image->pixels, w, h);
  Bytes pixels = std::move(image->pixels);
  if (box && std::max(box->width, box->height) < 0.6 * m) {
    // ICO frames aren't decoded again here, and a longer side below the limit means the first
    // decode was already at full size.
    if (!ico && m == favicon_images::first_decode_px) {
      const int side = std::max(box->width, box->height);
      // Picks a size at which the content should be about 256 pixels long. Content of 128 asks for
      // 512, content of 64 for 1024, and anything smaller stops at the cap.
      const int wanted =
          std::min(static_cast<int>(std::ceil(256.0 / (side / 256.0))), favicon_images::most_second_decode_px);
      // If the second decode fails or shows no content, the first pixels and their box stay in
      // use. Pixels, sizes and box must change together, as the crop relies on all of them.
      if (auto again = decode_scaled(bytes, wanted)) {
        if (auto again_box = content_box(again->pixels, again->width, again->height)) {
          pixels = std::move(again->pixels);
          w = again->width, h = again->height, box = again_box;
        }
      }
    }
    // Long, narrow content isn't cropped, since the result would break the two-to-one rule applied
    // to the whole image.
    if (std::max(box->width, box->height) <= 2 * std::min(box->width, box->height)) {
      pixels = crop(pixels, w, *box);
      w = box->width, h = box->height;
    }
  }
  if (light_on_clear(pixels)) {
    // A tile that can't be drawn isn't an error: the glyph is then encoded as it is.
    if (auto tile = on_dark_tile(pixels, w, h)) return tile;
  }
  return FaviconIcon{encode_png(pixels, w, h), std::max(w, h)};
}

}  // namespace app_core::services
