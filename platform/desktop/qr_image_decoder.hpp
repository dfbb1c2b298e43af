// QR codes read from a picture file: the pixels through Qt's image readers
// (PNG, JPEG, GIF, BMP, WebP with the image-formats plugins) or, for HEIC
// and HEIF, through the reader the caller passes; the symbols through zbar
// over 8-bit grey. The files come from anywhere, so sizes are checked
// before anything large is decoded.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QImage>

namespace platform::desktop {

// Larger pictures are refused rather than decoded (a photo of a screen is
// far below this).
inline constexpr int max_qr_image_side = 12000;
// A picture file larger than this is refused unread.
inline constexpr std::uintmax_t max_qr_image_file_bytes = 64u << 20;

// Decodes a HEIC or HEIF file's bytes; none when it cannot.
using HeifReader = std::function<std::optional<QImage>(std::span<const std::uint8_t>)>;

// The file's pixels; ".heic" and ".heif" (any case) go through `heif`.
std::expected<QImage, std::string> load_qr_image(const std::filesystem::path& path, const HeifReader& heif);

// The raw text of every QR code in the picture, in zbar's order.
std::expected<std::vector<std::string>, std::string> decode_qr_symbols(const QImage& image);

// Both steps.
std::expected<std::vector<std::string>, std::string> analyze_qr_image(const std::filesystem::path& path,
                                                                      const HeifReader& heif);

}  // namespace platform::desktop
