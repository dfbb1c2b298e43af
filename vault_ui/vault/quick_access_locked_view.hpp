// The quick-access panel's locked card: logo and name, the grant active on
// this computer, the waking client's request with the relayed status, the
// master-password field with its unlock button, and the biometric button.
// The rules it follows live in quick_access_locked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QRectF>
#include <QVariant>
#include <QWidget>

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"

class QLabel;
class QLineEdit;

namespace design_system {
class ZelviInput;
class TextController;
}  // namespace design_system

namespace app_core::services {
class AuthService;
}  // namespace app_core::services

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::utils {
class ToastPresenter;
}

namespace vault_ui::vault {
class ActiveGrantLine;
}

namespace vault_ui::vault::quick_access {

class QaUnlockButton;
class QaFingerprintButton;

inline constexpr double locked_card_width = 560;
inline constexpr double locked_card_radius = 16;
// Room around the card for its drop shadow.
inline constexpr double locked_shadow_margin = 12;
inline constexpr double locked_logo_size = 72;
inline constexpr double unlock_button_size = 32;
inline constexpr double unlock_button_radius = 8;
inline constexpr double fingerprint_button_size = 44;

struct QaLockedDeps {
  // "idleSeconds" on the host's idle channel: its answer as it came.
  std::function<app_core::services::Task<QVariant>()> idle_seconds;
  // Pops the panel's route, which closes the panel.
  std::function<void()> close;
  utils::ToastPresenter* toasts = nullptr;
};

// Takes the auth and biometric services from the scope when made.
class QaLockedView final : public QWidget {
 public:
  QaLockedView(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
               const app_core::l10n::AppLocalizations& texts, QaLockedDeps deps,
               const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  ~QaLockedView() override;

  // After an unlock here, with the unlocked cell already set.
  std::function<void()> on_unlocked;

  void unlock();
  void biometric_unlock();
  // Once per opening, after the first frame.
  void maybe_auto_biometric();
  void tap_fingerprint();

  QLineEdit* password_field() const;
  // The card inside the shadow's margin.
  QRectF card_rect() const;
  const std::optional<std::string>& error_text() const noexcept { return error_; }
  bool unlocking() const noexcept { return unlocking_; }
  bool away_at_wake() const noexcept { return away_; }
  QString wake_text() const;
  QString status_text() const;
  // The caption under the biometric button, or without one.
  QString caption_text() const;
  bool offers_biometric() const;
  QWidget* unlock_button() const;
  QWidget* fingerprint_button() const;
  ActiveGrantLine* grant_line() const noexcept { return grant_line_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void focus_password();
  void unlocked_here();
  void stay_locked();
  void close_after_settled();
  std::string biometric_name() const;
  std::optional<app_core::services::BiometricCapability> capability() const;

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::AuthService> auth_;
  std::shared_ptr<app_core::services::BiometricService> biometric_;
  app_core::time::TimerScheduler& timers_;
  const app_core::l10n::AppLocalizations& texts_;
  QaLockedDeps deps_;
  design_system::Scale scale_;
  std::vector<app_core::state::Subscription> subscriptions_;
  std::optional<app_core::time::TimerId> settled_close_;

  design_system::TextController* password_ = nullptr;
  design_system::ZelviInput* input_ = nullptr;
  ActiveGrantLine* grant_line_ = nullptr;
  QWidget* wake_row_ = nullptr;
  QLabel* wake_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  QLabel* error_label_ = nullptr;
  QaUnlockButton* unlock_button_ = nullptr;
  QaFingerprintButton* fingerprint_ = nullptr;
  QLabel* caption_ = nullptr;

  std::optional<std::string> error_;
  bool unlocking_ = false;
  bool away_ = false;
  bool input_error_shown_ = false;
};

}  // namespace vault_ui::vault::quick_access
