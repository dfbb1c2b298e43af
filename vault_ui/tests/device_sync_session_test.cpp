// The device-sync dialog's actions over a scripted LAN server: the code
// and countdown on opening, renewal at 290 s and after a pairing, starting
// without a LAN address, stopping, removing a device and closing; then the
// dialog offscreen, running and stopped, with screenshots.
#include <algorithm>

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "vault_ui/settings/device_sync_dialog.hpp"
#include "vault_ui/settings/lan_pairing.hpp"

namespace device_sync_session_test {

namespace core = app_core::services;
namespace st = vault_ui::settings;
using core::Task;

// Stands in for the LAN server. Every task it returns is already finished, so the session's steps
// run without a network. Calls that change something are logged in order, while the three queries
// are not, so an empty log means that nothing was changed.
class ScriptedLanServer final : public core::UnconfiguredSyncService {
 public:
  core::LanServerInfo server;
  std::vector<core::LanPairedDevice> paired;
  // Tests set this to false to act as a device that has just used the code. Starting the server
  // opens pairing again.
  bool pairing_open = true;
  bool fail_start = false;
  int codes_drawn = 0;
  std::vector<std::string> calls;

  Task<core::LanServerInfo> lan_server_status() override { return Task<core::LanServerInfo>::ready(server); }
  // Also serves as code renewal: on a running server it only replaces the code and reopens
  // pairing. The host is left as the test set it, which lets a test start a server that has no
  // address.
  Task<core::LanServerInfo> start_lan_server(const std::optional<std::string>&) override {
    calls.push_back("start");
    // Fails after logging but before any state changes, so a failed renewal keeps the old code and
    // uses up no number.
    if (fail_start) return Task<core::LanServerInfo>::failed(core::ServiceError{"FfiError.Network(unreachable)"});
    ++codes_drawn;
    server.running = true;
    server.port = 8443;
    // Codes are predictable: the first is 100001, the second 100002. A test can tell from the code
    // how many successful starts there have been.
    server.code = base::SecretString(std::to_string(100000 + codes_drawn));
    pairing_open = true;
    return Task<core::LanServerInfo>::ready(server);
  }
  Task<void> stop_lan_server() override {
    calls.push_back("stop");
    // Resets the host, port and code too, not just the running flag.
    server = {};
    return core::done_task();
  }
  Task<bool> lan_pairing_open() override { return Task<bool>::ready(pairing_open); }
  Task<void> close_lan_pairing() override {
    calls.push_back("close_pairing");
    pairing_open = false;
    return core::done_task();
  }
  Task<std::vector<core::LanPairedDevice>> lan_paired_devices() override {
    return Task<std::vector<core::LanPairedDevice>>::ready(paired);
  }
  // Answers true even when no device has this id, so tests judge by the remaining list and not by
  // the answer.
  Task<bool> lan_revoke_device(const std::string& id) override {
    calls.push_back("revoke:" + id);
    std::erase_if(paired, [&](const core::LanPairedDevice& d) { return d.id == id; });
    return Task<bool>::ready(true);
  }
  Task<void> configure_lan_sync_paired(const core::LanPaired& peer, const std::optional<std::string>& policy) override {
    calls.push_back("configure:" + peer.host + ":" + std::to_string(peer.port) + ":" + policy.value_or("-"));
    if (fail_configure) return Task<void>::failed(core::ServiceError{"FfiError.Io(disk full)"});
    return core::done_task();
  }
  bool fail_configure = false;
};

// Runs one session against the scripted server and records what it asks of its surroundings. The
// hooks capture this object's address, so a Harness must stay where it was built.
struct Harness {
  Harness() {
    design_system::testing::ensure_widget_application();
    // Preferences live in a temporary folder, so each harness starts with none stored and leaves
    // the user's own untouched.
    preferences = std::make_shared<core::PreferencesService>(
        core::PreferencesStore::open(std::filesystem::path(folder.path().toStdString()) / "p.json"));
    hooks.changed = [this] { ++redraws; };
    hooks.now = [this] { return now; };
    hooks.sync_now = [this] {
      ++syncs;
      return core::done_task();
    };
    hooks.status_stale = [this] { ++stale; };
    // Answers at once with the prepared reply, and keeps title and message apart so that tests can
    // check either.
    hooks.confirm = [this](const st::ConfirmRequest& request) {
      confirms.push_back(request.title);
      confirm_messages.push_back(request.message);
      return Task<bool>::ready(confirm_answer);
    };
    // Success texts are stored bare while the other two kinds get a prefix, so one list shows both
    // the order and the kind.
    hooks.toast_success = [this](const std::string& t) { toasts.push_back(t); };
    hooks.toast_warning = [this](const std::string& t) { toasts.push_back("warning:" + t); };
    hooks.toast_error = [this](const std::string& t) { toasts.push_back("error:" + t); };
    // Null means that no sync is configured. Otherwise the pointer leads into the harness's own
    // field, so a test sets the status before it calls the session.
    hooks.status = [this]() -> const core::SyncStatus* { return status ? &*status : nullptr; };
    // Plays the picking dialog: it hands the chosen fingerprint to the session's check and yields
    // a pairing only if that check says yes. A refused or failed check gives an empty answer, as
    // if nothing had been picked.
    hooks.pick_join = [this](st::ConfirmTarget confirm_target, std::optional<std::string> current) {
      offered_fingerprint = current;
      // The user picks the computer whose fingerprint is `picked_fingerprint`.
      return confirm_target(picked_fingerprint).then(nullptr, [](Task<bool>::Result yes) {
        std::optional<core::LanPaired> paired;
        if (yes.value_or(false))
          paired = core::LanPaired{"192.168.1.30", 47110, "CERT", base::SecretString("token"), "Desk"};
        return paired;
      });
    };
    hooks.conflict_policy = [] { return std::optional<std::string>("lww"); };
    hooks.page_busy = [this](bool on) { busy_changes.push_back(on); };
    hooks.joined = [this] { ++joined; };
    // Built last, because it is given the hooks, which must all be filled in by then.
    session = std::make_unique<st::DeviceSyncSession>(&view, server, preferences,
                                                      app_core::l10n::AppLocalizations::en(), hooks);
  }
  template <class T>
  void finish(Task<T> task) {
    // A failed assertion leaves only this helper, so the calling test goes on to its next line.
    ASSERT_TRUE(app_core::testing::wait_for(std::move(task)).has_value());
  }
  // Moves the clock in single seconds and waits for each tick to finish. The session renews codes
  // and notices pairings from its ticks, so one large jump would skip the steps under test.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      now = now.addSecs(1);
      finish(session->tick());
    }
  }
  std::string countdown() const {
    // Needs a session that currently has a code; with a stopped server there is no expiry time to
    // read.
    return st::countdown_text(app_core::l10n::AppLocalizations::en(), *session->code_expires_at(), now).text;
  }

  // Declared first and so destroyed last, after the preferences stored in it.
  QTemporaryDir folder;
  std::shared_ptr<core::PreferencesService> preferences;
  std::shared_ptr<ScriptedLanServer> server = std::make_shared<ScriptedLanServer>();
  QObject view;
  QDateTime now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC);
  st::DeviceSyncHooks hooks;
  std::unique_ptr<st::DeviceSyncSession> session;
  std::vector<std::string> confirms;
  std::vector<std::string> confirm_messages;
  std::vector<std::string> toasts;
  bool confirm_answer = true;
  int redraws = 0, syncs = 0, stale = 0;
  std::optional<core::SyncStatus> status;
  // Upper case on purpose: the stored fingerprints in the tests differ in letter case, and the
  // comparison must ignore that.
  std::string picked_fingerprint = "AA11";
  std::optional<std::string> offered_fingerprint;
  std::vector<bool> busy_changes;
  int joined = 0;
};

// A server that was already running before the dialog opened. Its code matches none that the
// scripted server draws, so seeing 100001 proves that opening asked for a new one.
core::LanServerInfo running_server() {
  core::LanServerInfo info;
  info.running = true;
  info.host = "192.168.1.20";
  info.port = 8443;
  info.code = base::SecretString("000000");
  return info;
}

// With the server off, opening and closing may only ask questions: no start, and no end of a
// pairing that was never open.
TEST(DeviceSyncSession, StoppedServerOpensWithoutCode) {
  Harness h;
  h.finish(h.session->open());
  EXPECT_FALSE(h.session->running());
  EXPECT_FALSE(h.session->code_expires_at());
  EXPECT_TRUE(h.server->calls.empty());
  h.finish(h.session->close());
  EXPECT_TRUE(h.server->calls.empty());
}

TEST(DeviceSyncSession, OpeningDrawsNewCodeAndRenewsAt290Seconds) {
  Harness h;
  h.server->server = running_server();
  h.finish(h.session->open());
  EXPECT_EQ(h.session->info().code.view(), "100001");
  // 290 seconds are 4 minutes and 50 seconds.
  EXPECT_EQ(h.countdown(), "New code in 4:50");
  h.seconds(289);
  EXPECT_EQ(h.countdown(), "New code in 0:01");
  // The 290th tick reaches zero and renews within the same tick, so the countdown is back at its
  // full length at once.
  h.seconds(1);
  EXPECT_EQ(h.session->info().code.view(), "100002");
  EXPECT_EQ(h.countdown(), "New code in 4:50");
}

TEST(DeviceSyncSession, FailedRenewalShowsGettingNewCodeAndRetries) {
  Harness h;
  h.server->server = running_server();
  h.finish(h.session->open());
  // Set after opening, so the first code is drawn normally and only the renewals fail.
  h.server->fail_start = true;
  h.seconds(290);
  // After a failed renewal the next attempt is due in 10 seconds instead of 290.
  EXPECT_EQ(h.countdown(), "New code in 0:10");
  h.seconds(10);
  // Read one second ahead: 9 seconds left means that the second failure moved the time on by
  // another 10 seconds.
  EXPECT_EQ(
      st::countdown_text(app_core::l10n::AppLocalizations::en(), *h.session->code_expires_at(), h.now.addSecs(1)).text,
      "New code in 0:09");  // retried and rescheduled 10 s later
  h.server->fail_start = false;
  h.seconds(10);
  // The failed attempts used up no number, so the third attempt gives the second code.
  EXPECT_EQ(h.session->info().code.view(), "100002");
}

TEST(DeviceSyncSession, PairingGivesNewCodeAndDeviceOnTopWithinThreeTicks) {
  Harness h;
  h.server->server = running_server();
  h.finish(h.session->open());
  // Both changes happen on the server alone. The session is not told and has to find them while
  // ticking.
  h.server->paired = {{"phone", "Pixel", h.now, h.now}};
  h.server->pairing_open = false;  // the code was just used
  h.seconds(3);
  // Exactly one renewal: starting reopened pairing, so later ticks see no used code and do not
  // draw again.
  EXPECT_EQ(h.session->info().code.view(), "100002");
  ASSERT_EQ(h.session->devices().size(), 1u);
  EXPECT_EQ(h.session->devices().front().id, "phone");
}

TEST(DeviceSyncSession, StartingWithoutAddressRunsNoSync) {
  for (const std::string host : {"192.168.1.20", ""}) {
    Harness h;
    // Only the host is set; the server is still stopped and the session starts it.
    h.server->server.host = host;
    h.finish(h.session->start_server());
    EXPECT_TRUE(h.session->running());
    EXPECT_FALSE(h.session->busy());
    // Without an address the server still runs and sharing is remembered, but no sync is started.
    EXPECT_EQ(h.syncs, host.empty() ? 0 : 1) << host;
    EXPECT_TRUE(h.preferences->lan_share_on());
    EXPECT_EQ(h.stale, 1);
  }
}

TEST(DeviceSyncSession, FailedStartToastsAndStaysOff) {
  Harness h;
  h.server->fail_start = true;
  h.finish(h.session->start_server());
  EXPECT_FALSE(h.session->running());
  EXPECT_FALSE(h.session->busy());
  ASSERT_EQ(h.toasts.size(), 1u);
  EXPECT_TRUE(h.toasts[0].starts_with("error:"));
  // The preference is stored only after a successful start, so a failed one does not leave sharing
  // switched on.
  EXPECT_FALSE(h.preferences->lan_share_on());
}

TEST(DeviceSyncSession, StoppingClearsCodeAndDevices) {
  Harness h;
  h.server->server = running_server();
  h.server->paired = {{"phone", "Pixel", h.now, std::nullopt}};
  h.finish(h.session->open());
  ASSERT_EQ(h.session->devices().size(), 1u);
  h.finish(h.session->stop_server());
  EXPECT_FALSE(h.session->running());
  EXPECT_TRUE(h.session->devices().empty());
  EXPECT_FALSE(h.session->code_expires_at());
  EXPECT_FALSE(h.preferences->lan_share_on());
}

// A device without a name is called "Unnamed device" in the question. The question is asked in
// both rounds; only after a yes does the device disappear and the toast show.
TEST(DeviceSyncSession, RemovingAsksThenToasts) {
  for (const bool yes : {false, true}) {
    Harness h;
    h.confirm_answer = yes;
    h.server->server = running_server();
    h.server->paired = {{"phone", "", h.now, std::nullopt}};
    h.finish(h.session->open());
    h.finish(h.session->remove_device(h.session->devices().front()));
    EXPECT_EQ(h.confirms, (std::vector<std::string>{"Remove “Unnamed device”?"}));
    EXPECT_EQ(h.session->devices().empty(), yes);
    EXPECT_EQ(h.toasts, yes ? std::vector<std::string>{"Removed"} : std::vector<std::string>{});
  }
}

// Closing the dialog withdraws the code so that nobody new can pair, while the server goes on
// serving the devices it already has.
TEST(DeviceSyncSession, ClosingEndsPairingButKeepsServer) {
  Harness h;
  h.server->server = running_server();
  h.finish(h.session->open());
  h.finish(h.session->close());
  EXPECT_EQ(h.server->calls.back(), "close_pairing");
  EXPECT_TRUE(h.server->server.running);
}

core::SyncStatus status_of(std::string provider, std::optional<std::string> fingerprint = std::nullopt) {
  core::SyncStatus status;
  status.enabled = true;
  status.provider = std::move(provider);
  status.lan_peer_fingerprint = std::move(fingerprint);
  return status;
}

TEST(DeviceSyncSession, JoiningAsksOnlyWhenAnotherMethodWouldBeReplaced) {
  struct Case {
    const char* name;
    std::optional<core::SyncStatus> status;
    bool confirm_answer;
    std::vector<std::string> confirms;
    bool joins;
    std::string toast;
  };
  // The first two rows would answer no if asked. Joining anyway shows that no question was put,
  // beyond the empty list of confirmations.
  const std::vector<Case> cases = {
      {"nothing configured", std::nullopt, false, {}, true, "Connected — syncing is on"},
      {"same computer, other letter case", status_of("lan", "aa11"), false, {}, true, "Reconnected to this computer"},
      {"another computer",
       status_of("lan", "bb22"),
       true,
       {"Change sync location?"},
       true,
       "Connected — syncing is on"},
      {"WebDAV, declined", status_of("webdav"), false, {"Change sync location?"}, false, ""},
  };
  for (const auto& c : cases) {
    Harness h;
    h.status = c.status;
    h.confirm_answer = c.confirm_answer;
    h.finish(h.session->join_other());
    EXPECT_EQ(h.confirms, c.confirms) << c.name;
    EXPECT_EQ(h.session->joined(), c.joins) << c.name;
    EXPECT_EQ(h.joined, c.joins ? 1 : 0) << c.name;
    if (c.joins) {
      // The log holds this entry alone: the local server was not running, so there was nothing to
      // stop.
      EXPECT_EQ(h.server->calls, (std::vector<std::string>{"configure:192.168.1.30:47110:lww"})) << c.name;
      EXPECT_EQ(h.toasts, (std::vector<std::string>{c.toast})) << c.name;
      EXPECT_EQ(h.syncs, 1) << c.name;
      // The page turns busy once and is released once. A declined change never makes it busy, as
      // the branch below checks.
      EXPECT_EQ(h.busy_changes, (std::vector<bool>{true, false})) << c.name;
    } else {
      EXPECT_TRUE(h.server->calls.empty()) << c.name;
      EXPECT_TRUE(h.toasts.empty()) << c.name;
      EXPECT_TRUE(h.busy_changes.empty()) << c.name;
    }
  }
}

TEST(DeviceSyncSession, JoiningTellsTheConfirmationAboutThisComputersDevices) {
  Harness h;
  h.server->server = running_server();
  h.server->paired = {{"phone", "Pixel", h.now, std::nullopt}, {"pad", "iPad", h.now, std::nullopt}};
  // Opening loads the device list, and the count of 2 in the message comes from there.
  h.finish(h.session->open());
  h.status = status_of("lan_share");
  h.finish(h.session->join_other());
  ASSERT_EQ(h.confirm_messages.size(), 1u);
  EXPECT_EQ(h.confirm_messages[0],
            "This computer will stop letting other devices connect here; the 2 devices connected to it will be "
            "disconnected. It will then sync only with “the computer you picked”.");
  // The server stops before the pairing is stored: this computer no longer serves others.
  const auto& calls = h.server->calls;
  const auto stop = std::ranges::find(calls, "stop");
  const auto configure = std::ranges::find_if(calls, [](const std::string& c) { return c.starts_with("configure:"); });
  ASSERT_NE(stop, calls.end());
  ASSERT_NE(configure, calls.end());
  // Vector iterators compare by position, so this checks the order of the two calls in the log.
  EXPECT_LT(stop, configure);
  EXPECT_FALSE(h.session->running());
}

// No sync is configured, so no question comes first and the failure comes from storing the
// pairing. The busy state must be lifted on this path too, and no sync may follow.
TEST(DeviceSyncSession, AFailedJoinToastsAndClearsBusy) {
  Harness h;
  h.server->fail_configure = true;
  h.finish(h.session->join_other());
  EXPECT_FALSE(h.session->joined());
  EXPECT_EQ(h.joined, 0);
  ASSERT_EQ(h.toasts.size(), 1u);
  EXPECT_TRUE(h.toasts[0].starts_with("error:"));
  EXPECT_EQ(h.busy_changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(h.syncs, 0);
}

TEST(DeviceSyncSession, TheCurrentPeerIsOfferedInLowerCase) {
  Harness h;
  h.status = status_of("lan", "AbCd");
  h.picked_fingerprint = "ABCD";
  h.finish(h.session->join_other());
  // The session lowers the stored "AbCd" before offering it. The picked "ABCD" still counts as the
  // same computer, hence the reconnect text.
  EXPECT_EQ(h.offered_fingerprint, std::optional<std::string>("abcd"));
  EXPECT_EQ(h.toasts, (std::vector<std::string>{"Reconnected to this computer"}));
}

// ------------------------------------------------------------ the dialog

namespace ds = design_system;

// Handling one event can post further ones, so several rounds are run. Deferred deletions are sent
// separately because processEvents does not deliver them.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Shows the real dialog in a window over the scripted server. Tests prepare the server first and
// then call open, since the dialog reads its state while opening.
struct DialogWindow {
  explicit DialogWindow(ds::Brightness brightness = ds::Brightness::light) {
    ds::testing::ensure_widget_application();
    // A QWidget needs a running application, so the window is created here and not as a plain
    // member, which would be built before this body.
    window = std::make_unique<QWidget>();
    window->resize(QSize(720, 760));
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    window->show();
    context.host = window.get();
    context.texts = &app_core::l10n::AppLocalizations::en();
  }
  void open(std::optional<core::SyncStatus> shown_status = std::nullopt) {
    status = std::move(shown_status);
    st::DeviceSyncDialogParts parts;
    parts.sync = server;
    parts.hooks.now = [this] { return now; };
    parts.hooks.status = [this]() -> const core::SyncStatus* { return status ? &*status : nullptr; };
    // The user picks nothing, so joining another computer has no effect in these tests.
    parts.hooks.pick_join = [](st::ConfirmTarget, std::optional<std::string>) {
      return Task<std::optional<core::LanPaired>>::ready(std::nullopt);
    };
    // The task finishes when the dialog is closed, so a test can wait on it for the clean-up.
    closed = st::show_device_sync_dialog(context, std::move(parts));
    settle();
  }
  template <class T>
  T* find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  // A missing label gives an empty string, so a comparison fails with a message instead of
  // crashing.
  QString text_of(const char* name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
  }

  std::shared_ptr<ScriptedLanServer> server = std::make_shared<ScriptedLanServer>();
  QDateTime now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000, Qt::UTC);
  std::optional<core::SyncStatus> status;
  std::unique_ptr<QWidget> window;
  st::DialogContext context;
  std::optional<Task<void>> closed;
};

// The times decide the order: the last contact counts, or the time before it where there is none.
// That gives b (2 minutes), c (1 day), a (3 days) and d (20 days), unlike the order in which they
// are listed.
void pair_four_devices(ScriptedLanServer& server, const QDateTime& now) {
  server.paired = {{"a", "Laptop", now.addDays(-9), now.addDays(-3)},
                   {"b", "Pixel", now.addDays(-8), now.addSecs(-120)},
                   {"c", "", now.addDays(-1), std::nullopt},
                   {"d", "Tablet", now.addDays(-30), now.addDays(-20)}};
}

TEST(DeviceSyncDialogView, StoppedShowsSwitchOffAndJoinLink) {
  DialogWindow w;
  w.open();
  auto* toggle = w.find<ds::ZelviToggle>("lan_share_switch");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->value());
  EXPECT_EQ(w.find<QWidget>("pairing_qr"), nullptr);
  EXPECT_EQ(w.find<QWidget>("device_name"), nullptr);
  EXPECT_NE(w.find<QWidget>("join_other_computer"), nullptr);
}

TEST(DeviceSyncDialogView, RunningShowsGroupedCodeThreeDevicesAndTheRest) {
  DialogWindow w;
  w.server->server = running_server();
  pair_four_devices(*w.server, w.now);
  w.open();
  // The drawn code 100001 is shown in two groups of three digits.
  EXPECT_EQ(w.text_of("pairing_code"), QStringLiteral("100 001"));
  auto* countdown = w.find<st::CodeCountdown>("code_countdown");
  ASSERT_NE(countdown, nullptr);
  EXPECT_EQ(countdown->text(), QStringLiteral("New code in 4:50"));
  QStringList names;
  for (auto* label : w.window->findChildren<QLabel*>(QStringLiteral("device_name"))) names << label->text();
  EXPECT_EQ(names, (QStringList{"Pixel", "Unnamed device", "Laptop"}));
  // Four devices are paired and three are listed, which leaves one for this line.
  EXPECT_EQ(w.text_of("more_devices"), QStringLiteral("1 more devices connected earlier"));
  ASSERT_NE(w.find<QWidget>("pairing_qr"), nullptr);
  EXPECT_EQ(w.find<QWidget>("pairing_qr")->width(), 132);
}

TEST(DeviceSyncDialogView, NoAddressShowsVpnWarningInsteadOfCode) {
  DialogWindow w;
  w.server->server = running_server();
  // The server runs but has no address to put into a code, so the warning takes the place of the
  // QR code.
  w.server->server.host.clear();
  w.open();
  EXPECT_NE(w.find<QWidget>("no_lan_address"), nullptr);
  EXPECT_EQ(w.find<QWidget>("pairing_qr"), nullptr);
}

// Another sync method is active, so a notice about replacing it stands where the switch would be.
TEST(DeviceSyncDialogView, WebDavShowsReplacingNoticeWithoutSwitch) {
  DialogWindow w;
  core::SyncStatus webdav;
  webdav.enabled = true;
  webdav.provider = "webdav";
  w.open(webdav);
  EXPECT_NE(w.find<QWidget>("replacing_notice"), nullptr);
  EXPECT_EQ(w.find<QWidget>("lan_share_switch"), nullptr);
}

TEST(DeviceSyncDialogView, ClosingEndsPairing) {
  DialogWindow w;
  w.server->server = running_server();
  w.open();
  auto* close = w.find<QWidget>("device_sync_close");
  ASSERT_NE(close, nullptr);
  w.find<st::DeviceSyncDialog>("device_sync_dialog")->close_dialog();
  settle();
  // Waiting uses up the task, so it can be done once per opening. Closing must have finished
  // before the log is read.
  ASSERT_TRUE(app_core::testing::wait_for(std::move(*w.closed)).has_value());
  EXPECT_EQ(w.server->calls.back(), "close_pairing");
  EXPECT_TRUE(w.server->server.running);
}

TEST(DeviceSyncDialogScreenshots, RunningAndStopped) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    {
      // Each window lives in its own block and is gone before the next one is built.
      DialogWindow w(brightness);
      w.server->server = running_server();
      pair_four_devices(*w.server, w.now);
      w.open();
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "device_sync_running_" + theme));
    }
    {
      DialogWindow w(brightness);
      w.open();
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "device_sync_stopped_" + theme));
    }
  }
}

}  // namespace device_sync_session_test
