// The main window's zoom and hide keys: the stored factor snapped to a
// step, the step chain and its ends, the reset, Ctrl+W on the hotkey
// channel, keys that reach the view only when the focused control left
// them, and the layout mode read through the zoom.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "app_core/services/hotkey_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "apps/orbalen/main/window_keys.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/shell/layout_mode.hpp"

namespace apps::orbalen {
namespace window_keys_test {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;

// Checks the zoom steps and the key table first as plain functions, then through a real view with
// one text field. In the view tests a key press goes to the focused widget, WindowKeys turns it
// into a new factor or a call on the hub, and the result is read back from the shared Zoom, the
// preferences store or the hub's handler. Each view test calls open() before it presses a key, and
// events are drained after each press so that queued work is done before the checks.
void settle() {
  // Several passes, since handling one event may post another.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(WindowZoom, StepsSnapAndChain) {
  struct Snap {
    double stored;
    double opens;
  };
  // Values past either end clamp to it: 2.0 opens at 1.5, 0.5 at 0.8. A value halfway between two
  // steps takes the smaller: 1.375 lies 0.125 from both 1.25 and 1.5 and opens at 1.25.
  for (const Snap& c : {Snap{1.3, 1.25}, Snap{2.0, 1.5}, Snap{0.5, 0.8}, Snap{1.375, 1.25}, Snap{1.0, 1.0},
                        Snap{0.85, 0.8}, Snap{1.05, 1.0}}) {
    EXPECT_DOUBLE_EQ(nearest_zoom_step(c.stored), c.opens) << c.stored;
  }
  EXPECT_DOUBLE_EQ(zoom_step_target(1.0, +1), 1.1);
  EXPECT_DOUBLE_EQ(zoom_step_target(1.5, +1), 1.5);
  EXPECT_DOUBLE_EQ(zoom_step_target(0.8, -1), 0.8);
  // Direction 0 is the reset, whatever the current factor.
  EXPECT_DOUBLE_EQ(zoom_step_target(1.25, 0), 1.0);
  // No step equals 1.3, so moving up lands on the first step, not on 1.5. A stored factor
  // therefore has to be snapped before it is stepped.
  EXPECT_DOUBLE_EQ(zoom_step_target(1.3, +1), 0.8) << "an unknown factor counts from before the first step";
}

TEST(WindowZoom, KeysByModifierAndBlock) {
  const auto ctrl = Qt::ControlModifier;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<WindowKey> action;
  };
  // Shift and the keypad flag are accepted for plus, but the keypad's 0 is no reset. An added Alt
  // or Meta makes it another shortcut, and nullopt means the key is not claimed.
  const Case cases[] = {
      {Qt::Key_Equal, ctrl, WindowKey::zoom_in},
      {Qt::Key_Plus, ctrl | Qt::ShiftModifier, WindowKey::zoom_in},
      {Qt::Key_Equal, ctrl | Qt::ShiftModifier, WindowKey::zoom_in},
      {Qt::Key_Plus, ctrl | Qt::KeypadModifier, WindowKey::zoom_in},
      {Qt::Key_Minus, ctrl, WindowKey::zoom_out},
      {Qt::Key_Minus, ctrl | Qt::KeypadModifier, WindowKey::zoom_out},
      {Qt::Key_0, ctrl, WindowKey::zoom_reset},
      {Qt::Key_W, ctrl, WindowKey::hide_window},
      {Qt::Key_0, ctrl | Qt::KeypadModifier, std::nullopt},
      {Qt::Key_Equal, ctrl | Qt::AltModifier, std::nullopt},
      {Qt::Key_W, ctrl | Qt::MetaModifier, std::nullopt},
      {Qt::Key_Equal, Qt::NoModifier, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_key_for(c.key, c.modifiers), c.action)
        << QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();
  }
}

// Widgets are built in open() and not as members' initial values, because the members are
// constructed before SetUp() has made the application.
class WindowKeysOnAView : public ::testing::Test {
 protected:
  void SetUp() override { design_system::testing::ensure_widget_application(); }

  void open(std::optional<double> stored) {
    // Written before WindowKeys is constructed, so that the factor is already there when the view
    // opens.
    if (stored) (void)store_->set("pref.ui_zoom", core::PrefValue{*stored});
    view_ = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(view_.get());
    field_ = new QLineEdit(view_.get());
    column->addWidget(field_);
    keys_ = new WindowKeys(*view_, scope_, &hub_, zoom_);
    view_->show();
    QApplication::setActiveWindow(view_.get());
    // The application has a focus widget only while one of its windows is active, and press()
    // sends its keys to that widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    field_->setFocus();
    settle();
  }
  // The key goes to whatever holds the focus, not to the view, so the field gets its chance at it
  // first.
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    settle();
  }
  // Reads the store itself, so a test sees what was written and not just the factor in use;
  // nullopt means nothing was.
  std::optional<double> stored() { return store_->get_double("pref.ui_zoom"); }

  // The order of these members matters: each is built from those above it, and view_ is destroyed
  // before the zoom, hub and scope that WindowKeys was given.
  base::testing::TempDir dir_{"orbalen-window-keys"};
  std::shared_ptr<core::PreferencesStore> store_ = core::PreferencesStore::open(dir_ / "preferences.json");
  std::shared_ptr<core::PreferencesService> preferences_ = std::make_shared<core::PreferencesService>(store_);
  state::Scope scope_{{state::override_value(core::preferences_service_provider, preferences_)}};
  desktop::ChannelHub hub_;
  design_system::Zoom zoom_;
  std::unique_ptr<QWidget> view_;
  QLineEdit* field_ = nullptr;
  WindowKeys* keys_ = nullptr;
};

TEST_F(WindowKeysOnAView, TheStoredFactorOpensSnapped) {
  open(1.3);
  EXPECT_DOUBLE_EQ(zoom_.scale().factor(), 1.25);
}

TEST_F(WindowKeysOnAView, NoStoredFactorOpensAtOne) {
  open(std::nullopt);
  EXPECT_DOUBLE_EQ(keys_->factor(), 1.0);
  EXPECT_FALSE(stored()) << "opening writes nothing";
}

// From 1.0 three presses climb 1.1, 1.25, 1.5; the fourth must neither write nor signal a change.
TEST_F(WindowKeysOnAView, TheChainStopsAtTheLargestStepWithoutAWrite) {
  open(std::nullopt);
  std::vector<double> heard;
  QObject::connect(&zoom_, &design_system::Zoom::changed, [&](double f) { heard.push_back(f); });
  press(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(stored(), std::optional<double>(1.1));
  press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  // A text field types the keypad's "+" itself; elsewhere it zooms.
  view_->setFocusPolicy(Qt::StrongFocus);
  view_->setFocus();
  settle();
  press(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  // Back to the field, so that the remaining keys are again offered to a text field first.
  field_->setFocus();
  settle();
  EXPECT_DOUBLE_EQ(keys_->factor(), 1.5);
  (void)store_->set("pref.ui_zoom", core::PrefValue{9.0});  // a write now would show
  // The 9.0 put in the store is not picked up either: stepping goes on from the factor in use,
  // 1.5.
  press(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(stored(), std::optional<double>(9.0)) << "no step left, no write";
  EXPECT_EQ(heard, (std::vector<double>{1.1, 1.25, 1.5}));
  // The reset does write, replacing the 9.0.
  press(Qt::Key_0, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(keys_->factor(), 1.0);
  EXPECT_EQ(stored(), std::optional<double>(1.0));
  press(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(keys_->factor(), 0.9);
  EXPECT_EQ(field_->text(), "") << "the field typed none of them";
}

TEST_F(WindowKeysOnAView, CtrlWAsksTheHostToHideTheWindow) {
  std::vector<QString> calls;
  hub_.set_handler(desktop::ChannelEnd::host, core::hotkey_channel, [&](const QString& method, const QVariant&) {
    calls.push_back(method);
    return desktop::ChannelReply(QVariant());
  });
  open(std::nullopt);
  press(Qt::Key_W, Qt::ControlModifier);
  // Waits for the call to arrive, up to five seconds; the comparison after it also proves that one
  // press asks just once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }, 5000));
  EXPECT_EQ(calls, std::vector<QString>{"hideMainWindow"});
}

TEST_F(WindowKeysOnAView, PagesAreLaidOutForTheWindowDividedByTheFactor) {
  open(1.25);
  QWidget window;
  QWidget page(&window);
  window.resize(1200, 700);
  // The page is never resized, so the width has to come from its window: 1200 / 1.25 = 960.
  EXPECT_EQ(vault_ui::shell::layout_mode_of(page, zoom_.scale()), vault_ui::shell::LayoutMode::desktop)
      << "960 logical pixels";
  // One pixel less gives 1199 / 1.25 = 959.2, just under the desktop bound.
  window.resize(1199, 700);
  EXPECT_EQ(vault_ui::shell::layout_mode_of(page, zoom_.scale()), vault_ui::shell::LayoutMode::tablet);
}

}  // namespace window_keys_test
}  // namespace apps::orbalen
