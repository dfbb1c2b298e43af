// The receiver of "orbalen:" links that the desktop host passes on: it
// tells the host the UI is ready (the host holds a link until then), reads
// each link and turns it into a change of state — a lock, an item or screen
// to open, an OAuth answer, a create or unlock request. A link never fails
// loudly: what does not read is logged and dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QVariant>

#include "app_core/state/providers.hpp"
#include "app_core/time/timers.hpp"
#include "base/required.hpp"

class QUrl;

namespace platform::desktop {
class ChannelHub;
}

namespace app_core::state {
class Scope;
}

namespace app_core::services {

inline const QString deeplink_channel = QStringLiteral("orbalen/deeplink");

// Published as received. Whoever consumes it must match `state` with a
// sign-in it started itself: any program can open such a link.
struct OauthCallback {
  std::string provider;
  std::optional<std::string> code;
  std::optional<std::string> error;
  std::optional<std::string> state;
  std::int64_t received_at = 0;
  friend bool operator==(const OauthCallback&, const OauthCallback&) = default;
};

struct DeeplinkCreateRequest {
  std::optional<std::string> host;
  std::optional<std::string> title;
  std::int64_t requested_at = 0;
  friend bool operator==(const DeeplinkCreateRequest&, const DeeplinkCreateRequest&) = default;
};

extern const state::StateProvider<std::optional<OauthCallback>> deeplink_oauth_callback_provider;
extern const state::StateProvider<std::optional<DeeplinkCreateRequest>> deeplink_create_requested_provider;
extern const state::StateProvider<std::int64_t> deeplink_unlock_requested_provider;

// What a link may change outside the service's own providers.
struct DeeplinkActions {
  base::Required<std::function<void(std::string)>> set_quick_action;
  // Whether a lock has anything to lock: the vault unlocked, or an unlock
  // under way (Enter just pressed), which the lock then follows.
  base::Required<std::function<bool()>> unlocked_or_unlocking;
  base::Required<std::function<void()>> lock_now;
  base::Required<std::function<void(std::string)>> handle_wake;
};

inline constexpr int deeplink_ready_attempts = 5;
inline constexpr std::chrono::milliseconds deeplink_ready_retry{200};

class DeeplinkService {
 public:
  DeeplinkService(state::Scope& scope, platform::desktop::ChannelHub& hub, time::TimerScheduler& timers,
                  DeeplinkActions actions);
  ~DeeplinkService();
  DeeplinkService(const DeeplinkService&) = delete;
  DeeplinkService& operator=(const DeeplinkService&) = delete;

  // Installs the link handler, then announces readiness (retried while the
  // host has not registered its side yet).
  void attach();

 private:
  void announce_ready(int attempt);
  void dispatch(const QString& method, const QVariant& arguments);
  void handle(const QUrl& url);
  void handle_intent(const std::string& intent, const QUrl& url);
  std::int64_t now_ms() const;

  state::Scope& scope_;
  platform::desktop::ChannelHub& hub_;
  time::TimerScheduler& timers_;
  DeeplinkActions actions_;
  time::Timer retry_timer_{timers_};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The link as logged: scheme, operation, argument and the query's keys,
// never the query's values (an OAuth link carries the sign-in code).
std::string describe_link_for_log(const QUrl& url);

}  // namespace app_core::services
