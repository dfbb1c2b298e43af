// Naming the application behind a window the way a Linux desktop does:
// the executable's file name as identity, the display name from the
// `.desktop` entry that claims the window's class (else whose id is the
// executable's name), and the window's own icon picked nearest 32 px.
// Pure apart from reading the entry folders, so each rule is testable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

namespace platform::desktop {

// The part after the last "/".
std::string file_name_of(std::string_view path);
// The file name, lower-cased (Unicode-aware).
std::string identity_of(std::string_view path);

struct DesktopEntry {
  std::string id;  // the file name without ".desktop"; sub-folders joined with "-"
  std::string name;
  std::map<std::string, std::string> localized_names;  // by the key's locale, "zh_CN", "zh"
  std::string startup_wm_class;
  std::string icon;
};

// The [Desktop Entry] group of a file; none when it has no Name or hides
// itself (Hidden=true).
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, std::string id);

// Name[lang_COUNTRY], else Name[lang], else Name, for a locale such as
// "zh_CN" or "zh_CN.UTF-8@pinyin".
std::string entry_name_for_locale(const DesktopEntry& entry, std::string_view locale);

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share) with "applications".
std::vector<std::filesystem::path> application_folders();

// The first entry, by folder order then id, whose StartupWMClass is
// `wm_class`; else the first whose id is `executable`.
std::optional<DesktopEntry> find_desktop_entry(const std::vector<std::filesystem::path>& folders,
                                               std::string_view wm_class, std::string_view executable);

// The image of a _NET_WM_ICON value (width, height, then ARGB rows, any
// number of sizes) whose size is nearest `wanted` (the larger on a tie);
// none for an empty or malformed value.
std::optional<QImage> nearest_icon(std::span<const std::uint32_t> net_wm_icon, int wanted = 32);

}  // namespace platform::desktop
