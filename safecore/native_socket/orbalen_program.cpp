#include "safecore/native_socket/orbalen_program.hpp"

#include <string>
#include <system_error>

namespace safecore::native_socket {

namespace {

std::optional<std::filesystem::path> running_folder() {
  std::error_code failed;
  const auto running = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || running.empty()) return std::nullopt;
  return running.parent_path();
}

// The build tree keeps each program in its component's folder.
std::string_view build_folder_of(std::string_view name) { return name == "orbalen" ? "cli" : "native_host"; }

std::string resolved(const std::filesystem::path& program) {
  std::error_code failed;
  auto canonical = std::filesystem::weakly_canonical(program, failed);
  return failed ? program.string() : canonical.string();
}

}  // namespace

std::vector<std::filesystem::path> our_program_places(std::string_view name, const std::filesystem::path& folder) {
  return {folder / "bin" / name, folder / name, (folder / ".." / build_folder_of(name) / name).lexically_normal()};
}

std::vector<std::filesystem::path> our_program_places(std::string_view name) {
  auto folder = running_folder();
  if (!folder) return {};
  return our_program_places(name, *folder);
}

std::optional<std::filesystem::path> installed_cli_program() {
  for (auto& place : our_program_places("orbalen")) {
    std::error_code failed;
    if (std::filesystem::is_regular_file(place, failed)) return place;
  }
  return std::nullopt;
}

ProgramCheck runs_program(std::filesystem::path program) { return runs_any_program({std::move(program)}); }

ProgramCheck runs_any_program(const std::vector<std::filesystem::path>& programs) {
  std::vector<std::string> accepted;
  for (const auto& program : programs) accepted.push_back(resolved(program));
  return [accepted = std::move(accepted)](const platform::ProcessIdentity& peer) {
    // A replaced or deleted file reads as "<path> (deleted)" and never matches.
    if (!peer.executable) return false;
    for (const auto& program : accepted)
      if (*peer.executable == program) return true;
    return false;
  };
}

ProgramCheck runs_installed_cli() { return runs_any_program(our_program_places("orbalen")); }

ProgramCheck runs_installed_native_host() { return runs_any_program(our_program_places("orbalen-native-host")); }

}  // namespace safecore::native_socket
