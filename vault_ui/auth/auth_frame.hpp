// The shared pieces of the onboarding and unlock pages: the full-window
// frame with its background and back button, the logo, the check row, the
// window-size requests to the host, the biometric method's name in texts,
// and the biometric confirmation before a sensitive action.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/painting.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace vault_ui::auth {

inline constexpr int auth_content_max_width = 540;
inline constexpr int auth_padding = 32;
inline constexpr int auth_padding_top_with_back = 60;
inline constexpr int auth_back_button_size = 36;
inline constexpr int auth_back_button_inset = 12;

// The square back button: a 1-pixel separator border and a left chevron.
class AuthBackButton final : public QAbstractButton {
 public:
  AuthBackButton(const QString& label, const design_system::Scale& scale, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::Scale scale_;
};

// The frame of every onboarding and unlock page: the radial background and
// the welcome glows; the content at most 540 wide, centred in a vertical
// scroll view, with 32 around it (60 above while a back button shows); the
// back button at 12, 12 when `on_back` is given (the page can be popped).
class AuthScaffold final : public QWidget {
 public:
  AuthScaffold(QWidget* content, const app_core::l10n::AppLocalizations& table, std::function<void()> on_back = {},
               const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  QWidget* content() const noexcept { return content_; }
  AuthBackButton* back_button() const noexcept { return back_; }
  QScrollArea* scroll_area() const noexcept { return scroll_; }
  int top_padding() const noexcept;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_;
  QScrollArea* scroll_ = nullptr;
  AuthBackButton* back_ = nullptr;
  design_system::Scale scale_;
  design_system::CachedPicture backdrop_;
};

// The product logo in a rounded square of `size` logical pixels.
class OrbalenLogo final : public QWidget {
 public:
  explicit OrbalenLogo(double size, const design_system::Scale& scale = design_system::Scale(),
                       QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  design_system::Scale scale_;
};

// A check icon in the success colour and the text beside it.
QWidget* make_check_row(const QString& text, const design_system::Scale& scale = design_system::Scale(),
                        QWidget* parent = nullptr);

// Asks the host for the compact sign-in window ("auth") or the vault size
// ("vault"); a missing or failing host leaves the window as it is.
struct AuthWindowMode {
  static void set(platform::desktop::ChannelHub& hub, const QString& mode, std::function<void()> done = {});
  static void enter_tall(platform::desktop::ChannelHub& hub) { set(hub, QStringLiteral("vault")); }
  // A page that entered the tall mode leaves it when the vault stayed locked.
  static void leave_tall(platform::desktop::ChannelHub& hub, std::optional<bool> stay_tall = std::nullopt) {
    if (stay_tall != true) set(hub, QStringLiteral("auth"));
  }
};

// How this device checks the user's presence for biometric unlock.
enum class BiometricMethod { Fingerprint, SystemAuthentication };

extern const app_core::state::StateProvider<BiometricMethod> biometric_method_provider;

// Asks the host which check its authenticator makes ("kind" on the
// biometric key channel: "fingerprint" or "system") and stores the answer;
// anything else leaves the provider as it is. Nothing is stored once
// `guard` (an object that lives no longer than the scope) is gone.
void load_biometric_method(platform::desktop::ChannelHub& hub, app_core::state::Scope& scope, QObject* guard);

// "Fingerprint" with fprintd, "System authentication" with polkit, in the UI language.
std::string biometric_method_display_name(const app_core::l10n::AppLocalizations& table, BiometricMethod method);

template <class Build>
auto bio_text(const app_core::l10n::AppLocalizations& table, BiometricMethod method, Build&& build) {
  return std::forward<Build>(build)(biometric_method_display_name(table, method));
}

// True when the action may go on: at once when biometric unlock is not
// available or not on for this vault, else the system prompt's answer.
app_core::services::Task<bool> require_biometric_confirm(app_core::state::Scope& scope, const std::string& reason);

}  // namespace vault_ui::auth
