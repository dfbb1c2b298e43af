// The zoom keys while a text field has the keyboard.
#include <gtest/gtest.h>

#include <vector>

#include <QLineEdit>
#include <QTest>

#include "apps/orbalen/main/root_view.hpp"
#include "desktop_host/tests/journeys/journeys.hpp"

namespace journeys::zoom_keys_journey_test {

// Made up for this scratch vault.
const QString login_title = QStringLiteral("Restore Me");

double window_zoom() {
  auto* root = journeys::shown<apps::orbalen::RootView>();
  return root != nullptr ? root->zoom().scale().factor() : 0.0;
}

QLineEdit* typing_field() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// The keys as the window system hands them over, to whatever has the focus.
void press_in_window(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
  QTest::keyClick(journeys::main_window()->windowHandle(), key, modifiers);
}

std::vector<Step> zoom_in_fields_steps() {
  std::vector<Step> steps = journeys::vault_creation_steps();
  append(steps, journeys::create_login(login_title, QStringLiteral("rita")));
  append(
      steps,
      {
          {"the home shows at zoom 1; Ctrl+F",
           [] { return journeys::detail_title() == login_title && window_zoom() == 1.0; },
           [] { press_in_window(Qt::Key_F); }},
          {"the search field has the keyboard; Ctrl+=",
           [] { return typing_field() != nullptr && typing_field()->text().isEmpty(); },
           [] { press_in_window(Qt::Key_Equal); }},
          {"the window zooms to 1.1 and the field typed nothing; Ctrl+Shift+= (Ctrl++)",
           [] { return window_zoom() == 1.1 && typing_field() != nullptr && typing_field()->text().isEmpty(); },
           [] { press_in_window(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier); }},
          {"1.25; Ctrl+-", [] { return window_zoom() == 1.25; }, [] { press_in_window(Qt::Key_Minus); }},
          {"1.1; Edit", [] { return window_zoom() == 1.1 && shown(QStringLiteral("detail_edit")) != nullptr; },
           [] { click_named(QStringLiteral("detail_edit")); }},
          {"the editor's title field takes the keyboard",
           [] { return editor_in(QStringLiteral("item_edit_title")) != nullptr; },
           [] { editor_in(QStringLiteral("item_edit_title"))->setFocus(Qt::MouseFocusReason); }},
          {"the title field has the keyboard; Ctrl+0",
           [] { return typing_field() != nullptr && typing_field() == editor_in(QStringLiteral("item_edit_title")); },
           [] { press_in_window(Qt::Key_0); }},
          {"back to 1 and the title kept as it was; Cancel",
           [] {
             return window_zoom() == 1.0 && journeys::text_in(QStringLiteral("item_edit_title")) == login_title &&
                    shown(QStringLiteral("item_edit_cancel")) != nullptr;
           },
           [] {
             journeys::save_screen(QStringLiteral("journey_zoom_editor"));
             click_named(QStringLiteral("item_edit_cancel"));
           }},
          {"the detail shows again; Ctrl+Q", [] { return journeys::detail_ready_to_edit(login_title); },
           [] { journeys::quit_by_keys(); }},
      });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("zoom_in_fields"), zoom_in_fields_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// Ctrl+=, Ctrl++, Ctrl+- and Ctrl+0 zoom the window while the search field
// or an editor's field has the keyboard, and type nothing into it.
TEST_F(DesktopJourneys, TheZoomKeysWorkWhileATextFieldHasTheKeyboard) {
  walk_and_quit(QStringLiteral("zoom_in_fields"));
}

}  // namespace journeys::zoom_keys_journey_test
