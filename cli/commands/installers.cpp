#include "cli/commands/installers.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/value.hpp"
#include "cli/commands/command_env.hpp"
#include "cli/json_output.hpp"
#include "platform/program_places.hpp"

namespace cli::installers {

namespace fs = std::filesystem;
namespace json = base::json;

namespace {

std::string_view pick(ipc::Lang lang, std::string_view english, std::string_view chinese) {
  return lang == ipc::Lang::zh ? chinese : english;
}

std::string format_in(ipc::Lang lang, std::string_view english, std::string_view chinese, const auto&... values) {
  return fmt::format(fmt::runtime(pick(lang, english, chinese)), values...);
}

struct Browser {
  std::string_view label;
  fs::path folder;
  bool firefox;
};

std::vector<Browser> browsers_of(const InstallPaths& paths) {
  const fs::path config = paths.config_home;
  return {{"Chrome", config / "google-chrome" / "NativeMessagingHosts", false},
          {"Edge", config / "microsoft-edge" / "NativeMessagingHosts", false},
          {"Brave", config / "BraveSoftware" / "Brave-Browser" / "NativeMessagingHosts", false},
          {"Chromium", config / "chromium" / "NativeMessagingHosts", false},
          {"Firefox", paths.home / ".mozilla" / "native-messaging-hosts", true}};
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

json::Value manifest(const fs::path& host, const std::vector<std::string>& extension_ids, bool firefox) {
  json::Object object;
  if (firefox) {
    object.insert_or_assign("allowed_extensions", json::Array{json::Value(builtin_firefox_id)});
  } else {
    json::Array origins;
    for (const auto& id : extension_ids) origins.emplace_back(std::string_view("chrome-extension://" + id + "/"));
    object.insert_or_assign("allowed_origins", std::move(origins));
  }
  object.insert_or_assign("description", "Orbalen native messaging host");
  object.insert_or_assign("name", json::Value(host_name));
  object.insert_or_assign("path", json::Value(std::string_view(host.string())));
  object.insert_or_assign("type", "stdio");
  return object;
}

// 0 on success, else the errno of the step that failed.
int write_manifest(const fs::path& folder, std::string_view content) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error.value();
  auto written = base::write_file_atomic(folder / (std::string(host_name) + ".json"), content);
  return written ? 0 : (written.error().os_error != 0 ? written.error().os_error : EIO);
}

}  // namespace

bool valid_extension_id(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

std::expected<InstallPaths, std::string> process_paths(ipc::Lang lang, bool for_mcp) {
  std::error_code error;
  InstallPaths paths;
  paths.program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    return std::unexpected(
        for_mcp ? format_in(lang, "Couldn't locate this program: {}", "找不到本程序的位置:{}", error.message())
                : format_in(lang, "Can't locate this program: {}", "找不到自身程序路径:{}", error.message()));
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (home != nullptr && *home != '\0') paths.home = home;
  if (config != nullptr && *config == '/')
    paths.config_home = config;
  else if (!paths.home.empty())
    paths.config_home = paths.home / ".config";
  if (paths.home.empty() || paths.config_home.empty())
    return std::unexpected(
        for_mcp ? std::string(pick(lang, "Couldn't find the user config directory", "无法定位用户配置目录"))
                : std::string(pick(lang, "Can't find $HOME", "找不到 $HOME")));
  return paths;
}

std::expected<InstallOutput, InstallFailure> install_native_host(const InstallPaths& paths,
                                                                 const std::vector<std::string>& extension_ids,
                                                                 ipc::Lang lang) {
  const fs::path folder = paths.program.parent_path();
  if (folder.empty())
    return std::unexpected(InstallFailure{
        std::string(pick(lang, "The program path has no parent directory", "程序路径没有上级目录")), {}});
  // Installed, the host sits beside us; in the build tree, in its own folder.
  const fs::path host = platform::first_executable(platform::our_program_places("orbalen-native-host", folder))
                            .value_or(folder / "orbalen-native-host");
  std::error_code error;
  if (!fs::exists(host, error))
    return std::unexpected(InstallFailure{format_in(lang, "orbalen-native-host is missing at {}; reinstall Orbalen",
                                                    "{} 下没有 orbalen-native-host,请重新安装 Orbalen", host.string()),
                                          {}});
  std::vector<std::string> ids;
  for (const auto& id : extension_ids) {
    ids.push_back(trimmed(id));
    if (!valid_extension_id(ids.back()))
      return std::unexpected(InstallFailure{
          format_in(lang, "Not a browser extension ID: \"{}\" (32 letters a to p, as chrome://extensions shows it)",
                    "不是浏览器扩展 ID:「{}」(应为 32 个 a 到 p 的字母,见 chrome://extensions)", ids.back()),
          {}});
  }
  if (ids.empty()) ids.emplace_back(builtin_extension_id);
  const base::SecretString chromium = pretty_json(manifest(host, ids, false));
  const base::SecretString firefox = pretty_json(manifest(host, ids, true));
  InstallOutput output;
  std::string lines;
  fs::path first_written;
  for (const auto& browser : browsers_of(paths)) {
    const int failed = write_manifest(browser.folder, (browser.firefox ? firefox : chromium).view());
    if (failed != 0) {
      output.notes += format_in(lang, "Note: couldn't register {} (error {})\n", "提示:{} 的清单写入失败(错误码 {})\n",
                                browser.label, failed);
      continue;
    }
    const fs::path file = browser.folder / (std::string(host_name) + ".json");
    if (first_written.empty()) first_written = file;
    lines += fmt::format("  {:<8} \u2192 {}\n", browser.label, file.string());
  }
  if (first_written.empty())
    return std::unexpected(InstallFailure{
        std::string(pick(lang, "Couldn't register with any browser", "一个浏览器都没登记成功")), output.notes});
  output.out = std::string(pick(lang, "Registered the extension connection with:\n", "已为这些浏览器登记扩展连接:\n")) +
               lines + "\n" + std::string(pick(lang, "Config file: ", "配置文件:")) + first_written.string() + "\n" +
               std::string(pick(lang, "Program path (keep it in place): ", "程序路径(请保持不变):")) + host.string() +
               "\n";
  return output;
}

namespace {

// The existing configuration, or an empty object when there is none to read.
std::expected<json::Value, std::string> read_config(const fs::path& target, ipc::Lang lang) {
  std::ifstream file(target, std::ios::binary);
  if (!file) return json::Value(json::Object{});
  std::ostringstream text;
  text << file.rdbuf();
  auto parsed = json::parse_value(text.str());
  if (!parsed)
    return std::unexpected(format_in(lang, "Couldn't parse the existing {}: {}. Check it by hand and try again",
                                     "解析已有 {}: {} — 请手工检查后重试", target.string(),
                                     parsed.error().to_string()));
  return std::move(*parsed);
}

std::expected<void, std::string> merge_entry(json::Value& config, const InstallPaths& paths, const fs::path& target,
                                             ipc::Lang lang) {
  json::Object* top = config.if_object();
  if (top == nullptr)
    return std::unexpected(
        format_in(lang, "The top level of {} isn't a JSON object", "{} 顶层不是 JSON object", target.string()));
  if (!top->contains("mcpServers")) top->insert_or_assign("mcpServers", json::Object{});
  json::Object* servers = (*top)["mcpServers"].if_object();
  if (servers == nullptr)
    return std::unexpected(
        std::string(pick(lang, "The existing mcpServers field isn't an object", "已有 mcpServers 字段不是 object")));
  json::Object entry;
  entry.insert_or_assign("args", json::Array{json::Value("mcp")});
  entry.insert_or_assign("command", json::Value(std::string_view(paths.program.string())));
  servers->insert_or_assign("orbalen", std::move(entry));
  return {};
}

constexpr std::string_view mcp_notes_en =
    "Restart Claude Desktop, and the orbalen tools are available in conversations (the desktop app must be "
    "unlocked).\n\nSecurity notes:\n"
    "  - Local stdio only; no network port is opened. Locking the vault cuts off AI access.\n"
    "  - Reads such as vault_get put plaintext credentials into the AI conversation context. Use them only when "
    "needed.\n"
    "  - AI can only read, edit or delete items you've opened to AI. Anything you don't open stays invisible to it.\n";
constexpr std::string_view mcp_notes_zh =
    "重启 Claude Desktop 后,对话里即可使用 orbalen 工具(需桌面 App 已解锁)。\n\n安全说明:\n"
    "  - 仅本机 stdio,不监听任何网络端口;锁定密码库即断开 AI 读取。\n"
    "  - vault_get 等读取会把明文凭据带入 AI 对话上下文,按需使用。\n"
    "  - AI 只能读 / 改 / 删你开放给 AI 的条目;没开放的核心账号它完全看不到。\n";

}  // namespace

std::expected<InstallOutput, std::string> install_mcp_host(const InstallPaths& paths, ipc::Lang lang) {
  const fs::path target = paths.config_home / "Claude" / "claude_desktop_config.json";
  auto config = read_config(target, lang);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto merged = merge_entry(*config, paths, target, lang); !merged) return std::unexpected(merged.error());
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error)
    return std::unexpected(
        format_in(lang, "Couldn't create {}: {}", "创建 {} 失败:{}", target.parent_path().string(), error.message()));
  const base::SecretString text = pretty_json(*config);
  if (auto written = base::write_file_atomic(target, text.view()); !written)
    return std::unexpected(format_in(lang, "Couldn't write {}: {}", "写入 {} 失败:{}", target.string(),
                                     std::strerror(written.error().os_error)));
  InstallOutput output;
  output.out = format_in(lang, "Wrote {}\n", "已写入 {}\n", target.string()) +
               std::string(pick(lang, mcp_notes_en, mcp_notes_zh));
  return output;
}

DispatchResult run_install_native_host(ipc::Lang lang, const std::vector<std::string>& extension_ids) {
  auto paths = process_paths(lang, false);
  if (!paths) return command_failure(std::move(paths.error()));
  auto done = install_native_host(*paths, extension_ids, lang);
  if (!done) {
    if (!done.error().notes.empty()) write_stderr(done.error().notes);
    return command_failure(std::move(done.error().message));
  }
  if (!done->notes.empty()) write_stderr(done->notes);
  write_stdout(done->out);
  return 0;
}

DispatchResult run_install_mcp_host(ipc::Lang lang) {
  auto paths = process_paths(lang, true);
  if (!paths) return command_failure(std::move(paths.error()));
  auto done = install_mcp_host(*paths, lang);
  if (!done) return command_failure(std::move(done.error()));
  write_stdout(done->out);
  return 0;
}

}  // namespace cli::installers
