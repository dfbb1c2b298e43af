// The settings list's rules apart from its widgets: which rows show and
// with what values, the texts built from services' answers, the picker
// options, the password-change checks and messages, the update state and
// the poster's content.
#include <gtest/gtest.h>

#include <QDateTime>

#include "app_core/services/sync_health.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/settings/master_password_flow.hpp"
#include "vault_ui/settings/poster_data.hpp"
#include "vault_ui/settings/settings_model.hpp"
#include "vault_ui/tests/support/core_causes.hpp"

namespace settings_rules_test {

namespace core = app_core::services;
namespace st = vault_ui::settings;
using st::RowId;

// Texts for the expectations come from the same lookup the code under test receives.
// `base_inputs()` stores the address of what `en()` returns, so that object has to outlive each
// `SettingsInputs` built here.
const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// Starting point for the row tests, holding only what they share. A test changes the fields it
// cares about and calls `settings_groups` again, because rows are computed from the inputs and do
// not follow later edits to them. Anything set here shifts the expectations of each test that
// starts from it: the conditional rows, for instance, must be absent with these values.
st::SettingsInputs base_inputs() {
  st::SettingsInputs in;
  in.texts = &en();
  // Four positional flags. As the quick unlock test pins them, this mix gives the plain title with
  // the switch off, all false gives the "not available" title, and all true gives the switch on.
  in.capability = core::BiometricCapability{true, true, false, false};
  in.sync_sub = "Loading…";
  in.version = "1.4.2";
  return in;
}

// Gives a pointer into `groups`, or null when no row has the id; the first match wins. The pointer
// lives only as long as the vector. With a temporary argument it is good until the end of that one
// statement, so tests that keep the pointer first store the groups in a variable, and others copy
// the row.
const st::SettingsRow* find(const std::vector<st::SettingsGroup>& groups, RowId id) {
  for (const auto& group : groups)
    for (const auto& row : group.rows)
      if (row.id == id) return &row;
  return nullptr;
}

// Flattens the groups into one list in display order, so a test can ask which row follows which
// without knowing where one group ends.
std::vector<RowId> ids(const std::vector<st::SettingsGroup>& groups) {
  std::vector<RowId> out;
  for (const auto& group : groups)
    for (const auto& row : group.rows) out.push_back(row.id);
  return out;
}

TEST(SettingsRows, ConditionalRowsFollowTheirInputs) {
  auto in = base_inputs();
  auto groups = st::settings_groups(in);
  // ASSERT rather than EXPECT: the next lines index groups 0 and 3, and a shorter list would be
  // read past its end.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].title, "This device");
  EXPECT_EQ(groups[3].title, "Appearance");
  for (auto absent : {RowId::clear_clipboard, RowId::launch_at_login, RowId::tour, RowId::trash, RowId::archived})
    EXPECT_EQ(find(groups, absent), nullptr) << static_cast<int>(absent);

  in.sensitive_clipboard = true;
  // An engaged `false` is not the same as empty. `false` means the setting exists and is off, so
  // the row shows with its switch off; an empty optional means there is no such setting and the
  // row is left out.
  in.launch_at_login = false;
  in.narrow = true;
  groups = st::settings_groups(in);
  for (auto present : {RowId::clear_clipboard, RowId::launch_at_login, RowId::tour, RowId::trash, RowId::archived})
    EXPECT_NE(find(groups, present), nullptr) << static_cast<int>(present);
  // Trash and Archived follow "Import & Export".
  const auto order = ids(groups);
  const auto at = std::find(order.begin(), order.end(), RowId::import_export);
  // Stops here if the row is missing, since stepping on from `end()` below would be undefined.
  ASSERT_NE(at, order.end());
  EXPECT_EQ(*(at + 1), RowId::trash);
  EXPECT_EQ(*(at + 2), RowId::archived);
  EXPECT_EQ(find(groups, RowId::trash)->title, "Trash");
  EXPECT_EQ(find(groups, RowId::archived)->icon, design_system::ZelviIcons::folder);
  EXPECT_EQ(*find(groups, RowId::launch_at_login)->toggle, false);

  // The host said "not supported": the row goes again.
  in.launch_at_login.reset();
  EXPECT_EQ(find(st::settings_groups(in), RowId::launch_at_login), nullptr);
}

TEST(SettingsRows, ErrorReportsSayWhenTheBuildHasNoServiceForThem) {
  auto in = base_inputs();
  // The row itself stays in both cases; only its subtitle depends on `report_service`, which is
  // untouched in this first check.
  EXPECT_EQ(find(st::settings_groups(in), RowId::error_reports)->sub, std::nullopt);
  in.report_service = false;
  EXPECT_EQ(find(st::settings_groups(in), RowId::error_reports)->sub,
            std::optional<std::string>("This build has no report service: nothing is kept or sent"));
}

TEST(SettingsRows, ValuesAndAccessibleLabels) {
  struct Case {
    std::int64_t seconds;
    std::string value;
  };
  // Zero is shown as a word, not as "0 sec", and 90 stays in seconds instead of turning into
  // minutes. 45 is a value the picker does not offer, yet the row still shows it as stored.
  for (const auto& c : std::vector<Case>{{0, "Off"}, {90, "90 sec"}, {45, "45 sec"}}) {
    auto in = base_inputs();
    in.clipboard_seconds = c.seconds;
    EXPECT_EQ(*find(st::settings_groups(in), RowId::auto_clear)->value, c.value);
  }
  EXPECT_EQ(st::clipboard_value(zh(), 90), "90 秒");

  auto in = base_inputs();
  EXPECT_EQ(*find(st::settings_groups(in), RowId::about)->value, "v 1.4.2");
  in.version.reset();
  // With no version known yet the prefix remains, including its trailing space, and nothing
  // follows it.
  EXPECT_EQ(*find(st::settings_groups(in), RowId::about)->value, "v ");
  // A pending update replaces the version text altogether and highlights the row, even though the
  // running version is still empty at this point.
  in.pending_update = "1.5.0";
  // Kept in a named variable because `about` points into it and is read over several statements.
  const auto pending_groups = st::settings_groups(in);
  const auto* about = find(pending_groups, RowId::about);
  EXPECT_EQ(*about->value, "New version available");
  EXPECT_TRUE(about->highlight);

  in = base_inputs();
  in.interval = core::MasterPasswordInterval::Month;
  const auto groups = st::settings_groups(in);
  const auto* check_in = find(groups, RowId::master_check_in);
  // The spoken label joins title, value and subtitle in that order with bare commas. Missing parts
  // are skipped without leaving an empty slot: the next two rows give the title alone, and title
  // plus subtitle.
  EXPECT_EQ(st::row_accessible_label(*check_in), "Master password check-in,Every 30 days,Retype it now and then");
  EXPECT_EQ(st::row_accessible_label(*find(groups, RowId::change_master_password)), "Change master password");
  EXPECT_EQ(st::row_accessible_label(*find(groups, RowId::lock_now)), "Lock vault now,Needs master password to reopen");
  // Narrow: a subtitle beside a value goes under the row; one without a value stays.
  EXPECT_TRUE(st::subtitle_under_row(*check_in, true));
  EXPECT_FALSE(st::subtitle_under_row(*check_in, false));
  EXPECT_FALSE(st::subtitle_under_row(*find(groups, RowId::lock_now), true));
  // A language is listed under its own name, whatever language the surrounding texts are in; here
  // the texts are English.
  EXPECT_EQ(*find(groups, RowId::language)->value, "简体中文");
}

TEST(SettingsRows, QuickUnlockRowOnLinux) {
  using Method = vault_ui::auth::BiometricMethod;
  auto in = base_inputs();
  in.method = Method::SystemAuthentication;
  // Copied, not pointed to: the groups are a temporary that is gone after this statement, while
  // the row is read on the lines that follow.
  auto row = *find(st::settings_groups(in), RowId::biometric);
  EXPECT_EQ(row.title, "System authentication unlock");
  EXPECT_EQ(*row.sub, "Uses your login password — anyone who knows it can unlock");
  // Compares the optional itself with `false`, which fails for an empty optional too. The row must
  // therefore carry a switch, and that switch must be off.
  EXPECT_EQ(row.toggle, false);
  in.method = Method::Fingerprint;
  // With all flags false the title says so, but the row remains and its subtitle still describes
  // the method.
  in.capability = core::BiometricCapability{false, false, false, false};
  row = *find(st::settings_groups(in), RowId::biometric);
  EXPECT_EQ(row.title, "Fingerprint unlock (not available on this system)");
  EXPECT_EQ(*row.sub, "Uses a fingerprint enrolled on this computer");
  in.capability.reset();  // loading: the plain title, switch off
  row = *find(st::settings_groups(in), RowId::biometric);
  EXPECT_EQ(row.title, "Fingerprint unlock");
  EXPECT_EQ(row.toggle, false);
  in.capability = core::BiometricCapability{true, true, true, true};
  EXPECT_EQ(find(st::settings_groups(in), RowId::biometric)->toggle, true);
  // Chinese names stand without the spaces around them, as bioText leaves them.
  EXPECT_EQ(st::biometric_row_title(zh(), Method::Fingerprint, core::BiometricCapability{}), "指纹解锁（本机不可用）");
  // No answer yet differs from an answer of "no". The default-constructed capability above yields
  // the "not available" title, while `nullopt` keeps the plain one, so the row does not claim a
  // missing feature during loading.
  EXPECT_EQ(st::biometric_row_title(zh(), Method::Fingerprint, std::nullopt), "指纹解锁");
  EXPECT_EQ(st::with_biometric_name("已启用 指纹 解锁", "指纹"), "已启用指纹解锁");
  EXPECT_EQ(st::with_biometric_name("Fingerprint unlock", "Fingerprint"), "Fingerprint unlock");
}

TEST(SettingsTexts, SyncSummary) {
  using Value = app_core::state::AsyncValue<core::SyncStatus, core::ServiceError>;
  // A fixed moment handed to the functions under test, so the ages do not depend on when the test
  // runs: 300 seconds before it reads as "5 min ago".
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000);
  core::SyncStatus synced;
  synced.enabled = true;
  synced.provider = "webdav";
  synced.last_success_at = now.addSecs(-300);
  synced.last_attempt_at = synced.last_success_at;
  // Each status is a copy of an earlier one with a few fields changed, so the order matters.
  // `never` keeps the enabled flag and provider of `synced`, and `no_id` inherits the empty
  // timestamps of `never`.
  core::SyncStatus never = synced;
  never.last_success_at.reset();
  never.last_attempt_at.reset();
  core::SyncStatus failing = synced;
  failing.provider = "onedrive";
  // The attempt is 10 seconds old and failed; the success is still 300 seconds old. The expected
  // line says "last synced 5 min ago", so the age must come from the last success and not from the
  // last attempt.
  failing.last_attempt_at = now.addSecs(-10);
  failing.last_error = "FfiError.io(timeout)";
  core::SyncStatus no_id = never;
  no_id.provider.reset();
  core::SyncStatus off;

  struct Case {
    Value status;
    std::string expected;
  };
  // An error while reading the status shows the same text as loading; the error's own message does
  // not reach the row.
  const std::vector<Case> cases{
      {Value::loading(), "Loading…"},
      {Value::error(core::ServiceError{"no"}), "Loading…"},
      {Value::data(off), "Disabled · This device only"},
      {Value::data(synced), "Enabled · WebDAV · 5 min ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(st::sync_row_sub(en(), c.status, now), c.expected);
  const auto attention = st::sync_row_sub(en(), Value::data(failing), now);
  // The badge wording is fetched from the label function instead of being written out. The check
  // then pins where the badge stands in the line, and a reworded badge does not break it.
  const auto badge = std::string(vault_ui::l10n::sync_badge_label(en(), core::sync_state_of(&failing), &failing));
  EXPECT_EQ(attention, "Enabled · onedrive · " + badge + " · last synced 5 min ago");
  // Never synced: the state's label and no age.
  auto state_label = [](const core::SyncStatus& status) {
    return std::string(vault_ui::l10n::sync_badge_label(en(), core::sync_state_of(&status), &status));
  };
  // Which state a never-synced status maps to is decided by `sync_state_of`, so both outcomes are
  // covered. For `Synced` the line ends after the provider; for another state its label follows.
  // Neither form has an age.
  if (core::sync_state_of(&never) == core::SyncState::Synced) {
    EXPECT_EQ(st::sync_row_sub(en(), Value::data(never), now), "Enabled · WebDAV");
  } else {
    EXPECT_EQ(st::sync_row_sub(en(), Value::data(never), now), "Enabled · WebDAV · " + state_label(never));
    EXPECT_EQ(st::sync_row_sub(en(), Value::data(no_id), now), "Enabled · Unknown · " + state_label(no_id));
  }
  // Known provider ids become localized names. An id without a name, such as "s3", is passed
  // through unchanged.
  EXPECT_EQ(st::provider_label(en(), std::string("lan_share")), "Sync with my other devices");
  EXPECT_EQ(st::provider_label(zh(), std::string("local_folder")), "本地文件夹");
  EXPECT_EQ(st::provider_label(en(), std::string("s3")), "s3");
}

TEST(SettingsTexts, HotkeySubtitleTable) {
  using H = core::HotkeyChoice;
  struct Case {
    H choice;
    st::HotkeyLabels labels;
    std::optional<std::string> expected;
  };
  const std::string reg = "Ctrl+Shift+Space";
  // The labels, by position: the combination that is registered, the one that is taken by another
  // app, and the id of an app that also reacts to it. A taken combination or a recognized id gives
  // a warning. An unrecognized id such as "other-app" counts as none. Without a warning, `Auto`
  // reports the combination in effect, because the user did not pick it, while an explicit choice
  // needs no subtitle.
  const std::vector<Case> cases{
      {H::Auto, {std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
      {H::Auto,
       {std::nullopt, reg, std::nullopt},
       reg + " is in use by another app — Orbalen will take it back once that app quits"},
      {H::Auto,
       {reg, std::nullopt, std::string("1password")},
       "1Password also uses " + reg + " — pressing it opens both"},
      {H::CmdShiftSpace,
       {reg, std::nullopt, std::string("visual-intelligence")},
       "macOS Visual Intelligence also uses " + reg + " — pressing it opens both"},
      {H::Auto, {reg, std::nullopt, std::string("other-app")}, "In effect: " + reg},
      {H::Auto, {reg, std::nullopt, std::nullopt}, "In effect: " + reg},
      {H::CmdShiftSpace, {reg, std::nullopt, std::nullopt}, std::nullopt},
      {H::CmdShiftSpace, {reg, std::nullopt, std::string("other-app")}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(st::hotkey_effective_sub(en(), c.choice, c.labels), c.expected);
  EXPECT_EQ(st::hotkey_effective_sub(zh(), H::Auto, {reg, std::nullopt, std::string("1password")}),
            "1Password 也在用 " + reg + "，按下去两边都会响应");
}

TEST(SettingsTexts, AccountLineAndTooltip) {
  using Info = st::VaultInfoValue;
  // The id has sixteen characters and the expected texts show the first eight plus an ellipsis:
  // "0123456789abcdef" becomes "01234567…". The 3 appears as "v3" in the tooltip.
  const core::VaultInfo info{"0123456789abcdef", 3, std::nullopt};
  EXPECT_EQ(st::account_line(en(), Info::data(info), 0), "0 items");
  EXPECT_EQ(st::account_line(en(), Info::data(info), 1), "1 item");
  EXPECT_EQ(st::account_line(zh(), Info::data(info), 0), "0 个条目");
  // Only loading adds a suffix. A failed read falls back to the bare count, which is passed in
  // separately and so is known without the vault info.
  EXPECT_EQ(st::account_line(en(), Info::loading(), 2), "2 items · Loading…");
  EXPECT_EQ(st::account_line(en(), Info::error(core::ServiceError{"x"}), 2), "2 items");
  EXPECT_EQ(st::account_title(en(), Info::loading()), "Vault");
  EXPECT_EQ(st::account_title(en(), Info::data(info)), "Personal vault · 01234567…");
  EXPECT_EQ(st::account_tooltip(en(), Info::data(info)), "ID: 01234567… · v3");
  EXPECT_EQ(st::account_tooltip(zh(), Info::data(info)), "ID:01234567… · v3");
  EXPECT_EQ(st::account_tooltip(en(), Info::loading()), std::nullopt);
}

TEST(SettingsPickers, OptionsAndMarks) {
  const auto hotkeys = st::hotkey_picker_options(en(), core::HotkeyChoice::Auto);
  ASSERT_EQ(hotkeys.size(), 7u);
  std::vector<std::string> labels;
  for (const auto& option : hotkeys) labels.push_back(option.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Automatic", "Ctrl+Shift+Space", "Ctrl+Shift+\\", "Ctrl+Alt+\\",
                                              "Ctrl+Alt+Shift+O", "Alt+Shift+Space", "Ctrl+Alt+Shift+\\"}));
  EXPECT_TRUE(hotkeys[0].selected);
  // A stored "opt-cmd-backslash" still shows its label on the row, and no option is marked.
  const auto stored = core::hotkey_from_code("opt-cmd-backslash");
  EXPECT_EQ(vault_ui::l10n::hotkey_choice_glyph(en(), stored), "Ctrl+Alt+\\");
  // The stored choice has the same label as the fourth option, "Ctrl+Alt+\", and still marks
  // nothing. Selection therefore has to compare choices; comparing label texts would mark that
  // option.
  for (const auto& option : st::hotkey_picker_options(en(), stored)) EXPECT_FALSE(option.selected);

  // 45 is not among the six options, so none is marked, and the nearest one is not picked in its
  // place.
  const auto clipboard = st::clipboard_options(en(), 45);
  ASSERT_EQ(clipboard.size(), 6u);
  EXPECT_EQ(clipboard[0].label, "Off (don't auto-clear)");
  EXPECT_EQ(clipboard[3].label, "90 sec");
  for (const auto& option : clipboard) EXPECT_FALSE(option.selected);

  // Takes no texts: the names are in their own languages and keep this order whichever locale is
  // current.
  const auto locales = st::locale_options(core::AppLocale::En);
  EXPECT_EQ(locales[0].label, "简体中文");
  EXPECT_EQ(locales[1].label, "English");
  EXPECT_TRUE(locales[1].selected);
  EXPECT_EQ(st::theme_options(zh(), core::ThemeMode::Dark)[0].label, "跟随系统");
  EXPECT_EQ(st::auto_lock_options(en(), core::AutoLockTimeout::Never).back().label, "Never (not recommended)");
  EXPECT_EQ(st::interval_options(en(), core::MasterPasswordInterval::Week)[0].label, "Every 7 days");
}

TEST(SettingsPickers, CommandLineBoxes) {
  const auto found = st::cli_dialog_text(en(), std::string("/usr/bin/orbalen"));
  ASSERT_EQ(found.steps.size(), 3u);
  // The located path appears in the first box only. The later boxes use the bare command name even
  // when a path was found, and without a path the first box falls back to that name as well.
  EXPECT_EQ(found.steps[0].box, "/usr/bin/orbalen");
  EXPECT_EQ(found.steps[1].box, "orbalen completions bash > ~/.local/share/bash-completion/completions/orbalen");
  EXPECT_EQ(found.steps[2].box,
            "orbalen get github --field password\norbalen run gh-token -- gh repo list\n"
            "orbalen create \"Title\" --username u --password-stdin");
  EXPECT_EQ(st::cli_dialog_text(en(), std::nullopt).steps[0].box, "orbalen");
  // The sample commands stay as they are across languages, but the example title inside them is
  // translated.
  EXPECT_NE(st::cli_dialog_text(zh(), std::nullopt).steps[2].box.find("\"标题\""), std::string::npos);
}

TEST(MasterPasswordRules, ValidationOrder) {
  struct Case {
    QString current, next, confirm;
    std::optional<std::string> expected;
  };
  const QString strong = QStringLiteral("correct horse battery");
  // An empty current or new password is reported before anything else: the second case also
  // mismatches, yet asks to fill in the fields. An empty confirmation counts as a mismatch. The
  // length limit is pinned from both sides: "elevenchars" has 11 characters and fails, "twelve
  // chars" has 12 with its space and passes. Reusing the old password is refused even when it is
  // long enough.
  const std::vector<Case> cases{
      {"", "", "", "Please fill in all fields"},
      {"", "", strong, "Please fill in all fields"},
      {"old", strong, "", "The two new passwords do not match"},
      {"old", strong, strong + "x", "The two new passwords do not match"},
      {"old", "short", "short", "New master password must be at least 12 characters"},
      {"old", "elevenchars", "elevenchars", "New master password must be at least 12 characters"},
      {strong, strong, strong, "The new password must differ from the old one"},
      {"old", "twelve chars", "twelve chars", std::nullopt},
      {"old", " " + strong, " " + strong, std::nullopt},  // no trimming
  };
  for (const auto& c : cases)
    EXPECT_EQ(st::validate_master_password_change(en(), c.current, c.next, c.confirm), c.expected)
        << c.current.toStdString() << "|" << c.next.toStdString();
  EXPECT_EQ(st::validate_master_password_change(zh(), "a", "b", "b"), "新主密码至少 12 位");
}

TEST(MasterPasswordRules, FailureTableAndNotices) {
  using K = core::AuthErrorKind;
  using core::ErrorKind;
  // The typed error decides; the text form beside it is reworded on purpose.
  auto refusal = [](K kind, ErrorKind typed, std::string inner = {}) {
    // `inner` goes into both the cause and the error's last field, so a message that depends on
    // the detail can find it, while the visible text stays "reworded" at each level and offers
    // nothing to match on.
    const core::ServiceError error{"reworded", typed, core_causes::cause_of(typed, inner), inner};
    return core::AuthFailure{core::AuthError{"reworded", kind, error}, "reworded"};
  };
  EXPECT_EQ(st::change_failure_message(en(), refusal(K::InvalidCredentials, ErrorKind::InvalidCredentials)),
            "The current password is incorrect");
  // Only the first 41 characters are compared, which is exactly the length of the expected
  // fragment; changing one means changing the other. The kind is the same as in the "busy" case
  // below, so it is the marker at the start of the inner text that selects this message.
  EXPECT_EQ(st::change_failure_message(en(), refusal(K::Unavailable, ErrorKind::Unavailable, "rekey_needs_sync: v: x"))
                .substr(0, 41),
            "Changing keys needs a successful sync fir");
  // Another Unavailable, and a plain text mentioning the marker, take the generic rule.
  EXPECT_TRUE(st::change_failure_message(en(), refusal(K::Unavailable, ErrorKind::Unavailable, "busy"))
                  .starts_with("Could not change password: "));
  EXPECT_TRUE(st::change_failure_message(en(), core::AuthFailure{std::nullopt, "secretkeymissing"})
                  .starts_with("Could not change password: "));
  EXPECT_TRUE(st::change_failure_message(zh(), core::AuthFailure{std::nullopt, "boom"}).starts_with("修改失败："));

  // No rotation result means only the password changed: the title says everything and the message
  // is empty.
  EXPECT_EQ(st::change_notice(en(), std::nullopt).message, "");
  EXPECT_EQ(st::change_notice(en(), std::nullopt).title,
            "Master password changed — please unlock with the new password");
  struct Case {
    core::RotationResult rotation;
    std::size_t paragraphs;
  };
  // One opening paragraph is there in each case, a set flag adds one, and a non-empty list adds
  // one. So `{true, {"webdav: offline"}}` gives 1 + 1 + 1 = 3.
  for (const auto& c : std::vector<Case>{
           {{false, {}}, 1}, {{true, {}}, 2}, {{false, {"webdav: offline"}}, 2}, {{true, {"webdav: offline"}}, 3}}) {
    const auto notice = st::change_notice(en(), c.rotation);
    EXPECT_EQ(notice.title, "Master password and encryption keys changed");
    // Starts at one because n separators divide n + 1 paragraphs. Moving `at` two characters on
    // skips the separator just found; without that step `find` would return the same position
    // forever.
    std::size_t count = 1, at = 0;
    while ((at = notice.message.find("\n\n", at)) != std::string::npos) {
      ++count;
      at += 2;
    }
    EXPECT_EQ(count, c.paragraphs);
    EXPECT_TRUE(notice.message.starts_with("Everything is now encrypted with new keys."));
  }
  EXPECT_NE(st::change_notice(en(), core::RotationResult{true, {"w"}}).message.find("\n\nYour old recovery key"),
            std::string::npos);
}

TEST(AboutRules, PendingVersionAndCheckLines) {
  core::AppConfig config;
  config.latest = core::LatestRelease{"1.5.0", "https://example.test/o.deb", "", std::nullopt, std::nullopt};
  // Without knowing the running version nothing can be called newer, so no update is reported even
  // though the config holds a release.
  EXPECT_EQ(st::pending_update_version(config, std::nullopt), std::nullopt);
  // A build suffix does not get in the way: "1.4.2+17" is older than "1.5.0". An equal version,
  // checked next, is not pending.
  EXPECT_EQ(st::pending_update_version(config, std::string("1.4.2+17")), "1.5.0");
  EXPECT_EQ(st::pending_update_version(config, std::string("1.5.0")), std::nullopt);
  EXPECT_EQ(st::pending_update_version(core::AppConfig{}, std::string("1.4.2")), std::nullopt);

  // The first flag says whether the check went through, the second whether it found an update.
  // When it found one there is no line to show, so the result is empty and not a text.
  EXPECT_EQ(st::check_result_line(en(), true, true, "1.4.2"), std::nullopt);
  EXPECT_EQ(st::check_result_line(en(), true, false, "1.4.2"), "1.4.2 is the latest version");
  EXPECT_EQ(st::check_result_line(zh(), true, false, "1.4.2"), "已是最新版本 1.4.2");
  EXPECT_EQ(st::check_result_line(en(), false, false, "1.4.2"), "The last check didn't go through — try again later");

  for (const char* address : {"https://orbalen.app", "http://example.test/x"})
    EXPECT_TRUE(st::is_web_address(QUrl(QString::fromLatin1(address)))) << address;
  // Only http and https pass. An empty address is refused along with the other schemes, so a
  // missing link is not treated as a web page.
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.test", "orbalen://x", ""})
    EXPECT_FALSE(st::is_web_address(QUrl(QString::fromLatin1(address)))) << address;
}

TEST(PosterData, StylesCopyAndLink) {
  // Guards the index below. The order of the styles is part of what is tested: `light` stands
  // third.
  ASSERT_EQ(st::poster_styles().size(), 8u);
  EXPECT_EQ(st::poster_styles()[2], st::PosterStyle::light);
  EXPECT_FALSE(st::poster_palette(st::PosterStyle::light).has_glows());
  for (auto style : st::poster_styles()) {
    // `light` is the one style without glows, so it is left out here and checked on its own above.
    if (style != st::PosterStyle::light) {
      EXPECT_TRUE(st::poster_palette(style).has_glows());
    }
  }
  EXPECT_EQ(st::poster_style_label(en(), st::PosterStyle::otp), "2FA codes");
  EXPECT_EQ(st::poster_style_label(zh(), st::PosterStyle::navy), "密码散落");
  // Variant numbers wrap, negatives included.
  EXPECT_EQ(&st::poster_copy(st::PosterStyle::dev, 4), &st::poster_copy(st::PosterStyle::dev, 1));
  // Addresses are compared, so both calls must return the very same object and not an equal copy.
  // The numbers fit a cycle of three: 4 - 3 = 1 and -1 + 3 = 2. The negative case needs care,
  // since in C++ `-1 % 3` is -1 and would index before the first entry.
  EXPECT_EQ(&st::poster_copy(st::PosterStyle::dev, -1), &st::poster_copy(st::PosterStyle::dev, 2));
  EXPECT_EQ(st::poster_copy(st::PosterStyle::navy, 2).headline.en, "\"Forgot password\"\nshouldn't be weekly");
  EXPECT_EQ(st::poster_copy(st::PosterStyle::otp, 2).bullets[1].icon, design_system::ZelviIcons::face_id);
  // Built from `product_site_url()`, so a new site address needs no change here; only the path and
  // the query are pinned.
  EXPECT_EQ(st::poster_link(), std::string(st::product_site_url()) + "/app?utm_source=app_poster");
}

}  // namespace settings_rules_test
