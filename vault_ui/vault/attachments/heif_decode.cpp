#include "vault_ui/vault/attachments/heif_decode.hpp"

#include <libheif/heif.h>

#include <climits>
#include <cstring>
#include <memory>

namespace vault_ui::vault::attachments {

namespace {

struct ContextFree {
  void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};

// The largest side libheif may allocate for at all; QImage cannot hold more.
constexpr int max_side = 32'768;

bool fits_limit(int width, int height, int allocation_limit_mb) {
  if (width <= 0 || height <= 0 || width > max_side || height > max_side) return false;
  const auto bytes = static_cast<std::int64_t>(width) * height * 4;
  return bytes <= static_cast<std::int64_t>(allocation_limit_mb) * 1024 * 1024;
}

}  // namespace

bool looks_like_heif(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() < 12) return false;
  const int length = bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size());
  return heif_check_filetype(bytes.data(), length) == heif_filetype_yes_supported;
}

std::optional<QImage> decode_heif(std::span<const std::uint8_t> bytes, int allocation_limit_mb) {
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) return std::nullopt;
  heif_context_set_maximum_image_size_limit(context.get(), max_side);
  if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  heif_image_handle* raw_handle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw_handle).code != heif_error_Ok) return std::nullopt;
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
  // Before decoding: the picture's size as the file states it.
  if (!fits_limit(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
                  allocation_limit_mb))
    return std::nullopt;
  heif_image* raw_image = nullptr;
  if (heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  std::unique_ptr<heif_image, ImageRelease> image(raw_image);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // Rotation can swap the sides; the limit holds for the result too.
  if (pixels == nullptr || !fits_limit(width, height, allocation_limit_mb) || stride < width * 4) return std::nullopt;
  QImage out(width, height, QImage::Format_RGBA8888);
  if (out.isNull()) return std::nullopt;
  for (int row = 0; row < height; ++row)
    std::memcpy(out.scanLine(row), pixels + static_cast<std::ptrdiff_t>(row) * stride,
                static_cast<std::size_t>(width) * 4);
  return out;
}

}  // namespace vault_ui::vault::attachments
