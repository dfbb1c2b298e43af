// A fresh folder for a test, under the temporary folder (TMPDIR when set:
// the test runs point it at a memory file system, where the many fsyncs of
// the atomic writer cost nothing).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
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

// A fresh folder that lives as long as the object, removed with its
// contents (also those a test made read-only). Only by the process that
// made it: a static one (a fixture made once per process) outlives a
// forked child that ends through exit().
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "orbalen-test") : path_(make_temp_dir(prefix)), owner_(::getpid()) {
    if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
  }
  ~TempDir() {
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  pid_t owner_;
};

}  // namespace base::testing
