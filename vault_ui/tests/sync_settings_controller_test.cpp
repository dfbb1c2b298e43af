// The sync page's actions over a scripted sync service: saving with the
// WebDAV test first, a run with conflicts, the toasts, the foreign and
// rekeyed routes, confirmations, and the Dropbox deep-link callback.
#include <deque>

#include <QObject>

#include <gtest/gtest.h>

#include "app_core/services/shared_vault_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/settings/sync_settings_controller.hpp"

namespace sync_settings_controller_test {

namespace core = app_core::services;
namespace st = vault_ui::settings;
using core::Task;

// Tests the controller behind the sync page without its widgets or a network. The fake service
// records the actions asked of it and answers with tasks that are already finished; Harness puts
// it into a provider scope, fills the page's hooks with recorders and builds the controller on
// top. A test scripts the results of the coming runs, triggers an action, waits for it and
// compares the recorded calls, toasts and dialogs as whole lists, so an extra or reordered entry
// fails it too.
class ScriptedSyncService final : public core::UnconfiguredSyncService {
 public:
  // What status() returns. Saving WebDAV and disabling change it, so a later status read sees the
  // effect.
  core::SyncStatus current;
  std::vector<std::string> calls;
  // Results for the coming runs, taken from the front by both sync calls; an entry is either a run
  // result or an error.
  std::deque<Task<core::SyncRunResult>::Result> runs;
  // While set, the connection test fails with this error; a test resets it to let the next save
  // through.
  std::optional<core::ServiceError> webdav_test_failure;
  std::optional<core::SyncDecisions> decisions_sent;
  // The password as it reached the connection test, so trimming on the way would show.
  std::string webdav_password_sent;

  Task<core::SyncStatus> status() override { return Task<core::SyncStatus>::ready(current); }
  Task<core::SyncRunResult> sync_now() override {
    calls.push_back("sync_now");
    return next_run();
  }
  Task<core::SyncRunResult> sync_now_with_decisions(const core::SyncDecisions& decisions) override {
    calls.push_back("sync_now_with_decisions");
    decisions_sent = decisions;
    return next_run();
  }
  Task<void> test_web_dav_connection(const std::string&, const std::string&, const base::SecretString& password,
                                     const std::optional<std::string>&) override {
    calls.push_back("test_web_dav");
    webdav_password_sent = std::string(password.view());
    if (webdav_test_failure) return Task<void>::failed(*webdav_test_failure);
    return core::done_task();
  }
  Task<void> configure_web_dav(const std::string& url, const std::string&, const std::optional<base::SecretString>&,
                               const std::optional<std::string>&, const std::optional<std::string>&) override {
    calls.push_back("configure_web_dav:" + url);
    current.enabled = true;
    current.provider = "webdav";
    return core::done_task();
  }
  Task<void> disable() override {
    calls.push_back("disable");
    current.enabled = false;
    return core::done_task();
  }
  Task<core::DropboxTokens> dropbox_oauth_submit_code(const base::SecretString& code,
                                                      const std::string& state) override {
    calls.push_back("submit_code:" + std::string(code.view()) + ":" + state);
    // Hands out an access token and no refresh token.
    return Task<core::DropboxTokens>::ready(core::DropboxTokens{base::SecretString("access"), std::nullopt});
  }
  Task<void> configure_dropbox(const base::SecretString&, const std::optional<base::SecretString>&,
                               const std::optional<std::string>& folder, const std::optional<std::string>&) override {
    // An absent folder is recorded as "<root>", which keeps it apart from an empty string.
    calls.push_back("configure_dropbox:" + folder.value_or("<root>"));
    return core::done_task();
  }
  Task<core::LanServerInfo> lan_server_status() override { return Task<core::LanServerInfo>::ready({}); }

 private:
  // Takes the next scripted result. Once the script is used up it answers with an empty successful
  // run, so a test scripts just the runs it cares about.
  Task<core::SyncRunResult> next_run() {
    if (runs.empty()) return Task<core::SyncRunResult>::ready(core::SyncRunResult{});
    // Copied out first, because pop_front() destroys the element.
    auto run = runs.front();
    runs.pop_front();
    return Task<core::SyncRunResult>::ready(std::move(run));
  }
};

// Connects the controller to the fake service and to hooks that note what the page would have
// shown. The hooks capture this, so the harness has to stay in place while the controller lives.
struct Harness {
  Harness() {
    design_system::testing::ensure_widget_application();
    // The override needs the interface type of the provider, while the harness keeps the concrete
    // pointer for scripting.
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(core::sync_service_provider, std::shared_ptr<core::SyncService>(sync))});
    hooks.toast = [this](const std::string& t) { toasts.push_back(t); };
    // Info and error toasts get a prefix, so a single list shows both their order and their sort.
    hooks.toast_info = [this](const std::string& t) { toasts.push_back("info:" + t); };
    hooks.toast_error = [this](const std::string& t) { toasts.push_back("error:" + t); };
    hooks.confirm = [this](const st::ConfirmRequest& request) {
      confirms.push_back(request.title);
      return Task<bool>::ready(confirm_answer);
    };
    hooks.resolve_conflicts = [this](std::vector<core::PendingConflict> shown) {
      conflict_dialogs.push_back(shown.size());
      return Task<std::optional<core::SyncDecisions>>::ready(decisions);
    };
    // The flag is true for a rejoin after a key change and false for a merge into a foreign vault.
    hooks.adopt = [this](bool rejoin) {
      adopts.push_back(rejoin);
      return Task<bool>::ready(adopt_answer);
    };
    hooks.leave = [this] { ++left; };
    controller =
        std::make_unique<st::SyncSettingsController>(&view, *scope, app_core::l10n::AppLocalizations::en(), hooks);
  }
  // Fetches the status afresh and then tells the controller. The read after the invalidation
  // starts the provider again, and the controller is told once the data has arrived, so it has
  // something to fill the form from.
  void load_status() {
    scope->invalidate(core::sync_status_provider);
    (void)scope->read(core::sync_status_provider);
    app_core::testing::process_events_until([&] { return scope->read(core::sync_status_provider).data(); });
    controller->status_changed();
  }
  // Waits for an action and fails the test if no value arrives. ASSERT_TRUE needs a function that
  // returns void, and it leaves this helper alone, not the calling test.
  template <class T>
  void finish(Task<T> task) {
    ASSERT_TRUE(app_core::testing::wait_for(std::move(task)).has_value());
  }

  std::shared_ptr<ScriptedSyncService> sync = std::make_shared<ScriptedSyncService>();
  std::unique_ptr<app_core::state::Scope> scope;
  QObject view;
  st::SyncPageHooks hooks;
  // Declared after the scope, view and hooks it was built from, so it is destroyed before them.
  std::unique_ptr<st::SyncSettingsController> controller;
  std::vector<std::string> toasts;
  std::vector<std::string> confirms;
  std::vector<std::size_t> conflict_dialogs;
  std::vector<bool> adopts;
  // The answer of the conflict hook; empty unless a test sets it.
  std::optional<core::SyncDecisions> decisions;
  bool confirm_answer = true;
  bool adopt_answer = true;
  int left = 0;
};

// A failed connection test ends the save before anything is configured. The second save passes the
// test and goes on to configure and sync.
TEST(SyncPageActions, WebDavSaveTestsFirstAndMapsItsError) {
  Harness h;
  h.load_status();
  auto& form = h.controller->form();
  form.target = "webdav";
  form.webdav_url = "https://dav.example/";
  form.webdav_user = "me";
  form.webdav_password = base::SecretString(" pw ");
  // The message differs from the page's text, so the sentence shown has to come from the error's
  // kind.
  h.sync->webdav_test_failure = core::ServiceError{"reworded", core::ErrorKind::InvalidCredentials};
  h.finish(h.controller->save());
  ASSERT_TRUE(form.error);
  EXPECT_TRUE(form.error->starts_with("Wrong username or password.")) << *form.error;
  EXPECT_EQ(h.sync->calls, (std::vector<std::string>{"test_web_dav"}));
  // Spaces can belong to a password, so it must arrive untrimmed.
  EXPECT_EQ(h.sync->webdav_password_sent, " pw ");
  h.sync->webdav_test_failure.reset();
  h.finish(h.controller->save());
  EXPECT_FALSE(form.error);
  // The record runs on from the first attempt: one refused connection test, then a passed one with
  // the configuration and the first sync behind it.
  EXPECT_EQ(h.sync->calls, (std::vector<std::string>{"test_web_dav", "test_web_dav",
                                                     "configure_web_dav:https://dav.example/", "sync_now"}));
  EXPECT_EQ(h.toasts, (std::vector<std::string>{"Sync configuration saved", "Sync complete: ↑0 ↓0"}));
}

// The first run returns two conflicts, the dialog answers them and a second run carries the
// decisions. That run reports a master password changed elsewhere, which holds back the completion
// toast, yet its result is still stored in the form.
TEST(SyncPageActions, ConflictsInsideARunAndNoToastAfterAPasswordChange) {
  Harness h;
  core::SyncRunResult with_conflicts;
  with_conflicts.conflicts = {{"a", {}, {}, 1, 2}, {"b", {}, {}, 1, 2}};
  core::SyncRunResult second;
  second.uploaded = 1;
  second.master_password_changed_elsewhere = true;
  h.sync->runs = {with_conflicts, second};
  h.decisions = core::SyncDecisions{{"a", "local"}, {"b", "remote"}};
  h.finish(h.controller->sync_now());
  EXPECT_EQ(h.conflict_dialogs, (std::vector<std::size_t>{2}));
  EXPECT_EQ(h.sync->decisions_sent, h.decisions);
  EXPECT_TRUE(h.toasts.empty()) << h.toasts.front();
  ASSERT_TRUE(h.controller->form().last_run);
  EXPECT_EQ(h.controller->form().last_run->uploaded, 1);

  // An empty decision map starts no second run: the first result stands and gets the usual toast.
  Harness empty_map;
  empty_map.sync->runs = {with_conflicts};
  empty_map.decisions = core::SyncDecisions{};
  empty_map.finish(empty_map.controller->sync_now());
  EXPECT_EQ(empty_map.sync->calls, (std::vector<std::string>{"sync_now"}));
  EXPECT_EQ(empty_map.toasts, (std::vector<std::string>{"Sync complete: ↑0 ↓0"}));
}

// Each block fails the first run with one error and checks where the controller goes: leaving a
// removed shared vault, rejoining, merging or, for a plain failure, showing the error in the form.
TEST(SyncPageActions, TheThreeVaultRoutes) {
  {
    Harness h;
    h.sync->runs = {std::unexpected(core::ServiceError{"reworded", core::ErrorKind::SharedVaultRemoved})};
    h.finish(h.controller->sync_now());
    EXPECT_EQ(h.left, 1);
    EXPECT_EQ(h.scope->read(core::shared_vault_removed_provider), 1);
    EXPECT_FALSE(h.controller->form().error);
  }
  {
    Harness h;
    // The kind is Corrupted, but the rekeyed cause beside it asks for a rejoin, so the adopt hook
    // gets true.
    h.sync->runs = {std::unexpected(
        core::ServiceError{"reworded", core::ErrorKind::Corrupted, core::ErrorCause::VaultRekeyed, "vault_rekeyed"})};
    h.finish(h.controller->sync_now());
    EXPECT_EQ(h.adopts, (std::vector<bool>{true}));
  }
  {
    Harness h;
    // Declining the merge makes the controller turn sync off again, and the toast says so.
    h.adopt_answer = false;
    h.sync->runs = {std::unexpected(core::ServiceError{"reworded", core::ErrorKind::ForeignVault})};
    h.finish(h.controller->sync_now());
    EXPECT_EQ(h.adopts, (std::vector<bool>{false}));
    EXPECT_EQ(h.sync->calls, (std::vector<std::string>{"sync_now", "disable"}));
    EXPECT_EQ(h.toasts, (std::vector<std::string>{"info:Cancelled — sync was not turned on"}));
  }
  {
    Harness h;
    h.sync->runs = {std::unexpected(core::ServiceError{"backend unavailable", core::ErrorKind::Unavailable, {}, "x"})};
    h.finish(h.controller->sync_now());
    EXPECT_TRUE(h.controller->form().error);
  }
}

TEST(SyncPageActions, StopSyncingAsksAndDeclineChangesNothing) {
  Harness h;
  h.sync->current = core::SyncStatus{};
  h.sync->current.enabled = true;
  h.sync->current.provider = "webdav";
  // Fills the form's target from the status; the picks below start from there.
  h.load_status();
  EXPECT_EQ(h.controller->form().target, "webdav");
  h.confirm_answer = false;
  // An empty target stands for no sync at all, so this pick is the off switch and asks first.
  h.finish(h.controller->pick_target(""));
  EXPECT_EQ(h.confirms, (std::vector<std::string>{"Turn off sync?"}));
  EXPECT_EQ(h.controller->form().target, "webdav");
  h.confirm_answer = true;
  h.finish(h.controller->pick_target(""));
  // A single disable after two picks shows that the declined one sent nothing.
  EXPECT_EQ(h.sync->calls, (std::vector<std::string>{"disable"}));
  EXPECT_EQ(h.toasts, (std::vector<std::string>{"Sync disabled"}));
}

// Delivers a callback of another provider, one without a state and then a good one twice.
TEST(SyncPageActions, DeepLinkCallbackSavesOnceAndRefusesAMissingState) {
  Harness h;
  h.controller->form().target = "dropbox";
  h.controller->form().auth_url = "https://www.dropbox.com/oauth2/authorize?x";
  core::OauthCallback callback{"onedrive", "c", std::nullopt, "s", 1};
  h.controller->on_oauth_callback(callback);
  // Even a callback of another provider clears the pending sign-in link, but nothing goes to the
  // service.
  EXPECT_FALSE(h.controller->form().auth_url);
  EXPECT_TRUE(h.sync->calls.empty());
  h.controller->on_oauth_callback({"dropbox", "c", std::nullopt, std::nullopt, 2});
  ASSERT_EQ(h.toasts.size(), 1u);
  EXPECT_TRUE(h.toasts[0].starts_with("error:The authorization callback is missing its verification parameter"));
  const core::OauthCallback good{"dropbox", "code1", std::nullopt, "st", 3};
  h.controller->on_oauth_callback(good);
  // An OAuth code can be redeemed once, so the second delivery must not submit it again.
  h.controller->on_oauth_callback(good);
  // The busy flag falls when the chain of submitting the code, configuring and syncing has ended.
  app_core::testing::process_events_until([&] { return !h.controller->form().busy; });
  EXPECT_EQ(h.sync->calls,
            (std::vector<std::string>{"submit_code:code1:st", "configure_dropbox:/Orbalen", "sync_now"}));
}

}  // namespace sync_settings_controller_test
