/*
 * Reads, replaces and deletes single files, returning failures as text, with the system's reason
 * where one is at hand. A replacement resolves the link chain, makes the folder, notes the old
 * mode, writes, then puts the mode back, in that order. Reading follows links through the system,
 * while deletion acts on the given path itself, so a link goes and its target stays.
 */
#include "app_core/services/other_program_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/atomic_file.hpp"

namespace app_core::services {

namespace fs = std::filesystem;

namespace {

// Ends the walk when links point at each other; the path reached after 40 hops is then returned as
// it is.
constexpr int max_link_hops = 40;

FileFailure failure(std::string_view what, const fs::path& path, const std::error_code& error) {
  return {std::string(what) + " " + path.string() + ": " + error.message()};
}

}  // namespace

fs::path final_link_target(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < max_link_hops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(current, error)) return current;
    const fs::path target = fs::read_symlink(current, error);
    if (error) return current;
    // A relative target counts from the folder of the link, not from the working directory: a/rc
    // linking to ../b/rc becomes a/../b/rc.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current;
}

std::expected<std::optional<base::SecretString>, FileFailure> read_other_file(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) {
    if (error && error != std::errc::no_such_file_or_directory)
      return std::unexpected(failure("cannot check", path, error));
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(FileFailure{"cannot read " + path.string() + ": " + std::strerror(errno)});
  base::SecretString text;
  char buffer[8192];
  // The last read usually falls short and fails, yet gcount() still has its bytes: 10000 bytes
  // arrive as 8192, then 1808.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    text.append(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
  if (in.bad()) return std::unexpected(FileFailure{"cannot read " + path.string()});
  return text;
}

std::expected<void, FileFailure> replace_other_file(const fs::path& path, std::string_view content) {
  const fs::path target = final_link_target(path);
  std::error_code error;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), error);
    if (error) return std::unexpected(failure("cannot create the folder of", target, error));
  }
  struct stat before {};
  // Taken before the write, since afterwards the path holds the new file with the writer's mode.
  const bool existed = ::stat(target.c_str(), &before) == 0;
  if (auto written = base::write_file_atomic(target, content); !written)
    return std::unexpected(FileFailure{written.error().describe()});
  // The atomic writer makes its file 0600; a file that was there keeps its bits.
  if (existed && ::chmod(target.c_str(), before.st_mode & 07777) != 0)
    return std::unexpected(FileFailure{"cannot keep the mode of " + target.string() + ": " + std::strerror(errno)});
  return {};
}

std::expected<void, FileFailure> delete_other_file(const fs::path& path) {
  std::error_code error;
  // A path that is already gone sets no error, so deleting it again succeeds.
  fs::remove(path, error);
  if (error) return std::unexpected(failure("cannot delete", path, error));
  return {};
}

}  // namespace app_core::services
