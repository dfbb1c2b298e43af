/*
 * Fixes which sentence a user reads for a given failure, in English, in Chinese and when no
 * language is given. Failures are built from core errors, transfer errors, thrown texts and
 * feedback answers, then passed to friendly_error. For core errors the kind is decisive, and for
 * some kinds a code inside the detail narrows the choice; the message text is reworded so that a
 * rule reading it would show up as a failing test. The context word matters too: "sync" and
 * "feedback" change some sentences, and other words serve as a label before an unrecognised error.
 */
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/tests/support/core_causes.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace friendly_error_test {

using app_core::l10n::AppLocalizations;
using vault_ui::utils::Failure;
using vault_ui::utils::friendly_error;

// This helper and the next two differ only in the table they pass, so one failure can be compared
// across languages. Context is empty unless given, which means no label and no special case for
// sync or feedback.
std::string en(const Failure& f, std::string_view context = {}) {
  return friendly_error(f, {.context = context, .table = &AppLocalizations::en()});
}
std::string zh(const Failure& f, std::string_view context = {}) {
  return friendly_error(f, {.context = context, .table = &AppLocalizations::zh()});
}
// Passes no table at all. The wording then falls back to Chinese, but for some rules it is a
// separate sentence and not the one in the Chinese table.
std::string bare(const Failure& f, std::string_view context = {}) { return friendly_error(f, {.context = context}); }
using app_core::services::ErrorKind;
using app_core::services::ServiceError;

// A core error as the bridge's edge hands it on. Its text is reworded on
// purpose: the message follows the kind and the detail's code alone.
Failure core(ErrorKind kind, std::string detail = {}) {
  // Has to run before the next statement, which moves the detail away; afterwards the cause would
  // be worked out from an emptied string.
  const auto cause = core_causes::cause_of(kind, detail);
  // Members in braces are initialised from left to right, so the text is joined from the detail
  // before the last member moves it. With the order turned round, the text would lose it.
  return vault_ui::utils::failure_of(ServiceError{"reworded " + detail, kind, cause, std::move(detail)});
}
// Unavailable, InvalidInput and Corrupted are the kinds whose detail often carries a code, so each
// gets a shorthand. With an empty detail they give the general sentence of the kind.
Failure unavailable(std::string detail) { return core(ErrorKind::Unavailable, std::move(detail)); }
Failure invalid(std::string detail) { return core(ErrorKind::InvalidInput, std::move(detail)); }
Failure corrupted(std::string detail) { return core(ErrorKind::Corrupted, std::move(detail)); }
// A transfer failure of the one HTTPS client, its text reworded.
Failure network(platform::net::HttpErrorKind kind) {
  // Certificate and TLS problems lead to one sentence, failed connections and failed name lookups
  // to another. The reason for the split is the kind alone, as the text is the same for all.
  platform::net::HttpError error;
  error.kind = kind;
  error.text = "reworded";
  return vault_ui::utils::failure_of(error);
}
// Has neither a telling kind nor a cause, so friendly_error can only show the text itself, cut and
// labelled where needed.
Failure other(std::string text) { return Failure{std::move(text), ErrorKind::Other}; }

// One expected outcome per language. The name identifies the rule in a failure message, since the
// rows share the same three checks and would otherwise look alike.
struct Row {
  std::string name;
  Failure failure;
  std::string english;
  std::string chinese;
  std::string without_language;  // empty: the Chinese text
};

// One case per rule, in each language and without one.
TEST(FriendlyError, EveryRuleInBothLanguagesAndWithoutOne) {
  // Many expected sentences are read from the tables, so a new wording there doesn't break the
  // rows; what they fix is which entry is chosen. Literals pin the exact words, above all where a
  // name, a host or a reason is filled in.
  const auto& e = AppLocalizations::en();
  // Where the last column is filled, the sentence without a language differs from the Chinese
  // table's. It is then spelled out, as there is no table entry to read it from.
  const auto& z = AppLocalizations::zh();
  // Codes are found inside longer details: "x [lan_no_wifi]" and "lan_unpaired: removed" both
  // match. Some details also supply words for the sentence. In row 19 the host and port are kept,
  // and "Connection Failed: refused (os error 111))" shrinks to "refused". In row 34a the name
  // after the colon is trimmed, so " WebDAV " reads "WebDAV", and "LAN" is replaced by the
  // language's own term; without a name, 34b uses a general sentence. An unknown key such as
  // "webdav_url" is shown after "Configuration incomplete".
  const std::vector<Row> rows = {
      {"S1",
       vault_ui::utils::failure_of(
           app_core::services::FeedbackError{"reworded", app_core::services::ErrorCause::FeedbackRateLimited}),
       "Too many submissions. Try again later.", "提交太频繁，请稍后再试", ""},
      {"S2",
       vault_ui::utils::failure_of(
           app_core::services::FeedbackError{"reworded", app_core::services::ErrorCause::FeedbackFailed}),
       "Couldn't send. Try again later.", "提交失败，请稍后再试", ""},
      {"1", invalid("sync not configured"), std::string(e.friendly_error_sync_not_configured()),
       std::string(z.friendly_error_sync_not_configured()), "尚未配置同步 — 请先选择 provider 并保存配置后再试"},
      {"2", core(ErrorKind::InvalidCredentials), "Incorrect password, please check and try again",
       "密码不对，请再检查一下", ""},
      {"3", core(ErrorKind::NotUnlocked), "The vault is not unlocked yet", "保险库尚未解锁", ""},
      {"4", core(ErrorKind::NotFound), "Resource not found", "找不到对应的资源", ""},
      {"5", core(ErrorKind::AlreadyExists), "An item with the same name already exists", "同名条目已存在", ""},
      {"7a", core(ErrorKind::Io, "disk"), std::string(e.friendly_error_file_io()),
       std::string(z.friendly_error_file_io()), ""},
      {"7b", vault_ui::utils::failure_of(base::IoError::from_errno(ENOENT, "open /x")),
       std::string(e.friendly_error_file_io()), std::string(z.friendly_error_file_io()), ""},
      {"8", corrupted("vault_rekeyed: on peer"), std::string(e.friendly_error_vault_rekeyed()),
       std::string(z.friendly_error_vault_rekeyed()), ""},
      {"9", core(ErrorKind::ForeignVault), std::string(e.friendly_error_foreign_vault()),
       std::string(z.friendly_error_foreign_vault()), "这台设备和对方不是同一个保险库，两边的条目不会互通"},
      {"10", unavailable("relay_unauthenticated"), std::string(e.friendly_error_relay_unauthenticated()),
       std::string(z.friendly_error_relay_unauthenticated()), ""},
      {"11", unavailable("relay_auth_key_missing"), std::string(e.friendly_error_relay_auth_key_missing()),
       std::string(z.friendly_error_relay_auth_key_missing()), ""},
      {"12", corrupted("keyset bundle lost its version tag"), std::string(e.friendly_error_keyset_tag_lost()),
       std::string(z.friendly_error_keyset_tag_lost()), ""},
      {"13", corrupted("keyset bundle version tag does not match"), std::string(e.friendly_error_keyset_tag_mismatch()),
       std::string(z.friendly_error_keyset_tag_mismatch()), ""},
      {"14", core(ErrorKind::RemoteIndexLost), std::string(e.friendly_error_remote_index_lost()),
       std::string(z.friendly_error_remote_index_lost()),
       "同步位置上的索引文件不见了 —— 你的数据一条都没少，只是那份「目录」没了"},
      {"15", unavailable("x [lan_no_wifi]"), std::string(e.friendly_error_lan_no_wifi()),
       std::string(z.friendly_error_lan_no_wifi()), ""},
      {"16", unavailable("lan_vpn_blocks"), std::string(e.friendly_error_lan_vpn_blocks()),
       std::string(z.friendly_error_lan_vpn_blocks()), ""},
      {"17", invalid("lan_unpaired: removed"), std::string(e.friendly_error_lan_unpaired()),
       std::string(z.friendly_error_lan_unpaired()), ""},
      {"18", invalid("lan pairing rejected"), std::string(e.friendly_error_lan_pairing_rejected()),
       std::string(z.friendly_error_lan_pairing_rejected()), ""},
      {"19", unavailable("lan unreachable 10.0.0.2:8443: Connection Failed: refused (os error 111))"),
       "Can't reach the computer at 10.0.0.2:8443 — make sure both devices are on the same Wi-Fi and turn off any "
       "VPN / proxy (refused)",
       "连不上电脑 10.0.0.2:8443 —— 确认两台设备在同一个 WiFi，关掉 VPN / 代理后重试（refused）", ""},
      {"20", unavailable("lan peer has not published a vault yet"),
       std::string(e.friendly_error_lan_peer_unpublished()), std::string(z.friendly_error_lan_peer_unpublished()), ""},
      {"21", core(ErrorKind::SharedVaultRemoved), std::string(e.friendly_error_shared_vault_removed()),
       std::string(z.friendly_error_shared_vault_removed()), "你已被移出这个共享保险库，它已从这台设备上移除"},
      {"22", invalid("shared_storage_missing"), std::string(e.friendly_error_shared_storage_missing()),
       std::string(z.friendly_error_shared_storage_missing()), "还没连接共享存储 —— 先在上面连接一个"},
      {"23", invalid("shared_identity_missing"), std::string(e.friendly_error_shared_identity_missing()),
       std::string(z.friendly_error_shared_identity_missing()), ""},
      {"24", corrupted("members list signer not listed"), std::string(e.friendly_error_members_list_signature()),
       std::string(z.friendly_error_members_list_signature()), ""},
      {"sync login", unavailable("sync_auth_failed: the sync server refused the login"),
       std::string(e.friendly_error_sync_login()), std::string(z.friendly_error_sync_login()), ""},
      {"full", unavailable("storage_full: PUT http://h/v/items/x.blob: HTTP 507"),
       std::string(e.friendly_error_storage_full()), std::string(z.friendly_error_storage_full()), ""},
      {"25", unavailable("rate_limited: 429"), std::string(e.friendly_error_rate_limited()),
       std::string(z.friendly_error_rate_limited()), ""},
      {"26", unavailable(""), std::string(e.friendly_error_unavailable()), std::string(z.friendly_error_unavailable()),
       ""},
      {"27", core(ErrorKind::SyncConflict), std::string(e.friendly_error_sync_conflict()),
       std::string(z.friendly_error_sync_conflict()), ""},
      {"28", corrupted("integrity check failed"), std::string(e.friendly_error_tampered()),
       std::string(z.friendly_error_tampered()), ""},
      {"29", corrupted("remote keyset bundle_version 2 regressed below local-seen 3"),
       std::string(e.friendly_error_keyset_regressed()), std::string(z.friendly_error_keyset_regressed()), ""},
      {"30b", corrupted(""), std::string(e.friendly_error_corrupted()), std::string(z.friendly_error_corrupted()), ""},
      {"31", core(ErrorKind::VersionConflict), std::string(e.friendly_error_version_conflict()),
       std::string(z.friendly_error_version_conflict()), ""},
      {"32", core(ErrorKind::UnsupportedSchema), std::string(e.friendly_error_unsupported_schema()),
       std::string(z.friendly_error_unsupported_schema()), ""},
      {"33", core(ErrorKind::SchemaTooOld), std::string(e.friendly_error_schema_too_old()),
       std::string(z.friendly_error_schema_too_old()), ""},
      {"34a", invalid("sync_credentials_missing: WebDAV "),
       "Your WebDAV credentials are missing or expired — reconnect in "
       "Sync settings",
       "WebDAV 凭据未配置或已失效 — 请到同步设置里重新连接一次", ""},
      {"34a LAN", invalid("sync_credentials_missing:LAN"),
       "Your Local network credentials are missing or expired — "
       "reconnect in Sync settings",
       "局域网直连 凭据未配置或已失效 — 请到同步设置里重新连接一次", ""},
      {"34b", invalid("sync_credentials_missing"), std::string(e.friendly_error_credentials_missing()),
       std::string(z.friendly_error_credentials_missing()), ""},
      {"35", invalid("default vault cannot be deleted"), "The default vault can't be deleted", "默认保险库不能删除",
       ""},
      {"36", invalid("deleted vault cannot be restored"), std::string(e.friendly_error_deleted_vault_key_lost()),
       std::string(z.friendly_error_deleted_vault_key_lost()), ""},
      {"37a", invalid(""), "Input is invalid, please check the form", "输入有问题，请检查表单", ""},
      {"37b", invalid("webdav_url"), "Configuration incomplete: webdav_url", "配置不完整：webdav_url", ""},
      {"38", core(ErrorKind::Internal, "boom"), "Internal error, please try again later", "内部错误，请稍后重试", ""},
      {"39a", network(platform::net::HttpErrorKind::certificate), std::string(e.friendly_error_certificate()),
       std::string(z.friendly_error_certificate()), "无法安全连接到服务器（证书校验没通过）"},
      {"39b", network(platform::net::HttpErrorKind::tls), std::string(e.friendly_error_certificate()),
       std::string(z.friendly_error_certificate()), "无法安全连接到服务器（证书校验没通过）"},
      {"40a", network(platform::net::HttpErrorKind::connect), std::string(e.friendly_error_server_unreachable()),
       std::string(z.friendly_error_server_unreachable()), ""},
      {"40b", network(platform::net::HttpErrorKind::resolve), std::string(e.friendly_error_server_unreachable()),
       std::string(z.friendly_error_server_unreachable()), ""},
      {"41", vault_ui::utils::text_failure("Pick a folder first"), "Pick a folder first", "Pick a folder first", ""},
      {"42", vault_ui::utils::exception_failure("weird"), "weird", "weird", ""},
  };
  for (const auto& row : rows) {
    // Adds the row's name to any failure below; without it the report would not say which rule
    // broke.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(en(row.failure), row.english);
    EXPECT_EQ(zh(row.failure), row.chinese);
    // An empty last column means "same as Chinese", so a row can't use it to expect an empty
    // message.
    EXPECT_EQ(bare(row.failure), row.without_language.empty() ? row.chinese : row.without_language);
  }
}

// Guards the order of the rules. "rate_limited" picks its own sentence under Unavailable, but
// under Io the file sentence wins. A ready-made text is passed through even when it looks like a
// code, because only typed errors are searched for codes. "keyset bundle_version" needs the rest
// of its phrase, as in "regressed below local-seen", before it counts as a version that went
// backwards.
TEST(FriendlyError, KindDecidesAndTextsDecideNothing) {
  // The kind goes before a cause its detail might name.
  EXPECT_EQ(en(core(ErrorKind::Io, "rate_limited")), AppLocalizations::en().friendly_error_file_io());
  // A ready-made text naming a core code or variant is shown as it is.
  for (const char* text : {"ob:lan_no_wifi", "FfiError.notFound()", "relay_unauthenticated", "invalidCredentials"})
    EXPECT_EQ(en(vault_ui::utils::text_failure(text)), text);
  // "keyset bundle_version" alone names no cause: the kind decides.
  EXPECT_EQ(en(corrupted("keyset bundle_version 3")), AppLocalizations::en().friendly_error_corrupted());
  // An internal error whose detail says "unavailable" is still internal.
  EXPECT_EQ(en(core(ErrorKind::Internal, "store unavailable")), AppLocalizations::en().friendly_error_internal());
}

// The sync kinds pick their sentence whatever the text beside them.
TEST(FriendlyError, SyncProblemsByKindInBothLanguages) {
  // The detail is a file path and must not reach the user. This kind and the next are asked once
  // with the "sync" context and once without, in opposite languages, and give their own sentence
  // each time.
  const Failure unreadable = core(ErrorKind::SyncStoreUnreadable, "v/sync.manifest.enc");
  EXPECT_EQ(en(unreadable, "sync"), AppLocalizations::en().friendly_error_store_unreadable());
  EXPECT_EQ(zh(unreadable), AppLocalizations::zh().friendly_error_store_unreadable());
  const Failure skewed = core(ErrorKind::ClockSkewed);
  EXPECT_EQ(en(skewed), AppLocalizations::en().friendly_error_clock_skewed());
  EXPECT_EQ(zh(skewed, "sync"), AppLocalizations::zh().friendly_error_clock_skewed());
  const Failure removed = core(ErrorKind::SharedVaultRemoved);
  EXPECT_EQ(en(removed), AppLocalizations::en().friendly_error_shared_vault_removed());
  EXPECT_EQ(zh(removed), AppLocalizations::zh().friendly_error_shared_vault_removed());
  // Without the kind the same text is no longer taken for it.
  EXPECT_NE(en(other("FfiError.clockSkewed()")), AppLocalizations::en().friendly_error_clock_skewed());
}

// The sync status record's display text: its fixed start gives the kind.
TEST(FriendlyError, DisplayTextsOfTheSyncStatus) {
  // Follows the whole path of a stored status: the display text is turned back into a typed error,
  // that into a Failure, and that into an English sentence under the "sync" context.
  const auto ui = [](std::string_view display) {
    return en(vault_ui::utils::failure_of(core_causes::typed_from_display(display)), "sync");
  };
  const auto& e = AppLocalizations::en();
  // "backend unavailable: " gives the kind and the rest becomes the detail, so "rate_limited: slow
  // down" is still found by its code. "dns" is no known code, and the general sentence for
  // Unavailable remains.
  EXPECT_EQ(ui("backend unavailable: rate_limited: slow down"), e.friendly_error_rate_limited());
  EXPECT_EQ(ui("backend unavailable: dns"), e.friendly_error_unavailable());
  // A code in the detail goes before the context: the failed integrity check keeps its own
  // sentence even under "sync". The "bad block" of the next line names nothing known, so there the
  // context decides and the sync file is blamed.
  EXPECT_EQ(ui("vault corrupted: integrity check failed"), e.friendly_error_tampered());
  EXPECT_EQ(ui("vault corrupted: bad block"), e.friendly_error_sync_file_corrupted());
  // The version in brackets varies from case to case, so the match can't depend on it; the same
  // goes for the 9 in the schema text below.
  EXPECT_EQ(ui("remote index is gone (local has seen version 4)"), e.friendly_error_remote_index_lost());
  EXPECT_EQ(ui("remote belongs to another account's vault"), e.friendly_error_foreign_vault());
  EXPECT_EQ(ui("vault schema version 9 is newer than this client supports"), e.friendly_error_unsupported_schema());
  EXPECT_EQ(ui("invalid input: sync_credentials_missing:LAN"),
            e.friendly_error_credentials_missing_named("Local network"));
}

// A failing disk is said by the error's kind, naming what was being written.
TEST(FriendlyError, AFailingDiskNamesTheItemBeingWritten) {
  using app_core::services::ServiceError;
  // The text alone is set here; kind and detail are filled in separately, as the sentence is built
  // from these two and not from the text.
  ServiceError named{"FfiError.diskFailed(field0: \"Bank\")"};
  named.kind = app_core::services::ErrorKind::DiskFailed;
  // The quotation marks belong to the detail, so the sentence shows the name in quotes without
  // adding any of its own.
  named.detail = "\"Bank\"";
  const Failure failure = vault_ui::utils::failure_of(named);
  EXPECT_EQ(en(failure),
            "The disk reported an error writing \"Bank\" — the change was not saved. Check the disk, then try again.");
  EXPECT_EQ(zh(failure), "写入 \"Bank\" 时磁盘报告了错误 —— 这次修改没有保存。请检查磁盘后再试");
  // An empty detail means that no item is named, and the sentence then speaks of files in general
  // instead of leaving a gap.
  ServiceError files{"FfiError.diskFailed(field0: )"};
  files.kind = app_core::services::ErrorKind::DiskFailed;
  EXPECT_EQ(en(vault_ui::utils::failure_of(files)), AppLocalizations::en().friendly_error_disk_failed_files());
  // Without the kind the text is no longer taken for it.
  ServiceError text_only{named.message};
  // Same text as the first error but a different kind, so reading "diskFailed" out of the message
  // would be caught here.
  text_only.kind = app_core::services::ErrorKind::Other;
  EXPECT_NE(en(vault_ui::utils::failure_of(text_only)), en(failure));
}

TEST(FriendlyError, CorruptedBySyncContextOnly) {
  // The context is compared exactly: "sync" in lower case blames the sync file, while "Sync"
  // counts as an ordinary word and leaves the general sentence.
  EXPECT_EQ(en(corrupted(""), "sync"), AppLocalizations::en().friendly_error_sync_file_corrupted());
  EXPECT_EQ(en(corrupted(""), "Sync"), AppLocalizations::en().friendly_error_corrupted());
}

TEST(FriendlyError, InvalidInputDetailsBySentenceAndLanguage) {
  // A detail already written in Chinese is shown as it is to a Chinese reader and when no language
  // is given. An English reader gets the general sentence instead of text in another language.
  const auto chinese_detail = invalid("名称不能为空");
  EXPECT_EQ(zh(chinese_detail), "名称不能为空");
  EXPECT_EQ(bare(chinese_detail), "名称不能为空");
  EXPECT_EQ(en(chinese_detail), "Input is invalid, please check the form");
  // Reads as an English sentence, so English shows it whole. Chinese treats it like a field name
  // and puts it after its "configuration incomplete" prefix.
  const auto sentence = invalid("Server address is missing");
  EXPECT_EQ(en(sentence), "Server address is missing");
  EXPECT_EQ(zh(sentence), "配置不完整：Server address is missing");
  // A capital letter and a space are not enough to pass for a sentence: the underscore marks this
  // as a technical key, so it gets the prefix in English too, just like "url_missing".
  const auto underscored = invalid("Missing_field here");
  EXPECT_EQ(en(underscored), "Configuration incomplete: Missing_field here");
  EXPECT_EQ(en(invalid("url_missing")), "Configuration incomplete: url_missing");
}

TEST(FriendlyError, ThrownTextsByLanguage) {
  // A text thrown in Chinese is replaced for an English reader, by the submission sentence under
  // "feedback" and by a general one otherwise. With the Chinese table or none it stays word for
  // word.
  const auto chinese = vault_ui::utils::text_failure("服务器开小差了");
  EXPECT_EQ(en(chinese, "feedback"), "Couldn't send. Try again later.");
  EXPECT_EQ(en(chinese), "Something went wrong. Please try again.");
  EXPECT_EQ(zh(chinese, "feedback"), "服务器开小差了");
  EXPECT_EQ(bare(chinese, "feedback"), "服务器开小差了");
}

TEST(FriendlyError, UnrecognisedErrorsAreCutAndLabelled) {
  // 30 characters over the limit, so 100 are kept and an ellipsis is added. The label doesn't
  // count towards the 100, and each language has its own way of joining it to the text.
  const std::string long_text(130, 'x');
  EXPECT_EQ(en(other(long_text), "Save"), "Save failed: " + std::string(100, 'x') + "…");
  EXPECT_EQ(zh(other(long_text), "保存"), "保存 失败：" + std::string(100, 'x') + "…");
  // Exactly 100 characters still fit, so there is no ellipsis, and without a context there is no
  // label either.
  EXPECT_EQ(en(other(std::string(100, 'y'))), std::string(100, 'y'));
  // A timeout wrapped in a generic error gets the localised prefix; one on
  // its own loses "Exception: " inside its name.
  EXPECT_EQ(en(vault_ui::utils::exception_failure("TimeoutException: no reply")), "Operation timed out: no reply");
  EXPECT_EQ(zh(vault_ui::utils::exception_failure("TimeoutException: no reply")), "操作超时：no reply");
  EXPECT_EQ(bare(vault_ui::utils::exception_failure("TimeoutException: no reply")), "操作超时：no reply");
  EXPECT_EQ(en(vault_ui::utils::timeout_failure("no reply")), "Timeoutno reply");
}

TEST(FriendlyError, ReasonTrimming) {
  // Taken apart step by step: the outer blanks go, then the second line, then the labels
  // "Connection Failed: " and "connect error: ", and last the system's error number in brackets.
  // What is left is "timed out".
  EXPECT_EQ(vault_ui::utils::trim_failure_reason("  Connection Failed: connect error: timed out (os error 110)\nmore"),
            "timed out");
  // A URL in front is dropped together with the label after it, although the URL has colons of its
  // own that could be mistaken for the end of a label.
  EXPECT_EQ(vault_ui::utils::trim_failure_reason("https://10.0.0.2:8443/sync: Dns Failed: no name"), "no name");
  // The label is 15 characters long and has to go before the cut. Then 80 of the 90 letters
  // remain; cutting first would leave just 65. The limit here is 80, not the 100 used for whole
  // messages.
  const std::string long_reason = "Network Error: " + std::string(90, 'r');
  EXPECT_EQ(vault_ui::utils::trim_failure_reason(long_reason), std::string(80, 'r') + "…");
  // An error the pattern cannot parse gives an empty address and reason.
  EXPECT_EQ(en(unavailable("lan unreachable")),
            "Can't reach the computer at  — make sure both devices are on the same Wi-Fi and turn off any VPN / "
            "proxy ()");
}

}  // namespace friendly_error_test

namespace friendly_error_test {

// The feedback endpoint's two refusals reach the message by their cause.
TEST(FriendlyError, TheFeedbackEndpointsRefusalsByCause) {
  using app_core::services::FeedbackService;
  // Starts from a status and a body as the endpoint would return them, so the way from answer to
  // sentence is covered without a network. Status 429 is enough, as the body holds nothing useful.
  const auto limited = FeedbackService::read_answer(429, "{}");
  // Stops the test if the answer was taken as a success, because error() may be read only when
  // there is no value.
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(en(vault_ui::utils::failure_of(limited.error()), "feedback"), "Too many submissions. Try again later.");
  // The body isn't JSON. This has to end as an ordinary failed submission and not as a parse error
  // shown to the user.
  const auto failed = FeedbackService::read_answer(500, "not json");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(zh(vault_ui::utils::failure_of(failed.error()), "feedback"), "提交失败，请稍后再试");
  // The endpoint's own words stay as they are.
  const auto worded = FeedbackService::read_answer(400, R"({"detail":{"message":"content too long"}})");
  // Unlike the two refusals above, this answer carries a message under "detail", and that message
  // is shown unchanged even with the "feedback" context.
  ASSERT_FALSE(worded.has_value());
  EXPECT_EQ(en(vault_ui::utils::failure_of(worded.error()), "feedback"), "content too long");
}

}  // namespace friendly_error_test
