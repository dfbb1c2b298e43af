#include "cli/project_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace cli {

namespace {

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string_view without_quotes(std::string_view value) {
  while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
  return value;
}

std::optional<std::string> name_of_line(std::string_view line) {
  line = trim_ascii(line);
  if (line.empty() || line.starts_with('#')) return std::nullopt;
  auto separator = line.find('=');
  if (separator == std::string_view::npos) separator = line.find(':');
  std::string_view value = line;
  if (separator != std::string_view::npos) {
    if (trim_ascii(line.substr(0, separator)) != "project") return std::nullopt;
    value = line.substr(separator + 1);
  }
  value = trim_ascii(without_quotes(trim_ascii(value)));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// A project file names a project in a line or two: a larger one, or one
// that is no regular file of its own (a link, a FIFO that would block every
// command run below it, a device), is no project file.
constexpr std::size_t largest_project_file = 1 << 20;

std::optional<std::string> project_file_text(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) <= largest_project_file) {
    std::string read(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < read.size()) {
      const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    read.resize(done);
    text = std::move(read);
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<std::string> project_name_in(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto name = name_of_line(line)) return name;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<std::string> find_project_file_from(const std::filesystem::path& start) {
  for (auto folder = start;; folder = folder.parent_path()) {
    if (const auto text = project_file_text(folder / ".orbalen"))
      if (auto name = project_name_in(*text)) return name;
    if (folder == folder.parent_path() || folder.empty()) return std::nullopt;
  }
}

std::optional<std::string> find_project_file() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return find_project_file_from(folder);
}

}  // namespace cli
