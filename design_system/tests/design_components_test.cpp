/*
 * Exercises the composed widgets in a shown, themed window, and reads them through Qt's
 * accessibility interface as well as on screen. Clicks, keys and enter events are simulated, and
 * the results are read from callbacks, focus, geometry and grabbed images. Text controllers are
 * shared between a test and an input to show that changes travel both ways and which of them are
 * reported. Tests about focus activate the window first, since Qt gives keyboard focus only inside
 * an active one.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/text_controller.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"
#include "design_system/widgets/zelvi_tap_target.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"

namespace design_system {
namespace design_components_test {

// A type of its own so that it can serve as the first base of Page, and alone in tests that need
// an application but no window.
struct ComponentsApp {
  ComponentsApp() { testing::ensure_widget_application(); }
};

// The application comes from the base class and so exists before the window member is built.
// Widgets created with new under the window belong to it; those on the stack are declared after
// the page and therefore go first.
struct Page : ComponentsApp {
  QWidget window;
  Page() {
    install_theme(window, ZelviTheme::light());
    window.resize(480, 360);
    window.show();
  }
};

// Qt keeps the interface in its own cache and owns it, so callers must not delete it. It can be
// null for a widget without one.
QAccessibleInterface* node(QWidget& widget) { return QAccessible::queryAccessibleInterface(&widget); }

TEST(ZelviTapTarget, TapsOnTheChildReachItAndItReadsAsOneLabelledButton) {
  Page page;
  int taps = 0;
  ZelviTapTargetOptions options;
  options.child = new QLabel("New item");
  options.label = "Create";
  options.on_tap = [&] { ++taps; };
  ZelviTapTarget target(std::move(options), &page.window);
  target.setGeometry(10, 10, 120, 40);
  target.show();
  // The click is aimed at the inner label, not at the target, to show that a child does not
  // swallow the tap.
  QTest::mouseClick(target.findChild<QLabel*>(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  QAccessibleInterface* a11y = node(target);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::Button);
  EXPECT_EQ(a11y->text(QAccessible::Name), "Create");
  EXPECT_EQ(a11y->childCount(), 0);  // the label is not read separately
  EXPECT_FALSE(a11y->state().disabled);

  struct Case {
    bool has_tap;
    bool handles_tap;
    bool enabled;
  };
  // With no callback and handles_tap set, nobody can react, so it reads as disabled. With
  // handles_tap off, the parent is expected to react: the target reads as enabled with or without
  // a callback, and must not call one it was given.
  for (const Case& c : {Case{false, true, false}, Case{false, false, true}, Case{true, false, true}}) {
    int calls = 0;
    ZelviTapTargetOptions other;
    other.child = new QLabel("x");
    if (c.has_tap) other.on_tap = [&] { ++calls; };
    other.handles_tap = c.handles_tap;
    ZelviTapTarget quiet(std::move(other), &page.window);
    quiet.setGeometry(10, 60, 60, 30);
    quiet.show();
    QTest::mouseClick(&quiet, Qt::LeftButton);
    EXPECT_EQ(calls, 0);  // the parent handles taps, or nobody listens
    // The state is stored as disabled, the case as enabled, hence the negation.
    EXPECT_EQ(!node(quiet)->state().disabled, c.enabled);
  }
}

// An icon button beside a field: a click on it leaves the keyboard in the
// field, so the next typing lands there; Tab reaches it and rings it.
TEST(ZelviIconButton, AClickKeepsTheFieldsKeyboardAndTabShowsTheFocus) {
  Page page;
  auto* column = new QHBoxLayout(&page.window);
  auto* field = new QLineEdit(&page.window);
  ZelviIconButtonOptions eye;
  eye.icon = ZelviIcons::eye;
  eye.tooltip = "Show";
  int presses = 0;
  eye.on_pressed = [&presses] { ++presses; };
  auto* button = new ZelviIconButton(eye, Scale(), &page.window);
  column->addWidget(field);
  column->addWidget(button);
  page.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
  field->setFocus();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(QApplication::focusWidget(), field);
  // Keys go to whichever widget has the focus, not to the field by name, so the text arrives only
  // if the click left the focus alone.
  QTest::keyClicks(QApplication::focusWidget(), "abc");
  EXPECT_EQ(field->text(), "abc");
  // Taken before Tab, as the picture to compare the focused button with.
  const QImage resting = button->grab().toImage();
  QTest::keyClick(field, Qt::Key_Tab);
  // Without the focus on the button the image comparison below would mean nothing, so the test
  // stops here.
  ASSERT_EQ(QApplication::focusWidget(), button);
  EXPECT_NE(button->grab().toImage(), resting) << "the focus shows";
  ASSERT_TRUE(testing::grab_to_png(page.window, "icon_button_tab_focus"));
}

TEST(ZelviSkeleton, ListTileLineWidthsFollowTheMicrosecondWithinTheMillisecond) {
  struct Case {
    std::chrono::nanoseconds since_epoch;
    double first;
    double second;
  };
  // The four cases fit first = 140 + us % 60 and second = 100 + us % 80, where us is the
  // microseconds within the current millisecond. For 999: 999 % 60 = 39 and 999 % 80 = 39, giving
  // 179 and 139. For 1234567 ns the microseconds are 234, not 1234: 234 % 60 = 54 and 234 % 80 =
  // 74, giving 194 and 174.
  for (const Case& c :
       {Case{std::chrono::nanoseconds(0), 140, 100}, Case{std::chrono::microseconds(59), 199, 159},
        Case{std::chrono::microseconds(999), 179, 139}, Case{std::chrono::nanoseconds(1'234'567), 194, 174}}) {
    // The cast drops whatever the wall clock cannot hold, such as the last 567 nanoseconds of the
    // fourth case if it counts in microseconds.
    const base::WallTime at(std::chrono::duration_cast<base::WallTime::duration>(c.since_epoch));
    const SkeletonTileWidths widths = skeleton_tile_widths(at);
    EXPECT_DOUBLE_EQ(widths.first, c.first);
    EXPECT_DOUBLE_EQ(widths.second, c.second);
  }
  Page page;
  // One whole second plus 59 microseconds; the second drops out, so the tile must show the widths
  // of the 59 case, scaled by 1.5.
  base::testing::TestClock clock(base::WallTime(std::chrono::microseconds(1'000'059)));
  ZelviSkeletonListTile tile(clock, Scale(1.5), &page.window);
  EXPECT_EQ(tile.first_line()->width(), Scale(1.5).px(199));
  EXPECT_EQ(tile.second_line()->height(), Scale(1.5).px(11));
}

TEST(ColoredPasswordController, NotifiesOnlyOnChangesAndColoursOneRunPerCharacter) {
  ComponentsApp app;
  // The controller starts enabled, so setting it to true again is no change and must not emit the
  // signal.
  ColoredPasswordController controller;
  QSignalSpy spy(&controller, &TextController::changed);
  EXPECT_TRUE(controller.enabled());
  controller.set_enabled(true);
  EXPECT_EQ(spy.count(), 0);
  controller.set_enabled(false);
  EXPECT_EQ(spy.count(), 1);
  controller.set_text("Aa1!");
  // Setting the same text a second time adds no signal: one came from set_enabled(false) and one
  // from the first text, two in all.
  controller.set_text("Aa1!");
  EXPECT_EQ(spy.count(), 2);
  EXPECT_FALSE(controller.colours_text());  // switched off

  const ZelviColorScheme& c = zelvi_light_colors();
  const std::vector<ColoredRun> runs = colored_password_runs(QString::fromUtf8("Aa1! é👍🏽"), c);
  // Each run holds start, length and colour, counted in UTF-16 units. Neighbours of one colour are
  // not merged, so every character keeps its own run. The last is a thumb with a skin tone, two
  // surrogate pairs that form one character of length 4; cutting it up would break the glyph. The
  // space and the é are coloured like symbols, not like letters.
  const std::vector<ColoredRun> expected{{0, 1, c.text_primary}, {1, 1, c.text_primary}, {2, 1, c.brand},
                                         {3, 1, c.danger},       {4, 1, c.danger},       {5, 1, c.danger},
                                         {6, 4, c.danger}};
  EXPECT_EQ(runs, expected);
}

// Pixels of the brand blue in what the input draws.
int blue_pixels(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      // Loose limits, so that the softened edges of the digits count too, while grey and dark text
      // does not: there red is about as strong as blue.
      if (p.blue() > 180 && p.red() < 120) ++count;
    }
  }
  return count;
}

TEST(ColoredPasswordController, AnInputDrawsDigitsInBrandOnlyWhileColouringIsOn) {
  Page page;
  // Digits only, so all of the text should turn blue. The controller is declared before the input,
  // which holds a pointer to it, and so outlives it.
  ColoredPasswordController controller("8888");
  ZelviInputOptions options;
  options.controller = &controller;
  options.monospace = true;
  // Double scale makes the glyphs large enough to pass the limit of 20 pixels clearly.
  ZelviInput input(std::move(options), Scale(2.0), &page.window);
  input.setGeometry(0, 0, 300, 80);
  input.show();
  EXPECT_TRUE(input.colours_text());
  EXPECT_GT(blue_pixels(*input.editor()), 20);
  // Switching the controller off must repaint the input that exists already, without building a
  // new one.
  controller.set_enabled(false);
  EXPECT_FALSE(input.colours_text());
  EXPECT_EQ(blue_pixels(*input.editor()), 0);
}

TEST(ZelviInput, AGivenControllerAndTheTextStayInStepBothWaysThroughTheFormatters) {
  Page page;
  TextController controller("42");
  std::vector<QString> changes;
  ZelviInputOptions options;
  options.controller = &controller;
  options.on_changed = [&](const QString& text) { changes.push_back(text); };
  // A formatter takes the proposed text as its second argument and returns what is kept, here the
  // digits alone.
  options.input_formatters = {[](const QString&, const QString& next) {
    QString digits;
    for (QChar ch : next) {
      if (ch.isDigit()) digits += ch;
    }
    return digits;
  }};
  ZelviInput input(std::move(options), Scale(), &page.window);
  input.show();
  EXPECT_EQ(input.text(), "42");
  // A change made by code reaches the input but not on_changed. Reporting it would send the
  // caller's own edits back to it.
  controller.set_text("7");
  EXPECT_EQ(input.text(), "7");
  EXPECT_TRUE(changes.empty());  // only the user's edits are reported
  input.editor()->setFocus();
  // Typed after the 7. The letters are filtered out, so three keys lead to a single reported
  // change, "71".
  QTest::keyClicks(input.editor(), "a1b");
  EXPECT_EQ(input.text(), "71");
  EXPECT_EQ(controller.text(), "71");
  EXPECT_EQ(changes, (std::vector<QString>{"71"}));

  ZelviInputOptions held;
  TextController only_held;
  held.controller = &only_held;
  EXPECT_FALSE(input_is_read_only(held));  // someone holds the text
  held.read_only = true;
  EXPECT_TRUE(input_is_read_only(held));  // the caller's word, controller or not
}

TEST(ZelviInput, OnlyAnExplicitAskMakesAnInputReadOnly) {
  Page page;
  // Nobody holds or listens to this one's text (it is read when a button is
  // pressed): typing and paste still reach it. Asked to, an input takes neither.
  ZelviInput unheard(ZelviInputOptions{}, Scale(), &page.window);
  ZelviInputOptions shown_options;
  shown_options.initial_text = QStringLiteral("shown");
  shown_options.read_only = true;
  ZelviInput shown(std::move(shown_options), Scale(), &page.window);
  unheard.show();
  shown.show();
  QApplication::clipboard()->setText(QStringLiteral("-pasted"));
  // The same keys and the same paste go to both inputs, so read_only is what makes the difference.
  for (ZelviInput* input : {&unheard, &shown}) {
    input->editor()->setFocus();
    QTest::keyClicks(input->editor(), "typed");
    QTest::keyClick(input->editor(), Qt::Key_V, Qt::ControlModifier);
  }
  EXPECT_EQ(unheard.text(), "typed-pasted");
  // An input that was given no controller still has one of its own, and typing reaches it.
  EXPECT_EQ(unheard.controller().text(), "typed-pasted");
  EXPECT_EQ(shown.text(), "shown");
}

TEST(ZelviInput, KindsCapitalisationAndCorrectionBecomeInputMethodHints) {
  struct Case {
    std::optional<InputKind> kind;
    TextCapitalization capitalization;
    bool autocorrect;
    bool obscure;
    Qt::InputMethodHints hints;
  };
  // Autocorrect switched off adds the no-prediction hint. An obscured field adds it even with
  // autocorrect on, together with the hidden and sensitive hints, so that the keyboard does not
  // learn the text. Asking for characters prefers capitals, and asking for none forbids automatic
  // ones.
  for (const Case& c : {
           Case{std::nullopt, TextCapitalization::none, false, false, Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText},
           Case{InputKind::email, TextCapitalization::sentences, true, false, Qt::ImhEmailCharactersOnly},
           Case{InputKind::url, TextCapitalization::words, false, false,
                Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText},
           Case{InputKind::number, TextCapitalization::characters, true, false,
                Qt::ImhFormattedNumbersOnly | Qt::ImhPreferUppercase},
           Case{std::nullopt, TextCapitalization::sentences, true, true,
                Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText},
       }) {
    ZelviInputOptions options;
    options.keyboard_type = c.kind;
    options.capitalization = c.capitalization;
    options.autocorrect = c.autocorrect;
    options.obscure = c.obscure;
    EXPECT_EQ(input_method_hints(options), c.hints);
  }
  ZelviInputOptions lines;
  lines.max_lines = 0;
  lines.min_lines = 6;  // 6 lines of 13.5 × 1.5 and 8 above and below
  // 6 * 20.25 + 16 = 137.5.
  EXPECT_DOUBLE_EQ(input_frame(lines, false).min_height, 6 * 13.5 * 1.5 + 16);
  lines.min_lines = 2;
  // Two lines would need only 2 * 20.25 + 16 = 56.5, so the lower limit of 88 applies.
  EXPECT_DOUBLE_EQ(input_frame(lines, false).min_height, 88);
}

TEST(ZelviInput, EnterMovesFocusAsTheActionSaysAndAPressOutsideIsReportedOnlyWhileFocused) {
  Page page;
  int outside = 0;
  std::vector<QString> submitted;
  ZelviInputOptions first;
  first.on_changed = [](const QString&) {};
  first.on_submitted = [&](const QString& text) { submitted.push_back(text); };
  first.input_action = InputAction::next;
  first.autofocus = true;
  first.on_tap_outside = [&] { ++outside; };
  // Created before the second input, so it comes first in the window's focus chain.
  // InputAction::next depends on that order.
  auto* one = new ZelviInput(std::move(first), Scale(), &page.window);
  ZelviInputOptions second;
  second.on_changed = [](const QString&) {};
  second.input_action = InputAction::done;
  auto* two = new ZelviInput(std::move(second), Scale(), &page.window);
  // A plain widget does not accept focus by clicking, so what happens to the focus is not its
  // doing.
  auto* elsewhere = new QWidget(&page.window);
  one->setGeometry(10, 10, 200, 38);
  two->setGeometry(10, 60, 200, 38);
  elsewhere->setGeometry(10, 200, 200, 100);
  // Focus works only in the active window, and the autofocus check below relies on it.
  QApplication::setActiveWindow(&page.window);
  one->show();
  two->show();
  elsewhere->show();
  EXPECT_TRUE(one->editor()->hasFocus());  // autofocus
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  EXPECT_EQ(outside, 1);
  QTest::mouseClick(one->editor(), Qt::LeftButton);
  EXPECT_EQ(outside, 1);  // inside
  QTest::keyClicks(one->editor(), "ab");
  // Return does two things here: it submits the text and, because of the next action, moves the
  // focus to the second input.
  QTest::keyClick(one->editor(), Qt::Key_Return);
  EXPECT_EQ(submitted, (std::vector<QString>{"ab"}));
  EXPECT_TRUE(two->editor()->hasFocus());
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  EXPECT_EQ(outside, 1);  // the first input no longer has focus
  // The done action has nowhere to go and simply gives up the focus.
  QTest::keyClick(two->editor(), Qt::Key_Return);
  EXPECT_FALSE(two->editor()->hasFocus());
}

TEST(ZelviSearchBar, ItsControllerDrivesTheClearButtonAndClearingEmptiesIt) {
  Page page;
  TextController controller;
  std::vector<QString> changes;
  ZelviSearchBarOptions options;
  options.placeholder = "Search";
  options.controller = &controller;
  options.on_changed = [&](const QString& text) { changes.push_back(text); };
  ZelviSearchBar bar(std::move(options), Scale(), &page.window);
  bar.resize(300, 38);
  bar.show();
  EXPECT_FALSE(bar.clear_button()->isVisible());
  // Text set by code has to show the clear button too, not just text that was typed.
  controller.set_text("bank");
  EXPECT_TRUE(bar.clear_button()->isVisible());
  EXPECT_EQ(bar.input()->text(), "bank");
  QTest::mouseClick(bar.clear_button(), Qt::LeftButton);
  EXPECT_EQ(controller.text(), "");
  // Only the clearing is listed. The "bank" set through the controller was not a user's edit and
  // was not reported.
  EXPECT_EQ(changes, (std::vector<QString>{""}));
  EXPECT_FALSE(bar.clear_button()->isVisible());
}

// Builds a secret field with both optional slots filled. The two slot widgets get object names so
// that tests can look them up inside the field afterwards. The copy callback does nothing, but its
// presence makes the field something that can be pressed.
SecureFieldOptions secret_with_slots(const char* value) {
  SecureFieldOptions options;
  options.label = "Password";
  options.value = std::string_view(value);
  options.secret = true;
  options.on_copy = [](const base::SecretString&) {};
  ZelviBadgeOptions badge;
  badge.label = "Strong";
  options.badge = new ZelviBadge(badge);
  options.badge->setObjectName("test_badge");
  ZelviIconButtonOptions more;
  more.icon = ZelviIcons::dots;
  more.on_pressed = [] {};
  options.trailing = new ZelviIconButton(more);
  options.trailing->setObjectName("test_trailing");
  return options;
}

TEST(SecureField, TheBadgeShowsBesideAValueAndTheTrailingSlotTakesTheSplitButtonsPlace) {
  Page page;
  SecureField field(secret_with_slots("hunter2hunter2"), Scale(), &page.window);
  // The height depends on the width, so it is asked for at the same 420 that the edge checks below
  // use.
  field.setGeometry(0, 0, 420, field.heightForWidth(420));
  field.show();
  QWidget* badge = field.findChild<QWidget*>("test_badge");
  QWidget* trailing = field.findChild<QWidget*>("test_trailing");
  ASSERT_NE(badge, nullptr);
  ASSERT_NE(trailing, nullptr);
  EXPECT_TRUE(badge->isVisible());
  // The badge shows at rest; the trailing slot waits until the pointer is over the field.
  EXPECT_FALSE(trailing->isVisible());
  // No real pointer moves in a test, so the enter event is built and sent by hand.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), field.mapToGlobal(QPointF(10, 10)));
  QCoreApplication::sendEvent(&field, &enter);
  EXPECT_TRUE(trailing->isVisible());
  // The trailing widget replaces the split button, so the two must not be visible together.
  EXPECT_FALSE(field.split_button()->isVisible());
  // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. The
  // slot ends at 404, 16 from the field's edge, and the badge ends 10 before the slot.
  EXPECT_EQ(trailing->geometry().right() + 1, 420 - 16);
  EXPECT_EQ(badge->geometry().right() + 1, trailing->geometry().left() - 10);

  SecureField empty(secret_with_slots(""), Scale(), &page.window);
  empty.show();
  // Even under the pointer, a field without a value shows neither slot.
  QCoreApplication::sendEvent(&empty, &enter);
  EXPECT_FALSE(empty.findChild<QWidget*>("test_badge")->isVisible());
  EXPECT_FALSE(empty.findChild<QWidget*>("test_trailing")->isVisible());
}

TEST(SecureField, AssistiveTechnologyReadsTheLabelAndNeverTheMaskedValue) {
  Page page;
  SecureField field(secret_with_slots("hunter2hunter2"), Scale(), &page.window);
  field.show();
  // The first round reads the masked field and the second the revealed one. The interface is asked
  // for again each time, so no earlier answer is reused.
  for (int round = 0; round < 2; ++round) {
    QAccessibleInterface* a11y = node(field);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Password");
    EXPECT_FALSE(a11y->text(QAccessible::Description).contains("hunter"));
    field.toggle_reveal();  // revealed on screen, still not read out
  }
  SecureFieldOptions plain;
  plain.label = "Username";
  plain.value = std::string_view("octocat");
  SecureField username(std::move(plain), Scale(), &page.window);
  // A value that is not marked secret may be read out, and serves as the description.
  EXPECT_EQ(node(username)->text(QAccessible::Description), "octocat");
  EXPECT_EQ(node(username)->role(), QAccessible::StaticText);  // no copy callback: nothing to press
}

TEST(Accessibility, ControlsReadWithTheirRolesStatesAndNames) {
  Page page;
  ZelviToggle on(
      true, [](bool) {}, false, Scale(), &page.window);
  on.setAccessibleName("Sync");
  // The value was true from the start; setting it again must leave the state correct. The next
  // change, to false, has to show in the interface too.
  on.set_value(true);
  EXPECT_EQ(node(on)->role(), QAccessible::CheckBox);
  EXPECT_TRUE(node(on)->state().checked);
  on.set_value(false);
  EXPECT_FALSE(node(on)->state().checked);
  EXPECT_EQ(node(on)->text(QAccessible::Name), "Sync");
  // Without a callback the toggle cannot be used, and it has to read that way and not just look
  // it.
  ZelviToggle off(false, nullptr, false, Scale(), &page.window);
  EXPECT_TRUE(node(off)->state().disabled);

  ZelviCheckbox box(
      true, [](bool) {}, QString("Remember"), ZelviCheckboxSize::md, Scale(), &page.window);
  EXPECT_EQ(node(box)->role(), QAccessible::CheckBox);
  EXPECT_TRUE(node(box)->state().checked);
  EXPECT_EQ(node(box)->text(QAccessible::Name), "Remember");

  ZelviSegmented segmented(
      {{"a", "Letters"}, {"b", "Words"}}, "b", [](const QString&) {}, Scale(), &page.window);
  // The segments are not widgets of their own in this test's view: they are reached as children of
  // the one interface, each a button whose checked state marks the selection.
  QAccessibleInterface* segments = node(segmented);
  ASSERT_EQ(segments->childCount(), 2);
  EXPECT_EQ(segments->child(0)->role(), QAccessible::Button);
  EXPECT_EQ(segments->child(0)->text(QAccessible::Name), "Letters");
  EXPECT_FALSE(segments->child(0)->state().checked);
  EXPECT_TRUE(segments->child(1)->state().checked);

  ZelviIconButtonOptions star;
  star.icon = ZelviIcons::star;
  star.tooltip = "Favourite";
  star.on_pressed = [] {};
  ZelviIconButton icon(star, Scale(), &page.window);
  EXPECT_EQ(node(icon)->role(), QAccessible::Button);
  EXPECT_EQ(node(icon)->text(QAccessible::Name), "Favourite");
  EXPECT_EQ(node(icon)->text(QAccessible::Description), "");  // the tooltip is not read twice

  ZelviTextLink dead("Forgot password?", nullptr, std::nullopt, std::nullopt, Scale(), &page.window);
  EXPECT_EQ(node(dead)->role(), QAccessible::Button);
  EXPECT_TRUE(node(dead)->state().disabled);

  StatCardOptions stat;
  stat.label = "Weak";
  stat.value = "3";
  stat.on_tap = [] {};
  StatCard tappable(stat, Scale(), &page.window);
  EXPECT_EQ(node(tappable)->role(), QAccessible::Button);
  // Label and value are joined into one name, so the number is not read without its meaning.
  EXPECT_EQ(node(tappable)->text(QAccessible::Name), "Weak 3");
  // Clearing the callback takes the button role away, since nothing would happen on a press.
  stat.on_tap = nullptr;
  StatCard still(stat, Scale(), &page.window);
  EXPECT_NE(node(still)->role(), QAccessible::Button);

  ZelviPickerOptions picker;
  picker.placeholder = "Choose a vault";
  ZelviPickerField pick(picker, Scale(), &page.window);
  EXPECT_EQ(node(pick)->role(), QAccessible::Button);
  // With no value chosen, the placeholder serves as the name.
  EXPECT_EQ(node(pick)->text(QAccessible::Name), "Choose a vault");
}

TEST(ConfirmDialog, AMessageTallerThanTheWindowScrollsWhileTheButtonsStayInView) {
  Page page;
  // Low enough that twelve paragraphs cannot fit. The panel may use 320 - 48 = 272 pixels at most,
  // which leaves a margin to the window.
  page.window.resize(480, 320);
  ConfirmOptions options;
  options.title = "Approve this request?";
  options.confirm_label = "Approve";
  QStringList paragraphs;
  for (int i = 0; i < 12; ++i) paragraphs << "The command-line client asks to read the GitHub login for a script.";
  options.message = paragraphs.join("\n\n");
  ConfirmDialog::show(page.window, options);
  auto* scroll = page.window.findChild<QScrollArea*>("confirm_scroll");
  ASSERT_NE(scroll, nullptr);
  QWidget* panel = scroll->parentWidget();
  EXPECT_LE(panel->height(), 320 - 48);
  // A maximum above 0 means that part of the message lies outside the view and can be scrolled to.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  QWidget* confirm = page.window.findChild<QWidget*>("confirm_button");
  // The button's lower edge, converted to the panel's coordinates, must lie inside the panel;
  // otherwise nobody could confirm without resizing the window.
  EXPECT_LE(confirm->mapTo(panel, QPoint(0, confirm->height())).y(), panel->height());
  for (QWidget* dialog : page.window.findChildren<QWidget*>("confirm_dialog")) dialog->close();

  options.message = "Short.";
  ConfirmDialog::show(page.window, options);
  // Runs the pending layout work, since the scroll range is known only once the new dialog has
  // been laid out.
  QApplication::processEvents();
  // The closed dialog may still be a child of the window at this point, so the last match is
  // taken, which belongs to the dialog shown last.
  auto* short_scroll = page.window.findChildren<QScrollArea*>("confirm_scroll").back();
  EXPECT_EQ(short_scroll->verticalScrollBar()->maximum(), 0);
}

}  // namespace design_components_test
}  // namespace design_system
