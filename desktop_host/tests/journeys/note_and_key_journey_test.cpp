// A note and an SSH key, each saved and read back from the core; the
// tray's Quit ends the program.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"

namespace journeys::note_and_key_journey_test {

const QString note_title = QStringLiteral("Door codes");
const QString note_text = QStringLiteral("Front door 4711\nGarage 0815");
const QString ssh_title = QStringLiteral("Deploy key");

QMenu* tray_menu() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top)) {
      for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Quit")) return menu;
    }
  return nullptr;
}

QAction* tray_quit() {
  QMenu* menu = tray_menu();
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == QStringLiteral("Quit")) return action;
  return nullptr;
}

bool note_saved(const app_core::models::VaultItem& item) {
  return item.notes && QString::fromStdString(*item.notes) == note_text;
}

// An Ed25519 key pair made on save; after a restart, the same one.
bool key_saved(const app_core::models::VaultItem& item) {
  const QString fingerprint = extra_of(item, "fingerprint");
  const QString expected = qEnvironmentVariable("ORBALEN_JOURNEY_KEY_FINGERPRINT");
  return extra_of(item, "private_key").contains(QStringLiteral("OPENSSH PRIVATE KEY")) &&
         extra_of(item, "public_key").startsWith(QStringLiteral("ssh-ed25519 ")) && !fingerprint.isEmpty() &&
         (expected.isEmpty() || fingerprint == expected);
}

std::vector<Step> note_and_key_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, new_item_of(QStringLiteral("new_item_tile_note")));
  append(steps, {
                    {"the note editor takes a title and two lines", [] { return editor_ready(); },
                     [] {
                       type_into(QStringLiteral("item_edit_title"), note_title);
                       type_text_into(QStringLiteral("item_edit_notes"), note_text);
                       click_named(QStringLiteral("item_edit_save"));
                     }},
                    {"the saved note, fetched from the core, has both lines",
                     [] {
                       const auto item = saved_item_titled(note_title);
                       return item && note_saved(*item);
                     }},
                });
  append(steps, new_item_of(QStringLiteral("new_item_tile_ssh_key")));
  append(steps,
         {
             {"the SSH key editor takes a title, the key left to be made on save", [] { return editor_ready(); },
              [] {
                type_into(QStringLiteral("item_edit_title"), ssh_title);
                click_named(QStringLiteral("item_edit_save"));
              }},
             {"the saved key has an Ed25519 key pair and its fingerprint; the tray menu opens",
              [] {
                const auto item = saved_item_titled(ssh_title);
                return item && key_saved(*item) && tray_quit() != nullptr;
              },
              [] {
                // The restart checks that the same key comes back.
                say("key fingerprint " + extra_of(*saved_item_titled(ssh_title), "fingerprint"));
                tray_menu()->popup(main_window()->geometry().center());
              }},
             {"the tray menu shows; Quit is clicked", [] { return tray_menu() != nullptr && tray_menu()->isVisible(); },
              [] {
                save_screen("journey_note_and_key");
                QMenu* menu = tray_menu();
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(tray_quit()).center());
              }},
         });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("note_and_key"), note_and_key_steps},
                            {QStringLiteral("reopen_note_and_key"), [] {
                               return reopened_steps({{note_title, note_saved}, {ssh_title, key_saved}});
                             }}};

// ---------------------------------------------------------------------------
// The test's side.

// A note and an SSH key whose key pair is made on save, each read back as
// the core stores it; the tray menu's Quit ends the program cleanly.
// After the restart, both come back from the core, the key the same one.
TEST_F(DesktopJourneys, ANoteAndAnSshKeyAreSavedAndTheTraysQuitEndsTheProgram) {
  {
    auto program = walk(QStringLiteral("note_and_key"));
    expect_walked(*program, QStringLiteral("step the tray menu shows; Quit is clicked"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
    EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit")) << program->error_output().toStdString();
  }
  const QString fingerprint = said_after(QStringLiteral("journey: key fingerprint "));
  ASSERT_FALSE(fingerprint.isEmpty());
  env_.insert("ORBALEN_JOURNEY_KEY_FINGERPRINT", fingerprint);
  walk_and_quit(QStringLiteral("reopen_note_and_key"));
}

}  // namespace journeys::note_and_key_journey_test
