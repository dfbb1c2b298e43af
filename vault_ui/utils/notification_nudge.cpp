/*
 * Decides whether to ask for notification permission, and walks through the nudge, the system
 * prompt and the settings step one after the other. Each step starts in the callback of the one
 * before, and a shared promise carries the final answer. The stored dismissal flag links separate
 * calls: a declined nudge sets it, a confirmed one clears it.
 */
#include "vault_ui/utils/notification_nudge.hpp"

#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "base/log.hpp"

namespace vault_ui::utils {

namespace {

namespace nudge_svc = app_core::services;
using nudge_svc::ServiceError;
using nudge_svc::Task;

using BoolPromise = app_core::async::Promise<bool, ServiceError>;

// Stores the dismissal flag, waits for it, then answers `answer`.
void nudge_store_and_answer(std::shared_ptr<nudge_svc::PreferencesService> prefs, bool dismissed, bool answer,
                            BoolPromise done) {
  // The answer waits for the store to finish but does not depend on its success; without
  // preferences it is given at once.
  if (!prefs) return done.complete(answer);
  prefs->set_notify_nudge_dismissed(dismissed).then(
      nullptr, [done, answer](std::expected<void, ServiceError>) mutable { done.complete(answer); });
}

}  // namespace

Task<bool> SystemSettingsOpener::open_app_settings() {
  base::log_line("[Orbalen] notification settings: this system has no per-application settings page");
  return Task<bool>::ready(false);
}

GuideDialogSpec notification_nudge_spec(const app_core::l10n::AppLocalizations& t) {
  // The foot link stays unset, so this dialog can answer false only through its dismiss button.
  GuideDialogSpec spec;
  spec.title = t.notify_nudge_title();
  spec.body = t.notify_nudge_body();
  spec.confirm_label = t.notify_nudge_confirm();
  spec.dismiss_label = t.notify_nudge_dismiss();
  spec.illustration = GuideIllustration::NotifySettings;
  spec.mock_back_label = t.notify_mock_back();
  spec.mock_app_name = t.notify_mock_app_name();
  spec.mock_switch_label = t.notify_mock_switch();
  return spec;
}

// The callbacks hold dialogs, settings and clock by reference, so these must outlive the returned
// task.
Task<bool> ensure_notification_permission(const ActionView& view, GuideDialogPresenter& dialogs,
                                          SystemSettingsOpener& settings, const base::Clock& clock,
                                          bool user_initiated) {
  auto notifier_or = view.scope->read(nudge_svc::reminder_notifier_provider);
  // With no notifier, or one that cannot notify, there is nothing to ask for, and true lets the
  // caller go on.
  if (!notifier_or || !(*notifier_or)->can_notify()) return Task<bool>::ready(true);
  auto notifier = *notifier_or;
  auto prefs_or = view.scope->read(nudge_svc::preferences_service_provider);
  std::shared_ptr<nudge_svc::PreferencesService> prefs = prefs_or ? *prefs_or : nullptr;
  BoolPromise done;
  notifier->has_permission().then(
      nullptr, [=, &dialogs, &settings, &clock](std::expected<bool, ServiceError> permitted) mutable {
        if (permitted && *permitted) return done.complete(true);
        if (!view.mounted()) return done.complete(false);
        // Without preferences a past dismissal cannot be known, so the nudge is shown.
        if (!user_initiated && prefs && prefs->notify_nudge_dismissed()) return done.complete(false);
        if (!view.mounted()) return done.complete(false);
        dialogs.show_guide(notification_nudge_spec(*view.table))
            .then(nullptr, [=, &settings, &clock](std::expected<std::optional<bool>, ServiceError> answer) mutable {
              // A failed dialog, Escape and a press outside count as a dismissal too, and the flag
              // is stored for them all.
              const bool confirmed = answer && answer->value_or(false);
              if (!confirmed) return nudge_store_and_answer(prefs, true, false, done);
              auto ask = [=, &settings, &clock]() mutable {
                const auto started = clock.boot_now();
                notifier->ensure_permission().then(
                    nullptr, [=, &settings, &clock](std::expected<bool, ServiceError> granted) mutable {
                      // Done for a grant and a refusal alike, so that the next reader of the
                      // permission looks it up again.
                      view.scope->invalidate(nudge_svc::reminder_permission_provider);
                      if (granted && *granted) return done.complete(true);
                      const auto waited = clock.boot_now().since_boot - started.since_boot;
                      // A refusal after 300 ms leads to the settings step, one after 800 ms or
                      // more ends here. The answer is false either way, since permission has not
                      // been granted yet.
                      if (waited >= quick_refusal_limit) return done.complete(false);
                      settings.open_app_settings().then(
                          nullptr, [done](std::expected<bool, ServiceError>) mutable { done.complete(false); });
                    });
              };
              if (!prefs) return ask();
              // Cleared before asking, so a refusal at the system prompt does not silence later
              // nudges; the prompt follows even if storing fails.
              prefs->set_notify_nudge_dismissed(false).then(
                  nullptr, [ask](std::expected<void, ServiceError>) mutable { ask(); });
            });
      });
  return done.future();
}

Task<bool> ensure_permission() { return Task<bool>::ready(true); }

}  // namespace vault_ui::utils
