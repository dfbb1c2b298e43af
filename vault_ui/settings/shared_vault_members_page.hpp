// The members page of one shared vault ("/settings/shared-vaults/:id"): its
// name, the members with their roles and fingerprints, and for an owner or
// admin the add-member dialog and a menu per member that removes them. A
// view over the members, shared-vault and identity providers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/services/shared_vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/shared_vault_rules.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace vault_ui::settings {

inline constexpr int shared_vault_members_max_width = 760;
inline constexpr int member_menu_min_width = 200;

struct SharedVaultMembersPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  std::string shared_vault_id;
  // The add-member and removal dialogs; each calls back with true on success.
  std::function<void(std::function<void(bool)>)> add_member;
  std::function<void(const app_core::services::SharedMember&, std::function<void(bool)>)> remove_member;
};

class SharedVaultMembersPage final : public QWidget {
 public:
  explicit SharedVaultMembersPage(SharedVaultMembersPageParts parts, QWidget* parent = nullptr);
  ~SharedVaultMembersPage() override;

  void rebuild();
  void add_member();
  // The member's "More" menu, anchored at `anchor`; "remove" opens the removal.
  void show_member_menu(const app_core::services::SharedMember& member, QWidget* anchor);
  // After the removal dialog: the lists, then the items, then the toast.
  void member_removed(const app_core::services::SharedMember& member);

 private:
  void build_members(QVBoxLayout& column);
  const app_core::l10n::AppLocalizations& texts() const;
  void queue_rebuild();

  SharedVaultMembersPageParts parts_;
  QWidget* content_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
  bool rebuild_queued_ = false;
};

QWidget* make_shared_vault_members_route_page(SharedVaultMembersPageParts parts);

}  // namespace vault_ui::settings
