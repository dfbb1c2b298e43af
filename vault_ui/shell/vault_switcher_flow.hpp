// What the vault switcher does, apart from its view: the menu's entries,
// the target a deleted vault hands over to, and the switch, create, rename
// and delete flows. Every wait is followed by the view-still-shown test;
// the dialogs, toasts and the identity check sit behind VaultSwitcherView.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::shell {

// The legacy default vault, never offered for deletion.
inline constexpr const char* legacy_default_vault_id = "default";
inline constexpr double vault_menu_min_width = 240;

enum class VaultActionKind { switch_to, create, rename, remove };

struct VaultAction {
  VaultActionKind kind = VaultActionKind::switch_to;
  std::string id{};    // a vault entry's
  std::string name{};  // the stored name
  friend bool operator==(const VaultAction&, const VaultAction&) = default;
};

struct VaultMenuEntry {
  VaultAction action;
  std::string label;
  design_system::ZelviIcons icon = design_system::ZelviIcons::shield;
};

std::vector<VaultMenuEntry> vault_menu_entries(const std::vector<app_core::services::VaultListEntry>& vaults,
                                               const std::string& current_id,
                                               const app_core::l10n::AppLocalizations& table);

// The vault that takes the items and becomes active: the first primary,
// else "default", else the first other one; none when there is no other.
std::optional<app_core::services::VaultListEntry> delete_target(
    const std::vector<app_core::services::VaultListEntry>& vaults, const std::string& current_id);

// The delete confirmation as the view shows it (danger tone, trash icon).
struct VaultDeleteQuestion {
  std::string title;
  std::string message;
  std::string confirm_label;
  std::optional<std::string> secondary_label;  // "Delete All", with items only
  std::string cancel_label;
  bool danger_confirm = false;
};
VaultDeleteQuestion vault_delete_question(const app_core::l10n::AppLocalizations& table, const std::string& name,
                                          const std::string& target, std::int64_t items);

class VaultSwitcherView {
 public:
  virtual ~VaultSwitcherView() = default;
  virtual bool mounted() const = 0;
  // The chosen entry's index, none when dismissed.
  virtual app_core::services::Task<std::optional<std::size_t>> show_menu(std::vector<VaultMenuEntry> entries) = 0;
  // The trimmed new name, none when cancelled.
  virtual app_core::services::Task<std::optional<std::string>> ask_new_name() = 0;
  virtual app_core::services::Task<std::optional<std::string>> ask_rename(const std::string& initial) = 0;
  // true: confirm, false: the secondary button, none: cancelled.
  virtual app_core::services::Task<std::optional<bool>> confirm_delete(VaultDeleteQuestion question) = 0;
  // The identity check before a destructive step; true lets it go on.
  virtual app_core::services::Task<bool> verify(const std::string& reason) = 0;
  virtual void toast(const std::string& message) = 0;
  virtual void error(const std::string& message) = 0;
};

struct SwitcherFlow {
  app_core::state::Scope* scope = nullptr;
  std::shared_ptr<VaultSwitcherView> view;
};

app_core::services::Task<void> show_switcher_menu(SwitcherFlow flow);
app_core::services::Task<void> switch_to_vault(SwitcherFlow flow, const std::string& vault_id);
app_core::services::Task<void> create_vault(SwitcherFlow flow);
app_core::services::Task<void> rename_vault(SwitcherFlow flow, const std::string& current_id);
app_core::services::Task<void> delete_vault(SwitcherFlow flow, const std::string& current_id);

}  // namespace vault_ui::shell
