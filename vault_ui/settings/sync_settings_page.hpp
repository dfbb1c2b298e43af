// The sync settings page ("/settings/sync"): the method picker, the
// backend form, and the configured view with the health card, the last
// run and the action rows. Its rules and actions live in the controller;
// this page only lays them out and redraws when they change.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/sync_settings_controller.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace app_core::services {
class SyncService;
class VaultService;
}  // namespace app_core::services

namespace vault_ui::settings {

inline constexpr int sync_page_max_width = 720;

struct SyncSettingsPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  std::shared_ptr<utils::UrlLauncher> launcher;
  std::shared_ptr<router::Navigator> navigator;
  QWidget* root = nullptr;                  // the window dialogs cover
  std::string biometric_name;               // for the adopt flow's done dialog
  std::function<void()> open_device_sync;   // the device-sync dialog; none: its entries are disabled
  std::function<void()> open_update_check;  // the about dialog
};

// Takes the sync and item services from the scope when made.
class SyncSettingsPage final : public QWidget {
 public:
  explicit SyncSettingsPage(SyncSettingsPageParts parts, QWidget* parent = nullptr);
  ~SyncSettingsPage() override;

  SyncSettingsController& controller() noexcept { return *controller_; }
  // Lays the body out again from the controller's state.
  void rebuild();
  // The device-sync dialog; the LAN state is read again once it closed.
  app_core::services::Task<void> show_device_sync(const DialogContext& dialogs);

 private:
  void build_picker(QVBoxLayout& column);
  void build_form(QVBoxLayout& column);
  void build_configured(QVBoxLayout& column);
  QWidget* backend_form();
  bool current_vault_is_shared() const;

  SyncSettingsPageParts parts_;
  std::shared_ptr<app_core::services::SyncService> sync_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  std::unique_ptr<SyncSettingsController> controller_;
  std::function<app_core::services::Task<bool>(const ConfirmRequest&)> confirm_;
  QWidget* body_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
  bool rebuild_queued_ = false;
};

QWidget* make_sync_settings_route_page(SyncSettingsPageParts parts);

}  // namespace vault_ui::settings
