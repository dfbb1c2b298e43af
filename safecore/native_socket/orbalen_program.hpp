// Whether a connected peer is one of this installation's own programs: the
// command-line program (the one whose own run-time injection may receive a
// "Use, hidden" item's values) or the browser's native messaging host.
// Judged by the executable the server read for the peer at accept time,
// never by anything the client sends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/process_identity.hpp"

namespace safecore::native_socket {

using ProgramCheck = std::function<bool(const platform::ProcessIdentity& peer)>;

// platform::our_program_places beside the running program; empty when its
// own path cannot be read.
std::vector<std::filesystem::path> our_program_places(std::string_view name);

// The first of our_program_places("orbalen") that is an executable file.
std::optional<std::filesystem::path> installed_cli_program();

// A check that accepts exactly the peers running `program`.
ProgramCheck runs_program(std::filesystem::path program);
// A check that accepts the peers running any of the programs.
ProgramCheck runs_any_program(const std::vector<std::filesystem::path>& programs);

// The checks against our_program_places; they refuse everyone when the
// running program's path cannot be read.
ProgramCheck runs_installed_cli();
ProgramCheck runs_installed_native_host();

}  // namespace safecore::native_socket
