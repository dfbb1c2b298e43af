/*
 * Checks how link values are percent-encoded and how wake_app starts xdg-open found through PATH.
 * A script in a temporary directory takes the opener's place and logs its arguments and stream
 * targets, and the test polls that log and compares it as a whole. PATH and ORBALEN_MCP_NO_WAKE
 * are set through objects local to each test, so they have to be created before wake_app is
 * called.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/ipc/wait.hpp"

namespace wake_link_test {

namespace ipc = cli::ipc;

TEST(WakeLink, PercentEncoding) {
  struct Case {
    std::string_view text;
    std::string_view encoded;
  };
  // The NUL case passes its length, as a view made from the bare literal would end before the
  // first byte.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"\xC2\xB7", "%C2%B7"},
      {"&=+/?#%", "%26%3D%2B%2F%3F%23%25"},
      {"中", "%E4%B8%AD"},
      {std::string_view("\0\n", 2), "%00%0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(ipc::percent_encode(c.text), c.encoded);
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The system opener stands in as a script on PATH that logs its arguments
// and where its standard streams lead.
TEST(WakeLink, OpensTheLinkWithXdgOpenAsAnArgumentList) {
  base::testing::TempDir dir("orbalen-wake");
  const auto log = dir / "log";
  const auto opener = dir / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\n"
                        << "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
                        << "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" << log.string() << "'; done\n"
                        << "printf '%s\\n%s\\ndone\\n' \"$in\" \"$out\" >> '" << log.string() << "'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  // The script's directory comes first so that it wins over an installed xdg-open; the system
  // directories stay because the script calls readlink.
  const std::string path = dir.path().string() + ":/usr/bin:/bin";
  base::testing::ScopedEnv on_path("PATH", path.c_str());
  base::testing::ScopedEnv wake("ORBALEN_MCP_NO_WAKE", nullptr);

  ipc::ClientContext context(ipc::Lang::en);
  context.set_caller_name("a;b $(touch x)");
  ASSERT_TRUE(ipc::wake_app(context, "w 1"));
  // The opener may still be running when wake_app returns, so this waits up to about two seconds
  // (200 times 10 ms). The script writes "done" last, so its presence means the log is complete.
  for (int i = 0; i < 200 && read_all(log).find("done") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_all(log),
            "[orbalen://unlock?source=mcp&client=a%3Bb%20%24%28touch%20x%29&remote=w%201]\n/dev/null\n/dev/null\n"
            "done\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
  context.reap_openers();
}

TEST(WakeLink, AMissingOpenerIsReportedAsNotWoken) {
  base::testing::TempDir dir("orbalen-wake");
  base::testing::ScopedEnv on_path("PATH", dir.path().c_str());
  base::testing::ScopedEnv wake("ORBALEN_MCP_NO_WAKE", nullptr);
  ipc::ClientContext context(ipc::Lang::en);
  EXPECT_FALSE(ipc::wake_app(context, "w"));
}

}  // namespace wake_link_test
