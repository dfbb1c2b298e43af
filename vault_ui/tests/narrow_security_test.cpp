// The narrow security page: its texts (scan age, score words, counters,
// recommendations, the AI row), the findings sheet's items, and the page
// offscreen against a scripted report service: Rescan while busy, the
// breach explanation only the first time, placeholder, error and retry,
// and screenshots of each state.
#include <gtest/gtest.h>

#include <deque>

#include <QLabel>
#include <QTest>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/mobile/narrow_security_model.hpp"
#include "vault_ui/mobile/narrow_security_page.hpp"

namespace narrow_security_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace models = app_core::models;
namespace state = app_core::state;
namespace mobile = vault_ui::mobile;
using Kind = core::WatchtowerFindingKind;
using app_core::l10n::AppLocalizations;

// Every test takes this instant, in milliseconds since the epoch, as the present. The fixture's
// clock starts here and report() places its scan 5 seconds earlier by default, so the age texts
// come out the same on each run.
constexpr std::int64_t now_ms = 1'700'000'000'000;

// Starts from the empty report and sets three fields, so a test that needs counters or findings
// must fill them in itself. Passing 0 as the scan time stands for a vault that was never scanned.
core::WatchtowerReport report(std::int64_t score, std::int64_t issues, std::int64_t scanned = now_ms - 5'000) {
  auto r = core::WatchtowerReport::empty();
  r.scanned_at = QDateTime::fromMSecsSinceEpoch(scanned);
  r.score = score;
  r.issue_count = issues;
  return r;
}

// The id is not checked against any vault, which lets tests name an item that no longer exists,
// such as "gone". Only a finding that is not expired gets a count, here 5; an expired one keeps
// the default.
core::WatchtowerFinding finding(std::string id, Kind kind, bool expired = false) {
  core::WatchtowerFinding f;
  f.item_id = std::move(id);
  f.kind = kind;
  f.title = "x";
  f.expired = expired;
  if (!expired) f.count = 5;
  return f;
}

// Each scan stays pending until the test answers it, so a test can look at the page while it is
// busy and then choose a report or an error as the outcome.
class ScriptedReports final : public core::WatchtowerService {
 public:
  // New promises join the back of the queue while settle() answers the front one, so scans are
  // answered in the order they were asked for.
  core::Task<core::WatchtowerReport> scan(bool) override {
    promises.emplace_back();
    return promises.back().future();
  }
  // Needs at least one pending scan, because front() on an empty deque is undefined. The promise
  // leaves the queue before it completes, so code that reacts by scanning again finds only
  // unanswered scans there.
  void settle(core::Task<core::WatchtowerReport>::Result result) {
    auto p = std::move(promises.front());
    promises.pop_front();
    p.complete(std::move(result));
  }
  std::deque<app_core::async::Promise<core::WatchtowerReport, core::ServiceError>> promises;
};

class Vault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  // Takes the items by value and moves each into a shared pointer, then publishes them as one
  // list. The caller's own copies stay as they were.
  void seed(std::vector<models::VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
  // Expiry is read straight from the flag, so a test marks an item as expired without working out
  // dates against the clock.
  bool is_expired(const models::VaultItem& item) const override { return item.flags.expired; }
};

models::VaultItem item(std::string id, std::string title) {
  models::VaultItem i;
  i.id = std::move(id);
  i.title = std::move(title);
  return i;
}

// A base class is constructed before the members of the class derived from it. Fixture holds a
// QWidget member, and Qt needs the application object to exist before any widget is built.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// Seeds four items: "a" is readable by AI, "b" and "c" are expired, and "t" is readable by AI but
// in the trash. The expected counts and orders in the tests below rest on this set.
struct Fixture : WidgetApp {
  explicit Fixture(ds::Brightness brightness = ds::Brightness::light) {
    ds::testing::ensure_widget_application();
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    auto a = item("a", "GitHub");
    a.ai_readable = true;
    auto b = item("b", "Passport");
    b.flags.expired = true;
    auto c = item("c", "Gym card");
    c.flags.expired = true;
    auto trashed = item("t", "Old");
    trashed.ai_readable = true;
    trashed.deleted_at = 1;
    vault->seed({a, b, c, trashed});
    // The controller is given as a build function and not as a value because it needs the scope
    // itself. While this expression runs the member is still null, so the lambda may only run
    // after the assignment, when something first reads the provider.
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
        state::override_value(core::watchtower_service_provider, std::shared_ptr<core::WatchtowerService>(reports)),
        state::override_build(core::watchtower_controller_provider,
                              [this](state::Watch&) { return std::make_shared<core::WatchtowerController>(*scope); }),
    });
    core::bind_item_list(*scope);
    // The page tests compare English strings, so the language is fixed here and not left to the
    // machine's settings.
    scope->set(core::locale_provider, core::AppLocale::En);
    window.resize(390, 844);
  }
  // Members are destroyed in reverse order, so the report service would outlive the scope and the
  // window. Dropping the unanswered promises first means they go while everything waiting on them
  // still exists.
  ~Fixture() { reports->promises.clear(); }

  // Hands out a raw scope pointer, the address of the timers and lambdas that capture the fixture.
  // The fixture must therefore outlive the page, which the tests ensure by declaring it first. The
  // explain lambda reads explain_answer when it is called, so a test can change the answer between
  // two toggles.
  mobile::NarrowSecurityParts parts() {
    return {.scope = scope.get(),
            .timers = &timers,
            .toasts = nullptr,
            .scale = ds::Scale(),
            .explain =
                [this](const std::string& title, const std::string&, const std::string&) {
                  explained.push_back(title);
                  return app_core::async::ready_future<bool, core::ServiceError>(explain_answer);
                },
            .push = [this](const std::string& location) { pushed.push_back(location); },
            .open_item = {}};
  }
  void settle(core::Task<core::WatchtowerReport>::Result r) {
    reports->settle(std::move(r));
    // The condition is never true, so this pumps events for the full 20 ms and lets queued updates
    // reach the widgets before the test looks at them.
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // The timers and the vault are both constructed from this clock, and members are initialised in
  // the order they are declared, so it has to stay above them.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<Vault> vault = std::make_shared<Vault>(clock);
  std::shared_ptr<ScriptedReports> reports = std::make_shared<ScriptedReports>();
  std::vector<std::string> explained;
  std::vector<std::string> pushed;
  bool explain_answer = true;
  QWidget window;
  // Declared last so that it is destroyed first, while the window, timers and vault are still
  // there.
  std::unique_ptr<state::Scope> scope;
};

// The ages sit at the edges of each unit: 59 seconds is still "just now", 59 minutes and 23 hours
// are the last whole values of their units, and 24 hours (86,400,000 ms) is the first to be told
// in days.
TEST(NarrowSecurityTexts, ScanAgeAndStatus) {
  const auto& en = AppLocalizations::en();
  const struct {
    std::int64_t ago;
    const char* text;
  } cases[] = {{59'000, "Last scan: just now"},
               {59 * 60'000, "Last scan: 59 min ago"},
               {23 * 3'600'000LL, "Last scan: 23 h ago"},
               {24 * 3'600'000LL, "Last scan: 1 d ago"}};
  for (const auto& c : cases) {
    const auto r = report(90, 0, now_ms - c.ago);
    EXPECT_EQ(mobile::narrow_security_status(en, &r, false, now_ms), c.text) << c.ago;
  }
  // Three cases without an age: a scan time of 0 reads as not scanned, a null report as a scan
  // still under way, and a running breach check takes precedence over the "Not scanned yet" text.
  const auto none = report(100, 0, 0);
  EXPECT_EQ(mobile::narrow_security_status(en, &none, false, now_ms), "Not scanned yet");
  EXPECT_EQ(mobile::narrow_security_status(en, nullptr, false, now_ms), "Scanning…");
  EXPECT_EQ(mobile::narrow_security_status(en, &none, true, now_ms), "Checking breach records online…");
}

TEST(NarrowSecurityTexts, ScoreWords) {
  const auto& en = AppLocalizations::en();
  // The scores stand on both sides of each change of wording, at 50, 70 and 90. The issue count of
  // 3 matters, since with no issues the words no longer depend on the score.
  const std::pair<std::int64_t, const char*> cases[] = {{49, "High risk"},       {50, "Needs attention"},
                                                        {69, "Needs attention"}, {70, "Looking good"},
                                                        {89, "Looking good"},    {90, "Excellent"}};
  for (const auto& [score, words] : cases) EXPECT_EQ(mobile::narrow_score_summary(en, score, 3), words) << score;
  // With zero issues even a score of 0 reads "All clear".
  for (std::int64_t score : {0, 49, 90}) EXPECT_EQ(mobile::narrow_score_summary(en, score, 0), "All clear");
  EXPECT_EQ(mobile::narrow_score_detail(en, 0), "No pending issues right now.");
  EXPECT_EQ(mobile::narrow_score_detail(en, 1), "Resolving 1 pending issue will raise the score.");
  EXPECT_EQ(mobile::narrow_score_detail(en, 4), "Resolving 4 pending issues will raise the score.");
  EXPECT_EQ(mobile::narrow_score_detail(AppLocalizations::zh(), 4), "修复 4 个待处理问题可让评分更高。");
  // The colour tone has limits of its own, apart from those of the words: 59 lies among the "Needs
  // attention" scores but has the danger tone, and 60 has the warning tone.
  EXPECT_EQ(mobile::narrow_score_tone(59), mobile::NarrowScoreTone::danger);
  EXPECT_EQ(mobile::narrow_score_tone(60), mobile::NarrowScoreTone::warning);
  EXPECT_EQ(mobile::narrow_score_tone(80), mobile::NarrowScoreTone::success);
}

TEST(NarrowSecurityTexts, CountersAndRecommendations) {
  const auto& en = AppLocalizations::en();
  auto r = report(55, 5);
  // Counter numbers come from counts, while the number already expired comes from the findings.
  // Both are filled here because neither is derived from the other.
  r.counts = {{Kind::PwnedPassword, 2}, {Kind::ReusedPassword, 1}, {Kind::ExpiringSoon, 3}};
  r.findings = {finding("a", Kind::ExpiringSoon), finding("b", Kind::ExpiringSoon, true),
                finding("c", Kind::ExpiringSoon, true)};
  const auto counters = mobile::narrow_counters(en, r);
  // All five counters are returned even when some are zero; a zero only makes a counter impossible
  // to tap, as the weak one shows.
  ASSERT_EQ(counters.size(), 5u);
  EXPECT_EQ(counters[0].label, "Breached");
  EXPECT_TRUE(counters[0].tappable());
  EXPECT_FALSE(counters[1].tappable());  // weak: 0
  // Two of the three findings, "b" and "c", carry the expired flag, so the line says 2 although
  // the counter itself stands at 3.
  EXPECT_EQ(counters[4].second_line, "2 already expired");
  const auto recs = mobile::narrow_recommendations(en, r);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].title, "Change 2 breached passwords");
  EXPECT_EQ(recs[1].title, "Update 1 reused passwords");
  EXPECT_EQ(recs[2], (mobile::NarrowRecommendation{mobile::RecommendationTone::danger, "Expiring soon",
                                                   "2 already expired — handle those first"}));
  // The counts still hold 3 expiring items, so the recommendation remains, but with no expired
  // finding left its text falls back to the general wording.
  r.findings.clear();
  EXPECT_EQ(mobile::narrow_recommendations(en, r)[2].text, "Expiring or expired");
  const auto clear = mobile::narrow_recommendations(en, report(100, 0));
  ASSERT_EQ(clear.size(), 1u);
  EXPECT_EQ(clear[0].title, "All clear");
  for (const auto& counter : mobile::narrow_counters(en, report(100, 0))) EXPECT_FALSE(counter.tappable());
  // Weak passwords alone: a counter, no recommendation, and not "All clear".
  auto weak = report(80, 1);
  weak.counts = {{Kind::WeakPassword, 1}};
  EXPECT_TRUE(mobile::narrow_recommendations(en, weak).empty());
}

TEST(NarrowSecurityTexts, TheAiRowSaysThisComputer) {
  EXPECT_EQ(mobile::ai_row_line(AppLocalizations::en(), 1), "1 item shared with AI assistants on this computer");
  EXPECT_EQ(mobile::ai_row_line(AppLocalizations::en(), 3), "3 items shared with AI assistants on this computer");
  EXPECT_EQ(mobile::ai_row_line(AppLocalizations::zh(), 3), "3 个条目已开放给本机上的 AI 助手");
  Fixture f;
  EXPECT_EQ(mobile::ai_open_item_count(*f.vault), 1);  // the trashed one is not counted
}

TEST(NarrowSecurityTexts, FindingsSheetItemsExpiredFirstOnceAndOnlyListed) {
  Fixture f;
  auto r = report(70, 4);
  // Asked for ExpiringSoon, the list drops the weak-password finding by kind, the second "a" as a
  // duplicate and "gone" because the vault has no such item. The expired "b" and "c" then move
  // ahead of "a" and keep their order, which gives b, c, a.
  r.findings = {finding("a", Kind::ExpiringSoon),       finding("b", Kind::ExpiringSoon, true),
                finding("a", Kind::ExpiringSoon),       finding("gone", Kind::ExpiringSoon),
                finding("c", Kind::ExpiringSoon, true), finding("a", Kind::WeakPassword)};
  std::vector<std::string> ids;
  for (const auto& i : mobile::findings_sheet_items(r, Kind::ExpiringSoon, *f.vault)) ids.push_back(i->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(mobile::findings_sheet_items(r, Kind::PwnedPassword, *f.vault).empty());
}

TEST(NarrowSecurityPage, SkeletonReportRescanWhileBusyErrorAndRetry) {
  Fixture f;
  // Constructing the page is enough to start a scan: the first settle() below answers a promise
  // that no click asked for.
  mobile::NarrowSecurityPage page(f.parts(), &f.window);
  EXPECT_EQ(page.area(), mobile::NarrowSecurityPage::Area::Skeleton);
  EXPECT_EQ(page.status_text().toStdString(), "Scanning…");
  EXPECT_FALSE(page.rescan_button()->isEnabled());
  f.settle(report(89, 2));
  EXPECT_EQ(page.area(), mobile::NarrowSecurityPage::Area::Report);
  EXPECT_EQ(page.score_summary_text().toStdString(), "Looking good");
  EXPECT_EQ(page.status_text().toStdString(), "Last scan: just now");
  EXPECT_TRUE(page.rescan_button()->isEnabled());
  EXPECT_EQ(page.ai_row_text().toStdString(), "1 item shared with AI assistants on this computer");
  // The breach check running also counts as busy.
  f.scope->set(core::watchtower_hibp_running_provider, true);
  EXPECT_FALSE(page.rescan_button()->isEnabled());
  EXPECT_EQ(page.status_text().toStdString(), "Checking breach records online…");
  f.scope->set(core::watchtower_hibp_running_provider, false);
  page.rescan_button()->click();
  EXPECT_EQ(page.area(), mobile::NarrowSecurityPage::Area::Report);  // the earlier report stays
  EXPECT_FALSE(page.rescan_button()->isEnabled());
  // An error takes the place of the report on show, even though the earlier one was good. This
  // answers the scan started by the Rescan click.
  f.settle(std::unexpected(core::ServiceError{"boom"}));
  EXPECT_EQ(page.area(), mobile::NarrowSecurityPage::Area::Error);
  EXPECT_EQ(page.status_text().toStdString(), "Scanning…");
  ASSERT_NE(page.retry_button(), nullptr);
  page.retry_button()->click();
  // settle() removed the promises of the first two scans, so the single one left shows that Retry
  // asked for exactly one new scan.
  EXPECT_EQ(f.reports->promises.size(), 1u);
  f.settle(report(100, 0, 0));  // a report with no scan yet
  EXPECT_EQ(page.area(), mobile::NarrowSecurityPage::Area::Skeleton);
  EXPECT_EQ(page.status_text().toStdString(), "Not scanned yet");
}

TEST(NarrowSecurityPage, TheBreachExplanationOnlyTheFirstTime) {
  Fixture f;
  mobile::NarrowSecurityPage page(f.parts(), &f.window);
  f.settle(report(90, 1));
  // Declining must change neither setting. If the explanation were marked as shown here, the next
  // attempt would switch the check on without consent.
  f.explain_answer = false;
  page.toggle_breach(true);
  EXPECT_FALSE(f.scope->read(core::hibp_enabled_provider));
  EXPECT_FALSE(f.scope->read(core::hibp_explainer_shown_provider));
  f.explain_answer = true;
  page.toggle_breach(true);
  EXPECT_TRUE(f.scope->read(core::hibp_enabled_provider));
  page.toggle_breach(false);
  EXPECT_FALSE(f.scope->read(core::hibp_enabled_provider));
  page.toggle_breach(true);
  EXPECT_TRUE(f.scope->read(core::hibp_enabled_provider));
  // The check was switched on three times but explained twice: once declined, once accepted, and
  // not again after that. Switching it off does not ask.
  EXPECT_EQ(f.explained.size(), 2u);
  EXPECT_EQ(f.explained[0], "Check for breached passwords");
}

TEST(NarrowSecurityPage, CountersOpenTheSheetAndARowOpensTheEditor) {
  Fixture f;
  f.window.show();
  mobile::NarrowSecurityPage page(f.parts(), &f.window);
  page.resize(f.window.size());
  auto r = report(60, 3);
  r.counts = {{Kind::ExpiringSoon, 2}, {Kind::PwnedPassword, 1}};
  // "a" and "b" exist in the fixture's vault and "gone" does not, so the breached counter says 1
  // while its sheet would have no rows.
  r.findings = {finding("a", Kind::ExpiringSoon), finding("b", Kind::ExpiringSoon, true),
                finding("gone", Kind::PwnedPassword)};
  f.settle(r);
  ASSERT_EQ(page.counters().size(), 5u);
  // Breached: its only item is gone, so no sheet opens.
  EXPECT_FALSE(page.show_findings(Kind::PwnedPassword, "Breached"));
  EXPECT_TRUE(mobile::open_sheet_routes(page).empty());
  EXPECT_TRUE(page.show_findings(Kind::ExpiringSoon, "Expiring soon"));
  const auto routes = mobile::open_sheet_routes(page);
  ASSERT_EQ(routes.size(), 1u);
  auto rows = routes[0]->findChildren<QWidget*>("finding_item");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->accessibleName().toStdString(), "Passport");  // expired first
  // One click must do two things for the same item: select it in the scope and push its edit
  // route. Row 0 is "b", the expired item, although the report lists "a" first.
  QTest::mouseClick(rows[0], Qt::LeftButton);
  EXPECT_EQ(f.scope->read(core::selected_item_id_provider), std::optional<std::string>("b"));
  ASSERT_EQ(f.pushed.size(), 1u);
  EXPECT_EQ(f.pushed[0], "/item/b/edit");
}

TEST(NarrowSecurityScreens, DataSkeletonAndError) {
  // Each theme gets a fresh fixture, and one page is then taken through its states in order. The
  // first picture is taken before any scan is answered, which is what leaves the skeleton on show.
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string suffix = brightness == ds::Brightness::light ? "light" : "dark";
    Fixture f(brightness);
    mobile::NarrowSecurityPage page(f.parts(), &f.window);
    page.resize(f.window.size());
    f.window.show();
    ASSERT_TRUE(ds::testing::grab_to_png(f.window, "narrow_security_skeleton_" + suffix).has_value());
    auto r = report(72, 4);
    r.counts = {{Kind::PwnedPassword, 1}, {Kind::WeakPassword, 2}, {Kind::ExpiringSoon, 1}};
    r.findings = {finding("b", Kind::ExpiringSoon, true)};
    r.breach_check_incomplete = true;
    f.settle(r);
    ASSERT_TRUE(ds::testing::grab_to_png(f.window, "narrow_security_data_" + suffix).has_value());
    (*f.scope->read(core::watchtower_controller_provider))->rescan();
    // The first settle() emptied the queue, so the rescan just before this line is needed to
    // provide a promise that can fail.
    f.settle(std::unexpected(core::ServiceError{"The core did not answer"}));
    ASSERT_TRUE(ds::testing::grab_to_png(f.window, "narrow_security_error_" + suffix).has_value());
  }
}

}  // namespace narrow_security_test
