// The sync screens' rules apart from their widgets: fixes and the health
// card, the page's modes and confirmations, the save checks and the WebDAV
// error table, the Dropbox callback, the pairing payload and refresh, the
// progress bar, the conflict decisions and the adopt texts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/adopt_vault_texts.hpp"
#include "vault_ui/settings/lan_pairing.hpp"
#include "vault_ui/settings/lan_pairing_rules.hpp"
#include "vault_ui/settings/sync_conflict_model.hpp"
#include "vault_ui/settings/sync_fix.hpp"
#include "vault_ui/settings/sync_page_rules.hpp"
#include "vault_ui/settings/sync_progress_model.hpp"
#include "vault_ui/tests/support/core_causes.hpp"

namespace sync_settings_rules_test {

namespace core = app_core::services;
namespace st = vault_ui::settings;
using app_core::l10n::AppLocalizations;

// Tests the rules behind the sync screens as plain functions and small models, without widgets, a
// service or an event loop. Small builders make statuses, devices, servers and conflicts, with
// their times counted from one fixed moment, and many results are compared with literal texts in
// English, Chinese or both. Page rules take a form or a status as an argument, so a test changes
// one field and asks again. Time is passed in as well, which lets the pairing countdown run
// through minutes in a loop. One helper starts Python to compare an encoding with json.dumps.
const AppLocalizations& en() { return AppLocalizations::en(); }
const AppLocalizations& zh() { return AppLocalizations::zh(); }

// One fixed moment in UTC for the whole file, so ages such as "5 min ago" come out the same on any
// day and machine.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);

// A sync that works: attempt and success both lie 300 s back, which the card words as "5 min ago".
core::SyncStatus enabled_status(std::string provider) {
  core::SyncStatus status;
  status.enabled = true;
  status.provider = std::move(provider);
  status.last_attempt_at = now.addSecs(-300);
  status.last_success_at = now.addSecs(-300);
  return status;
}

// The success stays 300 s back while the attempt moves to 60 s, so the failure is the later event.
// Without a kind the card treats the error as an ordinary failure; a test that needs the error's
// variant sets it afterwards.
core::SyncStatus failing_status(std::string provider, std::string error,
                                std::optional<core::SyncProblem> kind = std::nullopt) {
  auto status = enabled_status(std::move(provider));
  status.last_error = std::move(error);
  status.last_error_kind = kind;
  status.last_attempt_at = now.addSecs(-60);
  return status;
}

// ---- fixes and the health card ----

TEST(SyncFix, FirstMatchingRowWins) {
  using K = core::ErrorKind;
  using C = core::ErrorCause;
  // Kind, cause and provider pick the fix together. Rejected credentials mean Reconnect on WebDAV
  // but Retry on lan, while missing credentials mean Reconnect on lan too.
  struct Case {
    std::optional<K> kind;
    C cause;
    std::optional<std::string> provider;
    st::SyncFix fix;
  };
  // The cause can outweigh the kind: Unavailable is retried when the storage is full, yet asks to
  // reconnect when the sign-in failed. Corrupted leads to Contact without a cause and with a tag
  // mismatch, but to Retry when the tag was lost.
  const std::vector<Case> cases{
      {std::nullopt, C::None, "webdav", st::SyncFix::Retry},
      // The merge and the rejoin follow the status's kind (RecoveryFollowsTheKindNotTheText), not these.
      {K::ForeignVault, C::None, "webdav", st::SyncFix::Retry},
      {K::ForeignVault, C::None, "lan", st::SyncFix::Retry},
      {K::Other, C::VaultRekeyed, "dropbox", st::SyncFix::Retry},
      {K::InvalidCredentials, C::None, "webdav", st::SyncFix::Reconnect},
      {K::InvalidCredentials, C::None, "lan", st::SyncFix::Retry},
      {K::InvalidCredentials, C::None, "s3", st::SyncFix::Reconnect},
      {K::Unavailable, C::SyncAuthFailed, "webdav", st::SyncFix::Reconnect},
      {K::Unavailable, C::SyncAuthFailed, std::nullopt, st::SyncFix::Reconnect},
      {K::Unavailable, C::StorageFull, "webdav", st::SyncFix::Retry},
      {K::RemoteIndexLost, C::None, "webdav", st::SyncFix::Reindex},
      {K::UnsupportedSchema, C::None, "webdav", st::SyncFix::Upgrade},
      {K::SchemaTooOld, C::None, "webdav", st::SyncFix::Retry},
      {K::InvalidInput, C::SyncCredentialsMissing, "lan", st::SyncFix::Reconnect},
      {K::Corrupted, C::KeysetTagLost, "webdav", st::SyncFix::Retry},
      {K::Other, C::KeysetTagLost, "webdav", st::SyncFix::Retry},
      {K::Corrupted, C::None, "webdav", st::SyncFix::Contact},
      {K::Other, C::SignatureInvalid, "webdav", st::SyncFix::Contact},
      {K::Internal, C::SignatureInvalid, "webdav", st::SyncFix::Contact},
      {K::Corrupted, C::KeysetTagMismatch, "webdav", st::SyncFix::Contact},
      {K::Other, C::None, "webdav", st::SyncFix::Retry},
  };
  // The number in the message names the failing row; a missing kind is printed as the number of
  // Text.
  for (const auto& c : cases)
    EXPECT_EQ(st::sync_fix_for(c.kind, c.cause, c.provider), c.fix)
        << static_cast<int>(c.kind.value_or(K::Text)) << " " << base::error_cause_name(c.cause);
}

// The store's unreadable manifest and a clock the server refused are told by
// their kind, whatever the error's text; a clock off at the last success is
// said beside it, in both languages.
TEST(SyncHealthCard, StoreProblemsAndTheClockByKind) {
  // The expected texts come from the localizations, so the test checks which message is chosen and
  // not how it is worded.
  struct Case {
    core::SyncProblem kind;
    std::string_view english;
    std::string_view chinese;
  };
  for (const auto& c :
       {Case{core::SyncProblem::StoreManifestUnreadable, en().friendly_error_store_unreadable(),
             zh().friendly_error_store_unreadable()},
        Case{core::SyncProblem::ClockSkewed, en().friendly_error_clock_skewed(), zh().friendly_error_clock_skewed()}}) {
    // The text speaks of corruption in both rounds, but the kind set below it has to decide.
    auto failing = failing_status("webdav", "FfiError.corrupted(field0: unexpected end of input)");
    failing.last_error_kind = c.kind;
    // Just the start is compared, because the card adds the time of the last success after the
    // error.
    EXPECT_TRUE(st::sync_health_card_model(&failing, false, en(), now).text.starts_with(c.english));
    EXPECT_TRUE(st::sync_health_card_model(&failing, false, zh(), now).text.starts_with(c.chinese));
  }
  // The message has to name the file, so that a user can find it in the store.
  EXPECT_TRUE(en().friendly_error_store_unreadable().find("sync.manifest.enc") != std::string_view::npos);

  // The sync itself succeeded, so the clock is a remark after the time of the success and not an
  // error.
  auto ahead = enabled_status("webdav");
  ahead.clock_offset_minutes = 180;
  EXPECT_EQ(st::sync_health_card_model(&ahead, false, en(), now).text,
            "Last succeeded 5 min ago. This computer's clock is 180 minutes off; conflicts between edits are decided "
            "by their times.");
  // A negative offset is shown by its size: -50 becomes 50 minutes.
  ahead.clock_offset_minutes = -50;
  EXPECT_TRUE(st::sync_health_card_model(&ahead, false, zh(), now).text.ends_with(zh().sync_health_clock_off(50)));
  ahead.clock_offset_minutes.reset();
  EXPECT_EQ(st::sync_health_card_model(&ahead, false, en(), now).text, "Last succeeded 5 min ago.");
}

// Takes the card through its states one by one. The second argument says whether a sync is
// running.
TEST(SyncHealthCard, StatesTitlesAndButtons) {
  auto local = core::SyncStatus{};
  auto model = st::sync_health_card_model(&local, false, en(), now);
  EXPECT_EQ(model.title, "This device only");
  // With sync off there is nothing to start, so the card has no button.
  EXPECT_FALSE(model.button);

  auto synced = enabled_status("webdav");
  model = st::sync_health_card_model(&synced, false, en(), now);
  EXPECT_EQ(model.tone, st::HealthTone::Success);
  EXPECT_EQ(model.text, "Last succeeded 5 min ago.");
  ASSERT_TRUE(model.button);
  EXPECT_EQ(model.button->label, "Sync now");
  // A button without a fix is a plain sync; a fix marks it as a repair.
  EXPECT_FALSE(model.button->fix);

  // A running sync outranks the synced state: the status is the same, just the flag differs.
  model = st::sync_health_card_model(&synced, true, en(), now);
  EXPECT_EQ(model.title, "Syncing");
  EXPECT_EQ(model.button->label, "Syncing…");

  // Changed keys are a recovery and not an ordinary failure: the card gets its own title, and its
  // button is primary and marked to go under the text.
  auto rekeyed = failing_status("webdav", "FfiError.InvalidInput(vault_rekeyed)", core::SyncProblem::VaultRekeyed);
  model = st::sync_health_card_model(&rekeyed, false, zh(), now);
  EXPECT_EQ(model.title, "需要重新接入");
  EXPECT_EQ(model.button->label, "重新接入");
  EXPECT_TRUE(model.button->primary);
  EXPECT_TRUE(model.button->under_text);

  auto foreign = failing_status("webdav", "remote belongs to another account's vault", core::SyncProblem::ForeignVault);
  model = st::sync_health_card_model(&foreign, false, en(), now);
  EXPECT_EQ(model.title, "Needs merge");
  EXPECT_EQ(model.button->label, "Merge into the other vault");

  auto auth = failing_status("webdav", "invalid master password or secret key");
  // There is no status kind here, so the title stays that of an ordinary failure, while the
  // variant picks the text and the Reconnect button.
  auth.last_error_variant = core::ErrorKind::InvalidCredentials;
  model = st::sync_health_card_model(&auth, false, en(), now);
  EXPECT_EQ(model.title, "Sync failed");
  EXPECT_TRUE(model.text.starts_with("Your sync account rejected the sign-in"));
  // The time of the last success follows the error, separated by a single space.
  EXPECT_TRUE(model.text.ends_with("affected. Last succeeded 5 min ago."));
  EXPECT_EQ(model.button->label, "Reconnect");
  EXPECT_FALSE(model.button->primary);

  auto damaged = failing_status("webdav", "vault corrupted: bad block");
  damaged.last_error_variant = core::ErrorKind::Corrupted;
  model = st::sync_health_card_model(&damaged, false, en(), now);
  EXPECT_EQ(model.button->label, "Contact us");
  // Contacting someone doesn't exclude another try, so the card offers a retry link beside the
  // button. While a sync runs the link goes away.
  EXPECT_TRUE(model.retry_link);
  EXPECT_FALSE(st::sync_health_card_model(&damaged, true, en(), now).retry_link);

  auto never = enabled_status("webdav");
  // Without a first success there is no age to show, so a sentence of its own takes its place and
  // the button asks for a retry.
  never.last_success_at.reset();
  model = st::sync_health_card_model(&never, false, zh(), now);
  EXPECT_EQ(model.text, "还没成功同步过一次。");
  EXPECT_EQ(model.button->label, "重试");

  // For a device on the local network, being out of reach counts as waiting and not as a failure.
  auto offline = failing_status("lan", "backend unavailable", core::SyncProblem::BackendUnavailable);
  model = st::sync_health_card_model(&offline, false, en(), now);
  EXPECT_EQ(model.title, "Waiting for device");

  auto conflicts = enabled_status("webdav");
  conflicts.pending_conflicts = 2;
  EXPECT_EQ(st::sync_health_card_model(&conflicts, false, en(), now).text,
            "2 item(s) need you to pick which version to keep.");
  // An upload that didn't happen is mentioned on the card. The same text under the kind Other
  // changes nothing, and the title stays "Synced".
  auto warned = enabled_status("webdav");
  warned.warnings = {{core::SyncWarningKind::NotUploaded, "upload x failed"}};
  EXPECT_EQ(st::sync_health_card_model(&warned, false, en(), now).text,
            "Part of the last sync didn't finish; it will retry automatically.");
  warned.warnings = {{core::SyncWarningKind::Other, "upload x failed"}};
  EXPECT_EQ(st::sync_health_card_model(&warned, false, en(), now).title, "Synced");
}

// The card's recovery titles and its fix follow the last error's kind: the
// same words without the kind are an ordinary failure, other words with it
// are still the recovery.
TEST(SyncHealthCard, RecoveryFollowsTheKindNotTheText) {
  struct Case {
    std::string provider, error;
    std::optional<core::SyncProblem> kind;
    std::string title;
    std::optional<st::SyncFix> fix;
  };
  // Similar situations appear with and without a kind. The waiting device is the row without a
  // fix: its button is a plain sync.
  const Case cases[] = {
      {"webdav", "远端是另一个账号的保险库", core::SyncProblem::ForeignVault, "Needs merge", st::SyncFix::Adopt},
      {"webdav", "remote belongs to another account's vault", std::nullopt, "Sync failed", st::SyncFix::Retry},
      {"webdav", "keys changed elsewhere", core::SyncProblem::VaultRekeyed, "Needs reconnecting", st::SyncFix::Adopt},
      {"lan", "对方电脑没有应答", core::SyncProblem::BackendUnavailable, "Waiting for device", std::nullopt},
      {"lan", "backend unavailable: no route", std::nullopt, "Sync failed", st::SyncFix::Retry},
  };
  for (const auto& c : cases) {
    // Adds the row's error text to a failure message, so the failing row can be told.
    SCOPED_TRACE(c.error);
    auto status = failing_status(c.provider, c.error, c.kind);
    const auto model = st::sync_health_card_model(&status, false, en(), now);
    EXPECT_EQ(model.title, c.title);
    ASSERT_TRUE(model.button);
    EXPECT_EQ(model.button->fix, c.fix);
  }
}

// Joins an error text and the time of the last success. Trailing spaces go, and a full stop is
// added where the text has no closing mark. In Chinese a text that gets its full stop here is
// joined without a space, while one that already ends in a mark gets a space.
TEST(SyncHealthCard, LastSucceededAfterAnErrorText) {
  EXPECT_EQ(st::append_last_succeeded("Something broke.  ", "5 min ago", en()),
            "Something broke. Last succeeded 5 min ago.");
  EXPECT_EQ(st::append_last_succeeded("Something broke", "5 min ago", en()),
            "Something broke. Last succeeded 5 min ago.");
  EXPECT_EQ(st::append_last_succeeded("出错了", "5 分钟前", zh()), "出错了。上次成功 5 分钟前。");
  EXPECT_EQ(st::append_last_succeeded("出错了!", "5 分钟前", zh()), "出错了! 上次成功 5 分钟前。");
  EXPECT_EQ(st::append_last_succeeded("出错了。", "5 分钟前", zh()), "出错了。 上次成功 5 分钟前。");
}

TEST(SyncLastRun, WarningRowsOncePerKnownKindInFirstOrder) {
  using K = core::SyncWarningKind;
  // Five warnings give two rows: NotDownloaded and NotUploaded appear twice each but are shown
  // once, in the order of their first appearance, and Other gives none.
  const std::vector<core::SyncWarning> warnings{{K::NotDownloaded, "download a"},
                                                {K::NotUploaded, "upload b"},
                                                {K::NotUploaded, "incomplete: c"},
                                                {K::Other, "unknown"},
                                                {K::NotDownloaded, "download d"}};
  const auto rows = st::last_run_warning_rows(warnings, en());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with("Some changes from your other devices"));
  EXPECT_TRUE(rows[1].starts_with("Some changes didn't upload"));
  // The text mentions a download, yet the kind is Other, so no row comes of it.
  EXPECT_TRUE(st::last_run_warning_rows({{K::Other, "download x"}}, en()).empty());
  // The English text of a missing WebDAV folder gives its row as the Chinese one does.
  for (const char* text : {"upload x failed: backend unavailable: webdav_folder_missing: The WebDAV sync folder "
                           "https://dav.example/v doesn't exist and couldn't be created",
                           "upload x failed: WebDAV 同步目录不存在,也无法自动创建"}) {
    const auto missing = st::last_run_warning_rows({{K::RemoteFolderMissing, text}}, en());
    EXPECT_EQ(missing, std::vector<std::string>{std::string(en().join_webdav_folder_missing())}) << text;
  }
  core::SyncRunResult run;
  run.pending_conflicts = 1;
  const auto stats = st::last_run_stats(run, zh());
  // Six entries with the pending conflicts at the end. The 1 there sets the warning flag, while
  // the zero in front leaves it off.
  ASSERT_EQ(stats.size(), 6u);
  EXPECT_EQ(stats.back().label, "冲突待处理");
  EXPECT_TRUE(stats.back().warning);
  EXPECT_FALSE(stats.front().warning);
}

// ---- the page ----

TEST(SyncPage, ModesAndTheMethodChange) {
  st::SyncPageForm form;
  // The first argument says whether sync is configured. Without that and without a target the page
  // starts at the picker.
  EXPECT_EQ(st::sync_page_body(false, form).mode, st::SyncPageMode::Picker);
  const auto status = enabled_status("webdav");
  // The provider of the status becomes the form's target, which is what the page treats as the
  // current method.
  st::prefill_from_status(form, status);
  EXPECT_EQ(form.target, "webdav");
  EXPECT_EQ(st::sync_page_body(true, form).mode, st::SyncPageMode::Configured);
  // From here the picker is shown although sync stays configured, so the page also offers the way
  // back.
  st::start_change_method(form);
  const auto body = st::sync_page_body(true, form);
  EXPECT_EQ(body.mode, st::SyncPageMode::Picker);
  EXPECT_TRUE(body.keep_current_button);
  // Going back needs the status, since the form takes its former target from there.
  st::keep_current_method(form, &status);
  EXPECT_EQ(form.target, "webdav");
  EXPECT_EQ(st::sync_page_body(true, form).mode, st::SyncPageMode::Configured);
  // During a change a chosen target opens its form. With the flag off, a configured page showed
  // the health view above even with a target set.
  form.changing_method = true;
  form.target = "dropbox";
  EXPECT_EQ(st::sync_page_body(true, form).mode, st::SyncPageMode::Form);
}

TEST(SyncPage, RetiredProviderInBothViews) {
  st::SyncPageForm form;
  // A provider that can't be picked any more goes into retired_provider and leaves the target
  // empty, so no form is opened for it.
  st::prefill_from_status(form, enabled_status("s3"));
  EXPECT_EQ(form.retired_provider, "s3");
  EXPECT_TRUE(form.target.empty());
  EXPECT_EQ(st::target_label(en(), "s3"), "S3");
  EXPECT_EQ(st::target_label(zh(), "onedrive"), "OneDrive");
  // An unknown provider is shown under its raw name.
  EXPECT_EQ(st::target_label(en(), "ftp"), "ftp");
  EXPECT_EQ(st::retired_provider_title(en(), "s3"), "Currently using S3");
  EXPECT_EQ(st::retired_provider_title(zh(), "s3"), "当前使用的是 S3");
  // The picker of a configured retired vault: no form target.
  EXPECT_EQ(st::sync_page_body(true, form).mode, st::SyncPageMode::Configured);
  const auto plan = st::plan_pick_target(en(), form, "webdav", {.configured = true, .status_provider = "s3"});
  EXPECT_EQ(plan.outcome, st::PickOutcome::SetTarget);
  EXPECT_FALSE(plan.confirm) << "no form target and no LAN server: nothing to confirm";
}

// A plan says what a pick leads to, which question comes first and whether the LAN server has to
// stop. It carries nothing out, so the caller must ask before it acts.
TEST(SyncPage, ConfirmationsOnlyWhereAsked) {
  st::SyncPageForm form;
  form.target = "webdav";
  // Picking the method already in use is no change, so the plan is empty.
  EXPECT_EQ(st::plan_pick_target(en(), form, "webdav", {.configured = true}).outcome, st::PickOutcome::Nothing);
  auto plan = st::plan_pick_target(en(), form, "dropbox", {.configured = true, .status_provider = "webdav"});
  ASSERT_TRUE(plan.confirm);
  EXPECT_EQ(plan.confirm->title, "Change sync location?");
  EXPECT_EQ(plan.confirm->message,
            "After switching to \"Dropbox\", this device syncs only with the new location.\n\nThe encrypted copy on "
            "\"WebDAV\" stays where it is — remove it yourself if you want it gone.");
  EXPECT_FALSE(plan.stop_lan_server);
  // Without a configured sync there is nothing to give up, so the same pick asks nothing.
  EXPECT_FALSE(st::plan_pick_target(en(), form, "dropbox", {.configured = false}).confirm);

  // After "Change sync method" the form has no target, and the pick goes through without a
  // question. A running LAN server brings the question back, because its three devices would lose
  // their connection.
  st::SyncPageForm changing;
  changing.changing_method = true;
  EXPECT_FALSE(st::plan_pick_target(en(), changing, "dropbox", {.configured = true}).confirm);
  plan =
      st::plan_pick_target(en(), changing, "dropbox",
                           {.configured = true, .status_provider = "lan_share", .lan_running = true, .lan_devices = 3});
  ASSERT_TRUE(plan.confirm);
  EXPECT_TRUE(plan.stop_lan_server);
  EXPECT_EQ(plan.confirm->message,
            "This computer will stop letting other devices connect here; the 3 devices connected to it will be "
            "disconnected. It will then sync only with “Dropbox”.");

  // The empty target turns sync off. The question is marked as dangerous and says that the
  // encrypted copy stays at the old place.
  plan = st::plan_pick_target(zh(), form, "", {.configured = true, .status_provider = "webdav"});
  ASSERT_TRUE(plan.confirm);
  EXPECT_TRUE(plan.confirm->danger);
  EXPECT_EQ(plan.confirm->title, "关闭同步？");
  EXPECT_EQ(plan.outcome, st::PickOutcome::Disable);
  EXPECT_EQ(plan.confirm->message,
            "这台设备将不再和任何地方同步，本机数据完好无损。\n\n已经传到「WebDAV」的那份加密副本会留在原处 "
            "—— 我们不会替你删掉别人云盘上的东西。需要的话请自己去那里删。");

  // Here sharing on the local network is the only method in use, so the plan ends the sharing and
  // has no other sync to disable.
  st::SyncPageForm sharing;
  sharing.target = "lan_share";
  plan = st::plan_pick_target(en(), sharing, "", {.configured = true, .lan_running = true, .lan_devices = 1});
  EXPECT_EQ(plan.outcome, st::PickOutcome::StopSharingOnly);
  EXPECT_TRUE(plan.stop_lan_server);
  EXPECT_TRUE(plan.confirm->message.ends_with(
      "\n\n“Let a phone or another computer connect here” will be turned off as well; the 1 device connected to this "
      "computer will be disconnected."));
}

// The number of devices picks the wording: zero leaves the clause about disconnecting out, one
// takes the singular in English and three the plural. Chinese uses one form for both.
TEST(SyncPage, LanNoticesForZeroOneAndThreeDevices) {
  const std::string head = "“Let a phone or another computer connect here” will be turned off as well";
  EXPECT_EQ(st::lan_off_notice(en(), 0), head + ".");
  EXPECT_EQ(st::lan_off_notice(en(), 1), head + "; the 1 device connected to this computer will be disconnected.");
  EXPECT_EQ(st::lan_off_notice(en(), 3), head + "; the 3 devices connected to this computer will be disconnected.");
  EXPECT_EQ(st::lan_off_notice(zh(), 0), "这台电脑的「让手机或另一台电脑连过来」会一起关闭。");
  EXPECT_EQ(st::lan_off_notice(zh(), 1),
            "这台电脑的「让手机或另一台电脑连过来」会一起关闭，已连到这台的 1 台设备将断开。");
  EXPECT_EQ(st::lan_off_notice(zh(), 3),
            "这台电脑的「让手机或另一台电脑连过来」会一起关闭，已连到这台的 3 台设备将断开。");
  // Leaving lan_share has a sentence of its own, in which the clause about devices also drops out
  // at zero.
  EXPECT_EQ(st::confirm_switch_message(zh(), "lan_share", "WebDAV", true, 0),
            "这台电脑会停止「让手机或另一台电脑连过来」；之后这台只和「WebDAV」同步。");
  EXPECT_EQ(st::confirm_switch_message(en(), "lan_share", "WebDAV", true, 1),
            "This computer will stop letting other devices connect here; the 1 device connected to it will be "
            "disconnected. It will then sync only with “WebDAV”.");
}

TEST(SyncPage, VaultSwitchResetKeepsDropboxFolderAndTokens) {
  st::SyncPageForm form;
  // Fills the form the way an opened vault would, with a policy that differs from the default, so
  // the reset below has something to undo.
  st::prefill_from_status(form, [] {
    auto s = enabled_status("webdav");
    s.webdav_url = "https://dav.example/";
    s.webdav_username = "me";
    s.conflict_policy = "manual";
    return s;
  }());
  form.webdav_password = base::SecretString("pw");
  form.last_run = core::SyncRunResult{};
  form.dropbox_folder = "/Other";
  form.dropbox_token = base::SecretString("tok");
  EXPECT_EQ(form.conflict_policy, "manual");
  // What belongs to the old vault must not show up under the new one: address, user, password,
  // target and last run are cleared, and the conflict policy returns to "lww". The Dropbox folder
  // and token stay.
  st::reset_for_vault_switch(form);
  EXPECT_FALSE(form.prefilled);
  EXPECT_TRUE(form.webdav_url.empty() && form.webdav_user.empty() && form.webdav_password.empty());
  EXPECT_TRUE(form.target.empty());
  EXPECT_FALSE(form.last_run);
  EXPECT_EQ(form.conflict_policy, "lww");
  EXPECT_EQ(form.dropbox_folder, "/Other");
  EXPECT_TRUE(form.dropbox_token);
  // Filled again from the new vault's status.
  auto other = enabled_status("local_folder");
  // For a local folder the path of the status goes into the form's own path field.
  other.folder_path = "/home/me/Dropbox/Orbalen";
  st::prefill_from_status(form, other);
  EXPECT_EQ(form.local_path, "/home/me/Dropbox/Orbalen");
  EXPECT_EQ(form.target, "local_folder");
}

// ---- forms ----

std::string refusal(const st::SyncPageForm& form, const AppLocalizations& texts = en()) {
  // A save request is either the request itself or the text of a refusal. An accepted form gives
  // an empty string here.
  auto result = st::save_request(texts, form);
  return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string();
}

// One form is filled step by step, and the refusal names what is missing at each step: first a
// method, then the fields of the method picked.
TEST(SyncForms, ValidationOrder) {
  st::SyncPageForm form;
  EXPECT_EQ(refusal(form), "Pick a sync method above first");
  form.target = "local_folder";
  // Spaces alone count as no path.
  form.local_path = "   ";
  EXPECT_EQ(refusal(form, zh()), "请填写本地同步文件夹路径");
  form.target = "webdav";
  form.webdav_url = "https://dav.example/";
  EXPECT_EQ(refusal(form), "WebDAV address and username are both required");
  // Username and fingerprint lose the spaces around them. The password keeps its own, since they
  // may be part of it.
  form.webdav_user = " me ";
  form.webdav_password = base::SecretString("  spaced  ");
  form.webdav_cert = " aa:bb ";
  auto saved = st::save_request(en(), form);
  ASSERT_TRUE(std::holds_alternative<st::SaveRequest>(saved));
  const auto& dav = std::get<st::SaveWebDav>(std::get<st::SaveRequest>(saved));
  EXPECT_EQ(dav.username, "me");
  EXPECT_EQ(dav.password.view(), "  spaced  ");
  EXPECT_EQ(dav.fingerprint, "aa:bb");
  form.target = "icloud";
  EXPECT_TRUE(refusal(form).starts_with("iCloud Drive is unavailable"));
  // Device sync is accepted but has nothing to save from this form.
  form.target = "lan";
  EXPECT_TRUE(std::holds_alternative<st::SaveNothing>(std::get<st::SaveRequest>(st::save_request(en(), form))));
}

// The kind and the core's code decide; the message beside them is reworded
// on purpose and changes nothing.
TEST(SyncForms, WebDavErrorTable) {
  // Derives the cause from the kind and the detail code, while the message stays the same for each
  // error built here.
  const auto typed = [](core::ErrorKind kind, std::string detail) {
    const auto cause = core_causes::cause_of(kind, detail);
    return core::ServiceError{"reworded", kind, cause, std::move(detail)};
  };
  // The flag says whether the error should also be logged: not for wrong credentials, a missing
  // folder or an address without https, but for a server that turns requests away, can't be
  // reached or fails in an unknown way.
  struct Case {
    core::ServiceError error;
    std::string prefix;
    bool logged;
  };
  const std::vector<Case> cases{
      {typed(core::ErrorKind::InvalidCredentials, ""), "Wrong username or password.", false},
      {typed(core::ErrorKind::Unavailable, "sync_auth_failed: the sync server refused the login"),
       "Wrong username or password.", false},
      // The folder the core could not create, in either of its languages.
      {typed(core::ErrorKind::Unavailable, "webdav_folder_missing: WebDAV 同步目录不存在"),
       "The WebDAV sync folder doesn't exist", false},
      {typed(core::ErrorKind::Unavailable, "webdav_folder_missing: The WebDAV sync folder x doesn't exist"),
       "The WebDAV sync folder doesn't exist", false},
      {typed(core::ErrorKind::InvalidInput, "server_url must use https:// (http:// only for this computer)"),
       "WebDAV needs an https:// address", false},
      {typed(core::ErrorKind::Unavailable, "rate_limited: 429"), "The sync server is turning requests away", true},
      {typed(core::ErrorKind::Unavailable, "x"), "Can't reach this WebDAV server", true},
      // Texts that name those kinds decide nothing.
      {core::ServiceError{"FfiError.unavailable(field0: invalidCredentials rate_limited)"}, "", true},
  };
  for (const auto& c : cases) {
    const auto message = st::web_dav_error(en(), c.error);
    // An empty prefix fits any text, so the last row checks the log flag alone.
    EXPECT_TRUE(message.text.starts_with(c.prefix)) << c.error.message << " → " << message.text;
    EXPECT_EQ(message.log, c.logged) << c.error.message;
  }
  EXPECT_EQ(st::web_dav_error(zh(), typed(core::ErrorKind::InvalidInput, "must use https://")).text,
            "WebDAV 需要 https:// 地址");
  EXPECT_TRUE(st::web_dav_error(en(), core::ServiceError{"weird"}).log);
}

TEST(SyncForms, DropboxBeforeAndAfterSignIn) {
  st::SyncPageForm form;
  form.target = "dropbox";
  // Without a token there is nothing to save: the button is hidden, saving is barred and the
  // refusal points to the sign-in.
  EXPECT_TRUE(st::hide_save(form));
  EXPECT_TRUE(st::cannot_save(form));
  EXPECT_EQ(refusal(form), "Click \"Connect Dropbox account\" to finish authorization");
  form.dropbox_token = base::SecretString("access");
  EXPECT_FALSE(st::hide_save(form));
  EXPECT_FALSE(st::cannot_save(form));
  EXPECT_EQ(st::save_label(en(), form), "Save configuration");
  auto request = std::get<st::SaveDropbox>(std::get<st::SaveRequest>(st::save_request(en(), form)));
  // The folder a new form starts with; the test hasn't set one.
  EXPECT_EQ(request.folder, "/Orbalen");
  form.dropbox_folder = "  ";
  request = std::get<st::SaveDropbox>(std::get<st::SaveRequest>(st::save_request(en(), form)));
  EXPECT_FALSE(request.folder) << "an emptied folder is the account root";
  // The advanced section stands open while the folder differs from the default, and closes again
  // once the default is back.
  EXPECT_TRUE(st::dropbox_advanced_open(form));
  form.dropbox_folder = "/Orbalen";
  EXPECT_FALSE(st::dropbox_advanced_open(form));
  // A form at work shows that in its label, whichever method is picked.
  form.busy = true;
  EXPECT_EQ(st::save_label(zh(), form), "处理中…");
  form.busy = false;
  form.target = "webdav";
  EXPECT_EQ(st::save_label(en(), form), "Connect");
}

// A fingerprint that is filled in keeps the section open with the toggle off, so a setting in
// force can't be hidden.
TEST(SyncForms, AdvancedToggleStaysOpenWhileAFingerprintIsHeld) {
  st::SyncPageForm form;
  EXPECT_FALSE(st::webdav_advanced_open(form));
  form.webdav_advanced = true;
  EXPECT_TRUE(st::webdav_advanced_open(form));
  form.webdav_advanced = false;
  form.webdav_cert = "aa";
  EXPECT_TRUE(st::webdav_advanced_open(form));
}

TEST(SyncForms, DeepLinkCallbacks) {
  using A = st::OauthCallbackAction;
  // The second argument is the callback handled before. An equal one is a repeat, and with none at
  // all the callback is new.
  const core::OauthCallback good{"dropbox", "code", std::nullopt, "state", 10};
  EXPECT_EQ(st::oauth_callback_action(good, std::nullopt), A::Submit);
  EXPECT_EQ(st::oauth_callback_action(good, good), A::Repeat);
  EXPECT_EQ(st::oauth_callback_action({"onedrive", "code", std::nullopt, "s", 11}, good), A::OtherProvider);
  // An error counts as a cancelled sign-in even if a code came with it, and so does an empty code.
  EXPECT_EQ(st::oauth_callback_action({"dropbox", "code", "access_denied", "s", 12}, good), A::Cancelled);
  EXPECT_EQ(st::oauth_callback_action({"dropbox", "", std::nullopt, "s", 13}, good), A::Cancelled);
  // An absent and an empty state are refused alike: without it the answer can't be tied to the
  // sign-in that was started.
  EXPECT_EQ(st::oauth_callback_action({"dropbox", "code", std::nullopt, std::nullopt, 14}, good), A::MissingState);
  EXPECT_EQ(st::oauth_callback_action({"dropbox", "code", std::nullopt, "", 15}, good), A::MissingState);
  EXPECT_EQ(st::oauth_missing_state_text(zh()), "授权回调缺少校验参数，已中止 —— 请重新点「连接 Dropbox 账户」");
}

TEST(SyncRun, ErrorRoutesToastsAndReload) {
  const auto typed = [](core::ErrorKind kind, std::string detail = {}) {
    const auto cause = core_causes::cause_of(kind, detail);
    return core::ServiceError{"reworded", kind, cause, std::move(detail)};
  };
  EXPECT_EQ(st::route_sync_error(typed(core::ErrorKind::SharedVaultRemoved)), st::SyncErrorRoute::SharedVaultRemoved);
  // Changed keys arrive as Corrupted; the code in the detail turns that into the Rejoin route.
  EXPECT_EQ(st::route_sync_error(typed(core::ErrorKind::Corrupted, "vault_rekeyed: keys changed")),
            st::SyncErrorRoute::Rejoin);
  EXPECT_EQ(st::route_sync_error(typed(core::ErrorKind::ForeignVault)), st::SyncErrorRoute::Adopt);
  EXPECT_EQ(st::route_sync_error(typed(core::ErrorKind::Unavailable, "x")), st::SyncErrorRoute::Show);
  // A text naming a route is only a text.
  EXPECT_EQ(st::route_sync_error(core::ServiceError{"vault_rekeyed FfiError.foreignVault()"}),
            st::SyncErrorRoute::Show);
  core::SyncRunResult run;
  run.uploaded = 2;
  run.downloaded = 3;
  EXPECT_EQ(st::sync_complete_toast(en(), run, false), "Sync complete: ↑2 ↓3");
  EXPECT_EQ(st::sync_complete_toast(zh(), run, false), "同步完成：↑2 ↓3");
  // With the last argument true there is no toast at all.
  EXPECT_FALSE(st::sync_complete_toast(en(), run, true));
  // The flag outranks the counts, which are still 2 and 3 here.
  run.no_changes = true;
  EXPECT_EQ(st::sync_complete_toast(en(), run, false), "Sync complete: no new changes");
  // Uploads and items trashed on the remote side leave the local items as they were, so no reload
  // is needed. One item trashed locally is enough to ask for it.
  core::SyncRunResult quiet;
  quiet.uploaded = 4;
  quiet.remote_trashed = 1;
  EXPECT_FALSE(st::run_changes_local_items(quiet));
  quiet.local_trashed = 1;
  EXPECT_TRUE(st::run_changes_local_items(quiet));
}

// ---- device sync and pairing ----

std::string python_dumps(const st::LanPairingPayload& p) {
  const auto dir = std::filesystem::temp_directory_path();
  // The process id in both file names keeps test processes running side by side apart.
  const auto values = dir / ("lan_payload_" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(values);
    // The values go through a file, one per line, which spares quoting them for the shell. None of
    // them may contain a line break, as the script splits at those.
    out << p.host << '\n' << p.port << '\n' << p.code.view() << '\n' << p.cert << '\n';
  }
  // json.dumps keeps the order in which the keys are written here. Together with the separators
  // without spaces and the unescaped non-ASCII characters, this fixes the exact text the encoder
  // has to produce.
  const std::string script =
      "import json,sys\n"
      "h,p,c,k=open(sys.argv[1],encoding='utf-8').read().split('\\n')[:4]\n"
      "sys.stdout.write(json.dumps({'t':'orbalen-lan','v':1,'h':h,'p':int(p),'c':c,'k':k},"
      "separators=(',',':'),ensure_ascii=False))\n";
  const auto script_path = dir / ("lan_payload_" + std::to_string(::getpid()) + ".py");
  // The unnamed stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(script_path) << script;
  const std::string command = std::string(ORBALEN_PYTHON3) + " -B " + script_path.string() + " " + values.string();
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(values);
  std::filesystem::remove(script_path);
  return output;
}

TEST(LanPairing, EncodingEqualsPythonJsonDumps) {
  // The second payload holds a quote, a backslash and a slash. JSON escapes the first two, while
  // json.dumps leaves the slash as it is, so the encoder must do the same. Its code also shows
  // that leading zeros survive the round trip.
  const std::vector<st::LanPairingPayload> payloads{
      {"192.168.1.20", 8443, base::SecretString("123456"), "MIIB+/abc=="},
      {"fe80::1", 1, base::SecretString("000001"), "a\"b\\c/d"},
  };
  for (const auto& p : payloads) {
    const auto encoded = p.encode();
    EXPECT_EQ(std::string(encoded.view()), python_dumps(p));
    // The way back has to restore each field, including the escaped characters.
    const auto back = st::LanPairingPayload::try_decode(encoded.view());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->host, p.host);
    EXPECT_EQ(back->port, p.port);
    EXPECT_EQ(back->code.view(), p.code.view());
    EXPECT_EQ(back->cert, p.cert);
  }
  // Writes the expected text out in full, so key order and spacing are also pinned without Python.
  EXPECT_EQ(std::string(payloads[0].encode().view()),
            R"({"t":"orbalen-lan","v":1,"h":"192.168.1.20","p":8443,"c":"123456","k":"MIIB+/abc=="})");
}

TEST(LanPairing, DecodeRefusesWhatIsNoPayload) {
  const std::string ok = R"({"t":"orbalen-lan","v":1,"h":"10.0.0.2","p":8443,"c":"123456","k":"KEY"})";
  ASSERT_TRUE(st::LanPairingPayload::try_decode(ok));
  // Unknown keys are skipped, nested ones included, and a version written as 1.0 counts as 1.
  EXPECT_TRUE(st::LanPairingPayload::try_decode(
      R"({"t":"orbalen-lan","v":1.0,"h":"h","p":1,"c":"1","k":"k","extra":[1,2],"z":{"a":null}})"));
  // Each entry departs from a valid payload in one respect or is no JSON object at all. The port
  // is strict where the version is not: 8443.0 is refused, as are 0, -1 and 65536. Host, code and
  // key must not be empty.
  for (const std::string bad : {
           R"({"t":"orbalen-lan","v":2,"h":"h","p":8443,"c":"1","k":"k"})",
           R"({"t":"other","v":1,"h":"h","p":8443,"c":"1","k":"k"})",
           R"({"t":"orbalen-lan","v":1,"h":"h","p":0,"c":"1","k":"k"})",
           R"({"t":"orbalen-lan","v":1,"h":"h","p":65536,"c":"1","k":"k"})",
           R"({"t":"orbalen-lan","v":1,"h":"h","p":8443.0,"c":"1","k":"k"})",
           R"({"t":"orbalen-lan","v":1,"h":"h","p":-1,"c":"1","k":"k"})",
           R"({"t":"orbalen-lan","v":1,"h":"","p":8443,"c":"1","k":"k"})",
           R"({"t":"orbalen-lan","v":1,"h":"h","p":8443,"c":"","k":"k"})",
           R"({"t":"orbalen-lan","v":1,"h":"h","p":8443,"c":"1","k":""})",
           R"({"t":"orbalen-lan","v":"1","h":"h","p":8443,"c":"1","k":"k"})",
           R"(["orbalen-lan",1,"h",8443,"1","k"])",
           "not json",
           "",
       })
    EXPECT_FALSE(st::LanPairingPayload::try_decode(bad)) << bad;
}

// Other characters go first and then the rest is cut to six. "12-34 56" has eight characters but
// keeps all its digits; cutting first would have lost the last two.
TEST(LanPairing, CodeFieldKeepsSixDigits) {
  EXPECT_EQ(st::reduce_code_input("12-34 56"), "123456");
  EXPECT_EQ(st::reduce_code_input("1234567890"), "123456");
  EXPECT_EQ(st::reduce_code_input("abc"), "");
  EXPECT_EQ(st::grouped_code("123456"), "123 456");
}

// Hooks that count image dialogs and warnings in variables of the caller, which have to outlive
// them. The chooser answers with no picture, as after a cancel.
st::QrScanHooks counting_hooks(std::string clipboard, int& dialogs, int& warnings) {
  st::QrScanHooks hooks;
  hooks.clipboard_text = [clipboard] { return clipboard; };
  hooks.choose_image = [&dialogs] {
    ++dialogs;
    return core::Task<st::ChosenImage>::ready(st::ChosenImage());
  };
  hooks.warn = [&warnings](const std::string&) { ++warnings; };
  hooks.still_shown = [] { return true; };
  hooks.texts = &en();
  return hooks;
}

TEST(LanPairing, AClipboardPayloadNeedsNoDialog) {
  int dialogs = 0;
  int warnings = 0;
  const std::string text = R"(  {"t":"orbalen-lan","v":1,"h":"10.0.0.2","p":8443,"c":"123456","k":"KEY"} )";
  // The clipboard is tried before the chooser, and spaces around the text don't matter. A payload
  // found there ends the scan, so no dialog opens.
  auto scanned = st::scan_qr_payload(counting_hooks(text, dialogs, warnings));
  ASSERT_TRUE(scanned.peek() && *scanned.peek() && **scanned.peek());
  EXPECT_EQ((**scanned.peek())->host, "10.0.0.2");
  EXPECT_EQ(dialogs, 0);
  auto other = st::scan_qr_payload(counting_hooks("hello", dialogs, warnings));
  // The scan ended without an error and still has no payload, which is how a cancel is told from a
  // failure.
  ASSERT_TRUE(other.peek() && *other.peek());
  EXPECT_FALSE(**other.peek()) << "the file dialog was cancelled";
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(warnings, 0) << "no picture, nothing to complain about";
}

// Builds a device that was seen and paired the given number of seconds before the fixed time;
// nullopt leaves that time unset.
core::LanPairedDevice device(std::string id, std::optional<std::int64_t> seen_s, std::optional<std::int64_t> paired_s,
                             std::string name = "") {
  core::LanPairedDevice d;
  d.id = std::move(id);
  d.name = std::move(name);
  if (seen_s) d.last_seen_at = now.addSecs(-*seen_s);
  if (paired_s) d.paired_at = now.addSecs(-*paired_s);
  return d;
}

// Sorted by the last connection or, where there is none, by the pairing: "never" stands at 60 s,
// "recent" at 120 and "old" at 7200. "epoch" has neither time, so it comes last and falls into the
// count of the rest.
TEST(DeviceSync, ThreeNewestThenTheRestCounted) {
  const std::vector<core::LanPairedDevice> devices{
      device("old", 7200, 9000, "Old laptop"), device("never", std::nullopt, 60), device("recent", 120, 99999, "Phone"),
      device("epoch", std::nullopt, std::nullopt, "Ancient")};
  const auto list = st::paired_device_list(en(), devices, now);
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[0].id, "never") << "never seen: sorted by pairing time";
  // The device came without a name, so a general text is shown for it.
  EXPECT_EQ(list.rows[0].name, "Unnamed device");
  EXPECT_FALSE(list.rows[0].last_connected);
  EXPECT_EQ(list.rows[1].id, "recent");
  EXPECT_EQ(list.rows[1].last_connected, "Last connected 2 min ago");
  EXPECT_EQ(list.rows[2].id, "old");
  EXPECT_EQ(list.more, "1 more devices connected earlier");
  EXPECT_EQ(st::paired_device_list(zh(), devices, now).more, "还有 1 台更早连过的设备");
  // Exactly three devices fill the list and leave nothing to count.
  EXPECT_FALSE(st::paired_device_list(en(), {devices[0], devices[1], devices[2]}, now).more);
}

TEST(DeviceSync, NoticesFromTheStatus) {
  // Before a status is known there is nothing to advise.
  EXPECT_FALSE(st::replacing_notice(en(), nullptr));
  auto dav = enabled_status("webdav");
  EXPECT_EQ(st::replacing_notice(en(), &dav),
            "This device syncs with WebDAV — just choose the same WebDAV on the new device; no need to connect to "
            "this one.");
  // This device is itself a client of another one, so a new device is sent to that one.
  auto lan = enabled_status("lan");
  EXPECT_EQ(st::replacing_notice(zh(), &lan), "这台设备正在和另一台设备同步 —— 让新设备直接连那一台就行。");
  auto share = enabled_status("lan_share");
  // A computer that already shares lets a new device connect here, so no notice is needed.
  EXPECT_FALSE(st::replacing_notice(en(), &share));
  auto icloud = enabled_status("icloud");
  EXPECT_FALSE(st::replacing_notice(en(), &icloud));
  // iCloud gets a hint of its own in place of the notice.
  EXPECT_TRUE(st::icloud_hint(en(), &icloud));
}

// Describes a LAN server with a given code. An empty code together with running false makes a
// stopped one.
core::LanServerInfo server(std::string code, bool running = true) {
  core::LanServerInfo info;
  info.running = running;
  info.port = 8443;
  info.code = base::SecretString(code);
  info.host = "192.168.1.2";
  return info;
}

// Takes one code through its whole life by passing in the time, second by second. The countdown
// starts at 4:50, which is 290 s, and the renewal is expected when it has run out.
TEST(DeviceSync, CountdownStartsAt450AndRenewsAt290Seconds) {
  st::PairingRefresh refresh;
  QDateTime t = now;
  const auto first = server("111111");
  // There is no earlier server info to compare with, so the code counts as new and starts the
  // countdown.
  refresh.note_code(nullptr, first, t);
  ASSERT_TRUE(refresh.expires_at());
  EXPECT_EQ(st::countdown_text(en(), *refresh.expires_at(), t).text, "New code in 4:50");
  EXPECT_FALSE(st::countdown_text(en(), *refresh.expires_at(), t).warning);
  // 290 s less 265 s leaves 25 s.
  EXPECT_EQ(st::countdown_text(zh(), *refresh.expires_at(), t.addSecs(265)).text, "0:25 后自动换新码");
  // With 30 s left the warning is on; at the start of the countdown it was off.
  EXPECT_TRUE(st::countdown_text(en(), *refresh.expires_at(), t.addSecs(260)).warning);
  int renewals_at = -1;
  for (int second = 1; second <= 290; ++second) {
    t = now.addSecs(second);
    const auto work = refresh.tick(true, t);
    // A tick can ask whether pairing is still open or ask for the renewal itself. After a check
    // the answer has to be reported first, and then the renewal may be due in that same second.
    if (work.check_pairing_open) {
      refresh.pairing_checked(true, t);
      if (refresh.renewal_due(t)) renewals_at = second;
    } else if (work.renew_code) {
      renewals_at = second;
    }
    if (renewals_at >= 0) break;
  }
  // While pairing stays open the code is kept to the end of its time and not renewed earlier.
  EXPECT_EQ(renewals_at, 290);
  EXPECT_EQ(st::countdown_text(en(), *refresh.expires_at(), t).text, "Getting a new code…");
  // Has to be called before the next tick, or that tick would ask for the same renewal again.
  refresh.renewal_started();
  EXPECT_FALSE(refresh.tick(true, t.addSecs(1)).renew_code) << "no second renewal while one runs";
  // The new code differs from the first one and starts a full countdown, counted from the time
  // passed in.
  refresh.renewal_succeeded(&first, server("222222"), t);
  EXPECT_EQ(st::countdown_text(en(), *refresh.expires_at(), t).text, "New code in 4:50");
}

// A closed pairing means that the code has been used, so it is renewed at once and not after 290
// s. The check that finds this out must come within the first three ticks.
TEST(DeviceSync, ACodeUsedByAPairingIsRenewedWithinThreeTicks) {
  st::PairingRefresh refresh;
  refresh.note_code(nullptr, server("111111"), now);
  bool renewed = false;
  for (int second = 1; second <= 3 && !renewed; ++second) {
    const auto t = now.addSecs(second);
    const auto work = refresh.tick(true, t);
    if (work.check_pairing_open) {
      refresh.pairing_checked(false, t);  // the code was used
      renewed = refresh.renewal_due(t);
    }
  }
  EXPECT_TRUE(renewed);
  refresh.renewal_started();
  refresh.renewal_failed(now.addSecs(3));
  // The failure came 3 s in, and 10 s more make 13.
  EXPECT_EQ(*refresh.expires_at(), now.addSecs(13)) << "a failed renewal is tried again 10 s later";
  refresh.note_code(nullptr, server("", false), now);
  EXPECT_FALSE(refresh.expires_at()) << "a stopped server has no countdown";
  EXPECT_FALSE(refresh.tick(false, now).check_pairing_open);
}

// ---- progress, conflicts, adopt ----

TEST(SyncProgress, CountsAndTheFallbackAfterATotal) {
  st::SyncProgressModel bar;
  // Zero of zero, with no total seen so far, means that the sync is still connecting, so there is
  // no percentage to show.
  bar.take({0, 0});
  EXPECT_FALSE(bar.counting());
  EXPECT_EQ(bar.text(en()), "Connecting…");
  EXPECT_FALSE(bar.percent());
  // 5 of 20 is a fraction of 0.25, shown as 25%.
  bar.take({5, 20});
  EXPECT_EQ(bar.text(en()), "5 of 20 items synced");
  EXPECT_EQ(bar.text(zh()), "已同步 5 / 20 条");
  EXPECT_EQ(bar.percent(), "25%");
  EXPECT_DOUBLE_EQ(bar.fraction(), 0.25);
  // When the last item is done the run itself may still go on, so the text says it is nearly
  // finished and not that it is.
  bar.take({20, 20});
  EXPECT_EQ(bar.text(en()), "Almost done…");
  EXPECT_EQ(bar.percent(), "100%");
  // After a total of 10 has been seen, zero of zero no longer means connecting but the closing
  // phase. The bar goes to full and doesn't fall back to the start.
  st::SyncProgressModel fallback;
  fallback.take({3, 10});
  fallback.take({0, 0});
  EXPECT_TRUE(fallback.finishing());
  EXPECT_EQ(fallback.text(zh()), "快好了…");
  EXPECT_DOUBLE_EQ(fallback.fraction(), 1.0);
}

// Times and versions are the same for each conflict, since the tests tell them apart by id alone.
core::PendingConflict conflict(std::string id) { return {std::move(id), now.addSecs(-10), now.addSecs(-20), 3, 4}; }

TEST(SyncConflicts, DecisionsMap) {
  // A conflict nobody touched is decided as "local", so the map names all three ids.
  st::SyncConflictModel untouched({conflict("a"), conflict("b"), conflict("c")});
  EXPECT_EQ(untouched.decisions(), (core::SyncDecisions{{"a", "local"}, {"b", "local"}, {"c", "local"}}));
  st::SyncConflictModel model({conflict("a"), conflict("b"), conflict("c")});
  // The order counts: keep_all() sets all of them, and choose() then changes the single one.
  model.keep_all("remote");
  model.choose("b", "local");
  EXPECT_EQ(model.decisions(), (core::SyncDecisions{{"a", "remote"}, {"b", "local"}, {"c", "remote"}}));
  EXPECT_EQ(st::conflict_dialog_title(en(), 3), "3 item(s) have sync conflicts");
  // The id is shortened to its first eight characters, enough to tell items apart on one line.
  EXPECT_EQ(st::conflict_item_line(zh(), "0190f3a2-aaaa-7bbb"), "条目 0190f3a2");
  EXPECT_EQ(st::conflict_version_line(en(), false, 4, "Jun 15"), "Remote v4 · Jun 15");
}

// Checks the paragraphs shown after a merge or a rejoin. They depend on the number of items
// brought along, on an error of the push that followed, and on the name of the biometric unlock.
TEST(AdoptVault, DoneParagraphs) {
  const std::string bio = "Fingerprint";
  auto rejoin = st::adopt_done_paragraphs(en(), true, {0, std::nullopt}, bio);
  // Without a push error there are two paragraphs: what happened, and the advice to turn the
  // biometric unlock on again.
  ASSERT_EQ(rejoin.size(), 2u);
  EXPECT_EQ(rejoin[0], "This device now uses the new keys.");
  EXPECT_EQ(rejoin[1],
            "This device now uses the other vault's master password. Turn Fingerprint unlock back on in "
            "Settings.");
  EXPECT_EQ(st::adopt_done_paragraphs(en(), true, {1, std::nullopt}, bio)[0],
            "This device now uses the new keys, and 1 change it hadn't synced was brought along.");
  EXPECT_EQ(st::adopt_done_paragraphs(zh(), true, {1, std::nullopt}, bio)[0],
            "这台设备已经用上新的密钥，1 条之前没同步出去的修改也已带过去。");
  const auto adopt = st::adopt_done_paragraphs(en(), false, {0, "push failed"}, bio);
  // The error text adds a paragraph, although the first one still reports the merge as done.
  ASSERT_EQ(adopt.size(), 3u);
  // A merge states its number even at zero, unlike the rejoin, which leaves that clause out.
  EXPECT_EQ(adopt[0], "Merged 0 items from this device. Both devices now share one vault.");
  EXPECT_EQ(st::adopt_done_paragraphs(en(), false, {1, std::nullopt}, bio)[0],
            "Merged 1 item from this device. Both devices now share one vault.");
  EXPECT_EQ(st::adopt_dialog_texts(zh(), false).submit_busy, "正在合并…");
  EXPECT_EQ(st::adopt_done_title(en(), true), "Reconnected");
}

}  // namespace sync_settings_rules_test
