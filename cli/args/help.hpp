// The help, usage and version texts of a command, in the layout of its
// template (English when it declares none).
#pragma once

#include <string>
#include <vector>

#include "cli/args/command.hpp"

namespace cli::args {

// The root first, the command whose help is asked for last.
using CommandPath = std::vector<const Command*>;

// What a command's help lists: its own arguments, the global arguments of
// the commands above it, then its help switch.
std::vector<const Arg*> visible_args(const CommandPath& path);
std::vector<const Command*> visible_subcommands(const Command& command);

std::string render_usage(const CommandPath& path);
// `long_help`: "--help" rather than "-h" (the longer description).
std::string render_help(const CommandPath& path, bool long_help);
std::string render_version(const Command& root);

// " [default: 30]", " [possible values: a, b]" or nothing.
std::string value_notes(const Arg& arg);

}  // namespace cli::args
