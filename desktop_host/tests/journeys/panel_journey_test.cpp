// The quick-access panel: open by its hotkey, search, Enter copies.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/quick_access_detail_pane.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"

namespace journeys::panel_journey_test {

// Builds one journey as a list of steps, each pairing a condition on what the program shows with
// an action that drives it by clicks and keys. The steps create a vault, a login and a card, then
// open the quick-access panel twice, once for each item, and compare the clipboard with the value
// that Enter should have copied. The panel's steps depend on the two items saved before them, and
// the main window must be active again before the second opening. The list is registered under a
// name, and the test walks it by that name.
const QString card_title = QStringLiteral("Visa Journey");
// A test card number (Luhn-valid, never issued).
const QString card_number = QStringLiteral("4242424242424242");

// Gives an empty string when the clipboard holds no text, so a comparison with an expected value
// stays false until something has been copied.
QString clipboard_text() { return QGuiApplication::clipboard()->text(); }

// Returns the steps from the item list to a saved card, so the list must be showing when the first
// of them runs. The lambdas capture title and number by value because they run after this function
// has returned.
std::vector<Step> create_card(const QString& title, const QString& number) {
  return {
      {"the list's add button opens the kinds", [] { return item_list() != nullptr; },
       [] { click(item_list()->create_button()); }},
      {"Card is chosen", [] { return shown(QStringLiteral("new_item_tile_card")) != nullptr; },
       [] { click_named(QStringLiteral("new_item_tile_card")); }},
      {"the card editor takes a title and the number of " + title,
       [] {
         // The fields alone are not enough: the kind chooser must also have gone before anything
         // is typed into the editor behind it.
         return shown(QStringLiteral("item_edit_title")) != nullptr &&
                editor_in(QStringLiteral("item_edit_extra_number")) != nullptr &&
                shown(QStringLiteral("new_item_dialog")) == nullptr;
       },
       [title, number] {
         // The picker is opened last, because the next step waits for its wheels and confirms them
         // before the editor is used again.
         type_into(QStringLiteral("item_edit_title"), title);
         type_into(QStringLiteral("item_edit_extra_number"), number);
         click_named(QStringLiteral("item_edit_month_year_picker"));
       }},
      {"the expiry's month and year wheels show; OK takes the month they start at",
       [] { return shown(QStringLiteral("month_wheel")) != nullptr && shown(QStringLiteral("date_ok")) != nullptr; },
       [] { click_named(QStringLiteral("date_ok")); }},
      {"the picker has gone; Save",
       [] { return shown(QStringLiteral("date_ok")) == nullptr && shown(QStringLiteral("item_edit_save")) != nullptr; },
       [] { click_named(QStringLiteral("item_edit_save")); }},
      // The expiry made a reminder, and its first save offers the reminders' notifications.
      {"the offer to turn on reminders shows; Not now",
       [] { return shown(QStringLiteral("guide_dismiss")) != nullptr; },
       [] { click_named(QStringLiteral("guide_dismiss")); }},
      {"the saved " + title + ", fetched from the core, has its number and expiry",
       [title, number] {
         // The list row and the item from the core are checked separately, and item is tested
         // before it is dereferenced. The wheels' starting month is accepted as it is, so the
         // expiry is checked for its form only: a month that is not empty and a year of four
         // characters, such as 2031.
         const auto item = saved_item_titled(title);
         return row_titled(title) >= 0 && item && extra_of(*item, "number") == number &&
                !extra_of(*item, "expiry_month").isEmpty() && extra_of(*item, "expiry_year").size() == 4;
       }},
  };
}

// Both items are created before the panel opens, since its searches must find them. The clipboard
// is emptied ahead of each opening, so the text compared after Enter cannot be left over from
// earlier, and the card number cannot pass for the login's password.
std::vector<Step> panel_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, create_card(card_title, card_number));
  append(
      steps,
      {
          {"the clipboard is emptied; the hotkey opens the panel", [] { return true; },
           [] { QGuiApplication::clipboard()->clear(); }},
          {"the panel shows its search field; the card's name is typed", panel_opened_by_hotkey(),
           [] { QTest::keyClicks(panel_dialog()->search_field(), QStringLiteral("visa")); }},
          {"the card is the first row, its number masked in the pane and Enter's footer says so; Enter",
           [] {
             // A missing dialog or an empty result list makes the condition false, which keeps
             // front() below from being called on an empty list.
             auto* dialog = panel_dialog();
             if (dialog == nullptr || dialog->list().rows.empty()) return false;
             auto* pane = dialog->detail_pane();
             bool masked_number = false;
             // One field has to meet all three tests at once. The plain number 4242424242424242
             // also ends in 4242, so the ending alone proves no masking; the last test, that the
             // full number is absent, is what tells the two apart.
             for (std::size_t at = 0; at < pane->field_card_count(); ++at)
               masked_number = masked_number || (pane->field_card_label(at) == QStringLiteral("Card number") &&
                                                 pane->field_card_value(at).endsWith(QStringLiteral("4242")) &&
                                                 !pane->field_card_value(at).contains(card_number));
             // The title shows that the search put the card first, and the footer shows that Enter
             // is set to copy the number, before the action presses it.
             return QString::fromStdString(dialog->list().rows.front()->title) == card_title &&
                    dialog->footer_hint().contains(QStringLiteral("copy card number")) && masked_number;
           },
           [] { QTest::keyClick(panel_dialog()->search_field(), Qt::Key_Return); }},
          // Ctrl+Q belongs to the main window, which a person clicks first.
          {"the card number is on the clipboard and the panel has gone; the main window is clicked",
           [] { return clipboard_text() == card_number && panel_dialog() == nullptr; },
           [] {
             // The picture is taken first, while the state after the copy is still on the screen.
             // The main window is then activated, because the next step waits for it to be the
             // active window.
             save_screen("journey_panel_copied");
             main_window()->activateWindow();
           }},
          {"the main window is active again; the clipboard is emptied and the hotkey opens the panel",
           [] { return QApplication::activeWindow() == main_window(); }, [] { QGuiApplication::clipboard()->clear(); }},
          {"the panel shows its search field again; the login's name is typed", panel_opened_by_hotkey(),
           [] { QTest::keyClicks(panel_dialog()->search_field(), QStringLiteral("alpha")); }},
          {"the login is the first row and Enter's footer says it copies its password; Enter",
           [] {
             // The order of the tests matters: the dialog is checked for null, then its rows for
             // being empty, and only then is the first row read. The footer must now name the
             // password, where it named the card number on the first opening.
             auto* dialog = panel_dialog();
             return dialog != nullptr && !dialog->list().rows.empty() &&
                    QString::fromStdString(dialog->list().rows.front()->title) == first_title &&
                    dialog->footer_hint().contains(QStringLiteral("copy password"));
           },
           [] { QTest::keyClick(panel_dialog()->search_field(), Qt::Key_Return); }},
          {"the login's password is on the clipboard and the panel has gone; the main window is clicked",
           [] { return clipboard_text() == QStringLiteral("pw-ann") && panel_dialog() == nullptr; },
           [] {
             // This picture has a different name from the first opening's, so the two can be told
             // apart.
             save_screen("journey_panel_login_copied");
             main_window()->activateWindow();
           }},
          {"the main window is active once more; Ctrl+Q", [] { return QApplication::activeWindow() == main_window(); },
           [] { quit_by_keys(); }},
      });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("panel"), panel_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// The quick-access panel by its hotkey: a search finds a card, its pane
// shows the number masked, and Enter copies the number, not a password;
// opened again, a login's Enter copies its password.
TEST_F(DesktopJourneys, ThePanelCopiesACardsNumberAndALoginsPasswordByEnter) { walk_and_quit(QStringLiteral("panel")); }

}  // namespace journeys::panel_journey_test
