/*
 * Builds the list of actions for one item as value and label pairs, in display order. Control
 * starts in more_menu_facts, which takes a snapshot of the app state; item_more_menu_entries then
 * turns the item and those facts into entries, with one tail for items in the trash and another
 * for live ones. The entry values are the item_action names, and action_clears_selection tests
 * those same names once an action is picked. Nothing here is kept between calls, so a menu opened
 * later needs fresh facts.
 */
#include "vault_ui/vault/detail/item_more_menu.hpp"

#include <array>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/item_kind_convert.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault::detail {

namespace models = app_core::models;
namespace svc = app_core::services;

namespace {

void add(std::vector<MoreMenuEntry>& entries, std::string_view value, std::string label, bool separator = false) {
  entries.push_back({std::string(value), std::move(label), separator});
}

// An item that is neither archived, ignored nor alerted, with one vault and a changeable kind,
// gets change_kind, share, ai_toggle, archive and trash, with separators above ai_toggle and
// archive.
void add_live_entries(std::vector<MoreMenuEntry>& entries, const app_core::l10n::AppLocalizations& table,
                      const models::VaultItem& item, const MoreMenuFacts& facts) {
  if (can_change_item_kind(item)) add(entries, item_action::change_kind, std::string(table.detail_menu_change_kind()));
  add(entries, item_action::share, std::string(table.detail_menu_share()));
  add(entries, item_action::ai_toggle,
      table.detail_menu_ai(std::string(logic::ai_access_label(table, item.ai_access()))), true);
  if (facts.several_vaults) add(entries, item_action::move, std::string(table.detail_menu_move()));
  // An ignored item keeps this entry even without an alert, otherwise the menu would offer no way
  // to undo the ignoring. The value is the same both ways; only the label tells the direction.
  if (item.watchtower_ignored || facts.has_watchtower_alert)
    add(entries, item_action::watchtower_ignore,
        item.watchtower_ignored ? std::string(table.detail_menu_include()) : std::string(table.detail_menu_ignore()));
  add(entries, item_action::archive,
      item.archived_at ? std::string(table.detail_menu_unarchive()) : std::string(table.detail_menu_archive()), true);
  add(entries, item_action::trash, std::string(table.detail_menu_trash()));
}

}  // namespace

std::vector<MoreMenuEntry> item_more_menu_entries(const app_core::l10n::AppLocalizations& table,
                                                  const models::VaultItem& item, const MoreMenuFacts& facts) {
  std::vector<MoreMenuEntry> entries;
  // Version 1 gets no history entry. A trashed item at version 3 yields history, duplicate,
  // restore with a separator above, then permanent_delete.
  if (item.version > 1) add(entries, item_action::history, std::string(table.detail_menu_history()));
  add(entries, item_action::duplicate, std::string(table.detail_menu_duplicate()));
  if (item.in_trash()) {
    add(entries, item_action::restore, std::string(table.detail_menu_restore()), true);
    add(entries, item_action::permanent_delete, std::string(table.detail_menu_delete_forever()));
  } else {
    add_live_entries(entries, table, item, facts);
  }
  return entries;
}

MoreMenuFacts more_menu_facts(app_core::state::Scope& scope, const models::VaultItem& item) {
  MoreMenuFacts facts;
  const auto vaults = scope.read(svc::vault_list_provider);
  // Null data counts as a single vault, so the move entry is left out until the list is there.
  facts.several_vaults = vaults.data() != nullptr && vaults.data()->size() > 1;
  if (auto vault = scope.read(svc::vault_service_provider))
    facts.has_watchtower_alert = utils::has_watchtower_alert(**vault, item);
  return facts;
}

// Names are compared by content, so an unknown one gives false. Unarchiving shares the archive
// value and therefore clears the selection too.
bool action_clears_selection(std::string_view action) noexcept {
  constexpr std::array<std::string_view, 5> leaving{item_action::trash, item_action::restore, item_action::archive,
                                                    item_action::permanent_delete, item_action::move};
  for (const auto name : leaving)
    if (name == action) return true;
  return false;
}

}  // namespace vault_ui::vault::detail
