// Sync health as tables: the badge state with one row per rule and rows
// where two rules hold, isFailing on equal and later attempts, the warning
// kinds by their exact prefixes, the LAN peer test, the age of the last
// success, the recovery-error tests, and the unconfigured stub's answers.
#include "app_core/services/sync_health.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/tests/gui_test_support.hpp"

namespace app_core::services {
namespace sync_health_test {

const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

SyncStatus configured() {
  SyncStatus status;
  status.enabled = true;
  status.provider = "webdav";
  status.last_attempt_at = t0;
  status.last_success_at = t0;
  return status;
}

template <class Change>
SyncStatus configured_with(Change change) {
  auto status = configured();
  change(status);
  return status;
}

TEST(SyncHealth, StateOfFollowsTheFirstRuleThatHolds) {
  struct Case {
    std::string name;
    std::optional<SyncStatus> status;
    bool syncing;
    SyncState expected;
  };
  const std::vector<Case> cases = {
      {"1 no status", std::nullopt, false, SyncState::LocalOnly},
      {"1 off, whatever else", configured_with([](SyncStatus& s) {
         s.enabled = false;
         s.last_error = "FfiError.foreignVault()";
         s.pending_conflicts = 3;
       }),
       true, SyncState::LocalOnly},
      {"2 syncing", configured(), true, SyncState::Syncing},
      {"2 syncing before a failure", configured_with([](SyncStatus& s) { s.last_success_at.reset(); }), true,
       SyncState::Syncing},
      {"3 LAN peer offline after a success", configured_with([](SyncStatus& s) {
         s.provider = "lan";
         s.last_error = "backend unavailable: no route";
         s.last_attempt_at = t0.addSecs(60);
       }),
       false, SyncState::Attention},
      {"3 needs a success, else 6", configured_with([](SyncStatus& s) {
         s.provider = "lan";
         s.last_error = "backend unavailable: no route";
         s.last_success_at.reset();
       }),
       false, SyncState::Error},
      {"4 foreign vault while failing", configured_with([](SyncStatus& s) {
         s.last_error = "FfiError.foreignVault()";
         s.last_attempt_at = t0.addSecs(60);
       }),
       false, SyncState::Attention},
      {"5 rekeyed without a success", configured_with([](SyncStatus& s) {
         s.last_error = "FfiError.invalidInput(field0: vault_rekeyed)";
         s.last_success_at.reset();
       }),
       false, SyncState::Attention},
      {"6 failing", configured_with([](SyncStatus& s) {
         s.last_error = "FfiError.io(field0: refused)";
         s.last_attempt_at = t0.addSecs(1);
       }),
       false, SyncState::Error},
      {"6 never succeeded, no error text", configured_with([](SyncStatus& s) { s.last_success_at.reset(); }), false,
       SyncState::Error},
      {"6 before 7", configured_with([](SyncStatus& s) {
         s.last_success_at.reset();
         s.pending_conflicts = 2;
       }),
       false, SyncState::Error},
      {"7 pending conflicts", configured_with([](SyncStatus& s) { s.pending_conflicts = 1; }), false,
       SyncState::Attention},
      {"8 a warning with a kind", configured_with([](SyncStatus& s) {
         s.warnings = {"x", "download a: gone"};
       }),
       false, SyncState::Attention},
      {"9 a warning without a kind", configured_with([](SyncStatus& s) { s.warnings = {"uploaded 3"}; }), false,
       SyncState::Synced},
      {"9 old error, success since", configured_with([](SyncStatus& s) { s.last_error = "FfiError.io(field0: x)"; }),
       false, SyncState::Synced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sync_state_of(c.status ? &*c.status : nullptr, c.syncing), c.expected);
  }
}

TEST(SyncHealth, IsFailingComparesTheLastAttemptWithTheLastSuccess) {
  struct Case {
    std::string name;
    SyncStatus status;
    bool failing;
  };
  const std::vector<Case> cases = {
      {"equal times, old error", configured_with([](SyncStatus& s) { s.last_error = "e"; }), false},
      {"later attempt", configured_with([](SyncStatus& s) {
         s.last_error = "e";
         s.last_attempt_at = t0.addMSecs(1);
       }),
       true},
      {"later attempt, no error", configured_with([](SyncStatus& s) { s.last_attempt_at = t0.addSecs(5); }), false},
      {"never succeeded", configured_with([](SyncStatus& s) {
         s.last_error = "e";
         s.last_success_at.reset();
       }),
       true},
      {"no attempt recorded", configured_with([](SyncStatus& s) {
         s.last_error = "e";
         s.last_attempt_at.reset();
       }),
       false},
      {"off", configured_with([](SyncStatus& s) {
         s.enabled = false;
         s.last_error = "e";
         s.last_success_at.reset();
       }),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status.is_failing(), c.failing);
  }
}

TEST(SyncHealth, WarningKindsByExactCaseSensitivePrefixes) {
  struct Case {
    std::string warning;
    std::optional<SyncWarningKind> kind;
  };
  const std::vector<Case> cases = {
      {"upload 0190a: refused", SyncWarningKind::NotUploaded},
      {"uploaded 3 items", std::nullopt},
      {"upload", std::nullopt},
      {"Upload x", std::nullopt},
      {"incomplete:3 left", SyncWarningKind::NotUploaded},
      {"incomplete 3", std::nullopt},
      {"download 0190a: gone", SyncWarningKind::NotDownloaded},
      {"fetch deleted x", SyncWarningKind::NotDownloaded},
      {"apply remote delete x", SyncWarningKind::NotDownloaded},
      {"purge local x", SyncWarningKind::NotDownloaded},
      {"preserve x", SyncWarningKind::NotDownloaded},
      {"preserved x", std::nullopt},
      {"remote manifest changed concurrently; retry", SyncWarningKind::Deferred},
      {"文件夹无法自动创建", SyncWarningKind::RemoteFolderMissing},
      {"upload items: 目标无法自动创建", SyncWarningKind::RemoteFolderMissing},
      {" upload x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    EXPECT_EQ(sync_warning_kind(c.warning), c.kind);
  }
}

TEST(SyncHealth, LanPeerOfflineNeedsTheLanProviderAndTheBackendText) {
  auto lan = [](std::optional<std::string> provider, std::optional<std::string> error) {
    return configured_with([&](SyncStatus& s) {
      s.provider = provider;
      s.last_error = error;
    });
  };
  EXPECT_TRUE(lan_peer_offline(&static_cast<const SyncStatus&>(lan("lan", "x backend unavailable y"))));
  const SyncStatus cases_false[] = {lan("lan_share", "backend unavailable"), lan("lan", std::nullopt),
                                    lan("lan", "Backend unavailable"), lan(std::nullopt, "backend unavailable")};
  for (const auto& status : cases_false) EXPECT_FALSE(lan_peer_offline(&status));
  EXPECT_FALSE(lan_peer_offline(nullptr));
}

TEST(SyncHealth, SinceLastSuccessIsNeverNegative) {
  const auto status = configured();
  EXPECT_EQ(since_last_success(&status, t0.addSecs(90)), std::chrono::milliseconds(90'000));
  EXPECT_EQ(since_last_success(&status, t0.addSecs(-30)), std::chrono::milliseconds(0));
  EXPECT_EQ(since_last_success(nullptr, t0), std::nullopt);
  const auto never = configured_with([](SyncStatus& s) { s.last_success_at.reset(); });
  EXPECT_EQ(since_last_success(&never, t0), std::nullopt);
}

TEST(SyncHealth, RecoveryErrorTestsOnTheTextForm) {
  EXPECT_TRUE(is_foreign_vault_error("FfiError.foreignVault()"));
  EXPECT_TRUE(is_foreign_vault_error("ForeignVault"));
  EXPECT_TRUE(is_foreign_vault_error("the remote holds another account's vault"));
  EXPECT_FALSE(is_foreign_vault_error("foreign vault"));
  EXPECT_TRUE(is_vault_rekeyed_error("FfiError.invalidInput(field0: vault_rekeyed)"));
  EXPECT_FALSE(is_vault_rekeyed_error("vault rekeyed"));
  EXPECT_FALSE(is_foreign_vault_error(std::nullopt));
  EXPECT_FALSE(is_vault_rekeyed_error(std::nullopt));
}

TEST(SyncHealth, TheUnconfiguredStubAnswersReadsAndRefusesTheRest) {
  testing::ensure_application();
  UnconfiguredSyncService stub;
  const auto status = testing::wait_for(stub.status());
  ASSERT_TRUE(status && *status);
  EXPECT_EQ(**status, SyncStatus{});
  EXPECT_EQ(**testing::wait_for(stub.progress()), (SyncProgress{0, 0}));
  const auto lan = testing::wait_for(stub.lan_server_status());
  ASSERT_TRUE(lan && *lan);
  EXPECT_FALSE((*lan)->running);
  EXPECT_EQ((*lan)->port, 0);
  EXPECT_TRUE((*lan)->code.empty() && (*lan)->cert_der_b64.empty() && (*lan)->host.empty());
  EXPECT_TRUE((*testing::wait_for(stub.lan_paired_devices()))->empty());

  const ServiceError refused{"SyncService not wired to FFI"};
  EXPECT_EQ(testing::wait_for(stub.sync_now())->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.sync_now_with_decisions({{"a", "local"}}))->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.configure_local_folder("/tmp/x", std::nullopt))->error(), refused);
  EXPECT_EQ(
      testing::wait_for(stub.configure_web_dav("https://dav", "u", std::nullopt, std::nullopt, std::nullopt))->error(),
      refused);
  EXPECT_EQ(testing::wait_for(stub.test_web_dav_connection("https://dav", "u", "pw", std::nullopt))->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.disable())->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.dropbox_oauth_start())->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.dropbox_oauth_wait())->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.dropbox_oauth_submit_code("c", "s"))->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.start_lan_server(std::nullopt))->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.lan_discover())->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.lan_pair_by_code(LanPeer{"desk", "10.0.0.2", 7000, "ab"}, "123456"))->error(),
            refused);
  EXPECT_EQ(testing::wait_for(stub.lan_pair("10.0.0.2", 7000, "123456", "MII"))->error(), refused);
  EXPECT_EQ(testing::wait_for(stub.rejoin_rekeyed_vault("pw"))->error(), refused);
}

TEST(SyncProviders, TheMasterPasswordFlagFallsBackOnEveryChangeOfTheUnlockedState) {
  state::Scope scope;
  const auto binding = bind_sync_flags(scope);
  for (const bool unlocked : {true, false}) {
    scope.set(changing_master_password_provider, true);
    scope.set(is_unlocked_provider, unlocked);
    EXPECT_FALSE(scope.read(changing_master_password_provider));
  }
  scope.set(changing_master_password_provider, true);
  scope.set(is_unlocked_provider, false);  // no change: the flag stays
  EXPECT_TRUE(scope.read(changing_master_password_provider));
}

}  // namespace sync_health_test
}  // namespace app_core::services
