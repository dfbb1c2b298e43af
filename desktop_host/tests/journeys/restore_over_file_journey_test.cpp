// A whole version restored over a file added since.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "design_system/widgets/selection_controls.hpp"
#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"

namespace journeys::restore_over_file_journey_test {

// Walks a login through an added file and a changed username, then restores its first version from
// the history. The search helpers find rows and messages by the text of visible labels, and the
// steps use them as conditions before each click. The file has to exist on disk before the walk
// begins, and it has to be attached after the login is created, so that the first version lacks
// it. The checks after the restore compare both the item from the core and the detail on the
// screen.
const QString restored_title = QStringLiteral("Restore Me");
// The same name is used for the file on disk, the attachment step and the text expected in the
// version dialog, so these must change together.
const QString restored_file = QStringLiteral("lease-scan.txt");

// Tries the names history_row_0 to history_row_19 and skips numbers that are not showing instead
// of stopping at them. The label's text must match exactly. It returns the row, not the label, so
// that a click lands on the row itself, and nullptr when nothing matches.
QWidget* history_row_reading(const QString& summary) {
  for (int row = 0; row < 20; ++row) {
    QWidget* line = shown(QStringLiteral("history_row_%1").arg(row));
    if (line == nullptr) continue;
    for (auto* label : line->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == summary) return line;
  }
  return nullptr;
}

// Searches every visible top-level window, so text in a dialog is found as well as text in the
// main window. The match is on a label's whole text, not a part of it.
bool shows_text(const QString& text) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto* label : top->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text) return true;
  return false;
}

// Also false when no detail is showing at all, so the steps that use its negation check as well
// that the right item's detail is there.
bool says_no_files() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto* label : top->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QStringLiteral("No attachments yet")) return true;
  return false;
}

// The order makes the history that the test needs: the login is created with the username rita,
// the file is added, and then the username changes. History is picked from the more menu by
// position 0, so a new first entry in that menu would break both visits to it.
std::vector<Step> restore_over_file_steps() {
  std::vector<Step> steps = journeys::vault_creation_steps();
  append(steps, journeys::create_login(restored_title, QStringLiteral("rita")));
  append(steps, journeys::attach_file(restored_title, restored_file));
  append(
      steps,
      {
          {"the detail shows the file; Edit",
           [] { return journeys::detail_ready_to_edit(restored_title) && !says_no_files(); },
           [] { click_named(QStringLiteral("detail_edit")); }},
          {"the editor takes another username; Save",
           [] {
             // Waits until the editor holds the stored username, so the new one is not typed
             // before the form has been filled.
             return shown(QStringLiteral("item_edit_save")) != nullptr &&
                    journeys::text_in(QStringLiteral("item_edit_username")) == QStringLiteral("rita");
           },
           [] {
             type_into(QStringLiteral("item_edit_username"), QStringLiteral("rita.new"));
             click_named(QStringLiteral("item_edit_save"));
           }},
          {"the change is saved; the more menu opens",
           [] {
             // The core and the panel must both have the new username, since a detail that still
             // showed rita would mean the screen had not caught up. The panel is dereferenced only
             // after the detail is known to show this item.
             const auto item = journeys::saved_item_titled(restored_title);
             return item && item->username == std::optional<std::string>("rita.new") &&
                    journeys::detail_and_selection_show(restored_title) &&
                    shown<vault_ui::vault::detail::ItemDetailPanel>()->item()->username == item->username &&
                    shown(QStringLiteral("detail_more")) != nullptr;
           },
           [] { click_named(QStringLiteral("detail_more")); }},
          {"the menu shows; History is picked", [] { return journeys::menu_open(); },
           [] { journeys::pick_menu_entry(0); }},
          {"the history lists Created; it is clicked",
           [] {
             return shown(QStringLiteral("item_history_dialog")) != nullptr &&
                    history_row_reading(QStringLiteral("Created")) != nullptr;
           },
           [] { click(history_row_reading(QStringLiteral("Created"))); }},
          {"that version names the file added since, kept unless ticked; Restore whole version",
           [] {
             // The checkbox must be there and unticked, because leaving it alone is what keeps the
             // file. It is tested for null before its value is read.
             auto* drop = shown<design_system::ZelviCheckbox>(QStringLiteral("drop_added_files"));
             return shown(QStringLiteral("version_dialog")) != nullptr &&
                    shows_text(QStringLiteral("Added since: ") + restored_file) && drop != nullptr && !drop->value() &&
                    shown(QStringLiteral("restore_version")) != nullptr;
           },
           [] {
             // The picture comes before the click, as the next step expects the dialog to have
             // gone.
             journeys::save_screen(QStringLiteral("journey_restore_version_files"));
             click_named(QStringLiteral("restore_version"));
           }},
          {"the item, as the core has it, has its first username and keeps the file; the more menu",
           [] {
             // The username must be rita again while the single attachment is still
             // lease-scan.txt. The detail is checked too, so a file kept in the core but missing
             // from the screen would fail.
             const auto item = journeys::saved_item_titled(restored_title);
             return shown(QStringLiteral("version_dialog")) == nullptr && item &&
                    item->username == std::optional<std::string>("rita") && item->attachments.size() == 1 &&
                    QString::fromStdString(item->attachments.front().name) == restored_file &&
                    journeys::detail_title() == restored_title && !says_no_files() &&
                    shown(QStringLiteral("detail_more")) != nullptr;
           },
           [] { click_named(QStringLiteral("detail_more")); }, journeys::error_toast},
          {"the menu shows; History again", [] { return journeys::menu_open(); }, [] { journeys::pick_menu_entry(0); }},
          {"the history names the restore, not the username it changed; Esc",
           [] {
             // Row 0 alone is read, so the restore has to be the topmost entry. Only the start of
             // its text is compared, because the rest depends on the version that was restored.
             QWidget* top = shown(QStringLiteral("history_row_0"));
             if (shown(QStringLiteral("item_history_dialog")) == nullptr || top == nullptr) return false;
             for (auto* label : top->findChildren<QLabel*>())
               if (label->text().startsWith(QStringLiteral("Restored the version from "))) return true;
             return false;
           },
           [] {
             // The key goes to the focused widget or, when nothing has the focus, to the dialog,
             // because keyClick needs a widget to send to.
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                         : shown(QStringLiteral("item_history_dialog")),
                             Qt::Key_Escape);
           }},
          {"the history closes; Ctrl+Q", [] { return shown(QStringLiteral("item_history_dialog")) == nullptr; },
           [] { journeys::quit_by_keys(); }},
      });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("restore_over_file"), restore_over_file_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// A login gets a file, then another username; its first version's dialog
// names the file added since, and the version, restored whole from it,
// brings the username back and keeps the file; the history then names the
// restore.
TEST_F(DesktopJourneys, AWholeVersionRestoredOverAFileAddedSinceKeepsTheFile) {
  const auto files = journey_files();
  // Written before the walk, since the attachment step picks up a file that must already exist.
  write_file(files / restored_file.toStdString(), "Lease, page 1 of 3\n");
  walk_and_quit(QStringLiteral("restore_over_file"));
}

}  // namespace journeys::restore_over_file_journey_test
