// The AI assistants page, the system setup page and the post-update
// dialogs offscreen on fakes: the action frame (home folder first, then
// the call, the refresh, the toast), a page closed meanwhile, page state
// that starts afresh, the system setup steps and finishing, and the
// screenshots a person looks at.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <set>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/mcp_page.hpp"
#include "vault_ui/settings/notice_dialogs.hpp"
#include "vault_ui/settings/system_setup_page.hpp"

namespace ai_setup_pages_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace models = app_core::models;
namespace state = app_core::state;
namespace settings = vault_ui::settings;
using core::AiClient;

// In milliseconds. The test clock is set to this moment, and the access log entries are dated back
// from it.
constexpr std::int64_t now = 1'700'000'000'000;

// Stands in for detection and setup with two sets in memory. `configured` answers both whether a
// client is connected and whether its rules are installed. `calls` also receives the home folder
// request from Screen::parts(), so one list shows the order of the steps.
class Setup final : public settings::McpSetupPort {
 public:
  std::vector<core::AiClientState> detect_clients() override {
    // Counts the calls, so a test can tell a refresh by the number having grown.
    ++detections;
    std::vector<core::AiClientState> states;
    for (const auto client : core::all_ai_clients())
      states.push_back({client, installed.contains(client), configured.contains(client)});
    return states;
  }
  std::optional<std::filesystem::path> locate_cli() override { return cli; }
  std::optional<std::filesystem::path> rules_file_path(AiClient client) override {
    // The one client here without a rules file, so callers meet the empty answer too.
    if (client == AiClient::ClaudeDesktop) return std::nullopt;
    return std::filesystem::path("/home/u/.rules/" + std::string(core::label_of(client)) + ".md");
  }
  bool rules_installed(AiClient client) override { return configured.contains(client); }
  bool rules_outdated(AiClient, std::string_view) override { return false; }
  core::McpSetupResult connect(AiClient client, std::string_view, bool) override {
    calls.push_back("connect " + std::string(core::label_of(client)));
    // The set changes whatever `answer` says. A test that sets a failing answer therefore still
    // sees the client as connected or disconnected afterwards.
    configured.insert(client);
    return answer;
  }
  core::McpSetupResult disconnect(AiClient client) override {
    calls.push_back("disconnect " + std::string(core::label_of(client)));
    configured.erase(client);
    return answer;
  }
  core::McpSetupResult install_host() override {
    // Only recorded; unlike connect, it leaves `configured` as it was.
    calls.push_back("install host");
    return answer;
  }
  std::vector<AiClient> outdated_rule_clients(std::string_view) override { return {}; }
  std::string rules_fingerprint(std::string_view) override { return "f"; }

  std::set<AiClient> installed;
  std::set<AiClient> configured;
  // Found by default. Resetting it plays a machine on which the program cannot be located.
  std::optional<std::filesystem::path> cli = std::filesystem::path("/opt/orbalen/orbalen");
  core::McpSetupResult answer;
  std::vector<std::string> calls;
  int detections = 0;
};

// Adds two controls to the in-memory vault: items can be published directly, and the access log
// can be kept loading.
class Vault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  void seed(std::vector<models::VaultItemPtr> items) { publish(models::make_item_list(std::move(items))); }
  core::Task<std::vector<models::AiAccessEntry>> ai_access_log() override {
    // While the flag is set, the caller gets a future that stays pending until `pending` is
    // completed. It has to be set before the page asks for the log.
    if (hold_log) return pending.future();
    return app_core::async::ready_future<std::vector<models::AiAccessEntry>, core::ServiceError>(log);
  }
  std::vector<models::AiAccessEntry> log;
  bool hold_log = false;
  app_core::async::Promise<std::vector<models::AiAccessEntry>, core::ServiceError> pending;
};

// Marks errors with a prefix, so one list shows both the order of the toasts and which of them
// were errors.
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

// Keeps go and push in separate lists, so a test can tell which of the two a page used. pop does
// nothing, although can_pop says yes.
class Navigator final : public vault_ui::router::Navigator {
 public:
  void go(std::string_view location) override { went.emplace_back(location); }
  void push(std::string_view location, std::optional<std::string>) override { pushed.emplace_back(location); }
  bool can_pop() const override { return true; }
  void pop() override {}
  std::optional<std::string> top_location() const override { return std::nullopt; }
  std::vector<std::string> went, pushed;
};

// Answers at once with finished tasks. Tests steer it through `answer` and `enabled`, which are
// read at the time of the call, so a change applies from the next call on.
class Biometric final : public core::BiometricService {
 public:
  core::Task<void> disable() override { return core::done_task(); }
  core::Task<core::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return core::Task<core::BiometricUnlockResult>::ready(core::BiometricUnlockResult::Failed);
  }
  core::Task<bool> verify(const std::string&) override { return core::Task<bool>::ready(false); }
  core::Task<void> cancel_pending_prompt() override { return core::done_task(); }
  core::Task<void> renew_if_needed() override { return core::done_task(); }
  core::Task<core::BiometricCapability> capability() override {
    return core::Task<core::BiometricCapability>::ready(answer);
  }
  core::Task<bool> enable() override {
    // Counts the attempt even when it is set to fail. `answer.enabled` stays false after a
    // success, so a test can press the same step again.
    ++enables;
    return core::Task<bool>::ready(enabled);
  }
  core::BiometricCapability answer{.available = true, .enrolled = true, .enabled = false, .key_held = false};
  bool enabled = true;
  int enables = 0;
};

// The ai_readable flag makes the item count as shared, which the summary line on the page reports.
models::VaultItemPtr shared_item(std::string id) {
  models::VaultItem v;
  v.id = std::move(id);
  v.title = "Item " + v.id;
  v.kind = models::ItemKind::Password;
  v.ai_readable = true;
  return models::share(v);
}

// Holds the window, the fakes and the scope that pages read their state from. The vault is built
// from the clock, so `clock` must stay declared before it. The scope is filled in the constructor
// body, when the fakes it is given already exist.
struct Screen {
  explicit Screen(ds::Brightness brightness = ds::Brightness::light) {
    ds::testing::ensure_widget_application();
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
        state::override_value(vault_ui::router::navigator_provider,
                              std::shared_ptr<vault_ui::router::Navigator>(navigator)),
        state::override_value(core::biometric_service_provider, std::shared_ptr<core::BiometricService>(biometric)),
        state::override_build(core::ai_configured_provider,
                              [this](state::Watch& watch) {
                                // `configured` is a plain set whose changes the scope cannot
                                // notice. Watching the generation ties the value to something it
                                // can, so a false that was read earlier is worked out again once
                                // the generation changes.
                                watch(core::ai_configured_generation_provider);
                                return !setup->configured.empty();
                              }),
    });
    core::bind_item_list(*scope);
    // The expected texts in the tests are English, so the language is fixed instead of left to the
    // machine.
    scope->set(core::locale_provider, core::AppLocale::En);
    // Starts as seen; the test for the route sets it back to false itself.
    scope->set(core::ai_entry_seen_provider, true);
    window.resize(700, 900);
    column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
  }
  settings::McpPageParts parts() {
    return {.scope = scope.get(),
            .toasts = &toasts,
            .scale = ds::Scale(),
            .setup = setup,
            .clipboard = nullptr,
            .home_access =
                [this] {
                  // Written to the same list as the setup calls, which lets tests compare the
                  // order of access and action.
                  setup->calls.push_back("home access");
                  // Keeps the request open until the test completes `held`, leaving time to close
                  // the page in between.
                  if (hold_access) return held.future();
                  return core::Task<bool>::ready(true);
                },
            .program_folder = std::filesystem::path("/opt/orbalen")};
  }
  // The window owns the page, but a test may delete it earlier: Qt then takes it out of both
  // parent and layout. Calling this again adds a new page with new state.
  settings::McpPageBody* open_mcp() {
    auto* body = new settings::McpPageBody(parts(), &window);
    column->addWidget(body);
    window.show();
    return body;
  }
  // The shown one: a rebuild hides the widgets it replaces before they go.
  template <class T>
  T* find(QWidget& in, const char* name) {
    // isVisibleTo asks whether the widget would show if `in` were shown, so the search does not
    // depend on the window being on screen. The result is null if nothing fits.
    for (auto* widget : in.findChildren<T*>(QString::fromLatin1(name)))
      if (widget->isVisibleTo(&in)) return widget;
    return nullptr;
  }
  // The condition is always false, so the 20 ms limit ends the wait. This gives queued work a
  // chance to run without naming what is waited for.
  void settle() {
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // The application exists before the first widget member.
  bool application = (ds::testing::ensure_widget_application(), true);
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now))};
  std::shared_ptr<Vault> vault = std::make_shared<Vault>(clock);
  std::shared_ptr<Setup> setup = std::make_shared<Setup>();
  std::shared_ptr<Navigator> navigator = std::make_shared<Navigator>();
  std::shared_ptr<Biometric> biometric = std::make_shared<Biometric>();
  bool hold_access = false;
  app_core::async::Promise<bool, core::ServiceError> held;
  Toasts toasts;
  QWidget window;
  QVBoxLayout* column = nullptr;
  std::unique_ptr<state::Scope> scope;
};

// Lists the clients whose rows are shown, by the rest of the object name. "mcp_row_" has 8
// characters, so "mcp_row_Cursor" gives "Cursor". Hidden rows are skipped.
std::vector<QString> row_names(QWidget& page) {
  std::vector<QString> names;
  for (auto* widget : page.findChildren<QWidget*>())
    if (widget->objectName().startsWith("mcp_row_") && widget->isVisibleTo(&page))
      names.push_back(widget->objectName().mid(8));
  return names;
}

TEST(McpPage, ActionsAskForTheHomeFolderFirstThenRefreshAndToast) {
  Screen screen;
  screen.setup->installed = {AiClient::Codex};
  auto* page = screen.open_mcp();
  // Opening the page may already have asked for the clients, so the refresh is measured against
  // this count and not against zero.
  const int detected = screen.setup->detections;
  // Reading now makes the scope hold a false value. The later true then proves that the action
  // caused a fresh look.
  const bool before = screen.scope->read(core::ai_configured_provider);
  EXPECT_FALSE(before);
  page->run(settings::McpAction::Connect, AiClient::Codex);
  // Access is granted at once here, so the whole chain has finished when run() returns and no
  // event loop turn is needed.
  EXPECT_EQ(screen.setup->calls, (std::vector<std::string>{"home access", "connect Codex"}));
  EXPECT_EQ(page->tick(), 1);
  EXPECT_GT(screen.setup->detections, detected);
  EXPECT_TRUE(screen.scope->read(core::ai_configured_provider));
  EXPECT_EQ(screen.toasts.shown, std::vector<std::string>{"Connected. Restart Codex to take effect."});
  // From here the fake reports a failure that names a file, and the message has to carry that
  // path.
  screen.setup->answer = {core::McpSetupStatus::ConfigUnreadable, "/home/u/.codex/config.toml"};
  page->run(settings::McpAction::Disconnect, AiClient::Codex);
  ASSERT_EQ(screen.toasts.shown.size(), 2u);
  EXPECT_EQ(screen.toasts.shown[1],
            "error: Couldn't read /home/u/.codex/config.toml (invalid format or contains "
            "comments). Left it untouched; please edit it by hand.");
  // No "error: " stands before the expected text, so this outcome must arrive as an ordinary toast
  // and not through show_error.
  screen.setup->answer = {core::McpSetupStatus::CliNotFound, std::nullopt};
  page->run(settings::McpAction::SetupClaudeDesktop, AiClient::ClaudeDesktop);
  EXPECT_EQ(screen.setup->calls.back(), "install host");
  EXPECT_EQ(screen.toasts.shown.back(),
            "This build has no bundled command-line tool — copy the config below and set it up by hand");
  // Three runs give three, so the two that did not succeed advanced the tick as well.
  EXPECT_EQ(page->tick(), 3);
}

TEST(McpPage, RowButtonsRunTheirActions) {
  Screen screen;
  screen.setup->installed = {AiClient::Cursor};
  screen.setup->configured = {AiClient::Cursor};
  auto* page = screen.open_mcp();
  auto* row = screen.find<QWidget>(*page, "mcp_row_Cursor");
  ASSERT_NE(row, nullptr);
  // Searched inside the row and not the page, so that a button of the same name in another row
  // cannot be picked.
  auto* disconnect = screen.find<ds::ZelviButton>(*row, "mcp_disconnect");
  ASSERT_NE(disconnect, nullptr);
  disconnect->click();
  EXPECT_EQ(screen.setup->calls, (std::vector<std::string>{"home access", "disconnect Cursor"}));
  EXPECT_EQ(screen.toasts.shown, std::vector<std::string>{"Disconnected from Cursor. Restart it to take effect."});
}

// The page is deleted while the home folder request is still open. Completing the request
// afterwards must neither touch the deleted page nor go on to connect, so the list ends with the
// access request and no toast appears.
TEST(McpPage, ClosedMeanwhileTheActionStopsSilently) {
  Screen screen;
  screen.hold_access = true;
  auto* page = screen.open_mcp();
  page->run(settings::McpAction::Connect, AiClient::Codex);
  delete page;
  screen.held.complete(true);
  screen.settle();
  EXPECT_EQ(screen.setup->calls, std::vector<std::string>{"home access"});
  EXPECT_TRUE(screen.toasts.shown.empty());
}

TEST(McpPage, ShortListMoreClientsAndFreshStateWhenReopened) {
  Screen screen;
  screen.setup->installed = {AiClient::Cursor};
  auto* page = screen.open_mcp();
  // One installed client gives a short list of one row. The button offers the other 13, and after
  // the click all 14 are there.
  EXPECT_EQ(row_names(*page), std::vector<QString>{"Cursor"});
  EXPECT_NE(screen.find<QWidget>(*page, "mcp_other_clients"), nullptr);
  auto* more = screen.find<ds::ZelviButton>(*page, "mcp_more");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->options().label, "More clients (13)");
  more->click();
  screen.settle();  // the new rows show once the event loop turns
  EXPECT_EQ(row_names(*page).size(), 14u);
  EXPECT_EQ(screen.find<ds::ZelviButton>(*page, "mcp_more")->options().label, "Show less");
  page->toggle_learn_more();
  screen.settle();
  EXPECT_NE(screen.find<QWidget>(*page, "mcp_learn_more_body"), nullptr);
  // Deleting and opening again shows that the expanded list, the opened section and the tick
  // belong to the page object and do not outlive it.
  delete page;
  auto* again = screen.open_mcp();
  screen.settle();
  EXPECT_FALSE(again->showing_all());
  EXPECT_FALSE(again->learn_more_open());
  EXPECT_EQ(again->tick(), 0);
  EXPECT_EQ(screen.find<QWidget>(*again, "mcp_learn_more_body"), nullptr);
}

TEST(McpPage, SummarySnippetAndMissingProgram) {
  Screen screen;
  // With no program located, the page shows its notice and falls back to the name orbalen inside
  // program_folder: /opt/orbalen gives /opt/orbalen/orbalen. The snippet must use that same path.
  screen.setup->cli.reset();
  screen.setup->configured = {AiClient::Codex, AiClient::Vscode};
  screen.vault->seed({shared_item("a")});
  // 604,800,000 ms are 7 × 24 × 3,600 × 1,000, exactly seven days. The second entry is one second
  // old, so only that one falls within the week.
  screen.vault->log = {{.at = now - 604'800'000, .client = "codex", .item_id = "a", .action = "get"},
                       {.at = now - 1000, .client = "codex", .item_id = "a", .action = "get"}};
  auto* page = screen.open_mcp();
  screen.settle();
  EXPECT_EQ(screen.find<QLabel>(*page, "mcp_summary_subtitle")->text(), "Connected to Codex / VS Code · 1 item shared");
  EXPECT_NE(screen.find<ds::ZelviButton>(*page, "mcp_revoke_all"), nullptr);
  EXPECT_NE(screen.find<QWidget>(*page, "mcp_cli_missing"), nullptr);
  EXPECT_EQ(page->cli_path(), "/opt/orbalen/orbalen");
  const auto snippet = screen.find<QPlainTextEdit>(*page, "mcp_snippet")->toPlainText().toStdString();
  EXPECT_EQ(snippet, core::McpSetupService::server_json("/opt/orbalen/orbalen"));
  // The entry exactly seven days old is not counted.
  EXPECT_EQ(page->shown_reads(), 1u);
  EXPECT_EQ(page->shown_remote(), 0u);
  EXPECT_NE(screen.find<ds::StatCard>(*page, "mcp_stat_reads"), nullptr);
}

TEST(McpPage, LoadingLogShowsZeroAndNoClientMeansNotConnected) {
  Screen screen;
  // Set before the page opens, as the log must still be pending when the counts are read. A
  // pending log shows as zero, not as an error or a gap.
  screen.vault->hold_log = true;
  auto* page = screen.open_mcp();
  EXPECT_EQ(page->shown_reads(), 0u);  // the log is still loading
  EXPECT_EQ(screen.find<QLabel>(*page, "mcp_summary_subtitle")->text(), "Not connected · 0 items shared");
  EXPECT_EQ(screen.find<ds::ZelviButton>(*page, "mcp_revoke_all"), nullptr);
  EXPECT_EQ(screen.find<QWidget>(*page, "mcp_cli_missing"), nullptr);
}

TEST(McpPage, RouteMarksTheAiEntrySeen) {
  Screen screen;
  screen.scope->set(core::ai_entry_seen_provider, false);
  // This page gets no parent, so the pointer owns it. Being declared after the screen, it is
  // destroyed before the scope it uses.
  std::unique_ptr<QWidget> page(settings::make_mcp_page(screen.parts()));
  // Still false right after the page is made: the mark is set only once the event loop turns, not
  // while the page is being built.
  EXPECT_FALSE(screen.scope->read(core::ai_entry_seen_provider));
  screen.settle();
  EXPECT_TRUE(screen.scope->read(core::ai_entry_seen_provider));
}

TEST(McpPage, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const bool light = brightness == ds::Brightness::light;
    {
      // The inner blocks end one screen before the next begins, so the two pictures share no
      // window or state.
      Screen screen(brightness);
      screen.setup->installed = {AiClient::Cursor, AiClient::ClaudeCode};
      screen.setup->configured = {AiClient::ClaudeCode};
      auto* page = screen.open_mcp();
      screen.settle();
      auto* content = screen.find<QWidget>(*page, "mcp_content");
      // The window is 700 wide and the limit is 688, so content stretched to the full width would
      // fail here.
      EXPECT_LE(content->width(), 640 + 48);
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, light ? "mcp_page_short_light" : "mcp_page_short_dark"));
    }
    {
      Screen screen(brightness);
      // Tall enough to give the full list and the opened section room in one picture.
      screen.window.resize(700, 2600);
      auto* page = screen.open_mcp();
      page->toggle_learn_more();
      screen.settle();
      // Nothing is installed or configured on this screen, and all 14 rows show without a click on
      // the button for more.
      EXPECT_EQ(row_names(*page).size(), 14u);
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, light ? "mcp_page_all_light" : "mcp_page_all_dark"));
    }
  }
}

// ------------------------------------------------------------ system setup

TEST(SystemSetupModel, StepsBadgesAndAllSet) {
  const auto& en = app_core::l10n::AppLocalizations::en();
  // The steps come from plain inputs, with no page or scope. The defaults leave the capability and
  // the launch-at-login answer empty, which gives two steps: fingerprint and AI assistant.
  settings::SystemSetupInputs in;
  auto steps = settings::system_setup_steps(en, in);
  ASSERT_EQ(steps.size(), 2u);  // capability loading or failed, no launch-at-login answer
  EXPECT_EQ(steps[0].badge, "Not enabled");
  EXPECT_EQ(steps[0].action, "Enable");
  EXPECT_EQ(steps[0].title, "Fingerprint quick unlock");
  EXPECT_EQ(steps[1].badge, "Optional");
  EXPECT_EQ(steps[1].action, "Connect");
  EXPECT_FALSE(settings::system_setup_all_set(in));
  // Enabled biometrics are enough as long as launch at login is unanswered. The AI step does not
  // count, since ai_configured is still false here.
  in.capability = core::BiometricCapability{.available = true, .enrolled = true, .enabled = true, .key_held = true};
  EXPECT_TRUE(settings::system_setup_all_set(in));  // launch at login unanswered
  // An answered "off" does count against being all set, unlike no answer. It also adds a step in
  // the middle, which moves the AI step from index 1 to index 2.
  in.launch_at_login = false;
  EXPECT_FALSE(settings::system_setup_all_set(in));
  steps = settings::system_setup_steps(en, in);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1].badge, "Off");
  EXPECT_EQ(steps[1].action, "Turn on");
  in.launch_at_login = true;
  EXPECT_TRUE(settings::system_setup_all_set(in));
  in.ai_configured = true;
  steps = settings::system_setup_steps(en, in);
  EXPECT_EQ(steps[0].badge, "Enabled");
  // A finished step has no action, so its button text is empty. Launch at login differs: it keeps
  // one for turning it off again.
  EXPECT_FALSE(steps[0].action);
  EXPECT_EQ(steps[1].action, "Turn off");
  EXPECT_EQ(steps[2].badge, "Connected");
  EXPECT_FALSE(steps[2].action);
  const auto zh = settings::system_setup_steps(app_core::l10n::AppLocalizations::zh(), in);
  EXPECT_EQ(zh[2].badge, "已接入");
}

TEST(SystemSetupPage, LoadingCapabilityShowsNotEnabledAndEnablingToasts) {
  Screen screen;
  // The page lives on the stack although the window is its parent. It is declared after the screen
  // and so goes first, taking itself out of the window before that is destroyed.
  settings::SystemSetupPage page({screen.scope.get(), &screen.toasts, ds::Scale(), nullptr}, false, &screen.window);
  // Biometric unlock is off: "Not enabled" and "Enable".
  const auto steps = settings::system_setup_steps(app_core::l10n::AppLocalizations::en(), page.inputs());
  EXPECT_EQ(steps[0].badge, "Not enabled");
  // Changed after the page was built, so the press has to ask for the capability again. With no
  // fingerprint enrolled, it stops at the hint and enable() is not called.
  screen.biometric->answer.enrolled = false;
  page.press(settings::SetupStepKind::Biometric);
  EXPECT_EQ(screen.toasts.shown,
            std::vector<std::string>{"Enroll a fingerprint in your system settings first, then come back to enable."});
  EXPECT_EQ(screen.biometric->enables, 0);
  screen.biometric->answer.enrolled = true;
  page.press(settings::SetupStepKind::Biometric);
  EXPECT_EQ(screen.biometric->enables, 1);
  EXPECT_EQ(screen.toasts.shown.back(), "Fingerprint unlock enabled");
  // A refused attempt ends in a toast of its own.
  screen.biometric->enabled = false;
  page.press(settings::SetupStepKind::Biometric);
  EXPECT_EQ(screen.toasts.shown.back(), "Could not enable, please try again");
}

TEST(SystemSetupPage, LaunchAtLoginFlipsTheProviderAndFinishingEntersTheVault) {
  Screen screen;
  // A known answer, so there is something to flip. An empty value would mean that the system gave
  // none.
  screen.scope->set(core::launch_at_login_provider, std::optional<bool>(false));
  settings::SystemSetupPage page({screen.scope.get(), &screen.toasts, ds::Scale(), nullptr}, true, &screen.window);
  page.press(settings::SetupStepKind::LaunchAtLogin);
  EXPECT_EQ(screen.scope->read(core::launch_at_login_provider), std::optional<bool>(true));
  page.press(settings::SetupStepKind::AiAssistant);
  // The assistants page is pushed, which leaves the setup page beneath it. Finishing uses go
  // instead and also records that onboarding is done.
  EXPECT_EQ(screen.navigator->pushed, std::vector<std::string>{"/settings/mcp"});
  page.finish();
  EXPECT_TRUE(screen.scope->read(core::has_onboarded_provider));
  EXPECT_EQ(screen.navigator->went, std::vector<std::string>{"/"});
}

TEST(SystemSetupPage, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const bool light = brightness == ds::Brightness::light;
    // Two tones and two forms make four pictures, and each name carries both, so none overwrites
    // another.
    for (const bool first_run : {true, false}) {
      Screen screen(brightness);
      screen.scope->set(core::launch_at_login_provider, std::optional<bool>(true));
      // Set before the page is built, so the first read already sees it and no generation change
      // is needed.
      screen.setup->configured = {AiClient::Codex};
      // Made without a parent; adding it to the layout hands it to the window, which deletes it.
      auto* page = new settings::SystemSetupPage({screen.scope.get(), &screen.toasts, ds::Scale(), nullptr}, first_run);
      screen.column->addWidget(page);
      screen.window.resize(620, 620);
      screen.window.show();
      screen.settle();
      const std::string name =
          std::string("system_setup_") + (first_run ? "first_run_" : "settings_") + (light ? "light" : "dark");
      ASSERT_TRUE(ds::testing::grab_to_png(screen.window, name));
    }
  }
}

// ------------------------------------------------------------ notice dialogs

TEST(NoticeDialogs, ScreenshotsAndAnswers) {
  // The three dialogs open one after another on the same window, each answered before the next.
  // The presenter returns a task per dialog, and the settle after each call lets the dialog appear
  // before it is searched for.
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const bool light = brightness == ds::Brightness::light;
    const std::string tone = light ? "light" : "dark";
    Screen screen(brightness);
    screen.window.resize(520, 760);
    screen.window.show();
    settings::DialogNoticePresenter presenter(screen.window, screen.scope.get(), app_core::l10n::AppLocalizations::en(),
                                              "en");
    auto shown = presenter.show_whats_new(*settings::whats_new_for("1.12"));
    screen.settle();
    auto* dialog = screen.find<QWidget>(screen.window, "whats_new_dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ds::testing::grab_to_png(screen.window, "whats_new_dialog_" + tone));
    screen.find<ds::ZelviButton>(*dialog, "whats_new_done")->click();
    screen.settle();
    // The task finishes by closing the dialog, so it is checked only after the click and another
    // turn of the event loop.
    EXPECT_TRUE(shown.is_ready());

    auto asked = presenter.ask_rules_update({AiClient::ClaudeCode, AiClient::Cursor});
    screen.settle();
    auto* rules = screen.find<QWidget>(screen.window, "rules_update_dialog");
    ASSERT_NE(rules, nullptr);
    // One entry per client passed in: two clients, two widgets.
    EXPECT_EQ(rules->findChildren<QWidget*>("rules_update_client").size(), 2);
    ASSERT_TRUE(ds::testing::grab_to_png(screen.window, "rules_update_dialog_" + tone));
    std::optional<bool> answer;
    // A failed task is stored as false and an unfinished one leaves `answer` empty, so only a real
    // yes equals true below. `answer` is captured by reference and has to outlive the settle that
    // delivers the result.
    asked.then(nullptr, [&answer](core::Task<std::optional<bool>>::Result r) { answer = r ? **r : false; });
    screen.find<ds::ZelviButton>(*rules, "rules_update_all")->click();
    screen.settle();
    EXPECT_EQ(answer, std::optional<bool>(true));

    auto hotkey = presenter.show_hotkey_change(
        settings::hotkey_change_message(app_core::l10n::AppLocalizations::en(), "Ctrl+Alt+\\", "Ctrl+Shift+Space"));
    screen.settle();
    auto* notice = screen.find<QWidget>(screen.window, "hotkey_change_dialog");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(ds::testing::grab_to_png(screen.window, "hotkey_change_dialog_" + tone));
    bool open = false;
    // Stays false if the task fails or the dialog is declined; only the button that opens the
    // settings turns it true.
    hotkey.then(nullptr, [&open](core::Task<bool>::Result r) { open = r && *r; });
    screen.find<ds::ZelviButton>(*notice, "hotkey_open_settings")->click();
    screen.settle();
    EXPECT_TRUE(open);
  }
}

}  // namespace ai_setup_pages_test
