/*
 * Runs the unlock page and its recovery dialog. A password or biometric attempt ends in enter(),
 * which writes the app-wide states and opens the home, in stay_locked() when a lock was asked
 * during the attempt, or in an error shown on the page. State shared beyond the page lives in
 * scope providers, and the unlock continuations hold the page through a QPointer because they may
 * finish after it is gone. after_first_frame() decides whether the master password is due before
 * it considers an automatic biometric prompt. erase_local_data() serves both the recovery dialog
 * and the restore page.
 */
#include "vault_ui/auth/unlock_controller.hpp"

#include <cmath>
#include <numbers>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "base/log.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::auth {

namespace unlock_svc = app_core::services;
namespace unlock_ds = design_system;

namespace {

// Preference writes the unlock starts without waiting for them.
void unawaited(unlock_svc::Task<void> task, std::string_view what) {
  // The name is copied into the continuation, since the view it came in may no longer be valid
  // when the write finishes. A failure is only logged.
  task.then(nullptr, [what = std::string(what)](unlock_svc::Task<void>::Result result) {
    if (!result) base::log_line("[Orbalen] " + what + " failed: " + result.error().message);
  });
}

std::shared_ptr<unlock_svc::PreferencesService> preferences_of(app_core::state::Scope& scope) {
  return app_core::state::collaborator(scope, unlock_svc::preferences_service_provider);
}

void go_to(app_core::state::Scope& scope, std::string_view location) {
  if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->go(location);
}

}  // namespace

// Sideways offset for progress t from 0 to 1: five half waves whose height shrinks from 9 to
// nothing. At t = 0.1 the sine is 1 and the offset 9 * 0.9 = 8.1; at t = 0.3 the sine is -1 and
// the offset -6.3. Outside the range it is exactly 0, so the field comes to rest in its place.
double shake_offset(double t) noexcept {
  if (t <= 0.0 || t >= 1.0) return 0.0;
  return std::sin(std::numbers::pi * 5.0 * t) * 9.0 * (1.0 - t);
}

base::SecretString secret_of(const QString& text) {
  QByteArray bytes = text.toUtf8();
  base::SecretString secret(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // Wipes the temporary UTF-8 copy, and only after the secret has been built from it. The array is
  // not shared, so data() returns the very buffer that was read above.
  base::secure_wipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return secret;
}

UnlockController::UnlockController(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                                   const app_core::l10n::AppLocalizations& table, UnlockView& view, QObject* parent)
    : QObject(parent),
      scope_(scope),
      auth_(app_core::state::collaborator(scope, unlock_svc::auth_service_provider)),
      biometric_(app_core::state::collaborator(scope, unlock_svc::biometric_service_provider)),
      info_(app_core::state::collaborator(scope, unlock_svc::vault_info_service_provider)),
      preferences_(preferences_of(scope)),
      timers_(timers),
      table_(table),
      view_(view),
      auto_timer_(timers) {
  using Value = app_core::state::AsyncValue<unlock_svc::BiometricCapability, unlock_svc::ServiceError>;
  subscriptions_.push_back(scope_.listen(biometric_capability_provider, [this](const Value&, const Value& next) {
    // Waiters stay queued through loading; a value or an error releases them.
    if (next.is_loading()) return;
    // The list is taken out before the loop, so a waiter that queues another one does not alter
    // the list being walked.
    auto waiters = std::move(capability_waiters_);
    capability_waiters_.clear();
    for (auto& waiter : waiters) waiter(capability());
    changed();
  }));
  subscriptions_.push_back(scope_.listen(unlock_notice_provider, [this](const auto&, const auto&) { changed(); }));
  subscriptions_.push_back(
      scope_.listen(biometric_method_provider, [this](BiometricMethod, BiometricMethod) { changed(); }));
}

void UnlockController::start() { load_hint(); }

// The order matters: maybe_auto_biometric() reads due_, which the check has to settle first.
void UnlockController::after_first_frame() {
  check_master_password_due();
  if (due_) changed();
  maybe_auto_biometric();
}

void UnlockController::load_hint() {
  info_->master_password_hint().then(this, [this](unlock_svc::Task<std::optional<std::string>>::Result result) {
    // Without a hint (or when it cannot be read) no bubble shows.
    if (!result || !*result || (*result)->empty()) return;
    hint_ = **result;
    changed();
  });
}

void UnlockController::check_master_password_due() {
  const auto& preferences = preferences_;
  const auto now = timers_.clock().wall_now();
  const auto last = preferences->last_master_password_at();
  // With no earlier entry on record the interval starts counting now, so the password is not due
  // on this first occasion.
  if (!last) {
    unawaited(preferences->set_last_master_password_at(now), "setLastMasterPasswordAt");
    due_ = false;
    return;
  }
  due_ = unlock_svc::master_password_due(scope_.read(unlock_svc::master_password_interval_provider), *last, now);
}

// Prompts at most once for as long as the flag in the scope stays set. The flag is raised before
// the timer starts, so a page built again in the same scope goes straight to the password field.
void UnlockController::maybe_auto_biometric() {
  if (due_ || scope_.read(auto_biometric_tried_provider)) {
    focus_password();
    return;
  }
  scope_.set(auto_biometric_tried_provider, true);
  if (auto_running_) return;
  auto_running_ = true;
  auto_timer_.start_once(auto_biometric_delay, [this] { auto_biometric_now(); });
}

// Runs when the delay is over and checks everything afresh. Text already typed also cancels the
// prompt, so that it does not interrupt someone entering the password.
void UnlockController::auto_biometric_now() {
  with_capability([this](const std::optional<unlock_svc::BiometricCapability>& capability) {
    // The key lives in memory only: after a fresh start none is held, and a
    // prompt could not open the vault.
    if (!capability || !capability->available || !capability->enabled || !capability->key_held ||
        !view_.password_text().isEmpty()) {
      auto_running_ = false;
      focus_password();
      return;
    }
    auto_running_ = false;
    biometric_unlock();
  });
}

// Calls next at once when the capability is settled, otherwise queues it for the listener set up
// in the constructor. A failed read counts as settled and passes nullopt, so every waiter has to
// handle an empty value.
void UnlockController::with_capability(
    std::function<void(const std::optional<unlock_svc::BiometricCapability>&)> next) {
  if (!scope_.read(biometric_capability_provider).is_loading()) {
    next(capability());
    return;
  }
  capability_waiters_.push_back(std::move(next));
}

// A state without data, such as a failed read, becomes nullopt; the callers treat that as no
// biometrics.
std::optional<unlock_svc::BiometricCapability> UnlockController::capability() const {
  auto value = scope_.read(biometric_capability_provider);
  if (const auto* data = value.data()) return *data;
  return std::nullopt;
}

// Availability comes first: a device without biometrics shows nothing even when the password is
// due. When it is due, an explanation takes the place of the button.
BiometricArea UnlockController::biometric_area() const {
  const auto now = capability();
  if (!now || !now->available) return BiometricArea::none;
  return due_ ? BiometricArea::due_text : BiometricArea::button;
}

// Stricter than showing the button. With biometrics available and enabled but no key held, the
// button is visible yet inactive, and a tap explains why.
bool UnlockController::biometric_button_active() const {
  const auto now = capability();
  return now && now->enabled && now->key_held;
}

std::string UnlockController::biometric_name() const {
  return biometric_method_display_name(table_, scope_.read(biometric_method_provider));
}

// A pending notice wins over the "changed elsewhere" card, which shows only when there is none.
// Both are cleared by enter().
std::optional<NoticeCard> UnlockController::notice() const {
  if (auto notice = scope_.read(unlock_notice_provider))
    return NoticeCard{unlock_ds::HintTone::success, unlock_ds::ZelviIcons::check, notice->title, notice->message};
  if (preferences_->master_password_changed_elsewhere())
    return NoticeCard{unlock_ds::HintTone::info, unlock_ds::ZelviIcons::info,
                      std::string(table_.unlock_changed_elsewhere_title()),
                      std::string(table_.unlock_changed_elsewhere_body())};
  return std::nullopt;
}

void UnlockController::focus_password() { view_.focus_password(); }

void UnlockController::set_error(std::optional<std::string> error) { error_ = std::move(error); }

void UnlockController::changed() { view_.refresh(); }

// Only the first edit after a failed attempt changes anything; later keystrokes return without a
// redraw.
void UnlockController::password_edited() {
  if (!bubble_visible_) return;
  bubble_visible_ = false;
  changed();
}

void UnlockController::unlock() {
  const QString typed = view_.password_text();
  if (typed.isEmpty()) {
    set_error(std::string(table_.unlock_empty_password()));
    changed();
    return;
  }
  busy_ = true;
  set_error(std::nullopt);
  changed();
  // The continuation works from these locals instead of members, because the controller may be
  // gone by then. The shared pointer keeps the service alive, self turns null with the page, and
  // the scope is held by reference and so has to outlive the task.
  std::shared_ptr<unlock_svc::AuthService> auth = auth_;
  auto& scope = scope_;
  QPointer<UnlockController> self(this);
  // Counted before the unlock starts, so a lock asked at any moment during it shows up in the
  // comparison afterwards.
  const std::uint64_t locks_before = auth->locks_asked();
  auth->unlock(secret_of(typed))
      .then(nullptr, [self, &scope, auth, locks_before](unlock_svc::AuthTask<void>::Result result) {
        // The password was right, but a later lock outranks it: none of the unlocked states or
        // preferences below are written.
        if (result && auth->locked_since(locks_before)) {
          if (self) self->stay_locked();
          return;
        }
        if (result) {
          // The app-wide states are written even when the page went away.
          auto preferences = preferences_of(scope);
          // The page's own clock serves while the page exists; the system clock stands in when its
          // timers can no longer be reached.
          unawaited(preferences->set_last_master_password_at(self ? self->timers_.clock().wall_now()
                                                                  : base::system_clock().wall_now()),
                    "setLastMasterPasswordAt");
          unawaited(preferences->bump_master_unlock_count(), "bumpMasterUnlockCount");
          // Set before enter() raises the unlocked state, so whoever reacts to that one already
          // finds how the vault was opened.
          scope.set(unlock_svc::unlocked_with_master_password_provider, true);
          return enter(scope, self);
        }
        if (!self) return;
        // The service's state carries the kind and detail that choose the message. If it holds no
        // AuthError, the general failure text is used.
        const auto* auth_error = std::get_if<unlock_svc::AuthError>(&auth->state());
        self->set_error(auth_error != nullptr
                            ? l10n::auth_error_message(self->table_, auth_error->kind, "unlock", auth_error->detail)
                            : std::string(self->table_.unlock_failed()));
        // Only a wrong password leads towards the recovery-key reset: a
        // refusal of another kind (another session holding the folder) says
        // nothing of the password typed.
        if (auth_error != nullptr && auth_error->kind == unlock_svc::AuthErrorKind::InvalidCredentials)
          self->failed_attempts_ += 1;
        // A failed attempt brings the hint bubble back until the next edit.
        self->bubble_visible_ = true;
        self->busy_ = false;
        self->view_.shake();
        self->focus_password();
        self->changed();
      });
}

void UnlockController::biometric_unlock() {
  busy_ = true;
  set_error(std::nullopt);
  changed();
  auto& scope = scope_;
  QPointer<UnlockController> self(this);
  std::shared_ptr<unlock_svc::AuthService> auth = auth_;
  // Opens a pair that trailing_unlock_answered() closes below. The returned count lets the service
  // tell whether a lock was asked in between.
  const std::uint64_t locks_before = auth->begin_trailing_unlock();
  biometric_->unlock_detailed().then(
      nullptr, [self, &scope, auth, locks_before](unlock_svc::Task<unlock_svc::BiometricUnlockResult>::Result result) {
        using R = unlock_svc::BiometricUnlockResult;
        const bool opened = result && *result == R::Success;
        // Called for every outcome, and before any test of self, so the pair is closed even when
        // the attempt failed or the page is gone.
        const bool stands = auth->trailing_unlock_answered(locks_before, opened);
        if (opened && !stands) {
          if (self) self->stay_locked();
          return;
        }
        if (opened) return enter(scope, self);
        if (!self) return;
        const auto& table = self->table_;
        // From here on the vault has not opened. A result that matches none of the branches sets
        // no message: the page is merely released and the password field takes the focus. None of
        // them counts as a failed password attempt.
        self->busy_ = false;
        if (!result) {
          self->set_error(utils::friendly_error(utils::failure_of(result.error()),
                                                {.context = table.unlock_biometric_context(), .table = &table}));
        } else if (*result == R::Invalidated) {
          self->set_error(table.unlock_biometric_invalidated(self->biometric_name()));
        } else if (*result == R::Failed) {
          self->set_error(std::string(table.unlock_biometric_failed()));
        } else if (*result == R::NoKeyHeld) {
          self->view_.toast(table.qa_unlock_need_master_for_biometric(self->biometric_name()),
                            unlock_ds::ToastTone::info, unlock_ds::ZelviIcons::fingerprint);
        }
        self->focus_password();
        self->changed();
      });
}

// Either way in: the notice and the "changed elsewhere" flag go, and the
// home opens (the states are written even when the page went away).
void UnlockController::enter(app_core::state::Scope& scope, const QPointer<UnlockController>& self) {
  scope.set(unlock_notice_provider, std::optional<UnlockNotice>());
  unawaited(preferences_of(scope)->set_master_password_changed_elsewhere(false), "setMasterPasswordChangedElsewhere");
  scope.set(unlock_svc::is_unlocked_provider, true);
  // Without the page the states above still stand, but no navigation follows.
  if (!self) return;
  self->busy_ = false;
  go_to(scope, "/");
}

// A lock asked after the unlock (the computer locking, the idle timeout)
// has locked the core again once the unlock answers: the page stays.
void UnlockController::stay_locked() {
  busy_ = false;
  focus_password();
  changed();
}

void UnlockController::tap_biometric_button() {
  if (busy_) return;
  const auto now = capability();
  if (now && now->enabled && now->key_held) {
    biometric_unlock();
    return;
  }
  const std::string name = biometric_name();
  // Enabled without a held key asks for the master password first. Not enabled, or a capability
  // that is not known, gives the "not enabled" text.
  view_.toast(now && now->enabled ? table_.qa_unlock_need_master_for_biometric(name)
                                  : table_.unlock_biometric_not_enabled_for_vault(name),
              unlock_ds::ToastTone::info, unlock_ds::ZelviIcons::fingerprint);
}

// Three ways back from the dialog: erased data leads to the welcome page, a reset starts the
// unlock page afresh, and anything else only returns the focus.
void UnlockController::show_recovery_dialog() {
  if (busy_) return;
  view_.open_recovery_dialog().then(this, [this](RecoveryFuture::Result result) {
    if (!result) return;
    if (*result == RecoveryOutcome::erased) {
      view_.toast(std::string(table_.unlock_local_data_erased()), unlock_ds::ToastTone::success,
                  unlock_ds::ZelviIcons::check);
      go_to(scope_, "/welcome");
      return;
    }
    if (*result != RecoveryOutcome::reset) {
      // Back where the user was: the sign-in field takes the typing again.
      focus_password();
      return;
    }
    // The attempt count, the hint and the typed text all belong to the password that was just
    // replaced.
    failed_attempts_ = 0;
    hint_.reset();
    bubble_visible_ = false;
    set_error(std::nullopt);
    view_.clear_password();
    focus_password();
    view_.toast(std::string(table_.unlock_reset_done()), unlock_ds::ToastTone::success, unlock_ds::ZelviIcons::check);
    changed();
  });
}

void erase_local_data(unlock_svc::VaultInfoService& info, app_core::state::Scope& scope, QPointer<QObject> shown,
                      std::function<void()> done, std::function<void(const unlock_svc::ServiceError&)> failed) {
  // The continuation has no context object, so the states are written even if the caller has gone;
  // shown only decides whether a callback runs. The scope has to outlive the task.
  info.erase_local_data().then(nullptr, [&scope, shown, done = std::move(done),
                                         failed = std::move(failed)](unlock_svc::Task<void>::Result result) {
    if (!result) {
      if (shown && failed) failed(result.error());
      return;
    }
    // Reached only after a successful erase; a failure leaves the three states as they were. They
    // are written before done(), which moves the user on and needs them to be current.
    scope.set(unlock_svc::has_account_provider, false);
    scope.set(unlock_svc::has_vault_provider, false);
    scope.set(unlock_svc::is_unlocked_provider, false);
    if (shown && done) done();
  });
}

RecoveryResetController::RecoveryResetController(app_core::state::Scope& scope,
                                                 const app_core::l10n::AppLocalizations& table, RecoveryView& view,
                                                 QObject* parent)
    : QObject(parent),
      scope_(scope),
      info_(app_core::state::collaborator(scope, unlock_svc::vault_info_service_provider)),
      table_(table),
      view_(view) {}

// Checks the new password before the service is asked. Length comes first, so a password that is
// too short and also differs from its confirmation is reported as too short. The recovery key is
// not checked here; its refusal comes back through fail().
void RecoveryResetController::submit(const QString& recovery_key, const QString& new_password,
                                     const QString& confirmation) {
  if (busy_) return;
  if (password_length(new_password) < master_password_min_length) {
    error_ = std::string(table_.recovery_too_short());
    view_.refresh();
    return;
  }
  if (new_password != confirmation) {
    error_ = std::string(table_.recovery_mismatch());
    view_.refresh();
    return;
  }
  busy_ = true;
  error_.reset();
  view_.refresh();
  // The new password goes first and the recovery key second, the reverse of this method's own
  // parameters.
  info_->reset_master_password_with_recovery_key(secret_of(new_password), secret_of(recovery_key))
      .then(this, [this](unlock_svc::Task<void>::Result result) {
        if (!result) {
          fail(result.error());
          return;
        }
        busy_ = false;
        // The reset outcome goes to whoever opened the dialog; show_recovery_dialog() clears the
        // unlock page in answer to it.
        view_.close_with(RecoveryOutcome::reset);
      });
}

void RecoveryResetController::erase_local() {
  if (busy_) return;
  view_.confirm_erase().then(this, [this](design_system::ConfirmFuture::Result answer) {
    // The busy flag goes up only after a clear yes, so declining leaves the dialog and any error
    // in it untouched.
    if (!answer || *answer != true) return;
    busy_ = true;
    error_.reset();
    view_.refresh();
    erase_local_data(
        *info_, scope_, QPointer<QObject>(this),
        [this] {
          busy_ = false;
          view_.close_with(RecoveryOutcome::erased);
        },
        [this](const unlock_svc::ServiceError& error) { fail(error); });
  });
}

void RecoveryResetController::fail(const unlock_svc::ServiceError& error) {
  // Here the credentials the core refused are the recovery key.
  if (error.kind == unlock_svc::ErrorKind::InvalidCredentials) {
    error_ = std::string(table_.recovery_key_incorrect());
    return finish();
  }
  error_ = utils::friendly_error(utils::failure_of(error), {.context = "recovery", .table = &table_});
  finish();
}

// Common end of a failed attempt. error_ has to be set before this call, because refresh() is what
// brings it to the screen.
void RecoveryResetController::finish() {
  busy_ = false;
  view_.refresh();
}

}  // namespace vault_ui::auth

namespace vault_ui::auth {

// Starts empty. The unlock page redraws when it changes, and a successful unlock empties it again.
const app_core::state::StateProvider<std::optional<UnlockNotice>> unlock_notice_provider(
    "unlockNoticeProvider", [](app_core::state::Watch&) { return std::optional<UnlockNotice>(); });

// Kept in the scope and not in the controller, so it outlasts a single unlock page.
const app_core::state::StateProvider<bool> auto_biometric_tried_provider("autoBiometricTriedProvider",
                                                                         [](app_core::state::Watch&) { return false; });

}  // namespace vault_ui::auth

namespace vault_ui::auth {

const app_core::state::AsyncProvider<app_core::services::BiometricCapability, app_core::services::ServiceError>
    biometric_capability_provider("biometricCapabilityProvider",
                                  [](app_core::state::Watch& watch)
                                      -> app_core::services::Task<app_core::services::BiometricCapability> {
                                    auto service = watch(app_core::services::biometric_service_provider);
                                    // A service that could not be made turns into a failed task,
                                    // not an endless loading state. Waiters are then released with
                                    // nullopt and the password field gets the focus.
                                    if (!service)
                                      return app_core::services::Task<app_core::services::BiometricCapability>::failed(
                                          app_core::services::ServiceError{service.error().message});
                                    return (*service)->capability();
                                  });

}  // namespace vault_ui::auth
