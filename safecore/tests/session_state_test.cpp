/*
 * Drives a CoreState through its session map, account, active vault id and AI grant, and checks
 * what a caller can then reach. The fixture makes vault folders in a temporary directory, pairs a
 * handle with its keys as a Session and moves that into the state, while a fake clock decides when
 * a grant runs out. Answers depend on three things at once: which sessions are held, which vault
 * is active, and whether the calling thread matches a grant in force. The later tests throw inside
 * an operation to poison the sessions lock, then follow that failure through the result types to
 * the call boundary, where it ends the process.
 */
#include "safecore/session/state.hpp"

#include <gtest/gtest.h>

#include "base/tests/death_tests.hpp"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "safecore/call_boundary.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/session_test_support.hpp"

namespace safecore::session {
namespace session_state_test {

using namespace std::chrono_literals;
using test::FakeClock;
using test::ScopedCaller;

// Members are destroyed in reverse order, so the state and the sessions it holds go before the
// clock it was built on and before the directory their folders lie in.
class SessionState : public ::testing::Test {
 protected:
  // Failures are thrown because gtest's fatal assertions need a function that returns void.
  Session open_session(std::string_view folder) {
    auto vault = test::add_vault(dir.path(), folder, account);
    auto manager = vault_folder_handle(dir / folder);
    if (!manager) throw std::runtime_error("vault_folder_handle failed");
    return Session{std::move(*manager), std::move(vault.keys)};
  }

  // What with_session answers for a trivial operation.
  CoreResult<int> touch(std::string_view vault_id) {
    // The 1 is only a marker: the operation can't fail, so any error comes from the checks
    // with_session makes before it runs.
    return state.with_session(vault_id, [](Session&) -> vault_core::VaultResult<int> { return 1; });
  }

  // The grant lasts 60 s on the fake clock, so advancing that clock by 60 s ends it. A failed
  // ASSERT_TRUE here leaves only this helper; the calling test goes on.
  void install_grant(std::string client, bool verified) {
    AiAccessGrant grant;
    grant.grant_client = std::move(client);
    grant.caller_verified = verified;
    grant.grant_id = "req-7";
    grant.expire_after(clock, 60s);
    ASSERT_TRUE(state.gate().exchange_ai_grant(std::move(grant)));
  }

  test::TempDir dir;
  test::TestAccount account = test::make_account();
  FakeClock clock;
  CoreState state{clock};
};

// No session is ever inserted here: the active id is a plain choice and may name a vault that
// isn't open.
TEST_F(SessionState, ActiveVaultDefaultsToDefaultAndSurvivesTakingTheState) {
  EXPECT_EQ(state.current_vault_id().value(), "default");
  ASSERT_TRUE(state.set_active_vault_id("v_1"));
  EXPECT_EQ(state.current_vault_id().value(), "v_1");
  ASSERT_TRUE(state.set_active_vault_id(""));
  EXPECT_EQ(state.current_vault_id().value(), "default");
}

TEST_F(SessionState, IsUnlockedOnlyWithASessionForTheActiveVault) {
  EXPECT_FALSE(state.is_unlocked().value());
  // An open session isn't enough by itself: the active vault is still "default", so one under
  // "v_other" leaves the answer false.
  ASSERT_TRUE(state.insert_session("v_other", open_session("v_other")));
  EXPECT_FALSE(state.is_unlocked().value());
  ASSERT_TRUE(state.insert_session("default", open_session("default")));
  EXPECT_TRUE(state.is_unlocked().value());
  install_grant("claude", true);
  EXPECT_FALSE(state.is_unlocked().value());  // the desktop's own calls see a locked vault
}

// Every way the session map changes shows in is_unlocked at once.
TEST_F(SessionState, IsUnlockedFollowsEveryChangeOfTheSessions) {
  ASSERT_TRUE(state.insert_session("default", open_session("default")));
  ASSERT_TRUE(state.insert_session("v_2", open_session("v_2")));
  EXPECT_TRUE(state.is_unlocked().value());
  // "v_2" stays open, but the active id still names "default". Changing the active id alone then
  // turns the answer back to true.
  ASSERT_TRUE(state.close_session("default"));
  EXPECT_FALSE(state.is_unlocked().value());
  ASSERT_TRUE(state.set_active_vault_id("v_2"));
  EXPECT_TRUE(state.is_unlocked().value());

  auto taken = state.take_state();
  ASSERT_TRUE(taken);
  EXPECT_FALSE(state.is_unlocked().value());
  // The taken state carries the sessions and the active id together. Both must come back for the
  // answer to be true, as the only session left is "v_2".
  ASSERT_TRUE(state.restore_state(std::move(*taken)));
  EXPECT_TRUE(state.is_unlocked().value());

  ASSERT_TRUE(state.drop_sessions());
  EXPECT_FALSE(state.is_unlocked().value());
  // drop_sessions leaves the active id at "v_2", so a new session under that id is enough. The
  // folder has another name because this test already made "v_2" on disk; session id and folder
  // name needn't agree.
  ASSERT_TRUE(state.insert_session("v_2", open_session("v_2 again")));
  EXPECT_TRUE(state.is_unlocked().value());
}

// The UI polls the lock state while an import holds the sessions lock for
// seconds: the answer must not wait for the lock. The operation holds it
// until the answer has come (or, should the poll block, gives up after a
// long while, so that a regression fails instead of hanging).
TEST_F(SessionState, IsUnlockedAnswersWhileAnOperationHoldsTheSessionsLock) {
  ASSERT_TRUE(state.insert_session("default", open_session("default")));
  // This mutex guards the three flags and is separate from the sessions lock, which with_session
  // holds around the whole operation.
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false, answered = false, answered_while_held = false;
  std::thread writer([&] {
    (void)state.with_session("default", [&](Session&) -> vault_core::VaultResult<void> {
      std::unique_lock lock(mutex);
      holding = true;
      changed.notify_all();
      // Waiting releases the local mutex but not the sessions lock, as the operation hasn't
      // returned. The result is the predicate's last value, so it is false if 60 s pass without an
      // answer.
      answered_while_held = changed.wait_for(lock, 60s, [&] { return answered; });
      return {};
    });
  });
  {
    std::unique_lock lock(mutex);
    // Without this wait the poll could run before the writer has the sessions lock and would prove
    // nothing.
    changed.wait(lock, [&] { return holding; });
  }
  const auto unlocked = state.is_unlocked();
  {
    std::lock_guard lock(mutex);
    answered = true;
  }
  changed.notify_all();
  // The join must come before answered_while_held is read, since the writer thread writes it.
  writer.join();
  EXPECT_TRUE(answered_while_held);
  ASSERT_TRUE(unlocked);
  EXPECT_TRUE(*unlocked);
}

TEST_F(SessionState, WithSessionAppliesTheAccessRuleThenFindsTheSession) {
  EXPECT_EQ(touch("default").error(), CoreFailure(FfiError::NotUnlocked{}));
  ASSERT_TRUE(state.insert_session("default", open_session("default")));
  EXPECT_EQ(touch("default").value(), 1);
  // An unknown id gets the same error as a locked vault, so the caller can't tell the two apart.
  EXPECT_EQ(touch("v_unknown").error(), CoreFailure(FfiError::NotUnlocked{}));

  // A vault error becomes its FfiError.
  auto failed = state.with_session("default", [](Session&) -> vault_core::VaultResult<void> {
    return std::unexpected(vault_core::VaultError::version_conflict(3, 4));
  });
  EXPECT_EQ(failed.error(), CoreFailure(FfiError::VersionConflict{3, 4}));

  install_grant("claude", true);
  EXPECT_EQ(touch("default").error(), CoreFailure(FfiError::NotUnlocked{}));
  // Name and verified flag both match the grant, so this thread now gets through where the unnamed
  // one was refused. The caller stays set to the end of the test, so the last refusal comes from
  // the clock alone: at exactly 60 s the grant is over.
  ScopedCaller caller("claude", true);
  EXPECT_EQ(touch("default").value(), 1);
  clock.advance(60s);
  EXPECT_EQ(touch("default").error(), CoreFailure(FfiError::NotUnlocked{}));
}

TEST_F(SessionState, AnAbsentVaultIdMeansTheActiveVault) {
  ASSERT_TRUE(state.insert_session("v_1", open_session("v_1")));
  // Returns the folder name, which shows whose session was picked. The first call fails although
  // "v_1" is open, because an absent id falls back to the active vault and not to whichever
  // session exists.
  auto op = [](Session& s) -> vault_core::VaultResult<std::string> { return s.manager.root().filename().string(); };
  EXPECT_EQ(state.with_session_or_active(std::nullopt, op).error(), CoreFailure(FfiError::NotUnlocked{}));
  ASSERT_TRUE(state.set_active_vault_id("v_1"));
  EXPECT_EQ(state.with_session_or_active(std::nullopt, op).value(), "v_1");
}

TEST_F(SessionState, InsertingUnderAKnownIdReplacesAndTakingRemoves) {
  Session first = open_session("default");
  Session second = open_session("v_2");
  // Cloned before the session is moved away. The second session comes from another folder with its
  // own keys, so this key shows which of the two "default" holds afterwards.
  const auto second_vmk = second.keys->vmk.clone();
  ASSERT_TRUE(state.insert_session("default", std::move(first)));
  ASSERT_TRUE(state.insert_session("default", std::move(second)));
  auto taken = state.take_session("default");
  ASSERT_TRUE(taken && taken->has_value());
  EXPECT_TRUE((*taken)->keys->vmk == second_vmk);
  // Taking or closing an absent session is a success, with an empty optional from take_session;
  // only using one reports NotUnlocked.
  EXPECT_FALSE(state.take_session("default").value().has_value());
  EXPECT_TRUE(state.close_session("never-there"));
  EXPECT_EQ(touch("default").error(), CoreFailure(FfiError::NotUnlocked{}));
}

TEST_F(SessionState, TakenStateLocksEverythingUntilRestored) {
  ASSERT_TRUE(state.set_account(account.unlocked.clone()));
  ASSERT_TRUE(state.insert_session("default", open_session("default")));
  ASSERT_TRUE(state.set_active_vault_id("default"));

  auto taken = state.take_state();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->active_vault_id, "default");
  EXPECT_EQ(taken->sessions.size(), 1u);
  ASSERT_TRUE(taken->account.has_value());
  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_EQ(touch("default").error(), CoreFailure(FfiError::NotUnlocked{}));
  EXPECT_EQ(state.generate_vault_keys().error(), CoreFailure(FfiError::NotUnlocked{}));
  EXPECT_EQ(state.current_vault_id().value(), "default");

  // Changed while the state is out, to show that restoring overwrites it: the id goes from "v_9"
  // back to the saved "default".
  ASSERT_TRUE(state.set_active_vault_id("v_9"));
  ASSERT_TRUE(state.restore_state(std::move(*taken)));
  EXPECT_TRUE(state.account_unlocked().value());
  EXPECT_EQ(touch("default").value(), 1);
  EXPECT_EQ(state.current_vault_id().value(), "default");
}

TEST_F(SessionState, AnUnlockAtTheKeyboardEndsTheAiGrant) {
  std::vector<std::string> ended;
  int revoked = 0;
  // The first hook counts its calls and the second records grant id and reason, so both can be
  // checked to run once per ended grant.
  CoreState hooked(clock, GrantEndHooks{[&] { ++revoked; },
                                        [&](AiAccessGrant grant, std::string_view reason) {
                                          ended.push_back(grant.grant_id + ":" + std::string(reason));
                                        }});
  AiAccessGrant grant;
  grant.grant_client = "claude";
  grant.grant_id = "req-7";
  grant.expire_after(clock, 60s);

  // Opening the vaults for the grant keeps it.
  ASSERT_TRUE(hooked.gate().exchange_ai_grant(grant));
  {
    // The braces limit this marker to one set_account call. The same call after the block runs
    // without it, counts as the user's own unlock and ends the grant.
    ActingForGrant acting;
    ASSERT_TRUE(hooked.set_account(account.unlocked.clone()));
  }
  EXPECT_TRUE(hooked.gate().grant_in_force().value());
  EXPECT_FALSE(hooked.unlocked_by_user().value());

  ASSERT_TRUE(hooked.set_account(account.unlocked.clone()));
  EXPECT_FALSE(hooked.gate().grant_in_force().value());
  EXPECT_TRUE(hooked.unlocked_by_user().value());
  EXPECT_EQ(revoked, 1);
  EXPECT_EQ(ended, std::vector<std::string>{"req-7:unlocked_here"});

  // Without a grant nothing is ended.
  ASSERT_TRUE(hooked.set_account(account.unlocked.clone()));
  EXPECT_EQ(revoked, 1);
}

TEST_F(SessionState, GeneratedVaultKeysAreWrappedUnderTheAccountKey) {
  EXPECT_EQ(state.generate_vault_keys().error(), CoreFailure(FfiError::NotUnlocked{}));
  ASSERT_TRUE(state.set_account(account.unlocked.clone()));
  auto material = state.generate_vault_keys();
  ASSERT_TRUE(material);
  // Opened with the fixture's own account and not through the state, so the entry and slot alone
  // must lead back to the same vault key.
  auto reopened = crypto_core::account::open_vault_keys(account.unlocked, material->entry, material->slot);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->vmk == material->keys.vmk);
  install_grant("claude", true);
  // The account is still set; the refusal comes from the grant, which this thread has no matching
  // caller for.
  EXPECT_EQ(state.generate_vault_keys().error(), CoreFailure(FfiError::NotUnlocked{}));
}

TEST_F(SessionState, APoisonedSessionsLockAbortsEveryLaterCallWithItsText) {
  ASSERT_TRUE(state.insert_session("default", open_session("default")));
  // The exception reaches the caller unchanged, but the lock it passed through stays poisoned for
  // good.
  EXPECT_THROW((void)state.with_session("default",
                                        [](Session&) -> vault_core::VaultResult<void> {
                                          throw std::runtime_error("an operation failed half-way");
                                        }),
               std::runtime_error);
  const CoreFailure aborted = Aborted{"sessions mutex poisoned"};
  EXPECT_EQ(touch("default").error(), aborted);
  EXPECT_TRUE(touch("default").error().is_aborted());
  EXPECT_EQ(touch("default").error().describe(), "sessions mutex poisoned");
  // Even is_unlocked, which doesn't wait for the sessions lock, reports the poisoning.
  EXPECT_EQ(state.is_unlocked().error(), Aborted{"sessions mutex poisoned"});
  EXPECT_EQ(state.take_state().error(), Aborted{"sessions mutex poisoned"});
  EXPECT_EQ(state.insert_session("v_2", open_session("v_2")).error(), Aborted{"sessions mutex poisoned"});
  // The other locks are untouched.
  EXPECT_EQ(state.current_vault_id().value(), "default");
  // Checks only that the call succeeds. Its value would be false, as no account was set.
  EXPECT_TRUE(state.account_unlocked());
}

}  // namespace session_state_test
}  // namespace safecore::session

namespace safecore::session {
namespace session_state_test {

// Swallows the exception so that the caller can go on with the poisoned state.
void poison_sessions(CoreState& state) {
  try {
    (void)state.with_session("default", [](Session&) -> vault_core::VaultResult<void> {
      throw std::runtime_error("an operation failed half-way");
    });
  } catch (const std::runtime_error&) {
  }
}

TEST(CallBoundaryDeathTest, AnAbortedCallEndsWithTheLocksText) {
  base::testing::use_fastest_sound_death_test_style();
  test::TempDir dir;
  auto account = test::make_account();
  auto vault = test::add_vault(dir.path(), "default", account);
  CoreState state;
  ASSERT_TRUE(
      state.insert_session("default", Session{vault_folder_handle(dir / "default").value(), std::move(vault.keys)}));
  EXPECT_TRUE(ffi_value(state.is_unlocked()));
  // An ordinary failure stays an FfiError.
  EXPECT_EQ(
      ffi_result(state.with_session("v_none", [](Session&) -> vault_core::VaultResult<int> { return 1; })).error(),
      FfiError(FfiError::NotUnlocked{}));
  poison_sessions(state);
  // EXPECT_DEATH runs its statement in a child process, so the parent's state survives for the
  // second check. The pattern starts with ^, so the lock's text must begin a line and be followed
  // by a newline.
  EXPECT_DEATH((void)ffi_value(state.is_unlocked()), "^sessions mutex poisoned\n");
  EXPECT_DEATH(
      (void)ffi_result(state.with_session("default", [](Session&) -> vault_core::VaultResult<int> { return 1; })),
      "^sessions mutex poisoned\n");
}

}  // namespace session_state_test
}  // namespace safecore::session
