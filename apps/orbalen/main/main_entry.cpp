/*
 * Starts the main engine and joins its parts into the widget the window shows. The start-up facts
 * come first, then the services and the container with its scope, then the hooks, the root view
 * and last the coordinator that takes the hooks over. Several parts need each other, so some are
 * made early and completed later: the scope slot, the panel's seed and the request presenter. Most
 * parts hold plain references to the engine's timers, scope or api, so the order of making and of
 * ownership matters.
 */
#include "apps/orbalen/main/main_entry.hpp"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/sync_bindings.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/main/attention_watch.hpp"
#include "apps/orbalen/main/auto_lock_coordinator.hpp"
#include "apps/orbalen/main/main_engine.hpp"
#include "apps/orbalen/main/platform_hooks.hpp"
#include "apps/orbalen/main/platform_services.hpp"
#include "apps/orbalen/main/qa_main.hpp"
#include "apps/orbalen/main/quick_access_entry.hpp"
#include "apps/orbalen/main/request_polling.hpp"
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/main/window_keys.hpp"
#include "apps/orbalen/services/system_clipboard_adapter.hpp"
#include "apps/orbalen/shell/app_router.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/vault/home/pending_prefills.hpp"
#include "vault_ui/vault/home/taken_back_notice.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;

namespace {

EngineParts main_engine_parts(desktop::ChannelHub& hub, MainEngine& engine) {
  // Members left out keep their defaults: a fresh scope slot and prompt-text holder, shared by
  // every later copy of the parts, and no ready relay or notification bus.
  return {.hub = hub,
          .timers = *engine.timers,
          .make_relay = relay_factory(engine),
          .credentials = engine.credentials,
          .lifecycle = services::qt_lifecycle_source()};
}

// The quick-access panel, opened later in this process, starts from what
// the main engine already holds.
PanelSeed& seed_quick_access_panel(MainEngine& engine, const core::ProcessServices& process, const EngineParts& parts) {
  // Filled before the container exists, so the favicon service is still missing; main() adds it
  // once there is a scope. The timers are a plain pointer into the engine, which must outlive its
  // use.
  auto* seed = new PanelSeed(&engine);
  seed->process = process;
  seed->api = engine.api;
  seed->timers = engine.timers.get();
  seed->credentials = engine.credentials;
  seed->make_relay = parts.make_relay;
  return *seed;
}

// The window's service container, its scope bound to the list, the sync
// flags, the prefills and the sensitive clipboard.
state::Scope& open_container(MainEngine& engine, const StartUpFacts& facts, const core::ProcessServices& process,
                             EngineParts& parts) {
  // The bindings are built before this scope exists and hold only the shared slot. Filling the
  // slot right after the construction completes them, so nothing may read a slot-based provider
  // until then.
  engine.container = std::make_unique<shell::ServiceContainer>(
      shell::Engine::MainWindow, shell::EngineOptions{facts.has_vault, facts.has_account, false}, process, engine.api,
      main_window_bindings(facts, parts, engine.http));
  auto& scope = engine.container->scope();
  parts.scope->scope = &scope;
  core::bind_item_list(scope);
  // The engine keeps the subscriptions, since dropping one would end it. They are declared after
  // the container there, so they are destroyed before the scope they watch.
  engine.subscriptions.push_back(core::bind_sync_flags(scope));
  engine.subscriptions.push_back(vault_ui::vault::home::clear_pending_prefills_on_lock(scope));
  engine.subscriptions.push_back(vault_ui::vault::home::forget_taken_back_notices_on_lock(scope));
  engine.clipboard_flag = core::bind_sensitive_clipboard_flag(scope, process.clipboard);
  return scope;
}

// The coordinator resumes when the application becomes active again.
void subscribe_resume(CoordinatorHooks& hooks, MainEngine& engine) {
  hooks.subscribe_resume = [engine = &engine](std::function<void()> on_resume) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    // The engine is the context object, so the connection ends with it and the callback cannot run
    // later. Changes to states other than active are ignored.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, engine, [on_resume](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) on_resume();
    });
  };
}

RootView* make_root_view(MainEngine& engine, state::Scope& scope, desktop::ChannelHub& hub) {
  auto* root = new RootView(scope, *engine.timers);
  root->set_channel_hub(&hub);
  // The lambda is called on the spot: the binding receives the notifier itself, or null when the
  // provider gives none, not a function to ask later.
  vault_ui::settings::bind_app_config(scope, [&scope]() -> std::shared_ptr<AppConfigNotifier> {
    auto notifier = scope.read(app_config_provider);
    return notifier ? *notifier : nullptr;
  }());
  root->set_feedback_parts(feedback_parts(scope, *engine.timers));
  new WindowKeys(*root, scope, &hub, root->zoom());
  return root;
}

// The root's reactions to the core (after unlock, the location for the
// reports) fill their part of the coordinator's hooks.
void attach_root_reactions(MainEngine& engine, state::Scope& scope, desktop::ChannelHub& hub, RootView* root,
                           CoordinatorHooks& hooks, std::function<void()> launch_at_login_default) {
  // The engine owns the reactions and is destroyed after the root view, so a plain pointer could
  // dangle. With the guard, the context is simply none once the view is gone.
  QPointer<RootView> root_guard(root);
  engine.reactions = std::make_unique<RootReactions>(RootReactionParts{
      .scope = scope,
      .api = engine.api,
      .hub = hub,
      .timers = *engine.timers,
      .context = [root_guard]() -> std::optional<RootContext> {
        return root_guard ? root_guard->root_context() : std::nullopt;
      },
      .dialogs = std::make_shared<StandardAfterUnlockDialogs>(scope, engine.timers->clock()),
      .location = [&scope]() -> std::string {
        auto router = scope.read(shell::app_router_provider);
        if (!router || !(*router)->current()) return {};
        return (*router)->current()->path;
      },
      .launch_at_login_default = std::move(launch_at_login_default),
      .attach_push = attach_push_delivery,
  });
  // This must come before main() moves the hooks into the coordinator; anything filled in
  // afterwards would not reach it.
  engine.reactions->fill(hooks);
  vault_ui::auth::load_biometric_method(hub, scope, &engine);
  engine.reactions->attach();
}

}  // namespace

QWidget* main(desktop::ChannelHub& hub, const std::vector<std::string>&, QMainWindow& window) {
  design_system::install_theme(window, design_system::ZelviTheme::light());
  // The window is only the first parent. At the end the engine moves under the coordinator as its
  // newest child, and Qt deletes children in the order they were added, so it outlives the earlier
  // ones.
  auto* engine = new MainEngine(&window);
  auto facts = start_up_waiting(*engine);
  if (!facts) {
    delete engine;
    return nullptr;
  }
  // Needed before the container is opened: the app config takes this client, and the relay factory
  // dereferences it when called.
  engine->http = std::make_shared<app_core::net::CurlHttpsClient>();
  auto clipboard = std::make_shared<core::ClipboardSecurityService>(
      std::make_unique<services::SystemClipboardAdapter>(hub), *engine->timers);
  const core::ProcessServices process{facts->preferences, facts->usage_stats, clipboard, nullptr};
  EngineParts parts = main_engine_parts(hub, *engine);
  auto& seed = seed_quick_access_panel(*engine, process, parts);
  auto& scope = open_container(*engine, *facts, process, parts);
  seed.favicons = state::collaborator(scope, core::favicon_service_provider);

  CoordinatorHooks hooks;
  auto platform = install_platform_hooks(hooks, scope, hub, *engine->timers, *engine->api, facts->preferences);
  engine->platform = platform;
  hooks.start_push = attach_push_delivery;
  subscribe_resume(hooks, *engine);
  // The poller needs a presenter before there is a root view, so it starts with none and gets its
  // root and zoom below. The poller is kept alive by the hook closures that capture it.
  auto presenter = std::make_shared<DialogRequestPresenter>(nullptr, scope, *engine->timers);
  auto poller = std::make_shared<RequestPoller>(*engine->api, scope, presenter, *engine->timers);
  hooks.poll_requests = [poller] { poller->tick(); };
  hooks.attention.requests_quiet = [poller] { return poller->quiet(); };
  hooks.attention.watch = [engine](std::function<void()> raised) {
    return (new AttentionWatch(engine->client.attention_descriptor(), std::move(raised), engine))->watching();
  };
  auto* root = make_root_view(*engine, scope, hub);
  attach_root_reactions(*engine, scope, hub, root, hooks, launch_at_login_default(platform, facts->preferences));
  auto* coordinator =
      new AutoLockCoordinator(scope, hub, *engine->timers, parts.prompt_texts, std::move(hooks), root, &window);
  presenter->set_root(root);
  presenter->set_zoom(&root->zoom());
  poller->set_view(coordinator);
  // The engine goes last: after the coordinator's timers and the root view.
  engine->setParent(coordinator);
  // The quit handler uses the scope and the api, both held by the engine, so the engine is also
  // its context and the connection goes with it.
  end_session_on_quit(scope, *engine->api, *engine);
  engine->caret_rest = std::make_unique<CaretRest>(*engine->timers);
  root->set_system_dark_query(desktop_prefers_dark);
  return coordinator;
}

QWidget* qa_main(desktop::ChannelHub& hub, QWidget& panel) { return quick_access_main(hub, panel); }

}  // namespace apps::orbalen
