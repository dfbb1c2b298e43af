// Where one of our programs (`orbalen`, `orbalen-native-host`) sits beside
// another of ours. Installed, they share one folder; in the build tree each
// sits in its component's folder. The core, the desktop program and the
// command line all look in the same places.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// In the order looked at: "bin/<name>" in `folder`, "<name>" in `folder`,
// and the build tree's "../cli/orbalen" or "../native_host/<name>".
std::vector<std::filesystem::path> our_program_places(std::string_view name, const std::filesystem::path& folder);

// The running program's folder; none when /proc/self/exe cannot be read.
std::optional<std::filesystem::path> running_program_folder();

// The first of the places that is an executable file.
std::optional<std::filesystem::path> first_executable(const std::vector<std::filesystem::path>& places);

}  // namespace platform
