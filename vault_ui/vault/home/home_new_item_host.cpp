/*
 * Serves the new-item flow from the parts a page was built with: the menu opens on the page
 * itself, and the rest goes to its callbacks, clipboard, toasts and navigator. What the page did
 * not supply, or can no longer show, gives an empty result at once, so a waiting flow goes on and
 * ends.
 */
#include "vault_ui/vault/home/home_new_item_host.hpp"

#include "vault_ui/router/navigator.hpp"
#include "vault_ui/vault/home/new_item_type_menu.hpp"

namespace vault_ui::vault::home {

using app_core::services::Task;

Task<std::optional<NewItemChoice>> HomeNewItemHost::show_menu(bool sheet, bool offer_scan) {
  if (page_.isNull()) return Task<std::optional<NewItemChoice>>::ready(std::nullopt);
  NewItemTypeMenuParts menu;
  menu.table = parts_.table;
  menu.scale = parts_.scale;
  // Only a marker that makes the menu build its scan chip; the menu's opener swaps in a callback
  // that closes it with PhotoScanChoice.
  if (offer_scan) menu.on_scan_label = [] {};
  return show_new_item_menu(*page_, std::move(menu), sheet, &parts_.scope);
}

std::string HomeNewItemHost::clipboard_text() { return parts_.clipboard ? parts_.clipboard->text().toStdString() : ""; }

Task<std::optional<int>> HomeNewItemHost::review_groups(AccountGroups groups) {
  if (!parts_.review_groups) return Task<std::optional<int>>::ready(std::nullopt);
  return parts_.review_groups(std::move(groups));
}

Task<std::optional<LabelScanResult>> HomeNewItemHost::scan_label(OnGroups on_groups) {
  if (!parts_.scan_label) return Task<std::optional<LabelScanResult>>::ready(std::nullopt);
  return parts_.scan_label(std::move(on_groups));
}

void HomeNewItemHost::toast(const std::string& message) {
  if (parts_.toasts) parts_.toasts->show(message);
}

void HomeNewItemHost::push(const std::string& location) {
  if (auto navigator = parts_.scope.read(router::navigator_provider)) (*navigator)->push(location);
}

}  // namespace vault_ui::vault::home
