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
#include "cli/l10n/texts.hpp"
#include "platform/program_places.hpp"

namespace cli::installers {

namespace fs = std::filesystem;
namespace json = base::json;

namespace {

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
    return std::unexpected(for_mcp ? l10n::texts(lang).install_own_program_not_found(error.message())
                                   : l10n::texts(lang).own_program_not_found(error.message()));
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (home != nullptr && *home != '\0') paths.home = home;
  if (config != nullptr && *config == '/')
    paths.config_home = config;
  else if (!paths.home.empty())
    paths.config_home = paths.home / ".config";
  if (paths.home.empty() || paths.config_home.empty())
    return std::unexpected(std::string(for_mcp ? l10n::texts(lang).install_config_home_not_found()
                                               : l10n::texts(lang).install_home_not_found()));
  return paths;
}

std::expected<InstallOutput, InstallFailure> install_native_host(const InstallPaths& paths,
                                                                 const std::vector<std::string>& extension_ids,
                                                                 ipc::Lang lang) {
  const fs::path folder = paths.program.parent_path();
  if (folder.empty())
    return std::unexpected(InstallFailure{std::string(l10n::texts(lang).install_program_without_folder()), {}});
  // Installed, the host sits beside us; in the build tree, in its own folder.
  const fs::path host = platform::first_executable(platform::our_program_places("orbalen-native-host", folder))
                            .value_or(folder / "orbalen-native-host");
  std::error_code error;
  if (!fs::exists(host, error))
    return std::unexpected(InstallFailure{l10n::texts(lang).install_host_missing(host.string()), {}});
  std::vector<std::string> ids;
  for (const auto& id : extension_ids) {
    ids.push_back(trimmed(id));
    if (!valid_extension_id(ids.back()))
      return std::unexpected(InstallFailure{l10n::texts(lang).install_extension_id_invalid(ids.back()), {}});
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
      output.notes += l10n::texts(lang).install_browser_failed(browser.label, failed);
      continue;
    }
    const fs::path file = browser.folder / (std::string(host_name) + ".json");
    if (first_written.empty()) first_written = file;
    lines += fmt::format("  {:<8} \u2192 {}\n", browser.label, file.string());
  }
  if (first_written.empty())
    return std::unexpected(InstallFailure{std::string(l10n::texts(lang).install_no_browser()), output.notes});
  const auto& t = l10n::texts(lang);
  output.out = std::string(t.install_registered()) + lines + "\n" + std::string(t.install_config_file()) +
               first_written.string() + "\n" + std::string(t.install_program_path()) + host.string() + "\n";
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
    return std::unexpected(l10n::texts(lang).install_config_unparsable(target.string(), parsed.error().to_string()));
  return std::move(*parsed);
}

std::expected<void, std::string> merge_entry(json::Value& config, const InstallPaths& paths, const fs::path& target,
                                             ipc::Lang lang) {
  json::Object* top = config.if_object();
  if (top == nullptr) return std::unexpected(l10n::texts(lang).install_config_not_object(target.string()));
  if (!top->contains("mcpServers")) top->insert_or_assign("mcpServers", json::Object{});
  json::Object* servers = (*top)["mcpServers"].if_object();
  if (servers == nullptr) return std::unexpected(std::string(l10n::texts(lang).install_servers_not_object()));
  json::Object entry;
  entry.insert_or_assign("args", json::Array{json::Value("mcp")});
  entry.insert_or_assign("command", json::Value(std::string_view(paths.program.string())));
  servers->insert_or_assign("orbalen", std::move(entry));
  return {};
}

}  // namespace

std::expected<InstallOutput, std::string> install_mcp_host(const InstallPaths& paths, ipc::Lang lang) {
  const fs::path target = paths.config_home / "Claude" / "claude_desktop_config.json";
  auto config = read_config(target, lang);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto merged = merge_entry(*config, paths, target, lang); !merged) return std::unexpected(merged.error());
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error)
    return std::unexpected(l10n::texts(lang).install_folder_failed(target.parent_path().string(), error.message()));
  const base::SecretString text = pretty_json(*config);
  if (auto written = base::write_file_atomic(target, text.view()); !written)
    return std::unexpected(
        l10n::texts(lang).install_write_failed(target.string(), std::strerror(written.error().os_error)));
  InstallOutput output;
  const auto& t = l10n::texts(lang);
  output.out = t.install_written(target.string()) + std::string(t.install_mcp_notes());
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
