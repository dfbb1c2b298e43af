#include "safecore/open_url.hpp"

#include <sys/wait.h>

#include <system_error>
#include <thread>

#include "platform/process_launch.hpp"

namespace safecore {

std::expected<void, std::string> open_url_in_browser(std::string_view url) {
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
