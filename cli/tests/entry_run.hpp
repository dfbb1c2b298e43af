// `orbalen`'s real entry run inside the test process, with its standard
// output and error captured and the language settings it reads set for the
// run: the parser's answers without starting a process per command line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/dispatch.hpp"
#include "cli/tests/program_run.hpp"

namespace cli::testing {

// Each variable named in `environment` is set to its value, or unset when
// it has none, for the run only.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

ProgramRun run_entry_here(const std::vector<std::string>& arguments, const EnvironmentChanges& environment,
                          const Dispatcher& dispatcher);

// The language settings cleared and the preferences read from `config_home`.
EnvironmentChanges plain_language_environment(const std::string& config_home);

}  // namespace cli::testing
