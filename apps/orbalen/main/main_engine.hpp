// What the main engine makes for the life of its window, and the steps of
// making it that main() does not spell out itself: the start-up run to its
// end, the service address, the window's bindings, the feedback form's
// parts, the approval relay's factory and the lock on quit.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app_core/net/https_client.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/session_credential_store.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/main/caret_rest.hpp"
#include "apps/orbalen/main/ffi_overrides.hpp"
#include "apps/orbalen/main/root_view_reactions.hpp"
#include "apps/orbalen/main/start_up.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/settings/feedback_form.hpp"

class QWidget;

namespace apps::orbalen {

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
  std::shared_ptr<app_core::services::CredentialStore> credentials =
      app_core::services::make_session_credential_store();
  std::unique_ptr<shell::ServiceContainer> container;
  std::shared_ptr<void> clipboard_flag;
  std::unique_ptr<RootReactions> reactions;
  std::vector<app_core::state::Subscription> subscriptions;
  std::shared_ptr<void> platform;
  // After the timers, so it goes before them.
  std::unique_ptr<CaretRest> caret_rest;
};

// The maker's service address: a build setting, none in a build without it.
std::optional<std::string> maker_api_base();

// Binds the core and runs the start-up, waiting for its end; none (logged)
// when it failed.
std::optional<StartUpFacts> start_up_waiting(MainEngine& engine);

// However the program ends, an unlocked vault is locked first, then the
// local socket and its token file are removed.
void end_session_on_quit(app_core::state::Scope& scope, bridge::ZelviBridgeApi& api, QObject& context);

// The approval relay made in an engine's scope; none without a service address.
std::function<std::shared_ptr<app_core::services::RemoteApprovalService>(app_core::state::Scope&)> relay_factory(
    MainEngine& engine);

// The main window's bindings over the core's own.
std::vector<app_core::state::Override> main_window_bindings(const StartUpFacts& facts, const EngineParts& parts,
                                                            std::shared_ptr<app_core::net::HttpsClient> http);

// The feedback form's captcha and submission; none without a service address.
std::function<std::optional<vault_ui::settings::FeedbackFormParts>(QWidget&)> feedback_parts(
    app_core::state::Scope& scope, app_core::time::TimerScheduler& timers);

}  // namespace apps::orbalen
