// The app-wide coordinator of the main window: an invisible widget around
// the root view that turns every change of the unlocked state into its side
// effects (auto-lock, the 500 ms poll, the security scans, clearing what
// must not outlive an unlock, telling the core and the host), and wires,
// once after the first frame, the listeners for settings that the host or
// the core follow.
//
// The reactions that belong to the root view (after-unlock notices, the
// maintenance tasks, the grant badge, the hotkey notice, resume) and the
// request polls are hooks; each does nothing until it is filled.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "app_core/services/preferences_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/main/ffi_overrides.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen {

inline constexpr const char* window_mode_channel = "cn.tamsell.orbalen.window";
inline constexpr std::chrono::milliseconds grant_badge_interval{5000};
inline constexpr std::chrono::milliseconds request_poll_interval{500};
inline constexpr std::chrono::milliseconds first_scan_fallback{5000};
inline constexpr std::chrono::milliseconds security_rescan_interval{1'800'000};

// What the coordinator does to the security report: compute it again, and
// drop it at lock. Left empty, each acts on the scope's WatchtowerController.
struct WatchtowerHooks {
  std::function<void()> recompute_report{};
  std::function<void()> clear{};
};

// The core's attention signal, optional: with it the 500 ms poll and the
// grant badge's 5 s refresh run only while something asks for them, so an
// idle window has no timer left to wake it. Without it both run throughout.
struct AttentionHooks {
  // Runs `raised` on each raise of the signal; false when there is no signal.
  std::function<bool(std::function<void()> raised)> watch{};
  // True when no poll tick is under way, the last one took nothing and no
  // dialog it opened is showing.
  std::function<bool()> requests_quiet{};
  // True while the tray shows a grant badge.
  std::function<bool()> grant_badge_shown{};
};

// Every hook is wired by the program's start-up; none has a default, so a
// hook left out is found (`unwired_hooks`) rather than silently doing nothing.
struct CoordinatorHooks {
  std::function<void()> after_unlock;
  std::function<void()> maintenance;
  std::function<void()> update_grant_badge;
  std::function<void()> poll_requests;
  std::function<void(const std::string& label)> hotkey_notice;
  std::function<void()> on_resume;
  std::function<void()> start_deep_links;
  std::function<void()> start_push;
  std::function<void()> start_hotkeys;
  std::function<void()> hotkey_push_initial;
  std::function<void(app_core::services::HotkeyChoice)> hotkey_set_choice;
  std::function<void()> launch_at_login_refresh;
  std::function<void(bool)> launch_at_login_set_enabled;
  // The language of the calls to the maker's service.
  std::function<void(app_core::services::AppLocale)> set_api_language;
  // Registers the callback for each return of the application to the front.
  std::function<void(std::function<void()>)> subscribe_resume;
  // Optional: without them the coordinator asks the security report's
  // controller itself.
  WatchtowerHooks watchtower{};
  AttentionHooks attention{};
};

// The names of the hooks no one wired (the watchtower's optional ones aside).
std::vector<std::string_view> unwired_hooks(const CoordinatorHooks& hooks);

class AutoLockCoordinator final : public QWidget {
 public:
  // `child` becomes the coordinator's only child and fills it.
  AutoLockCoordinator(app_core::state::Scope& scope, platform::desktop::ChannelHub& hub,
                      app_core::time::TimerScheduler& timers, std::shared_ptr<PromptTextsSupplier> prompt_texts,
                      CoordinatorHooks hooks, QWidget* child = nullptr, QWidget* parent = nullptr);
  ~AutoLockCoordinator() override;

  bool started() const noexcept { return started_; }
  bool polling() const noexcept { return poll_timer_.is_active(); }
  bool refreshing_grant_badge() const noexcept { return badge_timer_.is_active(); }
  bool rescan_scheduled() const noexcept { return rescan_timer_.is_active(); }
  bool waiting_for_first_scan() const noexcept { return first_scan_waiting_; }
  // The hooks that were not wired when the coordinator was made; each was
  // logged as a fault and does nothing.
  const std::vector<std::string_view>& unwired() const noexcept { return unwired_; }

 private:
  void start();
  void on_lock_state(bool unlocked);
  void on_unlock();
  void on_lock();
  void on_timeout(app_core::services::AutoLockTimeout timeout);
  void apply_window_mode(bool unlocked);
  void start_request_polls();
  void on_attention();
  void poll_while_asked();
  bool requests_quiet() const;
  void refresh_grant_badge();
  void start_watchtower_schedule();
  void stop_watchtower_schedule();
  void first_scan();
  // The first scan, once the list it follows is painted.
  void first_scan_after_paint();
  void first_scan_after_rows();
  void upkeep_after_rows(std::function<void()> upkeep);
  void cancel_held_upkeep();
  void recompute_report();
  void clear_report();
  bool unlocked() const;

  app_core::state::Scope& scope_;
  platform::desktop::ChannelHub& hub_;
  app_core::time::TimerScheduler& timers_;
  std::shared_ptr<PromptTextsSupplier> prompt_texts_;
  CoordinatorHooks hooks_;
  std::vector<std::string_view> unwired_;
  bool started_ = false;
  bool attention_watched_ = false;
  // A raise came since the last tick started: one more tick is owed.
  bool asked_since_tick_ = false;
  std::vector<app_core::state::Subscription> subscriptions_;
  app_core::time::Timer badge_timer_{timers_};
  app_core::time::Timer poll_timer_{timers_};
  app_core::time::Timer rescan_timer_{timers_};
  app_core::time::Timer first_scan_timer_{timers_};
  app_core::state::Subscription first_scan_listener_;
  bool first_scan_waiting_ = false;
  // The unlock's upkeep, held while the list's rows come in.
  app_core::time::Timer upkeep_timer_{timers_};
  app_core::state::Subscription upkeep_listener_;
  std::function<void()> upkeep_due_;
  std::uint64_t upkeeps_ = 0;    // an upkeep asked for an earlier unlock is not this one's
  std::uint64_t schedules_ = 0;  // a first scan asked for an earlier unlock is not this one's
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace apps::orbalen
