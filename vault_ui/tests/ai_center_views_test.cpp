// The AI centre and its logs offscreen: the tabs by card and segment, the
// shared rows, the "All" link at 20 and 21 entries, the statistic icons,
// the temporary grants section, the remote rows, and the screenshots of
// the three tabs, a log page and both log dialogs.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/ai/ai_center_page.hpp"
#include "vault_ui/ai/ai_log_views.hpp"
#include "vault_ui/ai/ai_temp_grants_section.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace ai_center_views_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace models = app_core::models;
namespace state = app_core::state;
namespace ai = vault_ui::ai;

// The fake clock starts here and the log entries count back from it, so their ages do not depend
// on the day the test runs.
constexpr std::int64_t now = 1'700'000'000'000;

// Answers from public fields that a test fills. A provider that has already read them keeps its
// result, so a later change to log or grants has to be followed by invalidating that provider in
// the scope.
class Vault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  void seed(std::vector<models::VaultItemPtr> items) { publish(models::make_item_list(std::move(items))); }
  core::Task<std::vector<models::AiAccessEntry>> ai_access_log() override {
    return app_core::async::ready_future<std::vector<models::AiAccessEntry>, core::ServiceError>(log);
  }
  core::Task<std::vector<models::AiTempGrant>> ai_temp_grants() override {
    return app_core::async::ready_future<std::vector<models::AiTempGrant>, core::ServiceError>(grants);
  }
  // Takes the grant out of the list, so a section that reads again finds it gone. The client is
  // ignored: two grants on one item would both go.
  core::Task<void> revoke_ai_temp_grant(const std::string& item_id, const std::string&) override {
    std::erase_if(grants, [&](const models::AiTempGrant& g) { return g.item_id == item_id; });
    return core::done_task();
  }
  std::vector<models::AiAccessEntry> log;
  std::vector<models::AiTempGrant> grants;
};

class History final : public core::NoopRemoteApprovalService {
 public:
  core::Task<std::vector<core::RemoteApprovalRecord>> history() override {
    return app_core::async::ready_future<std::vector<core::RemoteApprovalRecord>, core::ServiceError>(records);
  }
  std::vector<core::RemoteApprovalRecord> records;
};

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

// The items made here are open to AI, so the seeded ones appear in the shared list; a host is set
// for logins alone.
models::VaultItemPtr item(std::string id, std::string title, std::int64_t updated, models::ItemKind kind,
                          bool use_only = false) {
  models::VaultItem v;
  v.id = std::move(id);
  v.title = std::move(title);
  v.kind = kind;
  v.updated_at = updated;
  v.ai_readable = true;
  v.ai_use_only = use_only;
  if (kind == models::ItemKind::Login) v.host = "github.com";
  return models::share(v);
}

// The request is the same throughout; tests vary the status, delivery, time and summary. A status
// can carry its minutes, as in "granted:15".
core::RemoteApprovalRecord record(std::string status, bool delivered, std::int64_t at,
                                  std::optional<core::RemoteApprovalSummary> summary = std::nullopt) {
  core::RemoteApprovalRecord r;
  r.result = std::move(status);
  r.delivered = delivered;
  r.at_ms = at;
  r.request.client = "claude-code";
  r.request.verified = true;
  r.request.kind = "get";
  r.request.selector = "GitHub";
  r.request.field = "password";
  r.request.version = 2;
  r.summary = std::move(summary);
  return r;
}

// Being a base class, it has the application running before Screen's window member is built, which
// Qt requires.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Screen : WidgetApp {
  explicit Screen(ds::Brightness brightness = ds::Brightness::light, core::AppLocale locale = core::AppLocale::En) {
    ds::testing::ensure_widget_application();
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    // The update times differ by a few milliseconds to fix the order: newest first gives b (-5), a
    // (-10), c (-20). Item b is the use-only one.
    vault->seed({item("a", "GitHub", now - 10, models::ItemKind::Login),
                 item("b", "AWS root token", now - 5, models::ItemKind::ApiToken, true),
                 item("c", "Prod database", now - 20, models::ItemKind::Database)});
    // The fakes go in as overrides when the scope is built, so a page that looks up a service
    // through the scope gets the objects the test still holds and can change.
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        app_core::state::override_value(app_core::services::favicon_service_provider,
                                        app_core::testing::unknown_site_icons()),
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
        state::override_value(core::remote_approval_service_provider,
                              std::shared_ptr<core::RemoteApprovalService>(history)),
    });
    // Comes after the overrides, because it is given nothing but the scope and has to reach the
    // fake vault through it.
    core::bind_item_list(*scope);
    scope->set(core::locale_provider, locale);
  }
  ai::AiCenterPageParts parts() {
    return {.scope = scope.get(),
            .timers = nullptr,
            .toasts = &toasts,
            .scale = ds::Scale(),
            .confirm = {},
            .tour = nullptr};
  }
  // Entry i is i + 1 hours old, so the log is newest first and 24 entries reach back one day.
  // Entry 0 is claude-code with "ask" on "a" and no field, entry 1 is codex with "get" on the
  // password of "b", and entry 2 names "gone", which no seeded item has.
  void reads(int count) {
    vault->log.clear();
    for (int i = 0; i < count; ++i)
      vault->log.push_back({.at = now - (i + 1) * 3'600'000LL,
                            .client = i % 2 ? "codex" : "claude-code",
                            .item_id = i % 3 == 0 ? "a" : (i % 3 == 1 ? "b" : "gone"),
                            .action = i % 4 == 0 ? "ask" : "get",
                            .field = i % 2 ? std::optional<std::string>("password") : std::nullopt});
    // The log changed without the provider knowing, so its kept result is dropped. The predicate
    // below is never true, so events run for the full 10 ms, which gives the new read time to
    // arrive.
    scope->invalidate(core::ai_access_log_provider);
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(10));
  }

  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now))};
  std::shared_ptr<Vault> vault = std::make_shared<Vault>(clock);
  std::shared_ptr<History> history = std::make_shared<History>();
  Toasts toasts;
  QWidget window;
  std::unique_ptr<state::Scope> scope;
};

TEST(AiCenterView, TabsByCardAndSegment) {
  Screen screen;
  // A stack object with screen.window as its parent: declared after screen, it is destroyed first
  // and leaves its parent's child list. In the other order the window would delete an object that
  // is not on the heap.
  ai::AiCenterPage page(screen.parts(), &screen.window);
  EXPECT_EQ(page.tab(), ai::AiTab::Granted);
  auto* reads_card = page.findChild<ds::StatCard*>("ai_stat_reads");
  ASSERT_NE(reads_card, nullptr);
  QTest::mouseClick(reads_card, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(page.tab(), ai::AiTab::Reads);
  page.select(ai::AiTab::Remote);
  EXPECT_EQ(page.tab(), ai::AiTab::Remote);
}

TEST(AiCenterView, SharedRowsWithTheMutedSubtitle) {
  Screen screen;
  screen.reads(1);  // one entry, for "a"
  ai::AiCenterPage page(screen.parts(), &screen.window);
  const auto rows = page.tab_content()->findChildren<QWidget*>("ai_grant_row");
  ASSERT_EQ(rows.size(), 3);
  // The one entry belongs to "a", which leaves b and c muted. findChild compares whole names, so
  // "ai_grant_subtitle" below does not match the muted labels.
  EXPECT_EQ(page.tab_content()->findChildren<QLabel*>("ai_grant_subtitle_muted").size(), 2);
  auto* read = page.tab_content()->findChild<QLabel*>("ai_grant_subtitle");
  ASSERT_NE(read, nullptr);
  // One hour is the age of entry 0 in reads(); the client id claude-code appears under a display
  // name.
  EXPECT_EQ(read->text().toStdString(), "Use & view · Last: Claude Code · 1 h ago");
}

// The 21st entry brings the link, not another row: the label says 21 while the list still holds
// 20.
TEST(AiCenterView, AllLinkAtTwentyAndTwentyOneEntries) {
  Screen screen;
  screen.reads(20);
  ai::AiCenterPage page(screen.parts(), &screen.window);
  page.select(ai::AiTab::Reads);
  EXPECT_TRUE(page.more_link().isEmpty());
  screen.reads(21);
  QCoreApplication::processEvents();
  page.select(ai::AiTab::Reads);
  EXPECT_EQ(page.more_link().toStdString(), "All 21");
  // A static_cast keeps null as null, so the assertion below still catches a missing list. The
  // type itself rests on the object name alone, so another widget under that name would be
  // misread.
  auto* list = static_cast<ai::AiAccessList*>(page.tab_content()->findChild<QWidget*>("ai_access_list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows(), 20);
}

TEST(AiCenterView, StatIconsGoWhenTheChineseAiStopsFitting) {
  Screen screen(ds::Brightness::light, core::AppLocale::Zh);
  ai::AiCenterPage page(screen.parts(), &screen.window);
  screen.window.resize(900, 700);
  // Qt holds back the resize event of a hidden widget, so the window is shown before the widths
  // are tried. The page was created before this call and becomes visible with its parent.
  screen.window.show();
  const double ai_width = ai::stat_label_width("AI", 1.0);
  // The label is measured at run time because its width depends on the font. If it were 14, the
  // edge would be (14 + 46) * 3 + 24 + 32 = 236: at 237 the icons must show, at 234 they must be
  // gone. The gap leaves room for rounding.
  const int edge = static_cast<int>(std::ceil((ai_width + 46) * 3 + 24 + 32));
  page.resize(edge + 1, 600);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(page.stat_icons_shown());
  page.resize(edge - 2, 600);
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(page.stat_icons_shown());
}

TEST(AiTempGrantsView, NoRoomWhenEmptyAndTakeBackReadsAgain) {
  Screen screen;
  ai::AiTempGrantsSection empty(*screen.scope, &screen.toasts, {16, 0}, ds::Scale(), &screen.window);
  // Waits the full 10 ms, so the zero height is that of a section that has had time to read, not
  // of one still loading.
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(10));
  EXPECT_EQ(empty.height(), 0);
  EXPECT_EQ(empty.rows(), 0);
  screen.vault->grants = {{"a", "claude-code", true}};
  screen.scope->invalidate(core::ai_temp_grants_provider);
  app_core::testing::process_events_until([&] { return empty.rows() == 1; });
  ASSERT_EQ(empty.rows(), 1);
  // No invalidation follows the click: the section has to read the grants again by itself, and the
  // row goes because the fake has removed the grant.
  empty.take_back_buttons()[0]->click();
  app_core::testing::process_events_until([&] { return empty.rows() == 0; });
  EXPECT_EQ(empty.rows(), 0);
  EXPECT_EQ(screen.toasts.shown, std::vector<std::string>{"Taken back"});
}

// The status line and tone come from the record: an undelivered pending request is a warning, and
// "granted:5" yields the 5 min. The summary's list gives the number read. With an empty list
// toggle() leaves the row closed, as there is nothing to unfold; with two entries a click opens
// it.
TEST(RemoteRowView, StatusToneAndExpansion) {
  Screen screen;
  const ai::LogViewContext context{&app_core::l10n::AppLocalizations::en(), ds::Scale(), now};
  ai::RemoteRow waiting(record("pending", false, now), context, &screen.window);
  EXPECT_EQ(waiting.status_line().toStdString(), "Waiting · notification not delivered");
  EXPECT_EQ(waiting.tone(), ai::RemoteTone::Warning);
  ai::RemoteRow none_read(record("granted:5", true, now, core::RemoteApprovalSummary{"c", {}, "once"}), context,
                          &screen.window);
  EXPECT_EQ(none_read.status_line().toStdString(), "Phone allowed 5 min · read 0");
  none_read.toggle();
  EXPECT_FALSE(none_read.expanded());
  ai::RemoteRow two(
      record("granted:15", true, now, core::RemoteApprovalSummary{"c", {"GitHub · password", "AWS"}, "x"}), context,
      &screen.window);
  QTest::mouseClick(&two, Qt::LeftButton);
  EXPECT_TRUE(two.expanded());
}

TEST(AiLogViews, TheFullRemoteLogListsAtMostAThousand) {
  Screen screen;
  // Five more than the limit, so a list that ignored it would show 1005 rows. The section built
  // below is owned by the window passed as its parent.
  std::vector<core::RemoteApprovalRecord> many(1005, record("answered", true, now));
  auto* section = ai::remote_section(many, ai::remote_log_row_limit,
                                     {&app_core::l10n::AppLocalizations::en(), ds::Scale(), now}, &screen.window);
  EXPECT_EQ(section->findChildren<QWidget*>("remote_row").size(), 1000);
}

TEST(AiLogViews, ABuildWithoutTheServiceSaysRequestsCannotReachThePhone) {
  for (const bool relay : {false, true}) {
    SCOPED_TRACE(relay ? "with the service" : "without the service");
    Screen screen;
    ai::LogViewContext context{&app_core::l10n::AppLocalizations::en(), ds::Scale(), now};
    // The default follows the build, so the flag is set here to cover both cases in any build.
    context.relay_available = relay;
    auto* section = ai::remote_section({}, ai::remote_log_row_limit, context, &screen.window);
    auto* notice = section->findChild<QWidget*>("no_relay_notice");
    EXPECT_EQ(notice != nullptr, !relay);
    // The empty list still says there is nothing yet.
    EXPECT_NE(section->findChild<QLabel*>("ai_empty_line"), nullptr);
  }
  // The page of the running build follows its own build setting.
  EXPECT_EQ(ai::LogViewContext{}.relay_available, !vault_ui::settings::service_api_base_url().empty());
}

// Twelve pictures: for both themes the three tabs, the log page and the two dialogs. A new Screen
// for each tab keeps provider results and the layout of one picture out of the next.
TEST(AiCenterViews, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string suffix = brightness == ds::Brightness::light ? "_light" : "_dark";
    for (auto tab : {ai::AiTab::Granted, ai::AiTab::Reads, ai::AiTab::Remote}) {
      Screen screen(brightness);
      screen.reads(24);
      screen.vault->grants = {{"c", "codex", false}, {"gone", "", true}};
      // Grants and history are filled before the page is built, so its first read finds them and
      // no invalidation is needed.
      screen.history->records = {
          record("pending", false, now - 60'000),
          record("granted:15", true, now - 3'600'000, core::RemoteApprovalSummary{"c", {"GitHub · password"}, "x"}),
          record("mine:received", true, now - 9 * 60'000), record("denied", true, now - 86'400'000)};
      screen.window.resize(760, 900);
      auto* column = new QVBoxLayout(&screen.window);
      column->setContentsMargins(0, 0, 0, 0);
      auto* page = new ai::AiCenterPage(screen.parts(), &screen.window);
      column->addWidget(page);
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
      page->select(tab);
      screen.window.show();
      // Exposure and the pending events come before the grab, so that the picture shows the
      // laid-out page.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
      ASSERT_TRUE(app_core::testing::process_pending_events());
      const char* name = tab == ai::AiTab::Granted ? "granted" : tab == ai::AiTab::Reads ? "reads" : "remote";
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, std::string("ai_center_") + name + suffix));
    }
    {
      Screen screen(brightness);
      screen.reads(6);
      screen.window.resize(480, 600);
      auto* column = new QVBoxLayout(&screen.window);
      column->setContentsMargins(0, 0, 0, 0);
      column->addWidget(ai::make_ai_access_log_page(*screen.scope, std::nullopt, ds::Scale()));
      screen.window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
      ASSERT_TRUE(app_core::testing::process_pending_events());
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, "ai_access_log_page" + suffix));
      ai::show_ai_access_log_dialog(screen.window, *screen.scope);
      QDialog* dialog = nullptr;
      // The predicate also assigns dialog, so once the wait succeeds it points to the visible
      // dialog grabbed below.
      ASSERT_TRUE(app_core::testing::process_events_until([&] {
        dialog = screen.window.findChild<QDialog*>("ai_log_dialog");
        return dialog != nullptr && dialog->isVisible();
      }));
      ASSERT_TRUE(app_core::testing::process_pending_events());
      ASSERT_TRUE(ds::testing::grab_to_png(*dialog, "ai_access_log_dialog" + suffix));
      dialog->findChild<ds::ZelviButton*>("ai_log_dialog_close")->click();
      // Closed, it deletes itself: the next dialog is not mistaken for it.
      ASSERT_TRUE(app_core::testing::process_events_until([&] {
        // Deferred deletes are sent explicitly, since processing events outside a running event
        // loop may leave them queued and the search would go on finding the old dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen.window.findChild<QDialog*>("ai_log_dialog") == nullptr;
      }));
      screen.history->records = {record("answered", true, now - 120'000), record("expired", true, now - 7'200'000)};
      ai::show_remote_approval_log_dialog(screen.window, *screen.scope);
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(30));
      // Both log dialogs carry the same object name, so this search depends on the first one being
      // gone by now.
      dialog = screen.window.findChild<QDialog*>("ai_log_dialog");
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(ds::testing::grab_to_png(*dialog, "ai_remote_log_dialog" + suffix));
      dialog->close();
    }
  }
}

}  // namespace ai_center_views_test
