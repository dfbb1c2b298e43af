// The desktop user's approval of a secret read by a caller that is not an
// AI client. An approval is remembered for 600 s for the peer the server
// read at accept time, never for a terminal name the client sends: for its
// terminal (uid, session and controlling terminal) when it has one, else
// for that one process (pid and start time), so one script's run of
// `inject` is asked once and the next process is asked again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "platform/process_identity.hpp"
#include "safecore/lock/guarded.hpp"

namespace safecore::cli_confirm {
class ConfirmRegistry;
}

namespace safecore::native_socket {

// A terminal (session and terminal set, process members 0) or, for a peer
// without one, a process (pid and start time set, terminal 0).
struct TerminalKey {
  uid_t uid = 0;
  pid_t session = 0;
  int terminal = 0;
  pid_t pid = 0;
  std::uint64_t start_time = 0;
  bool names_terminal() const noexcept { return terminal != 0; }
  friend auto operator<=>(const TerminalKey&, const TerminalKey&) = default;
};

// None when there is no peer, or neither a terminal nor a start time that
// would tell the process from a later one with its pid.
std::optional<TerminalKey> terminal_key(const std::optional<platform::ProcessIdentity>& peer);

inline constexpr std::chrono::seconds read_approval_lifetime{600};
inline constexpr std::string_view approvals_poisoned = "grant registry poisoned";

class ReadApprovals {
 public:
  ReadApprovals(const base::Clock& clock, cli_confirm::ConfirmRegistry& registry);

  // Asks the user (no lock held while waiting) unless the terminal's
  // approval is still fresh; the error is the refusal in the request's
  // language, the confirmation's failure or the poisoned lock's text.
  std::expected<void, std::string> ask(const std::optional<TerminalKey>& terminal, std::string_view item,
                                       const std::optional<std::string>& field);

 private:
  const base::Clock& clock_;
  cli_confirm::ConfirmRegistry& registry_;
  lock::Guarded<std::map<TerminalKey, base::WallTime>> approved_;
};

}  // namespace safecore::native_socket
