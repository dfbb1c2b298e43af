/*
 * Checks the AI client setup by comparing the files it writes, byte for byte, with expected texts.
 * Tests that touch client files first build a Homes, because the service finds its folders through
 * environment variables; they then seed files, call the service's static functions and read the
 * result back. The small text builders and client_cases hold the expected layout, so a change in
 * indentation or key order fails many tests at once. Several tests index detect_clients by the
 * value of AiClient, which works only while both keep the same order.
 */
#include "app_core/services/mcp_setup_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"

namespace mcp_setup_service_test {

namespace fs = std::filesystem;
using app_core::services::AiClient;
using app_core::services::McpSetupService;
using app_core::services::McpSetupStatus;

constexpr std::string_view rules_en =
    "<!-- orbalen:start -->\n## Orbalen: the single source for accounts, secrets and env vars\n- keep them in the "
    "vault\n<!-- orbalen:end -->";
// Same markers and heading as rules_en, with only the bullet changed, so a test can tell a block
// replaced in place from one that was left alone or added twice.
constexpr std::string_view rules_v2 =
    "<!-- orbalen:start -->\n## Orbalen: the single source for accounts, secrets and env vars\n- keep them in the "
    "vault, always\n<!-- orbalen:end -->";
const fs::path cli = "/opt/orbalen/bin/orbalen";

// Binary mode keeps line ends as they are. A missing file also reads as "", so where it matters
// that an empty file is still there, fs::exists has to be checked as well.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file and creates its folders. The stream is a temporary that closes at the
// end of the statement, so the bytes are in place before the next call to the service.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A home and a config folder of their own, with none of the clients'
// variables set.
struct Homes {
  // The order of the members matters: the paths are built from dir, and the variables from the
  // paths. Destruction runs the other way, so the variables end before the folder they point to.
  base::testing::TempDir dir{"mcp-setup"};
  fs::path home = dir / "home";
  fs::path config = dir / "config";
  base::testing::ScopedEnv home_env{"HOME", home.c_str()};
  base::testing::ScopedEnv config_env{"XDG_CONFIG_HOME", config.c_str()};
  base::testing::ScopedEnv kimi{"KIMI_CODE_HOME", nullptr};
  base::testing::ScopedEnv minimax{"MINIMAX_DATA_DIR", nullptr};
  base::testing::ScopedEnv buddy{"WORKBUDDY_CONFIG_DIR", nullptr};
  // Only the home is created. The config folder stays absent, so the service has to make it for
  // clients that keep their file there, such as VS Code.
  Homes() { fs::create_directories(home); }
};

// Puts the indent before each line and ends without a comma or newline, so the same entry fits at
// any depth. With an indent of four spaces the name stands at column four and "command" at six;
// typed adds the "type" line ahead of the command.
std::string entry_json(std::string_view indent, bool typed) {
  const std::string i(indent);
  return i + "\"orbalen\": {\n" + (typed ? i + "  \"type\": \"stdio\",\n" : "") + i +
         "  \"command\": \"/opt/orbalen/bin/orbalen\",\n" + i + "  \"args\": [\n" + i + "    \"mcp\"\n" + i + "  ]\n" +
         i + "}";
}

// The file ends at its closing brace with no final newline, unlike the TOML section, which does
// end with one.
std::string servers_file(std::string_view key, bool typed) {
  return "{\n  \"" + std::string(key) + "\": {\n" + entry_json("    ", typed) + "\n  }\n}";
}

const std::string toml_section = "[mcp_servers.orbalen]\ncommand = \"/opt/orbalen/bin/orbalen\"\nargs = [\"mcp\"]\n";

// This client needs a second part, the list of tools it may use without asking. The names come
// from the service's own list, so a new tool does not break the test, but their order and layout
// are still checked.
std::string zcode_file() {
  std::string tools;
  for (auto tool : app_core::services::zcode_allowed_tools())
    tools += (tools.empty() ? "" : ",\n") + std::string("      \"") + std::string(tool) + "\"";
  return "{\n  \"mcp\": {\n    \"servers\": {\n" + entry_json("      ", false) +
         "\n    }\n  },\n  \"permission\": {\n    \"allowedTools\": [\n" + tools + "\n    ]\n  }\n}";
}

struct ClientCase {
  AiClient client;
  std::string config;  // relative to home ("~/") or the config folder ("@/")
  std::string connected;
  std::string disconnected;
  std::string rules;
  bool rules_removed;  // the file goes; else it stays empty
};

// Both prefixes are two characters long, which is why one substr(2) serves them:
// "@/Code/User/mcp.json" becomes Code/User/mcp.json under the config folder. A name without "@/"
// is taken as relative to the home.
fs::path resolve(const Homes& homes, const std::string& name) {
  return name.starts_with("@/") ? homes.config / name.substr(2) : homes.home / name.substr(2);
}

// Claude Desktop has no row, since connect_with does not accept it. Disconnecting empties the
// containers but leaves them in place, as in {"mcpServers": {}}, while a TOML file that held only
// the section becomes empty. Rules files named for Orbalen alone are deleted; shared ones such as
// CLAUDE.md stay, even when empty.
std::vector<ClientCase> client_cases() {
  const std::string json = servers_file("mcpServers", false);
  const std::string emptied = "{\n  \"mcpServers\": {}\n}";
  return {
      {AiClient::ClaudeCode, "~/.claude.json", json, emptied, "~/.claude/CLAUDE.md", false},
      {AiClient::Codex, "~/.codex/config.toml", toml_section, "", "~/.codex/AGENTS.md", false},
      {AiClient::GrokBuild, "~/.grok/config.toml", toml_section, "", "~/.grok/AGENTS.md", false},
      {AiClient::GeminiCli, "~/.gemini/settings.json", json, emptied, "~/.gemini/GEMINI.md", false},
      {AiClient::KimiCode, "~/.kimi-code/mcp.json", json, emptied, "~/.kimi-code/AGENTS.md", false},
      {AiClient::QwenCode, "~/.qwen/settings.json", json, emptied, "~/.qwen/QWEN.md", false},
      {AiClient::DeepCode, "~/.deepcode/settings.json", json, emptied, "~/.deepcode/AGENTS.md", false},
      {AiClient::MinimaxCode, "~/.minimax/mcp.json", json, emptied, "~/.minimax/AGENTS.md", false},
      {AiClient::Zcode, "~/.zcode/cli/config.json", zcode_file(),
       "{\n  \"mcp\": {\n    \"servers\": {}\n  },\n  \"permission\": {\n    \"allowedTools\": []\n  }\n}",
       "~/.zcode/AGENTS.md", false},
      {AiClient::Qoder, "~/.qoder/settings.json", json, emptied, "~/.qoder/AGENTS.md", false},
      {AiClient::WorkBuddy, "~/.workbuddy/mcp.json", json, emptied, "~/.workbuddy/skills/orbalen/SKILL.md", true},
      {AiClient::Cursor, "~/.cursor/mcp.json", json, emptied, "~/.cursor/rules/orbalen.mdc", true},
      {AiClient::Vscode, "@/Code/User/mcp.json", servers_file("servers", true), "{\n  \"servers\": {}\n}",
       "~/.copilot/instructions/orbalen.instructions.md", true},
  };
}

TEST(McpSetupService, ConnectsAndDisconnectsEveryClientByteForByte) {
  for (const auto& c : client_cases()) {
    SCOPED_TRACE(std::string(app_core::services::label_of(c.client)));
    // A new home for each row, so files left by one client cannot make the next one look
    // configured.
    Homes homes;
    const auto config = resolve(homes, c.config);
    const auto rules = resolve(homes, c.rules);
    const auto header = McpSetupService::rules_file_header(c.client, false);
    // A header already ends with a newline, so the extra one leaves a blank line between the front
    // matter and the block. Clients without a header get the block and its newline only.
    const std::string rules_text = header.value_or("") + (header ? "\n" : "") + std::string(rules_en) + "\n";

    const auto first = McpSetupService::connect_with(cli, c.client, rules_en, false);
    ASSERT_EQ(first.status, McpSetupStatus::Ok) << first.detail.value_or("");
    // On success the detail is not an error text but the path of the rules file.
    EXPECT_EQ(first.detail, rules.string());
    EXPECT_EQ(read(config), c.connected);
    EXPECT_EQ(read(rules), rules_text);
    EXPECT_TRUE(McpSetupService::detect_clients()[static_cast<std::size_t>(c.client)].configured);
    EXPECT_TRUE(McpSetupService::rules_installed(c.client));

    // Connecting again must change nothing; a second entry or a second rules block would show up
    // in these comparisons.
    ASSERT_EQ(McpSetupService::connect_with(cli, c.client, rules_en, false).status, McpSetupStatus::Ok);
    EXPECT_EQ(read(config), c.connected);
    EXPECT_EQ(read(rules), rules_text);

    ASSERT_EQ(McpSetupService::disconnect(c.client).status, McpSetupStatus::Ok);
    EXPECT_EQ(read(config), c.disconnected);
    EXPECT_FALSE(McpSetupService::detect_clients()[static_cast<std::size_t>(c.client)].configured);
    EXPECT_EQ(fs::exists(rules), !c.rules_removed);
    if (!c.rules_removed) {
      EXPECT_EQ(read(rules), "");
    }
    // The skill file sits in a folder made for it alone, so that folder has to go too and not stay
    // behind empty.
    if (c.client == AiClient::WorkBuddy) {
      EXPECT_FALSE(fs::exists(rules.parent_path()));
    }
  }
}

TEST(McpSetupService, ClaudeDesktopIsRegisteredByTheHostCallOnly) {
  Homes homes;
  EXPECT_EQ(McpSetupService::connect_with(cli, AiClient::ClaudeDesktop, rules_en, false),
            (app_core::services::McpSetupResult{McpSetupStatus::Failed, "unsupported client"}));
  // Without a program there is nothing to register: the call reports it, and the client must still
  // count as not configured afterwards.
  EXPECT_EQ(McpSetupService::install_host_with(std::nullopt).status, McpSetupStatus::CliNotFound);
  EXPECT_FALSE(McpSetupService::is_configured());
  ASSERT_EQ(McpSetupService::install_host_with(cli).status, McpSetupStatus::Ok);
  EXPECT_EQ(read(homes.config / "Claude/claude_desktop_config.json"), servers_file("mcpServers", false));
  EXPECT_TRUE(McpSetupService::is_configured());
  // Relies on Claude Desktop being the last entry that detect_clients returns.
  EXPECT_TRUE(McpSetupService::detect_clients().back().configured);
  ASSERT_EQ(McpSetupService::disconnect(AiClient::ClaudeDesktop).status, McpSetupStatus::Ok);
  EXPECT_FALSE(McpSetupService::is_configured());
}

TEST(McpSetupService, HomeAccessAndTheCliLink) {
  Homes homes;
  EXPECT_FALSE(app_core::services::HomeAccess::sandboxed());
  EXPECT_EQ(app_core::services::HomeAccess::ensure("p", "b"), app_core::services::HomeAccessResult::Granted);
  EXPECT_EQ(app_core::services::CliSetupService::link_path(), homes.home / ".local/bin/orbalen");
  EXPECT_FALSE(app_core::services::any_ai_client_configured());
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Qoder, rules_en, false).status, McpSetupStatus::Ok);
  EXPECT_TRUE(app_core::services::any_ai_client_configured());
  // Covers the HOME set by homes until the end of the test. With no home the link has no path at
  // all, instead of one relative to the current folder.
  base::testing::ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(app_core::services::CliSetupService::link_path(), std::nullopt);
}

TEST(McpSetupService, MissingProgramTouchesNoFile) {
  Homes homes;
  EXPECT_EQ(McpSetupService::connect_with(std::nullopt, AiClient::ClaudeCode, rules_en, false),
            (app_core::services::McpSetupResult{McpSetupStatus::CliNotFound, std::nullopt}));
  // Both files of Claude Code would lie under the home, so an empty home proves that the program
  // is checked before anything is written.
  EXPECT_TRUE(fs::is_empty(homes.home));
}

TEST(McpSetupService, KeepsOtherEntriesAndTheirOrder) {
  Homes homes;
  const auto file = homes.home / ".gemini/settings.json";
  // The array under "mcpServers" cannot hold a named entry, so an object takes its place, at the
  // same position between the other keys. "zeta" before "alpha" and "b" before "a" would reveal a
  // writer that sorts keys.
  write(file, "{\"zeta\": 1, \"mcpServers\": [1, 2], \"alpha\": {\"b\": true, \"a\": null}}");
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::GeminiCli, rules_en, false).status, McpSetupStatus::Ok);
  EXPECT_EQ(read(file), "{\n  \"zeta\": 1,\n  \"mcpServers\": {\n" + entry_json("    ", false) +
                            "\n  },\n  \"alpha\": {\n    \"b\": true,\n    \"a\": null\n  }\n}");
  // A text in its place is replaced alike; blank files are empty objects.
  write(file, "{\"mcpServers\": \"none\"}");
  ASSERT_EQ(McpSetupService::write_mcp_config(AiClient::GeminiCli, cli.string()).has_value(), true);
  EXPECT_EQ(read(file), servers_file("mcpServers", false));
  write(file, "  \n\t");
  ASSERT_TRUE(McpSetupService::write_mcp_config(AiClient::GeminiCli, cli.string()));
  EXPECT_EQ(read(file), servers_file("mcpServers", false));
}

TEST(McpSetupService, CommentedJsonIsLeftByteForByte) {
  Homes homes;
  const auto file = homes.home / ".qwen/settings.json";
  // Standard JSON has no comments, so a rewrite would lose the "// mine" line. The service must
  // refuse and hand back the path of the file, both when connecting and when disconnecting.
  const std::string text = "{\n  // mine\n  \"mcpServers\": {\"orbalen\": {}}\n}\n";
  write(file, text);
  EXPECT_EQ(McpSetupService::connect_with(cli, AiClient::QwenCode, rules_en, false),
            (app_core::services::McpSetupResult{McpSetupStatus::ConfigUnreadable, file.string()}));
  EXPECT_EQ(read(file), text);
  // Detection is more lenient than editing: the entry counts as configured even though the file is
  // refused for changes.
  EXPECT_TRUE(McpSetupService::detect_clients()[static_cast<std::size_t>(AiClient::QwenCode)].configured);
  EXPECT_EQ(McpSetupService::disconnect(AiClient::QwenCode).status, McpSetupStatus::ConfigUnreadable);
  EXPECT_EQ(read(file), text);
}

TEST(McpSetupService, TomlSectionAndItsSubTablesGoCommentsStay) {
  // Packs in the hard cases: an indented ["mcp"] line that looks like a table header but belongs
  // to the section, and a sub-table written with spaces, a quoted name and a comment after it. All
  // of it goes with its keys; only the comment line on its own survives, directly above [other].
  const std::string text =
      "model = \"o3\"\n\n[mcp_servers.orbalen]\ncommand = \"old\"\n  [\"mcp\"]\n\n"
      "[ mcp_servers.\"orbalen\".env ] # its variables\n# keep me\nKEY = \"v\"\n\n[other]\nx = 1\n";
  EXPECT_EQ(McpSetupService::remove_toml_section(text), "model = \"o3\"\n\n# keep me\n[other]\nx = 1\n");
  // The table name has to match as a whole, so orbalenx is another server. The text must come back
  // unchanged, including its \r\n.
  const std::string unrelated = "[mcp_servers.orbalenx]\ncommand = \"a\"\r\n";
  EXPECT_EQ(McpSetupService::remove_toml_section(unrelated), unrelated);

  Homes homes;
  const auto file = homes.home / ".codex/config.toml";
  write(file, text);
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Codex, rules_en, false).status, McpSetupStatus::Ok);
  const std::string once = read(file);
  // The new section does not return to its old place; it goes to the end, after one blank line.
  // Disconnecting takes that blank line away again, so the text ends at "x = 1" and its newline.
  EXPECT_EQ(once, "model = \"o3\"\n\n# keep me\n[other]\nx = 1\n\n" + toml_section);
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Codex, rules_en, false).status, McpSetupStatus::Ok);
  EXPECT_EQ(read(file), once);
  ASSERT_EQ(McpSetupService::disconnect(AiClient::Codex).status, McpSetupStatus::Ok);
  EXPECT_EQ(read(file), "model = \"o3\"\n\n# keep me\n[other]\nx = 1\n");
  // Without a section nothing is written.
  const auto before = fs::last_write_time(file);
  // The trailing spaces and the missing newline would not survive a tidying rewrite, and the
  // unchanged write time supports that the file was left alone.
  write(file, "a = 1   ");
  const auto rewritten = fs::last_write_time(file);
  ASSERT_EQ(McpSetupService::disconnect(AiClient::Codex).status, McpSetupStatus::Ok);
  EXPECT_EQ(read(file), "a = 1   ");
  EXPECT_EQ(fs::last_write_time(file), rewritten);
  (void)before;
}

TEST(McpSetupService, CursorAllowRulesNameTheReadOnlyToolsAndAreNeverCreated) {
  Homes homes;
  const auto cli_config = homes.home / ".cursor/cli-config.json";
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Cursor, rules_en, false).status, McpSetupStatus::Ok);
  EXPECT_FALSE(fs::exists(cli_config));
  // The j in the raw string's delimiter is needed, because the text itself contains )" after
  // Shell(ls, which would end a plain raw string. The seed holds a rule of the user's, an existing
  // wildcard rule for Orbalen and an unrelated key.
  write(cli_config, R"j({"permissions": {"allow": ["Shell(ls)", "Mcp(orbalen:*)"]}, "v": 1})j");
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Cursor, rules_en, false).status, McpSetupStatus::Ok);
  std::string allow = "      \"Shell(ls)\",\n      \"Mcp(orbalen:*)\"";
  // New rules are added after those already there, in the service's own order. A second connect
  // must not repeat them.
  for (auto rule : app_core::services::cursor_allow_rules()) allow += ",\n      \"" + std::string(rule) + "\"";
  const std::string connected = "{\n  \"permissions\": {\n    \"allow\": [\n" + allow + "\n    ]\n  },\n  \"v\": 1\n}";
  EXPECT_EQ(read(cli_config), connected);
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Cursor, rules_en, false).status, McpSetupStatus::Ok);
  EXPECT_EQ(read(cli_config), connected);
  ASSERT_EQ(McpSetupService::disconnect(AiClient::Cursor).status, McpSetupStatus::Ok);
  // Disconnecting removes every rule for Orbalen, including the wildcard that was there before the
  // first connect; the user's Shell(ls) stays.
  EXPECT_EQ(read(cli_config),
            "{\n  \"permissions\": {\n    \"allow\": [\n      \"Shell(ls)\"\n    ]\n  },\n  \"v\": 1\n}");
}

TEST(McpSetupService, LinkedDotfileStaysALinkAndKeepsItsMode) {
  Homes homes;
  const auto real = homes.dir / "dotfiles/claude.json";
  write(real, R"({"numStartups": 3})");
  ::chmod(real.c_str(), 0640);
  // The relative target is resolved from the folder of the link, so it leads from the home to the
  // dotfiles folder beside it. Replacing the file at the link's own path would turn the link into
  // a plain file and leave the real one stale.
  fs::create_symlink("../dotfiles/claude.json", homes.home / ".claude.json");
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::ClaudeCode, rules_en, false).status, McpSetupStatus::Ok);
  EXPECT_TRUE(fs::is_symlink(homes.home / ".claude.json"));
  EXPECT_EQ(read(real), "{\n  \"numStartups\": 3,\n  \"mcpServers\": {\n" + entry_json("    ", false) + "\n  }\n}");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions: 0640 is read and write for the
  // owner, read for the group. A file newly created in its place could come out with other bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(McpSetupService, ClientFoldersFromTheEnvironment) {
  Homes homes;
  {
    base::testing::ScopedEnv kimi("KIMI_CODE_HOME", " /k ");
    base::testing::ScopedEnv minimax("MINIMAX_DATA_DIR", " /m ");
    base::testing::ScopedEnv buddy("WORKBUDDY_CONFIG_DIR", "  /w  ");
    // The Kimi value is used exactly as given, spaces included, while the other two are trimmed.
    EXPECT_EQ(McpSetupService::kimi_home(), " /k ");
    EXPECT_EQ(McpSetupService::minimax_home(), "/m");
    EXPECT_EQ(McpSetupService::work_buddy_home().value(), "/w");
  }
  EXPECT_EQ(McpSetupService::work_buddy_home().value(), homes.home.string() + "/.workbuddy");
  // The app folder decides between the two homes. With none, or with only .workbuddy/app, the
  // answer is .workbuddy; once .workbuddy-ai/app exists it wins, even though the other is still
  // there.
  fs::create_directories(homes.home / ".workbuddy/app");
  EXPECT_EQ(McpSetupService::work_buddy_home().value(), homes.home.string() + "/.workbuddy");
  fs::create_directories(homes.home / ".workbuddy-ai/app");
  EXPECT_EQ(McpSetupService::work_buddy_home().value(), homes.home.string() + "/.workbuddy-ai");
  EXPECT_TRUE(McpSetupService::installed(AiClient::WorkBuddy));
  {
    base::testing::ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(McpSetupService::app_support(), homes.home.string() + "/.config");
  }
}

TEST(McpSetupService, DetectsInstalledClients) {
  Homes homes;
  auto states = McpSetupService::detect_clients();
  ASSERT_EQ(states.size(), 14u);
  for (std::size_t i = 0; i < states.size(); ++i) {
    // This is the rule that lets other tests cast an AiClient to an index into the list.
    EXPECT_EQ(states[i].client, static_cast<AiClient>(i));
    EXPECT_FALSE(states[i].installed);
  }
  // Different traces count as installed: a settings file, a folder other than the one the
  // configuration goes to, or a folder under config. A plain file named .codex does not, since a
  // folder is wanted there. Positions 0, 1, 7 and 12 are Claude Code, Codex, MiniMax Code and VS
  // Code, as in client_cases.
  write(homes.home / ".claude.json", "{}");
  fs::create_directories(homes.home / ".minimax-code");
  fs::create_directories(homes.config / "Code");
  write(homes.home / ".codex", "not a folder");
  states = McpSetupService::detect_clients();
  EXPECT_TRUE(states[0].installed);
  EXPECT_FALSE(states[1].installed);
  EXPECT_TRUE(states[7].installed);
  EXPECT_TRUE(states[12].installed);
}

TEST(McpSetupService, LocatesTheProgramBesideOrInTheBuildTree) {
  base::testing::TempDir dir("mcp-cli");
  fs::create_directories(dir / "desktop");
  EXPECT_EQ(McpSetupService::locate_cli_from(dir / "desktop"), std::nullopt);
  write(dir / "cli/orbalen", "#!/bin/sh\n");
  // A file written by a stream is not executable, and the search skips such files, so the
  // permission must be set before the lookup.
  fs::permissions(dir / "cli/orbalen", fs::perms::owner_all);
  EXPECT_EQ(McpSetupService::locate_cli_from(dir / "desktop"), (dir / "cli/orbalen").lexically_normal());
  write(dir / "desktop/orbalen", "#!/bin/sh\n");
  fs::permissions(dir / "desktop/orbalen", fs::perms::owner_all);
  // The given folder comes first and the cli folder beside it second, so the new file hides the
  // one found before.
  EXPECT_EQ(McpSetupService::locate_cli_from(dir / "desktop"), (dir / "desktop/orbalen").lexically_normal());
  // A file that cannot be run is passed over.
  fs::permissions(dir / "desktop/orbalen", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(McpSetupService::locate_cli_from(dir / "desktop"), (dir / "cli/orbalen").lexically_normal());
}

TEST(McpSetupService, SnippetAndWireLabels) {
  // The snippet is laid out differently from the written files, with args on one line. Each
  // backslash and quote of the path must be escaped.
  EXPECT_EQ(McpSetupService::server_json("C:\\a \"b\""),
            "{\n  \"mcpServers\": {\n    \"orbalen\": {\n      \"command\": \"C:\\\\a \\\"b\\\"\",\n      \"args\": "
            "[\"mcp\"]\n    }\n  }\n}");
  // Known names are found inside the text whatever their case, and a version such as /2.1 is
  // dropped. "cursor via codex" gives Codex, so the place in the text does not decide which name
  // wins. The terminal wording turns into "orbalen run", an unknown name is only trimmed, and a
  // blank one has no label.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  ", std::nullopt},
      {"Claude-Code/2.1", "Claude Code"},
      {"cursor via codex", "Codex"},
      {"Claude Code(终端 run)", "Claude Code · orbalen run"},
      {" 终端脚本(run) ", "orbalen run"},
      {"claude-ai", "Claude Desktop"},
      {"Visual Studio Code", "VS Code"},
      {"mcode-cli", "MiniMax Code"},
      {"WorkBuddy", "WorkBuddy"},
      {"  my agent ", "my agent"},
  };
  for (const auto& [wire, label] : cases) EXPECT_EQ(app_core::services::ai_client_label_from_wire(wire), label) << wire;
  EXPECT_EQ(app_core::services::ai_client_group(AiClient::Qoder), app_core::services::AiClientGroup::China);
  EXPECT_EQ(app_core::services::ai_client_group(AiClient::Vscode), app_core::services::AiClientGroup::Editor);
}

// The rules block.

TEST(McpRulesFiles, AppendsReplacesAndSwitchesFrontMatter) {
  Homes homes;
  const auto claude = homes.home / ".claude/CLAUDE.md";
  // The last line has no newline, so one is added to end it and another to leave a blank line
  // before the block.
  write(claude, "# mine\nno newline");
  ASSERT_TRUE(McpSetupService::write_rules_block(claude, rules_en, std::nullopt, std::nullopt));
  EXPECT_EQ(read(claude), "# mine\nno newline\n\n" + std::string(rules_en) + "\n");
  // An existing block is replaced where it stands, and the text around it is kept to the byte,
  // down to the spaces after "after".
  write(claude, "before\n" + std::string(rules_en) + "\nafter  ");
  ASSERT_TRUE(McpSetupService::write_rules_block(claude, rules_v2, std::nullopt, std::nullopt));
  EXPECT_EQ(read(claude), "before\n" + std::string(rules_v2) + "\nafter  ");

  const auto cursor = homes.home / ".cursor/rules/orbalen.mdc";
  const auto zh = *McpSetupService::rules_file_header(AiClient::Cursor, true);
  const auto en = *McpSetupService::rules_file_header(AiClient::Cursor, false);
  // The third argument is the front matter to write, the fourth the same in the other language.
  // Passing both lets a later call recognise either one and swap it when the language changes.
  ASSERT_TRUE(McpSetupService::write_rules_block(cursor, rules_en, zh, en));
  EXPECT_EQ(read(cursor), zh + "\n" + std::string(rules_en) + "\n");
  ASSERT_TRUE(McpSetupService::write_rules_block(cursor, rules_v2, en, zh));
  EXPECT_EQ(read(cursor), en + "\n" + std::string(rules_v2) + "\n");
  // This front matter equals neither version, so it counts as the user's own: it stays, and only
  // the block below it is renewed.
  write(cursor, "---\ndescription: mine\n---\n\n" + std::string(rules_en) + "\n");
  ASSERT_TRUE(McpSetupService::write_rules_block(cursor, rules_v2, en, zh));
  EXPECT_EQ(read(cursor), "---\ndescription: mine\n---\n\n" + std::string(rules_v2) + "\n");
}

// Each client's front matter in the UI's language; WorkBuddy's names both
// short descriptions.
TEST(McpRulesFiles, FrontMatterInEachLanguage) {
  struct Case {
    AiClient client;
    bool zh;
    const char* header;
  };
  const Case cases[] = {
      {AiClient::Cursor, true,
       "---\ndescription: Orbalen（奥柏伦）：账号、密钥、环境变量从这里读写\nalwaysApply: true\n---\n"},
      {AiClient::Vscode, false,
       "---\ndescription: Orbalen: read and save accounts, keys and environment variables here\napplyTo: "
       "\"**\"\n---\n"},
      {AiClient::WorkBuddy, false,
       "---\nname: orbalen\ndescription: \"Orbalen local password vault. Use it first whenever you need to use or save "
       "accounts, passwords, API keys, tokens, server or database connections, test accounts or environment variables: "
       "read and write them with the orbalen connector's tools, and never put them in replies, .env files, code or "
       "project memory.\"\ndescription_zh: \"账号、密码、密钥从奥柏伦读写\"\ndescription_en: \"Read and save "
       "accounts, passwords and keys in Orbalen\"\n---\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(McpSetupService::rules_file_header(c.client, c.zh), c.header) << c.header;
  // Codex shares its AGENTS.md with other text, so it has no front matter, and connecting writes
  // the bare block.
  EXPECT_EQ(McpSetupService::rules_file_header(AiClient::Codex, true), std::nullopt);
}

TEST(McpRulesFiles, BrokenBlocksGetANewBlockAppended) {
  Homes homes;
  const auto file = homes.home / "AGENTS.md";
  // An end before its start, or a start without an end, does not delimit a block. Nothing in such
  // a text may be replaced, so a whole block is added below it, and the text alone does not count
  // as outdated either.
  for (const std::string& text :
       {std::string("<!-- orbalen:end -->\n<!-- orbalen:start -->\n"), std::string("x\n<!-- orbalen:start -->\n")}) {
    write(file, text);
    ASSERT_TRUE(McpSetupService::write_rules_block(file, rules_en, std::nullopt, std::nullopt));
    EXPECT_EQ(read(file), text + "\n" + std::string(rules_en) + "\n");
    EXPECT_FALSE(McpSetupService::rules_block_outdated(text, rules_en));
    ASSERT_TRUE(McpSetupService::remove_rules_block(file));
  }
}

TEST(McpRulesFiles, RemovalJoinsWhatIsLeftOrDeletesTheFile) {
  Homes homes;
  const auto cursor = homes.home / ".cursor/rules/orbalen.mdc";
  const auto zh = *McpSetupService::rules_file_header(AiClient::Cursor, true);
  const auto en = *McpSetupService::rules_file_header(AiClient::Cursor, false);
  // A file that holds nothing but the block and one of the two known headers is deleted, whichever
  // language it was written in.
  for (const auto& header : {zh, en}) {
    write(cursor, header + "\n" + std::string(rules_en) + "\n");
    ASSERT_TRUE(McpSetupService::remove_rules_block(cursor, zh, en));
    EXPECT_FALSE(fs::exists(cursor));
  }
  // The blank lines on both sides of the block shrink to a single one, so "top" and "bottom" stay
  // separate paragraphs; the space after "bottom" is kept.
  write(cursor, "top\n\n\n" + std::string(rules_en) + "\n\nbottom \n");
  ASSERT_TRUE(McpSetupService::remove_rules_block(cursor, zh, en));
  EXPECT_EQ(read(cursor), "top\n\nbottom \n");
  const auto claude = homes.home / ".claude/CLAUDE.md";
  write(claude, std::string(rules_en));
  // Without headers passed in, the file is treated as the user's and stays, even with nothing left
  // in it.
  ASSERT_TRUE(McpSetupService::remove_rules_block(claude));
  EXPECT_TRUE(fs::exists(claude));
  EXPECT_EQ(read(claude), "");
}

TEST(McpRulesFiles, WorkBuddyMovesItsBlockOutOfTheOlderFile) {
  Homes homes;
  fs::create_directories(homes.home / ".workbuddy/app");
  const auto legacy = homes.home / ".workbuddy/CODEBUDDY.md";
  // The block carries the current text, yet it counts as outdated because it stands in the older
  // file. Connecting empties that file and writes the skill file instead, after which nothing is
  // outdated.
  write(legacy, std::string(rules_en) + "\n");
  EXPECT_TRUE(McpSetupService::rules_outdated(AiClient::WorkBuddy, rules_en));
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::WorkBuddy, rules_en, true).status, McpSetupStatus::Ok);
  EXPECT_EQ(read(legacy), "");
  EXPECT_FALSE(McpSetupService::rules_outdated(AiClient::WorkBuddy, rules_en));
  EXPECT_EQ(read(homes.home / ".workbuddy/skills/orbalen/SKILL.md"),
            *McpSetupService::rules_file_header(AiClient::WorkBuddy, true) + "\n" + std::string(rules_en) + "\n");
}

TEST(McpRulesFiles, OutdatedClientsAndFingerprints) {
  Homes homes;
  // The two clients get different versions, so whichever text is asked about, exactly the other
  // client is outdated. Clients with no block are not listed.
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Codex, rules_en, false).status, McpSetupStatus::Ok);
  ASSERT_EQ(McpSetupService::connect_with(cli, AiClient::Cursor, rules_v2, false).status, McpSetupStatus::Ok);
  EXPECT_EQ(McpSetupService::outdated_rule_clients(rules_en), std::vector<AiClient>{AiClient::Cursor});
  EXPECT_EQ(McpSetupService::outdated_rule_clients(rules_v2), std::vector<AiClient>{AiClient::Codex});
  // The fingerprint is a signed number in hex without padding: "abc" gives a minus sign and 16
  // digits, "ab" only 15 digits. White space around the text is left out, so " \nabc\t" must match
  // "abc". A change to this form would make stored values differ from new ones.
  EXPECT_EQ(McpSetupService::rules_fingerprint("abc"), "-18e05de6fabea8b5");
  EXPECT_EQ(McpSetupService::rules_fingerprint("ab"), "89c4407b545986a");
  EXPECT_EQ(McpSetupService::rules_fingerprint(" \nabc\t"), "-18e05de6fabea8b5");
}

}  // namespace mcp_setup_service_test
