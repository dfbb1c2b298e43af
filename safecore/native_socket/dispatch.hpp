// Handing a checked request to what carries it out. The dispatcher applies
// the rules the socket itself enforces (the unlocked vault, AI-only and
// never-AI requests), calls the operation and returns the text of exactly
// one reply envelope. A few small requests (status, the active tab, the
// pending-fill queue, opening the desktop program) it carries out itself.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/required.hpp"
#include "base/secret.hpp"
#include "safecore/core_result.hpp"
#include "safecore/native_socket/browser_caller.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace base {
class Clock;
}
namespace safecore::session {
class AccessGate;
}

namespace safecore::socket_requests {
class LocalOperations;
class AiInbox;
class ApprovalRelay;
}  // namespace safecore::socket_requests
namespace safecore::native_socket {

class PendingFills;
class ActiveTab;
namespace popup {
class PopupState;
}

struct DispatchCall {
  socket_requests::NativeRequest request;
  std::optional<std::string> id;
  bool as_ai = false;
  std::optional<std::string> client;  // "client" when given, else the verified peer
  std::optional<std::string> term;
  std::optional<std::string> browser_profile;  // what our native host says of its browser
  bool browser_headless = false;
};

using Dispatcher = std::function<base::SecretString(const DispatchCall&)>;

// Starts the system's URL handler for a link; the error is why it could not.
using UrlOpener = std::function<std::expected<void, std::string>(std::string_view url)>;

using base::Required;

// What one dispatcher works on; every reference outlives it.
struct DispatchServices {
  socket_requests::LocalOperations& operations;
  socket_requests::AiInbox& inbox;        // where locked AI writes wait for the next unlock
  socket_requests::ApprovalRelay& relay;  // where locked AI reads wait for the phone
  session::AccessGate& gate;
  Required<std::function<std::expected<bool, Aborted>()>> is_unlocked;
  PendingFills& fills;
  ActiveTab& active_tab;
  popup::PopupState& popup;
  Required<UrlOpener> open_url;
  const base::Clock& clock;
  // Who may make the browser extension's requests (all but get_status).
  Required<BrowserAdmission> admit_browser;
};

// The dispatcher alone, without the routing of AI requests.
base::SecretString dispatch_with(const DispatchServices& services, const DispatchCall& call);

// Routing of AI requests (locked vault, remote grant), then the dispatcher,
// then the use of a covering grant.
Dispatcher make_dispatcher(DispatchServices services);

// The process's dispatcher over its own state.
base::SecretString dispatch_request(const DispatchCall& call);

inline constexpr std::string_view vault_locked_error = "vault_locked";

}  // namespace safecore::native_socket
