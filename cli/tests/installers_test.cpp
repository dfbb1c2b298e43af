#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/tests/temp_dir.hpp"
#include "cli/commands/installers.hpp"
#include "cli/tests/program_run.hpp"

namespace installers_test {

namespace fs = std::filesystem;
namespace inst = cli::installers;

std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class Installers : public ::testing::Test {
 protected:
  Installers() {
    fs::create_directories(dir_.path() / "bin");
    write_text(host(), "#!/bin/sh\n");
    fs::permissions(host(), fs::perms::owner_all);  // as an installed host is
  }
  fs::path host() const { return dir_.path() / "bin" / "orbalen-native-host"; }
  fs::path config_file() const { return paths_.config_home / "Claude" / "claude_desktop_config.json"; }

  base::testing::TempDir dir_{"orbalen-install"};
  inst::InstallPaths paths_{dir_.path() / "bin" / "orbalen", dir_.path() / "config", dir_.path() / "home"};
};

TEST_F(Installers, WritesTheFiveManifests) {
  auto done = inst::install_native_host(
      paths_, {" abcdefghijklmnopabcdefghijklmnop ", "ponmlkjihgfedcbaponmlkjihgfedcba"}, cli::ipc::Lang::en);
  ASSERT_TRUE(done) << done.error().message;
  const nlohmann::json chromium = {{"allowed_origins",
                                    {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/",
                                     "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/"}},
                                   {"description", "Orbalen native messaging host"},
                                   {"name", "cn.tamsell.orbalen.host"},
                                   {"path", host().string()},
                                   {"type", "stdio"}};
  for (const char* folder : {"google-chrome", "microsoft-edge", "BraveSoftware/Brave-Browser", "chromium"}) {
    const fs::path file = paths_.config_home / folder / "NativeMessagingHosts" / "cn.tamsell.orbalen.host.json";
    const std::string text = read_text(file);
    EXPECT_EQ(nlohmann::json::parse(text), chromium) << folder;
    EXPECT_EQ(text, chromium.dump(2)) << folder;  // two-space form, members in order
  }
  const fs::path firefox = paths_.home / ".mozilla" / "native-messaging-hosts" / "cn.tamsell.orbalen.host.json";
  nlohmann::json expected_firefox = chromium;
  expected_firefox.erase("allowed_origins");
  expected_firefox["allowed_extensions"] = {std::string(inst::builtin_firefox_id)};
  EXPECT_EQ(read_text(firefox), expected_firefox.dump(2));
  const std::string chrome_file =
      (paths_.config_home / "google-chrome" / "NativeMessagingHosts" / "cn.tamsell.orbalen.host.json").string();
  EXPECT_EQ(done->out.substr(0, done->out.find('\n', 45) + 1),
            "Registered the extension connection with:\n  Chrome   \u2192 " + chrome_file + "\n");
  EXPECT_NE(done->out.find("  Chromium \u2192 "), std::string::npos);
  EXPECT_NE(done->out.find("  Firefox  \u2192 " + firefox.string() + "\n"), std::string::npos);
  EXPECT_NE(done->out.find("\n\nConfig file: " + chrome_file + "\nProgram path (keep it in place): " + host().string() +
                           "\n"),
            std::string::npos);
  EXPECT_TRUE(done->notes.empty());
}

// No extension id built in: without one the manifest holds a placeholder
// that matches no extension, and says so; a malformed id writes nothing.
TEST_F(Installers, WithoutExtensionIdsOurOwnExtensionIsAllowed) {
  auto done = inst::install_native_host(paths_, {}, cli::ipc::Lang::en);
  ASSERT_TRUE(done);
  const auto manifest = nlohmann::json::parse(
      read_text(paths_.config_home / "chromium" / "NativeMessagingHosts" / "cn.tamsell.orbalen.host.json"));
  EXPECT_EQ(manifest["allowed_origins"],
            nlohmann::json::array({"chrome-extension://" + std::string(inst::builtin_extension_id) + "/"}));
  EXPECT_TRUE(inst::valid_extension_id(inst::builtin_extension_id));
}

TEST_F(Installers, MalformedExtensionIdsWriteNothing) {
  for (const char* id : {"", "abc", "abcdefghijklmnopabcdefghijklmnoq", "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP",
                         "abcdefghijklmnop/../abcdefghijklm", "abcdefghijklmnopabcdefghijklmnopa"}) {
    auto done = inst::install_native_host(paths_, {"abcdefghijklmnopabcdefghijklmnop", id}, cli::ipc::Lang::en);
    ASSERT_FALSE(done) << id;
    EXPECT_TRUE(done.error().message.starts_with("Not a browser extension ID: ")) << done.error().message;
    EXPECT_FALSE(fs::exists(paths_.config_home)) << id;
  }
}

TEST_F(Installers, AFolderThatCannotBeWrittenGivesItsNote) {
  write_text(paths_.home / ".mozilla", "a file where the folder belongs");
  auto done = inst::install_native_host(paths_, {"abcdefghijklmnopabcdefghijklmnop"}, cli::ipc::Lang::en);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->notes, "Note: couldn't register Firefox (error " + std::to_string(ENOTDIR) + ")\n");
  EXPECT_EQ(done->out.find("Firefox"), std::string::npos);
}

TEST_F(Installers, NoBrowserWrittenFails) {
  write_text(paths_.config_home, "file");
  write_text(paths_.home, "file");
  auto done = inst::install_native_host(paths_, {}, cli::ipc::Lang::en);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "Couldn't register with any browser");
  EXPECT_NE(done.error().notes.find("Note: couldn't register Chrome (error"), std::string::npos);
}

TEST_F(Installers, MissingHostProgramWritesNothing) {
  fs::remove(host());
  auto done = inst::install_native_host(paths_, {}, cli::ipc::Lang::en);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "orbalen-native-host is missing at " + host().string() + "; reinstall Orbalen");
  EXPECT_FALSE(fs::exists(paths_.config_home));
  EXPECT_FALSE(fs::exists(paths_.home));
}

// The merge table: what an existing file holds, and what it holds after.
struct MergeCase {
  const char* name;
  std::optional<std::string> before;  // none: no file
  std::optional<std::string> after;   // none: the command fails and the file stays
  const char* error;
};

TEST_F(Installers, McpHostMergeTable) {
  const std::string entry = R"({"args":["mcp"],"command":")" + paths_.program.string() + R"("})";
  const MergeCase cases[] = {
      {"no file", std::nullopt, R"({"mcpServers":{"orbalen":)" + entry + "}}", ""},
      {"empty object", "{}", R"({"mcpServers":{"orbalen":)" + entry + "}}", ""},
      {"other servers and members kept",
       R"({"theme":"dark","mcpServers":{"git":{"command":"git-mcp","args":[1,2.5,null]},"orbalen":{"command":"old"}}})",
       R"({"mcpServers":{"git":{"args":[1,2.5,null],"command":"git-mcp"},"orbalen":)" + entry + R"(},"theme":"dark"})",
       ""},
      {"broken JSON", R"({"mcpServers": {)", std::nullopt, "Couldn't parse the existing "},
      {"array", "[1,2]", std::nullopt, "The top level of "},
      {"servers not an object", R"({"mcpServers":[]})", std::nullopt, "The existing mcpServers field isn't an object"},
  };
  for (const auto& c : cases) {
    fs::remove_all(paths_.config_home);
    if (c.before) write_text(config_file(), *c.before);
    auto done = inst::install_mcp_host(paths_, cli::ipc::Lang::en);
    if (c.after) {
      ASSERT_TRUE(done) << c.name << ": " << done.error();
      const std::string text = read_text(config_file());
      EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(*c.after)) << c.name;
      EXPECT_EQ(text, nlohmann::json::parse(*c.after).dump(2)) << c.name;
      EXPECT_EQ(done->out.substr(0, done->out.find('\n')), "Wrote " + config_file().string()) << c.name;
    } else {
      ASSERT_FALSE(done) << c.name;
      EXPECT_EQ(done.error().rfind(c.error, 0), 0u) << c.name << ": " << done.error();
      EXPECT_EQ(read_text(config_file()), *c.before) << c.name;  // untouched
    }
    // Nothing but the configuration is left in its folder (no temporary).
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(config_file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << c.name;
  }
}

TEST_F(Installers, McpHostBrokenJsonNamesThePosition) {
  write_text(config_file(), "{\n  \"a\": tru\n}");
  auto done = inst::install_mcp_host(paths_, cli::ipc::Lang::en);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find(" at line 2 column"), std::string::npos) << done.error();
  EXPECT_NE(done.error().find(". Check it by hand and try again"), std::string::npos);
}

// The commands as `orbalen` runs them, under a scratch HOME and
// XDG_CONFIG_HOME.
TEST_F(Installers, CommandsThroughTheProgram) {
  auto env = cli::testing::clean_environment((dir_.path() / "config").string());
  env["HOME"] = (dir_.path() / "home").string();
  env["ORBALEN_LANG"] = "en";
  const auto mcp = cli::testing::run_program(ORBALEN_BINARY_PATH, {"install-mcp-host"}, env);
  ASSERT_EQ(mcp.status, 0) << mcp.err;
  const auto config = nlohmann::json::parse(read_text(config_file()));
  EXPECT_EQ(config["mcpServers"]["orbalen"]["command"], fs::canonical(ORBALEN_BINARY_PATH).string());
  EXPECT_EQ(config["mcpServers"]["orbalen"]["args"], nlohmann::json::array({"mcp"}));
  // The build tree keeps the host in its own folder, not beside `orbalen`: found there.
  const auto native = cli::testing::run_program(ORBALEN_BINARY_PATH, {"install-native-host"}, env);
  EXPECT_EQ(native.status, 0) << native.err;
  const std::string expected_host =
      (fs::canonical(ORBALEN_BINARY_PATH).parent_path() / ".." / "native_host" / "orbalen-native-host")
          .lexically_normal()
          .string();
  const auto manifest = nlohmann::json::parse(
      read_text(dir_.path() / "home" / ".mozilla" / "native-messaging-hosts" / "cn.tamsell.orbalen.host.json"));
  EXPECT_EQ(manifest["path"], expected_host);
  const auto refused =
      cli::testing::run_program(ORBALEN_BINARY_PATH, {"install-native-host", "--extension-id", "x"}, env);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "orbalen: Not a browser extension ID: \"x\" (32 letters a to p, as chrome://extensions shows it)\n");
}

}  // namespace installers_test
