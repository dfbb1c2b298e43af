// What the device-sync dialog does, apart from its widgets: reading and
// switching the LAN server, keeping the pairing code fresh once a second,
// removing a paired device, joining another computer instead and ending
// pairing when the dialog closes.
// Every continuation after a wait checks that the dialog is still shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/settings/lan_pairing_rules.hpp"
#include "vault_ui/settings/sync_page_rules.hpp"

namespace vault_ui::settings {

struct DeviceSyncHooks {
  std::function<void()> changed;                             // redraw the card
  std::function<QDateTime()> now;                            // the injectable clock
  std::function<std::optional<std::string>()> folder;        // the local folder field, none when empty
  std::function<app_core::services::Task<void>()> sync_now;  // the page's inner sync run
  std::function<void()> status_stale;                        // the sync status is read again
  std::function<app_core::services::Task<bool>(const ConfirmRequest&)> confirm;
  std::function<void(const std::string&)> toast_success;
  std::function<void(const std::string&)> toast_warning;
  std::function<void(const std::string&)> toast_error;
  std::function<const app_core::services::SyncStatus*()> status;  // as last heard; may be none
  // The nearby-devices dialog; none: joining another computer is off.
  std::function<app_core::services::Task<std::optional<app_core::services::LanPaired>>(
      std::function<app_core::services::Task<bool>(const std::string& fingerprint)> confirm_target,
      std::optional<std::string> current_fingerprint)>
      pick_join;
  std::function<std::optional<std::string>()> conflict_policy;
  std::function<void(bool)> page_busy;  // the page's busy state while a join runs
  std::function<void()> joined;         // the page now syncs with the computer joined
};

class DeviceSyncSession {
 public:
  // `view` is the dialog: while it exists the dialog counts as shown.
  DeviceSyncSession(QObject* view, std::shared_ptr<app_core::services::SyncService> sync,
                    std::shared_ptr<app_core::services::PreferencesService> preferences,
                    const app_core::l10n::AppLocalizations& texts, DeviceSyncHooks hooks);

  const app_core::services::LanServerInfo& info() const noexcept { return info_; }
  bool running() const noexcept { return info_.running; }
  const std::vector<app_core::services::LanPairedDevice>& devices() const noexcept { return devices_; }
  std::optional<QDateTime> code_expires_at() const { return refresh_.expires_at(); }
  bool busy() const noexcept { return busy_; }
  // A join to another computer succeeded during this session.
  bool joined() const noexcept { return joined_; }

  // Reads the server; a running one reopens pairing with a new code.
  app_core::services::Task<void> open();
  app_core::services::Task<void> refresh();
  // One second of the pairing timer.
  app_core::services::Task<void> tick();
  app_core::services::Task<void> start_server();
  app_core::services::Task<void> stop_server();
  app_core::services::Task<void> remove_device(const app_core::services::LanPairedDevice& device);
  // Pairs with a computer picked nearby and syncs with it from now on;
  // this computer stops serving others.
  app_core::services::Task<void> join_other();
  // The dialog closed: the old code stops pairing, the server keeps running.
  app_core::services::Task<void> close();

 private:
  bool shown() const { return !view_.isNull(); }
  void bump() const {
    if (hooks_.changed) hooks_.changed();
  }
  QDateTime now() const { return hooks_.now ? hooks_.now() : QDateTime::currentDateTimeUtc(); }
  std::optional<std::string> folder() const { return hooks_.folder ? hooks_.folder() : std::nullopt; }
  void stale() const {
    if (hooks_.status_stale) hooks_.status_stale();
  }
  void take(app_core::services::LanServerInfo next);
  void remember_share(bool on) const;
  app_core::services::Task<void> check_pairing_open();
  app_core::services::Task<void> renew_code();
  std::string worded(const app_core::services::ServiceError& error) const;

  QPointer<QObject> view_;
  std::shared_ptr<app_core::services::SyncService> sync_;
  std::shared_ptr<app_core::services::PreferencesService> preferences_;
  const app_core::l10n::AppLocalizations& texts_;
  DeviceSyncHooks hooks_;
  app_core::services::LanServerInfo info_;
  std::vector<app_core::services::LanPairedDevice> devices_;
  PairingRefresh refresh_;
  bool busy_ = false;
  bool joined_ = false;
};

}  // namespace vault_ui::settings
