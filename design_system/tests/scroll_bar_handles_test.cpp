#include "design_system/widgets/scroll_bar_handles.hpp"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"

namespace design_system {
namespace scroll_bar_handles_test {

enum class State { at_rest, hovered, dragged };

struct Case {
  const char* name;
  Brightness brightness;
  double zoom;
  Qt::Orientation orientation;
  State state;
};

// Shows `window` holding a scroll area of `content`'s size.
QScrollArea& shown_area_in(QWidget& window, QSize content_size) {
  auto* layout = new QVBoxLayout(&window);
  auto* area = new QScrollArea;
  auto* content = new QWidget;
  content->setMinimumSize(content_size);
  area->setWidget(content);
  layout->addWidget(area);
  window.resize(420, 640);
  window.show();
  QApplication::processEvents();
  return *area;
}

// A window whose scroll area holds content larger than it both ways.
struct Window {
  explicit Window(const Case& c, bool handles_painted_here) : scale(c.zoom) {
    const ZelviTheme theme = ZelviTheme::of(c.brightness);
    if (handles_painted_here) {
      install_theme(window, theme, scale);
    } else {
      // The bars as the style sheet alone paints them.
      window.setPalette(theme.palette());
      window.setStyleSheet(scroll_bar_style_sheet(theme, scale));
    }
    area = &shown_area_in(window, QSize(1200, 2400));
  }

  QImage bar_as(const Case& c) {
    QScrollBar* bar = c.orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    bar->setValue(bar->maximum() / 3);
    // Over the handle, a third of the way along the bar.
    const QPoint over = c.orientation == Qt::Vertical ? QPoint(bar->width() / 2, bar->height() * 4 / 9)
                                                      : QPoint(bar->width() * 4 / 9, bar->height() / 2);
    if (c.state == State::hovered) {
      bar->setAttribute(Qt::WA_UnderMouse, true);
      QHoverEvent enter(QEvent::HoverEnter, over, bar->mapToGlobal(over), QPointF(-1, -1));
      QCoreApplication::sendEvent(bar, &enter);
      QHoverEvent move(QEvent::HoverMove, over, bar->mapToGlobal(over), over);
      QCoreApplication::sendEvent(bar, &move);
    }
    if (c.state == State::dragged) {
      QMouseEvent press(QEvent::MouseButtonPress, over, bar->mapToGlobal(over), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(bar, &press);
    }
    // Compared as the window shows them: blended, where an unblended
    // channel of a nearly clear pixel says little.
    return bar->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  Scale scale;
  QWidget window;
  QScrollArea* area = nullptr;
};

int largest_channel_step(const QImage& one, const QImage& other) {
  int largest = 0;
  for (int y = 0; y < one.height(); ++y)
    for (int x = 0; x < one.width(); ++x) {
      const QRgb a = reinterpret_cast<const QRgb*>(one.constScanLine(y))[x];
      const QRgb b = reinterpret_cast<const QRgb*>(other.constScanLine(y))[x];
      largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
    }
  return largest;
}

// Painted here, a handle shows where, in the size and in the colour that
// the style sheet painted it, in each state it has: a wrong place, inset,
// corner or state's colour differs by far more than a step.
TEST(ScrollBarHandles, LookAsTheStyleSheetPaintedThem) {
  testing::ensure_widget_application();
  const Case cases[] = {
      {"light, at rest", Brightness::light, 1.0, Qt::Vertical, State::at_rest},
      {"light, hovered", Brightness::light, 1.0, Qt::Vertical, State::hovered},
      {"light, dragged", Brightness::light, 1.0, Qt::Vertical, State::dragged},
      {"dark, at rest", Brightness::dark, 1.0, Qt::Vertical, State::at_rest},
      {"dark, hovered", Brightness::dark, 1.0, Qt::Vertical, State::hovered},
      {"horizontal, at rest", Brightness::light, 1.0, Qt::Horizontal, State::at_rest},
      {"horizontal, hovered", Brightness::light, 1.0, Qt::Horizontal, State::hovered},
      {"zoomed 1.5, at rest", Brightness::light, 1.5, Qt::Vertical, State::at_rest},
      {"zoomed 1.5, dragged", Brightness::dark, 1.5, Qt::Vertical, State::dragged},
  };
  QImage at_rest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window by_style_sheet(c, false);
    Window painted_here(c, true);
    const QImage expected = by_style_sheet.bar_as(c);
    const QImage painted = painted_here.bar_as(c);
    ASSERT_EQ(painted.size(), expected.size());
    EXPECT_LE(largest_channel_step(painted, expected), 1);
    if (c.state == State::at_rest && c.orientation == Qt::Vertical && c.brightness == Brightness::light &&
        c.zoom == 1.0)
      at_rest = expected;
    if (c.state != State::at_rest && c.orientation == Qt::Vertical && c.brightness == Brightness::light)
      EXPECT_GT(largest_channel_step(expected, at_rest), 16) << "the hover or the drag shows";
  }
}

QScrollBar& tall_bar_in(QWidget& window) { return *shown_area_in(window, QSize(200, 2400)).verticalScrollBar(); }

QImage picture_of(QScrollBar& bar) { return bar.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The bars of the window and of its dialogs (which take its style sheet)
// are painted here; another window's keep its own painting. Told by a
// style sheet that makes handles red: those painted here stay grey.
TEST(ScrollBarHandles, TheWindowsAndItsDialogsBarsArePaintedHereOnly) {
  testing::ensure_widget_application();
  const ZelviTheme theme = ZelviTheme::light();
  const QString red = QStringLiteral("QScrollBar::handle { background: red; }");
  QWidget grey_reference;
  grey_reference.setStyleSheet(scroll_bar_style_sheet(theme, Scale()));
  QWidget red_reference;
  red_reference.setStyleSheet(scroll_bar_style_sheet(theme, Scale()) + red);
  const QImage grey = picture_of(tall_bar_in(grey_reference));
  const QImage reddened = picture_of(tall_bar_in(red_reference));
  ASSERT_GT(largest_channel_step(grey, reddened), 64);

  QWidget themed;
  install_theme(themed, theme);
  themed.setStyleSheet(themed.styleSheet() + red);
  QWidget dialog(&themed, Qt::Dialog);
  QWidget other;
  other.setStyleSheet(scroll_bar_style_sheet(theme, Scale()) + red);
  EXPECT_LE(largest_channel_step(picture_of(tall_bar_in(themed)), grey), 1) << "the window's";
  EXPECT_LE(largest_channel_step(picture_of(tall_bar_in(dialog)), grey), 1) << "its dialog's";
  EXPECT_LE(largest_channel_step(picture_of(tall_bar_in(other)), reddened), 1) << "another window's";
}

}  // namespace scroll_bar_handles_test
}  // namespace design_system
