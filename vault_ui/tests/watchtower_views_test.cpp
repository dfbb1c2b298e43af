// The security report page and its AI history card, offscreen against a
// scripted report service and scan service on virtual timers: the bodies,
// the result toast, the breach switch, retry, the scan runs, the reveal of
// a file through FileManager1 on a private session bus, and screenshots.
#include <gtest/gtest.h>

#include <deque>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QObject>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/watchtower/ai_chat_card.hpp"
#include "vault_ui/watchtower/watchtower_page.hpp"

namespace watchtower_views_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace state = app_core::state;
namespace wt = vault_ui::watchtower;
using Kind = core::WatchtowerFindingKind;

// A queue of calls that wait for the test to answer them: next() appends a promise and hands out
// its future, settle() completes the oldest. Answers therefore go out in the order of the calls,
// and until then the code under test sits in its loading state, where a test can look at it.
template <class T>
class Answers {
 public:
  core::Task<T> next() {
    promises_.emplace_back();
    return promises_.back().future();
  }
  // Needs at least one unanswered call, since front() of an empty deque is undefined. The promise
  // is moved out and popped before complete(), so a continuation that asks again through next()
  // appends to a queue that no longer holds the call being answered.
  void settle(typename core::Task<T>::Result result) {
    auto promise = std::move(promises_.front());
    promises_.pop_front();
    promise.complete(std::move(result));
  }
  std::size_t size() const noexcept { return promises_.size(); }
  // Drops the unanswered calls (their continuations hold the services).
  void clear() { promises_.clear(); }

 private:
  std::deque<app_core::async::Promise<T, core::ServiceError>> promises_;
};

// Each scan() becomes one entry in answers, whatever its flag says, so answers.size() is the
// number of report scans still waiting. Tests use that number to see whether the page or its retry
// button asked for a new scan.
class ScriptedReports final : public core::WatchtowerService {
 public:
  core::Task<core::WatchtowerReport> scan(bool) override { return answers.next(); }
  Answers<core::WatchtowerReport> answers;
};

// The two calls behave differently on purpose: scan() stays pending until a test settles it, while
// progress() answers at once with progress_now. That lets a test change the numbers in the middle
// of a running scan and see the card pick them up.
class ScriptedScans final : public core::AiChatScanService {
 public:
  core::Task<std::optional<core::AiChatScanResult>> scan() override {
    // Counts the calls made so far and does not fall when one is settled, unlike answers.size().
    ++scans;
    return answers.next();
  }
  core::Task<core::AiChatScanProgress> progress() override {
    return app_core::async::ready_future<core::AiChatScanProgress, core::ServiceError>(progress_now);
  }
  Answers<std::optional<core::AiChatScanResult>> answers;
  // How much was read and how much there is, in bytes: {1'048'576, 1'610'612'736} shows on the
  // card as "Read 1 MB of 1.5 GB".
  core::AiChatScanProgress progress_now{0, 0};
  int scans = 0;
};

// Keeps the texts in the order they were shown. Durations, action labels and callbacks are
// dropped, and an error gets the prefix "error: " so that it cannot be taken for a plain toast
// with the same words.
class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

// Starts from empty() and fills in a scan time, a score and an issue count, which turns the
// placeholder into a report the page shows. The time is the same instant the clock in Screen
// starts at.
core::WatchtowerReport report(std::int64_t score, std::int64_t issues = 0) {
  auto r = core::WatchtowerReport::empty();
  r.scanned_at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  r.score = score;
  r.issue_count = issues;
  return r;
}

// The two tool rows are fixed: the first takes `path`, the second has an empty path, for the row
// whose file cannot be shown. `found` is the scan's own count of secrets and does not follow from
// the rows; `docker` is the number of Dockerfile rows.
core::AiChatScanResult scan_result(std::int64_t found, std::size_t docker,
                                   std::string path = "/home/u/.codex/h.jsonl") {
  core::AiChatScanResult r;
  r.files_read = 40;
  r.clients_found = {"codex"};
  r.secrets_found = found;
  r.client_hits = {{"Codex", 2, path}, {"Claude Code", 1, ""}};
  // Numbers the hits from 3 upwards, so that rows differ: nine hits carry 3 to 11.
  for (std::size_t i = 0; i < docker; ++i)
    r.dockerfile_hits.push_back({"/home/u/p/Dockerfile", static_cast<std::int64_t>(i + 3), "ARG API_TOKEN", {}});
  return r;
}

// A base class is constructed before the members of the class derived from it. Screen holds a
// QWidget by value, and a QWidget needs the application object to exist first, so a call in
// Screen's constructor body alone would come too late.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// One window with its scope, where the vault, report, scan and controller providers are replaced
// by the members below. A page or card built from page_parts() or card_parts() keeps pointers into
// the Screen, so it is declared after the Screen and goes away before it.
struct Screen : WidgetApp {
  explicit Screen(ds::Brightness brightness = ds::Brightness::light) {
    ds::testing::ensure_widget_application();
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    vault->seed();
    // The three services are handed over ready-made, but the controller needs the scope itself.
    // Its builder reads *scope, which is still null while this Scope is being constructed, so it
    // must not run before the assignment is done; the tests reach it later through read().
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
        state::override_value(core::watchtower_service_provider, std::shared_ptr<core::WatchtowerService>(reports)),
        state::override_value(core::ai_chat_scan_service_provider, std::shared_ptr<core::AiChatScanService>(scans)),
        state::override_build(core::watchtower_controller_provider,
                              [this](state::Watch&) { return std::make_shared<core::WatchtowerController>(*scope); }),
    });
    core::bind_item_list(*scope);
    // The expected texts below are the English ones, so the locale is fixed here and not left to
    // the machine.
    scope->set(core::locale_provider, core::AppLocale::En);
  }
  // A destructor's body runs before the members are destroyed, so the waiting promises and their
  // continuations go while the scope, the timers and the window still exist.
  ~Screen() {
    reports->answers.clear();
    scans->answers.clear();
  }
  class Vault final : public app_core::testing::MemoryVaultService {
   public:
    using app_core::testing::MemoryVaultService::MemoryVaultService;
    // One item, with the id "a". It is the item that the findings in the screenshots point to, and
    // the "1 item" in the result toast.
    void seed() {
      app_core::models::VaultItem a;
      a.id = "a";
      a.title = "GitHub";
      publish(app_core::models::make_item_list({app_core::models::share(a)}));
    }
  };

  wt::WatchtowerPageParts page_parts() {
    return {.scope = scope.get(),
            .timers = &timers,
            .toasts = &toasts,
            .scale = ds::Scale(),
            .revealer = revealer,
            .launcher = nullptr,
            .learn_more_url = "https://example.org/docs",
            .explain = explain};
  }
  wt::AiChatCardParts card_parts() {
    return {.scope = scope.get(),
            .timers = &timers,
            .table = &app_core::l10n::AppLocalizations::en(),
            .toasts = &toasts,
            .scale = ds::Scale(),
            .revealer = revealer};
  }

  // The declaration order matters: the timers and the vault take a reference to this clock in
  // their own initialisers, so it has to come first.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<Vault> vault = std::make_shared<Vault>(clock);
  std::shared_ptr<ScriptedReports> reports = std::make_shared<ScriptedReports>();
  std::shared_ptr<ScriptedScans> scans = std::make_shared<ScriptedScans>();
  std::vector<std::pair<QString, QStringList>> launched;
  // No connection was opened under the name "none", so this QDBusConnection is not connected and a
  // reveal has to take the fallback. The launcher is replaced by one that records the program and
  // its arguments, so no program starts during the tests.
  std::shared_ptr<wt::FileRevealer> revealer = std::make_shared<wt::FileRevealer>(
      QDBusConnection(QStringLiteral("none")),
      [this](const QString& program, const QStringList& args) { launched.emplace_back(program, args); });
  std::vector<std::string> explained;
  std::optional<bool> explain_answer = false;
  // Answers at once from explain_answer, with an empty value counted as a refusal, and notes the
  // title, so explained.size() tells how often the user was asked.
  wt::HibpExplain explain = [this](const std::string& title, const std::string&, const std::string&) {
    explained.push_back(title);
    return app_core::async::ready_future<bool, core::ServiceError>(explain_answer.value_or(false));
  };
  Toasts toasts;
  QWidget window;
  // Declared last and so destroyed first, while the services, the toasts and the window it refers
  // to are still there.
  std::unique_ptr<state::Scope> scope;
};

// Answers the oldest waiting report and then handles events. The condition is never true, so the
// loop runs to its limit of 20 ms, which gives queued updates time to reach the page before the
// test looks at it.
void settle(Screen& screen, core::WatchtowerReport r) {
  screen.reports->answers.settle(std::move(r));
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
}

TEST(WatchtowerPageView, LoadingThenReportThenErrorAndRetry) {
  Screen screen;
  wt::WatchtowerPage page(screen.page_parts(), &screen.window);
  EXPECT_EQ(page.body(), wt::WatchtowerPage::Body::Loading);
  // Building the page is enough to start a scan; nothing in this test asked for it.
  ASSERT_EQ(screen.reports->answers.size(), 1u);
  settle(screen, report(79, 2));
  EXPECT_EQ(page.body(), wt::WatchtowerPage::Body::Report);
  ASSERT_NE(page.ring(), nullptr);
  EXPECT_EQ(page.ring()->score(), 79);
  // No scan was asked for: no result toast.
  EXPECT_TRUE(screen.toasts.shown.empty());
  (*screen.scope->read(core::watchtower_controller_provider))->rescan();
  EXPECT_EQ(page.body(), wt::WatchtowerPage::Body::Report);  // the previous report stays
  // The rescan above left one call waiting, and this fails it. The wait that follows is for the
  // page to leave the old report for the error body.
  screen.reports->answers.settle(std::unexpected(core::ServiceError{"boom"}));
  app_core::testing::process_events_until([&] { return page.body() == wt::WatchtowerPage::Body::Error; });
  ASSERT_NE(page.retry_button(), nullptr);
  page.retry_button()->click();
  // Both earlier scans were answered, so the queue was empty and the one entry now in it was put
  // there by the retry button.
  EXPECT_EQ(screen.reports->answers.size(), 1u);
}

TEST(WatchtowerPageView, OnlyAScanTheUserAskedForRaisesTheToast) {
  Screen screen;
  wt::WatchtowerPage page(screen.page_parts(), &screen.window);
  // Answering with empty() completes the call but gives the page nothing to show, so it stays on
  // the loading body with its "Not scanned yet" status.
  settle(screen, core::WatchtowerReport::empty());  // the placeholder never toasts
  EXPECT_EQ(page.body(), wt::WatchtowerPage::Body::Loading);
  EXPECT_EQ(page.header_status().toStdString(), "Not scanned yet");
  ASSERT_NE(page.rescan_button(), nullptr);
  page.rescan_button()->click();
  EXPECT_EQ(screen.toasts.shown, std::vector<std::string>{"Scanning…"});
  settle(screen, report(100));
  // The breach check is off here: the toast does not claim "0 breached".
  EXPECT_EQ(screen.toasts.shown, (std::vector<std::string>{"Scanning…", "Scanned 1 item; the breach check is off"}));
  (*screen.scope->read(core::watchtower_controller_provider))->rescan();
  settle(screen, report(100));
  // This rescan went straight to the controller and not through the page's button. The page cannot
  // tell that the user wanted it, so the list stays at the two toasts of the button's scan.
  EXPECT_EQ(screen.toasts.shown.size(), 2u);
}

TEST(WatchtowerPageView, ACancelledExplainerLeavesTheSwitchOffAndAsksAgain) {
  Screen screen;
  wt::WatchtowerPage page(screen.page_parts(), &screen.window);
  settle(screen, report(90, 1));
  wt::on_hibp_toggle(*screen.scope, app_core::l10n::AppLocalizations::en(), true, screen.explain);
  EXPECT_FALSE(screen.scope->read(core::hibp_enabled_provider));
  EXPECT_FALSE(screen.scope->read(core::hibp_explainer_shown_provider));
  screen.explain_answer = true;
  wt::on_hibp_toggle(*screen.scope, app_core::l10n::AppLocalizations::en(), true, screen.explain);
  EXPECT_TRUE(screen.scope->read(core::hibp_enabled_provider));
  EXPECT_TRUE(screen.scope->read(wt::user_requested_scan_provider));
  wt::on_hibp_toggle(*screen.scope, app_core::l10n::AppLocalizations::en(), false, screen.explain);
  wt::on_hibp_toggle(*screen.scope, app_core::l10n::AppLocalizations::en(), true, screen.explain);
  // Of the four toggles, the first asked and was refused and the second asked and was accepted.
  // Switching off asks nothing, and the last switch-on finds the explainer already confirmed,
  // which leaves two titles.
  EXPECT_EQ(screen.explained.size(), 2u);  // confirmed once, never asked again
}

TEST(WatchtowerPageView, GridColumnsFollowTheWidth) {
  Screen screen;
  wt::StatGrid grid(wt::stat_specs(app_core::l10n::AppLocalizations::en(), report(60, 3)), ds::Scale());
  grid.show();
  // The widths sit on both sides of each limit: five columns from 900, three from 600 to 899, and
  // two at 599.
  for (auto [width, columns] : {std::pair{900, 5}, {899, 3}, {600, 3}, {599, 2}}) {
    grid.resize(width, 200);
    // Delivers layout work that the resize may have posted, so columns() answers for the new width
    // and not the last one.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(grid.columns(), columns) << width;
  }
}

TEST(WatchtowerPageView, TheRingRepaintsOnlyWhenItsLookChanges) {
  ds::testing::ensure_widget_application();
  wt::ScoreRing ring(50, Qt::gray, Qt::red, ds::Scale());
  // The same three values as in the constructor, so no repaint may be asked for. After that the
  // score changes alone and then one colour alone, which makes two.
  ring.set_look(50, Qt::gray, Qt::red);
  EXPECT_EQ(ring.repaints_asked(), 0);
  ring.set_look(51, Qt::gray, Qt::red);
  ring.set_look(51, Qt::gray, Qt::blue);
  EXPECT_EQ(ring.repaints_asked(), 2);
  EXPECT_EQ(ring.size(), QSize(132, 132));
}

TEST(AiChatCardView, ButtonLabelsDuringProgressAndOneScanForTwoPresses) {
  Screen screen;
  wt::AiChatCard card(screen.card_parts(), &screen.window);
  EXPECT_EQ(card.check_button()->options().label.toStdString(), "Check");
  card.run();
  // The first scan is still unanswered, so the second press must not reach the service: one call
  // is counted, not two.
  card.run();
  EXPECT_EQ(screen.scans->scans, 1);
  EXPECT_EQ(card.check_button()->options().label.toStdString(), "Reading history…");
  EXPECT_TRUE(card.check_button()->options().disabled);
  // The first number is 1 MB and the second is 1.5 times 1'073'741'824, which gives the label
  // checked below. The card reads them on its next poll, so the virtual timers have to advance 500
  // ms before it can change.
  screen.scans->progress_now = {1'048'576, 1'610'612'736};
  screen.timers.advance(std::chrono::milliseconds(500));
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(card.check_button()->options().label.toStdString(), "Read 1 MB of 1.5 GB");
  screen.scans->answers.settle(std::optional(scan_result(1, 9)));
  app_core::testing::process_events_until([&] { return !screen.scope->read(core::ai_chat_scan_running_provider); });
  // The running flag has fallen by now; this delivers the posted events that may still carry the
  // new label to the button.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(card.check_button()->options().label.toStdString(), "Check again");
  EXPECT_EQ(screen.timers.pending(), 0u);  // the progress poll ended
}

TEST(AiChatCardView, RowsButtonsAndTheDockerfileCap) {
  Screen screen;
  // With no report to count from, the card falls back on the scan's own secrets_found, here 1, and
  // that is the "1 item" in the status text.
  screen.scope->set(core::watchtower_report_provider, core::WatchtowerReportValue::error({"none yet"}));
  screen.scope->set(core::ai_chat_scan_result_provider, std::optional(scan_result(1, 9)));
  wt::AiChatCard card(screen.card_parts(), &screen.window);
  // Two tool rows, then eight Dockerfile rows.
  ASSERT_EQ(card.show_buttons().size(), 10u);
  EXPECT_FALSE(card.show_buttons()[0]->options().disabled);
  EXPECT_TRUE(card.show_buttons()[1]->options().disabled);  // an empty path
  // Nine Dockerfile hits against eight rows leave one over, which the card names in a label
  // instead of a row.
  auto* more = card.findChild<QLabel*>("ai_chat_docker_more");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->text().toStdString(), "1 more");
  EXPECT_EQ(card.status_text().toStdString(),
            "Read 40 files. Secrets from 1 item were found and listed under Breached Passwords.");
}

TEST(AiChatCardView, TheFoundCountComesFromTheReportAndALockClearsTheResult) {
  Screen screen;
  auto r = report(50, 1);
  // The report says 0 and the scan result says 3. The status line must follow the report, so it
  // tells that none were found although the scan had counted some.
  r.counts[Kind::ExposedInAiChat] = 0;
  screen.scope->set(core::watchtower_report_provider, core::WatchtowerReportValue::data(r));
  screen.scope->set(core::ai_chat_scan_result_provider, std::optional(scan_result(3, 0)));
  wt::AiChatCard card(screen.card_parts(), &screen.window);
  EXPECT_EQ(card.status_text().toStdString(), "Read 40 files. None of your vault's secrets were found.");
  EXPECT_TRUE(card.show_buttons().empty());
  (*screen.scope->read(core::watchtower_controller_provider))->clear();
  // Clearing the controller also has to drop the scan result: the button goes back to "Check" from
  // "Check again" and the status line empties.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(card.check_button()->options().label.toStdString(), "Check");
  EXPECT_TRUE(card.status_text().isEmpty());
}

TEST(AiChatCardView, ShowFileFallsBackToTheFolderWithoutAFileManager) {
  Screen screen;
  screen.scope->set(core::ai_chat_scan_result_provider, std::optional(scan_result(1, 0)));
  screen.scope->set(core::watchtower_report_provider, core::WatchtowerReportValue::error({"x"}));
  wt::AiChatCard card(screen.card_parts(), &screen.window);
  ASSERT_FALSE(card.show_buttons().empty());
  card.show_buttons()[0]->click();
  app_core::testing::process_events_until([&] { return !screen.launched.empty(); });
  ASSERT_EQ(screen.launched.size(), 1u);
  EXPECT_EQ(screen.launched[0].first.toStdString(), "xdg-open");
  // The fallback opens the folder that holds /home/u/.codex/h.jsonl, not the file itself.
  EXPECT_EQ(screen.launched[0].second, QStringList{"file:///home/u/.codex"});
  // A path may be revealed only if the scan result names it, which keeps /etc/passwd out. The
  // relative path is named by its result and is still refused, because it is not absolute.
  EXPECT_FALSE(wt::revealable_path(scan_result(1, 0), "/etc/passwd"));
  EXPECT_FALSE(wt::revealable_path(scan_result(1, 0, "relative/h.jsonl"), "relative/h.jsonl"));
}

// The stand-in file manager: records the URIs it was asked to show.
class StandInFileManager final : public QDBusVirtualObject {
 public:
  QStringList shown;

  // Returning false leaves a message unhandled; that covers other interfaces, other methods and a
  // ShowItems without arguments. The first argument is the list of URIs. The empty reply matters
  // too, since the caller waits for it to learn that the call succeeded.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.FileManager1") ||
        message.member() != QStringLiteral("ShowItems") || message.arguments().isEmpty())
      return false;
    shown += message.arguments().front().toStringList();
    connection.send(message.createReply());
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
};

TEST(FileRevealBus, ShowItemsReachesTheFileManagerOnThePrivateBus) {
  ds::testing::ensure_widget_application();
  // Only on the private bus that dbus-run-session gives this test (CTest's
  // vault_ui.FileRevealBus.PrivateSessionBus), never on a desktop's own bus.
  if (qEnvironmentVariable("ORBALEN_PRIVATE_SESSION_BUS") != QStringLiteral("1"))
    GTEST_SKIP() << "runs under dbus-run-session";
  // The server and the client get connections of their own, under different names, so the call
  // really travels over the bus between two peers.
  auto server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand_in_file_manager"));
  ASSERT_TRUE(server.isConnected());
  StandInFileManager manager;
  ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  std::vector<QString> launched;
  auto client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("reveal_client"));
  wt::FileRevealer revealer(client, [&](const QString& program, const QStringList&) { launched.push_back(program); });
  std::optional<bool> answered;
  // The space in the path has to arrive as %20, since the file manager is given URIs and not plain
  // paths.
  revealer.reveal(QStringLiteral("/home/u/my notes/h.jsonl"), [&](bool shown) { answered = shown; });
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return answered.has_value(); }));
  EXPECT_TRUE(*answered);
  EXPECT_EQ(manager.shown, QStringList{"file:///home/u/my%20notes/h.jsonl"});
  EXPECT_TRUE(launched.empty());
  server.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  // Without the reset, the wait below would end at once on the first answer. The service name has
  // no owner now, so the second reveal must report false and start xdg-open.
  answered.reset();
  revealer.reveal(QStringLiteral("/home/u/my notes/h.jsonl"), [&](bool shown) { answered = shown; });
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return answered.has_value(); }));
  EXPECT_FALSE(*answered);
  EXPECT_EQ(launched, std::vector<QString>{"xdg-open"});
}

TEST(WatchtowerViews, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string suffix = brightness == ds::Brightness::light ? "_light" : "_dark";
    // The width, the score and the theme go into the picture's name, for example
    // watchtower_600_score79_light, so the two cases of width 1024 do not overwrite each other.
    for (auto [width, score] : {std::pair{1024, 0}, {900, 59}, {600, 79}, {1024, 100}}) {
      Screen screen(brightness);
      screen.window.resize(width, 1100);
      auto* column = new QVBoxLayout(&screen.window);
      column->setContentsMargins(0, 0, 0, 0);
      auto* page = new wt::WatchtowerPage(screen.page_parts(), &screen.window);
      column->addWidget(page);
      auto r = report(score, score == 100 ? 0 : 3);
      if (score != 100) {
        r.findings = {
            {"a", Kind::PwnedPassword, core::WatchtowerSeverity::Critical, "", std::nullopt, "GitHub", 12},
            {"a", Kind::ReusedPassword, core::WatchtowerSeverity::Warning, "", std::nullopt, "GitHub", 2},
            {"a", Kind::ExpiringSoon, core::WatchtowerSeverity::Info, "", std::nullopt, "Visa", std::nullopt, true}};
        r.counts = {{Kind::ReusedPassword, 2}, {Kind::ExpiringSoon, 1}};
      }
      // The report is in place before the window is first shown, so the picture holds the finished
      // page and not the loading body.
      settle(screen, r);
      screen.window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
      ASSERT_TRUE(app_core::testing::process_pending_events());
      ASSERT_TRUE(ds::testing::grab_to_png(
          screen.window, "watchtower_" + std::to_string(width) + "_score" + std::to_string(score) + suffix));
    }
    {
      Screen screen(brightness);
      screen.window.resize(900, 600);
      auto* column = new QVBoxLayout(&screen.window);
      column->addWidget(new wt::WatchtowerPage(screen.page_parts(), &screen.window));
      screen.window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
      ASSERT_TRUE(app_core::testing::process_pending_events());
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, "watchtower_loading" + suffix));
      // The same page is reused: it is grabbed while its scan waits, and then that scan fails to
      // give the error picture.
      screen.reports->answers.settle(std::unexpected(core::ServiceError{"network unreachable"}));
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(30));
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, "watchtower_error" + suffix));
    }
    for (const char* phase : {"before", "during", "after"}) {
      Screen screen(brightness);
      screen.window.resize(720, 700);
      auto* column = new QVBoxLayout(&screen.window);
      auto* card = new wt::AiChatCard(screen.card_parts(), &screen.window);
      column->addWidget(card);
      column->addStretch(1);
      // The phases build on each other: "during" starts a scan and polls once at 300 MB of 1.5 GB,
      // and "after" does the same and then answers it.
      if (std::string(phase) != "before") {
        card->run();
        screen.scans->progress_now = {300 * 1'048'576LL, 1'610'612'736};
        screen.timers.advance(std::chrono::milliseconds(500));
      }
      if (std::string(phase) == "after") screen.scans->answers.settle(std::optional(scan_result(1, 9)));
      screen.window.show();
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(30));
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, std::string("ai_chat_card_") + phase + suffix));
    }
  }
}

}  // namespace watchtower_views_test
