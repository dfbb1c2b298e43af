// Replacing a file so that a crash leaves either the old or the new content.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace base {

struct IoError {
  int os_error = 0;     // errno
  std::string message;  // names the operation and the path, never file content

  std::string describe() const;
};

// Writes to a unique temporary file beside the target (".<name>.tmp.<pid>.<n>",
// O_EXCL|O_NOFOLLOW, mode 0600), fsyncs it, renames it over the target and
// fsyncs the folder. On failure the target is untouched and the temporary removed.
std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                               std::span<const std::uint8_t> content);
std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target, std::string_view content);

// fsyncs a folder so that a rename or a new entry in it survives a crash.
std::expected<void, IoError> sync_directory(const std::filesystem::path& folder);

}  // namespace base
