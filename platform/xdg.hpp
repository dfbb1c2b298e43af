// The per-user folders of the XDG base-directory rules, standing where the
// system would otherwise use its roaming and local application-data folders.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace platform::xdg {

struct FolderError {
  std::string message;
};

// Each reads the environment on every call. A variable that is unset, empty or
// not an absolute path falls back to the default under $HOME; without a usable
// $HOME (or the passwd entry's home) the folder cannot be resolved.
std::expected<std::filesystem::path, FolderError> data_home();    // $XDG_DATA_HOME, ~/.local/share
std::expected<std::filesystem::path, FolderError> state_home();   // $XDG_STATE_HOME, ~/.local/state
std::expected<std::filesystem::path, FolderError> config_home();  // $XDG_CONFIG_HOME, ~/.config

// $XDG_RUNTIME_DIR when set and absolute; no fallback (callers choose their own).
std::expected<std::filesystem::path, FolderError> runtime_dir();

}  // namespace platform::xdg
