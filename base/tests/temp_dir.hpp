// A fresh folder for a test, under the temporary folder (TMPDIR when set:
// the test runs point it at a memory file system, where the many fsyncs of
// the atomic writer cost nothing).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace base::testing {

// Empty when the folder could not be made.
inline std::filesystem::path make_temp_dir(std::string_view prefix) {
  std::error_code error;
  const auto parent = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace base::testing
