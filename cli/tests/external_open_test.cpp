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

// A handler program that writes its arguments to a file, one a line.
fs::path recording_handler(const fs::path& dir, const fs::path& log) {
  const auto handler = dir / "handler";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << ".tmp' && mv '" << log.string()
                         << ".tmp' '" << log.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  return handler;
}

bool appears(const fs::path& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

// The generic path of xdg-open, as under openbox or any window manager that
// is neither GNOME nor KDE: it reads only the folders under `dir`.
struct GenericDesktop {
  explicit GenericDesktop(const fs::path& dir)
      : data("XDG_DATA_HOME", (dir / "data").c_str()),
        data_dirs("XDG_DATA_DIRS", (dir / "data").c_str()),
        config("XDG_CONFIG_HOME", (dir / "config").c_str()),
        config_dirs("XDG_CONFIG_DIRS", (dir / "config").c_str()),
        display("DISPLAY", ":orbalen-test"),
        desktop("XDG_CURRENT_DESKTOP", nullptr),
        session("DESKTOP_SESSION", nullptr),
        kde("KDE_FULL_SESSION", nullptr),
        gnome("GNOME_DESKTOP_SESSION_ID", nullptr),
        browser("BROWSER", "false"),
        wake("ORBALEN_MCP_NO_WAKE", nullptr) {
    fs::create_directories(dir / "data" / "applications");
    fs::create_directories(dir / "config");
  }
  base::testing::ScopedEnv data, data_dirs, config, config_dirs, display, desktop, session, kde, gnome, browser, wake;
};

TEST(ExternalOpen, XdgOpenPassesTheLinkToTheSchemeHandler) {
  base::testing::TempDir dir("orbalen-xdg");
  const auto log = dir / "handled";
  GenericDesktop generic(dir.path());
  const auto handler = recording_handler(dir.path(), log);
  std::ofstream(dir / "data" / "applications" / "orbalen-test.desktop")
      << "[Desktop Entry]\nType=Application\nName=Orbalen test\nExec=" << handler.string()
      << " %u\nMimeType=x-scheme-handler/orbalen;\n";
  std::ofstream(dir / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/orbalen=orbalen-test.desktop\n";

  ipc::ClientContext context(ipc::Lang::en);
  context.set_caller_name("Claude Code \xC2\xB7 orbalen run");
  context.set_request_text("read \"gh\" & more");
  ASSERT_TRUE(ipc::wake_app(context, "ab:12"));
  ASSERT_TRUE(appears(log));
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

// What the script registers is started by the generic xdg-open, which reads
// the Exec line word by word and knows no quotes.
TEST(ExternalOpen, TheRegisteredHandlerIsStartedByXdgOpenOutsideGnomeAndKde) {
  base::testing::TempDir dir("orbalen-xdg-generic");
  const auto log = dir / "handled";
  base::testing::ScopedEnv home("HOME", (dir / "home").c_str());
  GenericDesktop generic(dir.path());
  const auto handler = recording_handler(dir.path(), log);
  const std::string script = ORBALEN_SOURCE_DIR "/scripts/register-link-handler";
  ASSERT_EQ(std::system((script + " '" + handler.string() + "'").c_str()), 0);
  ASSERT_EQ(std::system("xdg-open 'orbalen://quick-access' >/dev/null 2>&1"), 0);
  ASSERT_TRUE(appears(log)) << read_all(dir / "data" / "applications" / "orbalen-local.desktop");
  EXPECT_EQ(read_all(log), "orbalen://quick-access\n");
}

}  // namespace external_open_test
