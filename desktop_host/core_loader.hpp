// Loading the core library into the process before any UI code runs. The UI
// later binds it by its soname ("libsafecore.so"), so both reach this one
// loaded copy. Only fixed places beside the program are searched: an
// installed program never picks up a library from a folder above it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop_host {

// "<program folder>/../lib/orbalen/libsafecore.so" (installed), then
// "<program folder>/../safecore/libsafecore.so" (build tree); `override`
// (the debug builds' "ORBALEN_CORE_LIBRARY") goes first.
std::vector<std::filesystem::path> core_candidates(const std::filesystem::path& program_folder,
                                                   const std::optional<std::filesystem::path>& override);

// The debug builds' override; always none in a release build.
std::optional<std::filesystem::path> core_override_from_environment();

// Loads the first candidate that exists and loads (never unloaded); its
// path, or none.
std::optional<std::filesystem::path> load_core(const std::vector<std::filesystem::path>& candidates);

// The core's orderly end (its safecore_shutdown entry) in the loaded copy:
// its threads are joined before exit() tears down the libraries they use.
// Nothing when no core is loaded or it has no such entry.
void shut_down_loaded_core(const std::filesystem::path& loaded);

// The program's own folder (through /proc/self/exe).
std::filesystem::path program_folder();
std::filesystem::path program_path();

// The failure message, in the user's language.
struct CoreFailureText {
  std::string title;
  std::string body;
};
CoreFailureText core_failure_text(bool chinese);

}  // namespace desktop_host
