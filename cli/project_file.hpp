// The project a folder belongs to: the nearest ".orbalen" file names it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The project named by the nearest ".orbalen" from the current folder up.
std::optional<std::string> find_project_file();
std::optional<std::string> find_project_file_from(const std::filesystem::path& start);
// The name one file's text gives, if any.
std::optional<std::string> project_name_in(std::string_view text);

}  // namespace cli
