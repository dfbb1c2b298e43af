// Three wrong passwords, then a reset with the kit's recovery key.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"

namespace journeys::recovery_journey_test {

// Made up for this journey.
const QString new_master_password = QStringLiteral("Journey-new-pass-72?");

// Looks for one word within the error rather than the whole sentence, and is false while the page
// shows no error.
bool unlock_refused() { return unlock_error().contains(QStringLiteral("incorrect")); }

// Each step after the first waits for the refusal of the guess before it. The refusal of the last
// guess is not checked here, so the caller's next step has to do it: with a count of 3, these
// steps see the first two refusals only.
std::vector<Step> wrong_passwords(int count) {
  std::vector<Step> steps;
  for (int attempt = 1; attempt <= count; ++attempt) {
    steps.push_back({"wrong password " + QString::number(attempt) + " is typed; Enter",
                     [attempt] {
                       // The first attempt skips the refusal check, because no password has been
                       // tried yet. An absent item list shows that the vault is still locked.
                       return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr &&
                              (attempt == 1 || unlock_refused());
                     },
                     [attempt] {
                       // The number makes each guess different: Wrong-guess-1, Wrong-guess-2 and
                       // so on.
                       type_into(QStringLiteral("unlock_password"), "Wrong-guess-" + QString::number(attempt));
                       QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
                     }});
  }
  return steps;
}

std::vector<Step> recovery_steps() {
  // The key is not known while the list is being built, so the steps share a string and read it
  // only when they run. Each lambda that needs it holds its own shared pointer, which keeps the
  // string alive after this function returns.
  auto kit_key = std::make_shared<QString>();
  std::vector<Step> steps = vault_creation_steps(false, kit_key);
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, {{"the sidebar's lock is pressed", [] { return shown(QStringLiteral("sidebar_lock")) != nullptr; },
                  [] { click_named(QStringLiteral("sidebar_lock")); }}});
  append(steps, wrong_passwords(3));
  append(steps,
         {
             {"the third is refused too; Reset with Recovery Key is clicked",
              [] {
                // Covers the refusal of the third guess, which wrong_passwords leaves to its
                // caller.
                return unlock_refused() && shown(QStringLiteral("unlock_recovery_link")) != nullptr &&
                       item_list() == nullptr;
              },
              [] { click_named(QStringLiteral("unlock_recovery_link")); }},
             {"the dialog takes a mistyped key and a new master password twice; Reset",
              [] {
                return editor_in(QStringLiteral("recovery_key")) != nullptr &&
                       shown(QStringLiteral("recovery_submit")) != nullptr;
              },
              [kit_key] {
                // Works on a copy, because the next step needs the kit's key unaltered.
                QString mistyped = *kit_key;
                // The last character always changes: an A becomes B, and anything else becomes A.
                // The key must not be empty here, since back() needs a character to return.
                mistyped.back() = mistyped.back() == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
                type_into(QStringLiteral("recovery_key"), mistyped);
                type_into(QStringLiteral("recovery_new"), new_master_password);
                // Both password fields get the same text, so the mistyped key is the only thing
                // wrong with the form.
                type_into(QStringLiteral("recovery_confirm"), new_master_password);
                click_named(QStringLiteral("recovery_submit"));
              }},
             {"the dialog stays and says why; the kit's key is typed; Reset",
              [] {
                // The label must be showing and have text, and the dialog must still be open, so a
                // form that closed without a word does not pass.
                auto* error = shown<QLabel>(QStringLiteral("recovery_error"));
                return error != nullptr && !error->text().isEmpty() &&
                       shown(QStringLiteral("recovery_dialog")) != nullptr;
              },
              [kit_key] {
                type_into(QStringLiteral("recovery_key"), *kit_key);
                type_into(QStringLiteral("recovery_new"), new_master_password);
                type_into(QStringLiteral("recovery_confirm"), new_master_password);
                click_named(QStringLiteral("recovery_submit"));
              }},
             {"the dialog has gone, the toast says the reset took; the new password is typed; Enter",
              [] {
                // The page must have dropped the earlier guess and its error as well. The new
                // password then starts in an empty field, and the refusals from before the reset
                // no longer show.
                return shown(QStringLiteral("recovery_dialog")) == nullptr &&
                       toast_starting(QStringLiteral("Master password reset — unlock with your new password")) &&
                       text_in(QStringLiteral("unlock_password")).isEmpty() && unlock_error().isEmpty();
              },
              [] {
                type_into(QStringLiteral("unlock_password"), new_master_password);
                QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
              },
              [] {
                // Supplies the program's own words about this step: the dialog's error if that
                // label is showing, otherwise whatever error toast there is.
                auto* error = shown<QLabel>(QStringLiteral("recovery_error"));
                return error != nullptr ? QStringLiteral("the dialog says ") + error->text() : error_toast();
              }},
             {"the home lists the login; it is picked",
              [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && row_titled(first_title) >= 0; },
              [] { click_row(first_title); }},
             {"its detail, fetched from the core, has its user and password; Ctrl+Q",
              [] {
                // Reads the password as well as the user name, which shows that the login made
                // under the old master password still opens after the reset. Both item and its
                // password are tested before they are dereferenced.
                const auto item = saved_item_titled(first_title);
                return item && item->username == std::optional<std::string>("ann") && item->password &&
                       secret_text(*item->password) == QStringLiteral("pw-ann");
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// After a restart the old master password is refused and the new one opens.
std::vector<Step> reopen_recovered_steps() {
  return {
      {"the unlock page takes the old master password",
       [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
       [] {
         // The old password comes first, so that its refusal is seen before the new one unlocks
         // the vault.
         type_into(QStringLiteral("unlock_password"), master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the old one is refused; the new one is typed", [] { return unlock_refused() && item_list() == nullptr; },
       [] {
         // Runs only once the refusal shows and no list has appeared, which proves that the old
         // password did not open the vault.
         type_into(QStringLiteral("unlock_password"), new_master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the home lists the login again; Ctrl+Q",
       [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && row_titled(first_title) >= 0; },
       [] { quit_by_keys(); }},
  };
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("recovery"), recovery_steps},
                            {QStringLiteral("reopen_recovered"), reopen_recovered_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// Three wrong master passwords, then "Reset with Recovery Key": a mistyped
// key keeps the dialog open with its error, the key the emergency kit
// showed sets the new master password, which unlocks at once and after a
// restart, where the old one is refused.
TEST_F(DesktopJourneys, ThreeWrongPasswordsThenTheKitsRecoveryKeySetsANewMasterPassword) {
  walk_and_quit(QStringLiteral("recovery"));
  // If the first walk failed, the new password may never have been set, and the second walk's
  // result would mean nothing.
  if (HasFailure()) return;
  walk_and_quit(QStringLiteral("reopen_recovered"));
}

}  // namespace journeys::recovery_journey_test
