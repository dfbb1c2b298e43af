// A page of a cloud store's listing as the service (or anyone in its place)
// sends it: an S3 ListObjectsV2 reply, a Dropbox list_folder reply read
// below no root and below an app folder, and a OneDrive children page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json/value.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/dropbox/dropbox_store.hpp"
#include "safecore/onedrive/onedrive_store.hpp"
#include "safecore/s3/s3_store.hpp"
#include "sync_core/store_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  const auto s3 = safecore::s3::read_list_page(text);
  // Every store's listing names only the store's own files.
  for (const auto& entry : s3.entries)
    ORBALEN_FUZZ_CHECK(entry.path.size() <= size && sync_core::is_store_path(entry.path));

  if (const auto value = base::json::parse_value(text)) {
    for (const std::string root : {"", "/Apps/Orbalen"}) {
      const auto page = safecore::dropbox::read_list_page("list_folder", *value, root);
      if (!page) continue;
      for (const auto& file : page->files) ORBALEN_FUZZ_CHECK(sync_core::is_store_path(file.path));
    }
  }
  if (const auto page = safecore::onedrive::read_children_page(text))
    for (const auto& file : page->files)
      ORBALEN_FUZZ_CHECK(file.path.size() <= size && sync_core::is_store_path(file.path));
  return 0;
}
