// Who is asking: the source tag, whether the caller is an AI agent, the
// label naming the agent to the user, the terminal and the working folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cli::ipc {

inline constexpr std::string_view source_cli = "cli";  // a person at the command line
inline constexpr std::string_view source_mcp = "mcp";  // the MCP server, or an agent driving the command line

// "ORBALEN_CALLER" of exactly "agent" or "human" decides; else
// "CLAUDECODE" present means an agent; else an agent unless standard input
// is a terminal.
bool detect_caller();
bool detect_caller_from(const char* orbalen_caller, bool claudecode_present, bool stdin_is_terminal);

// "orbalen run", or "Claude Code · orbalen run" with "CLAUDECODE" present.
std::string run_command_hint();

// "tty:" and the terminal of standard input, or "tty:" alone without one.
std::string terminal_label();

// The current folder's last component, at most 64 characters; none for the
// root or an unreadable current folder.
std::optional<std::string> working_folder_name();
std::optional<std::string> folder_name_of(const std::filesystem::path& folder);

}  // namespace cli::ipc
