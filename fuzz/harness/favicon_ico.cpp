// The site icons' ICO, CUR and DIB reader: every frame choice and DIB
// decode stays within the data, whatever its headers claim.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app_core/services/favicon_images.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using app_core::services::FaviconImages;
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto frame = FaviconImages::extract_ico_frame(bytes); frame && !frame->is_png) {
    const auto expected = static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * 4;
    if (frame->bytes.size() != expected) __builtin_trap();
  }
  // The same bytes as a bare DIB, at a few entry heights.
  for (int height : {0, 1, 16, 256}) (void)FaviconImages::decode_ico_dib(bytes, height);
  return 0;
}
