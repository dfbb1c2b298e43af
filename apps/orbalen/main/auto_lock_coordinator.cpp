#include "apps/orbalen/main/auto_lock_coordinator.hpp"

#include <utility>

#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/main/error_hooks.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "base/log.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace desktop = platform::desktop;

namespace {

template <class T>
std::shared_ptr<T> coordinator_service(app_core::state::Scope& scope, const app_core::state::ServiceProvider<T>& p) {
  auto found = scope.read(p);
  return found ? *found : nullptr;
}

// A call started without waiting: a failure is an uncaught error.
template <class T>
void unawaited(bridge::Future<T> call, const char* name) {
  call.then(nullptr, [name](typename bridge::Future<T>::Result result) {
    if (!result) report_uncaught(std::string(name) + " failed: " + result.error().message());
  });
}

core::BiometricPromptTexts prompt_texts_for(core::AppLocale locale) {
  return {std::string(
      app_core::l10n::AppLocalizations::of_chinese(locale == core::AppLocale::Zh).biometric_unlock_reason())};
}

// A hook no one wired does nothing but say so once, in the log.
template <class... Args>
void stand_in_if_unwired(std::function<void(Args...)>& hook, std::string_view name,
                         std::vector<std::string_view>& unwired) {
  if (hook) return;
  unwired.push_back(name);
  base::log_line("[Orbalen] fault: the coordinator's hook " + std::string(name) + " is not wired");
  hook = [](Args...) {};
}

// Every hook but the optional watchtower pair, by name.
template <class Visit>
void each_required_hook(CoordinatorHooks& hooks, Visit&& visit) {
  visit(hooks.after_unlock, "after_unlock");
  visit(hooks.maintenance, "maintenance");
  visit(hooks.update_grant_badge, "update_grant_badge");
  visit(hooks.poll_requests, "poll_requests");
  visit(hooks.hotkey_notice, "hotkey_notice");
  visit(hooks.on_resume, "on_resume");
  visit(hooks.start_deep_links, "start_deep_links");
  visit(hooks.start_push, "start_push");
  visit(hooks.start_hotkeys, "start_hotkeys");
  visit(hooks.hotkey_push_initial, "hotkey_push_initial");
  visit(hooks.hotkey_set_choice, "hotkey_set_choice");
  visit(hooks.launch_at_login_refresh, "launch_at_login_refresh");
  visit(hooks.launch_at_login_set_enabled, "launch_at_login_set_enabled");
  visit(hooks.set_api_language, "set_api_language");
  visit(hooks.subscribe_resume, "subscribe_resume");
}

}  // namespace

std::vector<std::string_view> unwired_hooks(const CoordinatorHooks& hooks) {
  std::vector<std::string_view> names;
  auto copy = hooks;
  each_required_hook(copy, [&names](const auto& hook, std::string_view name) {
    if (!hook) names.push_back(name);
  });
  return names;
}

AutoLockCoordinator::AutoLockCoordinator(app_core::state::Scope& scope, desktop::ChannelHub& hub,
                                         app_core::time::TimerScheduler& timers,
                                         std::shared_ptr<PromptTextsSupplier> prompt_texts, CoordinatorHooks hooks,
                                         QWidget* child, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      hub_(hub),
      timers_(timers),
      prompt_texts_(std::move(prompt_texts)),
      hooks_(std::move(hooks)) {
  each_required_hook(hooks_, [this](auto& hook, std::string_view name) { stand_in_if_unwired(hook, name, unwired_); });
  setObjectName(QStringLiteral("auto_lock_coordinator"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child != nullptr) layout->addWidget(child);
  // After the first frame; nothing runs when the coordinator is gone by then.
  QTimer::singleShot(0, this, [this] { start(); });
}

AutoLockCoordinator::~AutoLockCoordinator() {
  *alive_ = false;
  first_scan_listener_.cancel();
  subscriptions_.clear();
}

bool AutoLockCoordinator::unlocked() const { return scope_.read(core::is_unlocked_provider); }

void AutoLockCoordinator::start() {
  started_ = true;
  auto preferences = coordinator_service(scope_, core::preferences_service_provider);
  if (preferences) {
    for (auto& binding : core::bind_auto_persist(scope_, preferences)) subscriptions_.push_back(std::move(binding));
  }
  hooks_.start_deep_links();
  attention_watched_ = hooks_.attention.watch && hooks_.attention.watch([this, alive = alive_] {
    if (*alive) on_attention();
  });
  if (attention_watched_)
    refresh_grant_badge();
  else
    badge_timer_.start_repeating(grant_badge_interval, [this] { hooks_.update_grant_badge(); });
  if (auto relay = coordinator_service(scope_, core::remote_approval_service_provider)) {
    relay->register_device().then(nullptr, [](core::Task<void>::Result result) {
      if (!result) report_uncaught("registerDevice failed: " + result.error().message);
    });
  }
  hooks_.start_push();
  if (prompt_texts_) {
    *prompt_texts_ = [this, alive = alive_]() -> std::optional<core::BiometricPromptTexts> {
      if (!*alive) return std::nullopt;
      return prompt_texts_for(scope_.read(core::locale_provider));
    };
  }
  subscriptions_.push_back(scope_.listen(core::is_unlocked_provider, [this, preferences](bool previous, bool next) {
    if (previous || !next) return;
    if (preferences) (void)preferences->bump_unlock_count();
    hooks_.after_unlock();
  }));
  auto apply_locale = [this](core::AppLocale locale) {
    if (auto api = scope_.read(shell::bridge_api_provider)) {
      unawaited((*api)->set_cli_confirm_language(locale == core::AppLocale::Zh), "setCliConfirmLanguage");
    }
    hooks_.set_api_language(locale);
  };
  subscriptions_.push_back(scope_.listen(
      core::locale_provider, [apply_locale](core::AppLocale, core::AppLocale next) { apply_locale(next); }));
  apply_locale(scope_.read(core::locale_provider));
  auto app_config = coordinator_service(scope_, app_config_provider);
  if (app_config) (void)app_config->refresh();
  if (auto notifier = coordinator_service(scope_, core::reminder_notifier_provider)) {
    notifier->attach_tap_handler([this, alive = alive_](const std::string&) {
      if (*alive) scope_.set(pending_quick_action_provider, std::optional<std::string>("reminders"));
    });
  }
  hooks_.subscribe_resume([this, alive = alive_, app_config] {
    if (!*alive) return;
    if (app_config) (void)app_config->refresh_if_stale();
    hooks_.on_resume();
  });
  hooks_.start_hotkeys();
  QTimer::singleShot(0, this, [this] { hooks_.hotkey_push_initial(); });
  subscriptions_.push_back(
      scope_.listen(core::hotkey_choice_provider,
                    [this](core::HotkeyChoice, core::HotkeyChoice next) { hooks_.hotkey_set_choice(next); }));
  subscriptions_.push_back(
      scope_.listen(core::hotkey_fallback_notice_provider,
                    [this](const std::optional<std::string>&, const std::optional<std::string>& next) {
                      if (next) hooks_.hotkey_notice(*next);
                    }));
  QTimer::singleShot(0, this, [this] { hooks_.launch_at_login_refresh(); });
  subscriptions_.push_back(scope_.listen(core::launch_at_login_provider,
                                         [this](const std::optional<bool>& previous, const std::optional<bool>& next) {
                                           if (previous && next && *previous != *next)
                                             hooks_.launch_at_login_set_enabled(*next);
                                         }));
  subscriptions_.push_back(scope_.listen(core::is_unlocked_provider, [this](bool, bool next) { on_lock_state(next); }));
  subscriptions_.push_back(
      scope_.listen(core::auto_lock_timeout_provider,
                    [this](core::AutoLockTimeout, core::AutoLockTimeout next) { on_timeout(next); }));
  apply_window_mode(unlocked());
  subscriptions_.push_back(
      scope_.listen(core::is_unlocked_provider, [this](bool, bool next) { apply_window_mode(next); }));
}

void AutoLockCoordinator::on_lock_state(bool now_unlocked) {
  if (now_unlocked) {
    on_unlock();
  } else {
    on_lock();
  }
}

void AutoLockCoordinator::on_unlock() {
  auto vault = coordinator_service(scope_, core::vault_service_provider);
  // The upkeep calls take the core's lock one after another: queued ahead of
  // the list they would keep its first rows waiting.
  // The first of them starts the core's own (the index warming, the file
  // checks): all wait until a long list's rows are in, as the first scan does.
  auto maintenance = [alive = alive_, run = hooks_.maintenance] {
    if (*alive && run) run();
  };
  if (auto* ffi = dynamic_cast<services::FfiVaultService*>(vault.get()))
    ffi->refresh_then_after_paint([this, alive = alive_, asked = ++upkeeps_, maintenance] {
      if (*alive && asked == upkeeps_) upkeep_after_rows(maintenance);
    });
  else
    maintenance();
  scope_.invalidate(vault_info_provider);
  if (auto auto_lock = coordinator_service(scope_, core::auto_lock_service_provider)) {
    if (auto duration = core::auto_lock_duration(scope_.read(core::auto_lock_timeout_provider))) {
      auto_lock->start(*duration);
    } else {
      auto_lock->set_enabled(false);
    }
  }
  start_request_polls();
  start_watchtower_schedule();
  auto api = scope_.read(shell::bridge_api_provider);
  if (api) unawaited((*api)->warm_password_scorer(), "warmPasswordScorer");
  if (api) unawaited((*api)->push_lock_state(true), "pushLockState");
  // The key of a biometric unlock lives in memory: a password unlock renews it.
  if (auto biometric = coordinator_service(scope_, core::biometric_service_provider)) {
    biometric->renew_if_needed().then(nullptr, [](core::Task<void>::Result result) {
      if (!result) report_uncaught("renewIfNeeded failed: " + result.error().message);
    });
  }
}

void AutoLockCoordinator::upkeep_after_rows(std::function<void()> upkeep) {
  cancel_held_upkeep();
  if (!scope_.read(core::item_rows_arriving_provider)) return upkeep();
  upkeep_due_ = std::move(upkeep);
  const auto run = [this] {
    auto due = std::exchange(upkeep_due_, nullptr);
    cancel_held_upkeep();
    if (due) due();
  };
  upkeep_listener_ = scope_.listen(core::item_rows_arriving_provider, [run](bool, bool arriving) {
    if (!arriving) run();
  });
  upkeep_timer_.start_once(first_scan_fallback, run);
}

void AutoLockCoordinator::cancel_held_upkeep() {
  upkeep_timer_.cancel();
  upkeep_listener_.cancel();
  upkeep_due_ = nullptr;
}

void AutoLockCoordinator::on_lock() {
  ++upkeeps_;
  cancel_held_upkeep();
  if (auto auto_lock = coordinator_service(scope_, core::auto_lock_service_provider)) auto_lock->set_enabled(false);
  poll_timer_.cancel();
  // One clipboard protection serves both engines, so a secret copied in the
  // quick panel goes at this lock too.
  if (auto clipboard = coordinator_service(scope_, core::clipboard_security_service_provider)) {
    (void)clipboard->clear_if_still_owned();
  }
  auto vault = coordinator_service(scope_, core::vault_service_provider);
  if (auto* ffi = dynamic_cast<services::FfiVaultService*>(vault.get())) ffi->clear_on_lock();
  scope_.invalidate(core::selected_item_detail_provider);
  scope_.set(core::selected_item_id_provider, std::optional<std::string>());
  scope_.set(core::editing_item_id_provider, std::optional<std::string>());
  scope_.set(core::creating_new_item_kind_provider, std::optional<app_core::models::ItemKind>());
  stop_watchtower_schedule();
  if (auto api = scope_.read(shell::bridge_api_provider)) unawaited((*api)->push_lock_state(false), "pushLockState");
}

void AutoLockCoordinator::on_timeout(core::AutoLockTimeout timeout) {
  if (!unlocked()) return;
  if (auto auto_lock = coordinator_service(scope_, core::auto_lock_service_provider)) {
    auto_lock->set_timeout(core::auto_lock_duration(timeout));
  }
}

void AutoLockCoordinator::apply_window_mode(bool now_unlocked) {
  const QVariantMap arguments{
      {QStringLiteral("mode"), now_unlocked ? QStringLiteral("vault") : QStringLiteral("auth")}};
  hub_.call(desktop::ChannelEnd::host, QString::fromLatin1(window_mode_channel), QStringLiteral("setMode"), arguments,
            [](const desktop::ChannelReply& reply) {
              if (const auto failure = desktop::failure_text(reply))
                base::log_line("[Orbalen] setMode failed: " + *failure);
            });
}

void AutoLockCoordinator::start_request_polls() {
  poll_timer_.cancel();
  if (!attention_watched_) {
    poll_timer_.start_repeating(request_poll_interval, [this] { hooks_.poll_requests(); });
    return;
  }
  // What came while the vault was locked gets its tick at once.
  poll_while_asked();
}

void AutoLockCoordinator::on_attention() {
  refresh_grant_badge();
  if (unlocked()) poll_while_asked();
}

// Ticks every 500 ms from a raise until a tick finds nothing more to do.
void AutoLockCoordinator::poll_while_asked() {
  asked_since_tick_ = true;
  if (poll_timer_.is_active()) return;
  asked_since_tick_ = false;
  hooks_.poll_requests();
  poll_timer_.start_repeating(request_poll_interval, [this] {
    if (!asked_since_tick_ && requests_quiet()) return poll_timer_.cancel();
    asked_since_tick_ = false;
    hooks_.poll_requests();
  });
}

// Without a way to tell, the poll goes on.
bool AutoLockCoordinator::requests_quiet() const {
  return hooks_.attention.requests_quiet && hooks_.attention.requests_quiet();
}

// Refreshes the badge now and every 5 s while it shows a grant.
void AutoLockCoordinator::refresh_grant_badge() {
  hooks_.update_grant_badge();
  if (badge_timer_.is_active()) return;
  badge_timer_.start_repeating(grant_badge_interval, [this] {
    if (hooks_.attention.grant_badge_shown && !hooks_.attention.grant_badge_shown()) return badge_timer_.cancel();
    hooks_.update_grant_badge();
  });
}

void AutoLockCoordinator::start_watchtower_schedule() {
  rescan_timer_.cancel();
  first_scan_listener_.cancel();
  first_scan_waiting_ = false;
  ++schedules_;
  // The whole list, not its first screen alone.
  const auto listed = [this](const app_core::models::ItemList& items) {
    auto vault = coordinator_service(scope_, core::vault_service_provider);
    return !items->empty() && !(vault && vault->still_loading());
  };
  if (listed(scope_.read(core::vault_items_provider))) {
    first_scan_after_paint();
  } else {
    first_scan_waiting_ = true;
    first_scan_listener_ =
        scope_.listen(core::vault_items_provider,
                      [this, listed](const app_core::models::ItemList&, const app_core::models::ItemList& next) {
                        if (listed(next)) first_scan_after_paint();
                      });
    first_scan_timer_.start_once(first_scan_fallback, [this] {
      if (first_scan_waiting_) first_scan();
    });
  }
  rescan_timer_.start_repeating(security_rescan_interval, [this] {
    if (unlocked()) recompute_report();
  });
}

void AutoLockCoordinator::stop_watchtower_schedule() {
  ++schedules_;
  rescan_timer_.cancel();
  first_scan_timer_.cancel();
  first_scan_listener_.cancel();
  first_scan_waiting_ = false;
  clear_report();
}

// The scan reads every item beside the window's first rows: it waits until
// they are drawn.
void AutoLockCoordinator::first_scan_after_paint() {
  auto vault = coordinator_service(scope_, core::vault_service_provider);
  auto* ffi = dynamic_cast<services::FfiVaultService*>(vault.get());
  if (ffi == nullptr) return first_scan();
  first_scan_listener_.cancel();
  first_scan_waiting_ = false;
  first_scan_timer_.cancel();
  ffi->after_paint([this, alive = alive_, asked = schedules_] {
    if (*alive && asked == schedules_) first_scan_after_rows();
  });
}

// A long list's rows after its first screen come in a slice a frame; the
// scan's reading beside them, on a small computer's two cores, held their
// frames back. It waits until they are in, or the fallback's time at most
// (a list no panel shows).
void AutoLockCoordinator::first_scan_after_rows() {
  if (!scope_.read(core::item_rows_arriving_provider)) return first_scan();
  first_scan_waiting_ = true;
  first_scan_listener_ = scope_.listen(core::item_rows_arriving_provider, [this](bool, bool arriving) {
    if (!arriving && first_scan_waiting_) first_scan();
  });
  first_scan_timer_.start_once(first_scan_fallback, [this] {
    if (first_scan_waiting_) first_scan();
  });
}

void AutoLockCoordinator::first_scan() {
  first_scan_listener_.cancel();
  first_scan_waiting_ = false;
  if (unlocked()) recompute_report();
}

void AutoLockCoordinator::recompute_report() {
  if (hooks_.watchtower.recompute_report) return hooks_.watchtower.recompute_report();
  if (auto controller = coordinator_service(scope_, core::watchtower_controller_provider)) controller->rescan();
}

void AutoLockCoordinator::clear_report() {
  if (hooks_.watchtower.clear) return hooks_.watchtower.clear();
  if (auto controller = coordinator_service(scope_, core::watchtower_controller_provider)) controller->clear();
}

}  // namespace apps::orbalen
