// Where the panel opens on a screen's available area.
#include <gtest/gtest.h>

#include <vector>

#include "desktop_host/panel_placement.hpp"

namespace panel_placement_test {

using desktop_host::area_under_cursor;
using desktop_host::place_panel;

TEST(PanelPlacement, CentredAcrossWithItsCentreFortyPercentDown) {
  struct Case {
    const char* name;
    QRect available;
    QRect placed;
  };
  const std::vector<Case> cases = {
      {"a 1280 x 800 screen", QRect(0, 0, 1280, 800), QRect(230, 20, 820, 600)},
      {"a full HD screen below a 32 px bar", QRect(0, 32, 1920, 1048), QRect(550, 151, 820, 600)},
      {"a work area under 600 high takes its height at its top", QRect(0, 0, 1024, 500), QRect(102, 0, 820, 500)},
      {"narrower than the panel", QRect(0, 0, 700, 900), QRect(0, 60, 700, 600)},
      {"a second screen at an offset", QRect(1920, 200, 1600, 900), QRect(2310, 260, 820, 600)},
      {"a screen left of the primary", QRect(-1280, 0, 1280, 1024), QRect(-1050, 109, 820, 600)},
  };
  for (const auto& c : cases) EXPECT_EQ(place_panel(c.available), c.placed) << c.name;
  // At zoom 1.5 the content asks for 1230 x 900.
  EXPECT_EQ(place_panel(QRect(0, 32, 1920, 1048), QSize(1230, 900)), QRect(345, 32, 1230, 900));
  EXPECT_EQ(place_panel(QRect(0, 0, 1366, 768), QSize(1230, 900)), QRect(68, 0, 1230, 768));
}

TEST(PanelPlacement, TheScreenUnderTheCursorElseThePrimary) {
  const QList<desktop_host::ScreenArea> screens = {
      {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
      {QRect(1920, 200, 1600, 900), QRect(1920, 230, 1600, 870)},
  };
  EXPECT_EQ(area_under_cursor(screens, QPoint(100, 100)), QRect(0, 0, 1920, 1040));
  EXPECT_EQ(area_under_cursor(screens, QPoint(2000, 500)), QRect(1920, 230, 1600, 870));
  EXPECT_EQ(area_under_cursor(screens, QPoint(2000, 50)), QRect(0, 0, 1920, 1040));
  EXPECT_EQ(area_under_cursor({}, QPoint()), QRect());
}

}  // namespace panel_placement_test
