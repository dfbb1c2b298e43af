// Runs an outside program (the built `orbalen`, a shell, mandoc) with a
// given environment and captures both streams and the exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cli::testing {

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; 128 + the signal when one ended it
};

// `environment` replaces the process's environment whole.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment, const std::string& input = {});

// An environment without the caller's language and preference settings:
// PATH, HOME and TMPDIR kept, XDG_CONFIG_HOME at `config_home`.
std::map<std::string, std::string> clean_environment(const std::string& config_home);

// The full path of a program on PATH, empty when there is none.
std::string find_on_path(const std::string& name);

}  // namespace cli::testing
