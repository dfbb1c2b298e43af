// A merge with the vault another computer syncs to a WebDAV folder: the
// done dialog, the other vault's password and its new kit.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"

namespace journeys::merge_journey_test {

// Made up for these scratch vaults.
const QString own_password = QStringLiteral("Journey-only-pass-58!");
// The driver reads this as the first line of its input, and the journey types it into the merge
// form and later into the sign-in page. It must stay one line, or the rest would be read as a
// command.
const QString other_password = QStringLiteral("Other-computer-pass-93%");
const QString recovered_password = QStringLiteral("Merged-then-recovered-41&");
// Must differ from other_title: home_lists_both looks each title up by itself, so equal titles
// would let one row stand for both computers' items.
const QString own_title = QStringLiteral("Alpha Mail");
// The other computer's driver takes one word a field.
const QString other_title = QStringLiteral("Bravo");
const QString kit_file = QStringLiteral("merged-kit.html");

// Gives empty text while no such label is on screen, so a step's condition can search the result
// at any moment and simply reads as not yet met.
QString label_text(const QString& name) {
  auto* label = shown<QLabel>(name);
  return label != nullptr ? label->text() : QString();
}

bool unlock_page() { return editor_in(QStringLiteral("unlock_password")) != nullptr; }

// The sign-in page rules the home out before any row is looked up, so rows can't count while the
// window is locked.
bool home_lists_both() { return !unlock_page() && row_titled(own_title) >= 0 && row_titled(other_title) >= 0; }

// The sign-in page where the merge's done dialog is awaited: the window
// locked behind the user's back.
QString locked_without_a_word() {
  // The sign-in page under the done dialog is fine; without the dialog it is reported. In other
  // cases the answer is whatever the error toast gives, and an empty string means nothing went
  // wrong.
  if (unlock_page() && shown(QStringLiteral("adopt_done_dialog")) == nullptr)
    return QStringLiteral("the sign-in page shows and no dialog says what happened");
  return journeys::error_toast();
}

// Needs the sign-in page on screen, as the key press goes straight to the field that editor_in
// finds. The steps that call this wait for unlock_page() first.
void unlock_with(const QString& password) {
  type_into(QStringLiteral("unlock_password"), password);
  QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
}

std::vector<Step> merge_steps() {
  // Read when the steps are built, so the test has to put the address into the environment before
  // it starts the walk.
  const QString url = qEnvironmentVariable("ORBALEN_JOURNEY_DAV_URL");
  // The key is known once the kit page shows it, long after these lambdas are made. Both the step
  // that reads it off the page and the step that types it hold this pointer, so they share one
  // string.
  auto kit_key = std::make_shared<QString>();
  std::vector<Step> steps = journeys::vault_creation_steps();
  // This one login is what makes the done dialog say "Merged 1 item from this device"; another
  // item created here would change that count.
  append(steps, journeys::create_login(own_title, QStringLiteral("ann")));
  append(
      steps,
      {
          {"the sidebar's settings open", [] { return shown(QStringLiteral("sidebar_settings")) != nullptr; },
           [] { click_named(QStringLiteral("sidebar_settings")); }},
          {"the settings list Sync settings; it opens",
           [] { return journeys::settings_row(QStringLiteral("Sync settings")) != nullptr; },
           [] { click(journeys::settings_row(QStringLiteral("Sync settings"))); }},
          // The page rebuilds as the status comes in: a click on the card it
          // replaced is lost, and a person clicks again.
          {"WebDAV is picked",
           [pressed = std::make_shared<QDeadlineTimer>(0)] {
             // Checked before the click, so a form that is already open is not clicked away. This
             // condition does the clicking itself, because the step may need more than one click.
             if (editor_in(QStringLiteral("webdav_url")) != nullptr) return true;
             if (shown(QStringLiteral("method_webdav")) != nullptr && pressed->hasExpired()) {
               click_named(QStringLiteral("method_webdav"));
               // A timer of 0 has already expired, so the first look that finds the card clicks at
               // once. Looks during the next 2000 ms only wait; if the form is still missing after
               // that, the card is clicked again. The timer sits behind a shared pointer so that
               // copies of the lambda keep one count.
               pressed->setRemainingTime(2000);
             }
             return false;
           }},
          {"the form takes the folder the other computer syncs to; Save",
           [] {
             return editor_in(QStringLiteral("webdav_url")) != nullptr &&
                    shown(QStringLiteral("save_button")) != nullptr;
           },
           [url] {
             type_into(QStringLiteral("webdav_url"), url);
             type_into(QStringLiteral("webdav_user"), QString::fromStdString(std::string(dav_servers::user)));
             type_into(QStringLiteral("webdav_password"), QString::fromStdString(std::string(dav_servers::password)));
             click_named(QStringLiteral("save_button"));
           }},
          {"the other vault is found; its master password is typed; Merge",
           [] {
             return editor_in(QStringLiteral("adopt_password")) != nullptr &&
                    shown(QStringLiteral("adopt_submit")) != nullptr;
           },
           [] {
             type_into(QStringLiteral("adopt_password"), other_password);
             click_named(QStringLiteral("adopt_submit"));
           },
           journeys::error_toast},
          {"the done dialog says what was merged and which password opens the vault now; the kit is asked for",
           [] {
             // Empty until the dialog shows, which fails both text checks below.
             const QString body = label_text(QStringLiteral("adopt_done_body"));
             return body.contains(
                        QStringLiteral("Merged 1 item from this device. Both devices now share one vault.")) &&
                    body.contains(QStringLiteral("This device now uses the other vault's master password.")) &&
                    shown(QStringLiteral("adopt_done_kit")) != nullptr;
           },
           [] {
             // The picture is taken before the click, while the dialog still stands.
             journeys::save_screen(QStringLiteral("journey_merge_done"));
             click_named(QStringLiteral("adopt_done_kit"));
           },
           locked_without_a_word},
          {"the kit page offers a new kit for this vault; Download Kit",
           [] { return shown(QStringLiteral("kit_page")) != nullptr && shown(QStringLiteral("kit_download")); },
           [] { click_named(QStringLiteral("kit_download")); }},
          {"the old kit stops working: understood", [] { return shown(QStringLiteral("confirm_dialog")) != nullptr; },
           [] {
             // The button is looked up inside the dialog, so one of the same name elsewhere in the
             // window can't be hit. The condition above has made sure the dialog is there.
             click(shown(QStringLiteral("confirm_dialog"))->findChild<QWidget*>(QStringLiteral("confirm_button")));
           }},
      });
  // Choosing the file brings steps of its own, which is why the list is appended in parts around
  // it.
  append(steps, journeys::choose_in_file_dialog(kit_file));
  append(
      steps,
      {
          {"the kit is saved and shows its key; Continue",
           [] {
             // An empty label fails the prefix test, so a page without its key doesn't pass. The
             // file is looked for on disk too, under the same name the file dialog was given.
             return label_text(QStringLiteral("kit_key")).startsWith(QStringLiteral("OB-")) &&
                    std::filesystem::exists(journeys::journey_file(kit_file)) &&
                    shown(QStringLiteral("kit_finish")) != nullptr;
           },
           [kit_key] {
             *kit_key = label_text(QStringLiteral("kit_key"));
             // The key has to be copied before this click: once the page is gone, label_text would
             // return empty text.
             click_named(QStringLiteral("kit_finish"));
           },
           journeys::error_toast},
          {"the home lists both computers' items; the sidebar's lock", home_lists_both,
           [] { click_named(QStringLiteral("sidebar_lock")); }},
          {"this computer's old master password is typed", [] { return unlock_page(); },
           [] { unlock_with(own_password); }},
          {"it is refused; the other vault's opens",
           [] { return journeys::unlock_error().contains(QStringLiteral("incorrect")) && unlock_page(); },
           [] { unlock_with(other_password); }},
          {"the home lists both again; locked", home_lists_both, [] { click_named(QStringLiteral("sidebar_lock")); }},
          {"the old master password once more", [] { return unlock_page(); }, [] { unlock_with(own_password); }},
          {"refused; and again",
           [] { return journeys::unlock_error().contains(QStringLiteral("incorrect")) && unlock_page(); },
           [] { unlock_with(own_password); }},
          {"refused twice, the page offers the recovery key; Reset with Recovery Key",
           [] { return unlock_page() && shown(QStringLiteral("unlock_recovery_link")) != nullptr; },
           [] { click_named(QStringLiteral("unlock_recovery_link")); }},
          {"the new kit's key and a new master password; Reset",
           [] {
             return editor_in(QStringLiteral("recovery_key")) != nullptr &&
                    shown(QStringLiteral("recovery_submit")) != nullptr;
           },
           [kit_key] {
             // Filled in by the kit step earlier, so this runs with the key of the merged vault's
             // new kit.
             type_into(QStringLiteral("recovery_key"), *kit_key);
             type_into(QStringLiteral("recovery_new"), recovered_password);
             type_into(QStringLiteral("recovery_confirm"), recovered_password);
             click_named(QStringLiteral("recovery_submit"));
           }},
          {"the reset took; the new password is typed",
           [] { return shown(QStringLiteral("recovery_dialog")) == nullptr && unlock_page(); },
           [] { unlock_with(recovered_password); },
           [] {
             // The dialog's own error comes first, with a prefix that tells it from a toast;
             // without one, the toast is reported.
             const QString error = label_text(QStringLiteral("recovery_error"));
             return error.isEmpty() ? journeys::error_toast() : QStringLiteral("the dialog says ") + error;
           }},
          {"the home lists both; Ctrl+Q", home_lists_both, [] { journeys::quit_by_keys(); }},
      });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("merge"), merge_steps}};

// ---------------------------------------------------------------------------
// The test's side.

#ifdef ORBALEN_CORE_DRIVER_PATH
// Another computer syncs its vault to a WebDAV folder (rclone); this one,
// with a vault and a login of its own, connects to the same folder and
// merges into the other vault with its master password. The done dialog
// says so and offers the kit of the vault now in use; this computer's old
// password is refused, the other vault's opens it, and the new kit's
// recovery key resets the master password.
TEST_F(DesktopJourneys, AMergeWithAnotherComputersVaultSaysSoAndItsNewKitOpensIt) {
  journey_files();
  // Declared outside the block below, so the server outlives the driver and still serves the
  // folder while the journey walks.
  dav_servers::DavServer dav(dav_servers::DavKind::rclone, folders_.root() / "dav");
  ASSERT_EQ(dav.missing_program(), "");
  ASSERT_TRUE(dav.running()) << dav.log();
  const QString url = QString::fromStdString(dav.origin() + "/");
  {
    // A copy, so the other computer's folders don't reach env_, which the walked program gets.
    auto other = env_;
    // Separate data and runtime folders keep the two vaults apart on one machine, leaving the
    // WebDAV folder as the place where they meet.
    other.insert("ORBALEN_DATA_DIR", QString::fromStdString((folders_.root() / "other-computer").string()));
    other.insert("XDG_RUNTIME_DIR", QString::fromStdString((folders_.root() / "other-runtime").string()));
    std::filesystem::create_directories(folders_.root() / "other-runtime");
    // A runtime directory under the XDG rules must belong to its user alone, mode 0700; a freshly
    // created one follows the umask instead.
    std::filesystem::permissions(folders_.root() / "other-runtime", std::filesystem::perms::owner_all);
    QProcess driver;
    driver.setProcessEnvironment(other);
    driver.start(QStringLiteral(ORBALEN_CORE_DRIVER_PATH), {});
    // One command a line after the password, with fields split by spaces: "sync-item Bravo bob
    // pw-bob" gives a title, a user and a password. A space inside any of these values would shift
    // the fields after it.
    driver.write((other_password + "\nsync-webdav " + url + " " +
                  QString::fromStdString(std::string(dav_servers::user)) + " " +
                  QString::fromStdString(std::string(dav_servers::password)) + "\nsync-item " + other_title +
                  " bob pw-bob\nsync-now\nstop\n")
                     .toUtf8());
    driver.closeWriteChannel();
    // The other vault must be in the folder before the journey connects, or there would be nothing
    // to merge with. The exit code and the output below are complete once the process has ended.
    ASSERT_TRUE(driver.waitForFinished(300000));
    const QString said = QString::fromUtf8(driver.readAllStandardOutput());
    ASSERT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
    ASSERT_TRUE(said.contains("synced")) << said.toStdString();
  }
  // merge_steps looks this name up in the program's environment, so it is set before the walk
  // starts.
  env_.insert("ORBALEN_JOURNEY_DAV_URL", url);
  walk_and_quit(QStringLiteral("merge"));
}
#endif

}  // namespace journeys::merge_journey_test
