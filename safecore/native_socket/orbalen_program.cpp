#include "safecore/native_socket/orbalen_program.hpp"

#include <string>

#include <system_error>
#include "platform/program_places.hpp"

namespace safecore::native_socket {

namespace {

std::string resolved(const std::filesystem::path& program) {
  std::error_code failed;
  auto canonical = std::filesystem::weakly_canonical(program, failed);
  return failed ? program.string() : canonical.string();
}

}  // namespace

std::vector<std::filesystem::path> our_program_places(std::string_view name) {
  auto folder = platform::running_program_folder();
  if (!folder) return {};
  return platform::our_program_places(name, *folder);
}

std::optional<std::filesystem::path> installed_cli_program() {
  return platform::first_executable(our_program_places("orbalen"));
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
