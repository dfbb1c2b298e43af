// The change of the master password, apart from its dialog: the checks of
// the three fields, the presence confirmation, the change (optionally with
// new keys), the notice for the unlock page, and the messages of the
// failures. A successful change always ends with the vault locked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "app_core/services/auth_service.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/unlock_controller.hpp"

namespace vault_ui::settings {

// The first check that fails, in order: a field missing, the two new
// passwords differ, the new one is shorter than 12, it equals the old one.
std::optional<std::string> validate_master_password_change(const app_core::l10n::AppLocalizations& texts,
                                                           const QString& current, const QString& next,
                                                           const QString& confirm);

// What the error line says for a failed change.
std::string change_failure_message(const app_core::l10n::AppLocalizations& texts,
                                   const app_core::services::AuthFailure& failure);

// The notice the unlock page shows; with a rotation, its paragraphs.
auth::UnlockNotice change_notice(const app_core::l10n::AppLocalizations& texts,
                                 const std::optional<app_core::services::RotationResult>& rotation);

class MasterPasswordChange {
 public:
  struct Hooks {
    std::function<void()> changed = [] {};  // the state below changed
    std::function<bool()> shown = [] { return true; };
    // Closes the dialog with the notice; false when it is not the current
    // route any more (the change then locks by itself).
    std::function<bool(const auth::UnlockNotice&)> close_with = [](const auth::UnlockNotice&) { return false; };
  };

  MasterPasswordChange(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts, Hooks hooks);
  ~MasterPasswordChange();
  MasterPasswordChange(const MasterPasswordChange&) = delete;
  MasterPasswordChange& operator=(const MasterPasswordChange&) = delete;

  void submit(const QString& current, const QString& next, const QString& confirm);
  void clear_error();
  void set_rotate_keys(bool rotate);

  const std::optional<std::string>& error() const noexcept { return error_; }
  bool busy() const noexcept { return busy_; }
  bool working() const noexcept { return working_; }
  bool rotate_keys() const noexcept { return rotate_; }
  // The back key and other close requests are ignored while busy.
  bool may_close() const noexcept { return !busy_; }

 private:
  void confirmed(bool allowed, base::SecretString current, base::SecretString next);
  void succeeded(std::optional<app_core::services::RotationResult> rotation);
  void failed(const app_core::services::AuthFailure& failure);
  void set_error(std::string text);

  app_core::state::Scope& scope_;
  const app_core::l10n::AppLocalizations& texts_;
  Hooks hooks_;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool working_ = false;
  bool rotate_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vault_ui::settings
