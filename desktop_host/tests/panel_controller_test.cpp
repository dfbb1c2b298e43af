// The panel's rules with a fake window: made on first use, a payload held
// until the panel engine is ready, pinning, prompts, every road of hiding,
// openMain and idle seconds.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>

#include "app_core/tests/gui_test_support.hpp"
#include "desktop_host/panel_controller.hpp"
#include "desktop_host/tests/quick_access_fakes.hpp"

namespace panel_controller_test {

namespace desktop = platform::desktop;
using desktop::ChannelEnd;
using desktop::ChannelReply;
using desktop_host::PanelController;
namespace names = desktop_host::channel_names;

class PanelControllerTest : public ::testing::Test {
 protected:
  PanelControllerTest() {
    app_core::testing::ensure_application();
    desktop_host::PanelHooks hooks;
    hooks.show_main_window = [this] { host_events_ << "show_main"; };
    hooks.send_sync_lock_state = [this] { host_events_ << "sync_lock"; };
    hooks.send_open_item = [this](const QVariantMap& item) {
      host_events_ << "open_item";
      open_items_.push_back(item);
    };
    hooks.capture_foreground = [this] { return app_; };
    hooks.idle_seconds = [] { return std::optional<double>(12.5); };
    panel_.emplace(std::move(hooks), [this](desktop::ChannelHub& hub, PanelController&) {
      ++factory_runs_;
      if (fail_creation_) return std::unique_ptr<quick_access_fakes::FakeSurface>();
      if (engine_ready_at_start_) listen(hub);
      auto surface = std::make_unique<quick_access_fakes::FakeSurface>(QRect(0, 0, 1280, 800));
      surface_ = surface.get();
      return surface;
    });
  }

  // The panel engine's side: records shown and hidden.
  void listen(desktop::ChannelHub& hub) {
    hub.set_handler(ChannelEnd::ui, names::qa_panel, [this](const QString& method, const QVariant& arguments) {
      panel_calls_ << method;
      if (method == "shown") payloads_.push_back(arguments.toMap());
      return ChannelReply(QVariant());
    });
  }

  ChannelReply call(const QString& channel, const QString& method, const QVariant& arguments = {}) {
    std::optional<ChannelReply> reply;
    panel_->hub()->call(ChannelEnd::host, channel, method, arguments, [&](const ChannelReply& r) { reply = r; });
    EXPECT_TRUE(app_core::testing::process_events_until([&] { return reply.has_value(); }));
    return reply.value_or(desktop::NotImplemented{});
  }

  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Shown and ready, with nothing recorded yet.
  void show_ready() {
    panel_->show({});
    ASSERT_EQ(call(names::qa_panel, "ready"), ChannelReply(QVariant()));
    settle();
    panel_calls_.clear();
    payloads_.clear();
    host_events_.clear();
  }

  platform::desktop::ForegroundAppInfo app_{"code", "Visual Studio Code", {}};
  bool engine_ready_at_start_ = true;
  bool fail_creation_ = false;
  int factory_runs_ = 0;
  quick_access_fakes::FakeSurface* surface_ = nullptr;
  QStringList host_events_;
  QStringList panel_calls_;
  std::vector<QVariantMap> payloads_;
  std::vector<QVariantMap> open_items_;
  std::optional<PanelController> panel_;
};

TEST_F(PanelControllerTest, OnlyTheLastPayloadWaitsForReady) {
  EXPECT_FALSE(panel_->exists());
  panel_->show({});
  app_ = {"firefox-esr", "Firefox", {}};
  panel_->show({.fill_origin = "https://a.example", .fill_search = true});
  settle();
  EXPECT_EQ(factory_runs_, 1);
  EXPECT_TRUE(panel_calls_.isEmpty());
  EXPECT_EQ(call(names::qa_panel, "ready"), ChannelReply(QVariant()));
  settle();
  ASSERT_EQ(panel_calls_, QStringList{"shown"});
  EXPECT_EQ(payloads_.front(), (QVariantMap{{"identity", "firefox-esr"},
                                            {"name", "Firefox"},
                                            {"frontmostApp", "Firefox"},
                                            {"fillOrigin", "https://a.example"},
                                            {"fillSearch", true}}));
  // Once ready, each showing goes straight through.
  panel_->hide();
  panel_->show({});
  settle();
  EXPECT_EQ(panel_calls_, (QStringList{"shown", "hidden", "shown"}));
}

TEST_F(PanelControllerTest, PinnedAndPromptsKeepItUpAndEveryHideUnpinsAndTells) {
  show_ready();
  EXPECT_EQ(call(names::qa_panel, "setPinned", QVariantMap{{"pinned", true}}), ChannelReply(QVariant()));
  EXPECT_TRUE(panel_->pinned());
  panel_->deactivated();
  EXPECT_TRUE(panel_->visible());
  call(names::qa_panel, "setPinned", QVariantMap{{"pinned", "yes"}});  // not a bool: unpinned
  EXPECT_FALSE(panel_->pinned());
  panel_->set_prompt_count(1);
  panel_->deactivated();
  EXPECT_TRUE(panel_->visible());
  panel_->set_prompt_count(0);
  panel_->deactivated();
  EXPECT_FALSE(panel_->visible());
  settle();
  EXPECT_EQ(panel_calls_, QStringList{"hidden"});
  EXPECT_EQ(host_events_, QStringList{"sync_lock"});

  // Each road: pinned first, and afterwards unpinned, told twice.
  const std::vector<std::pair<const char*, std::function<void()>>> roads = {
      {"close", [this] { call(names::qa_panel, "close"); }},
      {"toggle", [this] { panel_->toggle(0); }},
      {"hide", [this] { panel_->hide(); }},
  };
  for (const auto& [name, road] : roads) {
    panel_->show({});
    call(names::qa_panel, "setPinned", QVariantMap{{"pinned", true}});
    settle();
    panel_calls_.clear();
    host_events_.clear();
    road();
    settle();
    EXPECT_FALSE(panel_->visible()) << name;
    EXPECT_FALSE(panel_->pinned()) << name;
    EXPECT_EQ(panel_calls_, QStringList{"hidden"}) << name;
    EXPECT_EQ(host_events_, QStringList{"sync_lock"}) << name;
  }
  // Hiding a hidden panel tells nobody.
  host_events_.clear();
  panel_->hide();
  EXPECT_TRUE(host_events_.isEmpty());
}

TEST_F(PanelControllerTest, TheDeactivationThatHidingCausesTellsNobodyAgain) {
  show_ready();
  surface_->on_hide = [this] { panel_->deactivated(); };
  panel_->hide();
  settle();
  EXPECT_EQ(panel_calls_, QStringList{"hidden"});
  EXPECT_EQ(host_events_, QStringList{"sync_lock"});
}

TEST_F(PanelControllerTest, OpenMainWithOnlySelectItemId) {
  show_ready();
  EXPECT_EQ(call(names::qa_panel, "openMain", QVariantMap{{"selectItemId", "item-7"}, {"editItemId", 3}}),
            ChannelReply(QVariant()));
  EXPECT_FALSE(panel_->visible());
  EXPECT_EQ(host_events_, (QStringList{"sync_lock", "show_main", "open_item"}));
  EXPECT_EQ(open_items_.back(), (QVariantMap{{"selectItemId", "item-7"}}));
  panel_->show({});
  call(names::qa_panel, "openMain");
  EXPECT_EQ(open_items_.back(), QVariantMap{});
}

TEST_F(PanelControllerTest, LockChangesIdleSecondsAndUnknownMethods) {
  show_ready();
  EXPECT_EQ(call(names::qa_panel, "lockChanged"), ChannelReply(QVariant()));
  EXPECT_EQ(host_events_, QStringList{"sync_lock"});
  EXPECT_TRUE(panel_->visible());
  EXPECT_EQ(call(names::qa_idle, "idleSeconds"), ChannelReply(QVariant(12.5)));
  EXPECT_EQ(call(names::qa_idle, "other"), ChannelReply(desktop::NotImplemented{}));
  EXPECT_EQ(call(names::qa_panel, "other"), ChannelReply(desktop::NotImplemented{}));
}

TEST_F(PanelControllerTest, AFailedCreationShowsTheMainWindowAndTriesAgain) {
  fail_creation_ = true;
  panel_->show({});
  EXPECT_EQ(host_events_, QStringList{"show_main"});
  EXPECT_FALSE(panel_->visible());
  fail_creation_ = false;
  panel_->show({});
  EXPECT_EQ(factory_runs_, 2);
  EXPECT_TRUE(panel_->visible());
  EXPECT_EQ(surface_->placed, QRect(230, 20, 820, 600));
}

// At a larger zoom the panel's content asks for more room: the window
// takes it, cut to the screen's available area.
TEST_F(PanelControllerTest, TheWindowTakesTheSizeItsContentAsksForCutToTheScreen) {
  panel_->show({});
  ASSERT_NE(surface_, nullptr);
  surface_->wanted = QSize(1230, 900);
  panel_->hide();
  panel_->show({});
  EXPECT_EQ(surface_->placed, QRect(25, 0, 1230, 800));
  surface_->wanted = QSize(1025, 750);
  panel_->hide();
  panel_->show({});
  EXPECT_EQ(surface_->placed, QRect(127, 0, 1025, 750));
}

TEST_F(PanelControllerTest, LinksTheHostTakes) {
  EXPECT_FALSE(panel_->take_link("orbalen://item/1"));
  EXPECT_FALSE(panel_->exists());
  EXPECT_TRUE(panel_->take_link("orbalen://unlock?request=r-1&client=cli"));
  call(names::qa_panel, "ready");
  settle();
  ASSERT_EQ(payloads_.size(), 1U);
  EXPECT_EQ(payloads_.front().value("wakeRequest"), "r-1");
  EXPECT_EQ(payloads_.front().value("wakeClient"), "cli");
}

}  // namespace panel_controller_test
