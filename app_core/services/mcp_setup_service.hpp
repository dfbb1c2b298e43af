// Connecting the command-line program, run as the MCP server `orbalen mcp`,
// to the AI clients the user has installed: each client's server entry (JSON
// or TOML), the tool permissions two of them need, and the rules block in
// its instruction file. Stateless: every call reads the files afresh, and
// files of other programs are changed only at the entries named here.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/state/providers.hpp"

namespace app_core::services {

enum class AiClient : std::uint8_t {
  ClaudeCode,
  Codex,
  GrokBuild,
  GeminiCli,
  KimiCode,
  QwenCode,
  DeepCode,
  MinimaxCode,
  Zcode,
  Qoder,
  WorkBuddy,
  Cursor,
  Vscode,
  ClaudeDesktop
};
inline constexpr std::size_t ai_client_count = 14;
std::array<AiClient, ai_client_count> all_ai_clients() noexcept;
std::string_view label_of(AiClient client) noexcept;

enum class AiClientGroup : std::uint8_t { Assistant, China, Editor, Other };
AiClientGroup ai_client_group(AiClient client) noexcept;

// The label of the client a pipe record names, the trimmed name when no
// client is recognised, none for a blank name.
std::optional<std::string> ai_client_label_from_wire(std::string_view name);

struct AiClientState {
  AiClient client;
  bool installed = false;
  bool configured = false;
  friend bool operator==(const AiClientState&, const AiClientState&) = default;
};

enum class McpSetupStatus : std::uint8_t { Ok, CliNotFound, ConfigUnreadable, Failed };

struct McpSetupResult {
  McpSetupStatus status = McpSetupStatus::Ok;
  std::optional<std::string> detail;
  friend bool operator==(const McpSetupResult&, const McpSetupResult&) = default;
};

// A failed step: a JSON file that is not a JSON object (`unreadable`, with
// its path), or any other failure with its text.
struct McpError {
  bool unreadable = false;
  std::string text;
};
template <class T = void>
using McpResult = std::expected<T, McpError>;
using McpPath = McpResult<std::optional<std::filesystem::path>>;

struct ServerFile {
  std::string key;  // dotted path of the servers object
  std::filesystem::path path;
  bool toml = false;
};

// The eight read-only tools ZCode may run unasked, and Cursor's rules for
// the same tools.
std::span<const std::string_view> zcode_allowed_tools() noexcept;
std::span<const std::string_view> cursor_allow_rules() noexcept;

class McpSetupService {
 public:
  // Folders: home is $HOME; appdata is $XDG_CONFIG_HOME, else home/.config.
  static std::string home();
  static std::string app_support();
  static std::string kimi_home();
  static std::string minimax_home();
  static McpResult<std::string> work_buddy_home();

  static std::vector<AiClientState> detect_clients();
  static bool is_configured();
  static McpSetupResult connect(AiClient client, std::string_view rules, bool zh);
  static McpSetupResult disconnect(AiClient client);
  static McpSetupResult install_host();
  // As connect and install_host, with the program already located.
  static McpSetupResult connect_with(const std::optional<std::filesystem::path>& cli, AiClient client,
                                     std::string_view rules, bool zh);
  static McpSetupResult install_host_with(const std::optional<std::filesystem::path>& cli);

  static McpResult<> write_mcp_config(AiClient client, std::string_view command);
  static McpResult<> write_mcp_config_at(const std::filesystem::path& path, std::string_view command, bool toml,
                                         std::string_view key = "mcpServers",
                                         std::optional<std::string_view> entry_type = std::nullopt,
                                         std::span<const std::string_view> auto_allow = {});
  static McpResult<> remove_mcp_config_at(const std::filesystem::path& path, std::string_view key, bool toml);
  static std::string remove_toml_section(std::string_view text);
  static McpResult<> add_allow_rules(const std::filesystem::path& path);
  static McpResult<> remove_allow_rules(const std::filesystem::path& path);
  static std::filesystem::path cursor_cli_config_path();

  static McpPath mcp_config_path(AiClient client);
  static McpResult<std::optional<ServerFile>> server_file(AiClient client);
  static bool has_server(const std::filesystem::path& path, std::string_view key, bool toml);

  // `orbalen` beside the desktop program, else ../cli/orbalen from it (the
  // build tree); no search of PATH.
  static std::optional<std::filesystem::path> locate_cli();
  static std::optional<std::filesystem::path> locate_cli_from(const std::filesystem::path& program_folder);
  static std::string server_json(std::string_view command);

  // Rules files.
  static McpPath rules_file_path(AiClient client);
  static McpPath legacy_rules_file_path(AiClient client);
  static std::optional<std::string> rules_file_header(AiClient client, bool zh = true);
  static McpResult<> write_rules_block(const std::filesystem::path& path, std::string_view rules,
                                       std::optional<std::string_view> header,
                                       std::optional<std::string_view> other_header);
  static McpResult<> remove_rules_block(const std::filesystem::path& path,
                                        std::optional<std::string_view> header = std::nullopt,
                                        std::optional<std::string_view> other_header = std::nullopt);
  static bool rules_installed(AiClient client);
  static bool legacy_rules_installed(AiClient client);
  static bool rules_block_outdated(std::string_view text, std::string_view rules);
  static bool rules_outdated(AiClient client, std::string_view rules);
  static std::vector<AiClient> outdated_rule_clients(std::string_view rules);
  static std::string rules_fingerprint(std::string_view rules);

  // The test a client's install folder or file passes.
  static bool installed(AiClient client);
};

// The home-folder access check the settings run before these writes: no
// sandbox here, so access is always granted and home is $HOME.
enum class HomeAccessResult : std::uint8_t { Granted, WrongFolder, Cancelled };
struct HomeAccess {
  static bool sandboxed() noexcept { return false; }
  static bool granted() noexcept { return true; }
  static HomeAccessResult ensure(std::string_view, std::string_view) noexcept { return HomeAccessResult::Granted; }
  static std::string home() { return McpSetupService::home(); }
};

// Where the command-line program is linked for terminals; none without a home.
struct CliSetupService {
  static std::optional<std::filesystem::path> link_path() {
    const std::string home = HomeAccess::home();
    if (home.empty()) return std::nullopt;
    return std::filesystem::path(home + "/.local/bin/orbalen");
  }
};

// Whether any AI client holds the entry; the screens invalidate it after
// every connect, disconnect and rules update.
bool any_ai_client_configured();
extern const state::Provider<bool> ai_configured_provider;
// Raised to detect again: ai_configured_provider watches it.
extern const state::StateProvider<int> ai_configured_generation_provider;

// The rules block's markers.
inline constexpr std::string_view rules_start_marker = "<!-- orbalen:start -->";
inline constexpr std::string_view rules_end_marker = "<!-- orbalen:end -->";

}  // namespace app_core::services
