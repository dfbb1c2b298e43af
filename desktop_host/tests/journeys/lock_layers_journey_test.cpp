// A lock by its hotkey over an unsaved new login with the generator
// card open; and the session's one SIGTERM over an unsaved login and the panel.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"

namespace journeys::lock_layers_journey_test {

namespace detail = vault_ui::vault::detail;

const QString draft_title = QStringLiteral("Draft Over Lock");

// Ctrl+N, as a person presses it in the main window.
void new_login_by_keys() {
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : main_window();
  QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
}

// The editor opened with the cursor in its title: typing goes there.
bool title_has_the_cursor() {
  QLineEdit* title = editor_in(QStringLiteral("item_edit_title"));
  return title != nullptr && QApplication::focusWidget() == title && shown(QStringLiteral("item_edit_save"));
}

// What shows of the main window besides the sign-in page (its widgets
// by name), and any other window shown.
QString shown_besides_sign_in() {
  QWidget* window = main_window();
  QWidget* page = window != nullptr ? window->findChild<QWidget*>(QStringLiteral("page_unlock")) : nullptr;
  if (page == nullptr || !page->isVisible()) return QStringLiteral("no sign-in page");
  QStringList left;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != window && top->isVisible()) left << QStringLiteral("window ") + top->objectName();
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisible() || widget == page || page->isAncestorOf(widget) || widget->isAncestorOf(page)) continue;
    left << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName());
  }
  return left.join(QStringLiteral(", "));
}

// The lock hotkey as the X server gives it to the program's grab, pressed
// again after a while when the press was lost.
std::function<bool()> locked_by_hotkey() {
  auto pressed = std::make_shared<QDeadlineTimer>(0);
  return [pressed] {
    if (editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr) return true;
    if (pressed->hasExpired()) {
      QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+l")});
      pressed->setRemainingTime(5000);
    }
    return false;
  };
}

std::vector<Step> lock_layers_steps() {
  std::vector<Step> steps = vault_creation_steps();
  auto generated = std::make_shared<QString>();
  auto panel_opened = panel_opened_by_hotkey();
  append(steps,
         {
             {"the window is made wide enough for the card", [] { return main_window() != nullptr; },
              [] {
                QWidget* window = main_window();
                if (window->width() < 1240) window->resize(1240, std::max(window->height(), 760));
              }},
             {"Ctrl+N", [] { return main_window()->width() >= 1200 && item_list() != nullptr; },
              [] { new_login_by_keys(); }},
             {"the new login has the cursor in its title; a title and a user are typed, the gear clicked",
              [] { return title_has_the_cursor() && shown(QStringLiteral("item_edit_generator")) != nullptr; },
              [] {
                QTest::keyClicks(QApplication::focusWidget(), draft_title);
                type_into(QStringLiteral("item_edit_username"), QStringLiteral("dora"));
                click_named(QStringLiteral("item_edit_generator"));
              }},
             {"the card shows with a generated password; the lock hotkey",
              [] { return generator_card_open() && !text_in("item_edit_password").isEmpty(); },
              [generated] { *generated = text_in("item_edit_password"); }},
             {"the sign-in page shows nothing of the vault; the master password is typed", locked_by_hotkey(),
              [] {
                save_screen("journey_lock_layers_signin");
                type_into(QStringLiteral("unlock_password"), master_password);
                QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
              },
              [] {
                if (editor_in(QStringLiteral("unlock_password")) == nullptr) return QString();
                const QString left = shown_besides_sign_in();
                return left.isEmpty() ? QString() : QStringLiteral("over the sign-in page: ") + left;
              }},
             {"the editor is back with the title, user and generated password; Save",
              [generated] {
                return editor_in(QStringLiteral("unlock_password")) == nullptr &&
                       text_in("item_edit_title") == draft_title && text_in("item_edit_username") == "dora" &&
                       text_in("item_edit_password") == *generated && shown(QStringLiteral("item_edit_save"));
              },
              [] { click_named(QStringLiteral("item_edit_save")); }},
             {"the saved login, fetched from the core, has the generated password",
              [generated] {
                auto* panel = shown<detail::ItemDetailPanel>();
                return detail_and_selection_show(draft_title) && panel->item()->password &&
                       QString::fromUtf8(panel->item()->password->view().data(),
                                         static_cast<qsizetype>(panel->item()->password->view().size())) == *generated;
              }},
             {"the panel shows by its hotkey; its pin keeps it on screen", panel_opened,
              [] { click_named(QStringLiteral("quick_access_pin")); }},
             {"the panel is pinned; the sidebar's lock is pressed",
              [] {
                return panel_dialog() && panel_dialog()->pinned() && shown(QStringLiteral("sidebar_lock")) != nullptr;
              },
              [] { click_named(QStringLiteral("sidebar_lock")); }},
             // Ctrl+Q belongs to the main window, which a person clicks first.
             {"the sign-in page shows and the panel with its items has gone; the main window is clicked",
              [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && panel_window() == nullptr; },
              [] { main_window()->activateWindow(); }},
             {"the main window is active again; Ctrl+Q", [] { return QApplication::activeWindow() == main_window(); },
              [] { quit_by_keys(); }},
         });
  return steps;
}

std::vector<Step> end_over_panel_steps() {
  std::vector<Step> steps = vault_creation_steps();
  auto panel_opened = panel_opened_by_hotkey();
  append(steps, {
                    {"the window is closed to the tray", [] { return main_window() != nullptr; },
                     [] { main_window()->close(); }},
                    {"it is hidden; a second start", [] { return main_window() == nullptr; },
                     [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); }},
                    {"the second start brought it back; Ctrl+N",
                     [] { return main_window() != nullptr && item_list() != nullptr; }, [] { new_login_by_keys(); }},
                    {"the new login opens; a title is typed and left unsaved",
                     [] { return editor_in(QStringLiteral("item_edit_title")) != nullptr; },
                     [] { type_into(QStringLiteral("item_edit_title"), draft_title); }},
                    {"the hotkey opens the panel over it",
                     [panel_opened] { return text_in("item_edit_title") == draft_title && panel_opened(); }},
                    {"the panel shows; the session may end", [] { return panel_dialog() != nullptr; },
                     [] { say("waiting for the end"); }},
                });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("lock_layers"), lock_layers_steps},
                            {QStringLiteral("end_over_panel"), end_over_panel_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// Ctrl+N puts the cursor in the new login's title; the lock hotkey over it
// with the generator card open leaves nothing of the vault on the sign-in
// page, and the unlock brings the editor back with what was typed and
// generated, which is then saved. A lock from the sidebar under the
// pinned panel takes the panel away too.
TEST_F(DesktopJourneys, ALockOverTheGeneratorCardShowsNothingAndKeepsTheDraft) {
  walk_and_quit(QStringLiteral("lock_layers"));
}

// Closed to the tray, started again, an unsaved new login and the panel by
// its hotkey: the session's one SIGTERM locks and ends the program.
TEST_F(DesktopJourneys, OneSigtermEndsTheProgramOverTheEditorAndThePanel) {
  auto program = walk(QStringLiteral("end_over_panel"));
  expect_walked(*program, QStringLiteral("waiting for the end"));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(status().value("unlocked").toBool());
  ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGTERM), 0);
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit")) << program->error_output().toStdString();
}

}  // namespace journeys::lock_layers_journey_test
