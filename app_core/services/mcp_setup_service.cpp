#include "app_core/services/mcp_setup_service.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "app_core/services/json_document.hpp"
#include "app_core/services/other_program_files.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/text/ui_regex.hpp"
#include "base/json/writer.hpp"
#include "base/utf8.hpp"
#include "platform/program_places.hpp"

namespace app_core::services {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 8> zcode_tools = {
    "mcp__orbalen__vault_status", "mcp__orbalen__vault_list",       "mcp__orbalen__vault_search",
    "mcp__orbalen__vault_get",    "mcp__orbalen__vault_read_ref",   "mcp__orbalen__project_list",
    "mcp__orbalen__project_get",  "mcp__orbalen__password_generate"};
// Only the read-only tools: creating, editing and deleting keep Cursor's own
// confirmation.
constexpr std::array<std::string_view, 8> cursor_rules = {
    "Mcp(orbalen:vault_status)", "Mcp(orbalen:vault_list)",       "Mcp(orbalen:vault_search)",
    "Mcp(orbalen:vault_get)",    "Mcp(orbalen:vault_read_ref)",   "Mcp(orbalen:project_list)",
    "Mcp(orbalen:project_get)",  "Mcp(orbalen:password_generate)"};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

McpError failed(std::string text) { return McpError{false, std::move(text)}; }
McpError failed(const FileFailure& failure) { return failed(failure.message); }
McpError unreadable(const fs::path& path) { return McpError{true, path.string()}; }

bool is_dir(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}
bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A JSON string literal, which is also a TOML basic string.
std::string json_literal(std::string_view text) {
  std::string out;
  base::json::Writer writer(out, base::json::Layout::compact);
  writer.string(text);
  writer.flush();
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Without white space at the end (in the Unicode sense).
std::string_view trim_end(std::string_view text) {
  const std::string_view inner = base::trim_white_space(text);
  if (inner.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(inner.data() - text.data()) + inner.size());
}

McpResult<JsonNode> decode_object(std::string_view text, const fs::path& path) {
  if (base::trim_white_space(text).empty()) return JsonNode{JsonEntries{}};
  auto parsed = parse_json_document(text);
  if (!parsed || !parsed->is_object()) return std::unexpected(unreadable(path));
  return std::move(*parsed);
}

// The file decoded; an absent file is an empty object.
McpResult<JsonNode> read_object_file(const fs::path& path) {
  auto text = read_other_file(path);
  if (!text) return std::unexpected(failed(text.error()));
  if (!*text) return JsonNode{JsonEntries{}};
  return decode_object((*text)->view(), path);
}

JsonEntries& ensure(JsonEntries& root, std::string_view dotted) {
  JsonEntries* current = &root;
  for (std::string_view part : split(dotted, '.')) {
    JsonNode* present = find_entry(*current, part);
    if (present == nullptr || !present->is_object()) present = &set_entry(*current, part, JsonNode{JsonEntries{}});
    current = present->object();
  }
  return *current;
}

const JsonNode* dig(const JsonNode& root, std::string_view dotted) {
  const JsonNode* current = &root;
  for (std::string_view part : split(dotted, '.')) {
    const JsonEntries* object = current->object();
    if (object == nullptr) return nullptr;
    current = find_entry(*object, part);
    if (current == nullptr) return nullptr;
  }
  return current;
}

JsonNode* dig(JsonNode& root, std::string_view dotted) {
  return const_cast<JsonNode*>(dig(static_cast<const JsonNode&>(root), dotted));
}

McpResult<> write_object_file(const fs::path& path, const JsonNode& root) {
  if (auto written = replace_other_file(path, write_json_document(root).view()); !written)
    return std::unexpected(failed(written.error()));
  return {};
}

bool list_has_text(const JsonList& list, std::string_view text) {
  for (const auto& element : list)
    if (const auto* value = element.text(); value != nullptr && value->view() == text) return true;
  return false;
}

// Appends the texts the list lacks to a copy of `list` (a new list when it is
// not one) and stores it back under `key`.
void add_to_list(JsonEntries& object, std::string_view key, std::span<const std::string_view> texts) {
  JsonList list;
  if (const JsonNode* present = find_entry(object, key); present != nullptr && present->is_list())
    list = *present->list();
  for (std::string_view text : texts)
    if (!list_has_text(list, text)) list.push_back(json_text(text));
  set_entry(object, key, JsonNode{std::move(list)});
}

// Removes the list's texts that begin with `prefix`; how many went.
std::size_t remove_prefixed(JsonList& list, std::string_view prefix) {
  const std::size_t before = list.size();
  std::erase_if(list, [prefix](const JsonNode& element) {
    const auto* text = element.text();
    return text != nullptr && text->view().starts_with(prefix);
  });
  return before - list.size();
}

const text::UiRegex& toml_header() {
  static const auto pattern =
      *text::UiRegex::compile(R"(^\s*\[\s*mcp_servers\s*\.\s*(?:orbalen|"orbalen")(?:\s*\.[^\]]*)?\s*\]\s*(?:#.*)?$)");
  return pattern;
}
const text::UiRegex& toml_stray_mcp() {
  static const auto pattern = *text::UiRegex::compile(R"(^\s*\[\s*"mcp"\s*\]\s*$)");
  return pattern;
}
const text::UiRegex& toml_any_header() {
  static const auto pattern = *text::UiRegex::compile(R"(^\s*\[)");
  return pattern;
}

McpSetupResult to_result(const McpError& error) {
  if (error.unreadable) return {McpSetupStatus::ConfigUnreadable, error.text};
  return {McpSetupStatus::Failed, error.text};
}

}  // namespace

std::span<const std::string_view> zcode_allowed_tools() noexcept { return zcode_tools; }
std::span<const std::string_view> cursor_allow_rules() noexcept { return cursor_rules; }

std::array<AiClient, ai_client_count> all_ai_clients() noexcept {
  std::array<AiClient, ai_client_count> clients{};
  for (std::size_t i = 0; i < ai_client_count; ++i) clients[i] = static_cast<AiClient>(i);
  return clients;
}

std::string_view label_of(AiClient client) noexcept {
  static constexpr std::array<std::string_view, ai_client_count> labels = {
      "Claude Code",  "Codex", "Grok Build", "Gemini CLI", "Kimi Code", "Qwen Code", "Deep Code",
      "MiniMax Code", "ZCode", "Qoder",      "WorkBuddy",  "Cursor",    "VS Code",   "Claude Desktop"};
  return labels[static_cast<std::size_t>(client)];
}

AiClientGroup ai_client_group(AiClient client) noexcept {
  switch (client) {
    case AiClient::ClaudeCode:
    case AiClient::Codex:
    case AiClient::GrokBuild:
    case AiClient::GeminiCli: return AiClientGroup::Assistant;
    case AiClient::Cursor:
    case AiClient::Vscode: return AiClientGroup::Editor;
    case AiClient::ClaudeDesktop: return AiClientGroup::Other;
    default: return AiClientGroup::China;
  }
}

std::optional<std::string> ai_client_label_from_wire(std::string_view name) {
  const std::string kept = trimmed(name);
  const std::string lower = base::ascii_lower(kept);
  if (lower.empty()) return std::nullopt;
  if (kept == "Claude Code(终端 run)") return "Claude Code · orbalen run";
  if (kept == "终端脚本(run)") return "orbalen run";
  static constexpr std::array<std::pair<std::string_view, AiClient>, 15> fragments = {{
      {"claude-code", AiClient::ClaudeCode},
      {"claude-ai", AiClient::ClaudeDesktop},
      {"codex", AiClient::Codex},
      {"cursor", AiClient::Cursor},
      {"visual studio code", AiClient::Vscode},
      {"gemini", AiClient::GeminiCli},
      {"qwen", AiClient::QwenCode},
      {"kimi", AiClient::KimiCode},
      {"deepcode", AiClient::DeepCode},
      {"zcode", AiClient::Zcode},
      {"mcode", AiClient::MinimaxCode},
      {"minimax", AiClient::MinimaxCode},
      {"grok", AiClient::GrokBuild},
      {"qoder", AiClient::Qoder},
      {"workbuddy", AiClient::WorkBuddy},
  }};
  for (const auto& [fragment, client] : fragments)
    if (lower.find(fragment) != std::string::npos) return std::string(label_of(client));
  return kept;
}

std::string McpSetupService::home() { return env("HOME"); }

std::string McpSetupService::app_support() {
  const std::string config = env("XDG_CONFIG_HOME");
  return config.empty() ? home() + "/.config" : config;
}

std::string McpSetupService::kimi_home() {
  const std::string value = env("KIMI_CODE_HOME");
  return value.empty() ? home() + "/.kimi-code" : value;
}

std::string McpSetupService::minimax_home() {
  const std::string value = trimmed(env("MINIMAX_DATA_DIR"));
  return value.empty() ? home() + "/.minimax" : value;
}

McpResult<std::string> McpSetupService::work_buddy_home() {
  const std::string value = trimmed(env("WORKBUDDY_CONFIG_DIR"));
  if (!value.empty()) return value;
  const std::array<std::string, 2> folders = {home() + "/.workbuddy-ai", home() + "/.workbuddy"};
  for (const std::string& folder : folders) {
    std::error_code error;
    const fs::path app = fs::path(folder) / "app";
    const bool found = fs::is_directory(app, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
      return std::unexpected(failed("cannot check " + app.string() + ": " + error.message()));
    if (found) return folder;
  }
  return home() + "/.workbuddy";
}

McpPath McpSetupService::mcp_config_path(AiClient client) {
  const std::string h = home();
  switch (client) {
    case AiClient::ClaudeCode: return fs::path(h + "/.claude.json");
    case AiClient::Codex: return fs::path(h + "/.codex/config.toml");
    case AiClient::GrokBuild: return fs::path(h + "/.grok/config.toml");
    case AiClient::GeminiCli: return fs::path(h + "/.gemini/settings.json");
    case AiClient::KimiCode: return fs::path(kimi_home() + "/mcp.json");
    case AiClient::QwenCode: return fs::path(h + "/.qwen/settings.json");
    case AiClient::DeepCode: return fs::path(h + "/.deepcode/settings.json");
    case AiClient::MinimaxCode: return fs::path(minimax_home() + "/mcp.json");
    case AiClient::Zcode: return fs::path(h + "/.zcode/cli/config.json");
    case AiClient::Qoder: return fs::path(h + "/.qoder/settings.json");
    case AiClient::WorkBuddy: {
      auto folder = work_buddy_home();
      if (!folder) return std::unexpected(folder.error());
      return fs::path(*folder + "/mcp.json");
    }
    case AiClient::Cursor: return fs::path(h + "/.cursor/mcp.json");
    case AiClient::Vscode: return fs::path(app_support() + "/Code/User/mcp.json");
    case AiClient::ClaudeDesktop: return std::nullopt;
  }
  return std::nullopt;
}

McpResult<std::optional<ServerFile>> McpSetupService::server_file(AiClient client) {
  switch (client) {
    case AiClient::Vscode: return ServerFile{"servers", app_support() + "/Code/User/mcp.json", false};
    case AiClient::ClaudeDesktop:
      return ServerFile{"mcpServers", app_support() + "/Claude/claude_desktop_config.json", false};
    default: break;
  }
  auto path = mcp_config_path(client);
  if (!path) return std::unexpected(path.error());
  if (!*path) return std::nullopt;
  const bool toml = client == AiClient::Codex || client == AiClient::GrokBuild;
  return ServerFile{client == AiClient::Zcode ? "mcp.servers" : "mcpServers", **path, toml};
}

fs::path McpSetupService::cursor_cli_config_path() { return home() + "/.cursor/cli-config.json"; }

bool McpSetupService::installed(AiClient client) {
  const std::string h = home();
  switch (client) {
    case AiClient::ClaudeCode: return is_dir(h + "/.claude") || is_file(h + "/.claude.json");
    case AiClient::Codex: return is_dir(h + "/.codex");
    case AiClient::GrokBuild: return is_dir(h + "/.grok");
    case AiClient::GeminiCli: return is_dir(h + "/.gemini");
    case AiClient::KimiCode: return is_dir(kimi_home());
    case AiClient::QwenCode: return is_dir(h + "/.qwen");
    case AiClient::DeepCode: return is_dir(h + "/.deepcode");
    case AiClient::MinimaxCode: return is_dir(h + "/.minimax-code") || is_dir(minimax_home());
    case AiClient::Zcode: return is_dir(h + "/.zcode");
    case AiClient::Qoder: return is_dir(h + "/.qoder");
    case AiClient::WorkBuddy: {
      auto folder = work_buddy_home();
      return folder && is_dir(*folder + "/app");
    }
    case AiClient::Cursor: return is_dir(h + "/.cursor");
    case AiClient::Vscode: return is_dir(app_support() + "/Code");
    case AiClient::ClaudeDesktop: return is_dir(app_support() + "/Claude");
  }
  return false;
}

bool McpSetupService::has_server(const fs::path& path, std::string_view key, bool toml) {
  auto text = read_other_file(path);
  if (!text || !*text) return false;
  const std::string_view body = (*text)->view();
  if (toml) {
    for (std::string_view line : split(body, '\n'))
      if (toml_header().search(line)) return true;
    return false;
  }
  auto root = decode_object(body, path);
  if (!root) return body.find("\"orbalen\"") != std::string_view::npos;
  const JsonNode* servers = dig(*root, key);
  return servers != nullptr && servers->is_object() && find_entry(*servers->object(), "orbalen") != nullptr;
}

std::vector<AiClientState> McpSetupService::detect_clients() {
  std::vector<AiClientState> states;
  for (AiClient client : all_ai_clients()) {
    AiClientState state{client, installed(client), false};
    if (client == AiClient::ClaudeDesktop) {
      state.configured = is_configured();
    } else if (auto file = server_file(client); file && *file) {
      state.configured = has_server((*file)->path, (*file)->key, (*file)->toml);
    }
    states.push_back(state);
  }
  return states;
}

bool any_ai_client_configured() {
  for (const auto& state : McpSetupService::detect_clients())
    if (state.configured) return true;
  return false;
}

bool McpSetupService::is_configured() {
  if (home().empty()) return false;
  return has_server(app_support() + "/Claude/claude_desktop_config.json", "mcpServers", false);
}

std::string McpSetupService::remove_toml_section(std::string_view text) {
  std::string out;
  bool inside = false;
  bool first = true;
  for (std::string_view line : split(text, '\n')) {
    bool keep = true;
    if (toml_header().search(line)) {
      inside = true;
      keep = false;
    } else if (inside) {
      if (toml_stray_mcp().search(line)) {
        keep = false;
      } else if (toml_any_header().search(line)) {
        inside = false;
      } else {
        const std::string_view rest = base::trim_white_space(line);
        keep = rest.starts_with("#");
      }
    }
    if (!keep) continue;
    if (!first) out.push_back('\n');
    out.append(line);
    first = false;
  }
  return out;
}

McpResult<> McpSetupService::write_mcp_config_at(const fs::path& path, std::string_view command, bool toml,
                                                 std::string_view key, std::optional<std::string_view> entry_type,
                                                 std::span<const std::string_view> auto_allow) {
  if (toml) {
    auto text = read_other_file(path);
    if (!text) return std::unexpected(failed(text.error()));
    const std::string rest(trim_end(remove_toml_section(*text ? (*text)->view() : std::string_view())));
    const std::string section = "[mcp_servers.orbalen]\ncommand = " + json_literal(command) + "\nargs = [\"mcp\"]\n";
    const std::string next = rest.empty() ? section : rest + "\n\n" + section;
    if (auto written = replace_other_file(path, next); !written) return std::unexpected(failed(written.error()));
    return {};
  }
  auto root = read_object_file(path);
  if (!root) return std::unexpected(root.error());
  JsonEntries& servers = ensure(*root->object(), key);
  JsonEntries entry;
  if (entry_type) set_entry(entry, "type", json_text(*entry_type));
  set_entry(entry, "command", json_text(command));
  set_entry(entry, "args", JsonNode{JsonList{json_text("mcp")}});
  set_entry(servers, "orbalen", JsonNode{std::move(entry)});
  if (!auto_allow.empty()) add_to_list(ensure(*root->object(), "permission"), "allowedTools", auto_allow);
  return write_object_file(path, *root);
}

McpResult<> McpSetupService::write_mcp_config(AiClient client, std::string_view command) {
  auto path = mcp_config_path(client);
  if (!path) return std::unexpected(path.error());
  if (!*path) return {};
  switch (client) {
    case AiClient::Vscode: return write_mcp_config_at(**path, command, false, "servers", "stdio");
    case AiClient::Zcode: return write_mcp_config_at(**path, command, false, "mcp.servers", std::nullopt, zcode_tools);
    default: break;
  }
  const bool toml = client == AiClient::Codex || client == AiClient::GrokBuild;
  if (auto written = write_mcp_config_at(**path, command, toml); !written) return written;
  if (client == AiClient::Cursor) return add_allow_rules(cursor_cli_config_path());
  return {};
}

McpResult<> McpSetupService::remove_mcp_config_at(const fs::path& path, std::string_view key, bool toml) {
  auto text = read_other_file(path);
  if (!text) return std::unexpected(failed(text.error()));
  if (!*text) return {};
  const std::string_view body = (*text)->view();
  if (toml) {
    const std::string rest = remove_toml_section(body);
    if (rest == body) return {};
    const std::string_view kept = trim_end(rest);
    const std::string next = kept.empty() ? std::string() : std::string(kept) + "\n";
    if (auto written = replace_other_file(path, next); !written) return std::unexpected(failed(written.error()));
    return {};
  }
  auto root = decode_object(body, path);
  if (!root) return std::unexpected(root.error());
  JsonNode* servers = dig(*root, key);
  if (servers == nullptr || !servers->is_object() || !erase_entry(*servers->object(), "orbalen")) return {};
  if (JsonNode* tools = dig(*root, "permission.allowedTools"); tools != nullptr && tools->is_list())
    remove_prefixed(*tools->list(), "mcp__orbalen__");
  return write_object_file(path, *root);
}

McpResult<> McpSetupService::add_allow_rules(const fs::path& path) {
  auto text = read_other_file(path);
  if (!text) return std::unexpected(failed(text.error()));
  if (!*text) return {};
  auto root = decode_object((*text)->view(), path);
  if (!root) return std::unexpected(root.error());
  add_to_list(ensure(*root->object(), "permissions"), "allow", cursor_rules);
  return write_object_file(path, *root);
}

McpResult<> McpSetupService::remove_allow_rules(const fs::path& path) {
  auto text = read_other_file(path);
  if (!text) return std::unexpected(failed(text.error()));
  if (!*text) return {};
  auto root = decode_object((*text)->view(), path);
  if (!root) return std::unexpected(root.error());
  JsonNode* allow = dig(*root, "permissions.allow");
  if (allow == nullptr || !allow->is_list() || remove_prefixed(*allow->list(), "Mcp(orbalen:") == 0) return {};
  return write_object_file(path, *root);
}

std::optional<fs::path> McpSetupService::locate_cli_from(const fs::path& program_folder) {
  return platform::first_executable(platform::our_program_places("orbalen", program_folder));
}

std::optional<fs::path> McpSetupService::locate_cli() {
  const auto folder = platform::running_program_folder();
  if (!folder) return std::nullopt;
  return locate_cli_from(*folder);
}

std::string McpSetupService::server_json(std::string_view command) {
  return "{\n  \"mcpServers\": {\n    \"orbalen\": {\n      \"command\": " + json_literal(command) +
         ",\n      \"args\": [\"mcp\"]\n    }\n  }\n}";
}

McpSetupResult McpSetupService::connect(AiClient client, std::string_view rules, bool zh) {
  return connect_with(locate_cli(), client, rules, zh);
}

McpSetupResult McpSetupService::connect_with(const std::optional<fs::path>& cli, AiClient client,
                                             std::string_view rules, bool zh) {
  if (!cli) return {McpSetupStatus::CliNotFound, std::nullopt};
  auto rules_path = rules_file_path(client);
  if (!rules_path) return to_result(rules_path.error());
  if (!*rules_path) return {McpSetupStatus::Failed, "unsupported client"};
  if (auto written = write_mcp_config(client, cli->string()); !written) return to_result(written.error());
  const auto header = rules_file_header(client, zh);
  const auto other = rules_file_header(client, !zh);
  if (auto written = write_rules_block(**rules_path, rules, header, other); !written) return to_result(written.error());
  auto legacy = legacy_rules_file_path(client);
  if (!legacy) return to_result(legacy.error());
  if (*legacy) {
    if (auto removed = remove_rules_block(**legacy); !removed) return to_result(removed.error());
  }
  return {McpSetupStatus::Ok, (*rules_path)->string()};
}

McpSetupResult McpSetupService::disconnect(AiClient client) {
  auto file = server_file(client);
  if (!file) return to_result(file.error());
  if (*file) {
    if (auto removed = remove_mcp_config_at((*file)->path, (*file)->key, (*file)->toml); !removed)
      return to_result(removed.error());
  }
  auto rules_path = rules_file_path(client);
  if (!rules_path) return to_result(rules_path.error());
  if (*rules_path) {
    if (auto removed =
            remove_rules_block(**rules_path, rules_file_header(client, true), rules_file_header(client, false));
        !removed)
      return to_result(removed.error());
  }
  auto legacy = legacy_rules_file_path(client);
  if (!legacy) return to_result(legacy.error());
  if (*legacy) {
    if (auto removed = remove_rules_block(**legacy); !removed) return to_result(removed.error());
  }
  if (client == AiClient::WorkBuddy && *rules_path) {
    std::error_code error;
    const fs::path folder = (*rules_path)->parent_path();
    if (fs::is_directory(folder, error) && fs::is_empty(folder, error) && !error) fs::remove(folder, error);
    if (error) return {McpSetupStatus::Failed, "cannot delete " + folder.string() + ": " + error.message()};
  }
  if (client == AiClient::Cursor) {
    if (auto removed = remove_allow_rules(cursor_cli_config_path()); !removed) return to_result(removed.error());
  }
  return {McpSetupStatus::Ok, std::nullopt};
}

McpSetupResult McpSetupService::install_host() { return install_host_with(locate_cli()); }

McpSetupResult McpSetupService::install_host_with(const std::optional<fs::path>& cli) {
  if (!cli) return {McpSetupStatus::CliNotFound, std::nullopt};
  if (auto written = write_mcp_config_at(app_support() + "/Claude/claude_desktop_config.json", cli->string(), false);
      !written)
    return to_result(written.error());
  return {McpSetupStatus::Ok, std::nullopt};
}

}  // namespace app_core::services

namespace app_core::services {

const state::StateProvider<int> ai_configured_generation_provider("aiConfiguredGenerationProvider",
                                                                  [](state::Watch&) { return 0; });
const state::Provider<bool> ai_configured_provider("aiConfiguredProvider", [](state::Watch& watch) {
  watch(ai_configured_generation_provider);
  return any_ai_client_configured();
});

}  // namespace app_core::services
