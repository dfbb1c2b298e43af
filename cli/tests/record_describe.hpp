// One line for a parsed command record: the variant and its fields in
// declaration order, so tests can check what the real entry parsed.
#pragma once

#include <string>

#include "cli/cli_record.hpp"

namespace cli::testing {

std::string describe(const ProjectCommand& command);
std::string describe(const CliCommand& command);
// "json=<flag> <describe(command)>" and a newline.
std::string record_line(const Cli& record);

}  // namespace cli::testing
