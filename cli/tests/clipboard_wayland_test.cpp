// `orbalen copy` in a Wayland session, through a stand-in `wl-copy` on PATH
// that records its arguments and its input: Debian's headless Weston offers
// no seat, and wl-clipboard needs one. The stand-in behaves as
// `wl-copy --foreground` does: it holds the value until replaced, and
// `--clear` replaces it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/ipc/replies.hpp"
#include "cli/tests/command_fixture.hpp"

namespace clipboard_wayland_test {

namespace ipc = cli::ipc;
using cli::testing::ProgramRun;
using cli::testing::run_program;

// The value is written before `owner`, and `owner` appears by a rename, so a test that sees it can
// read a complete value and pid. `exec` keeps the shell's pid for the sleep, so killing the
// recorded pid ends the holder itself. A forgotten holder goes after 30 seconds. With FAKE_WL_FAIL
// set, the call is still logged but nothing is held.
constexpr const char* fake_wl_copy = R"sh(#!/bin/sh
printf '%s\n' "$*" >> "$FAKE_WL_DIR/calls"
if [ "$1" = "--clear" ]; then
  [ -f "$FAKE_WL_DIR/owner" ] && kill "$(cat "$FAKE_WL_DIR/owner")"
  exit 0
fi
if [ -n "$FAKE_WL_FAIL" ]; then echo "Missing a seat" >&2; exit 1; fi
cat > "$FAKE_WL_DIR/value"
echo $$ > "$FAKE_WL_DIR/owner.new" && mv "$FAKE_WL_DIR/owner.new" "$FAKE_WL_DIR/owner"
exec sleep 30
)sh";

// A missing file reads as an empty string, so the log can be searched before the first call.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to `limit` for `path` to exist.
bool wait_for(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The newline ties the match to the end of a logged line: "--clear" isn't found where the line
// goes on after it.
bool calls_contain(const std::filesystem::path& calls, std::string_view line) {
  return read_text(calls).find(std::string(line) + "\n") != std::string::npos;
}

// 14 characters but 15 bytes in UTF-8, as the pi takes two: the 14 in the expected messages is a
// count of characters.
constexpr const char* secret_value = "s3cret-\u03c0 value";

class ClipboardWayland : public cli::testing::CommandFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin_);
    std::ofstream(bin_ / "wl-copy") << fake_wl_copy;
    std::filesystem::permissions(bin_ / "wl-copy", std::filesystem::perms::owner_all);
    core_.set_script([](std::string_view) {
      ipc::CliItemDetail item;
      item.id = "id-1";
      item.title = "Mail";
      item.kind = "login";
      item.selected_field = "password";
      item.selected_field_value = base::SecretString(secret_value);
      return platform::testing::reply_data(ipc::write_record(item).view());
    });
  }
  // The case without clearing leaves its holder running even when it passes, and that one is ended
  // here too.
  void TearDown() override {
    // A stand-in left holding (a failed case) ends with the test.
    if (std::filesystem::exists(owner())) ::kill(std::stoi(read_text(owner())), SIGTERM);
  }
  std::map<std::string, std::string> wayland_environment() const {
    auto env = command_environment({});
    env.erase("DISPLAY");
    env["WAYLAND_DISPLAY"] = "wayland-test";
    env["FAKE_WL_DIR"] = record_.string();
    env["PATH"] = bin_.string() + ":" + env["PATH"];
    return env;
  }
  ProgramRun copy(const std::string& clear_after, std::map<std::string, std::string> env) const {
    return run_program(ORBALEN_BINARY_PATH, {"copy", "Mail", "--clear-after", clear_after}, env);
  }
  std::filesystem::path calls() const { return record_ / "calls"; }
  std::filesystem::path owner() const { return record_ / "owner"; }

  std::filesystem::path bin_ = dir_.path() / "bin";
  std::filesystem::path record_ = dir_.path();
  platform::testing::FakeCore core_;
};

TEST_F(ClipboardWayland, HeldThroughWlCopyAndClearedWhenUnchanged) {
  const auto run = copy("1", wayland_environment());
  const auto copied = std::chrono::steady_clock::now();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Copied password to the clipboard (14 characters); it will be cleared in 1s\n");
  ASSERT_TRUE(wait_for(owner(), std::chrono::seconds(5)));
  EXPECT_EQ(read_text(record_ / "value"), secret_value) << "the value goes in on standard input";
  // Only the first line, because the log may already hold the later `--clear`.
  const std::string first_call = read_text(calls()).substr(0, read_text(calls()).find('\n'));
  EXPECT_EQ(first_call, "--foreground --type text/plain;charset=utf-8") << "never the value as an argument";
  const auto cleared_by = copied + std::chrono::seconds(6);
  while (!calls_contain(calls(), "--clear") && std::chrono::steady_clock::now() < cleared_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(calls_contain(calls(), "--clear")) << read_text(calls());
  // Half the delay of 1 s, because `copied` is taken after the program has returned: a delay that
  // began 300 ms earlier runs out 700 ms after it.
  EXPECT_GE(std::chrono::steady_clock::now() - copied, std::chrono::milliseconds(500)) << "not before the delay";
}

TEST_F(ClipboardWayland, LeftAloneOnceSomethingElseWasCopied) {
  ASSERT_EQ(copy("2", wayland_environment()).status, 0);
  ASSERT_TRUE(wait_for(owner(), std::chrono::seconds(5)));
  // Another client taking the selection ends `wl-copy --foreground`.
  ::kill(std::stoi(read_text(owner())), SIGTERM);
  // Well past the delay of 2 s, so a clear that was going to come would be in the log by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_FALSE(calls_contain(calls(), "--clear")) << read_text(calls());
}

TEST_F(ClipboardWayland, WithoutClearingNothingIsCleared) {
  const auto run = copy("0", wayland_environment());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Copied password to the clipboard (14 characters)\n");
  ASSERT_TRUE(wait_for(owner(), std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Signal 0 sends nothing and only tells whether the process exists; its 30 s sleep is far from
  // over.
  EXPECT_EQ(::kill(std::stoi(read_text(owner())), 0), 0) << "still holding the value";
  EXPECT_FALSE(calls_contain(calls(), "--clear"));
}

TEST_F(ClipboardWayland, FailuresToTakeTheClipboard) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string err;
  };
  auto refused = wayland_environment();
  refused["FAKE_WL_FAIL"] = "1";
  auto missing = wayland_environment();
  // Replaces the whole PATH with a folder that doesn't exist, so the lookup of wl-copy fails with
  // ENOENT, whose text ends the expected message. The program under test is started by its own
  // path and is still found.
  missing["PATH"] = (dir_.path() / "nothing").string();
  const std::vector<Case> cases = {
      {"no seat", refused, "wl-copy could not take the clipboard (exit status 1)"},
      {"not installed", missing, "can't start wl-copy (package wl-clipboard): No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = copy("30", c.env);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Can't write to the clipboard: " + c.err), std::string::npos) << run.err;
  }
}

}  // namespace clipboard_wayland_test
