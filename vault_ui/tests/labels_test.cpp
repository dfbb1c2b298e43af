/*
 * Checks the functions that turn enum values, counts, elapsed times and errors into English or
 * Chinese text, by comparing them with the exact expected wording. Most tests are plain calls that
 * take a language table from en() or zh() and share no state. The last two look at the source of
 * those texts instead: one scans the message table for touch-screen wording, the other runs the
 * Python generator on tiny tables in a temporary directory. The paths for these two come from
 * macros that the build has to define.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/l10n/labels.hpp"

namespace labels_test {

using app_core::l10n::AppLocalizations;
using app_core::models::CustomFieldType;
using app_core::models::ItemKind;
using app_core::services::AuthErrorKind;
using app_core::services::HotkeyChoice;

const AppLocalizations& en() { return AppLocalizations::en(); }
const AppLocalizations& zh() { return AppLocalizations::zh(); }

// Each entry's position is the numeric value of its ItemKind, so reordering the enum breaks this
// test even if no label changes. The pairs hold English first, then Chinese.
TEST(Labels, ItemKindsInDeclarationOrderInBothLanguages) {
  const std::vector<std::pair<std::string, std::string>> expected = {{"Login", "登录信息"},
                                                                     {"Password", "密码"},
                                                                     {"Secure note", "安全备注"},
                                                                     {"Credit card", "信用卡"},
                                                                     {"Identity", "身份标识"},
                                                                     {"Wi-Fi router", "无线路由器"},
                                                                     {"API token", "API Token"},
                                                                     {"Database", "数据库"},
                                                                     {"Server", "服务器"},
                                                                     {"SSH Key", "SSH 密钥"},
                                                                     {"Software license", "软件许可"},
                                                                     {"Bank account", "银行账户"},
                                                                     {"Passport", "护照"},
                                                                     {"Driver license", "驾驶执照"},
                                                                     {"Email account", "电子邮件账户"},
                                                                     {"Membership", "会员信息"},
                                                                     {"Reward program", "奖励活动"},
                                                                     {"Custom item", "自定义条目"},
                                                                     {"Dev project", "开发项目"}};
  // A new item kind fails here until a row is added for it. This is an ASSERT so that a list of
  // the wrong length stops the test before indexes are cast to kinds.
  ASSERT_EQ(expected.size(), app_core::models::item_kind_count);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto kind = static_cast<ItemKind>(i);
    EXPECT_EQ(vault_ui::l10n::item_kind_label(en(), kind), expected[i].first);
    EXPECT_EQ(vault_ui::l10n::item_kind_label(zh(), kind), expected[i].second);
  }
}

// As with the item kinds, the index is cast to the enum, so the list must follow the order of
// CustomFieldType's values starting from 0.
TEST(Labels, CustomFieldTypes) {
  const std::vector<std::pair<std::string, std::string>> expected = {{"Text", "文本"},
                                                                     {"Password", "密码"},
                                                                     {"Email", "电子邮件"},
                                                                     {"Website", "网址"},
                                                                     {"Phone", "电话"},
                                                                     {"Date", "日期"},
                                                                     {"One-Time Password", "一次性密码"},
                                                                     {"File", "文件"},
                                                                     {"Concealed text", "隐藏文本"},
                                                                     {"Multi-line text", "多行文本"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto type = static_cast<CustomFieldType>(i);
    EXPECT_EQ(vault_ui::l10n::custom_field_type_label(en(), type), expected[i].first);
    EXPECT_EQ(vault_ui::l10n::custom_field_type_label(zh(), type), expected[i].second);
  }
}

TEST(Labels, VaultNamesAndDisplayLabels) {
  // The built-in Chinese default name is recognised even with a space after it. English replaces
  // it with its own default name, while Chinese shows it with the space removed.
  EXPECT_EQ(vault_ui::l10n::vault_name_label(en(), "默认保险库 "), "My Vault");
  EXPECT_EQ(vault_ui::l10n::vault_name_label(zh(), "默认保险库 "), "默认保险库");
  // The translation goes one way: the English default name is treated as an ordinary name and
  // stays as it is in Chinese.
  EXPECT_EQ(vault_ui::l10n::vault_name_label(zh(), "My Vault"), "My Vault");
  EXPECT_EQ(vault_ui::l10n::vault_name_label(en(), " Work "), " Work ");  // not trimmed
  // Unlike vault_name_label, the display label trims ordinary names too.
  EXPECT_EQ(vault_ui::l10n::vault_display_label(en(), "  Work ", "id"), "Work");
  EXPECT_EQ(vault_ui::l10n::vault_display_label(en(), " 默认保险库", "id"), "My Vault");
  // A name that is blank after trimming falls back to a generic label with the start of the id.
  // Eight characters fit whole; the nine of "abcdefghi" are cut to "abcdefgh" and followed by an
  // ellipsis.
  EXPECT_EQ(vault_ui::l10n::vault_display_label(en(), "  ", "abcdefgh"), "Personal vault · abcdefgh");
  EXPECT_EQ(vault_ui::l10n::vault_display_label(zh(), "", "abcdefghi"), "个人保险库 · abcdefgh…");
}

// Only the automatic choice is translated; a key combination reads the same in both languages.
TEST(Labels, HotkeyChoices) {
  EXPECT_EQ(vault_ui::l10n::hotkey_choice_glyph(en(), HotkeyChoice::Auto), "Automatic");
  EXPECT_EQ(vault_ui::l10n::hotkey_choice_glyph(zh(), HotkeyChoice::Auto), "自动");
  EXPECT_EQ(vault_ui::l10n::hotkey_choice_glyph(en(), HotkeyChoice::OptShiftSpace), "Alt+Shift+Space");
  EXPECT_EQ(vault_ui::l10n::hotkey_choice_glyph(zh(), HotkeyChoice::OptShiftSpace), "Alt+Shift+Space");
}

TEST(Labels, SyncAgoAtItsBoundaries) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Elapsed time is optional, and so are the expected texts: with no time there is no label at
  // all, which differs from an empty one.
  struct Case {
    std::optional<std::chrono::microseconds> elapsed;
    std::optional<std::string> english, chinese;
  };
  // Each unit is tested at its first value and just before the next unit begins. Partial units are
  // dropped, not rounded: 59 min 59 s is still "59 min ago" and 23 h 59 min is "23 h ago". A
  // negative time counts as "just now", and days are the largest unit, so 400 days stays "400 d
  // ago".
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt}, {seconds(-5), "just now", "刚刚"},
      {seconds(0), "just now", "刚刚"},           {seconds(59), "just now", "刚刚"},
      {seconds(60), "1 min ago", "1 分钟前"},     {minutes(59) + seconds(59), "59 min ago", "59 分钟前"},
      {hours(1), "1 h ago", "1 小时前"},          {hours(23) + minutes(59), "23 h ago", "23 小时前"},
      {hours(24), "1 d ago", "1 天前"},           {hours(24 * 400), "400 d ago", "400 天前"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vault_ui::l10n::sync_ago_label(en(), c.elapsed), c.english);
    EXPECT_EQ(vault_ui::l10n::sync_ago_label(zh(), c.elapsed), c.chinese);
  }
}

// The special status errors win over the state, in their order; otherwise
// the state's own label. They are told by the last error's kind: its words
// decide nothing.
TEST(Labels, SyncBadgeLabelSpecialErrorsFirstThenTheState) {
  using app_core::services::SyncProblem;
  using app_core::services::SyncState;
  using app_core::services::SyncStatus;
  // Builds an enabled sync status with an error text. Leaving out the kind gives a status whose
  // error has words but no classification, which the label must treat as an ordinary error.
  auto with_error = [](std::optional<std::string> provider, std::string error,
                       std::optional<SyncProblem> kind = std::nullopt) {
    SyncStatus status;
    status.enabled = true;
    status.provider = std::move(provider);
    status.last_error = std::move(error);
    status.last_error_kind = kind;
    return status;
  };
  // These statuses are named variables because the cases below keep pointers to them; a temporary
  // would be gone before the loop reads it.
  const SyncStatus lan_offline = with_error("lan", "backend unavailable: peer", SyncProblem::BackendUnavailable);
  const SyncStatus lan_offline_reworded = with_error("lan", "对方电脑没有应答", SyncProblem::BackendUnavailable);
  const SyncStatus foreign = with_error("webdav", "FfiError.foreignVault()", SyncProblem::ForeignVault);
  const SyncStatus foreign_reworded = with_error("webdav", "vault_rekeyed, or not", SyncProblem::ForeignVault);
  const SyncStatus rekeyed = with_error("local_folder", "keys changed elsewhere", SyncProblem::VaultRekeyed);
  // The text mentions all three special problems but carries no kind, so with the state Error the
  // label must be the plain "Sync failed".
  const SyncStatus words_only = with_error("lan", "backend unavailable; another account's vault, vault_rekeyed");
  const SyncStatus plain = with_error("webdav", "FfiError.io(field0: timeout)");
  // A null status means that none is available, and then the state alone decides the label.
  struct Case {
    SyncState state;
    const SyncStatus* status;
    std::string english, chinese;
  };
  // The special kinds are paired with differing states to show that the state is overruled:
  // ForeignVault while Syncing still reads "Needs merge". The plain error shows the reverse: with
  // the state Synced the badge says "Synced" although an error text is present.
  const std::vector<Case> cases = {
      {SyncState::Attention, &lan_offline, "Waiting for device", "等待另一台设备"},
      {SyncState::Error, &lan_offline_reworded, "Waiting for device", "等待另一台设备"},
      {SyncState::Attention, &foreign, "Needs merge", "需要合并"},
      {SyncState::Syncing, &foreign_reworded, "Needs merge", "需要合并"},
      {SyncState::Attention, &rekeyed, "Needs reconnecting", "需要重新接入"},
      {SyncState::Error, &words_only, "Sync failed", "同步失败"},
      {SyncState::Synced, &plain, "Synced", "已同步"},
      {SyncState::Syncing, nullptr, "Syncing", "正在同步"},
      {SyncState::Offline, &plain, "Offline", "离线模式"},
      {SyncState::Error, &plain, "Sync failed", "同步失败"},
      {SyncState::Attention, nullptr, "Needs attention", "需要处理"},
      {SyncState::LocalOnly, nullptr, "Local only", "仅本机"},
  };
  for (const auto& c : cases) {
    // Adds the expected English label to a failure message, since the line number is the same for
    // every case in the loop.
    SCOPED_TRACE(c.english);
    EXPECT_EQ(vault_ui::l10n::sync_badge_label(en(), c.state, c.status), c.english);
    EXPECT_EQ(vault_ui::l10n::sync_badge_label(zh(), c.state, c.status), c.chinese);
  }
}

// English uses the singular for exactly one and the plural for zero and for two; the Chinese texts
// do not change with the number. Where a sentence has two counts, each takes its own form, as in
// "2 items and 1 attachment".
TEST(Labels, PluralsAtZeroOneAndTwo) {
  EXPECT_EQ(en().backup_import_done(0, 0), "Restored 0 items and 0 attachments from backup");
  EXPECT_EQ(en().backup_import_done(1, 0), "Restored 1 item and 0 attachments from backup");
  EXPECT_EQ(en().backup_import_done(2, 1), "Restored 2 items and 1 attachment from backup");
  EXPECT_EQ(zh().backup_import_done(1, 0), "已从备份导入 1 条、0 个附件");
  // The path is the first argument but stands at different places in the two languages, so the
  // text has to be a whole sentence per language and not joined from pieces.
  EXPECT_EQ(en().backup_export_done_saved("/tmp/x.obvault", 1, 2),
            "Encrypted backup saved to /tmp/x.obvault — 1 item, 2 attachments");
  EXPECT_EQ(zh().backup_export_done_saved("/tmp/x.obvault", 1, 2), "已加密导出 1 条、2 个附件到 /tmp/x.obvault");
  // The first count is files read and the second is items affected, and each picks its form
  // separately: 1 and 2 give "1 file" and "2 items".
  EXPECT_EQ(vault_ui::l10n::watchtower_ai_chat_found(en(), 1, 2),
            "Read 1 file. Secrets from 2 items were found and listed under Breached Passwords.");
  EXPECT_EQ(vault_ui::l10n::watchtower_ai_chat_found(zh(), 0, 1),
            "读了 0 个文件，1 条的密钥出现在记录里，已列进「已泄露的密码」");
  EXPECT_EQ(en().reminder_notif_body(0), "0 items need your attention");
  EXPECT_EQ(en().reminder_notif_body(1), "1 item needs your attention");
  EXPECT_EQ(en().reminder_notif_body(2), "2 items need your attention");
  EXPECT_EQ(zh().reminder_notif_body(1), "有 1 项提醒到期了");
  // With no connected device the clause about disconnecting is left out altogether instead of
  // speaking of 0 devices; with 1 and 2 it appears in the singular and the plural.
  EXPECT_EQ(vault_ui::l10n::sync_switch_stops_sharing_msg(en(), "WebDAV", 0),
            "This computer will stop letting other devices connect here. It will then sync only with “WebDAV”.");
  EXPECT_EQ(vault_ui::l10n::sync_switch_stops_sharing_msg(en(), "WebDAV", 1),
            "This computer will stop letting other devices connect here; the 1 device connected to it will be "
            "disconnected. It will then sync only with “WebDAV”.");
  EXPECT_EQ(vault_ui::l10n::sync_switch_stops_sharing_msg(en(), "WebDAV", 2),
            "This computer will stop letting other devices connect here; the 2 devices connected to it will be "
            "disconnected. It will then sync only with “WebDAV”.");
  EXPECT_EQ(vault_ui::l10n::sync_switch_stops_sharing_msg(zh(), "WebDAV", 1),
            "这台电脑会停止「让手机或另一台电脑连过来」，已连到这台的 1 台设备将断开；之后这台只和「WebDAV」同步。");
  EXPECT_EQ(en().biometric_nudge_title("Windows Hello"), "Unlock with Windows Hello");
  EXPECT_EQ(zh().settings_biometric_enabled_toast("Windows Hello"), "已启用 Windows Hello 解锁");
}

// Only the language part of a locale selects the table, so script and region are ignored, and both
// hyphens and underscores are accepted as separators.
TEST(Labels, LookupByLocale) {
  auto chinese = vault_ui::l10n::lookup_app_localizations("zh-Hant-TW");
  // Has to be an ASSERT: the next line dereferences the result, which holds no table when the
  // lookup fails.
  ASSERT_TRUE(chinese.has_value());
  EXPECT_EQ((*chinese)->locale_name(), "zh");
  auto english = vault_ui::l10n::lookup_app_localizations("en-GB");
  ASSERT_TRUE(english.has_value());
  EXPECT_EQ((*english)->locale_name(), "en");
  EXPECT_TRUE(vault_ui::l10n::lookup_app_localizations("zh_Hans_CN").has_value());
  // An unsupported language gives an error rather than falling back to English, and the error
  // quotes the locale exactly as it was passed in.
  auto french = vault_ui::l10n::lookup_app_localizations("fr-FR");
  ASSERT_FALSE(french.has_value());
  EXPECT_EQ(french.error(), "AppLocalizations.delegate failed to load unsupported locale \"fr-FR\"");
  EXPECT_FALSE(vault_ui::l10n::is_supported_locale("de"));
  EXPECT_TRUE(vault_ui::l10n::is_supported_locale("en"));
  // Deprecated codes are replaced before the table is chosen.
  EXPECT_EQ(vault_ui::l10n::canonical_language("iw-IL"), "he");
}

// The text depends on the error kind, on the screen named by a string, and for some kinds on a
// detail from the error. An empty detail must leave no trace such as empty brackets.
TEST(Labels, AuthErrorMessagesByKindAndScreen) {
  EXPECT_EQ(vault_ui::l10n::auth_error_message(en(), AuthErrorKind::InvalidCredentials, "unlock", ""),
            "That master password is incorrect. Please try again.");
  // The same kind as above on the "create" screen gets another text, which tells the user to enter
  // the existing account's master password.
  EXPECT_EQ(vault_ui::l10n::auth_error_message(zh(), AuthErrorKind::InvalidCredentials, "create", ""),
            "本机已有账户，新保险库须使用原账户的主密码。忘记了可在解锁页用恢复密钥重设。");
  // NotFound has texts of its own for "unlock" and "changeMasterPassword"; an unfamiliar screen
  // name such as "other" gets the general sentence.
  EXPECT_EQ(vault_ui::l10n::auth_error_message(en(), AuthErrorKind::NotFound, "unlock", ""),
            "There is no vault on this device yet — create one first.");
  EXPECT_EQ(vault_ui::l10n::auth_error_message(en(), AuthErrorKind::NotFound, "changeMasterPassword", ""),
            "That vault does not exist, so the master password cannot be changed.");
  EXPECT_EQ(vault_ui::l10n::auth_error_message(en(), AuthErrorKind::NotFound, "other", ""),
            "That vault does not exist.");
  EXPECT_EQ(vault_ui::l10n::auth_error_message(en(), AuthErrorKind::AlreadyExists, "unlock", ""),
            "This device already has a vault — use \"Unlock this device\" instead.");
  // For a damaged vault the detail follows in brackets; the Chinese case below passes none, and
  // its sentence ends without them.
  EXPECT_EQ(vault_ui::l10n::auth_error_message(en(), AuthErrorKind::Corrupted, "unlock", "bad tag"),
            "The vault file is damaged and cannot be unlocked. (bad tag)");
  EXPECT_EQ(vault_ui::l10n::auth_error_message(zh(), AuthErrorKind::Corrupted, "unlock", ""),
            "保险库文件损坏，无法解锁。请从备份恢复。");
  // An internal error puts its detail on a line of its own, behind a translated heading.
  EXPECT_EQ(vault_ui::l10n::auth_error_message(en(), AuthErrorKind::Internal, "unlock", "x"),
            "Something went wrong. Please restart the app and try again.\nDetails: x");
  EXPECT_EQ(vault_ui::l10n::auth_error_message(zh(), AuthErrorKind::Internal, "unlock", "x"),
            "出现未知错误，请重启 app 后重试。\n详情：x");
}

TEST(Labels, StrengthAutoLockAndIntervals) {
  // Scores outside the range are clamped rather than rejected: -3 gives the hint for 0, and 9
  // gives the strongest one.
  EXPECT_EQ(vault_ui::l10n::strength_hint(en(), -3), en().strength_hint_0());
  EXPECT_EQ(vault_ui::l10n::strength_hint(en(), 9), "Very strong — not crackable offline in any reasonable time");
  EXPECT_EQ(vault_ui::l10n::strength_hint(zh(), 2), "一般 — 受限场景安全，主密码 / 高价值账号不够");
  EXPECT_EQ(vault_ui::l10n::auto_lock_timeout_label(en(), app_core::services::AutoLockTimeout::Never),
            "Never (not recommended)");
  EXPECT_EQ(vault_ui::l10n::auto_lock_timeout_label(zh(), app_core::services::AutoLockTimeout::OneHour), "1 小时");
  // The enum speaks of two weeks, but the label counts in days, so the interval reads as 14 days.
  EXPECT_EQ(vault_ui::l10n::master_password_interval_label(en(), app_core::services::MasterPasswordInterval::TwoWeeks),
            "Every 14 days");
  EXPECT_EQ(vault_ui::l10n::master_password_interval_label(zh(), app_core::services::MasterPasswordInterval::Never),
            "从不");
}

// The generator refuses a table with a row missing its Chinese text, and
// accepts the same table once the row is complete.
// The table's texts are read on a desktop with a pointer: they say click and
// right-click, never the phone's tap, long-press or swipe. Only the texts
// that tell what to do on the phone itself use the phone's words.
// The quick-access panel's "allow it on the phone" notice, the posters of
// the phone app, and release notes as each release said them on every
// platform.
const std::set<std::string> texts_about_the_phone{
    "qa_remote_sent_phone", "poster_navy_3_point_2", "poster_warm_3_point_1",
    "poster_otp_2_point_2", "whats_new_1_12_8",      "whats_new_1_3_8",
    "whats_new_0_7_1",      "whats_new_0_5_3",       "whats_new_0_5_5",
};

// The captcha's texts are given word for word with its puzzle, in every
// script it is offered in; they moved into the table unchanged.
bool is_captcha_text(const std::string& key) { return key.starts_with("captcha_"); }

// Reads the table's source text row by row, so a forbidden word is reported together with the row
// it stands in. Keys that are exempt are matched by full name, or by the captcha_ prefix.
TEST(MessageTable, NoTextSaysTapLongPressOrSwipeInEitherLanguage) {
  const auto table = std::filesystem::path(ORBALEN_UI_MESSAGES_TABLE);
  std::ifstream source(table);
  ASSERT_TRUE(source) << table;
  // The word boundaries keep words that merely contain "tap", such as "tape", from matching. Case
  // is ignored, "long press" is caught with a space or a hyphen, and "swip" followed by more
  // letters covers both swipe and swiping.
  const std::regex english(R"(\b(tap|taps|tapped|tapping|long[- ]press\w*|swip\w+)\b)", std::regex::icase);
  // Chinese is written without spaces between words, so these are searched as plain substrings.
  const std::vector<std::string> chinese{"轻点", "轻触", "轻按", "长按", "滑动"};
  std::string line;
  int rows = 0;
  while (std::getline(source, line)) {
    // Blank lines and lines starting with # are not message rows; the empty check comes first
    // because front() must not be called on an empty string.
    if (line.empty() || line.front() == '#') continue;
    const auto key_end = line.find('\t');
    ASSERT_NE(key_end, std::string::npos) << line;
    // Everything after the first tab is kept as one string, so one search covers all the text
    // columns while the key itself is never searched. A key containing "tap" therefore does no
    // harm.
    const std::string texts = line.substr(key_end + 1);
    // Counted before the exemptions are applied, so the total stands for all message rows and not
    // just those searched.
    ++rows;
    if (texts_about_the_phone.contains(line.substr(0, key_end)) || is_captcha_text(line.substr(0, key_end))) continue;
    EXPECT_FALSE(std::regex_search(texts, english)) << line;
    for (const auto& word : chinese) EXPECT_EQ(texts.find(word), std::string::npos) << line;
  }
  // Guards against a pass that means nothing: an empty or cut-off table would contain no forbidden
  // words either.
  EXPECT_GT(rows, 500);
}

// Runs the generator as the build would, as a separate process, and judges it by its exit status
// and by what it writes to standard error.
TEST(MessageGenerator, RefusesARowWithoutItsChineseText) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directories.
  const auto dir = std::filesystem::temp_directory_path() / ("vault_ui_gen_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Writes the given table, runs the generator on it and returns the status from std::system,
  // where 0 means success. The inner braces end the stream's scope, so the file is closed and
  // complete before the generator opens it.
  const auto run = [&](const std::string& tsv) {
    { std::ofstream(dir / "messages.tsv") << tsv; }
    // The arguments are the table, then the header and the source file to produce. -B keeps Python
    // from writing bytecode files, and standard error goes to err.txt, which every run overwrites.
    const std::string command = std::string(ORBALEN_PYTHON3) + " -B " + ORBALEN_MESSAGES_GENERATOR + " " +
                                (dir / "messages.tsv").string() + " " + (dir / "a.hpp").string() + " " +
                                (dir / "a.cpp").string() + " 2>" + (dir / "err.txt").string();
    return std::system(command.c_str());
  };
  // The columns are key, English and Chinese, separated by tabs. Here the last tab is present but
  // nothing follows it, so the Chinese column exists and is empty.
  EXPECT_NE(run("greeting\tHello\t\n"), 0);
  // Read before the next run, which would replace the message of this one.
  std::ifstream err(dir / "err.txt");
  // The extra brackets around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("'greeting' has no Chinese text"), std::string::npos) << message;
  // A missing English text is refused as well, so neither language can stand in for the other.
  EXPECT_NE(run("greeting\t\t你好\n"), 0);
  // The same key with both texts succeeds, which shows that the failures above came from the empty
  // columns and not from the command or its paths.
  EXPECT_EQ(run("greeting\tHello\t你好\n"), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace labels_test
