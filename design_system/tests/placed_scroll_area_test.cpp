#include "design_system/widgets/placed_scroll_area.hpp"

#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design_system/testing/screenshot.hpp"
#include "design_system/testing/visibility_log.hpp"
#include "design_system/widgets/whole_row_scroll.hpp"

namespace design_system {
namespace placed_scroll_area_test {

// `area` filled with `rows` rows of 26 pixels and laid out (its rows
// placed) before it is shown, as a page made ahead is.
QScrollArea* made_ahead(QScrollArea* area, int rows) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < rows; ++i) {
    auto* row = new QWidget;
    row->setFixedHeight(26);
    column->addWidget(row);
  }
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->hide();
  QApplication::processEvents();
  return area;
}

// Shown in a window tall enough for its rows or too short, the area shows
// its scroll bar only if the rows need it, and at once: a bar shown with
// the area and hidden on the next turn of the event loop costs a layout,
// a paint and, under the pointer, a round trip to the window system.
TEST(PlacedScrollArea, TheScrollBarShowsWithTheAreaOnlyWhenTheRowsNeedIt) {
  testing::ensure_widget_application();
  const std::pair<const char*, std::function<QScrollArea*(QWidget*)>> kinds[] = {
      {"placed", [](QWidget* parent) { return new PlacedScrollArea(parent); }},
      {"whole rows", [](QWidget* parent) { return new WholeRowScrollArea(parent); }},
  };
  for (const auto& [kind, make] : kinds)
    for (const int height : {600, 200}) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(height));
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      window.resize(220, height);
      window.show();
      QApplication::processEvents();
      QScrollArea* area = made_ahead(make(&window), 15);
      layout->addWidget(area);
      testing::VisibilityLog log(&window);
      area->show();
      const bool needed = height < 15 * 26;
      EXPECT_EQ(area->verticalScrollBar()->isVisible(), needed) << "as the area shows";
      QApplication::processEvents();
      EXPECT_EQ(area->verticalScrollBar()->isVisible(), needed);
      EXPECT_EQ(log.changed_twice(), std::vector<std::string>{}) << log.describe();
    }
}

}  // namespace placed_scroll_area_test
}  // namespace design_system
