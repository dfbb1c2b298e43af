#include "native_host/browser_profile.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <system_error>

#include "base/small_file.hpp"
#include "base/utf8.hpp"

namespace native_host {

namespace fs = std::filesystem;

namespace {

struct ChromiumFolder {
  std::string_view executable;
  std::string_view install_folder;  // the channel's folder, or empty for any
  std::string_view config_folder;   // under the configuration folder
};

// Each browser's default user data folder, as the browser works it out.
constexpr std::array<ChromiumFolder, 13> chromium_folders = {{
    {"chromium", "", "chromium"},
    {"chromium-browser", "", "chromium"},
    {"chrome", "chrome-beta", "google-chrome-beta"},
    {"chrome", "chrome-unstable", "google-chrome-unstable"},
    {"chrome", "", "google-chrome"},
    {"google-chrome", "", "google-chrome"},
    {"msedge", "msedge-beta", "microsoft-edge-beta"},
    {"msedge", "msedge-dev", "microsoft-edge-dev"},
    {"msedge", "", "microsoft-edge"},
    {"brave", "", "BraveSoftware/Brave-Browser"},
    {"vivaldi-bin", "", "vivaldi"},
    {"opera", "", "opera"},
    {"opera-beta", "", "opera-beta"},
}};

struct FirefoxFolder {
  std::string_view executable;
  std::string_view home_folder;  // the profiles folder under the home folder
};

constexpr std::array<FirefoxFolder, 5> firefox_folders = {{
    {"firefox", ".mozilla/firefox"},
    {"firefox-bin", ".mozilla/firefox"},
    {"firefox-esr", ".mozilla/firefox"},
    {"librewolf", ".librewolf"},
    {"waterfox", ".waterfox"},
}};

std::optional<fs::path> absolute_folder(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  const fs::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// An absolute, canonical folder text (a link to a profile is that profile),
// or none when it cannot be sent as text.
std::optional<std::string> folder_text(const fs::path& folder, const fs::path& working_folder) {
  fs::path full = folder.is_absolute() ? folder : working_folder / folder;
  std::error_code failed;
  fs::path real = fs::weakly_canonical(full, failed);
  if (failed) real = full.lexically_normal();
  std::string text = real.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// A Chromium switch's name and value: "--name=value" or "-name=value".
struct Switch {
  std::string_view name;
  std::optional<std::string_view> value;
};

std::optional<Switch> switch_of(std::string_view argument) {
  if (argument.starts_with("--"))
    argument.remove_prefix(2);
  else if (argument.starts_with("-"))
    argument.remove_prefix(1);
  else
    return std::nullopt;
  const auto equals = argument.find('=');
  if (equals == std::string_view::npos) return Switch{argument, std::nullopt};
  return Switch{argument.substr(0, equals), argument.substr(equals + 1)};
}

BrowserProfile chromium_profile(const BrowserLaunch& launch, std::string_view config_folder) {
  BrowserProfile profile;
  std::optional<std::string> user_data;
  for (std::size_t i = 1; i < launch.arguments.size(); ++i) {
    if (launch.arguments[i] == "--") break;  // the rest are pages, not switches
    const auto found = switch_of(launch.arguments[i]);
    if (!found) continue;
    if (found->name == "headless") profile.headless = true;
    if (found->name == "user-data-dir") user_data = found->value ? std::string(*found->value) : std::string();
  }
  if (user_data && !user_data->empty()) {
    profile.folder = folder_text(*user_data, launch.working_folder);
    return profile;
  }
  const auto env = [&](const char* name) { return launch.environment ? launch.environment(name) : std::nullopt; };
  std::optional<fs::path> config = absolute_folder(env("CHROME_CONFIG_HOME"));
  if (!config) config = absolute_folder(env("XDG_CONFIG_HOME"));
  if (!config)
    if (auto home = absolute_folder(env("HOME"))) config = *home / ".config";
  if (config) profile.folder = folder_text(*config / config_folder, launch.working_folder);
  return profile;
}

BrowserProfile firefox_profile(const BrowserLaunch& launch, std::string_view home_folder) {
  BrowserProfile profile;
  std::optional<std::string> folder;
  bool named = false;
  for (std::size_t i = 1; i < launch.arguments.size(); ++i) {
    const std::string_view argument = launch.arguments[i];
    const bool has_next = i + 1 < launch.arguments.size();
    if (argument == "-headless" || argument == "--headless") profile.headless = true;
    if ((argument == "-profile" || argument == "--profile") && has_next) folder = launch.arguments[++i];
    if (argument == "-P" || argument == "--P" || argument == "-p") named = true;
  }
  const auto env = [&](const char* name) { return launch.environment ? launch.environment(name) : std::nullopt; };
  if (auto headless = env("MOZ_HEADLESS"); headless && !headless->empty()) profile.headless = true;
  if (folder && !folder->empty()) {
    profile.folder = folder_text(*folder, launch.working_folder);
  } else if (!named) {
    if (auto home = absolute_folder(env("HOME"))) profile.folder = folder_text(*home / home_folder, "/");
  }
  return profile;
}

}  // namespace

BrowserProfile profile_of(const BrowserLaunch& launch) {
  const std::string file = launch.executable.filename().string();
  const std::string install = launch.executable.parent_path().filename().string();
  for (const auto& known : chromium_folders)
    if (file == known.executable && (known.install_folder.empty() || install == known.install_folder))
      return chromium_profile(launch, known.config_folder);
  for (const auto& known : firefox_folders)
    if (file == known.executable) return firefox_profile(launch, known.home_folder);
  return {};
}

std::optional<BrowserLaunch> parent_launch() {
  const pid_t parent = ::getppid();
  if (parent <= 1) return std::nullopt;
  const std::string proc = "/proc/" + std::to_string(parent);
  const auto command_line = base::read_small_file(proc + "/cmdline");
  std::error_code failed;
  const fs::path executable = fs::read_symlink(proc + "/exe", failed);
  if (!command_line || failed) return std::nullopt;
  const fs::path working_folder = fs::read_symlink(proc + "/cwd", failed);
  if (failed) return std::nullopt;
  BrowserLaunch launch{{}, executable, working_folder, [](const char* name) -> std::optional<std::string> {
                         const char* value = std::getenv(name);
                         if (value == nullptr) return std::nullopt;
                         return std::string(value);
                       }};
  // NUL-separated, with a NUL after the last argument.
  for (std::size_t start = 0; start < command_line->size();) {
    const auto end = command_line->find('\0', start);
    const auto stop = end == std::string::npos ? command_line->size() : end;
    launch.arguments.emplace_back(command_line->substr(start, stop - start));
    start = stop + 1;
  }
  return launch;
}

}  // namespace native_host
