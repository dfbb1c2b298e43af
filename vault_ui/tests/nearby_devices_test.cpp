// The nearby-devices dialog: its state apart from the widgets (titles, the
// code field's digits, "Connected now", the notices), then the panel
// offscreen over a scripted discovery and pairing, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/settings/lan_pairing.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"

namespace nearby_devices_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
using app_core::l10n::AppLocalizations;
using core::Task;

// The two fingerprints differ in letter case, upper here and lower for Studio, so the comparison
// can be tested from both sides.
const core::LanPeer desk{"Desk", "192.168.1.20", 47110, "AB12CD"};
const core::LanPeer studio{"Studio", "192.168.1.31", 47111, "99ee"};

TEST(NearbyDevices, TitlesAndNoticesFollowTheState) {
  for (const bool zh : {false, true}) {
    const auto& texts = zh ? AppLocalizations::zh() : AppLocalizations::en();
    // A new state already counts as searching: the "Looking…" notice is expected without a call to
    // search_started().
    st::NearbyDevices state(std::nullopt);
    EXPECT_EQ(state.title(texts), zh ? "附近正在等待连接的电脑" : "Computers waiting nearby");
    EXPECT_EQ(state.list_notice(texts), std::optional<std::string>(zh ? "正在查找…" : "Looking…"));
    // An empty result is not an error. It gives a notice that also names other ways to sync, and
    // only that part of the text is compared.
    state.search_found({});
    const auto nothing = state.list_notice(texts);
    ASSERT_TRUE(nothing);
    EXPECT_NE(nothing->find(zh ? "手机之间请改用 iCloud / Dropbox / WebDAV"
                               : "between phones, use iCloud / Dropbox / "
                                 "WebDAV instead"),
              std::string::npos);
    state.search_failed("worded");
    EXPECT_FALSE(state.list_notice(texts)) << "the error shows instead";
    // Starting a new search clears the earlier failure. Once a peer is found there is neither an
    // error nor a notice, because the list speaks for itself.
    state.search_started();
    state.search_found({desk});
    EXPECT_FALSE(state.list_notice(texts));
    state.select(desk);
    EXPECT_EQ(state.title(texts), zh ? "输入「Desk」屏幕上的 6 位码" : "Enter the 6-digit code shown on “Desk”");
  }
}

TEST(NearbyDevices, TheCodeFieldKeepsSixDigits) {
  st::NearbyDevices state(std::nullopt);
  state.search_found({desk});
  state.select(desk);
  EXPECT_FALSE(state.can_connect());
  // Other characters are dropped before the text is cut to six. Cutting "12-34 56" first would
  // leave "12-34 " and so only four digits.
  EXPECT_EQ(state.code_typed("12-34 56"), "123456");
  EXPECT_TRUE(state.can_connect());
  // The first six digits win and the leading zero stays, so the code has to be handled as text and
  // not as a number.
  EXPECT_EQ(state.code_typed("0123456789"), "012345");
  EXPECT_EQ(state.code().view(), "012345");
  EXPECT_EQ(state.code_typed("12a3"), "123");
  EXPECT_FALSE(state.can_connect());
  state.code_typed("654321");
  // A full code is not enough to connect while a pairing is running. A failure lifts that block
  // and keeps the code, so the user can try again without typing it anew.
  state.pair_started();
  EXPECT_FALSE(state.can_connect()) << "one pairing at a time";
  state.pair_failed("wrong code");
  EXPECT_TRUE(state.can_connect()) << "the code stays for another try";
  EXPECT_EQ(state.error(), std::optional<std::string>("wrong code"));
}

TEST(NearbyDevices, SelectionClearsTheErrorAndGoingBackKeepsIt) {
  st::NearbyDevices state(std::nullopt);
  state.search_failed("no network");
  EXPECT_TRUE(state.peers().empty());
  state.search_started();
  EXPECT_FALSE(state.error());
  state.search_found({desk, studio});
  state.select(desk);
  state.code_typed("123456");
  state.pair_failed("expired");
  // Going back to the list drops the peer but not the error, so the user can still read why the
  // pairing failed.
  state.unselect();
  EXPECT_EQ(state.selected(), nullptr);
  EXPECT_EQ(state.error(), std::optional<std::string>("expired"));
  // Picking a peer clears both the error and the code, so digits typed for Desk are not carried
  // over to Studio.
  state.select(studio);
  EXPECT_FALSE(state.error());
  EXPECT_TRUE(state.code().empty());
}

TEST(NearbyDevices, ConnectedNowIgnoresLetterCase) {
  st::NearbyDevices state(std::string_view("ab12cd"));
  // The fingerprint is handed back exactly as it was given; letter case is ignored only when it is
  // compared with a peer's.
  EXPECT_EQ(state.current_fingerprint(), std::optional<std::string>("ab12cd"));
  EXPECT_TRUE(state.is_current(desk));
  EXPECT_FALSE(state.is_current(studio));
  st::NearbyDevices upper(std::string_view("99EE"));
  EXPECT_TRUE(upper.is_current(studio));
  EXPECT_FALSE(st::NearbyDevices(std::nullopt).is_current(desk));
}

// ------------------------------------------------------------ the panel

class ScriptedNearby final : public core::UnconfiguredSyncService {
 public:
  // The list and the failure flags are read at each call, so a test can change them between two
  // searches. Set them before Window::open() if they are to affect the first one.
  std::vector<core::LanPeer> found{desk, studio};
  bool fail_discovery = false;
  bool fail_pairing = false;
  int searches = 0;
  std::vector<std::string> pairings;
  std::optional<app_core::async::Promise<core::LanPaired, core::ServiceError>> held;

  Task<std::vector<core::LanPeer>> lan_discover() override {
    // Counted before the outcome is chosen, so failed searches are included in the number the
    // tests check.
    ++searches;
    if (fail_discovery)
      return Task<std::vector<core::LanPeer>>::failed(
          core::ServiceError{"no route", core::ErrorKind::Unavailable, {}, "no route"});
    return Task<std::vector<core::LanPeer>>::ready(found);
  }
  Task<core::LanPaired> lan_pair_by_code(const core::LanPeer& peer, const base::SecretString& code) override {
    // Recorded before the failure check, so rejected attempts appear too. The entry has the form
    // "Studio:987654", which lets one comparison cover both the peer and the code.
    pairings.push_back(peer.name + ":" + std::string(code.view()));
    // The panel test looks for the "配对码不对或已过期" wording and not for the message given here, so the
    // shown text must not simply repeat the service's message.
    if (fail_pairing)
      return Task<core::LanPaired>::failed(core::ServiceError{
          "reworded", core::ErrorKind::InvalidInput, core::ErrorCause::LanPairingRejected, "lan pairing rejected"});
    return Task<core::LanPaired>::ready(
        core::LanPaired{peer.host, peer.port, "CERT", base::SecretString("token"), peer.name});
  }
};

// Qt's processEvents() does not carry out deleteLater() requests made at this level, so they are
// sent explicitly. Several rounds are run because handling one event can post another. Without
// this a closed panel could still be found by name.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The window is held by pointer so that it can be created in the constructor body, after the
// application object exists. The texts are kept by address and must outlive this object.
struct Window {
  explicit Window(ds::Brightness brightness = ds::Brightness::light,
                  const AppLocalizations& texts = AppLocalizations::en()) {
    ds::testing::ensure_widget_application();
    window = std::make_unique<QWidget>();
    window->resize(QSize(640, 640));
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    window->show();
    context.host = window.get();
    context.texts = &texts;
  }
  // Keeps the task that delivers the dialog's result, so tests can check whether it is still
  // pending. The assertion returns from this function only and not from the calling test.
  void open(st::ConfirmTarget confirm = {}, std::optional<std::string> current = std::nullopt) {
    result = st::show_nearby_devices(context, service, std::move(confirm), std::move(current));
    settle();
    panel = window->findChild<st::NearbyDevicesPanel*>(QStringLiteral("nearby_devices_panel"));
    ASSERT_NE(panel, nullptr);
  }
  QStringList option_titles() const {
    QStringList titles;
    // findChildren() also returns hidden labels, so each is checked for visibility up to the
    // window before it counts as a listed option.
    for (auto* label : window->findChildren<QLabel*>(QStringLiteral("join_option_title")))
      if (label->isVisibleTo(window.get())) titles << label->text();
    return titles;
  }
  // Returns an empty string both for a label that does not exist and for one that is hidden, so
  // the tests can read "empty" as "not shown". With several labels of one name only the first
  // match is looked at.
  QString label(const char* name) const {
    auto* found = window->findChild<QLabel*>(QString::fromLatin1(name));
    return found && found->isVisibleTo(window.get()) ? found->text() : QString();
  }
  // The field is emptied first, then the text arrives as single key presses, so the field's own
  // filtering runs on each character as it would for a user.
  void type(const QString& text) {
    panel->code_field()->editor()->setFocus();
    panel->code_field()->set_text(QString());
    QTest::keyClicks(panel->code_field()->editor(), text);
    settle();
  }

  std::shared_ptr<ScriptedNearby> service = std::make_shared<ScriptedNearby>();
  std::unique_ptr<QWidget> window;
  st::DialogContext context;
  std::optional<Task<st::NearbyResult>> result;
  // Owned by the window, not by this struct. It must not be used after the dialog has closed, so
  // the tests look the panel up by name again at that point.
  st::NearbyDevicesPanel* panel = nullptr;
};

TEST(NearbyDevicesPanelView, ListsThePeersInOrderAndMarksTheCurrentOne) {
  Window w;
  w.open({}, "AB12CD");
  EXPECT_EQ(w.service->searches, 1);
  EXPECT_EQ(w.option_titles(), (QStringList{"Desk", "Studio"}));
  EXPECT_EQ(w.label("join_option_trailing"), QStringLiteral("Connected now"));
  // label() reports only one match, so the count is needed to show that Studio is not marked as
  // well.
  EXPECT_EQ(w.window->findChildren<QLabel*>(QStringLiteral("join_option_trailing")).size(), 1);
  EXPECT_FALSE(w.panel->search_button()->options().disabled);
}

TEST(NearbyDevicesPanelView, AFailedSearchShowsTheErrorAndSearchesAgain) {
  Window w;
  w.service->fail_discovery = true;
  w.open();
  EXPECT_TRUE(w.option_titles().isEmpty());
  EXPECT_FALSE(w.label("nearby_error").isEmpty());
  EXPECT_TRUE(w.label("nearby_notice").isEmpty()) << "no nothing-found text beside an error";
  w.service->fail_discovery = false;
  w.service->found = {};
  w.panel->search_button()->click();
  settle();
  // One search came from opening the dialog and one from the button, so the panel does not search
  // again by itself after a failure.
  EXPECT_EQ(w.service->searches, 2);
  EXPECT_TRUE(w.label("nearby_error").isEmpty());
  EXPECT_TRUE(w.label("nearby_notice").startsWith(QStringLiteral("No computers found")));
}

TEST(NearbyDevicesPanelView, ADeclinedTargetLeavesTheList) {
  Window w;
  std::vector<std::string> asked;
  // The confirm callback sees the fingerprint before any code is asked for. Answering false must
  // leave nothing selected and the list as it was.
  w.open([&](const std::string& fingerprint) {
    asked.push_back(fingerprint);
    return Task<bool>::ready(false);
  });
  app_core::testing::wait_for(w.panel->choose(desk));
  settle();
  EXPECT_EQ(asked, (std::vector<std::string>{"AB12CD"})) << "the fingerprint as found";
  EXPECT_EQ(w.panel->state().selected(), nullptr);
  EXPECT_EQ(w.option_titles(), (QStringList{"Desk", "Studio"}));
}

TEST(NearbyDevicesPanelView, TypedCodePairsAndClosesWithThePairing) {
  Window w;
  w.open();
  // With no confirm callback set, choosing a peer leads straight to the code step.
  app_core::testing::wait_for(w.panel->choose(studio));
  settle();
  EXPECT_EQ(w.label("nearby_title"), QStringLiteral("Enter the 6-digit code shown on “Studio”"));
  EXPECT_TRUE(w.panel->connect_button()->options().disabled);
  w.type(QStringLiteral("12-34 56"));
  EXPECT_EQ(w.panel->code_field()->text(), QStringLiteral("123456"));
  EXPECT_FALSE(w.panel->connect_button()->options().disabled);
  w.type(QStringLiteral("9876543210"));
  EXPECT_EQ(w.panel->code_field()->text(), QStringLiteral("987654"));
  w.panel->connect_button()->click();
  settle();
  EXPECT_EQ(w.service->pairings, (std::vector<std::string>{"Studio:987654"}));
  // Checked before waiting, to show that the Connect click alone closed the dialog with a result.
  ASSERT_TRUE(w.result->is_ready());
  auto paired = app_core::testing::wait_for(std::move(*w.result));
  // The three checks go from outside in: the wait gave a result, the task did not fail, and there
  // is a pairing inside. A dialog closed without pairing passes the first two and is empty at the
  // third.
  ASSERT_TRUE(paired && *paired && **paired);
  EXPECT_EQ((**paired)->host, "192.168.1.31");
  EXPECT_EQ((**paired)->port, 47111);
  EXPECT_EQ(w.window->findChild<st::NearbyDevicesPanel*>(QStringLiteral("nearby_devices_panel")), nullptr);
}

TEST(NearbyDevicesPanelView, AFailedPairingKeepsTheCodeAndPickAnotherGoesBack) {
  Window w(ds::Brightness::light, AppLocalizations::zh());
  w.service->fail_pairing = true;
  w.open();
  app_core::testing::wait_for(w.panel->choose(desk));
  w.type(QStringLiteral("123456"));
  app_core::testing::wait_for(w.panel->pair());
  settle();
  // A rejected code must not end the dialog, so its result is still pending and the user can
  // correct the code or go back.
  EXPECT_FALSE(w.result->is_ready());
  EXPECT_TRUE(w.label("nearby_error").startsWith(QStringLiteral("配对码不对或已过期")))
      << w.label("nearby_error").toStdString();
  EXPECT_EQ(w.panel->code_field()->text(), QStringLiteral("123456"));
  EXPECT_FALSE(w.panel->connect_button()->options().disabled);
  w.panel->pick_another();
  settle();
  EXPECT_EQ(w.label("nearby_title"), QStringLiteral("附近正在等待连接的电脑"));
  EXPECT_FALSE(w.label("nearby_error").isEmpty()) << "the error stays until the next search or pick";
}

TEST(NearbyDevicesPanelView, ClosingGivesNothing) {
  Window w;
  w.open();
  w.window->findChild<st::DialogFrame*>(QStringLiteral("nearby_devices_frame"))->finish();
  settle();
  auto closed = app_core::testing::wait_for(std::move(*w.result));
  ASSERT_TRUE(closed && *closed);
  // Closing counts as a successful result with nothing in it, so callers can tell it from an
  // error.
  EXPECT_FALSE(**closed);
  EXPECT_TRUE(w.service->pairings.empty());
}

TEST(NearbyDevicesPanelView, PickLanJoinGivesNothingOnceTheCallerIsGone) {
  Window w;
  // A null QPointer stands for a caller destroyed in the meantime. The search count of 0 shows
  // that no discovery was started on its behalf.
  QPointer<QObject> gone;
  auto picked = app_core::testing::wait_for(st::pick_lan_join(gone, w.context, w.service, {}, std::nullopt));
  ASSERT_TRUE(picked && *picked);
  EXPECT_FALSE(**picked);
  EXPECT_EQ(w.service->searches, 0);
}

TEST(NearbyDevicesScreenshots, ListAndCode) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    {
      Window w(brightness);
      // The lower-case fingerprint still matches Desk, so the picture includes the "Connected now"
      // mark.
      w.open({}, "ab12cd");
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "nearby_devices_list_" + theme));
    }
    {
      Window w(brightness);
      // The pairing is made to fail so that the picture shows the code and the error together.
      w.service->fail_pairing = true;
      w.open();
      app_core::testing::wait_for(w.panel->choose(desk));
      w.type(QStringLiteral("123456"));
      app_core::testing::wait_for(w.panel->pair());
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "nearby_devices_code_" + theme));
    }
  }
}

}  // namespace nearby_devices_test
