// The real panel window with a stand-in panel engine, offscreen: its
// flags and rectangle, the engine's ready and shown, hiding on losing
// the focus and on Escape, and grabs in both themes. And the program's own
// panel entry before the main engine is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <set>

#include "app_core/tests/gui_test_support.hpp"
#include "apps/orbalen/main/quick_access_entry.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "desktop_host/panel_controller.hpp"
#include "desktop_host/panel_window.hpp"
#include "desktop_host/tests/stand_in_panel.hpp"
#include "desktop_host/tests/widget_application.hpp"

namespace panel_window_test {

namespace desktop = platform::desktop;

class PanelWindowTest : public ::testing::Test {
 protected:
  PanelWindowTest() {
    desktop_host_testing::ensure_full_hd_application();
    desktop_host::PanelHooks hooks;
    hooks.send_sync_lock_state = [this] { ++syncs_; };
    hooks.capture_foreground = [] { return desktop::ForegroundAppInfo{"gedit", "<b>Text Editor</b>", {}}; };
    controller_.emplace(std::move(hooks), [this](desktop::ChannelHub& hub, desktop_host::PanelController& controller) {
      auto surface = desktop_host::PanelWindow::create(hub, controller, &desktop_host_testing::stand_in_panel_main);
      window_ = dynamic_cast<desktop_host::PanelWindow*>(surface.get());
      return surface;
    });
  }

  QString shown_text() const {
    const auto* root = window_->findChild<QWidget*>("quick_access_root");
    QStringList texts;
    for (const auto* label : root->findChildren<QLabel*>()) texts << label->text();
    return texts.join('|');
  }

  int syncs_ = 0;
  desktop_host::PanelWindow* window_ = nullptr;
  std::optional<desktop_host::PanelController> controller_;
};

TEST_F(PanelWindowTest, OpensPlacedAndTakesItsPayloadOnceReady) {
  controller_->show({.fill_origin = "https://login.example"});
  ASSERT_NE(window_, nullptr);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->geometry(), QRect(550, 132, 820, 600));
  EXPECT_EQ(window_->windowTitle(), "Quick Access");
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return shown_text().contains("fillOrigin"); }));
  // Outside texts stay plain text.
  EXPECT_TRUE(shown_text().contains("frontmostApp: <b>Text Editor</b>")) << shown_text().toStdString();
  for (const auto* label : window_->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(PanelWindowTest, LosingTheFocusAndEscapeHide) {
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // A deactivation that is not a lost focus leaves the panel open.
  controller_->show({});
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(window_, &deactivate);
  EXPECT_TRUE(window_->isVisible());
  auto panel_has_focus = [&] { return QGuiApplication::focusWindow() == window_->windowHandle(); };
  ASSERT_TRUE(app_core::testing::process_events_until(panel_has_focus));
  // Taken away the moment it opened, the focus comes back once.
  other.activateWindow();
  QTest::qWait(50);
  EXPECT_TRUE(app_core::testing::process_events_until(panel_has_focus));
  EXPECT_TRUE(window_->isVisible());
  QTest::qWait(int(desktop_host::PanelWindow::focus_settle_ms) + 50);
  other.activateWindow();
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return !window_->isVisible(); }));
  EXPECT_EQ(syncs_, 1);
  controller_->show({});
  auto* root = window_->findChild<QWidget*>("quick_access_root");
  ASSERT_NE(root, nullptr);
  QTest::keyClick(root, Qt::Key_Escape);
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return !window_->isVisible(); }));
  EXPECT_EQ(syncs_, 2);
  // A close request hides too, and the window stays for the next showing.
  controller_->show({});
  EXPECT_FALSE(window_->close());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(controller_->exists());
}

// A card a local client waits on puts its window above the others and
// takes the focus, even the moment the panel opened: the panel leaves it.
TEST_F(PanelWindowTest, AWindowKeptAboveKeepsTheFocusItTakesFromAPanelThatJustOpened) {
  QWidget card_window;
  card_window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card_window));
  controller_->show({});
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return QGuiApplication::focusWindow() == window_->windowHandle(); }));
  card_window.windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
  card_window.activateWindow();
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return !window_->isVisible(); }))
      << "an unpinned panel that lost the focus hides";
  EXPECT_EQ(QGuiApplication::focusWindow(), card_window.windowHandle());
}

// A panel engine whose content asks for the room of zoom 1.5.
class ZoomedRoot final : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {1230, 900}; }
};

QWidget* zoomed_entry(desktop::ChannelHub& hub, QWidget& panel) {
  auto* root = new ZoomedRoot(&panel);
  hub.set_handler(desktop::ChannelEnd::ui, QStringLiteral("cn.tamsell.orbalen.qa_panel"),
                  [](const QString&, const QVariant&) { return desktop::ChannelReply(QVariant()); });
  hub.call(desktop::ChannelEnd::host, QStringLiteral("cn.tamsell.orbalen.qa_panel"), QStringLiteral("ready"));
  return root;
}

TEST(PanelWindowZoom, TheWindowOpensAtTheSizeItsContentAsksFor) {
  desktop_host_testing::ensure_full_hd_application();
  desktop_host::PanelWindow* window = nullptr;
  desktop_host::PanelController controller(
      {}, [&window](desktop::ChannelHub& hub, desktop_host::PanelController& owner) {
        auto surface = desktop_host::PanelWindow::create(hub, owner, &zoomed_entry);
        window = dynamic_cast<desktop_host::PanelWindow*>(surface.get());
        return surface;
      });
  controller.show({});
  ASSERT_NE(window, nullptr);
  const QRect area = window->available_area();
  EXPECT_EQ(window->geometry().size(), QSize(1230, std::min(900, area.height())));
  EXPECT_EQ(window->geometry().center().x(), area.center().x());
}

TEST_F(PanelWindowTest, GrabsInBothThemes) {
  controller_->show({});
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return shown_text().contains("frontmostApp"); }));
  for (const auto& [name, theme] : {std::pair{"quick_access_panel_light", design_system::ZelviTheme::light()},
                                    std::pair{"quick_access_panel_dark", design_system::ZelviTheme::dark()}}) {
    design_system::install_theme(*window_, theme);
    const auto file = design_system::testing::grab_to_png(*window_, name);
    ASSERT_TRUE(file.has_value()) << file.error();
    const QImage image(QString::fromStdString(file->string()));
    EXPECT_EQ(image.size(), QSize(820, 600) * image.devicePixelRatio()) << name;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 3U) << name;
  }
}

// Asked for during the start-up (a link handed over, the hotkey), before
// the main engine has left its seed: no panel window and no stand-in; the
// main window, where the start-up runs, comes forward. Asked again later,
// the entry is tried again.
TEST(PanelBeforeTheMainEngine, ShowsTheMainWindowInsteadOfAPanel) {
  desktop_host_testing::ensure_full_hd_application();
  int main_window_shown = 0;
  int entries = 0;
  desktop_host::PanelHooks hooks;
  hooks.show_main_window = [&] { ++main_window_shown; };
  desktop_host::PanelController controller(
      std::move(hooks), [&](desktop::ChannelHub& hub, desktop_host::PanelController& owner) {
        ++entries;
        return desktop_host::PanelWindow::create(hub, owner, &apps::orbalen::quick_access_main);
      });
  controller.show({.fill_origin = "https://login.example"});
  EXPECT_FALSE(controller.exists());
  EXPECT_FALSE(controller.visible());
  EXPECT_EQ(main_window_shown, 1);
  for (const QWidget* window : QApplication::topLevelWidgets())
    EXPECT_EQ(window->findChild<QWidget*>("quick_access_root"), nullptr);
  controller.show({});
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(main_window_shown, 2);
}

}  // namespace panel_window_test
