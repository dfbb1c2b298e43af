// Words the item commands share: kind labels, yes/no, and the one-item read
// that applies the agent rule.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands/command_env.hpp"
#include "cli/ipc/replies.hpp"

namespace cli {

// The label of a kind in the process language; an unknown kind unchanged.
std::string_view kind_label(ipc::Lang lang, std::string_view kind);
std::string_view yes_no(ipc::Lang lang, bool value);

// "cli_get" without "for_run"; an AI caller sends as "mcp" under the
// run-hint name, a person as "cli".
std::expected<ipc::CliItemDetail, std::string> request_item(CommandEnv& env, std::string_view selector,
                                                            const std::optional<std::string>& field);

// Whether the caller is an AI agent; records the run hint as its name.
bool agent_caller(CommandEnv& env);
std::string_view source_for(bool agent);

}  // namespace cli
