// Runs the built `orbalen` against the scripted core: the child finds the
// fake core's socket through the same runtime folder, and its language and
// caller kind are set per case.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/tests/client_fixture.hpp"
#include "cli/tests/program_run.hpp"
#include "platform/tests/fake_core.hpp"

namespace cli::testing {

struct CommandCall {
  CommandCall() = default;
  CommandCall(std::vector<std::string> args, std::string language = "en", std::string kind = "human",
              std::string stdin_text = {})
      : arguments(std::move(args)), lang(std::move(language)), caller(std::move(kind)), input(std::move(stdin_text)) {}

  std::vector<std::string> arguments;
  std::string lang = "en";
  std::string caller = "human";
  std::string input;
};

class CommandFixture : public ClientFixture {
 protected:
  std::map<std::string, std::string> command_environment(const CommandCall& call) const {
    auto env = clean_environment((dir_ / "config").string());
    env["XDG_RUNTIME_DIR"] = dir_.path().string();
    env["ORBALEN_LANG"] = call.lang;
    env["ORBALEN_CALLER"] = call.caller;
    env["ORBALEN_MCP_NO_WAKE"] = "1";
    return env;
  }
  ProgramRun run_orbalen(const CommandCall& call) const {
    return run_program(ORBALEN_BINARY_PATH, call.arguments, command_environment(call), call.input);
  }
  // The last request of the given type, parsed; null when there is none.
  nlohmann::json last_request(platform::testing::FakeCore& core, std::string_view type) const {
    auto requests = core.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (platform::testing::request_type(*it) == type) return nlohmann::json::parse(*it);
    return nullptr;
  }
};

}  // namespace cli::testing
