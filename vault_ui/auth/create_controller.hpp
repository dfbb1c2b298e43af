// The create-master-password page's rules apart from its widgets: the
// debounced strength check that only trusts a score of the text it was
// computed for, the checks before creating, the confirmation and the
// creation of the account and its first vault.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace app_core::services {
class AuthService;
class PasswordGeneratorService;
}  // namespace app_core::services

namespace vault_ui::auth {

inline constexpr std::chrono::milliseconds strength_debounce{300};

// The score without the core's estimate: by length, and between 12 and 19
// characters by how many of lower case, upper case, digits and other
// characters occur.
int fallback_score(const QString& text) noexcept;
// "" for an empty field, "Evaluating…" for -1, else the band's name.
std::string strength_label(const app_core::l10n::AppLocalizations& table, bool field_empty, int score);

class CreateView {
 public:
  virtual ~CreateView() = default;
  virtual void refresh() = 0;
  virtual design_system::ConfirmFuture confirm_create() = 0;
  virtual void clear_fields() = 0;
};

// Takes the auth and password-generator services from the scope when made.
class CreateController final : public QObject {
 public:
  CreateController(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                   const app_core::l10n::AppLocalizations& table, CreateView& view, QObject* parent = nullptr);

  void password_changed(const QString& text);
  // A change of the confirmation or the hint.
  void other_field_changed();
  void next(const QString& password, const QString& confirmation, const QString& hint);

  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }
  // The last finished evaluation's score, -1 while none is known.
  int score() const noexcept { return score_; }
  // The score the checks judge `password` by: the last one while the field
  // has not changed since it was computed, else the fallback.
  int score_to_judge(const QString& password) const;
  bool evaluation_pending() const noexcept { return debounce_.is_active(); }

 private:
  void evaluate(const QString& text);
  void create(const QString& password, const QString& hint);
  void set_error(std::optional<std::string> error);

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::AuthService> auth_;
  std::shared_ptr<app_core::services::PasswordGeneratorService> generator_;
  const app_core::l10n::AppLocalizations& table_;
  CreateView& view_;
  app_core::time::Timer debounce_;
  bool busy_ = false;
  std::optional<std::string> error_;
  int score_ = -1;
  std::uint64_t evaluation_ = 0;
  // Each change of the password field counts up; a score belongs to the
  // change it was computed after, so no copy of the text is kept.
  std::uint64_t edit_ = 0;
  std::uint64_t scored_edit_ = 0;
  // An account (with its recovery key) existed when the page opened: the
  // kit page must not replace that key unasked.
  bool had_account_ = false;
};

}  // namespace vault_ui::auth
