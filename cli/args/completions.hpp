// Shell completion scripts made from the command tree: the visible
// subcommands and every switch of each, with their help lines.
#pragma once

#include <string>

#include "cli/args/command.hpp"

namespace cli::args {

std::string bash_completion(const Command& root);
std::string zsh_completion(const Command& root);
std::string fish_completion(const Command& root);
std::string elvish_completion(const Command& root);
std::string powershell_completion(const Command& root);

}  // namespace cli::args
