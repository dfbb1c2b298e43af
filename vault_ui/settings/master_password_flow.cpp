/*
 * Takes a master password change from the three typed fields to a notice for the unlock page or an
 * error line. submit() checks the fields and asks for the biometric confirmation, confirmed()
 * starts the change with or without new keys, and succeeded() or failed() ends it.
 * changing_master_password_provider is raised in confirmed() and has to be lowered again by
 * whichever of those two ends the run. State changes reach the dialog through hooks_.changed(),
 * and asynchronous answers test a weak pointer to alive_ before they touch the object.
 */
#include "vault_ui/settings/master_password_flow.hpp"

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

namespace {

// The core's refusal to rotate keys before the vault has synced.
bool needs_sync_first(const core::AuthError& error) {
  return error.error.kind == core::ErrorKind::Unavailable && error.error.cause == core::ErrorCause::RekeyNeedsSync;
}

// The typed error is preferred because it carries a kind and a cause; a failure without one is
// wrapped with its message alone.
utils::Failure failure_for_message(const core::AuthFailure& failure) {
  if (failure.auth_error) return utils::failure_of(failure.auth_error->error);
  return utils::failure_of(core::ServiceError{failure.message});
}

}  // namespace

// The order decides which message wins: with "abc" in all three fields the answer is the too-short
// text, because the length is checked before the equality with the current password. An empty
// confirmation passes the first check and is reported as a mismatch.
std::optional<std::string> validate_master_password_change(const app_core::l10n::AppLocalizations& texts,
                                                           const QString& current, const QString& next,
                                                           const QString& confirm) {
  if (current.isEmpty() || next.isEmpty()) return std::string(texts.master_password_change_fill_all());
  if (next != confirm) return std::string(texts.master_password_change_mismatch());
  if (auth::password_length(next) < auth::master_password_min_length)
    return std::string(texts.master_password_change_too_short());
  if (next == current) return std::string(texts.master_password_change_same());
  return std::nullopt;
}

std::string change_failure_message(const app_core::l10n::AppLocalizations& texts, const core::AuthFailure& failure) {
  if (failure.auth_error) {
    if (failure.auth_error->kind == core::AuthErrorKind::InvalidCredentials)
      return std::string(texts.master_password_change_wrong_current());
    if (needs_sync_first(*failure.auth_error)) return std::string(texts.master_password_change_needs_sync());
  }
  return texts.master_password_change_failed(utils::friendly_error(failure_for_message(failure), {{}, &texts}));
}

auth::UnlockNotice change_notice(const app_core::l10n::AppLocalizations& texts,
                                 const std::optional<core::RotationResult>& rotation) {
  if (!rotation) return {std::string(texts.master_password_change_done()), ""};
  std::string message(texts.master_password_change_rotated());
  // Each extra fact adds a paragraph of its own, so a rotation that cleared the recovery key and
  // left sync warnings yields three. The number of warnings does not matter.
  if (rotation->recovery_key_cleared) message.append("\n\n").append(texts.master_password_change_recovery_void());
  if (!rotation->sync_warnings.empty()) message.append("\n\n").append(texts.master_password_change_sync_partial());
  return {std::string(texts.master_password_change_rotated_title()), std::move(message)};
}

MasterPasswordChange::MasterPasswordChange(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                                           Hooks hooks)
    : scope_(scope), texts_(texts), hooks_(std::move(hooks)) {}

MasterPasswordChange::~MasterPasswordChange() { *alive_ = false; }

void MasterPasswordChange::set_error(std::string text) {
  error_ = std::move(text);
  hooks_.changed();
}

void MasterPasswordChange::clear_error() {
  if (!error_) return;
  error_.reset();
  hooks_.changed();
}

void MasterPasswordChange::set_rotate_keys(bool rotate) {
  // Refused while busy because confirmed() reads rotate_ only after the biometric prompt; a switch
  // in between would start a different change from the one submitted.
  if (busy_ || rotate == rotate_) return;
  rotate_ = rotate;
  hooks_.changed();
}

void MasterPasswordChange::submit(const QString& current, const QString& next, const QString& confirm) {
  if (busy_) return;
  if (auto refused = validate_master_password_change(texts_, current, next, confirm)) {
    set_error(std::move(*refused));
    return;
  }
  error_.reset();
  busy_ = true;
  hooks_.changed();
  auto old_password = auth::secret_of(current);
  auto new_password = auth::secret_of(next);
  std::weak_ptr<bool> alive = alive_;
  auth::require_biometric_confirm(scope_, std::string(texts_.settings_change_master_password()))
      .then(nullptr, [this, alive, old_password = std::move(old_password),
                      new_password = std::move(new_password)](core::Task<bool>::Result allowed) mutable {
        // The expiry test has to come first, since hooks_ is a member and is gone together with
        // the object.
        if (alive.expired() || !hooks_.shown()) return;
        // A prompt that failed counts as a refusal, just like an answer of false.
        confirmed(allowed && *allowed, std::move(old_password), std::move(new_password));
      });
}

void MasterPasswordChange::confirmed(bool allowed, base::SecretString current, base::SecretString next) {
  if (!allowed) {
    // Lowered before set_error(), which notifies the dialog; the dialog then sees the error and
    // the released state together.
    busy_ = false;
    set_error(std::string(texts_.vault_auth_cancelled()));
    return;
  }
  working_ = true;
  hooks_.changed();
  // Raised before the service is even looked up, so the early exit below also goes through
  // failed(), which lowers it.
  scope_.set(core::changing_master_password_provider, true);
  auto auth = scope_.read(core::auth_service_provider);
  if (!auth) {
    failed(core::AuthFailure{std::nullopt, auth.error().message});
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The steps after a success run even when the dialog is gone: the vault
  // is locked by then and the notice must still reach the unlock page.
  if (rotate_) {
    (*auth)
        ->change_master_password_and_rotate_keys(next, current)
        .then(nullptr, [this, alive](core::AuthTask<core::RotationResult>::Result result) {
          if (!result) {
            if (!alive.expired()) failed(result.error());
            return;
          }
          if (!alive.expired()) succeeded(std::move(*result));
        });
  } else {
    (*auth)->change_master_password(next, current).then(nullptr, [this, alive](core::AuthTask<void>::Result result) {
      if (!result) {
        if (!alive.expired()) failed(result.error());
        return;
      }
      if (!alive.expired()) succeeded(std::nullopt);
    });
  }
}

void MasterPasswordChange::succeeded(std::optional<core::RotationResult> rotation) {
  auto notice = change_notice(texts_, rotation);
  auto* scope = &scope_;
  auto hooks = hooks_;
  std::weak_ptr<bool> alive = alive_;
  // Works on copies of the scope pointer, the hooks and the notice, never on this object, because
  // the dialog may be destroyed while biometric unlock is being disabled.
  auto finish = [scope, hooks, alive, notice] {
    // The change is over: sync and the vault service must not stay held.
    scope->set(core::changing_master_password_provider, false);
    if (!alive.expired() && hooks.shown() && hooks.close_with(notice)) return;
    // The fallback when the dialog could not be closed with the notice. The notice is stored
    // before the lock, so it is already there for whatever reacts to is_unlocked_provider.
    scope->set(auth::unlock_notice_provider, std::optional<auth::UnlockNotice>(notice));
    scope->set(core::is_unlocked_provider, false);
  };
  // Biometric unlock is turned off before the change is finished. Neither an unreadable service
  // nor a failed disable() holds up the ending.
  auto biometric = scope_.read(core::biometric_service_provider);
  if (!biometric) {
    finish();
    return;
  }
  (*biometric)->disable().then(nullptr, [finish](core::Task<void>::Result) { finish(); });
}

void MasterPasswordChange::failed(const core::AuthFailure& failure) {
  // Cleared even when the dialog is gone, so sync is not held for the rest of the run.
  scope_.set(core::changing_master_password_provider, false);
  if (!hooks_.shown()) return;
  busy_ = false;
  working_ = false;
  set_error(change_failure_message(texts_, failure));
}

}  // namespace vault_ui::settings
