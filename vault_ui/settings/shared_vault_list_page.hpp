// The shared vaults page ("/settings/shared-vaults"): the introduction, the
// shared storage, the user's sharing identity, invitations, the shared
// vaults and the key rotation. A view over the shared-vault providers; its
// dialogs are injected so the page stays apart from their flows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app_core/services/shared_vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/shared_vault_rules.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace vault_ui::settings {

inline constexpr int shared_vault_list_max_width = 720;

struct SharedVaultDialogs {
  std::function<void(std::function<void(bool)>)> connect_storage;
  std::function<void(std::function<void(bool)>)> enable_sharing;
  std::function<void(std::function<void(bool)>)> rotate_identity;
  std::function<void(std::function<void(std::optional<app_core::services::SharedVaultSummary>)>)> create_vault;
  std::function<void(const app_core::services::SharedInvite&,
                     std::function<void(std::optional<app_core::services::SharedVaultSummary>)>)>
      accept_invite;
};

struct SharedVaultListPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  std::shared_ptr<router::Navigator> navigator;
  SharedVaultDialogs dialogs;
  // Makes a local vault the active one, then calls back.
  std::function<void(const std::string& local_vault_id, std::function<void()>)> activate_vault;
};

// Takes the shared-vault service from the scope when made.
class SharedVaultListPage final : public QWidget {
 public:
  explicit SharedVaultListPage(SharedVaultListPageParts parts, QWidget* parent = nullptr);
  ~SharedVaultListPage() override;

  void rebuild();
  void copy_fingerprint();
  void start_create();
  // "Open": activates the vault's local copy, then goes home.
  void open_vault(const app_core::services::SharedVaultSummary& vault);

 private:
  void build_storage(QVBoxLayout& column, const SharedListSections& sections);
  void build_identity(QVBoxLayout& column);
  void build_invitations(QVBoxLayout& column);
  void build_vaults(QVBoxLayout& column, const SharedListSections& sections);
  void build_advanced(QVBoxLayout& column);
  void connect_storage();
  void create_step();
  void join(const app_core::services::SharedInvite& invite);
  const app_core::l10n::AppLocalizations& texts() const;
  void queue_rebuild();

  SharedVaultListPageParts parts_;
  std::shared_ptr<app_core::services::SharedVaultService> shared_;
  LatestKnown<app_core::services::SharedStorage> storage_;
  LatestKnown<app_core::services::SharedIdentity> identity_;
  std::unique_ptr<CreateFlow> create_flow_;
  QWidget* content_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
  bool rebuild_queued_ = false;
};

QWidget* make_shared_vault_list_route_page(SharedVaultListPageParts parts);

}  // namespace vault_ui::settings
