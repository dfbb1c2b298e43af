// What the onboarding and unlock pages are built with, and the one place
// that makes the page of a sign-in route.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace vault_ui::auth {

struct AuthPageContext {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  // The window's toasts; none: the page shows none.
  design_system::ToastManager* toasts = nullptr;
  // The host's channels, for the window-size requests; none: the window
  // keeps its size.
  platform::desktop::ChannelHub* hub = nullptr;
  design_system::Scale scale{};
  // The value the navigation carried to the page (the join page's preset
  // method, the kit page's note that an old kit exists).
  std::optional<std::string> extra{};
};

struct AuthPage {
  QWidget* widget = nullptr;
  bool framed = true;  // shown inside AuthScaffold
};

// The page of the route named `route_name` ("unlock", "create", "welcome",
// "restore", "intro", "kit", "bootstrap", "biometric", "autofill"); none for a route whose page lives elsewhere. Pages
// take their colours when built, so `parent` should already be themed.
AuthPage make_auth_page(std::string_view route_name, const AuthPageContext& context, QWidget* parent);

}  // namespace vault_ui::auth
