// The real xdg-open hands the unlock link to the handler that a test
// x-scheme-handler/orbalen entry names, unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/ipc/wait.hpp"

namespace external_open_test {

namespace ipc = cli::ipc;
namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ExternalOpen, XdgOpenPassesTheLinkToTheSchemeHandler) {
  base::testing::TempDir dir("orbalen-xdg");
  const auto log = dir / "handled";
  const auto handler = dir / "handler";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << ".tmp' && mv '" << log.string()
                         << ".tmp' '" << log.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  fs::create_directories(dir / "data" / "applications");
  fs::create_directories(dir / "config");
  std::ofstream(dir / "data" / "applications" / "orbalen-test.desktop")
      << "[Desktop Entry]\nType=Application\nName=Orbalen test\nExec=" << handler.string()
      << " %u\nMimeType=x-scheme-handler/orbalen;\n";
  std::ofstream(dir / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/orbalen=orbalen-test.desktop\n";

  // The generic path of xdg-open, which reads only the folders above.
  base::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  base::testing::ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "data").c_str());
  base::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  base::testing::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (dir / "config").c_str());
  base::testing::ScopedEnv display("DISPLAY", ":orbalen-test");
  base::testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
  base::testing::ScopedEnv session("DESKTOP_SESSION", nullptr);
  base::testing::ScopedEnv kde("KDE_FULL_SESSION", nullptr);
  base::testing::ScopedEnv gnome("GNOME_DESKTOP_SESSION_ID", nullptr);
  base::testing::ScopedEnv browser("BROWSER", "false");
  base::testing::ScopedEnv wake("ORBALEN_MCP_NO_WAKE", nullptr);

  ipc::ClientContext context(ipc::Lang::en);
  context.set_caller_name("Claude Code \xC2\xB7 orbalen run");
  context.set_request_text("read \"gh\" & more");
  ASSERT_TRUE(ipc::wake_app(context, "ab:12"));
  for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_all(log),
            "orbalen://unlock?source=mcp&client=Claude%20Code%20%C2%B7%20orbalen%20run"
            "&request=read%20%22gh%22%20%26%20more&remote=ab%3A12\n");
  context.reap_openers();
}

// The run script's registration for a fresh account: a desktop file for the
// build's program and xdg-mime's default, which xdg-mime then reports; a
// handler already set is left as it is.
TEST(ExternalOpen, TheRunScriptRegistersTheLinkHandlerOnce) {
  base::testing::TempDir dir("orbalen-xdg-register");
  base::testing::ScopedEnv home("HOME", (dir / "home").c_str());
  base::testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  base::testing::ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "data").c_str());
  base::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  base::testing::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (dir / "config").c_str());
  base::testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
  base::testing::ScopedEnv session("DESKTOP_SESSION", nullptr);
  base::testing::ScopedEnv kde("KDE_FULL_SESSION", nullptr);
  base::testing::ScopedEnv gnome("GNOME_DESKTOP_SESSION_ID", nullptr);
  auto output_of = [](const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
    return out;
  };
  const std::string query = "xdg-mime query default x-scheme-handler/orbalen";
  ASSERT_EQ(output_of(query), "");
  const std::string script = ORBALEN_SOURCE_DIR "/scripts/register-link-handler";
  ASSERT_EQ(std::system((script + " '/opt/a build/Orbalen'").c_str()), 0);
  EXPECT_EQ(output_of(query), "orbalen-local.desktop\n");
  const auto entry = dir / "data" / "applications" / "orbalen-local.desktop";
  EXPECT_NE(read_all(entry).find("\nExec=\"/opt/a build/Orbalen\" %u\n"), std::string::npos) << read_all(entry);
  ASSERT_EQ(std::system((script + " /elsewhere/Orbalen").c_str()), 0);
  EXPECT_NE(read_all(entry).find("/opt/a build/Orbalen"), std::string::npos) << "a set handler stays";
}

}  // namespace external_open_test
