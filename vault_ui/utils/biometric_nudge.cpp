/*
 * Decides whether to offer biometric unlock and carries the offer through. maybe_nudge_biometric()
 * uses up the "unlocked with master password" flag, then chains asynchronous steps: read the
 * capability, check that a nudge is due, store the time, show the dialog, and switch the feature
 * on if the user agrees. One promise, `done`, is passed along the chain and completed at whichever
 * step ends it. Because the view can go away or the vault can lock between steps, the state is
 * tested again after a wait.
 */
#include "vault_ui/utils/biometric_nudge.hpp"

#include <memory>
#include <utility>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "base/log.hpp"

namespace vault_ui::utils {

namespace {

namespace bio_nudge_svc = app_core::services;
using bio_nudge_svc::ServiceError;
using bio_nudge_svc::Task;
using BioNudgeDone = app_core::async::Promise<void, ServiceError>;

// Wall time rather than a monotonic clock, since the value is stored and compared again in later
// runs of the app.
std::int64_t bio_nudge_now_ms(const base::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
}

// Due only when the feature could be switched on right now, the user has not refused for good, and
// at least one master-password unlock has been counted.
bool bio_nudge_due(const bio_nudge_svc::BiometricCapability& capability, const bio_nudge_svc::PreferencesService& prefs,
                   std::int64_t now_ms) {
  if (prefs.biometric_nudge_never() || capability.enabled || !capability.available || !capability.enrolled)
    return false;
  if (prefs.master_unlock_count() < 1) return false;
  const auto last = prefs.biometric_nudge_at();
  // 0 stands for "never nudged". With a last nudge at 1,000,000,000 ms the next is due from
  // 2,209,600,000 ms on; one millisecond earlier the difference is 1,209,599,999 and the answer is
  // no. A clock set back gives a negative difference, which also means not due.
  return last == 0 || now_ms - last >= biometric_nudge_interval.count();
}

// Switches biometric unlock on and says how that went.
void bio_nudge_enable(const ActionView& view, std::shared_ptr<bio_nudge_svc::BiometricService> biometric,
                      BioNudgeDone done) {
  biometric->enable().then(nullptr, [view, done](std::expected<bool, ServiceError> enabled) mutable {
    if (view.mounted() && view.toasts) {
      const auto name = view.table->biometric_method_name();
      // An error and a plain `false` both give the warning toast; only an error has a message to
      // log below.
      if (enabled && *enabled)
        view.toasts->show(view.table->settings_biometric_enabled_toast(name));
      else
        view.toasts->show_warning(std::string(view.table->biometric_nudge_enable_failed()));
    }
    if (!enabled) base::log_line("[Orbalen] biometric nudge: enable failed: " + enabled.error().message);
    // Completed even when the view is gone and no toast was shown, so a caller waiting on the
    // nudge is always released.
    done.complete({});
  });
}

}  // namespace

GuideDialogSpec biometric_nudge_spec(const app_core::l10n::AppLocalizations& t, std::function<void()> on_never) {
  GuideDialogSpec spec;
  spec.title = t.biometric_nudge_title(t.biometric_method_name());
  spec.body = t.biometric_nudge_body();
  spec.confirm_label = t.biometric_nudge_turn_on();
  spec.dismiss_label = t.biometric_nudge_later();
  spec.foot_link_label = std::string(t.biometric_nudge_never());
  spec.on_foot_link = std::move(on_never);
  spec.illustration = GuideIllustration::Biometric;
  return spec;
}

// `dialogs`, `clock` and the scope are used by later steps without being owned, so they must
// outlive the returned task. `view` is copied into the callbacks.
Task<void> maybe_nudge_biometric(const ActionView& view, GuideDialogPresenter& dialogs, const base::Clock& clock) {
  auto* scope = view.scope;
  if (!scope || !scope->read(bio_nudge_svc::unlocked_with_master_password_provider)) return Task<void>::ready({});
  // One master-password unlock gives at most one nudge.
  scope->set(bio_nudge_svc::unlocked_with_master_password_provider, false);
  auto biometric_or = scope->read(bio_nudge_svc::biometric_service_provider);
  auto prefs_or = scope->read(bio_nudge_svc::preferences_service_provider);
  // The flag is already cleared at this point, so a missing service uses up this unlock's nudge.
  if (!biometric_or || !prefs_or) return Task<void>::ready({});
  std::shared_ptr<bio_nudge_svc::BiometricService> biometric = *biometric_or;
  std::shared_ptr<bio_nudge_svc::PreferencesService> prefs = *prefs_or;
  BioNudgeDone done;
  biometric->capability().then(
      nullptr,
      [=, &dialogs, &clock](std::expected<bio_nudge_svc::BiometricCapability, ServiceError> capability) mutable {
        const auto now_ms = bio_nudge_now_ms(clock);
        if (!capability || !bio_nudge_due(*capability, *prefs, now_ms)) return done.complete({});
        // The capability read takes time, in which the user may have left the view or locked the
        // vault; nothing is recorded then.
        if (!view.mounted() || !scope->read(bio_nudge_svc::is_unlocked_provider)) return done.complete({});
        // Recorded before anything shows, so "Later" counts as a nudge too.
        prefs->set_biometric_nudge_at(now_ms).then(nullptr, [=, &dialogs](std::expected<void, ServiceError>) mutable {
          // The outcome of storing the time is not looked at: a failed write does not hold back
          // the dialog.
          if (!view.mounted()) return done.complete({});
          // Holds its own reference to the preferences and is not waited for, so the refusal can
          // finish storing after the nudge is over.
          auto on_never = [prefs] {
            prefs->set_biometric_nudge_never().then(nullptr, [](std::expected<void, ServiceError> stored) {
              if (!stored)
                base::log_line("[Orbalen] biometric nudge: storing the refusal failed: " + stored.error().message);
            });
          };
          dialogs.show_guide(biometric_nudge_spec(*view.table, std::move(on_never)))
              .then(nullptr, [=](std::expected<std::optional<bool>, ServiceError> answer) mutable {
                // An error, a dialog closed without an answer and a "no" all count as not
                // confirmed.
                const bool confirmed = answer && answer->value_or(false);
                if (!confirmed || !view.mounted()) return done.complete({});
                bio_nudge_enable(view, biometric, done);
              });
        });
      });
  return done.future();
}

}  // namespace vault_ui::utils
