#include "vault_ui/auth/auth_pages.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "app_core/services/auto_lock_service.hpp"
#include "vault_ui/auth/bootstrap_page.hpp"
#include "vault_ui/auth/create_page.hpp"
#include "vault_ui/auth/emergency_kit_page.hpp"
#include "vault_ui/auth/intro_page.hpp"
#include "vault_ui/auth/onboarding_pages.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/auth/welcome_pages.hpp"
#include "vault_ui/settings/lan_pairing.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/system_setup_page.hpp"

namespace vault_ui::auth {

namespace {

namespace core = app_core::services;

// Joining from a nearby computer uses the sync settings' own dialogs: the
// nearby computers with their code, and a pairing code read from the
// clipboard or a picture.
void wire_join_sources(BootstrapPage& page, const AuthPageContext& context) {
  QPointer<BootstrapPage> guard(&page);
  auto* scope = context.scope;
  const auto* table = context.table;
  const auto scale = context.scale;
  page.set_nearby_source([guard, scope, table, scale] {
    app_core::async::Promise<std::optional<core::LanPaired>, std::monostate> promise;
    auto sync = scope->read(core::sync_service_provider);
    if (!guard || !sync || !*sync) {
      promise.complete(std::nullopt);
      return promise.future();
    }
    const settings::DialogContext dialogs{guard->window(), scope, table, nullptr, scale};
    (void)settings::show_nearby_devices(dialogs, *sync)
        .then(nullptr, [promise](core::Task<settings::NearbyResult>::Result picked) mutable {
          promise.complete(picked ? std::move(*picked) : std::nullopt);
        });
    return promise.future();
  });
  auto* toasts = context.toasts;
  page.set_scan_source([guard, scope, table, toasts] {
    settings::QrScanHooks hooks;
    hooks.texts = table;
    hooks.clipboard_text = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    hooks.still_shown = [guard] { return !guard.isNull(); };
    hooks.choose_image = [guard, scope, table] {
      core::AutoLockService* auto_lock = nullptr;
      if (auto held = scope->read(core::auto_lock_service_provider)) auto_lock = held->get();
      return settings::choose_qr_image(guard.data(), *table, auto_lock);
    };
    hooks.warn = [toasts](const std::string& text) {
      if (!toasts) return;
      design_system::ToastOptions options;
      options.tone = design_system::ToastTone::warning;
      options.icon = design_system::ZelviIcons::alert;
      toasts->show(QString::fromStdString(text), std::move(options));
    };
    app_core::async::Promise<std::optional<settings::LanPairingPayload>, std::monostate> promise;
    (void)settings::scan_qr_payload(std::move(hooks))
        .then(nullptr, [promise](core::Task<std::optional<settings::LanPairingPayload>>::Result read) mutable {
          promise.complete(read ? std::move(*read) : std::nullopt);
        });
    return promise.future();
  });
}

}  // namespace

AuthPage make_auth_page(std::string_view route_name, const AuthPageContext& context, QWidget* parent) {
  if (context.scope == nullptr || context.timers == nullptr || context.table == nullptr) return {};
  if (route_name == "unlock") return {new UnlockPage(context, parent)};
  if (route_name == "create") return {new CreateMasterPasswordPage(context, parent)};
  if (route_name == "welcome") return {new WelcomePage(context, parent)};
  if (route_name == "restore") return {new RestoreAccountPage(context, parent)};
  if (route_name == "intro") return {new IntroPage(context, parent), false};
  if (route_name == "kit") return {new EmergencyKitPage(context, parent)};
  if (route_name == "bootstrap") {
    auto* page = new BootstrapPage(context, parent);
    wire_join_sources(*page, context);
    return {page};
  }
  if (route_name == "biometric") return {new EnableBiometricPage(context, parent)};
  if (route_name == "autofill") return {new EnableAutofillPage(context, parent)};
  if (route_name == "welcome-macos-setup") {
    std::shared_ptr<utils::ToastPresenter> toasts;
    if (context.toasts != nullptr) toasts = std::make_shared<utils::ToastManagerPresenter>(*context.toasts);
    return {new settings::SystemSetupPage(
        {.scope = context.scope, .toasts = nullptr, .scale = context.scale, .owned_toasts = std::move(toasts)}, true,
        parent)};
  }
  return {};
}

}  // namespace vault_ui::auth
