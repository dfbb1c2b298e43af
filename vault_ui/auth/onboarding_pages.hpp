// The two onboarding pages of builds with a fingerprint reader and a system
// autofill: biometric unlock at "/welcome/biometric" and autofill at
// "/welcome/autofill". This desktop build never routes to them (joining
// goes straight to the vault), but both work when shown: the biometric
// page through the platform authenticator, the autofill page through the
// autofill service, which here never turns on.
#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QWidget>

#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/auth_pages.hpp"

namespace app_core::services {
class AutoFillService;
class BiometricService;
}  // namespace app_core::services

namespace vault_ui::auth {

inline constexpr double onboarding_disc_size = 96;
inline constexpr double onboarding_disc_icon = 48;

class OnboardingView {
 public:
  virtual ~OnboardingView() = default;
  virtual void refresh() = 0;
  virtual void toast(const std::string& message) = 0;
  virtual void toast_error(const std::string& message) = 0;
};

// Takes the biometric service from the scope when made.
class BiometricOnboarding final : public QObject {
 public:
  BiometricOnboarding(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                      OnboardingView& view, QObject* parent = nullptr);
  void enable();
  // Onboarding is over and the joined vault is open: on to the vault.
  void finish();
  bool busy() const noexcept { return busy_; }
  std::string method_name() const;

 private:
  void end_busy();
  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::BiometricService> biometric_;
  const app_core::l10n::AppLocalizations& table_;
  OnboardingView& view_;
  bool busy_ = false;
};

// Takes the autofill service from the scope when made.
class AutofillOnboarding final : public QObject {
 public:
  AutofillOnboarding(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table, OnboardingView& view,
                     QObject* parent = nullptr);
  void open_settings();
  void finish();
  // Back in the foreground: reads the autofill state; nothing follows from it here.
  void check_enabled();
  bool busy() const noexcept { return busy_; }

 private:
  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::AutoFillService> auto_fill_;
  const app_core::l10n::AppLocalizations& table_;
  OnboardingView& view_;
  bool busy_ = false;
};

// The shared layout: the disc with its icon, title, subtitle, the card of
// three check rows and the two buttons.
class OnboardingPage : public QWidget, protected OnboardingView {
 public:
  design_system::ZelviButton* primary_button() const noexcept { return primary_; }
  design_system::ZelviButton* skip_button() const noexcept { return skip_; }
  QWidget* disc() const noexcept { return disc_; }

 protected:
  OnboardingPage(const AuthPageContext& context, QWidget* parent);
  struct Texts {
    std::string title, subtitle, check_1, check_2, check_3, primary;
    int primary_share = 1, skip_share = 1;
  };
  void build(design_system::ZelviIcons icon, const Texts& texts, std::function<void()> primary,
             std::function<void()> skip);
  void set_busy(bool busy);
  void toast(const std::string& message) override;
  void toast_error(const std::string& message) override;

  AuthPageContext context_;
  QWidget* disc_ = nullptr;
  design_system::ZelviButton* primary_ = nullptr;
  design_system::ZelviButton* skip_ = nullptr;
};

class EnableBiometricPage final : public OnboardingPage {
 public:
  explicit EnableBiometricPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~EnableBiometricPage() override;
  BiometricOnboarding& controller() noexcept { return *controller_; }

 private:
  void refresh() override;
  std::unique_ptr<BiometricOnboarding> controller_;
};

class EnableAutofillPage final : public OnboardingPage {
 public:
  explicit EnableAutofillPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~EnableAutofillPage() override;
  AutofillOnboarding& controller() noexcept { return *controller_; }

 private:
  void refresh() override;
  std::unique_ptr<AutofillOnboarding> controller_;
};

}  // namespace vault_ui::auth
