// What the sync settings page does, apart from its widgets: choosing and
// stopping a method, saving a form, the Dropbox sign-in (browser and deep
// link), and a sync run with its routes for a removed shared vault, a
// rekeyed vault and a foreign vault, its conflicts and its toasts. Every
// continuation after a wait checks that the page is still shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app_core/services/deeplink_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/settings/sync_page_rules.hpp"

namespace vault_ui::settings {

struct SyncPageHooks {
  std::function<void()> changed;  // the state moved: redraw what shows it
  std::function<app_core::services::Task<bool>(const ConfirmRequest&)> confirm;
  std::function<void(const std::string&)> toast;
  std::function<void(const std::string&)> toast_info;
  std::function<void(const std::string&)> toast_error;
  std::function<app_core::services::Task<std::optional<app_core::services::SyncDecisions>>(
      std::vector<app_core::services::PendingConflict>)>
      resolve_conflicts;
  std::function<app_core::services::Task<bool>(bool rejoin)> adopt;
  std::function<void()> leave;  // pops the page when it can be popped
  std::function<app_core::services::Task<bool>(const QUrl&)> open_url;
  std::function<void()> ask_enjoy;
};

class SyncSettingsController {
 public:
  // `view` is the page: while it exists the page counts as shown.
  SyncSettingsController(QObject* view, app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                         SyncPageHooks hooks);

  SyncPageForm& form() noexcept { return form_; }
  const SyncPageForm& form() const noexcept { return form_; }
  const app_core::l10n::AppLocalizations& texts() const noexcept { return texts_; }
  // The status as last heard (status_changed); none before the first.
  const app_core::services::SyncStatus* status() const;
  bool configured() const;
  SyncPageBody body() const { return sync_page_body(configured(), form_); }
  bool lan_running() const noexcept { return lan_.running; }
  std::int64_t lan_devices() const noexcept { return lan_devices_; }

  // The status arrived (fills the form once per vault).
  void status_changed();
  // Another vault became current.
  void vault_switched();

  app_core::services::Task<void> pick_target(const std::string& id);
  app_core::services::Task<void> on_pick(const std::string& id);
  void start_change_method();
  void keep_current_method();
  app_core::services::Task<void> save();
  app_core::services::Task<void> sync_now();
  app_core::services::Task<void> connect_dropbox();
  app_core::services::Task<void> reindex();
  // The health card's merge or reconnect fix.
  app_core::services::Task<void> adopt(bool rejoin);
  void on_oauth_callback(const app_core::services::OauthCallback& callback);
  app_core::services::Task<void> refresh_lan_server();
  // A join to another computer runs (busy) or succeeded (the method is "lan").
  void set_busy(bool busy);
  void joined_lan();

  // The inner steps, also run after a save and after a LAN change.
  app_core::services::Task<void> sync_now_inner();
  app_core::services::Task<void> save_inner();
  app_core::services::Task<void> run_with_busy(std::function<app_core::services::Task<void>()> action);

 private:
  bool mounted() const { return !view_.isNull(); }
  void bump() const {
    if (hooks_.changed) hooks_.changed();
  }
  std::shared_ptr<app_core::services::SyncService> service() const;
  void refresh_status();
  app_core::services::Task<void> disable();
  app_core::services::Task<void> stop_lan_server();
  app_core::services::Task<void> handle_run_error(const app_core::services::ServiceError& error);
  app_core::services::Task<void> finish_run(app_core::services::SyncRunResult result, bool password_changed);

  QPointer<QObject> view_;
  app_core::state::Scope& scope_;
  const app_core::l10n::AppLocalizations& texts_;
  SyncPageHooks hooks_;
  SyncPageForm form_;
  app_core::services::LanServerInfo lan_;
  std::int64_t lan_devices_ = 0;
  std::optional<app_core::services::OauthCallback> last_callback_;
  std::optional<app_core::services::SyncStatus> status_;
};

}  // namespace vault_ui::settings
