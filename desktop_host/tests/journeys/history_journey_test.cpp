// An item's history, and a restore of an older version.
#include <gtest/gtest.h>

#include <vector>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"

namespace journeys::history_journey_test {

namespace detail = vault_ui::vault::detail;

// The two titles must differ, because the last step tells the restored version from the edited one
// by title alone.
const QString history_first = QStringLiteral("Hist One");
const QString history_second = QStringLiteral("Hist Two");

// The driver polls each condition every 50 ms for up to 120 seconds and runs its action once, so
// conditions only look and clicks stay in the actions. Order matters: the rename needs the new
// login selected and shown.
std::vector<Step> history_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(history_first, QStringLiteral("hana")));
  append(steps, rename_shown_item(history_first, history_second, 1));
  append(steps, {
                    {"the edited item shows; its more menu opens",
                     [] {
                       // The title check comes first because it fails without a panel or item,
                       // which keeps the dereference after it valid. The rename waited for version
                       // 1 or later, so a pane still at version 1 keeps this step waiting.
                       auto* panel = shown<detail::ItemDetailPanel>();
                       return detail_and_selection_show(history_second) && panel->item()->version >= 2 &&
                              shown(QStringLiteral("detail_more")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("detail_more")); }},
                    {"the menu shows; History, its first entry, is picked", [] { return menu_open(); },
                     [] { pick_menu_entry(0); }},
                    {"the history lists both saves; the first one is clicked",
                     [] {
                       // Rows count from the newest save: row 0 holds "Hist Two", row 1 "Hist
                       // One".
                       return shown(QStringLiteral("item_history_dialog")) != nullptr &&
                              shown(QStringLiteral("history_row_0")) != nullptr &&
                              shown(QStringLiteral("history_row_1")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("history_row_1")); }},
                    {"that version shows over the history; it is restored",
                     [] {
                       // Seeing both dialogs here gives their absence in the next step its
                       // meaning: the restore closed them.
                       return shown(QStringLiteral("version_dialog")) != nullptr &&
                              shown(QStringLiteral("item_history_dialog")) != nullptr &&
                              shown(QStringLiteral("restore_version")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("restore_version")); }},
                    {"the dialogs are gone and the detail shows the older title; Ctrl+Q",
                     [] {
                       // The newer title must also leave the list, which shows that the restore
                       // changed the item instead of adding a second one. "walked" is reported
                       // before this last action runs, so quitting cannot cut it off.
                       return shown(QStringLiteral("version_dialog")) == nullptr &&
                              shown(QStringLiteral("item_history_dialog")) == nullptr &&
                              detail_title() == history_first && row_titled(history_first) >= 0 &&
                              row_titled(history_second) < 0;
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("history"), history_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// An edited item restores its first version from its history, picked by
// mouse in the dialog, the History entry picked by keys in the menu.
TEST_F(DesktopJourneys, AnEditedItemRestoresAnOlderVersionFromItsHistory) { walk_and_quit(QStringLiteral("history")); }

}  // namespace journeys::history_journey_test
