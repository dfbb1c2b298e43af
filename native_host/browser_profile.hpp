// The browser profile we were started for, read from our parent browser's
// command line: an extension id is public (anyone can load an unpacked copy
// with the same key), so the desktop program binds an approval to the
// profile as well and names it, and a headless browser, on its card.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native_host {

struct BrowserProfile {
  std::optional<std::string> folder;  // absolute; none when the command line does not tell
  bool headless = false;
};

// What the browser was started with: its arguments (argv[0] first), its
// program's path, its working folder and its environment.
struct BrowserLaunch {
  std::vector<std::string> arguments;
  std::filesystem::path executable;
  std::filesystem::path working_folder;
  std::function<std::optional<std::string>(const char* name)> environment;
};

// The profile folder: Chromium-based browsers take the last
// "--user-data-dir=" (else their default folder under the configuration
// folder), Firefox "-profile <folder>" (else its profiles folder; a profile
// named with "-P" gives none). Headless: "--headless" in either family, or
// MOZ_HEADLESS for Firefox.
BrowserProfile profile_of(const BrowserLaunch& launch);

// The launch of our parent process, from /proc, with our own environment
// (the browser passes us its own).
std::optional<BrowserLaunch> parent_launch();

}  // namespace native_host
