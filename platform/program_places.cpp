#include "platform/program_places.hpp"

#include <unistd.h>

#include <system_error>

namespace platform {

namespace {

// The build tree keeps each program in its component's folder.
std::string_view build_folder_of(std::string_view name) { return name == "orbalen" ? "cli" : "native_host"; }

}  // namespace

std::vector<std::filesystem::path> our_program_places(std::string_view name, const std::filesystem::path& folder) {
  return {folder / "bin" / name, folder / name, (folder / ".." / build_folder_of(name) / name).lexically_normal()};
}

std::optional<std::filesystem::path> running_program_folder() {
  std::error_code failed;
  const auto running = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || running.empty()) return std::nullopt;
  return running.parent_path();
}

std::optional<std::filesystem::path> first_executable(const std::vector<std::filesystem::path>& places) {
  for (const auto& place : places) {
    std::error_code failed;
    if (std::filesystem::is_regular_file(place, failed) && ::access(place.c_str(), X_OK) == 0)
      return place.lexically_normal();
  }
  return std::nullopt;
}

}  // namespace platform
