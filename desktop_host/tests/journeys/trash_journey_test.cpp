// An item moved to the trash and restored from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/detail/item_more_menu.hpp"

namespace journeys::trash_journey_test {

namespace detail = vault_ui::vault::detail;

const QString trashed_title = QStringLiteral("Trash Me Login");

// The detail's more menu ends with this action, for the item it shows.
bool more_menu_ends_with(std::string_view action, std::size_t from_end) {
  auto* panel = shown<detail::ItemDetailPanel>();
  if (panel == nullptr) return false;
  const auto entries = panel->more_menu();
  return entries.size() > from_end && entries[entries.size() - 1 - from_end].value == action;
}

// Picks the menu's entry `from_end` places before its last by keys, as Up
// walks it from none (the first Up takes the last entry).
void pick_menu_entry_from_end(int from_end) {
  QWidget* overlay = shown(QStringLiteral("zelvi_menu_overlay"));
  for (int i = 0; i <= from_end; ++i) QTest::keyClick(overlay, Qt::Key_Up);
  QTest::keyClick(overlay, Qt::Key_Return);
}

std::vector<Step> trash_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(trashed_title, QStringLiteral("tess")));
  append(steps, {
                    {"the saved login shows as the core has it; its more menu opens",
                     [] {
                       const auto item = saved_item_titled(trashed_title);
                       return item && item->password && shown(QStringLiteral("detail_more")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("detail_more")); }},
                    {"the menu shows; Move to Trash, its last entry, is picked",
                     [] { return menu_open() && more_menu_ends_with(detail::item_action::trash, 0); },
                     [] { pick_menu_entry_from_end(0); }},
                    {"the login has left All Items; the sidebar's Trash is clicked",
                     [] {
                       return !menu_open() && row_titled(trashed_title) < 0 &&
                              sidebar_entry(QStringLiteral("trash")) != nullptr;
                     },
                     [] { click(sidebar_entry(QStringLiteral("trash"))); }},
                    {"the trash lists the login; it is picked",
                     [] { return sidebar_selects(QStringLiteral("trash")) && row_titled(trashed_title) >= 0; },
                     [] { click_row(trashed_title); }},
                    {"its detail shows it in the trash; its more menu opens",
                     [] {
                       const auto item = saved_item_titled(trashed_title);
                       return item && item->in_trash() && shown(QStringLiteral("detail_more")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("detail_more")); }},
                    {"the menu shows; Restore, the entry before Delete forever, is picked",
                     [] {
                       return menu_open() && more_menu_ends_with(detail::item_action::restore, 1) &&
                              more_menu_ends_with(detail::item_action::permanent_delete, 0);
                     },
                     [] { pick_menu_entry_from_end(1); }},
                    {"the trash no longer lists it; All Items is clicked",
                     [] {
                       return !menu_open() && sidebar_selects(QStringLiteral("trash")) &&
                              row_titled(trashed_title) < 0 && sidebar_entry(QStringLiteral("all")) != nullptr;
                     },
                     [] { click(sidebar_entry(QStringLiteral("all"))); }},
                    {"All Items lists the login again; it is picked",
                     [] { return sidebar_selects(QStringLiteral("all")) && row_titled(trashed_title) >= 0; },
                     [] { click_row(trashed_title); }},
                    {"its detail, fetched from the core, is out of the trash with its user and password",
                     [] {
                       const auto item = saved_item_titled(trashed_title);
                       return item && !item->in_trash() && item->username == std::optional<std::string>("tess") &&
                              item->password && item->password->view() == "pw-tess";
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("trash"), trash_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// A login moved to the trash from the detail's more menu leaves All Items,
// shows in the trash, and comes back from there with its fields as the core
// gives them back; Ctrl+Q ends the program.
TEST_F(DesktopJourneys, ALoginGoesToTheTrashAndIsRestoredFromIt) { walk_and_quit(QStringLiteral("trash")); }

}  // namespace journeys::trash_journey_test
