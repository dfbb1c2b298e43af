#include "platform/desktop/autostart.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.hpp"

namespace platform::desktop::autostart {

namespace {

// The two switches by which the user or the desktop turns an entry off.
bool entry_is_switched_off(std::string_view line) {
  return line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false";
}

std::string read_file(const std::filesystem::path& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::filesystem::path entry_path(const std::filesystem::path& config_home) {
  return config_home / "autostart" / "orbalen.desktop";
}

std::string quoted_program(std::string_view program) {
  std::string out = "\"";
  for (const char c : program) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    // Inside quotes these four take a backslash; the file's own string
    // escaping then doubles every backslash, and '%' is a field code.
    switch (c) {
      case '"': out += "\\\\\""; break;
      case '`': out += "\\\\`"; break;
      case '$': out += "\\\\$"; break;
      case '\\': out += "\\\\\\\\"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

std::string entry_text(std::string_view program) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orbalen\n"
      "Exec={} --autostart\n"
      "Icon=orbalen\n"
      "Terminal=false\n",
      quoted_program(program));
}

bool is_enabled(const std::filesystem::path& entry, std::string_view program) {
  bool found = false;
  const std::string text = read_file(entry, found);
  const std::string quoted = quoted_program(program);
  if (!found || quoted.empty()) return false;
  bool names_program = false;
  std::istringstream lines(text);
  std::string line;
  bool in_main_group = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    if (entry_is_switched_off(line)) return false;
    if (line.starts_with("Exec=") && line.find(quoted) != std::string::npos) names_program = true;
  }
  return names_program;
}

std::expected<void, AutostartError> set_enabled(const std::filesystem::path& entry, std::string_view program,
                                                bool enabled) {
  std::error_code error;
  if (!enabled) {
    std::filesystem::remove(entry, error);
    if (error) return std::unexpected(AutostartError{fmt::format("remove {}: {}", entry.string(), error.message())});
    return {};
  }
  if (quoted_program(program).empty()) return std::unexpected(AutostartError{"program path has a control character"});
  std::filesystem::create_directories(entry.parent_path(), error);
  if (error) {
    return std::unexpected(AutostartError{fmt::format("create {}: {}", entry.parent_path().string(), error.message())});
  }
  if (auto written = base::write_file_atomic(entry, entry_text(program)); !written) {
    return std::unexpected(AutostartError{written.error().describe()});
  }
  return {};
}

}  // namespace platform::desktop::autostart
