// A KeePass database, its master password typed into the dialog:
// first a wrong one, which the dialog's flow reports as an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLabel>

#include "design_system/widgets/zelvi_toast.hpp"
#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"

namespace journeys::keepass_journey_test {

// The test databases of testdata/import/real.
const QString keepass_file = QStringLiteral("ProtectedStrings.kdbx");
const QString keyed_keepass_file = QStringLiteral("KeyFileProtected.kdbx");
const QString keepass_key_file = QStringLiteral("KeyFileProtected.key");

const QString keepass_title = QStringLiteral("Sample Entry");

const QString keepass_row = QStringLiteral("KeePass .kdbx");

// The database picked, its key file too when it needs one, then its password.
std::vector<Step> keepass_unlock(const QString& password, bool by_enter, const QString& database = keepass_file,
                                 const QString& key_file = {}) {
  std::vector<Step> steps = import_export_row(keepass_row);
  append(steps, choose_in_file_dialog(database));
  if (!key_file.isEmpty()) {
    append(
        steps,
        {{"the KeePass dialog offers a key file; Choose Key File",
          [] { return dialog_button(QStringLiteral("keepass_unlock"), QStringLiteral("Choose Key File")) != nullptr; },
          [] { click(dialog_button(QStringLiteral("keepass_unlock"), QStringLiteral("Choose Key File"))); }}});
    append(steps, choose_in_file_dialog(key_file));
    append(steps, {{"the KeePass dialog shows the chosen key file", [key_file] {
                      auto* shown_key = shown<QLabel>(QStringLiteral("keepass_key_file"));
                      return file_dialog() == nullptr && shown_key != nullptr && shown_key->text().endsWith(key_file);
                    }}});
  }
  steps.push_back(
      password_into_dialog(QStringLiteral("keepass_unlock"), QStringLiteral("Unlock and import"), password, by_enter));
  return steps;
}

std::vector<Step> keepass_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, keepass_unlock(QStringLiteral("not-the-password"), false));
  // A wrong password asks again in the dialog, with what was typed still there.
  append(steps, {{"the KeePass dialog asks again: the password or the key file is wrong",
                  [] {
                    auto* wrong = shown<QLabel>(QStringLiteral("keepass_wrong_key"));
                    return wrong != nullptr && wrong->text().startsWith("The password or the key file is wrong") &&
                           dialog_field(QStringLiteral("keepass_unlock"), 0) != nullptr;
                  },
                  {},
                  [] {
                    return toast_starting(QStringLiteral("KeePass: ")) != nullptr ? QStringLiteral("a result toast")
                                                                                  : QString();
                  }}});
  steps.push_back(password_into_dialog(QStringLiteral("keepass_unlock"), QStringLiteral("Unlock and import"),
                                       QStringLiteral("masterpw"), true));
  append(steps, {{"the toast says one entry came in",
                  [] {
                    auto* toast = toast_starting(QStringLiteral("KeePass: 1 imported / 0 skipped"));
                    return toast != nullptr && toast->tone() == design_system::ToastTone::success &&
                           import_row(keepass_row) != nullptr;
                  },
                  {},
                  error_toast}});
  append(steps, back_to_all_items());
  append(steps,
         {
             {"All Items lists the entry alone; it is picked",
              [] { return sidebar_selects(QStringLiteral("all")) && listed_titles() == QStringList{keepass_title}; },
              [] { click_row(keepass_title); }},
             {"the entry, fetched from the core, has its protected user, password and address",
              [] {
                const auto item = saved_item_titled(keepass_title);
                return item && item->username == std::optional<std::string>("Protected User Name") && item->password &&
                       secret_text(*item->password) == QStringLiteral("ProtectedPassword") &&
                       item->urls == std::vector<std::string>{"http://www.somesite.com/"};
              }},
         });
  // A database locked by a password and a key file, both given in the dialog.
  append(steps, keepass_unlock(QStringLiteral("a"), false, keyed_keepass_file, keepass_key_file));
  append(steps, {{"the toast says its two entries came in",
                  [] {
                    auto* toast = toast_starting(QStringLiteral("KeePass: 2 imported / 0 skipped"));
                    return toast != nullptr && toast->tone() == design_system::ToastTone::success &&
                           import_row(keepass_row) != nullptr;
                  },
                  {},
                  error_toast}});
  append(steps, back_to_all_items());
  append(steps, {{"All Items lists the three entries; Ctrl+Q",
                  [] {
                    QStringList titles = listed_titles();
                    titles.sort();
                    return sidebar_selects(QStringLiteral("all")) &&
                           titles == QStringList{keepass_title, QStringLiteral("entry1"), QStringLiteral("entry2")};
                  },
                  [] { quit_by_keys(); }}});
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("keepass"), keepass_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// A KeePass database picked in the file dialog, its master password typed
// into the unlock dialog: a wrong one ends in an error toast and nothing
// imported, the right one brings its entry in with its protected fields.
// A second database needs its key file too, chosen from the same dialog.
TEST_F(DesktopJourneys, AKeePassDatabaseIsImportedWithItsPasswordTypedIntoTheDialog) {
  const auto files = journey_files();
  for (const QString& name : {keepass_file, keyed_keepass_file, keepass_key_file})
    std::filesystem::copy_file(std::filesystem::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name.toStdString(),
                               files / name.toStdString());
  walk_and_quit(QStringLiteral("keepass"));
}

}  // namespace journeys::keepass_journey_test
