// A path as text for the UI: bytes that are not UTF-8 become U+FFFD.
#pragma once

#include <filesystem>
#include <string>

#include "base/utf8.hpp"

namespace safecore::lifecycle {

inline std::string path_text(const std::filesystem::path& path) { return base::lossy_utf8(path.native()); }

}  // namespace safecore::lifecycle
