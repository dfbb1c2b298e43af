#include "platform/desktop/app_identity.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QString>

namespace platform::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t entry_size_limit = 256 * 1024;
constexpr std::uint32_t icon_side_limit = 1024;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(entry_size_limit, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  return text;
}

// Every entry below `folder` by id, sorted.
std::vector<std::pair<std::string, fs::path>> entries_in(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || it->path().extension() != ".desktop") continue;
    std::string id = fs::relative(it->path(), folder, error).replace_extension().string();
    std::ranges::replace(id, '/', '-');
    found.emplace_back(std::move(id), it->path());
  }
  std::ranges::sort(found);
  return found;
}

std::vector<DesktopEntry> load_entries(const std::vector<fs::path>& folders) {
  std::vector<DesktopEntry> entries;
  for (const auto& folder : folders) {
    for (const auto& [id, path] : entries_in(folder)) {
      const auto text = read_small_file(path);
      if (!text) continue;
      if (auto entry = parse_desktop_entry(*text, id)) entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

}  // namespace

std::string file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string identity_of(std::string_view path) {
  const std::string name = file_name_of(path);
  return QString::fromUtf8(name.data(), qsizetype(name.size())).toLower().toStdString();
}

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, std::string id) {
  DesktopEntry entry{std::move(id), {}, {}, {}, {}};
  bool in_main_group = false;
  bool hidden = false;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_main_group || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string value(trimmed(line.substr(equals + 1)));
    if (key == "Name") {
      entry.name = value;
    } else if (key.starts_with("Name[") && key.ends_with("]")) {
      entry.localized_names[std::string(key.substr(5, key.size() - 6))] = value;
    } else if (key == "StartupWMClass") {
      entry.startup_wm_class = value;
    } else if (key == "Icon") {
      entry.icon = value;
    } else if (key == "Hidden") {
      hidden = value == "true";
    }
  }
  if (hidden || entry.name.empty()) return std::nullopt;
  return entry;
}

std::string entry_name_for_locale(const DesktopEntry& entry, std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  const std::string_view language = locale.substr(0, locale.find('_'));
  for (const std::string_view key : {locale, language}) {
    if (key.empty()) continue;
    if (const auto found = entry.localized_names.find(std::string(key)); found != entry.localized_names.end()) {
      return found->second;
    }
  }
  return entry.name;
}

std::vector<fs::path> application_folders() {
  std::vector<fs::path> folders;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home != nullptr && *data_home == '/') {
    folders.push_back(fs::path(data_home) / "applications");
  } else if (home != nullptr && *home == '/') {
    folders.push_back(fs::path(home) / ".local/share/applications");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    if (dir.starts_with('/')) folders.push_back(fs::path(dir) / "applications");
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return folders;
}

std::optional<DesktopEntry> find_desktop_entry(const std::vector<fs::path>& folders, std::string_view wm_class,
                                               std::string_view executable) {
  const auto entries = load_entries(folders);
  if (!wm_class.empty()) {
    for (const auto& entry : entries) {
      if (entry.startup_wm_class == wm_class) return entry;
    }
  }
  if (!executable.empty()) {
    for (const auto& entry : entries) {
      if (entry.id == executable) return entry;
    }
  }
  return std::nullopt;
}

std::optional<QImage> nearest_icon(std::span<const std::uint32_t> data, int wanted) {
  std::optional<std::pair<std::size_t, std::uint32_t>> best;  // offset of the pixels, side
  auto distance = [wanted](std::uint32_t side) { return std::abs(int(side) - wanted); };
  std::size_t at = 0;
  std::uint32_t best_width = 0;
  std::uint32_t best_height = 0;
  while (at + 2 <= data.size()) {
    const std::uint32_t width = data[at];
    const std::uint32_t height = data[at + 1];
    if (width == 0 || height == 0 || width > icon_side_limit || height > icon_side_limit) return std::nullopt;
    const std::size_t pixels = std::size_t(width) * height;
    if (data.size() - at - 2 < pixels) return std::nullopt;
    const std::uint32_t side = std::max(width, height);
    if (!best || distance(side) < distance(best->second) ||
        (distance(side) == distance(best->second) && side > best->second)) {
      best = {{at + 2, side}};
      best_width = width;
      best_height = height;
    }
    at += 2 + pixels;
  }
  if (!best) return std::nullopt;
  QImage image(int(best_width), int(best_height), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < best_height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    for (std::uint32_t x = 0; x < best_width; ++x) row[x] = data[best->first + y * best_width + x];
  }
  return image;
}

}  // namespace platform::desktop
