#include <QSysInfo>

#include "app_core/services/app_version.hpp"
#include "app_core/services/feedback_service.hpp"
#include "apps/orbalen/main/main_entry.hpp"
#include "captcha/view/tandacheck_dialog.hpp"
#include "vault_ui/settings/about_model.hpp"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <optional>

#include "app_core/net/https_client.hpp"
#include "app_core/services/auto_sync.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/session_credential_store.hpp"
#include "app_core/services/sync_bindings.hpp"
#include "app_core/services/sync_service.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/main/auto_lock_coordinator.hpp"
#include "apps/orbalen/main/carried_roots.hpp"
#include "apps/orbalen/main/error_hooks.hpp"
#include "apps/orbalen/main/ffi_overrides.hpp"
#include "apps/orbalen/main/platform_hooks.hpp"
#include "apps/orbalen/main/platform_services.hpp"
#include "apps/orbalen/main/qa_main.hpp"
#include "apps/orbalen/main/quick_access_entry.hpp"
#include "apps/orbalen/main/request_polling.hpp"
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/main/root_view_reactions.hpp"
#include "apps/orbalen/main/start_up.hpp"
#include "apps/orbalen/main/window_keys.hpp"
#include "apps/orbalen/services/relay_service.hpp"
#include "apps/orbalen/services/system_clipboard_adapter.hpp"
#include "apps/orbalen/shell/app_router.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "base/log.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/vault/home/pending_prefills.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;

namespace {

// Everything the main engine made, for the life of the window.
struct MainEngine : QObject {
  explicit MainEngine(QObject* parent) : QObject(parent) {}
  // First, so it goes last: the bridge's pending replies, dropped when the
  // client goes, can hold the last owner of a service with a timer.
  std::unique_ptr<app_core::time::TimerScheduler> timers = app_core::time::make_system_timers();
  bridge::BridgeClient client;
  std::shared_ptr<bridge::ZelviBridgeApiImpl> api = std::make_shared<bridge::ZelviBridgeApiImpl>(client);
  std::shared_ptr<app_core::net::CurlHttpsClient> http;
  // The relay's device keys and account token: the Secret Service, else memory.
  std::shared_ptr<core::CredentialStore> credentials = core::make_session_credential_store();
  std::unique_ptr<shell::ServiceContainer> container;
  std::shared_ptr<void> clipboard_flag;
  std::unique_ptr<RootReactions> reactions;
  std::vector<state::Subscription> subscriptions;
  std::shared_ptr<void> platform;
};

std::shared_ptr<core::PreferencesStore> open_ui_preferences() {
  auto file = core::default_preferences_file();
  if (!file) {
    base::log_line("[Orbalen] preferences file unknown, keeping them in memory: " + file.error().message);
    return core::PreferencesStore::open(std::filesystem::path("/dev/null/preferences.json"));
  }
  return core::PreferencesStore::open(*file);
}

// The maker's service address: a build setting, none in a build without it.
std::optional<std::string> api_base_url() {
  const auto value = vault_ui::settings::service_api_base_url();
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// The feedback form's captcha (the maker's captcha service) and its
// submission to the maker's feedback endpoint; none without an API base.
std::function<std::optional<vault_ui::settings::FeedbackFormParts>(QWidget&)> feedback_parts(
    state::Scope& scope, app_core::time::TimerScheduler& timers) {
  return [&scope, &timers](QWidget& host) -> std::optional<vault_ui::settings::FeedbackFormParts> {
    auto base = api_base_url();
    if (!base) return std::nullopt;
    vault_ui::settings::FeedbackFormParts parts;
    QPointer<QWidget> guard(&host);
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

// However the program ends (the tray, Ctrl+Q, a signal), an unlocked vault
// is locked first: the core wipes its keys and the local clients hear of
// it before the process goes. The core answers through the event loop,
// which is run here for it a few seconds at most.
void lock_on_quit(state::Scope& scope, QObject& context) {
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context, [&scope] {
    if (!scope.read(core::is_unlocked_provider)) return;
    auto auth = scope.read(core::auth_service_provider);
    if (!auth || !*auth) return;
    auto loop = std::make_shared<QEventLoop>();
    auto done = std::make_shared<bool>(false);
    (*auth)->lock().then(nullptr, [loop, done](core::AuthTask<void>::Result result) {
      base::log_line(result ? std::string("[Orbalen] locked on quit")
                            : "[Orbalen] lock on quit failed: " + result.error().message);
      *done = true;
      loop->quit();
    });
    if (*done) return;
    QTimer::singleShot(5000, loop.get(), [loop] { loop->quit(); });
    loop->exec();
    if (!*done) base::log_line("[Orbalen] lock on quit timed out");
  });
}

std::optional<StartUpFacts> start_up_waiting(MainEngine& engine) {
  StartUpParts parts{
      .api = *engine.api,
      .timers = *engine.timers,
      .init_bridge = [&engine]() -> std::expected<void, std::string> {
        auto bound = engine.client.init(bridge::core_library_name, bridge::generated::content_hash);
        if (!bound) return std::unexpected(bound.error().message());
        return {};
      },
      .open_preferences = open_ui_preferences,
      .trust_roots = [] { trust_bundled_roots(); },
      .install_error_hooks =
          [](std::shared_ptr<CrashReportService> reports) { install_error_hooks(std::move(reports)); },
      .make_crash_reports =
          [&engine](std::shared_ptr<core::PreferencesService> preferences) {
            return make_crash_reports(std::move(preferences), *engine.timers, api_base_url().value_or(""));
          },
  };
  std::optional<StartUpTask::Result> outcome;
  QEventLoop loop;
  run_start_up(std::move(parts)).then(nullptr, [&](StartUpTask::Result result) {
    outcome.emplace(std::move(result));
    loop.quit();
  });
  if (!outcome) loop.exec();
  if (!*outcome) {
    base::log_line("[Orbalen] start-up failed: " + outcome->error().message);
    return std::nullopt;
  }
  return std::move(**outcome);
}

std::vector<state::Override> main_window_bindings(const StartUpFacts& facts, const EngineParts& parts,
                                                  std::shared_ptr<app_core::net::HttpsClient> http) {
  auto bindings = build_ffi_overrides(facts.has_vault, facts.preferences, facts.usage_stats, parts,
                                      {.all_vaults_scope = false, .has_account = facts.has_account});
  const auto& preferences = facts.preferences;
  bindings.push_back(state::override_value(crash_report_service_provider, facts.crash_reports));
  bindings.push_back(favicon_binding(parts.timers));
  bindings.push_back(state::override_build(
      crash_reports_enabled_provider, [preferences](state::Watch&) { return preferences->crash_reports_enabled(); }));
  bindings.push_back(state::override_value(
      app_config_provider,
      std::make_shared<AppConfigNotifier>(api_base_url().value_or(""), preferences, std::move(http), parts.timers)));
  bindings.push_back(state::override_build(announcement_dismissed_id_provider, [preferences](state::Watch&) {
    return preferences->announcement_dismissed_id();
  }));
  for (auto& binding :
       core::sync_and_security_overrides(parts.scope, parts.timers, core::make_inotify_folder_watcher()))
    bindings.push_back(std::move(binding));
  auto slot = parts.scope;
  bindings.push_back(state::override_build(
      shell::app_router_provider, [slot](state::Watch&) { return std::make_shared<shell::AppRouter>(*slot->scope); }));
  bindings.push_back(state::override_build(vault_ui::router::navigator_provider, [slot](state::Watch&) {
    auto router = slot->scope->read(shell::app_router_provider);
    return router ? std::shared_ptr<vault_ui::router::Navigator>(*router) : nullptr;
  }));
  return bindings;
}

}  // namespace

QWidget* main(desktop::ChannelHub& hub, const std::vector<std::string>&, QMainWindow& window) {
  design_system::install_theme(window, design_system::ZelviTheme::light());
  auto* engine = new MainEngine(&window);
  auto facts = start_up_waiting(*engine);
  if (!facts) {
    delete engine;
    return nullptr;
  }
  engine->http = std::make_shared<app_core::net::CurlHttpsClient>();
  auto clipboard = std::make_shared<core::ClipboardSecurityService>(
      std::make_unique<services::SystemClipboardAdapter>(hub), *engine->timers);
  const core::ProcessServices process{facts->preferences, facts->usage_stats, clipboard, nullptr};
  EngineParts parts{.hub = hub,
                    .timers = *engine->timers,
                    .credentials = engine->credentials,
                    .lifecycle = services::qt_lifecycle_source()};
  if (auto base = api_base_url()) {
    parts.make_relay = [engine, base = *base](state::Scope& scope) {
      return std::make_shared<services::RelayService>(services::RelayDependencies{
          *engine->api, *engine->http, *engine->credentials, scope, *engine->timers, base + "/api", package_version(),
          [&scope] { return scope.read(core::locale_provider) == core::AppLocale::Zh; }});
    };
  }
  auto* seed = new PanelSeed(engine);
  seed->process = process;
  seed->api = engine->api;
  seed->timers = engine->timers.get();
  seed->credentials = engine->credentials;
  seed->make_relay = parts.make_relay;
  engine->container = std::make_unique<shell::ServiceContainer>(
      shell::Engine::MainWindow, shell::EngineOptions{facts->has_vault, facts->has_account, false}, process,
      engine->api, main_window_bindings(*facts, parts, engine->http));
  auto& scope = engine->container->scope();
  parts.scope->scope = &scope;
  core::bind_item_list(scope);
  engine->subscriptions.push_back(core::bind_sync_flags(scope));
  engine->subscriptions.push_back(vault_ui::vault::home::clear_pending_prefills_on_lock(scope));
  engine->clipboard_flag = core::bind_sensitive_clipboard_flag(scope, clipboard);

  CoordinatorHooks hooks;
  engine->platform = install_platform_hooks(hooks, scope, hub, *engine->timers, *engine->api, facts->preferences);
  hooks.subscribe_resume = [engine](std::function<void()> on_resume) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, engine, [on_resume](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) on_resume();
    });
  };
  auto presenter = std::make_shared<DialogRequestPresenter>(nullptr, scope, *engine->timers);
  auto poller = std::make_shared<RequestPoller>(*engine->api, scope, presenter, *engine->timers);
  hooks.poll_requests = [poller] { poller->tick(); };
  auto* root = new RootView(scope, *engine->timers);
  root->set_channel_hub(&hub);
  vault_ui::settings::bind_app_config(scope, [&scope]() -> std::shared_ptr<AppConfigNotifier> {
    auto notifier = scope.read(app_config_provider);
    return notifier ? *notifier : nullptr;
  }());
  root->set_feedback_parts(feedback_parts(scope, *engine->timers));
  new WindowKeys(*root, scope, &hub, root->zoom());
  QPointer<RootView> root_guard(root);
  engine->reactions = std::make_unique<RootReactions>(RootReactionParts{
      .scope = scope,
      .api = engine->api,
      .hub = hub,
      .timers = *engine->timers,
      .context = [root_guard]() -> std::optional<RootContext> {
        return root_guard ? root_guard->root_context() : std::nullopt;
      },
      .dialogs = std::make_shared<StandardAfterUnlockDialogs>(scope, engine->timers->clock()),
      .location = [&scope]() -> std::string {
        auto router = scope.read(shell::app_router_provider);
        if (!router || !(*router)->current()) return {};
        return (*router)->current()->path;
      },
  });
  engine->reactions->fill(hooks);
  vault_ui::auth::load_biometric_method(hub, scope, engine);
  engine->reactions->attach();
  auto* coordinator =
      new AutoLockCoordinator(scope, hub, *engine->timers, parts.prompt_texts, std::move(hooks), root, &window);
  presenter->set_root(root);
  poller->set_view(coordinator);
  // The engine goes last: after the coordinator's timers and the root view.
  engine->setParent(coordinator);
  lock_on_quit(scope, *engine);
  root->set_system_dark_query(desktop_prefers_dark);
  return coordinator;
}

QWidget* qa_main(desktop::ChannelHub& hub, QWidget& panel) { return quick_access_main(hub, panel); }

}  // namespace apps::orbalen
