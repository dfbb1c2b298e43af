// What the client keeps for the life of its process: the language, the
// caller name (set at most once), the current request text of the MCP
// server, the time of the last wake, and the clock and hooks that tests
// replace. `main` (or the MCP server) owns the one object; nothing of it is
// a global.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"
#include "cli/ipc/language.hpp"

namespace cli::ipc {

struct ClientHooks {
  // Pauses between polls; the system's sleep unless a test moves a clock.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Opens a link with the system's handler; true when the opener started.
  std::function<bool(const std::string& link)> open_link;
};

// How long a reply may take before the read counts as failed, so that a
// hung desktop program cannot hold a client for ever. Other requests may
// wait for a confirmation in the desktop program (up to 120 s there).
struct ReadTimeouts {
  std::chrono::milliseconds status{5'000};
  std::chrono::milliseconds other{150'000};
};

class ClientContext {
 public:
  // The system's sleep and `xdg-open` as hooks.
  explicit ClientContext(Lang lang, const base::Clock& clock = base::system_clock());
  ClientContext(Lang lang, const base::Clock& clock, ClientHooks hooks);
  ~ClientContext();
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  Lang lang() const noexcept { return lang_; }
  const base::Clock& clock() const noexcept { return clock_; }
  const ClientHooks& hooks() const noexcept { return hooks_; }
  ReadTimeouts& read_timeouts() noexcept { return timeouts_; }
  const ReadTimeouts& read_timeouts() const noexcept { return timeouts_; }

  // Ignored once a name is set.
  void set_caller_name(std::string_view name);
  std::optional<std::string> caller_name() const;

  void set_request_text(std::optional<std::string> text);
  std::optional<std::string> request_text() const;

  // Whole seconds since 1970 of the last wake (0 before the first).
  std::int64_t last_wake_seconds() const noexcept { return last_wake_.load(); }
  void record_wake(std::int64_t seconds) noexcept { last_wake_.store(seconds); }

  // Collects the link openers that have ended (the MCP server calls it
  // now and then; a command's openers end with it).
  void reap_openers();

 private:
  bool open_with_xdg(const std::string& link);

  Lang lang_;
  const base::Clock& clock_;
  ClientHooks hooks_;
  ReadTimeouts timeouts_;
  mutable std::mutex mutex_;
  std::optional<std::string> caller_name_;
  std::optional<std::string> request_text_;
  std::vector<pid_t> openers_;
  std::atomic<std::int64_t> last_wake_{0};
};

}  // namespace cli::ipc
