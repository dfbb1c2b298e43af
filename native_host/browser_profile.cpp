#include "native_host/browser_profile.hpp"

#include <unistd.h>

#include <algorithm>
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

// The browser's arguments after its program. A rewritten title is one text
// joined with spaces: its words are read as arguments, and a value may run
// on over the words after it (a folder's name may hold spaces).
struct Reading {
  std::vector<std::string_view> words;
  bool joined = false;
};

Reading reading_of(const BrowserLaunch& launch) {
  Reading reading;
  if (launch.arguments.size() == 1 && launch.arguments.front().find(' ') != std::string::npos) {
    reading.joined = true;
    const std::string_view title = launch.arguments.front();
    std::size_t start = title.find(' ');  // the program's own name comes first
    while (start != std::string_view::npos) {
      const auto end = title.find(' ', start + 1);
      reading.words.push_back(title.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
      start = end;
    }
    return reading;
  }
  for (std::size_t i = 1; i < launch.arguments.size(); ++i) reading.words.emplace_back(launch.arguments[i]);
  return reading;
}

// What a value that starts with `head` can be: itself, or in a joined
// title also `head` with each run of the words from `next` on.
std::vector<std::string> value_readings(const Reading& reading, std::size_t next, std::string_view head) {
  std::vector<std::string> readings{std::string(head)};
  if (!reading.joined) return readings;
  std::string value(head);
  for (std::size_t i = next; i < reading.words.size(); ++i) {
    value.push_back(' ');
    value.append(reading.words[i]);
    readings.push_back(value);
  }
  return readings;
}

bool holds_files_in(const std::vector<std::string>& open_files, const std::string& folder) {
  const std::string prefix = folder + "/";
  return std::any_of(open_files.begin(), open_files.end(),
                     [&](const std::string& file) { return file == folder || file.starts_with(prefix); });
}

// The one folder of `candidates` the browser holds files open in; none
// when it holds files in none of them, or in more than one, or its open
// files could not be read.
std::optional<std::string> held_folder(const std::vector<fs::path>& candidates, const BrowserLaunch& launch) {
  if (!launch.open_files) return std::nullopt;
  std::optional<std::string> found;
  for (const auto& candidate : candidates) {
    auto text = folder_text(candidate, launch.working_folder);
    if (!text || !holds_files_in(*launch.open_files, *text)) continue;
    if (found && *found != *text) return std::nullopt;
    found = std::move(text);
  }
  return found;
}

std::vector<fs::path> given_folders(const std::vector<std::string>& readings) {
  std::vector<fs::path> folders;
  for (const auto& reading : readings)
    if (!reading.empty()) folders.emplace_back(reading);
  return folders;
}

BrowserProfile chromium_profile(const BrowserLaunch& launch, std::string_view config_folder) {
  BrowserProfile profile;
  const Reading reading = reading_of(launch);
  std::vector<std::string> user_data;
  for (std::size_t i = 0; i < reading.words.size(); ++i) {
    if (reading.words[i] == "--") break;  // the rest are pages, not switches
    const auto found = switch_of(reading.words[i]);
    if (!found) continue;
    if (found->name == "headless") profile.headless = true;
    if (found->name == "user-data-dir") user_data = value_readings(reading, i + 1, found->value.value_or(""));
  }
  std::vector<fs::path> candidates = given_folders(user_data);
  if (candidates.empty()) {
    const auto env = [&](const char* name) { return launch.environment ? launch.environment(name) : std::nullopt; };
    std::optional<fs::path> config = absolute_folder(env("CHROME_CONFIG_HOME"));
    if (!config) config = absolute_folder(env("XDG_CONFIG_HOME"));
    if (!config)
      if (auto home = absolute_folder(env("HOME"))) config = *home / ".config";
    if (config) candidates.push_back(*config / config_folder);
  }
  profile.folder = held_folder(candidates, launch);
  return profile;
}

BrowserProfile firefox_profile(const BrowserLaunch& launch, std::string_view home_folder) {
  BrowserProfile profile;
  const Reading reading = reading_of(launch);
  std::vector<std::string> folder;
  bool named = false;
  for (std::size_t i = 0; i < reading.words.size(); ++i) {
    const std::string_view argument = reading.words[i];
    const bool has_next = i + 1 < reading.words.size();
    if (argument == "-headless" || argument == "--headless") profile.headless = true;
    if ((argument == "-profile" || argument == "--profile") && has_next) {
      folder = value_readings(reading, i + 2, reading.words[i + 1]);
      if (!reading.joined) ++i;
    }
    if (argument == "-P" || argument == "--P" || argument == "-p") named = true;
  }
  const auto env = [&](const char* name) { return launch.environment ? launch.environment(name) : std::nullopt; };
  if (auto headless = env("MOZ_HEADLESS"); headless && !headless->empty()) profile.headless = true;
  std::vector<fs::path> candidates = given_folders(folder);
  if (candidates.empty() && !named)
    if (auto home = absolute_folder(env("HOME"))) candidates.push_back(*home / home_folder);
  profile.folder = held_folder(candidates, launch);
  return profile;
}

// Where each of the process's open descriptors leads; none when the
// folder cannot be read.
std::optional<std::vector<std::string>> open_files_of(const std::string& proc) {
  std::error_code failed;
  fs::directory_iterator descriptors(proc + "/fd", failed);
  if (failed) return std::nullopt;
  std::vector<std::string> files;
  for (; descriptors != fs::directory_iterator(); descriptors.increment(failed)) {
    if (failed) return std::nullopt;
    fs::path target = fs::read_symlink(descriptors->path(), failed);
    if (failed || !target.is_absolute()) continue;  // sockets, pipes and the like
    files.push_back(target.string());
  }
  if (failed) return std::nullopt;
  return files;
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
  BrowserLaunch launch{{},
                       executable,
                       working_folder,
                       [](const char* name) -> std::optional<std::string> {
                         const char* value = std::getenv(name);
                         if (value == nullptr) return std::nullopt;
                         return std::string(value);
                       },
                       open_files_of(proc)};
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
