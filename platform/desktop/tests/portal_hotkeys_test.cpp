// The global-shortcuts backend against a stand-in portal on a private
// session bus: no portal means no backend; the session, the bindings with
// their preferred triggers, Activated for our own session only, and release.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/scoped_env.hpp"
#include "platform/desktop/hotkey_combo.hpp"
#include "platform/desktop/portal_hotkeys.hpp"
#include "platform/desktop/tests/desktop_test_support.hpp"
#include "platform/desktop/tests/portal_stand_in.hpp"

namespace portal_hotkeys_test {

using platform::desktop::HotkeyId;

class PortalHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_test_support::PortalStandIn::tools_present())
      GTEST_FAIL() << "needs dbus-daemon and gdbus (scripts/setup installs them)";
    ASSERT_FALSE(portal_.address().isEmpty());
    bus_env_.emplace("DBUS_SESSION_BUS_ADDRESS", portal_.address().toUtf8().constData());
    desktop_test_support::ensure_gui_application();
  }

  desktop_test_support::PortalStandIn portal_;
  std::optional<base::testing::ScopedEnv> bus_env_;
};

TEST_F(PortalHotkeysTest, BindsThePreferredTriggersAndPassesOnItsOwnActivations) {
  // Qt keeps one session-bus connection a process, so one case covers both.
  EXPECT_EQ(platform::desktop::PortalHotkeys::connect_to_session(), nullptr) << "a backend without a portal";
  ASSERT_TRUE(portal_.start_portal());
  auto hotkeys = platform::desktop::PortalHotkeys::connect_to_session();
  ASSERT_NE(hotkeys, nullptr);
  std::vector<HotkeyId> pressed;
  hotkeys->set_listener([&](HotkeyId id, std::uint32_t timestamp) {
    pressed.push_back(id);
    EXPECT_EQ(timestamp, 0U);
  });

  EXPECT_EQ(hotkeys->grab(HotkeyId::quick_access, platform::desktop::quick_access_combos()[1]),
            platform::desktop::GrabOutcome::grabbed);
  EXPECT_EQ(portal_.next_line(), "bound quick_access=CTRL+ALT+backslash");
  hotkeys->grab(HotkeyId::lock, platform::desktop::lock_hotkey_combo());
  EXPECT_EQ(portal_.next_line(), "bound lock=CTRL+SHIFT+l quick_access=CTRL+ALT+backslash");

  portal_.press("quick_access");
  portal_.press("lock");
  portal_.press("something_else");
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return pressed.size() >= 2; }, std::chrono::seconds(10)));
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(pressed, (std::vector<HotkeyId>{HotkeyId::quick_access, HotkeyId::lock}));

  hotkeys->release(HotkeyId::lock);
  EXPECT_EQ(portal_.next_line(), "bound quick_access=CTRL+ALT+backslash");
}

TEST(PortalTrigger, ModifiersInOrderThenTheKeyName) {
  EXPECT_EQ(platform::desktop::portal_trigger(platform::desktop::quick_access_combos()[0]), "CTRL+SHIFT+space");
  EXPECT_EQ(platform::desktop::portal_trigger(platform::desktop::quick_access_combos()[5]), "CTRL+ALT+SHIFT+o");
}

}  // namespace portal_hotkeys_test
