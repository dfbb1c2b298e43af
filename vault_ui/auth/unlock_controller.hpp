// The unlock page's rules apart from its widgets: the password and
// biometric unlock, the automatic biometric prompt once per run, the
// master-password check-in, the hint after a failed attempt, the notices
// and the recovery-key reset with its last-resort erase.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app_core/services/biometric_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/auth_frame.hpp"

namespace app_core::services {
class AuthService;
class PreferencesService;
class VaultInfoService;
}  // namespace app_core::services

namespace vault_ui::auth {

// A notice another part of the app leaves for the next unlock (the
// master-password change stores its result here before it locks).
struct UnlockNotice {
  std::string title;
  std::string message;
  friend bool operator==(const UnlockNotice&, const UnlockNotice&) = default;
};
extern const app_core::state::StateProvider<std::optional<UnlockNotice>> unlock_notice_provider;

extern const app_core::state::AsyncProvider<app_core::services::BiometricCapability, app_core::services::ServiceError>
    biometric_capability_provider;

// Set at the first automatic biometric attempt of the run and never
// cleared, so the prompt opens by itself at most once however often the
// unlock page shows.
extern const app_core::state::StateProvider<bool> auto_biometric_tried_provider;

inline constexpr std::chrono::milliseconds auto_biometric_delay{250};
inline constexpr std::chrono::milliseconds shake_duration{450};
inline constexpr int master_password_min_length = 12;

// The field group's horizontal offset at t (0..1) of the shake: two and a
// half swings whose width falls from 9 to 0.
double shake_offset(double t) noexcept;

// A password's length as the rules count it (UTF-16 code units).
inline int password_length(const QString& text) noexcept { return static_cast<int>(text.size()); }
// The field's text for a service, in a wiping string.
base::SecretString secret_of(const QString& text);

enum class RecoveryOutcome { closed, reset, erased };
using RecoveryFuture = app_core::async::Future<RecoveryOutcome, std::monostate>;

// What the unlock rules ask of the page that shows them.
class UnlockView {
 public:
  virtual ~UnlockView() = default;
  virtual QString password_text() const = 0;
  virtual void clear_password() = 0;
  virtual void focus_password() = 0;
  virtual void shake() = 0;
  virtual void refresh() = 0;
  virtual void toast(const std::string& message, design_system::ToastTone tone, design_system::ZelviIcons icon) = 0;
  virtual RecoveryFuture open_recovery_dialog() = 0;
};

enum class BiometricArea { none, due_text, button };

struct NoticeCard {
  design_system::HintTone tone = design_system::HintTone::info;
  design_system::ZelviIcons icon = design_system::ZelviIcons::info;
  std::string title;
  std::string message;
  friend bool operator==(const NoticeCard&, const NoticeCard&) = default;
};

// Takes the auth, biometric, vault-information and preferences services
// from the scope when made (a scope without them ends the program there).
class UnlockController final : public QObject {
 public:
  UnlockController(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                   const app_core::l10n::AppLocalizations& table, UnlockView& view, QObject* parent = nullptr);

  // At creation: loads the hint.
  void start();
  // After the page's first frame: the check-in, then the automatic prompt.
  void after_first_frame();

  void unlock();
  void biometric_unlock();
  void tap_biometric_button();
  void show_recovery_dialog();
  // A keystroke or a tap in the field hides the bubble.
  void password_edited();

  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }
  int failed_attempts() const noexcept { return failed_attempts_; }
  bool bubble_shown() const noexcept { return bubble_visible_ && hint_.has_value(); }
  const std::optional<std::string>& hint() const noexcept { return hint_; }
  bool master_password_due() const noexcept { return due_; }
  bool shows_recovery_link() const noexcept { return failed_attempts_ >= 2; }
  bool auto_attempt_running() const noexcept { return auto_running_; }

  std::optional<app_core::services::BiometricCapability> capability() const;
  BiometricArea biometric_area() const;
  // Accent when a tap can unlock: switched on for the vault and its key held.
  bool biometric_button_active() const;
  std::string biometric_name() const;
  std::optional<NoticeCard> notice() const;

 private:
  void load_hint();
  void check_master_password_due();
  void maybe_auto_biometric();
  void auto_biometric_now();
  void with_capability(std::function<void(const std::optional<app_core::services::BiometricCapability>&)> next);
  void focus_password();
  static void enter(app_core::state::Scope& scope, const QPointer<UnlockController>& self);
  void stay_locked();
  void set_error(std::optional<std::string> error);
  void changed();

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::AuthService> auth_;
  std::shared_ptr<app_core::services::BiometricService> biometric_;
  std::shared_ptr<app_core::services::VaultInfoService> info_;
  std::shared_ptr<app_core::services::PreferencesService> preferences_;
  app_core::time::TimerScheduler& timers_;
  const app_core::l10n::AppLocalizations& table_;
  UnlockView& view_;
  app_core::time::Timer auto_timer_;
  std::vector<app_core::state::Subscription> subscriptions_;
  std::vector<std::function<void(const std::optional<app_core::services::BiometricCapability>&)>> capability_waiters_;
  bool busy_ = false;
  std::optional<std::string> error_;
  int failed_attempts_ = 0;
  bool bubble_visible_ = false;
  std::optional<std::string> hint_;
  bool auto_running_ = false;
  bool due_ = false;
};

// What the recovery dialog asks of the dialog that shows it.
class RecoveryView {
 public:
  virtual ~RecoveryView() = default;
  virtual void close_with(RecoveryOutcome outcome) = 0;
  virtual void refresh() = 0;
  virtual design_system::ConfirmFuture confirm_erase() = 0;
};

// Erasing this device's account and vaults: after the core has done it the
// account, vault and unlocked states turn false whether or not the screen
// that asked is still shown; `shown` then decides whether `done` runs.
// A failure goes to `failed` while the screen is shown.
void erase_local_data(app_core::services::VaultInfoService& info, app_core::state::Scope& scope,
                      QPointer<QObject> shown, std::function<void()> done,
                      std::function<void(const app_core::services::ServiceError&)> failed);

// Takes the vault-information service from the scope when made.
class RecoveryResetController final : public QObject {
 public:
  RecoveryResetController(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                          RecoveryView& view, QObject* parent = nullptr);

  void submit(const QString& recovery_key, const QString& new_password, const QString& confirmation);
  void erase_local();

  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }

 private:
  void fail(const app_core::services::ServiceError& error);
  void finish();

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::VaultInfoService> info_;
  const app_core::l10n::AppLocalizations& table_;
  RecoveryView& view_;
  bool busy_ = false;
  std::optional<std::string> error_;
};

}  // namespace vault_ui::auth
