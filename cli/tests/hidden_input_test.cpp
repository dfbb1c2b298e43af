// Hidden input on a real terminal: the program under tmux, its terminal's
// mode read with stty from outside, the screen read with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/ipc/replies.hpp"
#include "cli/tests/command_fixture.hpp"

namespace hidden_input_test {

namespace ipc = cli::ipc;
using cli::testing::run_program;

class HiddenInput : public cli::testing::CommandFixture {
 protected:
  void SetUp() override {
    tmux_ = cli::testing::find_on_path("tmux");
    stty_ = cli::testing::find_on_path("stty");
    if (tmux_.empty() || stty_.empty()) GTEST_SKIP() << "needs tmux and stty (scripts/setup installs tmux)";
    core_.set_script([](std::string_view) {
      ipc::CliWriteReply reply;
      reply.id = "id-1";
      reply.title = "Mail";
      return platform::testing::reply_data(ipc::write_record(reply).view());
    });
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "t", "-x", "150", "-y", "20", "sleep 600"}).status, 0);
    ASSERT_EQ(tmux({"set-option", "-g", "remain-on-exit", "on"}).status, 0);
  }
  void TearDown() override {
    if (!tmux_.empty()) tmux({"kill-server"});
  }
  cli::testing::ProgramRun tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-S", (dir_ / "tmux.sock").string()});
    return run_program(tmux_, arguments, command_environment({}));
  }
  // Starts `orbalen edit Mail password` in the pane under a shell that
  // outlives it (its INT trap keeps it alive, and the program gets the
  // default disposition) and records the terminal's mode afterwards.
  void start_edit(const std::string& lang) {
    std::string command = "env -i";
    for (const auto& [name, value] : command_environment({{}, lang})) command += " '" + name + "=" + value + "'";
    command += " /bin/sh -c 'trap : INT; \"$0\" edit Mail password; stty -a > \"$1\"' '" ORBALEN_BINARY_PATH "' '" +
               mode_file().string() + "'";
    ASSERT_EQ(tmux({"respawn-pane", "-k", "-t", "t", command}).status, 0);
  }
  std::string screen() const { return tmux({"capture-pane", "-p", "-t", "t"}).out; }
  std::string terminal_mode() const {
    const std::string tty = tmux({"display-message", "-p", "-t", "t", "#{pane_tty}"}).out;
    return run_program(stty_, {"-F", tty.substr(0, tty.find('\n')), "-a"}, command_environment({})).out;
  }
  std::filesystem::path mode_file() const { return dir_ / "mode.txt"; }
  std::string mode_after() const {
    std::ifstream in(mode_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool pane_dead() const { return tmux({"display-message", "-p", "-t", "t", "#{pane_dead}"}).out == "1\n"; }
  // Polls for up to ten seconds.
  template <class Ready>
  bool wait_for(Ready ready) const {
    for (int i = 0; i < 100; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static bool echo_on(const std::string& mode) {
    return mode.find(" echo ") != std::string::npos || mode.starts_with("echo ");
  }

  platform::testing::FakeCore core_;
  std::string tmux_;
  std::string stty_;
};

TEST_F(HiddenInput, TypedValueIsNotEchoedAndTheModeComesBack) {
  start_edit("en");
  ASSERT_TRUE(wait_for([&] { return screen().find("New value for password (input hidden):") != std::string::npos; }))
      << screen();
  EXPECT_FALSE(echo_on(terminal_mode())) << "echo is off while reading";
  ASSERT_EQ(tmux({"send-keys", "-t", "t", "typed-s3cret", "Enter"}).status, 0);
  ASSERT_TRUE(wait_for([&] { return pane_dead(); })) << screen();
  const std::string shown = screen();
  EXPECT_NE(shown.find("Updated: Mail · password (id-1)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("typed-s3cret"), std::string::npos) << "never echoed";
  EXPECT_TRUE(echo_on(mode_after())) << mode_after();
  EXPECT_EQ(last_request(core_, "cli_update")["value"], "typed-s3cret");
}

TEST_F(HiddenInput, CtrlCRestoresTheModeAndSendsNothing) {
  start_edit("zh");
  ASSERT_TRUE(wait_for([&] { return screen().find("password 的新值(输入时不显示):") != std::string::npos; }))
      << screen();
  EXPECT_FALSE(echo_on(terminal_mode()));
  ASSERT_EQ(tmux({"send-keys", "-t", "t", "half", "C-c"}).status, 0);
  ASSERT_TRUE(wait_for([&] { return pane_dead(); })) << screen();
  const std::string mode = mode_after();
  EXPECT_TRUE(echo_on(mode)) << "restored by the handler before the signal ends the program: " << mode;
  EXPECT_TRUE(last_request(core_, "cli_update").is_null());
}

}  // namespace hidden_input_test
