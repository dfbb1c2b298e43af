// The quick-access panel's engine: its own service container (all vaults,
// its own relay client, its own state cells) over the core and the
// process-wide services the main engine made, and the host view that
// answers "shown" and "hidden" on "cn.tamsell.orbalen.qa_panel" and opens
// one panel dialog at a time.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "app_core/services/credential_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/time/timers.hpp"

class QWidget;

namespace platform::desktop {
class ChannelHub;
}

namespace app_core::services {
class FaviconService;
class NotificationBus;
}  // namespace app_core::services

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen {

// What the main engine hands the panel engine: the process-wide services
// and the one bridge to the core. It lives under the main window, where
// the panel's entry finds it.
class PanelSeed : public QObject {
 public:
  explicit PanelSeed(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("orbalen_panel_seed")); }

  app_core::services::ProcessServices process;
  std::shared_ptr<bridge::ZelviBridgeApi> api;
  app_core::time::TimerScheduler* timers = nullptr;
  std::shared_ptr<app_core::services::CredentialStore> credentials;
  // The main window's site icons, so both engines share one cache.
  std::shared_ptr<app_core::services::FaviconService> favicons;
  std::function<std::shared_ptr<app_core::services::RemoteApprovalService>(app_core::state::Scope&)> make_relay;
  // Null: the panel's reminders go to a session bus connection of its own.
  std::shared_ptr<app_core::services::NotificationBus> notification_bus;
};

// The seed under one of the program's windows, or null (no main engine).
PanelSeed* find_panel_seed();

// Builds the panel engine into `panel` and tells the host it is ready.
QWidget* qa_panel_main(platform::desktop::ChannelHub& hub, QWidget& panel, PanelSeed& seed);

}  // namespace apps::orbalen
