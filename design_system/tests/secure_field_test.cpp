/*
 * Drives real SecureField widgets in a shown, themed window with synthetic mouse and enter events,
 * and checks what they display, copy and offer. Pane supplies the window and a copy callback that
 * records values in a vector, so a test can tell that the full value was handed over while the row
 * showed dots. Menu and large type panels are found by object name below the window, and clicks
 * land at fixed positions, so layout must be settled before a click is sent.
 */
#include "design_system/widgets/secure_field.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace design_system {
namespace secure_field_test {

// The application comes before any widget.
struct PaneApp {
  PaneApp() { testing::ensure_widget_application(); }
};

// PaneApp is a base and not a member because bases are constructed before members: the application
// then exists by the time window is created.
struct Pane : PaneApp {
  QWidget window;
  QVBoxLayout* layout;
  std::vector<std::string> copied;  // test values only, never real secrets

  Pane() {
    testing::ensure_widget_application();
    install_theme(window, ZelviTheme::light());
    window.resize(480, 420);
    // The window owns the layout, so the pointer is only borrowed.
    layout = new QVBoxLayout(&window);
    window.show();
  }

  // The window becomes the parent and deletes the field; callers must not. Activating the layout
  // applies the geometry at once, without waiting for the event loop, so the fixed click positions
  // used by the tests fall inside the row.
  SecureField* add(SecureFieldOptions options) {
    auto* field = new SecureField(std::move(options), Scale(), &window);
    layout->addWidget(field);
    field->show();
    layout->activate();
    return field;
  }

  SecureFieldOptions password(std::string_view value) {
    SecureFieldOptions options;
    options.label = "Password";
    options.value = value;
    options.secret = true;
    options.monospace = true;
    // Captures this, so the Pane has to stay in place for as long as its fields can copy.
    options.on_copy = [this](const base::SecretString& v) { copied.emplace_back(v.view()); };
    return options;
  }
};

// Sends the enter event straight to the widget, so the hover state does not depend on where the
// real pointer is.
void hover(QWidget* widget) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(widget, &enter);
}

TEST(SecureField, AMaskedValueIsConcealedUntilRevealedAndCopiesInFull) {
  Pane pane;
  SecureField* field = pane.add(pane.password("Ab3!secret"));
  EXPECT_TRUE(field->concealed());
  // Twelve dots for a ten-character value: the display does not follow the length.
  EXPECT_EQ(field->shown_text(), QString(12, QChar(0x2022)));
  // The click comes before any reveal, which shows that copying takes the real value and not the
  // displayed dots.
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, 20));
  ASSERT_EQ(pane.copied.size(), 1u);
  EXPECT_EQ(pane.copied[0], "Ab3!secret");
  field->toggle_reveal();
  EXPECT_EQ(field->shown_text(), "Ab3!secret");
  EXPECT_EQ(field->cursor().shape(), Qt::PointingHandCursor);
}

TEST(SecureField, WithoutACopyCallbackNothingReachesTheClipboard) {
  Pane pane;
  // A known text goes in first, so any write to the clipboard, by the click or by the direct
  // copy_value call, would show up as a change.
  QGuiApplication::clipboard()->setText("untouched");
  SecureFieldOptions options = pane.password("Ab3!secret");
  options.on_copy = nullptr;
  SecureField* field = pane.add(std::move(options));
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, 20));
  field->copy_value();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
  EXPECT_FALSE(field->copies());
  EXPECT_EQ(field->cursor().shape(), Qt::ArrowCursor);
}

TEST(SecureField, AnEmptyValueShowsADashAndOffersNothing) {
  Pane pane;
  SecureField* field = pane.add(pane.password(""));
  // Hovering first matters: the split button appears on hover for a filled row, so its absence
  // here comes from the empty value.
  hover(field);
  EXPECT_EQ(field->shown_text(), QString::fromUtf8("\u2014"));
  EXPECT_FALSE(field->split_button()->isVisible());
  EXPECT_EQ(field->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_TRUE(pane.copied.empty());
}

TEST(SecureField, RevealAllOverridesEveryFieldBelowItsScope) {
  Pane pane;
  // Declared after pane, so it is destroyed before the window it refers to.
  SecureRevealScope scope(pane.window, false);
  SecureField* first = pane.add(pane.password("one-secret"));
  SecureField* second = pane.add(pane.password("two-secret"));
  second->toggle_reveal();  // revealed by hand, under reveal-all off
  EXPECT_TRUE(first->concealed());
  EXPECT_FALSE(second->concealed());
  scope.set_revealed(true);
  EXPECT_FALSE(first->concealed());
  // Switching off conceals both fields, including the second one that was revealed by hand before
  // the scope was ever on.
  scope.set_revealed(false);
  EXPECT_TRUE(first->concealed());
  EXPECT_TRUE(second->concealed());
  scope.set_revealed(true);
  SecureField* late = pane.add(pane.password("late-secret"));  // mounted under reveal-all on
  EXPECT_FALSE(late->concealed());
}

TEST(SecureField, TheMenuOffersShowLargeTypeAndHistoryAndLargeTypeCopiesUngrouped) {
  Pane pane;
  int history = 0;
  SecureFieldOptions options = pane.password("abcdefghijkl");
  options.on_history = [&] { ++history; };
  SecureField* field = pane.add(std::move(options));
  hover(field);
  ASSERT_TRUE(field->split_button()->isVisible());
  EXPECT_TRUE(field->active());
  field->open_menu();
  auto* menu = pane.window.findChild<QWidget*>("zelvi_menu");
  ASSERT_NE(menu, nullptr);
  // Entries: show (4..30), large (30..56), history (56..82).
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(30, 4 + 26 + 13));
  // Carries out pending deleteLater calls now, so a closed menu waiting for deletion cannot be the
  // one the later lookup by the same name returns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* large = pane.window.findChild<QWidget*>("large_type");
  ASSERT_NE(large, nullptr);
  EXPECT_TRUE(field->concealed());  // large type shows the real value of a concealed row
  auto* copy = large->findChild<ZelviIconButton*>("large_type_copy");
  ASSERT_NE(copy, nullptr);
  QTest::mouseClick(copy, Qt::LeftButton);
  ASSERT_EQ(pane.copied.size(), 1u);
  // Large type groups in fives for reading, "abcde fghij kl", but the copy must not contain those
  // spaces.
  EXPECT_EQ(pane.copied[0], "abcdefghijkl");
  field->open_menu();
  menu = pane.window.findChild<QWidget*>("zelvi_menu");
  // Two rows down: 4 + 52 + 13 = 69, inside history's 56..82.
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(30, 4 + 52 + 13));
  EXPECT_EQ(history, 1);
}

TEST(SecureField, LongPlainValuesAreClampedBehindAToggle) {
  Pane pane;
  SecureFieldOptions options;
  options.label = "Notes";
  // One character over the limit of 240, the shortest run of x that is clamped.
  options.value = std::string(241, 'x');
  SecureField* field = pane.add(std::move(options));
  EXPECT_FALSE(field->masked());
  // The toggle is located from the bottom edge, so the field needs its real height for this width
  // before the rectangle below is computed.
  field->resize(300, field->heightForWidth(300));
  const int clamped = field->heightForWidth(300);
  const QRect toggle(16, field->height() - 11 - 16, 30, 16);
  QTest::mouseClick(field, Qt::LeftButton, {}, toggle.center());
  EXPECT_TRUE(field->expanded());
  EXPECT_GE(field->heightForWidth(300), clamped);
  SecureFieldOptions short_value;
  short_value.label = "Notes";
  short_value.value = std::string(240, 'x');
  // Replaces the options of a live, expanded field with a value that is just short enough not to
  // be clamped.
  field->set_options(std::move(short_value));
  EXPECT_FALSE(field->masked());
}

}  // namespace secure_field_test
}  // namespace design_system
