// A terminal's write asked while the quick-access panel is pinned:
// the card comes above the panel with the keyboard, hides the new code,
// and the keys answer it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "design_system/text/balanced_text.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"

namespace journeys::confirm_over_panel_journey_test {

// A one-time-code secret made up for this journey (Base32).
const QString terminal_code = QStringLiteral("JBSWY3DPEHPK3PXP");

// The window manager's clients as the X server stacks them, bottom first.
QList<quint64> client_stacking() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  QList<quint64> ids;
  if (!xprop.waitForFinished(10000)) return ids;
  static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto match = hex.globalMatch(QString::fromUtf8(xprop.readAllStandardOutput())); match.hasNext();)
    ids << match.next().captured().toULongLong(nullptr, 16);
  return ids;
}

bool stacked_above(QWidget* upper, QWidget* lower) {
  if (upper == nullptr || lower == nullptr) return false;
  const QList<quint64> ids = client_stacking();
  const qsizetype up = ids.indexOf(static_cast<quint64>(upper->winId()));
  const qsizetype down = ids.indexOf(static_cast<quint64>(lower->winId()));
  return up >= 0 && down >= 0 && up > down;
}

QStringList confirm_detail_values() {
  QStringList values;
  QWidget* card = shown(QStringLiteral("confirm_dialog"));
  if (card == nullptr) return values;
  for (auto* value : card->findChildren<design_system::ZelviBalancedText*>(QStringLiteral("confirm_detail_value")))
    values << value->text();
  return values;
}

QWidget* confirm_card_button(const QString& name) {
  QWidget* card = shown(QStringLiteral("confirm_dialog"));
  return card != nullptr ? card->findChild<QWidget*>(name) : nullptr;
}

std::vector<Step> confirm_over_panel_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  auto tabs = std::make_shared<int>(0);
  // Since the card showed: its Return counts only once it has been up a while.
  auto card_up = std::make_shared<QDeadlineTimer>();
  append(steps,
         {
             {"the panel shows; its pin keeps it on screen", panel_opened_by_hotkey(),
              [] { click_named(QStringLiteral("quick_access_pin")); }},
             {"the panel is pinned; a terminal asks to write",
              [] { return panel_dialog() && panel_dialog()->pinned(); }, [] { say("waiting for the terminal"); }},
             {"the card shows above the pinned panel, its window active",
              [] {
                return shown(QStringLiteral("confirm_dialog")) != nullptr && panel_window() != nullptr &&
                       QApplication::activeWindow() == main_window() && stacked_above(main_window(), panel_window());
              },
              [card_up] { card_up->setRemainingTime(design_system::keys_armed_after.count() * 2); }},
             {"the new code is dots, never the code; Tab until Allow has the keyboard",
              [] {
                const QStringList values = confirm_detail_values();
                return values.contains(QString(6, QChar(0x25CF))) &&
                       !values.join(QLatin1Char(' ')).contains(terminal_code);
              },
              [] { save_whole_screen("journey_confirm_card_over_panel"); }},
             {"Allow has the keyboard; Enter answers it once the card takes keys",
              [tabs, card_up] {
                QWidget* allow = confirm_card_button(QStringLiteral("confirm_button"));
                if (allow != nullptr && allow->hasFocus()) return card_up->hasExpired();
                // Tab walks the card's buttons; a few presses reach Allow.
                if (*tabs < 12 && QApplication::focusWidget() != nullptr) {
                  ++*tabs;
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                } else if (*tabs < 12 && allow != nullptr) {
                  ++*tabs;
                  QTest::keyClick(allow->window(), Qt::Key_Tab);
                }
                return false;
              },
              [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
             {"the card has gone; the login is picked",
              [] { return shown(QStringLiteral("confirm_dialog")) == nullptr && row_titled(first_title) >= 0; },
              [] { click_row(first_title); }},
             {"the login, fetched from the core, has the terminal's code; Ctrl+Q",
              [] {
                const auto item = saved_item_titled(first_title);
                return item && item->totp && secret_text(*item->totp) == terminal_code;
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("confirm_over_panel"), confirm_over_panel_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// A terminal's write while the quick-access panel is pinned: the card
// comes above the panel with the keyboard, shows the new one-time-code
// secret as dots, and Tab and Enter allow it; `orbalen` gets its answer.
TEST_F(DesktopJourneys, ATerminalsCardComesAboveThePinnedPanelAndKeysAnswerIt) {
  auto program = walk(QStringLiteral("confirm_over_panel"));
  expect_walked(*program, QStringLiteral("waiting for the terminal"));
  if (HasFatalFailure()) return;
  QProcess terminal;
  auto typed_by_a_person = env_;
  typed_by_a_person.insert("ORBALEN_CALLER", "human");
  terminal.setProcessEnvironment(typed_by_a_person);
  terminal.start(QStringLiteral(ORBALEN_CLI_PROGRAM), {"edit", "Alpha", "totp", "JBSWY3DPEHPK3PXP"});
  expect_walked(*program, QStringLiteral("walked"));
  if (HasFatalFailure()) {
    terminal.kill();
    terminal.waitForFinished(10000);
    ADD_FAILURE() << "orbalen said: " << terminal.readAllStandardOutput().toStdString()
                  << terminal.readAllStandardError().toStdString();
    return;
  }
  ASSERT_TRUE(terminal.waitForFinished(60000));
  EXPECT_EQ(terminal.exitCode(), 0) << terminal.readAllStandardError().toStdString();
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
}

}  // namespace journeys::confirm_over_panel_journey_test
