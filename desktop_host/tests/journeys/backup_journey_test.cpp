// Encrypted backups of two vaults, restored after the data folder was lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>

#include "design_system/widgets/zelvi_toast.hpp"
#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"

namespace journeys::backup_journey_test {

// Made up for these journeys.
const QString backup_password = QStringLiteral("Backup-only-pass-31!");
const QString first_attachment = QStringLiteral("boarding-pass.bin");
const QString second_attachment = QStringLiteral("itinerary.txt");
const QString first_backup = QStringLiteral("first.obvault");
const QString second_backup = QStringLiteral("second.obvault");

QString restored_copy(const QString& name) { return QStringLiteral("restored-") + name; }

std::vector<Step> export_backup(const QString& file, const QString& counts) {
  const QString row = QStringLiteral("Encrypted export (.obvault)");
  std::vector<Step> steps = import_export_row(row);
  append(steps, {{"the export password is typed twice; OK",
                  [] {
                    return dialog_field(QStringLiteral("export_password"), 1) != nullptr &&
                           dialog_button(QStringLiteral("export_password"), QStringLiteral("OK")) != nullptr;
                  },
                  [] {
                    type_into_editor(dialog_field(QStringLiteral("export_password"), 0), backup_password);
                    type_into_editor(dialog_field(QStringLiteral("export_password"), 1), backup_password);
                    click(dialog_button(QStringLiteral("export_password"), QStringLiteral("OK")));
                  }}});
  append(steps, choose_in_file_dialog(file));
  // The toast names the vault it wrote as the switcher shows it, then what it held.
  const QString saved = "Encrypted backup saved to " + journey_path(file) + " — the vault ";
  append(steps, {{"the toast says the backup of the shown vault was saved: " + counts,
                  [saved, counts, row, file] {
                    return toast_starting(saved + switcher_label() + ": " + counts) != nullptr &&
                           import_row(row) != nullptr && std::filesystem::exists(journey_file(file));
                  },
                  {},
                  error_toast}});
  return steps;
}

// The error toast of a flow that failed, until it goes (an error toast
// later is then another attempt's).
std::vector<Step> flow_failed(const QString& what, const QString& row) {
  return {
      {"an error toast says " + what,
       [row] {
         auto* toast = toast_starting(QStringLiteral("Operation failed: "));
         return toast != nullptr && toast->tone() == design_system::ToastTone::danger && import_row(row) != nullptr;
       }},
      {"the error toast goes", [] { return error_toast().isEmpty(); }},
  };
}

const QString restore_row = QStringLiteral("Restore from encrypted backup (.obvault)");

std::vector<Step> restore_backup(const QString& file, const QString& password, bool by_enter) {
  std::vector<Step> steps = import_export_row(restore_row);
  append(steps, choose_in_file_dialog(file));
  steps.push_back(password_into_dialog(QStringLiteral("backup_password"), QStringLiteral("OK"), password, by_enter));
  return steps;
}

std::vector<Step> backup_restored(const QString& restored) {
  std::vector<Step> steps{
      {"the toast says what came back: " + restored,
       [restored] { return toast_starting(restored) != nullptr && import_row(restore_row) != nullptr; },
       {},
       error_toast}};
  append(steps, back_to_all_items());
  return steps;
}

// The item is back with its fields and its one attachment, whose bytes are
// saved back through the row's download for the test to compare.
std::vector<Step> check_restored(const QString& title, const QString& user, const QString& file) {
  std::vector<Step> steps{
      {"All Items lists " + title + " alone; it is picked",
       [title] { return sidebar_selects(QStringLiteral("all")) && listed_titles() == QStringList{title}; },
       [title] { click_row(title); }},
      {title + ", fetched from the core, has its user, password and " + file + "; its download is clicked",
       [title, user, file] {
         const auto item = saved_item_titled(title);
         return item && item->username == std::optional<std::string>(user.toStdString()) && item->password &&
                secret_text(*item->password) == "pw-" + user && item->attachments.size() == 1 &&
                same_file(item->attachments.front(), file) && shown(QStringLiteral("attachment_download")) != nullptr;
       },
       [] { click_named(QStringLiteral("attachment_download")); }},
  };
  append(steps, choose_in_file_dialog(restored_copy(file)));
  append(steps, {{"the toast says the copy of " + file + " was saved",
                  [file] { return toast_starting("Saved to: " + journey_path(restored_copy(file))) != nullptr; },
                  {},
                  error_toast}});
  return steps;
}

std::vector<Step> create_vault(const QString& name, int entries_before) {
  std::vector<Step> steps{
      {"the switcher opens", [] { return !switcher_label().isEmpty(); },
       [] { click_named(QStringLiteral("vault_switcher")); }},
      {"the menu shows; New vault, after the vaults, is picked", [] { return menu_open(); },
       [entries_before] { pick_menu_entry(entries_before); }},
  };
  append(steps, name_vault(QStringLiteral("create_vault_dialog"), name));
  append(steps, {{"the switcher shows the new vault " + name + ", empty", [name] {
                    return shown(QStringLiteral("create_vault_dialog")) == nullptr && switcher_label() == name &&
                           item_list() != nullptr && listed_titles().isEmpty();
                  }}});
  return steps;
}

// Two vaults, each with a login and an attachment, each exported to its
// own backup; the test then deletes the data folder.
std::vector<Step> backup_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, {{"the first vault's name is noted", [] { return !switcher_label().isEmpty(); },
                  [] { say("first vault " + switcher_label()); }}});
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, attach_file(first_title, first_attachment));
  append(steps, export_backup(first_backup, QStringLiteral("1 item, 1 attachment")));
  append(steps, back_to_all_items());
  append(steps, create_vault(second_vault, 1));
  append(steps, create_login(second_title, QStringLiteral("bob")));
  append(steps, attach_file(second_title, second_attachment));
  append(steps, export_backup(second_backup, QStringLiteral("1 item, 1 attachment")));
  append(steps, {{"both backups are written; Ctrl+Q", [] { return true; }, [] { quit_by_keys(); }}});
  return steps;
}

// After the data folder was lost: a new vault takes the first backup, a
// second vault of the old name the second one; every item, attachment and
// vault is back, the first vault still holding only its own item.
std::vector<Step> restore_steps() {
  const QString first_vault = qEnvironmentVariable("ORBALEN_JOURNEY_FIRST_VAULT");
  std::vector<Step> steps = vault_creation_steps();
  append(steps, {{"the new first vault has the old one's name " + first_vault,
                  [first_vault] { return switcher_label() == first_vault; }}});
  // A mistyped backup password restores nothing and says so.
  append(steps, restore_backup(first_backup, QStringLiteral("Not-the-backup-pass"), false));
  append(steps, flow_failed("the backup did not open", restore_row));
  append(steps, back_to_all_items());
  append(steps, {{"the vault is still empty",
                  [] { return sidebar_selects(QStringLiteral("all")) && listed_titles().isEmpty(); }}});
  append(steps, restore_backup(first_backup, backup_password, true));
  // The toast names the vault each backup came from.
  append(steps, backup_restored("Restored from the backup of the vault " + first_vault + ": 1 item, 1 attachment"));
  append(steps, check_restored(first_title, QStringLiteral("ann"), first_attachment));
  append(steps, create_vault(second_vault, 1));
  append(steps, restore_backup(second_backup, backup_password, false));
  append(steps, backup_restored("Restored from the backup of the vault " + second_vault + ": 1 item, 1 attachment"));
  append(steps, check_restored(second_title, QStringLiteral("bob"), second_attachment));
  append(steps,
         {
             {"the switcher opens", [] { return !switcher_label().isEmpty() && !menu_open(); },
              [] { click_named(QStringLiteral("vault_switcher")); }},
             {"the menu shows; the first vault is picked", [] { return menu_open(); }, [] { pick_menu_entry(0); }},
             {"the first vault shows its own item alone; Ctrl+Q",
              [first_vault] {
                return !menu_open() && switcher_label() == first_vault && listed_titles() == QStringList{first_title};
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("backup"), backup_steps}, {QStringLiteral("restore"), restore_steps}};

// ---------------------------------------------------------------------------
// The test's side.

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two vaults, each with a login and an attachment, each exported to an
// encrypted backup; the data folder is deleted; a new start creates a vault,
// where a mistyped backup password restores nothing and says so, restores
// the first backup, creates the second vault again and restores the second.
// Every item, attachment (its bytes saved back through its download) and
// vault is back.
TEST_F(DesktopJourneys, TwoVaultsComeBackFromTheirBackupsAfterTheDataFolderIsDeleted) {
  const auto files = journey_files();
  std::string scan;
  for (int at = 0; at < 3000; ++at) scan.push_back(static_cast<char>((at * 7 + 3) % 256));
  write_file(files / first_attachment.toStdString(), scan);
  write_file(files / second_attachment.toStdString(), "Flight OB 123, seat 14C\nHotel on the 3rd\n");
  {
    auto program = walk(QStringLiteral("backup"));
    expect_walked(*program, QStringLiteral("walked"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  }
  ASSERT_TRUE(std::filesystem::exists(files / first_backup.toStdString()));
  ASSERT_TRUE(std::filesystem::exists(files / second_backup.toStdString()));
  const QString first_vault = said_after(QStringLiteral("journey: first vault "));
  ASSERT_FALSE(first_vault.isEmpty());
  ASSERT_TRUE(std::filesystem::exists(folders_.root() / "data"));
  std::filesystem::remove_all(folders_.root() / "data");
  env_.insert("ORBALEN_JOURNEY_FIRST_VAULT", first_vault);
  walk_and_quit(QStringLiteral("restore"));
  if (HasFailure()) return;
  for (const QString& name : {first_attachment, second_attachment})
    EXPECT_EQ(file_bytes(files / restored_copy(name).toStdString()), file_bytes(files / name.toStdString()))
        << name.toStdString();
}

}  // namespace journeys::backup_journey_test
