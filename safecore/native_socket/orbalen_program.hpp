// Whether a connected peer is this installation's command-line program: the
// one program whose own run-time injection may receive a "Use, hidden"
// item's values. Judged by the executable the server read for the peer at
// accept time, never by anything the client sends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/process_identity.hpp"

namespace safecore::native_socket {

using ProgramCheck = std::function<bool(const platform::ProcessIdentity& peer)>;

// "bin/orbalen" in the folder of the running program; none when the running
// program's own path cannot be read.
std::optional<std::filesystem::path> installed_cli_program();

// A check that accepts exactly the peers running `program`.
ProgramCheck runs_program(std::filesystem::path program);

// The check against installed_cli_program(); refuses everyone without one.
ProgramCheck runs_installed_cli();

}  // namespace safecore::native_socket
