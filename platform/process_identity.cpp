/*
 * Builds a snapshot of a process from two places under /proc: the stat text, parsed into numbers,
 * and the target of the exe link. Parsing works on plain text without touching the system, and
 * read_process_identity joins the results. Each value is optional on its own, so one that fails
 * leaves the others intact.
 */
#include "platform/process_identity.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/small_file.hpp"

namespace platform {

namespace {

// The fields after the command name, from the state (field 3) on.
std::vector<std::string_view> fields_after_command(std::string_view text) {
  std::vector<std::string_view> fields;
  // The command name may hold spaces and parentheses; only the last ")" ends it.
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos) return fields;
  // For "7 (a) b) S 1 7 7 0" the rest is " S 1 7 7 0", so "S" comes first and the parent, 1,
  // second.
  std::string_view rest = text.substr(close + 1);
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return fields;
}

template <class N>
std::optional<N> number_at(const std::vector<std::string_view>& fields, std::size_t field_number) {
  // Numbers count from 1 and the list begins at field 3, so field 22 is index 19. The subtraction
  // is unsigned: never pass less than 3.
  const std::size_t index = field_number - 3;
  if (index >= fields.size()) return std::nullopt;
  N value{};
  const auto text = fields[index];
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be a number that fits N; "12x" gives none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> executable_of(pid_t pid) {
  const std::string link = fmt::format("/proc/{}/exe", pid);
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  // readlink cuts a long path silently, so a full buffer counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace

StatFields parse_proc_stat(std::string_view text) {
  const auto fields = fields_after_command(text);
  return StatFields{number_at<std::uint64_t>(fields, 22), number_at<pid_t>(fields, 6), number_at<int>(fields, 7),
                    number_at<pid_t>(fields, 4)};
}

ProcessIdentity read_process_identity(pid_t pid, uid_t uid) {
  ProcessIdentity identity;
  identity.pid = pid;
  identity.uid = uid;
  if (pid <= 0) return identity;
  if (const auto stat = base::read_small_file(fmt::format("/proc/{}/stat", pid))) {
    const StatFields fields = parse_proc_stat(*stat);
    identity.start_time = fields.start_time;
    identity.session = fields.session;
    identity.terminal = fields.terminal;
    identity.parent = fields.parent;
  }
  identity.executable = executable_of(pid);
  return identity;
}

}  // namespace platform
