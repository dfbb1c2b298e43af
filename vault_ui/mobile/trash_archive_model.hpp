// The trash and archive page without its widgets: which items each mode
// lists, what the content area shows, the texts, and the actions (restore,
// unarchive, delete for good, empty the trash) with their confirmations
// and toasts. Every change goes through the vault service, which updates
// its list at once; nothing here waits for the core.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <QObject>
#include <QPointer>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::mobile {

enum class ManageMode { trash, archived };

// Trash: items with a deletion time; archive: archived and not deleted;
// both most recently updated first.
app_core::models::ItemList manage_items(const app_core::models::ItemList& items, ManageMode mode);

enum class ManageContent { rows, deleted_vaults_only, empty };
ManageContent manage_content(ManageMode mode, std::size_t listed, bool has_deleted_vaults) noexcept;
bool shows_empty_button(ManageMode mode, std::size_t listed) noexcept;

std::string manage_title(const app_core::l10n::AppLocalizations& texts, ManageMode mode);
std::string manage_empty_text(const app_core::l10n::AppLocalizations& texts);
design_system::ZelviIcons manage_empty_icon(ManageMode mode) noexcept;

struct ManageToast {
  std::string message;
  bool danger = false;
  design_system::ZelviIcons icon = design_system::ZelviIcons::check;
  friend bool operator==(const ManageToast&, const ManageToast&) = default;
};

// What the actions need: the service, the texts, the confirmation dialog,
// the toasts and the page (an action after a wait stops once it is gone).
struct ManageActions {
  app_core::services::VaultService* vault = nullptr;
  const app_core::l10n::AppLocalizations* texts = nullptr;
  std::function<design_system::ConfirmFuture(design_system::ConfirmOptions)> confirm{};
  std::function<void(const ManageToast&)> toast{};
  QPointer<QObject> page{};

  void restore(const std::string& id) const;
  void unarchive(const std::string& id) const;
  // Asks first; the title is shown inside the quotation marks unchanged.
  void delete_permanently(const app_core::models::VaultItem& item) const;
  // Asks once, then deletes every listed item in list order.
  void empty_trash() const;
};

design_system::ConfirmOptions delete_confirm_options(const app_core::l10n::AppLocalizations& texts,
                                                     const std::string& title);
design_system::ConfirmOptions empty_confirm_options(const app_core::l10n::AppLocalizations& texts, std::size_t count);
std::string emptied_toast(const app_core::l10n::AppLocalizations& texts, std::size_t count);

}  // namespace vault_ui::mobile
