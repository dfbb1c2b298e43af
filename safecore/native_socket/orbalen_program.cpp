#include "safecore/native_socket/orbalen_program.hpp"

#include <system_error>

namespace safecore::native_socket {

std::optional<std::filesystem::path> installed_cli_program() {
  std::error_code failed;
  const auto running = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || running.empty()) return std::nullopt;
  return running.parent_path() / "bin" / "orbalen";
}

ProgramCheck runs_program(std::filesystem::path program) {
  std::error_code failed;
  auto resolved = std::filesystem::weakly_canonical(program, failed);
  if (!failed) program = std::move(resolved);
  return [program = program.string()](const platform::ProcessIdentity& peer) {
    // A replaced or deleted file reads as "<path> (deleted)" and never matches.
    return peer.executable.has_value() && *peer.executable == program;
  };
}

ProgramCheck runs_installed_cli() {
  auto program = installed_cli_program();
  if (!program) return [](const platform::ProcessIdentity&) { return false; };
  return runs_program(std::move(*program));
}

}  // namespace safecore::native_socket
