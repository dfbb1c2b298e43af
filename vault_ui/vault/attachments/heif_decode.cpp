#include "vault_ui/vault/attachments/heif_decode.hpp"

#include <dlfcn.h>
#include <libheif/heif.h>

#include <climits>
#include <cstring>
#include <memory>

namespace vault_ui::vault::attachments {

namespace {

// libheif, with the four codec libraries it brings (x265, libde265, dav1d,
// aom), is loaded on the first picture that looks like HEIF rather than at
// every start: at a start it was a tenth of the libraries mapped, and
// libde265's tables were built whether a HEIF picture came or not.
struct Libheif {
  decltype(&heif_check_filetype) check_filetype = nullptr;
  decltype(&heif_context_alloc) context_alloc = nullptr;
  decltype(&heif_context_free) context_free = nullptr;
  decltype(&heif_context_set_maximum_image_size_limit) set_maximum_image_size_limit = nullptr;
  decltype(&heif_context_read_from_memory_without_copy) read_from_memory_without_copy = nullptr;
  decltype(&heif_context_get_primary_image_handle) get_primary_image_handle = nullptr;
  decltype(&heif_image_handle_release) image_handle_release = nullptr;
  decltype(&heif_image_handle_get_width) image_handle_get_width = nullptr;
  decltype(&heif_image_handle_get_height) image_handle_get_height = nullptr;
  decltype(&heif_decode_image) decode_image = nullptr;
  decltype(&heif_image_release) image_release = nullptr;
  decltype(&heif_image_get_width) image_get_width = nullptr;
  decltype(&heif_image_get_height) image_get_height = nullptr;
  decltype(&heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
};

// The library's name follows its major version, 1 since its first release.
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "libheif's soname changed with its major version");
constexpr const char* libheif_soname = "libheif.so.1";

template <class Function>
bool load_heif_function(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(library, name));
  return slot != nullptr;
}

// Loaded once, never unloaded; none when the library or one of its
// functions is missing (the picture then has no preview).
const Libheif* libheif() {
  static const std::optional<Libheif> loaded = []() -> std::optional<Libheif> {
    void* library = ::dlopen(libheif_soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Libheif h;
    const bool complete =
        load_heif_function(library, "heif_check_filetype", h.check_filetype) &&
        load_heif_function(library, "heif_context_alloc", h.context_alloc) &&
        load_heif_function(library, "heif_context_free", h.context_free) &&
        load_heif_function(library, "heif_context_set_maximum_image_size_limit", h.set_maximum_image_size_limit) &&
        load_heif_function(library, "heif_context_read_from_memory_without_copy", h.read_from_memory_without_copy) &&
        load_heif_function(library, "heif_context_get_primary_image_handle", h.get_primary_image_handle) &&
        load_heif_function(library, "heif_image_handle_release", h.image_handle_release) &&
        load_heif_function(library, "heif_image_handle_get_width", h.image_handle_get_width) &&
        load_heif_function(library, "heif_image_handle_get_height", h.image_handle_get_height) &&
        load_heif_function(library, "heif_decode_image", h.decode_image) &&
        load_heif_function(library, "heif_image_release", h.image_release) &&
        load_heif_function(library, "heif_image_get_width", h.image_get_width) &&
        load_heif_function(library, "heif_image_get_height", h.image_get_height) &&
        load_heif_function(library, "heif_image_get_plane_readonly", h.image_get_plane_readonly);
    if (!complete) return std::nullopt;
    return h;
  }();
  return loaded ? &*loaded : nullptr;
}

struct ContextFree {
  const Libheif* heif;
  void operator()(heif_context* context) const noexcept { heif->context_free(context); }
};
struct HandleRelease {
  const Libheif* heif;
  void operator()(heif_image_handle* handle) const noexcept { heif->image_handle_release(handle); }
};
struct ImageRelease {
  const Libheif* heif;
  void operator()(heif_image* image) const noexcept { heif->image_release(image); }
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
  // A HEIF file is an ISO media file: its first box is "ftyp". Anything
  // else is no HEIF without loading libheif to say so.
  if (bytes.size() < 12 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return false;
  const Libheif* heif = libheif();
  if (heif == nullptr) return false;
  const int length = bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size());
  return heif->check_filetype(bytes.data(), length) == heif_filetype_yes_supported;
}

std::optional<QImage> decode_heif(std::span<const std::uint8_t> bytes, int allocation_limit_mb) {
  const Libheif* heif = libheif();
  if (heif == nullptr) return std::nullopt;
  std::unique_ptr<heif_context, ContextFree> context(heif->context_alloc(), ContextFree{heif});
  if (!context) return std::nullopt;
  heif->set_maximum_image_size_limit(context.get(), max_side);
  if (heif->read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code != heif_error_Ok)
    return std::nullopt;
  heif_image_handle* raw_handle = nullptr;
  if (heif->get_primary_image_handle(context.get(), &raw_handle).code != heif_error_Ok) return std::nullopt;
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle, HandleRelease{heif});
  // Before decoding: the picture's size as the file states it.
  if (!fits_limit(heif->image_handle_get_width(handle.get()), heif->image_handle_get_height(handle.get()),
                  allocation_limit_mb))
    return std::nullopt;
  heif_image* raw_image = nullptr;
  if (heif->decode_image(handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  std::unique_ptr<heif_image, ImageRelease> image(raw_image, ImageRelease{heif});
  const int width = heif->image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif->image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* pixels = heif->image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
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
