// The tray, hotkey and close rules with a fake grabber, a fake tray, a fake
// panel window and virtual timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "app_core/tests/gui_test_support.hpp"
#include "desktop_host/panel_controller.hpp"
#include "desktop_host/quick_access.hpp"
#include "desktop_host/tests/quick_access_fakes.hpp"
#include "desktop_host/tests/widget_application.hpp"

namespace quick_access_test {

namespace desktop = platform::desktop;
using desktop::ChannelEnd;
using desktop::ChannelReply;
using desktop::HotkeyId;
using desktop_host::TrayAction;
namespace names = desktop_host::channel_names;
using namespace std::chrono_literals;

// Each test prepares the fakes, builds the object under test with `start()`, then drives it
// through the grabber, the tray or the host end of the hub. What it sends towards the UI lands in
// `ui_calls_`, and time moves when a test advances the virtual timers.
class QuickAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& channel : {names::hotkey, names::hotkey_config}) {
      // The handler keeps its own copy of the channel name, since the list the loop runs over is
      // gone once the loop ends. The empty value it returns counts as success.
      hub_.set_handler(ChannelEnd::ui, channel, [this, channel](const QString& method, const QVariant& arguments) {
        ui_calls_.push_back({channel, method, arguments});
        return ChannelReply(QVariant());
      });
    }
  }

  void start(desktop_host::QuickAccessSetup setup = {}) {
    // Building here and not in SetUp lets a test mark a key as held before the first grab is
    // tried.
    quick_.emplace(hub_, window_, grabber_, tray_, panel_, timers_, std::move(setup));
  }

  ChannelReply call(const QString& channel, const QString& method, const QVariant& arguments = {}) {
    std::optional<ChannelReply> reply;
    hub_.call(ChannelEnd::host, channel, method, arguments, [&](const ChannelReply& r) { reply = r; });
    // The event loop runs until the reply is in, so a reply given later works as well as one given
    // at once. If none comes, the expectation fails and the fallback below avoids reading an empty
    // optional.
    EXPECT_TRUE(app_core::testing::process_events_until([&] { return reply.has_value(); }));
    return reply.value_or(desktop::NotImplemented{});
  }

  static QVariantMap state(const QString& registered, const QString& wanted) {
    return {{"registered", registered}, {"wanted", wanted}, {"sharedWith", QString()}};
  }

  struct UiCall {
    QString channel;
    QString method;
    QVariant arguments;
  };
  // The calls towards the UI so far, as "channel method".
  QStringList ui_calls() {
    // Several rounds give queued calls, and calls queued by those, a chance to arrive. The checks
    // that nothing was sent depend on this too.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QStringList calls;
    for (const auto& c : ui_calls_) calls << c.channel + " " + c.method;
    return calls;
  }

  // Members are built in the order they are declared, and a QWidget needs a running QApplication,
  // so this must stay above `window_`. The comma expression makes the call and yields true for the
  // member.
  bool application_ = (desktop_host_testing::ensure_full_hd_application(), true);
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  desktop::ChannelHub hub_;
  QWidget window_;
  quick_access_fakes::FakeGrabber grabber_;
  quick_access_fakes::FakeTray tray_;
  // Not owned: the factory below notes the pointer before it gives the surface away. It is null
  // until the panel first asks for a surface.
  quick_access_fakes::FakeSurface* surface_ = nullptr;
  // The callback reads `quick_` when it is called, not when it is made, so the panel can be built
  // first. It needs `start()` to have run before the panel is used.
  desktop_host::PanelController panel_{{.send_sync_lock_state = [this] { quick_->send_sync_lock_state(); }},
                                       [this](desktop::ChannelHub&, desktop_host::PanelController&) {
                                         auto surface =
                                             std::make_unique<quick_access_fakes::FakeSurface>(QRect(0, 0, 1280, 800));
                                         surface_ = surface.get();
                                         return surface;
                                       }};
  // Declared after the hub, the window and the fakes handed to it, so it is destroyed before them.
  std::optional<desktop_host::QuickAccess> quick_;
  std::vector<UiCall> ui_calls_;
};

TEST_F(QuickAccessTest, AnUnknownCodeGivesTheFirstCombination) {
  start();
  EXPECT_EQ(call(names::hotkey_config, "setChoice", QVariantMap{{"code", "no-such-code"}}),
            ChannelReply(QVariant(state("Ctrl+Shift+Space", "Ctrl+Shift+Space"))));
  // A code of the wrong type is treated like an unknown one: it gives the first combination, not
  // an error.
  EXPECT_EQ(call(names::hotkey_config, "setChoice", QVariantMap{{"code", 7}}),
            ChannelReply(QVariant(state("Ctrl+Shift+Space", "Ctrl+Shift+Space"))));
  EXPECT_EQ(grabber_.grabbed.at(HotkeyId::quick_access), "Ctrl+Shift+Space");
  EXPECT_EQ(grabber_.grabbed.at(HotkeyId::lock), "Ctrl+Shift+L");
}

TEST_F(QuickAccessTest, TheSameChoiceTwiceRegistersOnce) {
  start();
  // Starting already grabs keys, so the test compares with this count and not with zero.
  const int before = grabber_.grabs;
  const auto first = call(names::hotkey_config, "setChoice", QVariantMap{{"code", "ctrl-opt-cmd-o"}});
  const auto second = call(names::hotkey_config, "setChoice", QVariantMap{{"code", "ctrl-opt-cmd-o"}});
  EXPECT_EQ(grabber_.grabs, before + 1);
  EXPECT_EQ(first, second);
  // The code's `opt` and `cmd` come out as Alt and Shift here.
  EXPECT_EQ(first, ChannelReply(QVariant(state("Ctrl+Alt+Shift+O", "Ctrl+Alt+Shift+O"))));
  EXPECT_EQ(call(names::hotkey_config, "currentLabel"), first);
  // The menu text carries the combination after a tab. While nothing is registered, the tab is
  // missing too.
  EXPECT_EQ(tray_.last.menu.at(1).text, "Quick Access\tCtrl+Alt+Shift+O");
  EXPECT_EQ(call(names::hotkey_config, "other"), ChannelReply(desktop::NotImplemented{}));
}

TEST_F(QuickAccessTest, StateMapsWithAndWithoutAMechanism) {
  struct Case {
    const char* name;
    bool available;
    bool held;
    QVariantMap state;
    bool retrying;
  };
  // A key held elsewhere keeps its `wanted` label and is retried, because it may become free. With
  // no mechanism there is nothing to wait for, so both labels are empty and no timer runs.
  const std::vector<Case> cases = {
      {"registered", true, false, state("Ctrl+Shift+Space", "Ctrl+Shift+Space"), false},
      {"held elsewhere", true, true, state("", "Ctrl+Shift+Space"), true},
      {"no mechanism at all", false, false, state("", ""), false},
  };
  for (const auto& c : cases) {
    // The previous object must be gone before the fakes change. The last row expects no pending
    // timer although the row before it left one.
    quick_.reset();
    grabber_.available_ = c.available;
    grabber_.held_elsewhere.clear();
    if (c.held) grabber_.held_elsewhere.insert("Ctrl+Shift+Space");
    start();
    EXPECT_EQ(quick_->hotkey_state(), c.state) << c.name;
    EXPECT_EQ(quick_->retrying(), c.retrying) << c.name;
    EXPECT_EQ(timers_.pending(), c.retrying ? 1U : 0U) << c.name;
  }
}

TEST_F(QuickAccessTest, RetryReportsALateRegistrationOnceAndStops) {
  grabber_.held_elsewhere = {"Ctrl+Shift+Space"};
  start({.retry_period = 30s});
  EXPECT_EQ(quick_->registered_label(), "");
  EXPECT_EQ(tray_.last.menu.at(1).text, "Quick Access");
  // The first retry, at 30 s, finds the key still held and tells the UI nothing.
  timers_.advance(30s);
  EXPECT_EQ(quick_->registered_label(), "");
  EXPECT_TRUE(ui_calls().isEmpty());
  // The key is free from here, but nothing happens before the next retry: 30 + 29 = 59 s is too
  // early, and one second more reaches it at 60 s.
  grabber_.held_elsewhere.clear();
  timers_.advance(29s);
  EXPECT_EQ(quick_->registered_label(), "");
  timers_.advance(1s);
  EXPECT_EQ(quick_->registered_label(), "Ctrl+Shift+Space");
  EXPECT_FALSE(quick_->retrying());
  ASSERT_EQ(ui_calls(), QStringList{names::hotkey_config + " hotkeyStateChanged"});
  EXPECT_EQ(ui_calls_.front().arguments, QVariant(state("Ctrl+Shift+Space", "Ctrl+Shift+Space")));
  EXPECT_EQ(tray_.last.menu.at(1).text, "Quick Access\tCtrl+Shift+Space");
  // Four further periods pass without a second report, since the retry ended with its success.
  timers_.advance(120s);
  EXPECT_EQ(ui_calls().size(), 1);
}

// The state map describes the quick access combination alone, so a late lock key changes nothing
// the UI has to hear about.
TEST_F(QuickAccessTest, AHeldLockKeyKeepsRetryingWithoutAStateChange) {
  grabber_.held_elsewhere = {"Ctrl+Shift+L"};
  start({.retry_period = 5s});
  EXPECT_TRUE(quick_->retrying());
  grabber_.held_elsewhere.clear();
  timers_.advance(5s);
  EXPECT_FALSE(quick_->retrying());
  EXPECT_EQ(grabber_.grabbed.at(HotkeyId::lock), "Ctrl+Shift+L");
  EXPECT_TRUE(ui_calls().isEmpty());
}

TEST_F(QuickAccessTest, HotkeysToggleThePanelAndLock) {
  start();
  grabber_.press(HotkeyId::quick_access, 1234);
  ASSERT_TRUE(panel_.visible());
  EXPECT_EQ(surface_->last_user_time, 1234U);
  // The panel is centred across the 1280 wide area of the fake surface: (1280 - 820) / 2 = 230.
  EXPECT_EQ(surface_->placed, QRect(230, 20, 820, 600));
  grabber_.press(HotkeyId::quick_access);
  EXPECT_FALSE(panel_.visible());
  // Opening and closing together give one `syncLockState`, not two.
  EXPECT_EQ(ui_calls(), QStringList{names::hotkey + " syncLockState"});
  ui_calls_.clear();
  grabber_.press(HotkeyId::quick_access);
  // The lock key also takes an open panel away, and `lockNow` arrives after the sync from the
  // opening.
  grabber_.press(HotkeyId::lock);
  EXPECT_FALSE(panel_.visible());
  EXPECT_EQ(ui_calls(), (QStringList{names::hotkey + " syncLockState", names::hotkey + " lockNow"}));
}

TEST_F(QuickAccessTest, ClosingHidesUntilQuitAndActivationSyncsTheLock) {
  start();
  window_.show();
  // `close()` reports false because the close event is refused, yet the window is hidden: closing
  // turns into hiding until quit is asked for.
  EXPECT_FALSE(window_.close());
  EXPECT_FALSE(window_.isVisible());
  EXPECT_TRUE(tray_.shown);
  window_.show();
  ui_calls();  // the platform's own activation, if any
  ui_calls_.clear();
  QEvent activate(QEvent::WindowActivate);
  // Sending the event directly makes the check independent of whether the platform really
  // activates the window.
  QCoreApplication::sendEvent(&window_, &activate);
  EXPECT_EQ(ui_calls(), QStringList{names::hotkey + " syncLockState"});
  EXPECT_EQ(call(names::hotkey, "hideMainWindow"), ChannelReply(QVariant()));
  EXPECT_FALSE(window_.isVisible());
  window_.show();
  tray_.on_menu(TrayAction::quit);
  EXPECT_TRUE(quick_->quitting());
  // The window may take some turns of the event loop to go, so this waits, while the quitting flag
  // is already set.
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return !window_.isVisible(); }));
}

TEST_F(QuickAccessTest, TrayClicksMenuAndBadge) {
  start({.chinese = true});
  EXPECT_EQ(tray_.last.tooltip, QStringLiteral("奥柏伦 — 快捷面板"));
  EXPECT_EQ(tray_.last.menu.at(1).text, QStringLiteral("快捷面板\tCtrl+Shift+Space"));
  tray_.on_clicked();
  EXPECT_TRUE(panel_.visible());
  // Opening the main window puts the panel away, so the two do not stay up together.
  tray_.on_menu(TrayAction::open_main);
  EXPECT_FALSE(panel_.visible());
  EXPECT_TRUE(window_.isVisible());
  tray_.on_menu(TrayAction::quick_access);
  EXPECT_TRUE(panel_.visible());
  // Without a tooltip of its own the badge text serves as one. An empty badge, further down,
  // brings the default tooltip back and ignores the text passed with it.
  quick_->set_tray_badge("3", "");
  EXPECT_EQ(tray_.last.tooltip, "3");
  EXPECT_EQ(tray_.last.badge, "3");
  quick_->set_tray_badge("3", "Remote grant for 3 minutes");
  EXPECT_EQ(tray_.last.tooltip, "Remote grant for 3 minutes");
  quick_->set_tray_badge("", "ignored");
  EXPECT_EQ(tray_.last.tooltip, QStringLiteral("奥柏伦 — 快捷面板"));
  EXPECT_EQ(tray_.last.badge, "");
}

TEST_F(QuickAccessTest, SessionEndWithALostGpuReleasesAndExitsAtOnce) {
  bool exited = false;
  // The exit is replaced by a flag, so the process lives on and the released keys and the hidden
  // tray icon can be checked afterwards.
  start({.gpu_unhealthy = [] { return true; }, .exit_now = [&] { exited = true; }});
  quick_->end_session();
  EXPECT_TRUE(exited);
  EXPECT_TRUE(quick_->quitting());
  EXPECT_TRUE(grabber_.grabbed.empty());
  EXPECT_FALSE(tray_.shown);
}

// A window that will not close when asked: the panel (which only hides)
// or the main window while its editor asks "Save your changes?" first.
class RefusingWindow final : public QWidget {
 protected:
  // In Qt 6 `QCoreApplication::quit()` first asks the windows to close and gives up when one
  // ignores the event, so this widget is enough to block an ordinary quit.
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Runs the application's loop until it ends, or fails it (code 7) after a
// backstop long enough for any loaded machine.
int run_loop_until_it_ends() {
  // Being local, the timer dies with this function and cannot end the loop of a later test. Its
  // exit code differs from the 0 the tests expect, so a hang shows up as a failure.
  QTimer backstop;
  backstop.setSingleShot(true);
  QObject::connect(&backstop, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  backstop.start(60000);
  return QCoreApplication::exec();
}

// The session sends its signal once: a window that refuses to close, or a
// nested loop (a file dialog) running at that moment, never keeps the
// program up.
TEST_F(QuickAccessTest, TheSessionsEndEndsTheLoopThoughAWindowRefusesToClose) {
  start();
  window_.show();
  RefusingWindow refusing;
  refusing.show();
  tray_.on_clicked();
  ASSERT_TRUE(panel_.visible());
  // The zero timer fires once the loop runs. Called directly here, an exit would have no loop to
  // end.
  QTimer::singleShot(0, [this] { quick_->end_session(); });
  EXPECT_EQ(run_loop_until_it_ends(), 0);
  EXPECT_TRUE(quick_->quitting());
}

TEST_F(QuickAccessTest, TheSessionsEndAlsoEndsANestedLoop) {
  start();
  RefusingWindow refusing;
  refusing.show();
  bool nested_ended = false;
  QTimer::singleShot(0, [this, &nested_ended] {
    QEventLoop nested;
    // Queued before `nested.exec()`, this fires inside the nested loop. The flag after it is set
    // only if that loop returns, and the outer loop must then end with 0 as well.
    QTimer::singleShot(0, [this] { quick_->end_session(); });
    nested.exec();
    nested_ended = true;
  });
  EXPECT_EQ(run_loop_until_it_ends(), 0);
  EXPECT_TRUE(nested_ended);
}

TEST_F(QuickAccessTest, OpenItemGoesOnlyToAListeningUi) {
  start();
  quick_->send_open_item({{"selectItemId", "i1"}});
  ASSERT_EQ(ui_calls(), QStringList{names::hotkey + " openItem"});
  EXPECT_EQ(ui_calls_.front().arguments, QVariant(QVariantMap{{"selectItemId", "i1"}}));
  // With no handler at the UI end, sending must simply pass; the count stays at the one call
  // recorded before.
  hub_.remove_handler(ChannelEnd::ui, names::hotkey);
  quick_->send_open_item({});
  EXPECT_EQ(ui_calls().size(), 1);
}

}  // namespace quick_access_test
