// Sync health as tables: the badge state with one row per rule and rows
// where two rules hold, isFailing on equal and later attempts, the warnings
// and the recovery errors by the kinds the core gave them (never by their
// texts), the LAN peer test, the age of the last success, and the
// unconfigured stub's answers.
#include "app_core/services/sync_health.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/tests/gui_test_support.hpp"

namespace app_core::services {
namespace sync_health_test {

// Fixed base instant: every attempt and success time in these tables is this or an offset from it,
// so no result depends on the wall clock.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

// The baseline each row edits: sync on, and the last attempt at the same instant as the last
// success, which does not count as failing. Error, conflicts and warnings stay at their defaults,
// so whatever state a row gets comes from its own change.
SyncStatus configured() {
  SyncStatus status;
  status.enabled = true;
  status.provider = "webdav";
  status.last_attempt_at = t0;
  status.last_success_at = t0;
  return status;
}

// Applies the change in place to a fresh baseline, so a row states only its difference and rows
// cannot affect one another. The change runs before this returns, which is why callers may pass
// lambdas that capture locals by reference.
template <class Change>
SyncStatus configured_with(Change change) {
  auto status = configured();
  change(status);
  return status;
}

// The number opening each row's name is the rule meant to decide it. Rules are tried from 1
// upward, and the rows where a later rule would hold too pin that order: swapping two rules in
// sync_state_of should break one of them.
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
         // A foreign vault, three conflicts and a running sync would each give another state on
         // their own; with sync off none of them is looked at.
         s.enabled = false;
         s.last_error = "remote belongs to another account's vault";
         s.last_error_kind = SyncProblem::ForeignVault;
         s.pending_conflicts = 3;
       }),
       true, SyncState::LocalOnly},
      {"2 syncing", configured(), true, SyncState::Syncing},
      {"2 syncing before a failure", configured_with([](SyncStatus& s) { s.last_success_at.reset(); }), true,
       SyncState::Syncing},
      {"3 LAN peer offline after a success", configured_with([](SyncStatus& s) {
         // The attempt 60 s after the success, with an error, is also a failure by rule 6.
         // Attention instead of Error shows that the offline peer is tested first.
         s.provider = "lan";
         s.last_error = "backend unavailable: no route";
         s.last_error_kind = SyncProblem::BackendUnavailable;
         s.last_attempt_at = t0.addSecs(60);
       }),
       false, SyncState::Attention},
      {"3 needs a success, else 6", configured_with([](SyncStatus& s) {
         // Same offline peer, but without an earlier success rule 3 no longer holds and the row
         // drops through to Error: a peer that was never reached is a setup that has not worked
         // yet.
         s.provider = "lan";
         s.last_error = "backend unavailable: no route";
         s.last_error_kind = SyncProblem::BackendUnavailable;
         s.last_success_at.reset();
       }),
       false, SyncState::Error},
      {"4 foreign vault while failing", configured_with([](SyncStatus& s) {
         // Also failing, by the later attempt, so rule 4 has to come before rule 6. The text is in
         // another language because only the kind may decide.
         s.last_error = "远端是另一个账号的保险库";
         s.last_error_kind = SyncProblem::ForeignVault;
         s.last_attempt_at = t0.addSecs(60);
       }),
       false, SyncState::Attention},
      {"5 rekeyed without a success", configured_with([](SyncStatus& s) {
         // Unlike rule 3, this one asks for no earlier success: a rekeyed vault gives Attention
         // even when nothing has ever synced.
         s.last_error = "keys changed elsewhere";
         s.last_error_kind = SyncProblem::VaultRekeyed;
         s.last_success_at.reset();
       }),
       false, SyncState::Attention},
      {"6 failing", configured_with([](SyncStatus& s) {
         // No kind is set, so rules 3 to 5 cannot match; an error plus an attempt one second after
         // the success is a plain failure.
         s.last_error = "FfiError.io(field0: refused)";
         s.last_attempt_at = t0.addSecs(1);
       }),
       false, SyncState::Error},
      {"6 failing, whatever the text names", configured_with([](SyncStatus& s) {
         // The text spells out the names of both recovery errors while the kind stays unset.
         // Matching on words would turn this into Attention.
         s.last_error = "foreignVault vault_rekeyed another account's vault";
         s.last_attempt_at = t0.addSecs(1);
       }),
       false, SyncState::Error},
      {"6 never succeeded, no error text", configured_with([](SyncStatus& s) { s.last_success_at.reset(); }), false,
       SyncState::Error},
      {"6 before 7", configured_with([](SyncStatus& s) {
         // The missing success already gives Error, so the two conflicts, which alone would give
         // Attention, are not reached.
         s.last_success_at.reset();
         s.pending_conflicts = 2;
       }),
       false, SyncState::Error},
      {"7 pending conflicts", configured_with([](SyncStatus& s) { s.pending_conflicts = 1; }), false,
       SyncState::Attention},
      {"8 a warning with a kind", configured_with([](SyncStatus& s) {
         // The warning that counts stands second, behind one of kind Other, so a check of the
         // first entry alone would miss it.
         s.warnings = {{SyncWarningKind::Other, "x"}, {SyncWarningKind::NotDownloaded, "anything"}};
       }),
       false, SyncState::Attention},
      {"9 a warning without a kind", configured_with([](SyncStatus& s) {
         // Both texts read like real trouble, yet with kind Other neither moves the badge off
         // Synced.
         s.warnings = {{SyncWarningKind::Other, "download a: gone"}, {SyncWarningKind::Other, "无法自动创建"}};
       }),
       false, SyncState::Synced},
      {"9 old error, success since", configured_with([](SyncStatus& s) { s.last_error = "FfiError.io(field0: x)"; }),
       false, SyncState::Synced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // sync_state_of takes a pointer, with null for no status at all, so the optional is turned
    // into the address of its value or nullptr.
    EXPECT_EQ(sync_state_of(c.status ? &*c.status : nullptr, c.syncing), c.expected);
  }
}

// Failing takes sync being on, an error, and an attempt that no success has caught up with. The
// rows that expect false each lack one of these.
TEST(SyncHealth, IsFailingComparesTheLastAttemptWithTheLastSuccess) {
  struct Case {
    std::string name;
    SyncStatus status;
    bool failing;
  };
  const std::vector<Case> cases = {
      {"equal times, old error", configured_with([](SyncStatus& s) { s.last_error = "e"; }), false},
      {"later attempt", configured_with([](SyncStatus& s) {
         // One millisecond is enough: the comparison is strict, so equal times pass as a success
         // and anything later fails.
         s.last_error = "e";
         s.last_attempt_at = t0.addMSecs(1);
       }),
       true},
      {"later attempt, no error", configured_with([](SyncStatus& s) { s.last_attempt_at = t0.addSecs(5); }), false},
      {"never succeeded", configured_with([](SyncStatus& s) {
         // With no success to compare against, the recorded attempt and its error are enough.
         s.last_error = "e";
         s.last_success_at.reset();
       }),
       true},
      {"no attempt recorded", configured_with([](SyncStatus& s) {
         // The success at t0 is kept here, and a missing attempt does not count as later than it,
         // even with an error present.
         s.last_error = "e";
         s.last_attempt_at.reset();
       }),
       false},
      {"off", configured_with([](SyncStatus& s) {
         // Apart from the switch this is the "never succeeded" row, which does fail; turning sync
         // off alone makes it false.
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

// Each warning kind the core gives puts the badge on Attention, with any
// text in either language; only `Other` leaves it Synced.
TEST(SyncHealth, WarningsCountByTheirKindWhateverTheirText) {
  // Five kinds by four texts, the empty one included, so a rule that looked at the text would fail
  // in at least one combination.
  for (const auto kind : {SyncWarningKind::NotUploaded, SyncWarningKind::NotDownloaded, SyncWarningKind::Deferred,
                          SyncWarningKind::RemoteFolderMissing, SyncWarningKind::Other})
    for (const char* text : {"", "upload x failed", "The WebDAV sync folder couldn't be created", "无法自动创建"}) {
      SCOPED_TRACE(std::string(text) + " " + std::to_string(static_cast<int>(kind)));
      const auto status = configured_with([&](SyncStatus& s) { s.warnings = {{kind, text}}; });
      // The syncing argument is left out and its default must mean not syncing, or every
      // combination would give Syncing.
      EXPECT_EQ(sync_state_of(&status), kind == SyncWarningKind::Other ? SyncState::Synced : SyncState::Attention);
    }
}

// Three conditions must hold together: the provider is exactly "lan", an error is present, and its
// kind is BackendUnavailable. Each false case breaks one and keeps the other two.
TEST(SyncHealth, LanPeerOfflineNeedsTheLanProviderAndTheUnavailableKind) {
  auto lan = [](std::optional<std::string> provider, std::optional<std::string> error,
                std::optional<SyncProblem> kind) {
    return configured_with([&](SyncStatus& s) {
      s.provider = provider;
      s.last_error = error;
      s.last_error_kind = kind;
    });
  };
  // The cast gives the temporary status a name-like form whose address can be taken. It lives
  // until the end of the full expression, so the pointer is good for this call only and must not
  // be kept.
  EXPECT_TRUE(
      lan_peer_offline(&static_cast<const SyncStatus&>(lan("lan", "对方不在线", SyncProblem::BackendUnavailable))));
  // "lan_share" rules out a prefix match on the provider, and the case with no kind has the
  // telling words inside its text, ruling out a text match.
  const SyncStatus cases_false[] = {lan("lan_share", "backend unavailable", SyncProblem::BackendUnavailable),
                                    lan("lan", std::nullopt, SyncProblem::BackendUnavailable),
                                    lan("lan", "x backend unavailable y", std::nullopt),
                                    lan("lan", "backend unavailable", SyncProblem::ClockSkewed),
                                    lan(std::nullopt, "backend unavailable", SyncProblem::BackendUnavailable)};
  for (const auto& status : cases_false) EXPECT_FALSE(lan_peer_offline(&status));
  EXPECT_FALSE(lan_peer_offline(nullptr));
}

TEST(SyncHealth, SinceLastSuccessIsNeverNegative) {
  const auto status = configured();
  // 90 s after the success gives 90,000 ms.
  EXPECT_EQ(since_last_success(&status, t0.addSecs(90)), std::chrono::milliseconds(90'000));
  // A current time 30 s before the success, as after the clock was set back, would give -30,000
  // ms; it is held at zero.
  EXPECT_EQ(since_last_success(&status, t0.addSecs(-30)), std::chrono::milliseconds(0));
  // No status and no recorded success both give nullopt, which callers can tell from zero, a
  // success just now.
  EXPECT_EQ(since_last_success(nullptr, t0), std::nullopt);
  const auto never = configured_with([](SyncStatus& s) { s.last_success_at.reset(); });
  EXPECT_EQ(since_last_success(&never, t0), std::nullopt);
}

// The recovery errors follow the last error's kind, never its words.
TEST(SyncHealth, RecoveryErrorsByTheLastErrorsKind) {
  struct Case {
    std::optional<std::string> error;
    std::optional<SyncProblem> kind;
    bool foreign, rekeyed;
  };
  // An empty error text still counts as an error, so the fourth row reports a rekeyed vault; only
  // nullopt means there is none. The rows with the same foreign-vault text but different kinds
  // give different answers.
  const Case cases[] = {
      {"remote belongs to another account's vault", SyncProblem::ForeignVault, true, false},
      {"reworded", SyncProblem::ForeignVault, true, false},
      {"vault_rekeyed: keys changed", SyncProblem::VaultRekeyed, false, true},
      {"", SyncProblem::VaultRekeyed, false, true},
      {"FfiError.foreignVault() vault_rekeyed another account's vault", std::nullopt, false, false},
      {"remote belongs to another account's vault", SyncProblem::BackendUnavailable, false, false},
      {std::nullopt, SyncProblem::ForeignVault, false, false},  // a kind outlives no error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.value_or("(none)"));
    const auto status = configured_with([&](SyncStatus& s) {
      s.last_error = c.error;
      s.last_error_kind = c.kind;
    });
    // Both predicates are checked in each row, so a kind that sets one must also leave the other
    // false.
    EXPECT_EQ(is_foreign_vault(&status), c.foreign);
    EXPECT_EQ(is_vault_rekeyed(&status), c.rekeyed);
  }
  EXPECT_FALSE(is_foreign_vault(nullptr));
  EXPECT_FALSE(is_vault_rekeyed(nullptr));
}

TEST(SyncHealth, TheUnconfiguredStubAnswersReadsAndRefusesTheRest) {
  testing::ensure_application();
  UnconfiguredSyncService stub;
  // Two layers: the outer value tells whether an answer arrived, the inner one whether it is a
  // value or an error. Both are asserted before the double dereference below, which would
  // otherwise read nothing.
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

  // The remaining calls must all answer this same error, whatever their arguments. It is compared
  // as a whole, so a change to its text in the stub has to be made here too.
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
  // True comes first and false second, so the second pass is certain to change the state, and the
  // loop leaves it at false for the check below.
  for (const bool unlocked : {true, false}) {
    // Raised again in each pass, since the pass before has just seen it lowered; without this the
    // second check would prove nothing.
    scope.set(changing_master_password_provider, true);
    scope.set(is_unlocked_provider, unlocked);
    EXPECT_FALSE(scope.read(changing_master_password_provider));
  }
  // The loop ended with the state at false, so setting false again notifies of no change and the
  // raised flag survives.
  scope.set(changing_master_password_provider, true);
  scope.set(is_unlocked_provider, false);  // no change: the flag stays
  EXPECT_TRUE(scope.read(changing_master_password_provider));
}

}  // namespace sync_health_test
}  // namespace app_core::services
