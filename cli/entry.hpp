// The program entry of `orbalen`: build, localise, parse, convert, dispatch.
#pragma once

#include <span>
#include <string_view>

#include "cli/dispatch.hpp"

namespace cli {

// `arguments` without the program path; returns the exit status. Writes
// help, version and failures itself; the dispatcher writes everything else.
int run_entry(std::span<const std::string_view> arguments, const Dispatcher& dispatcher);

// The process's own arguments, as the system passed them.
int main(int argc, char** argv);

}  // namespace cli
