// What the desktop shell does when it is created (after every unlock, as a
// lock leaves the shell routes) and whenever the application resumes: an
// automatic sync if one is due, this computer's LAN sync server started
// again where it serves the vault, the watch of the sync folder, and the
// reminder permission asked for again.
#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

#include "app_core/services/sync_service.hpp"
#include "app_core/state/scope.hpp"

namespace vault_ui::shell {

// Whether this computer serves its vault folder on the local network.
bool serves_folder_on_lan(const app_core::services::SyncStatus& status, bool lan_share_on);
// Whether the LAN server runs at all: a "lan_share" vault, or a served folder.
bool runs_lan_server(const app_core::services::SyncStatus& status, bool lan_share_on);

class MainShellStart {
 public:
  // `shell` is the shell widget: every step after a wait first checks it is still shown.
  MainShellStart(app_core::state::Scope& scope, QObject* shell) : scope_(scope), shell_(shell) {}

  // After the first frame. Completes when the last step is done or the shell went away.
  app_core::services::Task<void> start();
  void on_resume();

 private:
  bool shown() const { return !shell_.isNull(); }
  app_core::services::Task<void> after_status(const app_core::services::SyncStatus& status);
  void attach_watch(const app_core::services::SyncStatus& status);

  app_core::state::Scope& scope_;
  QPointer<QObject> shell_;
};

}  // namespace vault_ui::shell
