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

// What the browser was started with: its arguments (argv[0] first) as its
// process shows them, its program's path, its working folder, its
// environment, and the paths its process holds open (none when they could
// not be read). Chromium rewrites its process title, after which the
// arguments are one text joined with spaces.
struct BrowserLaunch {
  std::vector<std::string> arguments;
  std::filesystem::path executable;
  std::filesystem::path working_folder;
  std::function<std::optional<std::string>(const char* name)> environment;
  std::optional<std::vector<std::string>> open_files;
};

// The profile folder: Chromium-based browsers take the last
// "--user-data-dir=" (else their default folder under the configuration
// folder), Firefox "-profile <folder>" (else its profiles folder; a profile
// named with "-P" gives none). Headless: "--headless" in either family, or
// MOZ_HEADLESS for Firefox. A title can be rewritten to say anything, so a
// folder is named only when the browser holds files open in it; a title
// joined with spaces is read at every space a folder could end at, and the
// one folder the browser holds files in is taken (none when no one is).
BrowserProfile profile_of(const BrowserLaunch& launch);

// The launch of our parent process, from /proc (its command line, program,
// working folder and open files), with our own environment (the browser
// passes us its own).
std::optional<BrowserLaunch> parent_launch();

}  // namespace native_host
