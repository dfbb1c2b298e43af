// Reading and replacing files that belong to other programs (AI clients'
// configuration and instruction files). A replacement goes through the
// atomic writer, so a crash leaves the old or the new text; it is written
// beside the final target of a symbolic link, so a linked dotfile stays a
// link; and the file keeps its permission bits.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace app_core::services {

struct FileFailure {
  std::string message;  // names the operation and the path, never content
};

// The file's bytes; none when it does not exist.
std::expected<std::optional<base::SecretString>, FileFailure> read_other_file(const std::filesystem::path& path);
// Creates missing parent folders, then replaces the file's content.
std::expected<void, FileFailure> replace_other_file(const std::filesystem::path& path, std::string_view content);
std::expected<void, FileFailure> delete_other_file(const std::filesystem::path& path);
// The path a link chain ends at (the path itself when it is no link).
std::filesystem::path final_link_target(const std::filesystem::path& path);

}  // namespace app_core::services
