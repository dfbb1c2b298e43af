// The authentication service over the scripted bridge fake: every core
// error's kind and detail, the messages byte for byte, the lock that never
// stays unlocked, the two password changes, the join's values in order and
// the storage warm-up's polls on virtual time.
#include "apps/orbalen/services/ffi_auth_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/time/timers.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "base/tests/log_capture.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/records/rekey.hpp"
#include "generated/apps/orbalen/bridge/records/sync.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen::services {
namespace ffi_auth_service_test {

using namespace std::chrono_literals;
namespace core = app_core::services;
using bridge::CallError;
using bridge::FfiError;
using core::AuthErrorKind;

// Runs the event loop until the task ends or five seconds pass. On a timeout the optional is
// empty, which is why callers test `result &&` before has_value(). The two layers also explain the
// double star further down: one for the optional, one for the task's result.
template <class T>
std::optional<typename core::AuthTask<T>::Result> settled(core::AuthTask<T> task) {
  // The slot is shared with the callback, so a task that ends after the timeout still writes to
  // live memory.
  auto slot = std::make_shared<std::optional<typename core::AuthTask<T>::Result>>();
  task.then(nullptr, [slot](typename core::AuthTask<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, 5s);
  return std::move(*slot);
}

// The order of the members matters: timers_ is built from clock_, and service_ from api_, hub_ and
// timers_, so service_ comes last and is destroyed first. Time on timers_ moves only when a test
// calls `advance`, so the polls can be counted exactly.
class Auth : public ::testing::Test {
 protected:
  void SetUp() override { bridge::testing::ensure_application(); }

  bridge::FakeZelviBridgeApi api_;
  platform::desktop::ChannelHub hub_;
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  FfiAuthService service_{api_, hub_, timers_};
};

// The flag is false on a new service. The tests below see it true once a lock or a password change
// has ended the session.
TEST_F(Auth, ANewServiceIsLocked) { EXPECT_EQ(service_.state(), core::AuthState(core::AuthLocked{false})); }

TEST_F(Auth, EveryCoreErrorBecomesItsKindWithTheTextFormAsDetail) {
  // Several errors share a kind: RemoteIndexLost joins NotFound, while SyncStoreUnreadable and
  // ClockSkewed join Unavailable. Those without a kind of their own, such as VersionConflict or
  // Io, become Internal.
  const std::vector<std::pair<FfiError, AuthErrorKind>> cases = {
      {bridge::FfiError_NotUnlocked{}, AuthErrorKind::Internal},
      {bridge::FfiError_InvalidCredentials{}, AuthErrorKind::InvalidCredentials},
      {bridge::FfiError_NotFound{}, AuthErrorKind::NotFound},
      {bridge::FfiError_AlreadyExists{}, AuthErrorKind::AlreadyExists},
      {bridge::FfiError_UnsupportedSchema{9}, AuthErrorKind::UnsupportedSchema},
      {bridge::FfiError_SchemaTooOld{1}, AuthErrorKind::SchemaTooOld},
      {bridge::FfiError_VersionConflict{4, 3}, AuthErrorKind::Internal},
      {bridge::FfiError_Corrupted{"bad header"}, AuthErrorKind::Corrupted},
      {bridge::FfiError_SyncConflict{}, AuthErrorKind::Internal},
      {bridge::FfiError_InvalidInput{"password empty"}, AuthErrorKind::Internal},
      {bridge::FfiError_Io{"disk full"}, AuthErrorKind::Internal},
      {bridge::FfiError_Unavailable{"offline"}, AuthErrorKind::Unavailable},
      {bridge::FfiError_RemoteIndexLost{12}, AuthErrorKind::NotFound},
      {bridge::FfiError_ForeignVault{}, AuthErrorKind::Internal},
      {bridge::FfiError_DataFolderInUse{}, AuthErrorKind::DataFolderInUse},
      {bridge::FfiError_DataFolderReadOnly{}, AuthErrorKind::DataFolderReadOnly},
      {bridge::FfiError_Internal{"boom"}, AuthErrorKind::Internal},
      {bridge::FfiError_SyncStoreUnreadable{"v/sync.manifest.enc"}, AuthErrorKind::Unavailable},
      {bridge::FfiError_ClockSkewed{}, AuthErrorKind::Unavailable},
      {bridge::FfiError_SharedVaultRemoved{{"Mail"}}, AuthErrorKind::Internal},
      {bridge::FfiError_DiskFailed{"\"Bank\""}, AuthErrorKind::Internal},
  };
  // Ties the table to the error type: a variant added to FfiError without a row here fails the
  // test before the loop starts.
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(FfiError::variant_count));
  for (const auto& [error, kind] : cases) {
    const auto detail = error.to_string();
    SCOPED_TRACE(detail);
    // The same service is used for every row, so each round also shows that a new failure replaces
    // the error state left by the one before.
    api_.script.unlock.fails(CallError::ffi(error));
    auto result = settled(service_.unlock(base::SecretString("pw")));
    ASSERT_TRUE(result && !result->has_value());
    // The typed error keeps the variant as its kind.
    const auto typed = apps::orbalen::services::service_error_of(CallError::ffi(error));
    // The typed kind has the same number as the variant's tag, so ErrorKind and FfiError must list
    // their entries in the same order. Reordering one of them alone breaks this.
    EXPECT_EQ(static_cast<std::int32_t>(typed.kind), error.tag());
    const core::AuthError expected{detail, kind, typed};
    // The failure given to the caller and the service's state carry the same error; the failure
    // also repeats the detail as plain text.
    EXPECT_EQ(result->error(), (core::AuthFailure{expected, detail}));
    EXPECT_EQ(service_.state(), core::AuthState(expected));
  }
  // The state still holds the last row. Quotes inside the value appear as they are, without
  // escaping.
  EXPECT_EQ(std::get<core::AuthError>(service_.state()).detail, "FfiError.diskFailed(field0: \"Bank\")");
}

TEST_F(Auth, AFailureThatIsNoCoreErrorPassesOnAndKeepsTheState) {
  // A Range error comes from the call itself and is not an FfiError, so there is no kind to map it
  // to.
  api_.script.create_vault.fails(CallError::make(bridge::CallErrorKind::Range, "reply cut short"));
  auto result = settled(service_.create_vault(base::SecretString("pw")));
  ASSERT_TRUE(result && !result->has_value());
  // Without a core error the first part is absent and only the text is passed on. The state stays
  // as it was at the start, not an error.
  EXPECT_EQ(result->error(), (core::AuthFailure{std::nullopt, "reply cut short"}));
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthLocked{false}));
}

TEST_F(Auth, TheFriendlyMessagesAreExact) {
  // The detail "x" marks rows whose message must not show the detail: if it leaked into the text,
  // the comparison would fail.
  struct Case {
    AuthErrorKind kind;
    const char* detail;
    const char* message;
  };
  // Corrupted and Internal have two rows because they do show the detail. With an empty one,
  // Corrupted advises restoring from a backup and Internal ends after its sentence; otherwise
  // Corrupted puts the detail in brackets and Internal adds it on a new line.
  const std::vector<Case> cases = {
      {AuthErrorKind::InvalidCredentials, "x", "主密码不正确，请重新输入。"},
      {AuthErrorKind::NotFound, "x", "本机还没有保险库，请先创建。"},
      {AuthErrorKind::AlreadyExists, "x", "本机已存在保险库，请改走「解锁本设备」。"},
      {AuthErrorKind::Corrupted, "", "保险库文件损坏，无法解锁。请从备份恢复。"},
      {AuthErrorKind::Corrupted, "FfiError.corrupted(field0: x)",
       "保险库文件损坏，无法解锁。（FfiError.corrupted(field0: x)）"},
      {AuthErrorKind::UnsupportedSchema, "x", "保险库格式版本太新，本机 Orbalen 还不支持。请升级 app。"},
      {AuthErrorKind::SchemaTooOld, "x",
       "这份数据来自很早的 Orbalen 版本，本机已不支持直接打开。请先用较早的版本打开一次完成升级，再装最新版。"},
      {AuthErrorKind::Unavailable, "x",
       "同步位置暂时读不到 — 请检查外置盘是否挂载、网络是否通畅，或该文件夹是否被移走。"},
      {AuthErrorKind::Internal, "", "出现未知错误，请重启 app 后重试。"},
      {AuthErrorKind::Internal, "FfiError.io(field0: d)",
       "出现未知错误，请重启 app 后重试。\n详情：FfiError.io(field0: d)"},
      {AuthErrorKind::DataFolderInUse, "x", "Orbalen 已在另一个会话中打开了此数据文件夹"},
  };
  // The language table is passed in, so the expected texts do not depend on the language of the
  // machine.
  const auto& zh = app_core::l10n::AppLocalizations::zh();
  for (const auto& row : cases) EXPECT_EQ(core::friendly_message(zh, row.kind, row.detail), row.message) << row.message;
  // The English table words the same failures in English.
  const std::vector<Case> english = {
      {AuthErrorKind::InvalidCredentials, "x", "That master password is incorrect. Please try again."},
      {AuthErrorKind::Unavailable, "x",
       "Can't read the sync location right now — check that the external drive is mounted and the network is "
       "working, and that the folder hasn't been moved."},
      {AuthErrorKind::Internal, "FfiError.io(field0: d)",
       "Something went wrong. Please restart the app and try again.\nDetails: FfiError.io(field0: d)"},
      {AuthErrorKind::DataFolderInUse, "x", "Orbalen is already open on this data folder, in another session"},
  };
  const auto& en = app_core::l10n::AppLocalizations::en();
  for (const auto& row : english)
    EXPECT_EQ(core::friendly_message(en, row.kind, row.detail), row.message) << row.message;
  // These names are the same whatever the language, unlike the messages above.
  EXPECT_EQ(core::to_string(AuthErrorKind::SchemaTooOld), "AuthErrorKind.schemaTooOld");
  EXPECT_EQ(core::to_string(AuthErrorKind::DataFolderInUse), "AuthErrorKind.dataFolderInUse");
}

TEST_F(Auth, ALockThatFailsStillEndsLockedAndPassesTheFailureOn) {
  // The service is unlocked first, so that the locked state at the end can only come from the lock
  // below.
  api_.script.unlock.returns();
  ASSERT_TRUE(settled(service_.unlock(base::SecretString("pw")))->has_value());
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthUnlocked{}));
  api_.script.lock_vault.fails(CallError::ffi(bridge::FfiError_Io{"pipe"}));
  auto result = settled(service_.lock());
  ASSERT_TRUE(result && !result->has_value());
  // Here a core error is passed on as text only, with no AuthError. The same Io error from an
  // unlock would be mapped to the kind Internal.
  EXPECT_EQ(result->error(), (core::AuthFailure{std::nullopt, "FfiError.io(field0: pipe)"}));
  // The service ends locked even though the core call failed, and it does not go to the error
  // state.
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthLocked{true}));
}

TEST_F(Auth, ChangingThePasswordLeavesTheLockToTheCore) {
  api_.script.change_master_password.returns();
  // The service takes the new password first, the core takes the old one first. Both have the same
  // type, so a swap would compile; the two checks on the recorded call guard the order.
  auto result = settled(service_.change_master_password(base::SecretString("new-pw"), base::SecretString("old-pw")));
  ASSERT_TRUE(result && result->has_value());
  ASSERT_EQ(api_.script.change_master_password.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(api_.script.change_master_password.calls()[0]).view(), "old-pw");
  EXPECT_EQ(std::get<1>(api_.script.change_master_password.calls()[0]).view(), "new-pw");
  // The service reports itself locked without sending lock_vault, unlike the rotation in the next
  // test, which sends it once.
  EXPECT_TRUE(api_.script.lock_vault.calls().empty());
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthLocked{true}));
}

TEST_F(Auth, RotatingTheKeysLocksAfterwardsAndGivesTheFlagAndWarnings) {
  // Only the flag and the warnings reach the caller; the numbers 2 and 40 are dropped.
  api_.script.change_master_password_and_rotate_keys.returns(
      bridge::RotateKeysResult{2, 40, true, {"webdav: offline"}});
  api_.script.lock_vault.returns();
  auto result = settled(
      service_.change_master_password_and_rotate_keys(base::SecretString("new-pw"), base::SecretString("old-pw")));
  ASSERT_TRUE(result && result->has_value());
  EXPECT_EQ(**result, (core::RotationResult{true, {"webdav: offline"}}));
  EXPECT_EQ(std::get<0>(api_.script.change_master_password_and_rotate_keys.calls()[0]).view(), "old-pw");
  EXPECT_EQ(api_.script.lock_vault.calls().size(), 1u);
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthLocked{true}));

  // A failing lock after the rotation takes the failure path.
  api_.script.lock_vault.fails(CallError::ffi(bridge::FfiError_NotUnlocked{}));
  auto failed =
      settled(service_.change_master_password_and_rotate_keys(base::SecretString("n2"), base::SecretString("new-pw")));
  ASSERT_TRUE(failed && !failed->has_value());
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthError{
                                  "FfiError.notUnlocked()", AuthErrorKind::Internal,
                                  core::ServiceError{"FfiError.notUnlocked()", core::ErrorKind::NotUnlocked}}));
}

// A join the core cut short signs in and says how many items are missing;
// the S3 fields go through in their places.
TEST_F(Auth, AnS3JoinCutShortSignsInAndSaysWhatIsMissing) {
  // The 7 and the false come back as the outcome; the two texts before them do not.
  api_.script.bootstrap_vault_from_sync.returns(bridge::BootstrapResult{"/d", "v1", 7, false});
  core::SyncJoin join;
  join.provider = "s3";
  join.s3_bucket = "vault";
  join.s3_region = "us-east-1";
  join.s3_access_key = "AKID";
  join.s3_endpoint = "http://127.0.0.1:9000";
  join.s3_secret_key = base::SecretString("s3 secret");
  join.master_password = base::SecretString("master");
  auto result = settled(service_.bootstrap_from_sync(join));
  ASSERT_TRUE(result && result->has_value());
  EXPECT_EQ(**result, (core::JoinOutcome{7, false}));
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthUnlocked{}));
  const auto& call = api_.script.bootstrap_vault_from_sync.calls().at(0);
  EXPECT_EQ(std::get<0>(call), "s3");
  // The S3 secret travels in the bundle of secrets at index 10, while the other four S3 values
  // have places of their own at 13 to 16.
  EXPECT_EQ(std::get<10>(call).s3_secret_key, base::SecretString("s3 secret"));
  EXPECT_EQ(std::get<13>(call), "vault");
  EXPECT_EQ(std::get<14>(call), "us-east-1");
  EXPECT_EQ(std::get<15>(call), "AKID");
  EXPECT_EQ(std::get<16>(call), "http://127.0.0.1:9000");
}

// A join downloads for seconds before it signs in: a lock asked meanwhile
// (the computer locking) reached the core first, so the join is locked again.
TEST_F(Auth, AJoinALockOvertookIsLockedAgainAndNeverCountsAsUnlocked) {
  // Both rounds use the same service and fake. The second starts from the locked state the first
  // one left, so ending unlocked is the work of its own join.
  for (const bool lock_meanwhile : {true, false}) {
    SCOPED_TRACE(lock_meanwhile ? "a lock meanwhile" : "no lock");
    // The promise stays open until `complete`, which holds the join in flight while the test acts.
    bridge::Promise<bridge::BootstrapResult> join_done;
    api_.script.bootstrap_vault_from_sync.answer([join_done](const auto&...) { return join_done.future(); });
    api_.script.lock_vault.returns();
    // Recorded calls add up over the rounds, so the checks count from here.
    const auto locks_before = api_.script.lock_vault.calls().size();
    core::SyncJoin join;
    join.provider = "webdav";
    join.master_password = base::SecretString("master");
    auto task = service_.bootstrap_from_sync(join);
    // The join counts as under way as soon as it is called, before the event loop has run.
    EXPECT_EQ(service_.unlocks_under_way(), 1);
    // This lock succeeds and makes the first lock_vault call while the join is still waiting.
    if (lock_meanwhile) ASSERT_TRUE(settled(service_.lock())->has_value());
    join_done.complete(bridge::BootstrapResult{"/d", "v1", 0, true});
    ASSERT_TRUE(settled(std::move(task))->has_value());
    EXPECT_EQ(service_.unlocks_under_way(), 0);
    // The second lock may come after the join's task has ended, so the loop runs until it shows.
    // With a lock meanwhile two calls are expected, the one asked for and the one after the join;
    // without it none.
    bridge::testing::process_events_until(
        [&] { return api_.script.lock_vault.calls().size() == locks_before + (lock_meanwhile ? 2 : 0); }, 5s);
    EXPECT_EQ(api_.script.lock_vault.calls().size(), locks_before + (lock_meanwhile ? 2 : 0));
    EXPECT_EQ(std::holds_alternative<core::AuthUnlocked>(service_.state()), !lock_meanwhile);
  }
}

TEST_F(Auth, AJoinPassesItsValuesInOrder) {
  api_.script.bootstrap_vault_from_sync.returns(bridge::BootstrapResult{"/d", "v1", 0, true});
  // The values differ from one another, so one in the wrong place is noticed. They are passed on
  // even where they belong to another provider, such as the LAN host in this WebDAV join.
  core::SyncJoin join;
  join.provider = "webdav";
  join.folder_path = "/mnt/sync";
  join.webdav_url = "https://dav.example/o";
  join.webdav_username = "ann";
  join.webdav_cert_sha256 = "";  // an empty pin is none
  join.lan_host = "10.0.0.2";
  join.lan_port = 7311;
  join.lan_cert_der_b64 = "Q0VSVA==";
  join.lan_pairing_code = base::SecretString("123456");
  join.lan_token = base::SecretString("lan-token");
  join.webdav_password = base::SecretString("dav-pw");
  join.dropbox_token = base::SecretString("dbx");
  join.dropbox_refresh_token = base::SecretString("dbx-refresh");
  join.master_password = base::SecretString("master");
  join.target_vault_id = "v7";
  auto result = settled(service_.bootstrap_from_sync(join));
  ASSERT_TRUE(result && result->has_value());
  ASSERT_EQ(api_.script.bootstrap_vault_from_sync.calls().size(), 1u);
  const auto& call = api_.script.bootstrap_vault_from_sync.calls()[0];
  EXPECT_EQ(std::get<0>(call), "webdav");
  EXPECT_EQ(std::get<1>(call), "/mnt/sync");
  EXPECT_EQ(std::get<2>(call), "https://dav.example/o");
  EXPECT_EQ(std::get<3>(call), "ann");
  EXPECT_EQ(std::get<4>(call), std::nullopt);
  EXPECT_EQ(std::get<5>(call), "10.0.0.2");
  EXPECT_EQ(std::get<6>(call), 7311);
  EXPECT_EQ(std::get<7>(call), "Q0VSVA==");
  EXPECT_EQ(std::get<8>(call), base::SecretString("123456"));
  // The LAN token has its own place at index 9. The bundle of secrets has a lan_token too, which
  // must stay empty, as checked below.
  EXPECT_EQ(std::get<9>(call), base::SecretString("lan-token"));
  const auto& secrets = std::get<10>(call);
  EXPECT_EQ(secrets.webdav_password, base::SecretString("dav-pw"));
  EXPECT_EQ(secrets.dropbox_token, base::SecretString("dbx"));
  EXPECT_EQ(secrets.dropbox_refresh_token, base::SecretString("dbx-refresh"));
  EXPECT_FALSE(secrets.onedrive_token || secrets.onedrive_refresh_token || secrets.s3_secret_key || secrets.lan_token);
  EXPECT_EQ(std::get<11>(call).view(), "master");
  // (the vault name, value 13, is always absent and not sent by the fake's signature)
  EXPECT_EQ(std::get<12>(call), "v7");
  EXPECT_EQ(service_.state(), core::AuthState(core::AuthUnlocked{}));
  EXPECT_TRUE(api_.script.sync_progress.calls().empty());  // no warm-up for WebDAV
  EXPECT_EQ(**result, (core::JoinOutcome{0, true}));
}

TEST_F(Auth, AnICloudJoinPollsTheProgressEvery100msUntilTheJoinEnds) {
  // The open promise keeps the join unfinished, so the polling goes on for as long as the test
  // needs.
  bridge::Promise<bridge::BootstrapResult> join_done;
  api_.script.bootstrap_vault_from_sync.answer([join_done](const auto&...) { return join_done.future(); });
  api_.script.sync_progress.returns(bridge::SyncProgressDto{0, 0});
  core::SyncJoin join;
  join.provider = "icloud";
  join.master_password = base::SecretString("master");
  auto task = service_.bootstrap_from_sync(join);
  // The first poll goes out with the call itself, before any time has passed.
  EXPECT_EQ(api_.script.sync_progress.calls().size(), 1u);
  for (std::size_t polls = 2; polls <= 5; ++polls) {
    // Stopping at 99 ms and then adding 1 ms fixes the interval at exactly 100 ms. Four rounds
    // make 400 ms and bring the count from 1 to 5.
    timers_.advance(99ms);
    EXPECT_EQ(api_.script.sync_progress.calls().size(), polls - 1);
    timers_.advance(1ms);
    EXPECT_EQ(api_.script.sync_progress.calls().size(), polls);
  }
  // The join ends with a failure here, and that must stop the polling as well.
  join_done.complete(std::unexpected(CallError::ffi(bridge::FfiError_Unavailable{"no drive"})));
  auto result = settled(std::move(task));
  ASSERT_TRUE(result && !result->has_value());
  EXPECT_EQ(result->error().auth_error->kind, AuthErrorKind::Unavailable);
  // A further second would allow ten more polls. The count stays at 5, and with no timer pending
  // the polling has been cancelled, not merely ignored.
  timers_.advance(1s);
  EXPECT_EQ(api_.script.sync_progress.calls().size(), 5u);
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(Auth, TheWarmUpCallHasNoHandlerHereSoItIsLoggedAndTheLoopEnds) {
  base::testing::LogCapture log;
  bridge::Promise<bridge::BootstrapResult> join_done;
  api_.script.bootstrap_vault_from_sync.answer([join_done](const auto&...) { return join_done.future(); });
  api_.script.sync_progress.returns(bridge::SyncProgressDto{0, 3});
  core::SyncJoin join;
  join.provider = "icloud";
  auto task = service_.bootstrap_from_sync(join);
  // The failure of the warm-up call arrives through the event loop, so the loop runs until the log
  // has a line.
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return !log.lines().empty(); }, 5s));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Orbalen] iCloud warmUp failed: not implemented"}));
  // One second has room for ten polls, yet only the first was made: the failed warm-up ended the
  // loop while the join was still running.
  timers_.advance(1s);
  EXPECT_EQ(api_.script.sync_progress.calls().size(), 1u);
  // The failed warm-up does not touch the join, which can still complete and succeed.
  join_done.complete(bridge::BootstrapResult{"/d", "v1", 0, true});
  ASSERT_TRUE(settled(std::move(task))->has_value());
}

}  // namespace ffi_auth_service_test
}  // namespace apps::orbalen::services
