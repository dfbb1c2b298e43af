/*
 * Adds the main window's own bindings behind the shared core list and makes the factories for the
 * approval relay and the feedback form. Much of what it returns is closures that run later and
 * reach the scope through a shared slot, which the window's start fills once the container exists.
 * Without a service address the relay factory is empty and the feedback parts are none, while the
 * app config is still made, with an empty address.
 */
#include <QPointer>
#include <QSysInfo>

#include "app_core/services/app_version.hpp"
#include "app_core/services/auto_sync.hpp"
#include "app_core/services/feedback_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/sync_bindings.hpp"
#include "app_core/services/sync_service.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/main/main_engine.hpp"
#include "apps/orbalen/main/platform_services.hpp"
#include "apps/orbalen/services/relay_service.hpp"
#include "apps/orbalen/shell/app_router.hpp"
#include "captcha/view/tandacheck_dialog.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace state = app_core::state;

std::function<std::shared_ptr<core::RemoteApprovalService>(state::Scope&)> relay_factory(MainEngine& engine) {
  auto base = maker_api_base();
  if (!base) return {};
  // The engine is held by pointer and its http client is dereferenced only when the factory runs,
  // so the engine must outlive the factory and have that client set before the first call.
  return [engine = &engine, base = *base](state::Scope& scope) {
    return std::make_shared<services::RelayService>(services::RelayDependencies{
        *engine->api, *engine->http, *engine->credentials, scope, *engine->timers, base + "/api", package_version(),
        [&scope] { return scope.read(core::locale_provider) == core::AppLocale::Zh; }});
  };
}

std::vector<state::Override> main_window_bindings(const StartUpFacts& facts, const EngineParts& parts,
                                                  std::shared_ptr<app_core::net::HttpsClient> http) {
  auto bindings = build_ffi_overrides(facts.has_vault, facts.preferences, facts.usage_stats, parts,
                                      {.all_vaults_scope = false, .has_account = facts.has_account});
  // An alias here, but the closures below capture it by value, which copies the shared pointer, so
  // they stay valid after the caller's facts are gone.
  const auto& preferences = facts.preferences;
  bindings.push_back(state::override_value(crash_report_service_provider, facts.crash_reports));
  bindings.push_back(favicon_binding(parts.timers));
  bindings.push_back(state::override_build(
      crash_reports_enabled_provider, [preferences](state::Watch&) { return preferences->crash_reports_enabled(); }));
  bindings.push_back(state::override_value(
      app_config_provider,
      std::make_shared<AppConfigNotifier>(maker_api_base().value_or(""), preferences, std::move(http), parts.timers)));
  bindings.push_back(state::override_build(announcement_dismissed_id_provider, [preferences](state::Watch&) {
    return preferences->announcement_dismissed_id();
  }));
  for (auto& binding :
       core::sync_and_security_overrides(parts.scope, parts.timers, core::make_inotify_folder_watcher()))
    bindings.push_back(std::move(binding));
  // Copies the shared slot, not the scope pointer in it, which is not filled yet at this point.
  // The two builders below look into it when they run, so neither provider may be read before the
  // slot is filled.
  auto slot = parts.scope;
  bindings.push_back(state::override_build(
      shell::app_router_provider, [slot](state::Watch&) { return std::make_shared<shell::AppRouter>(*slot->scope); }));
  bindings.push_back(state::override_build(vault_ui::router::navigator_provider, [slot](state::Watch&) {
    auto router = slot->scope->read(shell::app_router_provider);
    return router ? std::shared_ptr<vault_ui::router::Navigator>(*router) : nullptr;
  }));
  return bindings;
}

// The feedback form's captcha (the maker's captcha service) and its
// submission to the maker's feedback endpoint.
std::function<std::optional<vault_ui::settings::FeedbackFormParts>(QWidget&)> feedback_parts(
    state::Scope& scope, app_core::time::TimerScheduler& timers) {
  return [&scope, &timers](QWidget& host) -> std::optional<vault_ui::settings::FeedbackFormParts> {
    auto base = maker_api_base();
    if (!base) return std::nullopt;
    vault_ui::settings::FeedbackFormParts parts;
    QPointer<QWidget> guard(&host);
    // The host can be gone by the time the captcha is asked for. The guard is then null and the
    // reply is ready at once without a token, instead of a dialog over a dead widget.
    parts.captcha = [guard, &scope, &timers]() {
      if (!guard) return captcha::PassTokenFuture::ready(std::optional<std::string>());
      return captcha::solve_with_tandacheck(*guard, scope.read(core::locale_provider), captcha::TandacheckSettings{},
                                            timers);
    };
    core::FeedbackOptions options;
    options.api_base = *base;
    auto service = std::make_shared<core::FeedbackService>(std::move(options));
    parts.submit = [service](core::FeedbackRequest request) { return service->submit(std::move(request)); };
    parts.app_version = core::build_app_version();
    parts.os_version = QSysInfo::prettyProductName().toStdString();
    return parts;
  };
}

}  // namespace apps::orbalen
