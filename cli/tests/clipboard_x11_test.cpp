// `orbalen copy` under Xvfb, checked with xclip: the value on CLIPBOARD
// with the password-manager hint among its targets, PRIMARY untouched,
// cleared after the delay while unchanged and left once someone else
// copied something.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cli/ipc/replies.hpp"
#include "cli/tests/command_fixture.hpp"

namespace clipboard_x11_test {

namespace ipc = cli::ipc;
using cli::testing::ProgramRun;
using cli::testing::run_program;

class ClipboardX11 : public cli::testing::CommandFixture {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display (run it through scripts/testing/with-xvfb)";
    xclip_ = cli::testing::find_on_path("xclip");
    if (xclip_.empty()) GTEST_SKIP() << "xclip is not installed (scripts/setup installs it)";
    core_.set_script([](std::string_view) {
      ipc::CliItemDetail item;
      item.id = "id-1";
      item.title = "Mail";
      item.kind = "login";
      item.selected_field = "password";
      item.selected_field_value = base::SecretString("s3cret-\u03c0 value");
      return platform::testing::reply_data(ipc::write_record(item).view());
    });
  }
  std::map<std::string, std::string> x_environment() const {
    auto env = command_environment({});
    env["DISPLAY"] = std::getenv("DISPLAY");
    if (const char* cookie = std::getenv("XAUTHORITY")) env["XAUTHORITY"] = cookie;
    return env;
  }
  ProgramRun copy(const std::string& clear_after) const {
    return run_program(ORBALEN_BINARY_PATH, {"copy", "Mail", "--clear-after", clear_after}, x_environment());
  }
  ProgramRun xclip(const std::vector<std::string>& arguments) const {
    return run_program(xclip_, arguments, x_environment());
  }
  std::string clipboard() const { return xclip({"-o", "-selection", "clipboard"}).out; }

  platform::testing::FakeCore core_;
  std::string xclip_;
};

TEST_F(ClipboardX11, HeldMarkedAndClearedWhenUnchanged) {
  // Long enough that the four reads below finish before the clear on a busy machine.
  auto run = copy("6");
  const auto copied = std::chrono::steady_clock::now();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Copied password to the clipboard (14 characters); it will be cleared in 6s\n");
  EXPECT_EQ(clipboard(), "s3cret-\u03c0 value");
  const auto targets = xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"}).out;
  EXPECT_NE(targets.find("x-kde-passwordManagerHint"), std::string::npos) << targets;
  EXPECT_EQ(xclip({"-o", "-selection", "clipboard", "-t", "x-kde-passwordManagerHint"}).out, "secret");
  EXPECT_EQ(xclip({"-o", "-selection", "primary"}).out, "") << "PRIMARY stays empty";
  std::this_thread::sleep_until(copied + std::chrono::milliseconds(7500));
  EXPECT_EQ(clipboard(), "") << "cleared after the delay";
}

TEST_F(ClipboardX11, LeftAloneOnceSomethingElseWasCopied) {
  ASSERT_EQ(copy("2").status, 0);
  auto taken =
      run_program("/bin/sh", {"-c", "printf 'mine' | \"$0\" -selection clipboard -i -loops 4 >/dev/null 2>&1", xclip_},
                  x_environment());
  ASSERT_EQ(taken.status, 0) << taken.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(clipboard(), "mine");
}

TEST_F(ClipboardX11, WithoutClearingTheValueStaysUntilTaken) {
  auto run = copy("0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Copied password to the clipboard (14 characters)\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(clipboard(), "s3cret-\u03c0 value");
  // Taking it ends the holder; the new owner's text is what is left.
  auto taken =
      run_program("/bin/sh", {"-c", "printf 'next' | \"$0\" -selection clipboard -i -loops 2 >/dev/null 2>&1", xclip_},
                  x_environment());
  ASSERT_EQ(taken.status, 0);
  // xclip serves the new text from a child it leaves behind, which can take
  // the selection a moment after the shell returns on a busy machine.
  std::string now = clipboard();
  for (int i = 0; i < 50 && now != "next"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    now = clipboard();
  }
  EXPECT_EQ(now, "next");
}

}  // namespace clipboard_x11_test
