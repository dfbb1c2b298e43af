// The start view over the real core, in the main window with its channels:
// what it shows, the calls it makes, and offscreen grabs in both themes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <set>

#include "app_core/tests/gui_test_support.hpp"
#include "apps/orbalen/main/start_view.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "desktop_host/desktop_channels.hpp"
#include "desktop_host/main_window.hpp"
#include "desktop_host/tests/widget_application.hpp"

namespace start_view_test {

namespace desktop = platform::desktop;

// Samples every third pixel both ways, which keeps the set small: an 820 x 540 image at scale 1
// gives 274 x 180 = 49,320 samples.
std::size_t colours_in(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

TEST(StartView, AsksTheCoreThenSignalsReadyAndAsksForTheSignInSize) {
  desktop_host_testing::ensure_full_hd_application();
  // The core has to be loaded before the view makes its calls. `RTLD_GLOBAL` makes its symbols
  // visible to later lookups, and the handle is kept open for the rest of the process.
  ASSERT_NE(::dlopen(ORBALEN_CORE_PATH, RTLD_NOW | RTLD_GLOBAL), nullptr) << ::dlerror();
  base::testing::TempDir data;
  // Set before the view starts, so the core finds an empty directory, which is what "No vault yet"
  // below relies on.
  base::testing::ScopedEnv data_dir("ORBALEN_DATA_DIR", data.path().c_str());
  base::testing::ScopedEnv config("XDG_CONFIG_HOME", (data / "config").c_str());

  desktop::ChannelHub hub;
  desktop_host::MainWindow window;
  desktop_host::DesktopChannels channels(hub, window, {"/opt/Orbalen", data / "autostart.desktop", false});
  // The link comes before there is a view to take it, so it has to be held until the view reports
  // that it is ready.
  channels.deliver_deep_link("orbalen://item/start");
  auto* view = new apps::orbalen::StartView(hub, &window);
  view->start();
  // The window takes ownership of the view, so the test never deletes it.
  window.setCentralWidget(view);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The answers and the link arrive in no fixed order, so the wait ends when all three are there.
  ASSERT_TRUE(app_core::testing::process_events_until([&] {
    return view->status_text().contains("No vault yet") && view->status_text().contains("Core version") &&
           view->last_link() == "orbalen://item/start";
  })) << view->status_text().toStdString();
  EXPECT_TRUE(view->status_text().contains("Core answers: orbalen-pong: startup"));
  EXPECT_EQ(channels.current_mode(), "auth");
  EXPECT_EQ(window.size(), QSize(820, 540));

  for (const auto& [name, theme] : {std::pair{"desktop_start_view_light", design_system::ZelviTheme::light()},
                                    std::pair{"desktop_start_view_dark", design_system::ZelviTheme::dark()}}) {
    design_system::install_theme(window, theme);
    const auto file = design_system::testing::grab_to_png(window, name);
    ASSERT_TRUE(file.has_value()) << file.error();
    const QImage image(QString::fromStdString(file->string()));
    // The grab is in device pixels, hence the factor on a scaled screen.
    EXPECT_EQ(image.size(), QSize(820, 540) * image.devicePixelRatio());
    // A blank or single-coloured grab would stay at or below this bound.
    EXPECT_GT(colours_in(image), 4U) << name;
  }
}

}  // namespace start_view_test
