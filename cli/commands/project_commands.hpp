// `orbalen project`: list, show and export environments, change variables
// and links, and open an environment to AI agents for a while.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "cli/cli_record.hpp"
#include "cli/commands/command_env.hpp"
#include "cli/ipc/replies.hpp"

namespace cli {

DispatchResult run_project_command(CommandEnv& env, const ProjectCommand& command);

// "90m", "2 h", "30s", "45" (seconds); none for anything else, a product
// beyond 64 bits included.
std::optional<std::uint64_t> parse_duration(std::string_view text);

// One value as a shell and a dotenv reader both read it back: unquoted when
// it holds only letters, digits and "_-./:@%+,=", else in single quotes.
void append_env_value(base::SecretString& out, std::string_view value);
bool is_env_name(std::string_view key);

// The ".env" text of one environment, or the failure naming the keys.
std::expected<base::SecretString, std::string> env_file_text(ipc::Lang lang, const ipc::ProjectGetReply& reply);

// The plain views of `list` and `get`.
std::string project_list_text(ipc::Lang lang, const ipc::ProjectListReply& reply);
base::SecretString project_get_text(ipc::Lang lang, const ipc::ProjectGetReply& reply, bool values);

}  // namespace cli
