// The command definition of `orbalen`: the root, its global switch, the 22
// subcommands and the project family, in the process language.
#pragma once

#include "cli/args/command.hpp"
#include "cli/ipc/language.hpp"

namespace cli {

inline constexpr std::string_view program_name = "orbalen";
inline constexpr std::string_view program_version = "1.12.4";

// Not yet localised: the help and version switches come from localize_help.
args::Command cli_command(ipc::Lang lang);
args::Command& add_subcommands(args::Command& root, ipc::Lang lang);
args::Command& add_project_subcommands(args::Command& project, ipc::Lang lang);

// Our own help and version switches and, in Chinese, the Chinese layout:
// template, headings, next-line help and value names, at every depth.
args::Command& localize_help(args::Command& root, ipc::Lang lang);
args::Command& localize_command(args::Command& command, ipc::Lang lang);

// cli_command with localize_help: what the entry parses against and what
// completions and the manual page are made from.
args::Command top_level_command(ipc::Lang lang);

}  // namespace cli
