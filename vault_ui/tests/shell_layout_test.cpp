// The shell's layout pieces: the window's layout mode, the list-and-detail
// scaffold with and without a fold, the vault switch with its steps and
// invalidations, the shell's start (LAN server, folder watch), and the
// section label and labelled input in screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/auto_sync.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "vault_ui/shell/activate_vault.hpp"
#include "vault_ui/shell/adaptive_scaffold.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/shell/main_shell_start.hpp"
#include "vault_ui/shell/section_label.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/tests/shell_support.hpp"

namespace vault_ui::shell {
namespace shell_layout_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace state = app_core::state;
using shell_support::FakeVaultInfo;
using shell_support::RecordingVaultService;
using shell_support::ScriptedSync;

// Runs five rounds because handling one event can post another, such as a resize that asks for a
// new layout. It doesn't wait for anything: a result that may arrive later needs QTest::qWaitFor,
// as in the vault and shell start tests.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The LAN calls, without the status reads (automatic sync reads it too).
std::vector<std::string> lan_calls(const std::vector<std::string>& calls) {
  // Order and duplicates are kept, so a test can compare the whole sequence. With "status",
  // "start_lan_server:none", "status" the result is just "start_lan_server:none".
  std::vector<std::string> kept;
  for (const auto& call : calls)
    if (call != "status") kept.push_back(call);
  return kept;
}

// Pins both sides of each limit. By width, 787.9 is still mobile, 788 is tablet, 959.9 is still
// tablet and 960 is desktop. Height can overrule width: 1200 x 480 is mobile although 1200 alone
// would be desktop, while 500 high is enough.
TEST(LayoutMode, ByTheLogicalSizeOfTheWindow) {
  struct Case {
    double width;
    double height;
    LayoutMode mode;
  };
  const Case cases[] = {{1200, 480, LayoutMode::mobile}, {959.9, 700, LayoutMode::tablet},
                        {960, 700, LayoutMode::desktop}, {787.9, 700, LayoutMode::mobile},
                        {788, 700, LayoutMode::tablet},  {1200, 500, LayoutMode::desktop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(layout_mode_for(QSizeF(c.width, c.height)), c.mode);
  }
}

// The mode comes from the size of the child's window divided by the scale, not from the child,
// which is never resized here. At 1.25 a width of 1200 becomes exactly 960, the lowest desktop
// width, so a single pixel less turns the result into tablet.
TEST(LayoutMode, AZoomedWindowCountsInLogicalPixels) {
  ds::testing::ensure_widget_application();
  QWidget window;
  window.resize(1200, 700);
  QWidget child(&window);
  EXPECT_EQ(layout_mode_of(child, ds::Scale(1.0)), LayoutMode::desktop);
  EXPECT_EQ(layout_mode_of(child, ds::Scale(1.25)), LayoutMode::desktop) << "960 x 560 logical";
  window.resize(1199, 700);
  EXPECT_EQ(layout_mode_of(child, ds::Scale(1.25)), LayoutMode::tablet) << "959.2 logical pixels wide";
  // Puts the width back to 960 logical pixels first, so that the next check changes the height
  // only: 620 / 1.25 = 496, which is under the 500 that still counted as desktop.
  window.resize(1200, 700);
  window.resize(1200, 620);
  EXPECT_EQ(layout_mode_of(child, ds::Scale(1.25)), LayoutMode::mobile) << "496 logical pixels high";
}

// The order of the steps matters, as each check adds one fact to the one before: nothing shown, a
// main window shown, the view's own window sized, and finally a larger dialog shown. The main
// window already has its size at the first check, so it is being shown that makes it count.
TEST(LayoutMode, AViewInNoSizedWindowTakesTheShownMainWindows) {
  ds::testing::ensure_widget_application();
  QWidget main_window;
  main_window.resize(1200, 700);
  QWidget unplaced;  // a page made before its shell places it
  QWidget shell;
  QWidget in_shell(&shell);
  EXPECT_EQ(layout_mode_of(unplaced, ds::Scale(1.0)), LayoutMode::mobile) << "nothing shown: its own default size";
  main_window.show();
  EXPECT_EQ(layout_mode_of(unplaced, ds::Scale(1.0)), LayoutMode::desktop);
  EXPECT_EQ(layout_mode_of(in_shell, ds::Scale(1.0)), LayoutMode::desktop);
  // An explicit resize makes the shell count as sized. From here in_shell follows its own
  // 420-pixel window, although the shown main window is still 1200 wide.
  shell.resize(420, 700);
  EXPECT_EQ(layout_mode_of(in_shell, ds::Scale(1.0)), LayoutMode::mobile) << "a window that was sized has its own";
  QWidget dialog(nullptr, Qt::Dialog);
  dialog.resize(1400, 900);
  dialog.show();
  // Shrinking the main window makes the two candidates disagree: 420 x 700 gives mobile and the
  // dialog's 1400 x 900 would give desktop. The mobile result therefore shows which of them was
  // used.
  main_window.resize(420, 700);
  EXPECT_EQ(layout_mode_of(unplaced, ds::Scale(1.0)), LayoutMode::mobile) << "a dialog is not the main window";
}

// A width under 420 is narrow, 420 to 599 is middle, and from 600 the detail pane appears beside a
// 240-pixel list. A fold replaces that 240 only if at least 200 pixels lie left of it and 280
// right of it; otherwise the plan is the same as with no fold.
TEST(AdaptiveScaffold, PlansByItsOwnWidthAndAUsableFold) {
  struct Case {
    double width;
    // Left and right edge of the fold, measured from the scaffold's left side. For a fold that is
    // used, the left edge becomes the list width and the distance between the edges the gap: 200
    // to 220 gives a list of 200 and a gap of 20.
    std::optional<std::pair<double, double>> fold;
    ScaffoldMode mode;
    bool detail;
    double list;
    double gap;
  };
  const Case cases[] = {
      {419, std::nullopt, ScaffoldMode::narrow, false, 419, 0},
      {420, std::nullopt, ScaffoldMode::middle, false, 420, 0},
      {599, std::nullopt, ScaffoldMode::middle, false, 599, 0},
      {600, std::nullopt, ScaffoldMode::desktop, true, 240, 0},
      {800, std::make_pair(200.0, 220.0), ScaffoldMode::desktop, true, 200, 20},
      {800, std::make_pair(180.0, 200.0), ScaffoldMode::desktop, true, 240, 0},    // fold too far left
      {800, std::make_pair(400.0, 521.0), ScaffoldMode::desktop, true, 240, 0},    // 279 right of it
      {800, std::make_pair(400.0, 520.0), ScaffoldMode::desktop, true, 400, 120},  // exactly 280
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const ScaffoldPlan plan = scaffold_plan(c.width, c.fold);
    EXPECT_EQ(plan.mode, c.mode);
    EXPECT_EQ(plan.shows_detail, c.detail);
    EXPECT_DOUBLE_EQ(plan.list_width, c.list);
    EXPECT_DOUBLE_EQ(plan.gap, c.gap);
  }
}

// Checks the same rules on real widgets. At 599 wide the fold plays no part and the list fills the
// whole width. At 800 the list ends at 200, the 30 pixels of the fold stay empty, and the detail
// starts at 230 with 800 - 230 = 570 pixels.
TEST(AdaptiveScaffold, LaysOutThePanesUnderAPlacedFold) {
  ds::testing::ensure_widget_application();
  auto* list = new QWidget;
  auto* detail = new QWidget;
  auto* scaffold = new AdaptiveScaffold(list, detail);
  ContentFold fold(200, 230, scaffold);
  fold.resize(599, 400);
  fold.show();
  settle();
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(detail->isVisible());
  EXPECT_EQ(list->width(), 599);
  fold.resize(800, 400);
  settle();
  EXPECT_TRUE(detail->isVisible());
  EXPECT_EQ(list->geometry(), QRect(0, 0, 200, 400));
  EXPECT_EQ(detail->geometry(), QRect(230, 0, 570, 400));
  // The checks below follow without settle(), so set_fold() has to lay out the panes before it
  // returns. With the fold ignored, the list goes back to 240 and the detail starts right there,
  // with no gap.
  fold.set_fold(180, 200);
  EXPECT_EQ(list->width(), 240) << "a fold left of 200 is ignored";
  EXPECT_EQ(detail->x(), 240);
  // The lookup starts at a pane inside the scaffold and still finds the fold around it.
  EXPECT_EQ(ContentFold::maybe_of(list), &fold);
  EXPECT_EQ(SideColumn::of(list), nullptr);
  SideColumn column;
  QWidget inside(&column);
  EXPECT_EQ(SideColumn::of(&inside), nullptr) << "every caller gets none";
}

// Runs the shell's code on a real Scope whose services are replaced by fakes. The vault fakes and
// the provider listeners write to the same events_ list, which is what lets a test check the order
// of service calls and provider rebuilds against each other.
class ShellState : public ::testing::Test {
 protected:
  void SetUp() override {
    ds::testing::ensure_widget_application();
    info_->events = &events_;
    vault_->events = &events_;
    info_->vaults = {{"v1", "Personal", false, true}, {"v2", "Work", false, false}};
  }

  // Called from the initializer of scope_, so the services it hands over must already exist while
  // scope_ doesn't yet. The two built overrides therefore capture this and dereference scope_ only
  // when they run. The casts give each provider the interface type it is declared with.
  std::vector<state::Override> overrides() {
    return {
        state::override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info_)),
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault_)),
        state::override_value(core::preferences_service_provider, preferences_),
        state::override_value(core::sync_service_provider, std::shared_ptr<core::SyncService>(sync_)),
        state::override_build(core::watchtower_controller_provider,
                              [this](state::Watch&) { return std::make_shared<core::WatchtowerController>(*scope_); }),
        state::override_build(core::auto_sync_provider, [this](state::Watch&) {
          return std::make_shared<core::AutoSyncCoordinator>(*scope_, timers_, watcher_);
        })};
  }

  // Records each provider's next rebuild, in order.
  void watch_invalidations() {
    // The listeners add plain provider names, while the fakes add the names of their calls, so the
    // two kinds of entry stay distinguishable in events_: "vaultInfo" is a rebuild and "get" is
    // the service call behind it.
    listening_.push_back(scope_->listen(core::vault_list_provider, [this](auto&, auto&) { note("vaultList"); }));
    listening_.push_back(
        scope_->listen(core::current_vault_id_provider, [this](auto&, auto&) { note("currentVaultId"); }));
    listening_.push_back(scope_->listen(core::vault_info_provider, [this](auto&, auto&) { note("vaultInfo"); }));
    listening_.push_back(
        scope_->listen(core::watchtower_report_provider, [this](auto&, auto&) { note("watchtowerReport"); }));
    listening_.push_back(scope_->listen(core::sync_status_provider, [this](auto&, auto&) { note("syncStatus"); }));
    listening_.push_back(scope_->listen(sidebar_selection_provider, [this](auto&, auto&) { note("sidebar"); }));
  }
  void note(std::string event) { events_.push_back(std::move(event)); }

  // Stands in for the file system watch: it records which folders were asked for and reports
  // success. The event sink is dropped, so no folder change ever reaches the coordinator from
  // here.
  struct RecordingWatcher final : core::FolderWatcher {
    std::vector<std::string> folders;
    std::expected<std::unique_ptr<core::FolderWatch>, std::string> watch(const std::string& folder,
                                                                         EventSink) override {
      folders.push_back(folder);
      return std::make_unique<core::FolderWatch>();
    }
  };

  // Members are built from top to bottom and destroyed in reverse. The directory comes first
  // because the preferences file lies in it, and so it also outlives the service that uses that
  // file.
  base::testing::TempDir dir_{"orbalen-shell-state"};
  base::testing::TestClock clock_;
  // Holds on to clock_, which must be declared before it. The coordinator gets these virtual
  // timers, so its polling doesn't depend on real time passing.
  app_core::time::testing::VirtualTimers timers_{clock_};
  std::vector<std::string> events_;
  std::shared_ptr<FakeVaultInfo> info_ = std::make_shared<FakeVaultInfo>();
  std::shared_ptr<RecordingVaultService> vault_ = std::make_shared<RecordingVaultService>(clock_);
  std::shared_ptr<core::PreferencesService> preferences_ =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(dir_ / "preferences.json"));
  std::shared_ptr<ScriptedSync> sync_ = std::make_shared<ScriptedSync>();
  std::shared_ptr<RecordingWatcher> watcher_ = std::make_shared<RecordingWatcher>();
  // Held past the scope: the controller's own subscription ends after the scope is gone.
  std::shared_ptr<core::WatchtowerController> controller_;
  // Must stay below the fakes, the timers and the preferences, because overrides() reads those
  // members while this one is being initialised.
  std::unique_ptr<state::Scope> scope_ = std::make_unique<state::Scope>(overrides());
  // Declared after scope_, so the subscriptions end before the scope they listen to is destroyed.
  std::vector<state::Subscription> listening_;
};

TEST_F(ShellState, ActivatingAVaultRunsItsStepsThenReadsTheVaultAgainInOrder) {
  // Starts from a selection other than the default. Otherwise the reset to all items would change
  // nothing and the test couldn't observe it.
  scope_->set(sidebar_selection_provider, SidebarSelection{SidebarSection::category, app_core::models::ItemKind::Wifi});
  watch_invalidations();
  settle();
  // Drops what the first builds of the listened providers recorded, so that events_ begins with
  // the activation itself.
  events_.clear();
  bool done = false;
  // done turns true only on success. A failed activation leaves it false and ends the test at the
  // wait below.
  activate_vault(*scope_, "v2").then(nullptr, [&](core::Task<void>::Result r) { done = r.has_value(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  settle();
  // Serves as the set of names to keep, and its order isn't compared. The order is checked further
  // down, through the five invalidations and the first three entries.
  const std::vector<std::string> expected{
      "set_active_vault:v2", "set_list_scope", "sidebar", "vaultList",        "list_vaults", "currentVaultId",
      "current_vault_id",    "vaultInfo",      "get",     "watchtowerReport", "syncStatus",  "status"};
  std::vector<std::string> seen;
  for (const auto& e : events_)
    if (std::find(expected.begin(), expected.end(), e) != expected.end()) seen.push_back(e);
  // The sync status also follows the current vault id it watches: each
  // provider's last rebuild gives the order of the five invalidations.
  std::vector<std::string> invalidations;
  for (const auto& e : seen) {
    if (e != "vaultList" && e != "currentVaultId" && e != "vaultInfo" && e != "watchtowerReport" && e != "syncStatus")
      continue;
    // Removing the earlier entry before appending keeps only the last position of each name. For
    // example currentVaultId, syncStatus, vaultInfo, syncStatus becomes currentVaultId, vaultInfo,
    // syncStatus.
    std::erase(invalidations, e);
    invalidations.push_back(e);
  }
  EXPECT_EQ(invalidations,
            (std::vector<std::string>{"vaultList", "currentVaultId", "vaultInfo", "watchtowerReport", "syncStatus"}));
  // Stops the test here if too little was recorded, because the next lines index the first three
  // entries.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "set_active_vault:v2");
  EXPECT_EQ(seen[1], "set_list_scope");
  EXPECT_EQ(seen[2], "sidebar");
  EXPECT_EQ(preferences_->active_vault_id(), "v2");
  EXPECT_EQ(scope_->read(sidebar_selection_provider), SidebarSelection{}) << "back to all items";
}

// The registry's refusal must come before any other effect. The fake logs the call and then fails
// it, so a single entry in events_ shows that set_list_scope was never reached. The saved vault id
// and the sidebar selection are set beforehand to prove that they survive.
TEST_F(ShellState, ARefusedVaultChangesNothingElseAndTheErrorReachesTheCaller) {
  scope_->set(sidebar_selection_provider, SidebarSelection{SidebarSection::favorites, std::nullopt});
  (void)preferences_->set_active_vault_id("v1");
  info_->refuse = "FfiError.notFound()";
  std::optional<std::string> error;
  bool done = false;
  activate_vault(*scope_, "v9").then(nullptr, [&](core::Task<void>::Result r) {
    // Set for either outcome, since this test expects the failure and must not wait for a success.
    done = true;
    if (!r) error = r.error().message;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_EQ(error, std::optional<std::string>("FfiError.notFound()"));
  EXPECT_EQ(events_, std::vector<std::string>{"set_active_vault:v9"});
  EXPECT_EQ(preferences_->active_vault_id(), "v1");
  EXPECT_EQ(scope_->read(sidebar_selection_provider).section, SidebarSection::favorites);
}

TEST_F(ShellState, TheShellStartServesTheVaultOnTheLanOnlyWhereTheRulesSay) {
  struct Case {
    const char* name;
    bool enabled;
    std::optional<std::string> provider;
    std::optional<std::string> folder;
    bool lan_share_on;
    bool runs;
    bool serves_folder;
  };
  // Sync has to be enabled in every running case. The lan_share provider runs the server even with
  // the sharing switch off, but serves no folder. The icloud and local_folder cases need the
  // switch and a folder path that isn't empty, and then serve that folder. webdav doesn't run it
  // even with both.
  const Case cases[] = {
      {"lan_share", true, "lan_share", std::nullopt, false, true, false},
      {"lan_share off", false, "lan_share", std::nullopt, false, false, false},
      {"icloud shared", true, "icloud", "/icloud/v", true, true, true},
      {"local shared", true, "local_folder", "/mnt/v", true, true, true},
      {"local not shared", true, "local_folder", "/mnt/v", false, false, false},
      {"local without folder", true, "local_folder", "", true, false, false},
      {"webdav", true, "webdav", "/x", true, false, false},
      {"disabled local", false, "local_folder", "/mnt/v", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::SyncStatus status;
    status.enabled = c.enabled;
    status.provider = c.provider;
    status.folder_path = c.folder;
    EXPECT_EQ(runs_lan_server(status, c.lan_share_on), c.runs);
    EXPECT_EQ(serves_folder_on_lan(status, c.lan_share_on), c.serves_folder);
  }
}

// Three starts share one scope and one coordinator: a shared local folder, then lan_share with a
// server that fails to start, then sync turned off. After each start the coordinator's polling
// shows whether automatic sync was armed.
TEST_F(ShellState, TheShellStartRestartsTheServerAndWatchesTheSyncFolder) {
  const auto folder = (dir_ / "sync").string();
  std::filesystem::create_directories(folder);
  (void)preferences_->set_lan_share_on(true);
  sync_->answer.enabled = true;
  sync_->answer.provider = "local_folder";
  sync_->answer.folder_path = folder;
  QObject shell;
  MainShellStart start(*scope_, &shell);
  bool done = false;
  start.start().then(nullptr, [&](auto) { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  // The pairing is closed after the server has started, and the order is part of the check. The
  // folder is passed on because local_folder with sharing on serves it.
  EXPECT_EQ(lan_calls(sync_->calls), (std::vector<std::string>{"start_lan_server:" + folder, "close_lan_pairing"}));
  EXPECT_EQ(watcher_->folders, std::vector<std::string>{folder});
  // This copy of the pointer is used for the later starts too, so those checks look at the same
  // coordinator and not at a fresh one.
  auto coordinator = *scope_->read(core::auto_sync_provider);
  EXPECT_TRUE(coordinator->polling());

  // A failing server start is logged and the watch still follows; sync off arms nothing.
  sync_->calls.clear();
  // Makes the next server start fail. The calls were cleared just before, so the list compared
  // below belongs to the second start alone.
  sync_->start_failure = "port in use";
  sync_->answer.enabled = false;
  sync_->answer.provider = "lan_share";
  sync_->answer.enabled = true;
  // The scope would otherwise go on using the status it read for the first start; the invalidation
  // makes the next start see the changed answer.
  scope_->invalidate(core::sync_status_provider);
  ::testing::internal::CaptureStderr();
  MainShellStart again(*scope_, &shell);
  done = false;
  again.start().then(nullptr, [&](auto) { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[Orbalen] lan server restart on unlock failed: port in use"), std::string::npos) << log;
  // The status still carries the folder path, but lan_share serves no folder, so the server is
  // asked to start with none. As that start failed, no close_lan_pairing follows.
  EXPECT_EQ(lan_calls(sync_->calls), (std::vector<std::string>{"start_lan_server:none"}));
  EXPECT_TRUE(coordinator->polling()) << "lan_share with its folder";

  sync_->answer.enabled = false;
  sync_->start_failure.reset();
  scope_->invalidate(core::sync_status_provider);
  MainShellStart off(*scope_, &shell);
  done = false;
  off.start().then(nullptr, [&](auto) { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_FALSE(coordinator->polling()) << "attached with no provider";
}

// Destroys the shell while its start is waiting for the sync status. The start's task must still
// finish, so that its caller isn't left waiting, but it may not act on the status that arrives
// afterwards.
TEST_F(ShellState, AShellGoneHalfwayStops) {
  sync_->answer.enabled = true;
  sync_->answer.provider = "lan_share";
  sync_->hold_status = true;
  auto shell = std::make_unique<QObject>();
  MainShellStart start(*scope_, shell.get());
  bool done = false;
  start.start().then(nullptr, [&](auto) { done = true; });
  // Lets the start run up to the held status call. The check below is an ASSERT because release()
  // uses the held promise.
  settle();
  ASSERT_TRUE(sync_->held.has_value());
  shell.reset();
  sync_->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_TRUE(lan_calls(sync_->calls).empty()) << "no server once the shell went";
  EXPECT_FALSE((*scope_->read(core::auto_sync_provider))->polling()) << "and no watch";
}

// The parameter is true for the dark theme and false for the light one.
class LabelShots : public ::testing::TestWithParam<bool> {};

TEST_P(LabelShots, TheSectionLabelAndTheLabelledInputAtTheirSizes) {
  ds::testing::ensure_widget_application();
  const bool dark = GetParam();
  QWidget page;
  // Installed before the label and the input are created, so both are built inside a page that
  // already has its theme.
  ds::install_theme(page, dark ? ds::ZelviTheme::dark() : ds::ZelviTheme::light());
  page.setAutoFillBackground(true);
  page.resize(300, 140);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(0, 0, 0, 0);
  auto* section = new SectionLabel(QStringLiteral("Vaults"), ds::Scale(), &page);
  column->addWidget(section);
  ds::ZelviInputOptions options;
  options.placeholder = QStringLiteral("Work");
  auto* field = new LabeledInput(QStringLiteral("Vault name"), new ds::ZelviInput(options), ds::Scale(), &page);
  column->addWidget(field);
  column->addStretch();
  page.show();
  settle();
  EXPECT_EQ(section->label()->text(), QStringLiteral("VAULTS"));
  // Plain text means that a title containing markup is shown literally and isn't rendered.
  EXPECT_EQ(section->label()->textFormat(), Qt::PlainText);
  const QMargins margins = section->layout()->contentsMargins();
  EXPECT_EQ(margins, QMargins(14, 12, 14, 4));
  EXPECT_EQ(section->label()->font().pixelSize(), 10);
  EXPECT_EQ(section->label()->font().weight(), QFont::DemiBold);
  // Needs a tolerance because Qt keeps letter spacing in steps of 1/64 pixel, and 0.9 isn't a
  // multiple of that.
  EXPECT_NEAR(section->label()->font().letterSpacing(), 0.9, 0.01);
  const auto colors = dark ? ds::ZelviTheme::dark().colors : ds::ZelviTheme::light().colors;
  // The label takes the theme's section colour at 78 percent of its alpha, rounded to a whole
  // number. A fully opaque colour of 255 would give 198.9 and so 199.
  EXPECT_EQ(section->label()->palette().color(QPalette::WindowText).alpha(),
            static_cast<int>(std::lround(ds::to_qcolor(ds::ZelviText::section(colors).color).alpha() * 0.78)));
  // From the bottom edge of the caption to the top edge of the input.
  EXPECT_EQ(field->input()->y() - (field->label()->y() + field->label()->height()), 6) << "the 6-pixel gap";
  EXPECT_EQ(field->label()->x(), 0);
  EXPECT_EQ(field->label()->font().pixelSize(), 11);
  // Each theme has its own file name, so one run of the test doesn't overwrite the picture of the
  // other.
  auto shot = ds::testing::grab_to_png(page, dark ? "shell_section_label_dark" : "shell_section_label_light");
  ASSERT_TRUE(shot.has_value()) << shot.error();
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, LabelShots, ::testing::Values(false, true));

}  // namespace shell_layout_test
}  // namespace vault_ui::shell
