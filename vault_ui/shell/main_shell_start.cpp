/*
 * Runs the shell's start steps as a chain of tasks: a throttled sync, a wait for the sync status,
 * the LAN server if the status calls for one, and last the watch on the sync folder. A failing
 * server step is logged and the chain goes on to the watch, while a failed status ends it. The
 * object is a member of the shell widget, so callbacks test a copied QPointer before they touch
 * this.
 */
#include "vault_ui/shell/main_shell_start.hpp"

#include "app_core/services/auto_sync.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "base/log.hpp"
#include "vault_ui/shell/settled_value.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
using core::Task;

namespace {

// Turns a provider without a service into a null pointer, which callers test before use.
template <class T>
std::shared_ptr<T> shell_service(app_core::state::Scope& scope, const app_core::state::ServiceProvider<T>& provider) {
  auto found = scope.read(provider);
  return found ? *found : nullptr;
}

void run_sync_if_due(app_core::state::Scope& scope) {
  if (auto sync = shell_service(scope, core::auto_sync_provider)) {
    sync->run_now_throttled().then(nullptr, [](Task<void>::Result) {});  // the coordinator logs its own failures
  }
}

void log_lan_failure(const std::string& error) {
  base::log_line("[Orbalen] lan server restart on unlock failed: " + error);
}

}  // namespace

// An enabled "local_folder" status with folder "/v" is served only while the share preference is
// on; an absent or empty folder path rules it out.
bool serves_folder_on_lan(const core::SyncStatus& status, bool lan_share_on) {
  return status.enabled && lan_share_on &&
         (status.provider == std::optional<std::string>("icloud") ||
          status.provider == std::optional<std::string>("local_folder")) &&
         status.folder_path && !status.folder_path->empty();
}

// A "lan_share" vault needs the server whatever the share preference says.
bool runs_lan_server(const core::SyncStatus& status, bool lan_share_on) {
  return (status.enabled && status.provider == std::optional<std::string>("lan_share")) ||
         serves_folder_on_lan(status, lan_share_on);
}

Task<void> MainShellStart::start() {
  if (!shown()) return app_core::async::ready_future<core::ServiceError>();
  run_sync_if_due(scope_);
  return settled_value(scope_, core::sync_status_provider)
      .then(nullptr, [this, shell = shell_](Task<core::SyncStatus>::Result status) -> Task<void> {
        // The shell may have gone during the wait, and this with it, so the copied pointer is
        // checked before any member is used.
        if (shell.isNull()) return app_core::async::ready_future<core::ServiceError>();
        if (!status) {
          base::log_line("[Orbalen] sync status on shell start failed: " + status.error().message);
          return app_core::async::ready_future<core::ServiceError>();
        }
        return after_status(*status);
      });
}

Task<void> MainShellStart::after_status(const core::SyncStatus& status) {
  auto preferences = shell_service(scope_, core::preferences_service_provider);
  const bool lan_share_on = preferences && preferences->lan_share_on();
  auto sync = shell_service(scope_, core::sync_service_provider);
  if (!runs_lan_server(status, lan_share_on) || !sync) {
    attach_watch(status);
    return app_core::async::ready_future<core::ServiceError>();
  }
  // A "lan_share" vault starts the server without a folder; only a served folder is passed on.
  const auto folder = serves_folder_on_lan(status, lan_share_on) ? status.folder_path : std::nullopt;
  app_core::async::Promise<void, core::ServiceError> done;
  sync->start_lan_server(folder).then(
      nullptr, [this, sync, status, done, shell = shell_](Task<core::LanServerInfo>::Result started) mutable {
        // Every outcome of the server steps ends here, so the watch is attached after them and the
        // returned task completes even when the shell is gone.
        auto finish = [this, status, done, shell]() mutable {
          if (!shell.isNull()) attach_watch(status);
          done.complete({});
        };
        if (!started) {
          log_lan_failure(started.error().message);
          return finish();
        }
        // Closing the pairing waits until the server has started; a failure here is logged and
        // does not stop the rest.
        sync->close_lan_pairing().then(nullptr, [finish](Task<void>::Result closed) mutable {
          if (!closed) log_lan_failure(closed.error().message);
          finish();
        });
      });
  return done.future();
}

void MainShellStart::attach_watch(const core::SyncStatus& status) {
  if (auto sync = shell_service(scope_, core::auto_sync_provider)) {
    sync->attach_remote_watch(status.folder_path, status.enabled ? status.provider : std::nullopt);
  }
}

// Needs no check of the shell: the shell's own signal connection calls it, and Qt cuts that when
// the shell is destroyed.
void MainShellStart::on_resume() {
  scope_.invalidate(core::reminder_permission_provider);
  run_sync_if_due(scope_);
}

}  // namespace vault_ui::shell
