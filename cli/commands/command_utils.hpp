// Helpers that several commands share: hidden input, the note about values
// on the command line, files that hold secrets, JSON failure texts and the
// core's view of whether the caller is an AI agent.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json/error.hpp"
#include "base/secret.hpp"
#include "cli/commands/command_env.hpp"

namespace cli {

// On a terminal: prompts "<label> (input hidden): " on standard error and
// reads one line with echo off, restoring the mode on every path (Ctrl-C
// included). Otherwise all of standard input. One trailing "\n", then one
// "\r", is removed.
std::expected<base::SecretString, std::string> read_secret(ipc::Lang lang, std::string_view label);

// The same reading of a descriptor that is not a terminal.
std::expected<base::SecretString, std::string> read_all_secret(int fd, ipc::Lang lang);
// All of it, line ends kept (a template); the error is the errno.
std::expected<base::SecretString, int> read_all_raw(int fd);

void warn_command_line_value(ipc::Lang lang, std::string_view hint);

// Replaces the file with a new 0600 file (temporary beside it, renamed over
// the path), so an existing file of another mode and a link planted at the
// path never receive the secret.
std::expected<void, std::string> write_private_file(ipc::Lang lang, const std::filesystem::path& path,
                                                    std::string_view bytes);

std::string json_error_text(const base::json::JsonError& error);

// One status request as "cli", without waking anything: its `as_ai`.
bool probe_as_ai(const CommandEnv& env);

}  // namespace cli
