#include "safecore/open_url.hpp"

#include <sys/wait.h>

#include <system_error>
#include <thread>

#include "platform/process_launch.hpp"

namespace safecore {

bool is_openable_url(std::string_view url) noexcept {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (const char c : url.substr(0, colon)) scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  return scheme == "http" || scheme == "https" || scheme == "orbalen";
}

std::expected<void, std::string> open_url_in_browser(std::string_view url) {
  // A file: or launcher link, or text the handler would read as an option,
  // never reaches it.
  if (!is_openable_url(url))
    return std::unexpected(std::string("refused: only http, https and orbalen links are opened"));
  auto started = platform::process::launch_detached("xdg-open", {std::string(url)});
  if (!started) return std::unexpected(started.error().message);
  const pid_t child = *started;
  try {
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // No thread to wait for it: collect it now if it has already ended.
    platform::process::reap_finished({child});
  }
  return {};
}

}  // namespace safecore
