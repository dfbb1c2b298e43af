#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "base/tests/scoped_env.hpp"
#include "cli/ipc/identity.hpp"

namespace identity_test {

namespace ipc = cli::ipc;

TEST(CallerIdentity, AgentDecisionTable) {
  struct Case {
    const char* orbalen_caller;
    bool claudecode;
    bool stdin_terminal;
    bool agent;
  };
  const Case cases[] = {
      {"human", true, false, false},  // the explicit setting wins over CLAUDECODE
      {"agent", false, true, true},
      {"Agent", false, true, false},  // not exactly "agent": ignored
      {" agent", true, true, true},   // ignored, then CLAUDECODE decides
      {nullptr, true, true, true},
      {nullptr, false, true, false},  // a person at a terminal (whatever standard output is)
      {nullptr, false, false, true},  // standard input from a file or a pipe
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orbalen_caller ? c.orbalen_caller : "(unset)");
    EXPECT_EQ(ipc::detect_caller_from(c.orbalen_caller, c.claudecode, c.stdin_terminal), c.agent);
  }
}

TEST(CallerIdentity, RunHintNamesClaudeCodeWhenPresent) {
  {
    base::testing::ScopedEnv claude("CLAUDECODE", "");
    EXPECT_EQ(ipc::run_command_hint(), "Claude Code \xC2\xB7 orbalen run");
  }
  base::testing::ScopedEnv none("CLAUDECODE", nullptr);
  EXPECT_EQ(ipc::run_command_hint(), "orbalen run");
}

TEST(CallerIdentity, TerminalLabelStartsWithTty) {
  const std::string label = ipc::terminal_label();
  ASSERT_TRUE(label.starts_with("tty:"));
  if (::isatty(0) != 1) {
    EXPECT_EQ(label, "tty:");
  }
}

TEST(CallerIdentity, WorkingFolderNames) {
  const std::string seventy(70, 'a');
  const std::string wide = std::string(63, 'b') + "\xE4\xB8\xAD\xE6\x96\x87";  // 65 characters
  struct Case {
    std::string folder;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"/", std::nullopt},
      {"/home/me/orbalen", "orbalen"},
      {"/srv/" + seventy, std::string(64, 'a')},
      {"/srv/" + wide, std::string(63, 'b') + "\xE4\xB8\xAD"},
      {"/srv/bad\xFFname", "bad\xEF\xBF\xBDname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ipc::folder_name_of(c.folder), c.name);
  }
}

}  // namespace identity_test
