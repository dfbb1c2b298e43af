// Placement of the main window by mode, saved size and screen.
#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop/window_placement.hpp"

namespace window_placement_test {

using platform::desktop::minimum_client_size;
using platform::desktop::place_window;
using platform::desktop::PlacementInput;

struct Case {
  const char* name;
  PlacementInput input;
  QRect client;
};

TEST(WindowPlacement, ModesSavedSizesAndSmallScreens) {
  const QRect screen(0, 0, 1920, 1080);
  const QRect offset_screen(1920, 30, 1600, 870);
  const QMargins frame(2, 30, 2, 2);
  const std::vector<Case> cases = {
      {"auth is 820 x 540, centred", {"auth", 1200, 800, screen, {}}, QRect(550, 270, 820, 540)},
      {"auth ignores the saved size", {"auth", 1200, 800, screen, frame}, QRect(550, 284, 820, 540)},
      {"vault takes the saved size", {"vault", 1200, 800, screen, {}}, QRect(360, 140, 1200, 800)},
      {"a saved 300 x 300 opens at the narrow minimum", {"vault", 300, 300, screen, {}}, QRect(780, 260, 360, 560)},
      {"a saved narrow window stays narrow", {"vault", 420, 760, screen, {}}, QRect(750, 160, 420, 760)},
      {"no saved size is 940 x 600", {"vault", std::nullopt, std::nullopt, screen, {}}, QRect(490, 240, 940, 600)},
      {"one side unreadable", {"vault", 1000, std::nullopt, screen, {}}, QRect(460, 240, 1000, 600)},
      {"another mode sizes like vault", {"list", 1000, 700, screen, {}}, QRect(460, 190, 1000, 700)},
      // Larger than the screen: cut to the area less 40 on each side,
      // frame included, and centred.
      {"larger than the screen", {"vault", 4000, 3000, screen, frame}, QRect(42, 70, 1836, 968)},
      {"on a screen that is not at the origin", {"vault", 4000, 3000, offset_screen, {}}, QRect(1960, 70, 1520, 790)},
      {"odd remainder rounds down",
       {"auth", std::nullopt, std::nullopt, QRect(0, 0, 1001, 701), {}},
       QRect(90, 80, 820, 540)},
  };
  for (const auto& c : cases) {
    const auto placement = place_window(c.input);
    EXPECT_EQ(placement.client, c.client) << c.name;
    EXPECT_EQ(placement.outer, placement.client.marginsAdded(c.input.frame)) << c.name;
  }
}

TEST(WindowPlacement, ATinyScreenStillGivesAWindow) {
  const auto placement = place_window({"vault", std::nullopt, std::nullopt, QRect(0, 0, 50, 50), {}});
  EXPECT_GT(placement.outer.width(), 0);
  EXPECT_GT(placement.outer.height(), 0);
}

TEST(WindowPlacement, OnlyTheVaultModeRaisesTheMinimum) {
  EXPECT_EQ(minimum_client_size("vault"), QSize(360, 560));
  EXPECT_EQ(minimum_client_size("auth"), QSize(640, 480));
  EXPECT_EQ(minimum_client_size("list"), QSize(640, 480));
  EXPECT_EQ(minimum_client_size(""), QSize(640, 480));
}

}  // namespace window_placement_test
