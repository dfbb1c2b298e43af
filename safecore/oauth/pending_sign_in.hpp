// One provider's pending sign-in: what the start remembered, what its
// loopback listener received, and the listener itself. Each flow has its own
// listener, closed when the flow is replaced, cancelled or finished.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/secret.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/oauth/callback_listener.hpp"
#include "sync_core/error.hpp"

namespace safecore::oauth {

// The code a sign-in the person declined at the provider begins its failure
// with ("error=access_denied" on the callback), so the window tells it apart.
inline constexpr std::string_view oauth_declined_code = "oauth_declined";

struct OAuthOutcome {
  struct Waiting {};
  struct Code {
    base::SecretString code;
  };
  struct Failed {
    std::string text;
    bool declined = false;  // the user said no on the provider's page
  };
  std::variant<Waiting, Code, Failed> value;
};

struct PendingOAuth {
  OAuthOutcome outcome;
  base::SecretString verifier;
  std::string client_id;
  std::string redirect_uri;
  std::optional<std::string> state;  // Dropbox only
};

struct ListenerOptions {
  std::uint16_t port = 53682;
  std::chrono::milliseconds lifetime = std::chrono::seconds(180);
};

class PendingSignIn {
 public:
  // `checks_state`: a callback's code counts only with the flow's state.
  explicit PendingSignIn(bool checks_state) : checks_state_(checks_state) {}
  PendingSignIn(const PendingSignIn&) = delete;
  PendingSignIn& operator=(const PendingSignIn&) = delete;

  // Replaces any earlier flow (closing its listener); with options, opens a
  // listener for the new flow. A listener that cannot bind leaves no flow.
  sync_core::SyncResult<void> begin(PendingOAuth flow, std::optional<ListenerOptions> listener);
  // Drops the flow and closes its listener.
  void cancel();
  // A copy of the pending flow, if any.
  std::optional<PendingOAuth> current() const;

 private:
  CallbackAnswer answer(std::uint64_t generation, std::string_view request_line);
  std::unique_ptr<CallbackListener> take_listener();

  const bool checks_state_;
  mutable lock::Mutex mutex_;
  std::optional<PendingOAuth> pending_ GUARDED_BY(mutex_);
  std::uint64_t generation_ GUARDED_BY(mutex_) = 0;
  std::unique_ptr<CallbackListener> listener_ GUARDED_BY(mutex_);
};

// The page the browser gets, by what the callback carried.
CallbackAnswer authorized_page();
CallbackAnswer declined_page();
CallbackAnswer invalid_callback_page();

}  // namespace safecore::oauth

namespace safecore::oauth {

struct ReceivedCode {
  base::SecretString code;
  PendingOAuth flow;
};

// Looks at the flow every 200 ms until its listener has a code, has failed
// ("oauth: ..."), or `limit` has passed ("oauth timeout"); "oauth not
// started" without a flow. The flow stays as it is.
sync_core::SyncResult<ReceivedCode> wait_for_code(const PendingSignIn& pending, std::chrono::milliseconds limit);

// Replaces the provider's pending flow with `flow`, with a listener on the
// endpoints' OAuth port when `listen`.
sync_core::SyncResult<void> begin_flow(PendingSignIn& pending, PendingOAuth flow, bool listen,
                                       std::chrono::milliseconds listener_lifetime);

// The redirect both providers register: the loopback listener's callback.
std::string loopback_redirect_uri();

// The environment's value when set (valid UTF-8, even empty), else the
// built-in one; none when that leaves nothing.
std::optional<std::string> client_id_from(const char* variable, std::string_view built_in);

}  // namespace safecore::oauth
