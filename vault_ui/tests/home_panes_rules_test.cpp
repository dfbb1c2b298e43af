// The vault home panes' rules over fakes: the no-selection choice, the
// get-started steps and footer, the notice precedence, the automatic
// update prompt, and restore and purge of a deleted vault against a fake
// registry.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/tests/shell_support.hpp"
#include "vault_ui/vault/panes/deleted_vault_flow.hpp"
#include "vault_ui/vault/panes/pane_rules.hpp"

namespace home_panes_rules_test {

namespace svc = app_core::services;
namespace panes = vault_ui::vault::panes;
using app_core::l10n::AppLocalizations;
using svc::Task;
using vault_ui::shell::SidebarSection;

// The table pins the order of choice. The ai_readable section wins even over an empty vault. Next
// comes the card, which needs the section all, permission and no dismissal, and which an empty
// vault does not suppress. After those, an empty vault shows vault_empty and a filled one the
// placeholder.
TEST(HomePanes, NoSelectionShowsAiSetupThenTheCardThenThePlaceholder) {
  using panes::NoSelectionContent;
  const struct {
    SidebarSection section;
    bool card_allowed;
    bool dismissed;
    bool vault_empty;
    NoSelectionContent shown;
  } cases[] = {
      {SidebarSection::ai_readable, false, true, false, NoSelectionContent::ai_setup},
      {SidebarSection::ai_readable, false, true, true, NoSelectionContent::ai_setup},
      {SidebarSection::all, true, false, false, NoSelectionContent::get_started},
      {SidebarSection::all, true, false, true, NoSelectionContent::get_started},
      {SidebarSection::all, true, true, false, NoSelectionContent::placeholder},
      {SidebarSection::all, false, false, false, NoSelectionContent::placeholder},
      {SidebarSection::favorites, true, false, false, NoSelectionContent::placeholder},
      // The list says the vault is empty: no hint to pick an item beside it.
      {SidebarSection::all, true, true, true, NoSelectionContent::vault_empty},
      {SidebarSection::favorites, true, false, true, NoSelectionContent::vault_empty},
      {SidebarSection::all, false, false, true, NoSelectionContent::vault_empty},
  };
  for (const auto& c : cases) {
    // Packs the four inputs into one number so a failure names its row: the thousands digit is the
    // empty vault, the hundreds the section, the tens the card permission, the units the
    // dismissal. A dismissed card that is allowed over an empty vault reads 1011 plus 100 times
    // the section. The digits stay separate while section values are below ten.
    SCOPED_TRACE(static_cast<int>(c.section) * 100 + c.card_allowed * 10 + c.dismissed + c.vault_empty * 1000);
    EXPECT_EQ(panes::no_selection_content(c.section, c.card_allowed, c.dismissed, c.vault_empty), c.shown);
  }
}

TEST(HomePanes, GetStartedStepsAndTheirFooter) {
  const auto& en = AppLocalizations::en();
  // Default facts leave three steps open, so the biometric step counts as available unless a test
  // says otherwise. The last argument is the name of the biometric method and ends up in that
  // step's title.
  auto none = panes::get_started_plan({}, en, "Fingerprint");
  ASSERT_EQ(none.pending.size(), 3u);
  EXPECT_EQ(none.pending[0],
            (panes::GetStartedStep{"Add or import passwords", "Import from 1Password, Bitwarden, Chrome and more",
                                   "/settings/import-export"}));
  EXPECT_EQ(none.pending[1].route, "/settings/sync");
  EXPECT_EQ(none.pending[2].title, "Turn on Fingerprint");
  EXPECT_EQ(none.pending[2].route, "/settings");
  // With nothing done there is no footer at all, rather than a line that counts zero steps.
  EXPECT_EQ(none.footer, std::nullopt);

  // The first three flags mark the import, sync and biometric steps as done, in that order. A
  // finished step drops out of pending, so sync moves up to index 0 here.
  auto one = panes::get_started_plan({true, false, false}, en, "Fingerprint");
  EXPECT_EQ(one.pending.size(), 2u);
  EXPECT_EQ(one.pending[0].title, "Turn on sync");
  EXPECT_EQ(one.footer, "1 step done");
  auto two = panes::get_started_plan({true, true, false}, en, "Fingerprint");
  EXPECT_EQ(two.footer, "2 steps done");
  // The finished steps need not be neighbours: first and third done still count as two.
  EXPECT_EQ(panes::get_started_plan({true, false, true}, AppLocalizations::zh(), "指纹").footer, "已完成 2 项");
  EXPECT_TRUE(panes::get_started_plan({true, true, true}, en, "Fingerprint").hidden());
  // Without a biometric check on this system the step is neither offered nor counted.
  const auto unavailable = panes::get_started_plan({false, false, false, false}, en, "Fingerprint");
  ASSERT_EQ(unavailable.pending.size(), 2u);
  EXPECT_EQ(unavailable.pending[1].route, "/settings/sync");
  // Import and sync complete the plan here because the fourth flag removes the biometric step.
  // With that flag left at its default, the same two would give a footer and one pending step.
  EXPECT_TRUE(panes::get_started_plan({true, true, false, false}, en, "Fingerprint").hidden());
  // While the vault's list is on its way nothing is known: no checklist.
  EXPECT_TRUE(panes::get_started_plan({.items_loading = true}, en, "Fingerprint").hidden());
  // The fifth flag hides the plan although the four before it describe three open steps, so
  // loading outranks whatever the other facts say.
  EXPECT_TRUE(panes::get_started_plan({false, false, false, true, true}, en, "Fingerprint").hidden());
}

// Builds a config with just the parts a case needs. Without a latest version, config.latest stays
// empty, so a test may write through facts.config.latest only after passing one here.
svc::AppConfig config_with(std::optional<std::string> min, std::optional<std::string> latest,
                           std::optional<svc::Announcement> announcement = std::nullopt) {
  svc::AppConfig config;
  config.min_version = std::move(min);
  if (latest) config.latest = svc::LatestRelease{*latest, "https://example.org/r", "", std::nullopt, std::nullopt};
  config.announcement = std::move(announcement);
  return config;
}

const QUrl site("https://orbalen.app");

// Reduces a notice to its kind for the checks that care about precedence alone. An empty result
// means no notice is shown.
std::optional<panes::NoticeKind> kind_of(const panes::NoticeFacts& facts) {
  auto notice = panes::choose_notice(facts, AppLocalizations::en(), site);
  return notice ? std::optional(notice->kind) : std::nullopt;
}

// One set of facts is peeled layer by layer: minimum version first, then the available update,
// then the announcement, then nothing. Each step removes the current winner and checks which
// notice takes its place, so the order of the edits matters.
TEST(HomePanes, NoticePrecedence) {
  using panes::NoticeKind;
  const svc::Announcement news{"a1", "Maintenance tonight", "info", "https://status.example.org"};
  // All three notices qualify at this point: 1.5.0 is below the minimum 2.0.0 and below the latest
  // 2.1.0, and there is news. The result therefore shows precedence and not mere presence.
  panes::NoticeFacts facts{config_with("2.0.0", "2.1.0", news), "1.5.0"};
  auto minimum = panes::choose_notice(facts, AppLocalizations::en(), site);
  ASSERT_TRUE(minimum);
  EXPECT_EQ(minimum->kind, NoticeKind::minimum_version);
  EXPECT_EQ(minimum->tone, panes::NoticeTone::warning);
  EXPECT_FALSE(minimum->closable);
  EXPECT_NE(minimum->message.find("2.0.0"), std::string::npos);
  EXPECT_EQ(minimum->action_label, "Update");
  // This notice links to the site passed in, not to the release's own address from config_with.
  EXPECT_EQ(minimum->link, site);
  facts.update_dismissed = true;  // cannot hide the minimum-version notice
  EXPECT_EQ(kind_of(facts), NoticeKind::minimum_version);

  // Assigning a whole new value also resets update_dismissed, which would otherwise hide the
  // update. The running 1.5.0 now meets the minimum 1.0.0 but is still behind 2.1.0.
  facts = {config_with("1.0.0", "2.1.0", news), "1.5.0"};
  auto update = panes::choose_notice(facts, AppLocalizations::en(), site);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->kind, NoticeKind::update_ready);
  EXPECT_EQ(update->message, "Orbalen 2.1.0 is available");
  EXPECT_EQ(update->action_label, "View");
  EXPECT_TRUE(update->closable);
  // The size is in bytes and is shown in units of 1024 × 1024: 52,428,800 / 1,048,576 = 50.
  // Without a size, as above, the message ends after the version sentence.
  facts.config.latest->size = 52'428'800;
  EXPECT_EQ(panes::choose_notice(facts, AppLocalizations::en(), site)->message, "Orbalen 2.1.0 is available · 50 MB");

  facts.skipped_version = "2.1.0";  // the skipped version shows the announcement instead
  EXPECT_EQ(kind_of(facts), NoticeKind::announcement);
  // The skip has to be cleared before the dismissal is set, or the next check would pass because
  // of the skip alone.
  facts.skipped_version.clear();
  facts.update_dismissed = true;
  EXPECT_EQ(kind_of(facts), NoticeKind::announcement);

  // update_dismissed is still set from the step before, so hiding the announcement removes the
  // last candidate.
  facts.dismissed_announcement = "a1";
  EXPECT_EQ(kind_of(facts), std::nullopt);
  // Dismissal is matched by id, so "a1" does not cover "a2" even though the text is the same.
  facts.config.announcement->id = "a2";  // a new id shows again
  EXPECT_EQ(kind_of(facts), NoticeKind::announcement);

  // An empty running version turns off both version checks, although 9.0.0 would otherwise demand
  // an update. The announcement does not depend on the version and still shows.
  facts = {config_with("9.0.0", "9.1.0", news), ""};  // the running version is not known yet
  EXPECT_EQ(kind_of(facts), NoticeKind::announcement);
}

// A refused link costs the notice its action label and its link, but the notice itself still
// appears. The last case has the right scheme and no host, so checking the scheme alone would not
// be enough.
TEST(HomePanes, AnnouncementLinksOpenOnlyOverHttps) {
  struct Case {
    const char* link;
    bool opens;
  };
  const std::vector<Case> cases = {{"https://status.example.org/x", true},
                                   {"", false},
                                   {"http://status.example.org", false},
                                   {"file:///etc/passwd", false},
                                   {"javascript:alert(1)", false},
                                   {"orbalen://unlock", false},
                                   {"https://", false}};
  for (const auto& c : cases) {
    // No minimum and no latest version are given, which leaves the announcement as the sole
    // candidate. Its level "warning" is what sets the tone checked below.
    panes::NoticeFacts facts{
        config_with(std::nullopt, std::nullopt, svc::Announcement{"w", "Heads up", "warning", c.link})};
    auto notice = panes::choose_notice(facts, AppLocalizations::en(), site);
    ASSERT_TRUE(notice) << c.link;
    EXPECT_EQ(notice->tone, panes::NoticeTone::warning) << c.link;
    EXPECT_EQ(notice->action_label.has_value(), c.opens) << c.link;
    EXPECT_EQ(notice->link.has_value(), c.opens) << c.link;
  }
}

// The first argument is the version last prompted for, the second the one on offer. No earlier
// prompt or a different version opens the dialog; the same version does not.
TEST(HomePanes, TheUpdateDialogOpensByItselfOncePerVersion) {
  EXPECT_TRUE(panes::should_auto_prompt(std::nullopt, "2.1.0"));
  EXPECT_FALSE(panes::should_auto_prompt("2.1.0", "2.1.0"));
  EXPECT_TRUE(panes::should_auto_prompt("2.1.0", "2.2.0"));
}

TEST(HomePanes, DeletedVaultTextsAndPurgeQuestions) {
  const auto& en = AppLocalizations::en();
  // The time and year are there to be left out: the details show the month and day only, in the
  // order the language uses.
  const QDateTime at(QDate(2024, 6, 15), QTime(9, 30));
  svc::DeletedVaultEntry entry{"d1", "Work", at, 3};
  EXPECT_EQ(panes::deleted_vault_details(en, entry), "3 items · Jun 15");
  entry.item_count = 1;
  EXPECT_EQ(panes::deleted_vault_details(en, entry), "1 item · Jun 15");
  EXPECT_EQ(panes::deleted_vault_details(AppLocalizations::zh(), entry), "1 个条目 · 6月15日");

  // Zero items gets a sentence of its own without a count, while one and four differ in singular
  // and plural.
  entry.item_count = 0;
  auto question = panes::purge_question(en, entry);
  EXPECT_EQ(question.title, "Permanently delete \"Work\"?");
  EXPECT_EQ(question.message, "This vault will be erased for good. This can't be undone.");
  EXPECT_EQ(question.confirm_label, "Delete permanently");
  entry.item_count = 1;
  EXPECT_EQ(panes::purge_question(en, entry).message,
            "This vault and its 1 item will be erased for good. This can't be undone.");
  entry.item_count = 4;
  EXPECT_EQ(panes::purge_question(en, entry).message,
            "This vault and its 4 items will be erased for good. This can't be undone.");
  const auto zh = panes::purge_question(AppLocalizations::zh(), {"d", "默认保险库", at, 4});
  EXPECT_EQ(zh.title, "永久删除「默认保险库」？");
  EXPECT_EQ(zh.message, "这个保险库和里面的 4 个条目会被彻底抹掉，无法恢复。");
}

// Plays the row for the restore and purge flows. Calls that change or ask something are appended
// to events as text, so a test can compare the whole sequence at once. The questions are answered
// with tasks that are already complete.
struct ScriptedRow final : panes::DeletedVaultRowHost {
  bool shown = true;
  std::optional<bool> answer = true;
  bool verified = true;
  std::vector<std::string> events;
  std::optional<panes::PurgeQuestion> asked;

  bool mounted() const override { return shown; }
  void set_busy(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
  Task<std::optional<bool>> confirm(panes::PurgeQuestion question) override {
    events.push_back("confirm");
    // Kept apart from events so that a test can check the question's wording as well as the fact
    // that it was asked.
    asked = std::move(question);
    return Task<std::optional<bool>>::ready(answer);
  }
  Task<bool> verify(const std::string& reason) override {
    // The reason goes into the event, which lets the tests see that the presence check repeats the
    // title of the purge question.
    events.push_back("verify:" + reason);
    return Task<bool>::ready(verified);
  }
  void toast(const std::string& message, design_system::ZelviIcons, bool danger) override {
    events.push_back(std::string(danger ? "danger:" : "toast:") + message);
  }
  void error(const std::string& message) override { events.push_back("error:" + message); }
};

// Member order matters here: scope_ is built from info_, vault_ and preferences_, and preferences_
// needs dir_, so they are declared first. Destruction runs in reverse, which takes the scope down
// before the services and the directory.
class DeletedVaultFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    design_system::testing::ensure_widget_application();
    // The fake writes its calls into the fixture's registry_, where called() looks them up.
    info_->events = &registry_;
    info_->vaults = {{"v1", "Main", false, true}};
    // Zero items on purpose: the purge question then uses the wording without a count.
    info_->deleted = {{"d1", "Work", QDateTime(QDate(2024, 6, 15), QTime(9, 0)), 0}};
  }
  // The assertion is inside a helper, so a failure returns from run() but not from the test that
  // called it. The extra event rounds give work queued by the finished flow a chance to run before
  // the checks.
  void run(Task<void> flow) {
    auto result = app_core::testing::wait_for(std::move(flow));
    ASSERT_TRUE(result.has_value());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Reads the first deleted vault, so the list must not be empty when this is called. A test
  // builds a new flow for each run.
  panes::DeletedVaultRowFlow flow() { return {scope_.get(), row_, &AppLocalizations::en(), info_->deleted.front()}; }
  // Tells whether a call happened, not how often or in which order.
  bool called(const std::string& event) const { return std::ranges::find(registry_, event) != registry_.end(); }

  base::testing::TempDir dir_{"orbalen-deleted-vaults"};
  base::testing::TestClock clock_;
  std::vector<std::string> registry_;
  std::shared_ptr<vault_ui::shell_support::FakeVaultInfo> info_ =
      std::make_shared<vault_ui::shell_support::FakeVaultInfo>();
  std::shared_ptr<vault_ui::shell_support::RecordingVaultService> vault_ =
      std::make_shared<vault_ui::shell_support::RecordingVaultService>(clock_);
  std::shared_ptr<svc::PreferencesService> preferences_ =
      std::make_shared<svc::PreferencesService>(svc::PreferencesStore::open(dir_ / "preferences.json"));
  std::unique_ptr<app_core::state::Scope> scope_ =
      std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
          app_core::state::override_value(svc::vault_info_service_provider,
                                          std::shared_ptr<svc::VaultInfoService>(info_)),
          app_core::state::override_value(svc::vault_service_provider, std::shared_ptr<svc::VaultService>(vault_)),
          app_core::state::override_value(svc::preferences_service_provider, preferences_)});
  std::shared_ptr<ScriptedRow> row_ = std::make_shared<ScriptedRow>();
};

TEST_F(DeletedVaultFlows, RestoreMakesItTheCurrentVaultAndLeavesTheSection) {
  // Starting in the trash section makes the later switch to all visible; otherwise the section
  // check could pass without any change.
  scope_->set(vault_ui::shell::sidebar_selection_provider,
              vault_ui::shell::SidebarSelection{SidebarSection::trash, std::nullopt});
  run(panes::restore_deleted_vault(flow()));
  EXPECT_TRUE(called("restore_deleted_vault:d1"));
  EXPECT_TRUE(called("set_active_vault:d1"));
  EXPECT_EQ(info_->current, "d1");
  EXPECT_EQ(preferences_->active_vault_id(), "d1");
  EXPECT_EQ(scope_->read(vault_ui::shell::sidebar_selection_provider).section, SidebarSection::all);
  // The toast falls between busy and idle, so the row is released last.
  EXPECT_EQ(row_->events, (std::vector<std::string>{"busy", "toast:Restored \"Work\"", "idle"}));
  // The provider may still be loading after the restore, so the test waits for data before it
  // dereferences it.
  ASSERT_TRUE(
      app_core::testing::process_events_until([&] { return scope_->read(svc::deleted_vaults_provider).data(); }));
  EXPECT_TRUE(scope_->read(svc::deleted_vaults_provider).data()->empty());
}

TEST_F(DeletedVaultFlows, AFailedRestoreShowsTheErrorAndKeepsTheRow) {
  // The key is the name of the call that should fail, the same word that starts its entry in
  // registry_.
  info_->fail["restore_deleted_vault"] = svc::ServiceError{"NotFound", svc::ErrorKind::NotFound};
  run(panes::restore_deleted_vault(flow()));
  ASSERT_EQ(row_->events.size(), 3u);
  EXPECT_EQ(row_->events[0], "busy");
  // A match at position 0 means the event starts with "error:". The rest of the text is left open.
  EXPECT_EQ(row_->events[1].rfind("error:", 0), 0u);
  EXPECT_EQ(row_->events[2], "idle");
  EXPECT_FALSE(called("set_active_vault:d1"));
  EXPECT_EQ(info_->deleted.size(), 1u);
}

TEST_F(DeletedVaultFlows, PurgeAsksThenChecksPresenceThenErases) {
  run(panes::purge_deleted_vault(flow()));
  ASSERT_TRUE(row_->asked);
  EXPECT_EQ(row_->asked->message, "This vault will be erased for good. This can't be undone.");
  // The exact list also shows that nothing is reported as busy or idle on this path, unlike in a
  // restore.
  EXPECT_EQ(row_->events, (std::vector<std::string>{"confirm", "verify:Permanently delete \"Work\"?",
                                                    "danger:Permanently deleted \"Work\""}));
  EXPECT_TRUE(called("purge_deleted_vault:d1"));
  EXPECT_TRUE(info_->deleted.empty());
}

TEST_F(DeletedVaultFlows, ARefusedConfirmOrPresenceCheckErasesNothingAndSaysNothing) {
  // An empty answer ends the flow before the presence check, so no verify event may follow.
  row_->answer = std::nullopt;
  run(panes::purge_deleted_vault(flow()));
  EXPECT_EQ(row_->events, (std::vector<std::string>{"confirm"}));
  // Both runs share one row, so the first run's events have to go before the second list is
  // compared. registry_ is not cleared, which makes the check below cover both runs.
  row_->events.clear();
  row_->answer = true;
  row_->verified = false;
  run(panes::purge_deleted_vault(flow()));
  EXPECT_EQ(row_->events, (std::vector<std::string>{"confirm", "verify:Permanently delete \"Work\"?"}));
  EXPECT_FALSE(called("purge_deleted_vault:d1"));
  EXPECT_EQ(info_->deleted.size(), 1u);
}

TEST_F(DeletedVaultFlows, AFailedPurgeShowsTheErrorToast) {
  info_->fail["purge_deleted_vault"] = svc::ServiceError{"io", svc::ErrorKind::Io};
  run(panes::purge_deleted_vault(flow()));
  // Confirm and verify fill the first two places, so the error is third and takes the place of the
  // success toast.
  ASSERT_EQ(row_->events.size(), 3u);
  EXPECT_EQ(row_->events[2].rfind("error:", 0), 0u);
  EXPECT_EQ(info_->deleted.size(), 1u);
}

}  // namespace home_panes_rules_test
