/*
 * Opens menus, toasts, confirm dialogs and a bare overlay in a real shown window, drives them with
 * synthetic mouse and key events, and checks both the answer given and the widgets left behind.
 * Menus and dialogs answer through a future whose callback writes into a local optional, which the
 * tests read straight after the event. Toasts instead run on a virtual clock that the tests
 * advance by hand. Closed widgets are deleted later, so a test that counts or looks for them first
 * flushes Qt's deferred deletes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "design_system/widgets/zelvi_toast.hpp"

namespace design_system {
namespace overlays_test {

using namespace std::chrono_literals;

// The application comes before any widget.
struct WindowApp {
  WindowApp() { testing::ensure_widget_application(); }
};

// The base is constructed before the member `window`, so the application exists when the QWidget
// is built. The call in the constructor body would come too late for that, since members are built
// before the body runs.
struct Window : WindowApp {
  QWidget window;
  Window() {
    testing::ensure_widget_application();
    install_theme(window, ZelviTheme::light());
    // Positions in the tests depend on this size: the outside click at (10, 400) has to land
    // within the window, and a toast's lower edge is measured from its height.
    window.resize(600, 460);
    window.show();
  }
  template <class T>
  T* find(const char* name) const {
    // The search goes through all descendants and gives null when there is no match, which the
    // tests also use to show that a widget is gone.
    return window.findChild<T*>(name);
  }
};

// Worked through for the anchor at y 360: below it the menu would start at 360 + 24 + 4 = 388 and
// end at 488, past the overlay's 400, so it goes above, at 360 - 4 - 100 = 256. In the overlay
// only 120 high neither side has room for 100, and the menu is pushed up until its last row is
// 119.
TEST(ZelviMenu, ItOpensBelowTheAnchorRightAlignedAndStaysInsideAtTheEdges) {
  const Scale one;
  const QSize overlay(600, 400);
  const QSize menu(140, 100);
  // The plain case: 4 below, ending at the anchor's right edge.
  EXPECT_EQ(menu_geometry(QRect(300, 50, 60, 24), overlay, menu, one), QRect(220, 78, 140, 100));
  // Near the left edge it slides right; near the right edge it stays inside.
  EXPECT_EQ(menu_geometry(QRect(0, 50, 40, 24), overlay, menu, one).left(), 0);
  // QRect::right() is the last pixel inside, left + width - 1. Aligned to the anchor the menu
  // would end at 619, so 599 shows it was moved flush with the 600 wide overlay.
  EXPECT_EQ(menu_geometry(QRect(560, 50, 60, 24), overlay, menu, one).right(), 599);
  // Near the bottom it opens above the anchor, 4 above it.
  EXPECT_EQ(menu_geometry(QRect(300, 360, 60, 24), overlay, menu, one), QRect(220, 256, 140, 100));
  // Taller than the room above and below: held inside from the bottom.
  EXPECT_EQ(menu_geometry(QRect(300, 40, 60, 24), QSize(600, 120), menu, one).bottom(), 119);
  // The gap scales too: 4 becomes 6, and 50 + 24 + 6 = 80.
  EXPECT_EQ(menu_geometry(QRect(300, 50, 60, 24), overlay, menu, Scale(1.5)).top(), 80);
}

TEST(ZelviMenu, ChecksShowOnlyWhenAskedAndTickSelectedOrCheckedValues) {
  const ZelviMenuItem a{"a", "Alpha", std::nullopt, false};
  const ZelviMenuItem b{"b", "Beta", std::nullopt, false};
  const ZelviMenuOptions plain;
  EXPECT_FALSE(menu_shows_checks(plain));
  EXPECT_FALSE(menu_item_ticked(a, plain));
  ZelviMenuOptions checked;
  // A set of checked values can tick several items at once, while `selected` names a single one.
  checked.checked_values = std::set<QString>{"a", "b"};
  EXPECT_TRUE(menu_item_ticked(a, checked) && menu_item_ticked(b, checked));
  ZelviMenuOptions nothing_matches;
  // Setting `selected` is what turns the checks on, not finding an item for it: the menu shows
  // checks though no item is ticked.
  nothing_matches.selected = "zzz";
  EXPECT_TRUE(menu_shows_checks(nothing_matches));
  EXPECT_FALSE(menu_item_ticked(a, nothing_matches));
}

TEST(ZelviMenu, AClickChoosesAndEscapeOrAnOutsideClickGiveNothing) {
  Window w;
  auto* anchor = new QPushButton("More", &w.window);
  anchor->setGeometry(400, 40, 80, 24);
  anchor->show();
  const std::vector<ZelviMenuItem> items{{"show", "Show", ZelviIcons::eye, false},
                                         {"large", "Large Type", std::nullopt, true}};
  // The rounds share one window and anchor, so each also shows that the menu opens again after the
  // previous one was closed and deleted.
  for (int round = 0; round < 3; ++round) {
    // The outer optional says whether the menu has answered at all, the inner one holds the chosen
    // value or nothing when it was dismissed. A single optional could not tell a dismissed menu
    // from one still open.
    std::optional<std::optional<QString>> result;
    show_zelvi_menu(*anchor, items).then(nullptr, [&](auto answer) { result = *answer; });
    auto* panel = w.find<QWidget>("zelvi_menu");
    ASSERT_NE(panel, nullptr);
    // The anchor's geometry gives both edges: 40 + 24 + 4 = 68 for the top, and 400 + 80 = 480 for
    // the right, with 1 added because right() is the last pixel inside.
    EXPECT_EQ(panel->geometry().top(), 68);
    EXPECT_EQ(panel->geometry().right() + 1, 480);
    if (round == 0) {
      // The y of 52 is the middle of the second row: 4 above the rows, 26 for the first row, 9
      // between the two, then half of 26.
      QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(30, 4 + 26 + 9 + 13));
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, std::optional<QString>("large"));
    } else if (round == 1) {
      QTest::keyClick(w.find<QWidget>("zelvi_menu_overlay"), Qt::Key_Escape);
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, std::nullopt);
    } else {
      QTest::mouseClick(w.find<QWidget>("zelvi_menu_overlay"), Qt::LeftButton, {}, QPoint(10, 400));
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, std::nullopt);
    }
    QApplication::processEvents();
    // processEvents() does not deliver deferred deletes when called outside a running event loop,
    // so they are sent explicitly. Otherwise the closed panel could still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.find<QWidget>("zelvi_menu"), nullptr);
  }
}

// Member order matters: the timers refer to the clock, and the manager to the window and the
// timers, so each is built after what it uses and destroyed before it.
struct Toasts : Window {
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  ToastManager toasts{window, timers};
};

TEST(ToastManager, ANewToastReplacesTheOldAndEachTimesOutOnTheVirtualClock) {
  Toasts t;
  t.toasts.show("Copied");
  ASSERT_NE(t.toasts.current(), nullptr);
  EXPECT_EQ(t.toasts.current()->tone(), ToastTone::success);
  EXPECT_EQ(t.toasts.current()->icon(), ZelviIcons::check);
  // The second toast gets a full 2000 ms of its own: shown at 1500, it is still up at 3499 and
  // gone at 3500. A timer left over from the first toast would have taken it down early.
  t.timers.advance(1500ms);
  t.toasts.show("Saved");
  EXPECT_EQ(t.toasts.current()->message(), "Saved");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(t.window.findChildren<ToastBody*>().size(), 1);
  t.timers.advance(1999ms);  // the first toast's time has passed; the second stays
  ASSERT_NE(t.toasts.current(), nullptr);
  t.timers.advance(1ms);
  EXPECT_EQ(t.toasts.current(), nullptr);
  t.toasts.error("Could not save");
  EXPECT_EQ(t.toasts.current()->tone(), ToastTone::danger);
  EXPECT_EQ(t.toasts.current()->icon(), ZelviIcons::alert);
  // An error stays up for 4000 ms, twice as long as the success toast above.
  t.timers.advance(3999ms);
  EXPECT_NE(t.toasts.current(), nullptr);
  t.timers.advance(1ms);
  EXPECT_EQ(t.toasts.current(), nullptr);
}

TEST(ToastManager, TheNextToastIsBuiltAtTheScaleSetSince) {
  Toasts t;
  t.toasts.show("Copied");
  ASSERT_NE(t.toasts.current(), nullptr);
  const int plain = t.toasts.current()->height();
  t.toasts.set_scale(Scale(1.5));
  t.toasts.show("Copied");
  ASSERT_NE(t.toasts.current(), nullptr);
  // Sizes are rounded to whole pixels at each scale, so the height is 1.5 times the plain one only
  // to within a couple of pixels.
  EXPECT_NEAR(t.toasts.current()->height(), plain * 1.5, 2);
}

TEST(ToastManager, HidingLeavesThePagesOtherChildrenAlone) {
  Toasts t;
  // QPointer turns null when its widget is deleted, so it can be asked about the sibling even if
  // hiding had destroyed it.
  QPointer<QWidget> sibling = new QWidget(&t.window);
  t.toasts.show("Copied");
  t.toasts.show("Saved");  // the first one still fading out
  t.toasts.hide();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(sibling.isNull());
  EXPECT_EQ(t.toasts.current(), nullptr);
}

TEST(ToastManager, AnActionNeedsBothLabelAndCallbackAndHidesTheToastFirst) {
  Toasts t;
  ToastOptions label_only;
  label_only.action_label = "Undo";
  t.toasts.show("Moved to trash", label_only);
  EXPECT_FALSE(t.toasts.current()->has_action());
  bool undone = false;
  bool hidden_first = false;
  ToastOptions with_action;
  with_action.action_label = "Undo";
  // Reading current() inside the callback records the order: null here means the manager had
  // already let go of the toast when the action ran.
  with_action.on_action = [&] {
    undone = true;
    hidden_first = t.toasts.current() == nullptr;
  };
  t.toasts.show("Moved to trash", with_action);
  ToastBody* body = t.toasts.current();
  ASSERT_TRUE(body->has_action());
  EXPECT_LE(body->width(), 400);
  // bottom() + 1 is the edge just past the toast, so it ends 16 pixels above the window's lower
  // edge, at 444 in a window 460 high.
  EXPECT_EQ(body->geometry().bottom() + 1, t.window.height() - 16);
  // The action is an area of the toast's own body, in its coordinates, not a child button. The
  // body is not touched after this click, because the click hides it.
  QTest::mouseClick(body, Qt::LeftButton, {}, body->action_box().center().toPoint());
  EXPECT_TRUE(undone);
  EXPECT_TRUE(hidden_first);
}

TEST(ToastManager, ALongMessageKeepsThePillWithin400) {
  Toasts t;
  t.toasts.show(QString("A long message that goes on and on ").repeated(8));
  EXPECT_LE(t.toasts.current()->width(), 400);
  // The limit is 55: two lines of 17, 20 more around them and 1 to spare. A third line would bring
  // it to 71 and fail.
  EXPECT_LE(t.toasts.current()->height(), 2 * 17 + 20 + 1);
  auto path = testing::grab_to_png(t.window, "design_system_toast_light_100");
  EXPECT_TRUE(path.has_value());
}

TEST(ToastManager, AWholeMessageIsWrappedOnAllItsLinesAndNeverCut) {
  Toasts t;
  // Trimmed because wrapping is undone below by joining the lines with single spaces, which would
  // not bring back the space the last repeat ends with.
  const QString message = QString("A notice to read to its very end. ").repeated(8).trimmed();
  ToastOptions whole;
  whole.whole_message = true;
  t.toasts.show(message, whole);
  ToastBody* body = t.toasts.current();
  ASSERT_NE(body, nullptr);
  const QStringList lines = body->lines();
  EXPECT_GT(lines.size(), 2);
  EXPECT_EQ(lines.join(' '), message);
  EXPECT_LE(body->width(), 400);
  EXPECT_GE(body->height(), 17 * static_cast<int>(lines.size()));
  // Feedback as before: two lines, the second cut.
  t.toasts.show(message);
  EXPECT_EQ(t.toasts.current()->lines().size(), 2);
  EXPECT_TRUE(t.toasts.current()->lines().back().endsWith(QChar(0x2026)));
}

// Leaves focus_confirm unset, which the cases where Enter must answer nothing rely on. The
// secondary label is what gives the dialog its third button.
ConfirmOptions question() {
  ConfirmOptions options;
  options.title = "Empty trash?";
  options.message = "Items in the trash are erased.\n\nThis cannot be undone.";
  options.confirm_label = "Empty trash";
  options.danger_confirm = true;
  options.secondary_label = "Keep";
  options.tone = HintToneSeed::danger;
  return options;
}

TEST(ConfirmDialog, ItAnswersTrueFalseOrNothing) {
  // `how` is either a button's object name or one of the gestures handled by name below. An empty
  // `expected` means dismissed, which differs from false, the secondary button's answer.
  struct Case {
    const char* how;
    ConfirmAnswer expected;
  };
  for (const Case& c : {Case{"confirm_button", true}, Case{"secondary_button", false}, Case{"cancel_button", {}},
                        Case{"escape", {}}, Case{"outside", {}}, Case{"enter", {}}}) {
    Window w;
    std::optional<ConfirmAnswer> answer;
    ConfirmDialog::show(w.window, question()).then(nullptr, [&](auto result) { answer = *result; });
    auto* overlay = w.find<QWidget>("confirm_dialog");
    ASSERT_NE(overlay, nullptr);
    const std::string how = c.how;
    if (how == "escape") {
      QTest::keyClick(overlay, Qt::Key_Escape);
    } else if (how == "outside") {
      QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
    } else if (how == "enter") {
      // No default button: Enter, wherever the focus is, answers nothing.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : overlay, Qt::Key_Return);
      EXPECT_FALSE(answer.has_value());
      // Skips the checks after the branches, which demand an answer.
      continue;
    } else {
      auto* button = w.find<ZelviButton>(c.how);
      ASSERT_NE(button, nullptr) << c.how;
      QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(answer.has_value()) << c.how;
    EXPECT_EQ(*answer, c.expected) << c.how;
  }
}

TEST(ConfirmDialog, ParagraphsBadgeAndDetails) {
  EXPECT_EQ(confirm_paragraphs("One.\n\nTwo."), QStringList({"One.", "Two."}));
  EXPECT_EQ(confirm_paragraphs("One.\n\n\n\nTwo."), QStringList({"One.", "Two."}));
  EXPECT_EQ(confirm_paragraphs("One.\nTwo."), QStringList({"One.\nTwo."}));
  // Only empty pieces are dropped and nothing is trimmed, so a piece of two spaces still counts as
  // a paragraph.
  EXPECT_EQ(confirm_paragraphs("One.\n\n  "), QStringList({"One.", "  "}));
  EXPECT_TRUE(confirm_paragraphs("").isEmpty());
  Window w;
  ConfirmOptions warning;
  warning.title = "Turn off sync?";
  warning.message = "";
  warning.confirm_label = "Turn off";
  warning.icon = ZelviIcons::shield;
  warning.details = ConfirmDetails{"orbalen cli", {{"Client", "orbalen 1.0"}, {"Folder", "/home/me <b>x</b>"}}};
  ConfirmDialog::show(w.window, warning);
  // The icon alone brings no badge: unlike question(), these options set no tone.
  EXPECT_EQ(w.find<QWidget>("confirm_badge"), nullptr);
  EXPECT_NE(w.find<QWidget>("confirm_details"), nullptr);
  EXPECT_TRUE(w.window.findChildren<QWidget*>("confirm_paragraph").isEmpty());
  // The folder value contains bold tags. Under QLabel's default, AutoText, they could be taken as
  // rich text and vanish into formatting instead of being shown as written.
  for (QLabel* label : w.window.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  for (QAbstractButton* button : w.window.findChildren<QAbstractButton*>()) {
    EXPECT_EQ(qobject_cast<QPushButton*>(button), nullptr);  // nothing can be a default button
  }
  EXPECT_EQ(w.find<ZelviButton>("cancel_button")->options().label, default_cancel_label());
}

TEST(Overlay, APressInsideACardNeverDismissesItAndOneOutsideDoes) {
  Window w;
  auto* layer = new Overlay(w.window, QColor(0, 0, 0, 0));
  int dismissed = 0;
  layer->on_dismiss([&] { ++dismissed; });
  auto* card = new QWidget(layer);
  card->setGeometry(100, 100, 300, 200);
  auto* label = new QLabel("A plain label", card);  // leaves its presses to the card
  label->setGeometry(10, 10, 200, 20);
  std::optional<QString> mode;
  auto* modes = new ZelviSegmented(
      {{"a", "A"}, {"b", "B"}}, "a", [&](const QString& v) { mode = v; }, Scale(), card);
  modes->setGeometry(10, 50, 200, 34);
  auto* box = new ZelviCheckbox(
      true, [&](bool) {}, QString("Box"), ZelviCheckboxSize::sm, Scale(), card);
  box->move(10, 100);
  layer->open();
  // Lets the opened overlay be laid out and shown before positions are mapped from its children.
  QCoreApplication::processEvents();
  const auto click = [&](QWidget* target, QPoint at) {
    // Sent to the native window rather than to the widget, so Qt itself picks the widget under the
    // point and passes an unhandled press up to the parents, as it does for a real mouse.
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, target->mapTo(&w.window, at));
  };
  click(label, label->rect().center());
  click(card, QPoint(280, 180));
  click(modes, modes->segment_rect(1).center().toPoint());
  click(box, box->rect().center());
  EXPECT_EQ(dismissed, 0);
  // Shows that the press did reach the second segment, so the zero count above is not just the
  // result of clicks that went nowhere.
  EXPECT_EQ(mode, std::optional<QString>("b"));
  click(layer, QPoint(20, 20));
  EXPECT_EQ(dismissed, 1);
}

TEST(ConfirmDialog, TabReachesEachButtonAndEnterAnswersTheFocusedOne) {
  for (const auto& [name, expected] :
       {std::pair{"confirm_button", ConfirmAnswer(true)}, std::pair{"cancel_button", ConfirmAnswer()}}) {
    Window w;
    w.window.activateWindow();
    // Keys sent to the native window go to the focus widget, and there is one only while the
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    std::optional<ConfirmAnswer> answer;
    ConfirmDialog::show(w.window, question()).then(nullptr, [&](auto result) { answer = *result; });
    auto* overlay = w.find<QWidget>("confirm_dialog");
    auto* target = w.find<ZelviButton>(name);
    ASSERT_NE(target, nullptr);
    // The limit of 6 makes a button that Tab never reaches fail the test instead of looping
    // forever.
    for (int i = 0; i < 6 && QApplication::focusWidget() != target; ++i) {
      QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab);
      ASSERT_TRUE(overlay->isAncestorOf(QApplication::focusWidget())) << "Tab stays in the dialog";
    }
    ASSERT_EQ(QApplication::focusWidget(), target) << name;
    EXPECT_FALSE(answer.has_value());
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(answer.has_value()) << name;
    EXPECT_EQ(*answer, expected) << name;
  }
}

// A card asked for with focus_confirm: its confirm button is highlighted
// from the start, and Return or keypad Enter press it once the card has
// been up a moment; a key pressed as it came up answers nothing.
TEST(ConfirmDialog, ReturnAndKeypadEnterPressTheHighlightedButtonOnceArmed) {
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                       std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
    Window w;
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    std::optional<ConfirmAnswer> answer;
    ConfirmOptions options = question();
    options.focus_confirm = true;
    QElapsedTimer since_shown;
    ConfirmDialog::show(w.window, options).then(nullptr, [&](auto result) { answer = *result; });
    since_shown.start();
    ASSERT_EQ(QApplication::focusWidget(), w.find<ZelviButton>("confirm_button"));
    QTest::keyClick(w.window.windowHandle(), key, modifiers);
    // The time is read after the key press, so a value under the limit proves the press came early
    // as well. On a slow machine the press may land after arming, and then nothing is claimed
    // about it.
    if (since_shown.elapsed() < keys_armed_after.count()) EXPECT_FALSE(answer.has_value()) << "typed on as it came up";
    // Past the arming with room to spare: the dialog's own count began a little later.
    while (since_shown.elapsed() <= keys_armed_after.count() + 100) {
      // Waiting in short steps keeps events and timers running, which one long sleep would block.
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    QTest::keyClick(w.window.windowHandle(), key, modifiers);
    ASSERT_TRUE(answer.has_value()) << key;
    EXPECT_EQ(*answer, ConfirmAnswer(true));
  }
}

TEST(ConfirmDialog, ALongDetailValueWrapsInsideTheCard) {
  Window w;
  ConfirmOptions options = question();
  // 160 letters without a space or hyphen offer no word boundary, so the value fits only if it can
  // be broken within a word.
  const QString token = QString(160, QLatin1Char('k'));
  options.details = ConfirmDetails{"Edit item", {{"website", "https://example.com/" + token}}};
  ConfirmDialog::show(w.window, options);
  QCoreApplication::processEvents();
  auto* card = w.find<QWidget>("confirm_details");
  auto* value = w.find<QWidget>("confirm_detail_value");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_LE(value->mapTo(card, QPoint(value->width(), 0)).x(), card->width()) << "inside the card";
  EXPECT_GT(value->height(), 2 * value->fontMetrics().height()) << "on several lines";
  ASSERT_TRUE(testing::grab_to_png(w.window, "confirm_dialog_long_detail"));
}

TEST(ConfirmDialog, DismissWhenRemovesOnlyItsOwnDialogAndNothingAfterAnAnswer) {
  Window w;
  app_core::async::Promise<void, std::monostate> moot;
  ConfirmOptions first = question();
  first.dismiss_when = moot.future();
  std::optional<ConfirmAnswer> first_answer;
  ConfirmDialog::show(w.window, first).then(nullptr, [&](auto r) { first_answer = *r; });
  ConfirmOptions second = question();
  second.title = "On top";
  std::optional<ConfirmAnswer> second_answer;
  ConfirmDialog::show(w.window, second).then(nullptr, [&](auto r) { second_answer = *r; });
  // The first dialog lies beneath the second here. It must close with an empty answer while the
  // one above stays open and unanswered.
  moot.complete({});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(first_answer.has_value());
  EXPECT_EQ(*first_answer, std::nullopt);
  EXPECT_FALSE(second_answer.has_value());
  const auto open = w.window.findChildren<QWidget*>("confirm_dialog", Qt::FindDirectChildrenOnly);
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open[0]->findChild<QLabel*>("confirm_title")->text(), "On top");

  app_core::async::Promise<void, std::monostate> late;
  ConfirmOptions third = question();
  third.dismiss_when = late.future();
  std::optional<ConfirmAnswer> third_answer;
  ConfirmDialog::show(w.window, third).then(nullptr, [&](auto r) { third_answer = *r; });
  // The second dialog is still open, so two match. Children are listed in the order they were
  // added, which makes the last one the third dialog.
  auto dialogs = w.window.findChildren<QWidget*>("confirm_dialog", Qt::FindDirectChildrenOnly);
  QTest::mouseClick(dialogs.back()->findChild<ZelviButton*>("confirm_button"), Qt::LeftButton);
  // Completes after the button has answered: the answer must stay true and not be replaced by a
  // dismissal.
  late.complete({});
  EXPECT_EQ(third_answer, ConfirmAnswer(true));
}

}  // namespace overlays_test
}  // namespace design_system
