// The manual page (roff, section 1) made from the command tree.
#pragma once

#include <string>

#include "cli/args/command.hpp"

namespace cli::args {

// The source line is the program's name and version.
std::string manual_page(const Command& root);

}  // namespace cli::args
