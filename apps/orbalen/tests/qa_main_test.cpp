// The panel engine over a fake core and a fake desktop host on one hub:
// "ready" first, a "shown" opening one card after the lock query,
// "lockChanged" when the lock state it read differs, and "close" only
// once the card has ended.
#include "apps/orbalen/main/qa_main.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/settled_task.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/layout_audit.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"
#include "vault_ui/vault/quick_access_locked_view.hpp"

namespace apps::orbalen {
namespace qa_main_test {

namespace services = app_core::services;
namespace desktop = platform::desktop;
using bridge::testing::process_events_until;

// The rig registers its host handler under this name and the tests send "shown" and "hidden" to
// the ui end under the same name, so both directions of the conversation meet on one channel.
const QString channel = QStringLiteral("cn.tamsell.orbalen.qa_panel");

// Completes at once: a write is dropped and a read gives no text, so the rig can build the
// clipboard service without touching the system clipboard.
struct NoClipboard final : services::ClipboardAdapter {
  services::Task<void> set_text(const base::SecretString&, bool, std::optional<std::int64_t>) override {
    return services::Task<void>::ready({});
  }
  services::Task<std::optional<base::SecretString>> get_text() override {
    return services::Task<std::optional<base::SecretString>>::ready(std::nullopt);
  }
};

// The one login the panel's lists hold.
bridge::ItemSummary github_login() {
  // Host and subtitle stay at their defaults; a test that needs one sets it on its own copy.
  bridge::ItemSummary summary;
  summary.id = "i1";
  summary.kind = "login";
  summary.title = "GitHub";
  summary.vault_id = "v1";
  return summary;
}

// A base class rather than a call in the rig's constructor body: bases are built before members,
// and Qt needs the application object to exist before the rig's `panel`, a QWidget, is made.
struct WidgetApplication {
  WidgetApplication() { bridge::testing::ensure_widget_application(); }
};

// Member order carries the lifetimes here. `panel` is declared after `hub`, `seed` and `owner`, so
// it is destroyed before them, and the cards under it go while what they were built from still
// stands.
struct PanelRig : WidgetApplication {
  PanelRig() {
    // Preferences and usage counts share one store on a file in the rig's own temporary folder, so
    // a zoom that one test saves does not carry over into the next.
    auto store = services::PreferencesStore::open(folder / "preferences.json");
    // The services are matched to the members of `process` by position, so their order here has to
    // follow that type.
    seed->process = {std::make_shared<services::PreferencesService>(store),
                     std::make_shared<services::UsageStatsService>(store, clock),
                     std::make_shared<services::ClipboardSecurityService>(std::make_unique<NoClipboard>(), timers),
                     std::make_shared<services::NoopRemoteApprovalService>()};
    seed->api = api;
    seed->timers = &timers;
    seed->favicons = icons;
    // The host end records the method name and replies with an empty value. The arguments are
    // dropped, so a test can tell that "lockChanged" was sent but not which state it carried.
    hub.set_handler(desktop::ChannelEnd::host, channel, [this](const QString& method, const QVariant&) {
      calls << method;
      return desktop::ChannelReply(QVariant());
    });
  }

  base::testing::TempDir folder{"orbalen-qa-main"};
  base::testing::TestClock clock;
  // Built on `clock`, so it must stay declared below it: members are initialised in the order of
  // their declaration.
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<bridge::FakeZelviBridgeApi> api = std::make_shared<bridge::FakeZelviBridgeApi>();
  std::shared_ptr<app_core::testing::UnknownSiteIcons> icons = std::make_shared<app_core::testing::UnknownSiteIcons>();
  QObject owner;
  // Owned by `owner` through Qt's parent link, so the raw pointer needs no delete.
  PanelSeed* seed = new PanelSeed(&owner);
  desktop::ChannelHub hub;
  QWidget panel;
  // Method names in the order they reached the host, repeats kept: `contains` tells that something
  // was sent, `count` how often.
  QStringList calls;

  // Gives null while no locked card is under the panel, which is what the waiting loops poll for.
  // The cast is unchecked, so the object name must belong to this class alone.
  vault_ui::vault::quick_access::QaLockedView* locked() {
    return static_cast<vault_ui::vault::quick_access::QaLockedView*>(
        panel.findChild<QWidget*>(QStringLiteral("quick_access_locked")));
  }

  // Null until the search card exists. A non-null result says no more than that the widget is
  // there, so a test that cares whether the card is still open also asks `ended()`.
  vault_ui::vault::quick_access::QuickAccessDialog* card() {
    // The card has no meta-object of its own: it is found by its name.
    return static_cast<vault_ui::vault::quick_access::QuickAccessDialog*>(
        panel.findChild<QWidget*>(QStringLiteral("quick_access_dialog")));
  }
};

TEST(QuickAccessEngine, ShownOpensOneCardAndCloseFollowsItsEnd) {
  PanelRig rig;
  rig.api->script.is_unlocked.returns(true);
  rig.panel.resize(820, 600);
  auto* root = qa_panel_main(rig.hub, rig.panel, *rig.seed);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(process_events_until([&] { return rig.calls.contains("ready"); }));
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  // The test runs no events between the two calls, so this one arrives while the first opening is
  // still under way. It must neither ask for the lock state again nor add a second card, which the
  // two counts below check.
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  // Waiting for both signs lets the opening run through before the counts are taken; counting
  // earlier could miss a second card.
  ASSERT_TRUE(process_events_until([&] { return rig.card() != nullptr && rig.calls.contains("lockChanged"); }));
  EXPECT_EQ(rig.panel.findChildren<QWidget*>(QStringLiteral("quick_access_dialog")).size(), 1);
  EXPECT_EQ(rig.api->script.is_unlocked.calls().size(), 1u);
  EXPECT_FALSE(rig.calls.contains("close"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(rig.card()->search_field(), &escape);
  ASSERT_TRUE(process_events_until([&] { return rig.calls.contains("close"); }));
  // The wait ends at the first "close", so the count also catches a second one sent along with it.
  EXPECT_EQ(rig.calls.count("close"), 1);
}

// Two routes are stacked here, the card and the confirmation that "/delete" opens. The first
// "hidden" takes away the confirmation and leaves the card; the second ends the card, and "close"
// follows from that.
TEST(QuickAccessEngine, HiddenClosesOnlyTheTopmostRoute) {
  PanelRig rig;
  rig.api->script.is_unlocked.returns(true);
  bridge::ItemSummary summary = github_login();
  rig.api->script.list_items_all.returns(std::vector<bridge::ItemSummary>{summary});
  rig.panel.resize(820, 600);
  qa_panel_main(rig.hub, rig.panel, *rig.seed);
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  // Waits for the row as well as the card, since the command typed next needs a listed item to act
  // on.
  ASSERT_TRUE(process_events_until([&] { return rig.card() != nullptr && !rig.card()->list().rows.empty(); }));
  rig.card()->search_field()->setText(QStringLiteral("/delete"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(rig.card()->search_field(), &enter);
  // Gives the confirmation a turn to open. Without it "hidden" could find the card alone and end
  // that instead.
  QApplication::processEvents();
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("hidden"));
  QApplication::processEvents();
  ASSERT_NE(rig.card(), nullptr);
  EXPECT_FALSE(rig.card()->ended());  // only the confirmation went
  // Taking the confirmation away counts as a refusal, so no delete may have reached the core.
  EXPECT_TRUE(rig.api->script.delete_item.calls().empty());
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("hidden"));
  ASSERT_TRUE(process_events_until([&] { return rig.calls.contains("close"); }));
}

TEST(QuickAccessEngine, AFailingLockQueryOpensNothingAndSendsNoClose) {
  PanelRig rig;
  rig.api->script.is_unlocked.fails(bridge::CallError::make(bridge::CallErrorKind::State, "core gone"));
  qa_panel_main(rig.hub, rig.panel, *rig.seed);
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  ASSERT_TRUE(process_events_until([&] { return !rig.api->script.is_unlocked.calls().empty(); }));
  // The wait above ends once the query was made, not once its failure was handled. This pass lets
  // the failure run through; without it the two checks for absence could pass merely because
  // nothing had happened yet.
  QApplication::processEvents();
  EXPECT_EQ(rig.card(), nullptr);
  EXPECT_FALSE(rig.calls.contains("close"));
}

// Follows one visit across both cards: the locked card takes the password, the unlock call goes to
// the core, the list is loaded, and then the search card takes the locked one's place.
TEST(QuickAccessEngine, AnUnlockInThePanelLoadsTheListBeforeTheSearchCardShows) {
  PanelRig rig;
  rig.api->script.is_unlocked.returns(false);
  bridge::ItemSummary summary = github_login();
  rig.api->script.list_items_all.returns(std::vector<bridge::ItemSummary>{summary});
  rig.api->script.unlock.returns();
  rig.panel.resize(820, 600);
  qa_panel_main(rig.hub, rig.panel, *rig.seed);
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  ASSERT_TRUE(process_events_until([&] { return rig.locked() != nullptr; }));
  EXPECT_EQ(rig.card(), nullptr);
  QTest::keyClicks(rig.locked()->password_field(), QStringLiteral("correct horse"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(rig.locked()->password_field(), &enter);
  // The wait ends at the first sight of the card and no further wait comes before its rows are
  // counted, so a list that arrived after the card would show as 0 rows instead of 1.
  ASSERT_TRUE(process_events_until([&] { return rig.card() != nullptr; }));
  ASSERT_EQ(rig.api->script.unlock.calls().size(), 1u);
  // The list was there when the card first built its rows.
  EXPECT_EQ(rig.card()->list().rows.size(), 1u);
  EXPECT_TRUE(process_events_until([&] { return rig.calls.contains("lockChanged"); }));
  // Going from the locked card to the search card is not the end of the visit, so "close" has to
  // wait for the Escape below.
  EXPECT_FALSE(rig.calls.contains("close"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(rig.card()->search_field(), &escape);
  ASSERT_TRUE(process_events_until([&] { return rig.calls.contains("close"); }));
}

// The card's rows ask the main window's site-icon service for their icons:
// the panel engine binds the one the seed hands it.
TEST(QuickAccessEngine, TheCardAsksTheMainWindowsIconServiceForItsRowsIcons) {
  PanelRig rig;
  rig.api->script.is_unlocked.returns(true);
  bridge::ItemSummary summary = github_login();
  // The icon service is asked by host, which `github_login` leaves unset.
  summary.host = "github.com";
  rig.api->script.list_items_all.returns(std::vector<bridge::ItemSummary>{summary});
  rig.panel.resize(820, 600);
  qa_panel_main(rig.hub, rig.panel, *rig.seed);
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  ASSERT_TRUE(process_events_until([&] { return rig.card() != nullptr && !rig.card()->list().rows.empty(); }));
  EXPECT_TRUE(process_events_until([&] {
    return std::find(rig.icons->asked.begin(), rig.icons->asked.end(), "github.com") != rig.icons->asked.end();
  }));
}

// The panel follows the main window's zoom setting: its window asks for
// the room of that zoom, and both cards are built at it with nothing cut.
TEST(QuickAccessEngine, BothCardsFollowTheZoomSettingAndNothingOnThemIsCut) {
  // Each pass builds a rig of its own, so the locked pass starts with no card, calls or layout
  // left from the unlocked one.
  for (const bool unlocked : {true, false}) {
    SCOPED_TRACE(unlocked ? "search card" : "locked card");
    PanelRig rig;
    // The zoom has to be stored before the engine starts, because the root's size hint is read
    // right after `qa_panel_main` returns.
    ASSERT_TRUE(testing::settled(rig.seed->process.preferences->set_ui_zoom(1.5)));
    rig.api->script.is_unlocked.returns(unlocked);
    bridge::ItemSummary summary = github_login();
    summary.subtitle = "octocat@example.org";
    rig.api->script.list_items_all.returns(std::vector<bridge::ItemSummary>{summary});
    design_system::install_theme(rig.panel, design_system::ZelviTheme::light());
    auto* column = new QVBoxLayout(&rig.panel);  // as the desktop host's panel window holds it
    column->setContentsMargins(0, 0, 0, 0);
    auto* root = qa_panel_main(rig.hub, rig.panel, *rig.seed);
    ASSERT_NE(root, nullptr);
    column->addWidget(root);
    // The room at zoom 1 is 820 by 600, the size other tests give the panel; times 1.5 that is
    // 1230 by 900.
    EXPECT_EQ(root->sizeHint(), QSize(1230, 900));
    rig.panel.resize(root->sizeHint());
    rig.panel.show();
    rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
    QWidget* card = nullptr;
    // The locked card is complete once it exists, but the search card must also have its row, or
    // the layout check below would look at an empty list.
    ASSERT_TRUE(process_events_until([&] {
      card = unlocked ? static_cast<QWidget*>(rig.card()) : static_cast<QWidget*>(rig.locked());
      return card != nullptr && (!unlocked || !rig.card()->list().rows.empty());
    }));
    QApplication::processEvents();
    if (unlocked) {
      EXPECT_EQ(rig.card()->width(), 1170);
      EXPECT_EQ(rig.card()->search_field()->font().pixelSize(), 23);
    } else {
      namespace qa = vault_ui::vault::quick_access;
      // The widget includes its shadow on both sides, so the margin counts twice. The sum is
      // scaled in one go, which avoids a pixel of difference from rounding the parts one by one.
      EXPECT_EQ(card->width(), design_system::Scale(1.5).px(qa::locked_card_width + 2 * qa::locked_shadow_margin));
    }
    const auto faults = design_system::testing::find_layout_faults(rig.panel);
    EXPECT_TRUE(faults.empty()) << design_system::testing::describe(faults);
    // What is checked is that the picture can be written; it is not compared with another one
    // here.
    EXPECT_TRUE(design_system::testing::grab_to_png(
        rig.panel, unlocked ? "quick_access_zoom_1_5_search" : "quick_access_zoom_1_5_locked"));
  }
}

// A screen too small for the zoom's room: the host cuts the window, and
// the card is built at what that window holds.
TEST(QuickAccessEngine, OnAScreenTooSmallForTheZoomTheCardFitsTheWindow) {
  PanelRig rig;
  ASSERT_TRUE(testing::settled(rig.seed->process.preferences->set_ui_zoom(1.5)));
  rig.api->script.is_unlocked.returns(true);
  auto* column = new QVBoxLayout(&rig.panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(qa_panel_main(rig.hub, rig.panel, *rig.seed));
  rig.panel.resize(1230, 700);  // 700 / 600: room for a zoom of 7/6
  rig.panel.show();
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  ASSERT_TRUE(process_events_until([&] { return rig.card() != nullptr; }));
  // The tighter side decides: the width would allow 1230 / 820 = 1.5, the height 700 / 600, about
  // 1.17. The card is therefore built at the smaller factor and not at the stored 1.5.
  EXPECT_EQ(rig.card()->width(), design_system::Scale(700.0 / 600.0).px(vault_ui::vault::quick_access::card_width));
  EXPECT_LE(rig.card()->height(), 700);
}

// Escape has to end the visit from the locked card too, and without sending an unlock to the core.
TEST(QuickAccessEngine, EscapeOnTheLockedCardClosesThePanel) {
  PanelRig rig;
  rig.api->script.is_unlocked.returns(false);
  rig.panel.resize(820, 600);
  qa_panel_main(rig.hub, rig.panel, *rig.seed);
  rig.hub.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"), QVariantMap{});
  ASSERT_TRUE(process_events_until([&] { return rig.locked() != nullptr; }));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(rig.locked()->password_field(), &escape);
  ASSERT_TRUE(process_events_until([&] { return rig.calls.contains("close"); }));
  EXPECT_TRUE(rig.api->script.unlock.calls().empty());
}

}  // namespace qa_main_test
}  // namespace apps::orbalen
