// Launch at login as an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/orbalen.desktop, whose Exec line starts this
// program (quoted) with "--autostart". The entry counts as on when it names
// the program and neither hides itself ("Hidden=true") nor is switched off
// by the desktop's start-up settings ("X-GNOME-Autostart-enabled=false").
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::desktop::autostart {

struct AutostartError {
  std::string message;
};

std::filesystem::path entry_path(const std::filesystem::path& config_home);

// The program as the Exec key's first argument: double-quoted, with the
// characters that quoting reserves escaped; empty for a path that no entry
// can hold (a control character).
std::string quoted_program(std::string_view program);

// The whole entry that `set_enabled(true)` writes.
std::string entry_text(std::string_view program);

bool is_enabled(const std::filesystem::path& entry, std::string_view program);

// On: writes the entry afresh (atomically, without the switches that turned
// it off). Off: removes it; an entry that is already gone is success.
std::expected<void, AutostartError> set_enabled(const std::filesystem::path& entry, std::string_view program,
                                                bool enabled);

}  // namespace platform::desktop::autostart
