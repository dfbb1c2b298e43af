#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/utils/friendly_error.hpp"

namespace friendly_error_test {

using app_core::l10n::AppLocalizations;
using vault_ui::utils::Failure;
using vault_ui::utils::friendly_error;

std::string en(const Failure& f, std::string_view context = {}) {
  return friendly_error(f, {.context = context, .table = &AppLocalizations::en()});
}
std::string zh(const Failure& f, std::string_view context = {}) {
  return friendly_error(f, {.context = context, .table = &AppLocalizations::zh()});
}
std::string bare(const Failure& f, std::string_view context = {}) { return friendly_error(f, {.context = context}); }
Failure ffi(std::string text) { return Failure{std::move(text), false}; }

struct Row {
  std::string name;
  Failure failure;
  std::string english;
  std::string chinese;
  std::string without_language;  // empty: the Chinese text
};

// One case per rule, in each language and without one.
TEST(FriendlyError, EveryRuleInBothLanguagesAndWithoutOne) {
  const auto& e = AppLocalizations::en();
  const auto& z = AppLocalizations::zh();
  const std::vector<Row> rows = {
      {"S1", vault_ui::utils::text_failure("ob:feedback_rate_limited"), "Too many submissions. Try again later.",
       "提交太频繁，请稍后再试", ""},
      {"S2", vault_ui::utils::text_failure("ob:feedback_failed"), "Couldn't send. Try again later.",
       "提交失败，请稍后再试", ""},
      {"1", ffi("sync not configured"), std::string(e.friendly_error_1()), std::string(z.friendly_error_1()),
       "尚未配置同步 — 请先选择 provider 并保存配置后再试"},
      {"2", ffi("FfiError.invalidCredentials()"), "Incorrect password, please check and try again",
       "密码不对，请再检查一下", ""},
      {"3", ffi("FfiError.notUnlocked()"), "The vault is not unlocked yet", "保险库尚未解锁", ""},
      {"4", ffi("FfiError.notFound()"), "Resource not found", "找不到对应的资源", ""},
      {"5", ffi("FfiError.alreadyExists()"), "An item with the same name already exists", "同名条目已存在", ""},
      {"6", ffi("biometric unlock failed"), std::string(e.friendly_error_6()), "生物识别失败，请使用主密码", ""},
      {"7a", ffi("FfiError.io(field0: disk)"), std::string(e.friendly_error_7()), std::string(z.friendly_error_7()),
       ""},
      {"7b", vault_ui::utils::failure_of(base::IoError{2, "open /x"}), std::string(e.friendly_error_7()),
       std::string(z.friendly_error_7()), ""},
      {"8", ffi("vault_rekeyed on peer"), std::string(e.friendly_error_8()), std::string(z.friendly_error_8()), ""},
      {"9", ffi("ForeignVault"), std::string(e.friendly_error_9()), std::string(z.friendly_error_9()),
       "这台设备和对方不是同一个保险库，两边的条目不会互通"},
      {"10", ffi("relay_unauthenticated"), std::string(e.friendly_error_10()), std::string(z.friendly_error_10()), ""},
      {"11", ffi("relay_auth_key_missing"), std::string(e.friendly_error_11()), std::string(z.friendly_error_11()), ""},
      {"12", ffi("manifest lost its version tag"), std::string(e.friendly_error_12()),
       std::string(z.friendly_error_12()), ""},
      {"13", ffi("version tag does not match"), std::string(e.friendly_error_13()), std::string(z.friendly_error_13()),
       ""},
      {"14", ffi("remoteIndexLost"), std::string(e.friendly_error_14()), std::string(z.friendly_error_14()),
       "同步位置上的索引文件不见了 —— 你的数据一条都没少，只是那份「目录」没了"},
      {"15", ffi("lan_no_wifi"), std::string(e.friendly_error_15()), std::string(z.friendly_error_15()), ""},
      {"16", ffi("lan_vpn_blocks"), std::string(e.friendly_error_16()), std::string(z.friendly_error_16()), ""},
      {"17", ffi("lan_unpaired"), std::string(e.friendly_error_17()), std::string(z.friendly_error_17()), ""},
      {"18", ffi("lan pairing rejected"), std::string(e.friendly_error_18()), std::string(z.friendly_error_18()), ""},
      {"19", ffi("lan unreachable 10.0.0.2:8443: Connection Failed: refused (os error 111))"),
       "Can't reach the computer at 10.0.0.2:8443 — make sure both devices are on the same Wi-Fi and turn off any "
       "VPN / proxy (refused)",
       "连不上电脑 10.0.0.2:8443 —— 确认两台设备在同一个 WiFi，关掉 VPN / 代理后重试（refused）", ""},
      {"20", ffi("lan peer has not published a vault yet"), std::string(e.friendly_error_20()),
       std::string(z.friendly_error_20()), ""},
      {"21", ffi("shared_vault_removed"), std::string(e.friendly_error_21()), std::string(z.friendly_error_21()),
       "你已被移出这个共享保险库，它已从这台设备上移除"},
      {"22", ffi("shared_storage_missing"), std::string(e.friendly_error_22()), std::string(z.friendly_error_22()),
       "还没连接共享存储 —— 先在上面连接一个"},
      {"23", ffi("shared_identity_missing"), std::string(e.friendly_error_23()), std::string(z.friendly_error_23()),
       ""},
      {"24", ffi("members list signer unknown"), std::string(e.friendly_error_24()), std::string(z.friendly_error_24()),
       ""},
      {"sync login", ffi("backend unavailable: sync_auth_failed: the sync server refused the login"),
       std::string(e.friendly_error_sync_login()), std::string(z.friendly_error_sync_login()), ""},
      {"full", ffi("backend unavailable: storage_full: PUT http://h/v/items/x.blob: HTTP 507"),
       std::string(e.friendly_error_storage_full()), std::string(z.friendly_error_storage_full()), ""},
      {"25", ffi("rate_limited"), std::string(e.friendly_error_25()), std::string(z.friendly_error_25()), ""},
      {"26", ffi("FfiError.unavailable()"), std::string(e.friendly_error_26()), std::string(z.friendly_error_26()), ""},
      {"27", ffi("syncConflict"), std::string(e.friendly_error_27()), std::string(z.friendly_error_27()), ""},
      {"28", ffi("integrity check failed"), std::string(e.friendly_error_28()), std::string(z.friendly_error_28()), ""},
      {"29", ffi("keyset bundle_version regressed"), std::string(e.friendly_error_29()),
       std::string(z.friendly_error_29()), ""},
      {"30b", ffi("FfiError.corrupted()"), std::string(e.friendly_error_30b()), std::string(z.friendly_error_30b()),
       ""},
      {"31", ffi("versionConflict"), std::string(e.friendly_error_31()), std::string(z.friendly_error_31()), ""},
      {"32", ffi("FfiError.unsupportedSchema()"), std::string(e.friendly_error_32()),
       std::string(z.friendly_error_32()), ""},
      {"33", ffi("FfiError.schemaTooOld()"), std::string(e.friendly_error_33()), std::string(z.friendly_error_33()),
       ""},
      {"34a", ffi("sync_credentials_missing: WebDAV "),
       "Your WebDAV credentials are missing or expired — reconnect in "
       "Sync settings",
       "WebDAV 凭据未配置或已失效 — 请到同步设置里重新连接一次", ""},
      {"34a LAN", ffi("sync_credentials_missing:LAN"),
       "Your Local network credentials are missing or expired — "
       "reconnect in Sync settings",
       "局域网直连 凭据未配置或已失效 — 请到同步设置里重新连接一次", ""},
      {"34b", ffi("sync_credentials_missing"), std::string(e.friendly_error_34b()), std::string(z.friendly_error_34b()),
       ""},
      {"35", ffi("default vault cannot be deleted"), "The default vault can't be deleted", "默认保险库不能删除", ""},
      {"36", ffi("deleted vault cannot be restored"), std::string(e.friendly_error_36()),
       std::string(z.friendly_error_36()), ""},
      {"37a", ffi("FfiError.invalidInput(field0: )"), "Input is invalid, please check the form",
       "输入有问题，请检查表单", ""},
      {"37b", ffi("FfiError.invalidInput(field0: webdav_url)"), "Configuration incomplete: webdav_url",
       "配置不完整：webdav_url", ""},
      {"38", ffi("FfiError.internal(field0: boom)"), "Internal error, please try again later", "内部错误，请稍后重试",
       ""},
      {"39", ffi("HandshakeException: bad"), std::string(e.friendly_error_39()), std::string(z.friendly_error_39()),
       "无法安全连接到服务器（证书校验没通过）"},
      {"40", ffi("Failed host lookup: x"), std::string(e.friendly_error_40()), std::string(z.friendly_error_40()), ""},
      {"41", vault_ui::utils::text_failure("Pick a folder first"), "Pick a folder first", "Pick a folder first", ""},
      {"42", ffi("Exception: weird"), "weird", "weird", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(en(row.failure), row.english);
    EXPECT_EQ(zh(row.failure), row.chinese);
    EXPECT_EQ(bare(row.failure), row.without_language.empty() ? row.chinese : row.without_language);
  }
}

TEST(FriendlyError, FirstRuleWinsAndServiceCodesFallThrough) {
  EXPECT_EQ(en(ffi("invalidCredentials notFound")), "Incorrect password, please check and try again");
  EXPECT_EQ(en(ffi("notUnlocked corrupted")), "The vault is not unlocked yet");
  EXPECT_EQ(en(vault_ui::utils::text_failure("ob:something_else")), "ob:something_else");
  EXPECT_EQ(en(vault_ui::utils::text_failure("ob:lan_no_wifi")), AppLocalizations::en().friendly_error_15());
  // "keyset bundle_version" alone goes on to the later rules.
  EXPECT_EQ(en(ffi("keyset bundle_version corrupted")), AppLocalizations::en().friendly_error_30b());
}

// A sync problem's kind picks its sentence; the text beside it does not.
TEST(FriendlyError, SyncProblemsByKindInBothLanguages) {
  using app_core::services::ServiceError;
  using app_core::services::SyncProblem;
  const Failure unreadable = vault_ui::utils::failure_of(
      ServiceError{"FfiError.syncStoreUnreadable(field0: v/sync.manifest.enc)", SyncProblem::StoreManifestUnreadable});
  EXPECT_EQ(en(unreadable, "sync"), AppLocalizations::en().friendly_error_store_unreadable());
  EXPECT_EQ(zh(unreadable), AppLocalizations::zh().friendly_error_store_unreadable());
  const Failure skewed = vault_ui::utils::failure_of(ServiceError{"FfiError.clockSkewed()", SyncProblem::ClockSkewed});
  EXPECT_EQ(en(skewed), AppLocalizations::en().friendly_error_clock_skewed());
  EXPECT_EQ(zh(skewed, "sync"), AppLocalizations::zh().friendly_error_clock_skewed());
  const Failure removed = vault_ui::utils::failure_of(
      ServiceError{"FfiError.sharedVaultRemoved(field0: 1 titles)", SyncProblem::SharedVaultRemoved, {"Mail"}});
  EXPECT_EQ(en(removed), AppLocalizations::en().friendly_error_21());
  EXPECT_EQ(zh(removed), AppLocalizations::zh().friendly_error_21());
  // Without the kind the same text is no longer taken for it.
  EXPECT_NE(en(ffi("FfiError.clockSkewed()")), AppLocalizations::en().friendly_error_clock_skewed());
}

// A failing disk is said by the error's kind, naming what was being written.
TEST(FriendlyError, AFailingDiskNamesTheItemBeingWritten) {
  using app_core::services::ServiceError;
  ServiceError named{"FfiError.diskFailed(field0: \"Bank\")"};
  named.disk_failed = "\"Bank\"";
  const Failure failure = vault_ui::utils::failure_of(named);
  EXPECT_EQ(en(failure),
            "The disk reported an error writing \"Bank\" — the change was not saved. Check the disk, then try again.");
  EXPECT_EQ(zh(failure), "写入 \"Bank\" 时磁盘报告了错误 —— 这次修改没有保存。请检查磁盘后再试");
  ServiceError files{"FfiError.diskFailed(field0: )"};
  files.disk_failed = "";
  EXPECT_EQ(en(vault_ui::utils::failure_of(files)), AppLocalizations::en().friendly_error_disk_failed_files());
  // Without the kind the text is no longer taken for it.
  EXPECT_NE(en(ffi("FfiError.diskFailed(field0: \"Bank\")")), en(failure));
}

TEST(FriendlyError, CorruptedBySyncContextOnly) {
  EXPECT_EQ(en(ffi("FfiError.corrupted()"), "sync"), AppLocalizations::en().friendly_error_30a());
  EXPECT_EQ(en(ffi("FfiError.corrupted()"), "Sync"), AppLocalizations::en().friendly_error_30b());
}

TEST(FriendlyError, InvalidInputDetailsBySentenceAndLanguage) {
  const auto chinese_detail = ffi("FfiError.invalidInput(field0: 名称不能为空)");
  EXPECT_EQ(zh(chinese_detail), "名称不能为空");
  EXPECT_EQ(bare(chinese_detail), "名称不能为空");
  EXPECT_EQ(en(chinese_detail), "Input is invalid, please check the form");
  const auto sentence = ffi("FfiError.invalidInput(field0: Server address is missing)");
  EXPECT_EQ(en(sentence), "Server address is missing");
  EXPECT_EQ(zh(sentence), "配置不完整：Server address is missing");
  const auto underscored = ffi("FfiError.invalidInput(field0: Missing_field here)");
  EXPECT_EQ(en(underscored), "Configuration incomplete: Missing_field here");
  EXPECT_EQ(en(ffi("FfiError.invalidInput(field0: url_missing)")), "Configuration incomplete: url_missing");
}

TEST(FriendlyError, ThrownTextsByLanguage) {
  const auto chinese = vault_ui::utils::text_failure("服务器开小差了");
  EXPECT_EQ(en(chinese, "feedback"), "Couldn't send. Try again later.");
  EXPECT_EQ(en(chinese), "Something went wrong. Please try again.");
  EXPECT_EQ(zh(chinese, "feedback"), "服务器开小差了");
  EXPECT_EQ(bare(chinese, "feedback"), "服务器开小差了");
}

TEST(FriendlyError, UnrecognisedErrorsAreCutAndLabelled) {
  const std::string long_text(130, 'x');
  EXPECT_EQ(en(ffi(long_text), "Save"), "Save failed: " + std::string(100, 'x') + "…");
  EXPECT_EQ(zh(ffi(long_text), "保存"), "保存 失败：" + std::string(100, 'x') + "…");
  EXPECT_EQ(en(ffi(std::string(100, 'y'))), std::string(100, 'y'));
  // A timeout wrapped in a generic error gets the localised prefix; one on
  // its own loses "Exception: " inside its name.
  EXPECT_EQ(en(vault_ui::utils::exception_failure("TimeoutException: no reply")), "Operation timed out: no reply");
  EXPECT_EQ(zh(vault_ui::utils::exception_failure("TimeoutException: no reply")), "操作超时：no reply");
  EXPECT_EQ(bare(vault_ui::utils::exception_failure("TimeoutException: no reply")), "操作超时：no reply");
  EXPECT_EQ(en(vault_ui::utils::timeout_failure("no reply")), "Timeoutno reply");
}

TEST(FriendlyError, ReasonTrimming) {
  EXPECT_EQ(vault_ui::utils::trim_failure_reason("  Connection Failed: connect error: timed out (os error 110)\nmore"),
            "timed out");
  EXPECT_EQ(vault_ui::utils::trim_failure_reason("https://10.0.0.2:8443/sync: Dns Failed: no name"), "no name");
  const std::string long_reason = "Network Error: " + std::string(90, 'r');
  EXPECT_EQ(vault_ui::utils::trim_failure_reason(long_reason), std::string(80, 'r') + "…");
  // An error the pattern cannot parse gives an empty address and reason.
  EXPECT_EQ(en(ffi("lan unreachable")),
            "Can't reach the computer at  — make sure both devices are on the same Wi-Fi and turn off any VPN / "
            "proxy ()");
}

}  // namespace friendly_error_test
