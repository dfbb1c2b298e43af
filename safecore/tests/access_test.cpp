/*
 * Puts grants into an AccessGate with exchange_ai_grant and checks which threads access_allowed
 * lets through, with a hand-moved clock in place of real waiting. What the gate compares with the
 * grant is the calling thread's own caller, a name and a verified flag that ScopedCaller sets. The
 * gate tests build a clock and gate of their own, so no grant passes from one to the next. The
 * last two tests use no gate: one sets the thread caller directly, the other reads the system
 * clocks.
 */
#include "safecore/session/access.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "safecore/session/caller.hpp"
#include "safecore/tests/session_test_support.hpp"

namespace safecore::session {
namespace access_test {

using namespace std::chrono_literals;
using test::FakeClock;
using test::ScopedCaller;

// The deadlines are counted from the readings of `clock`, so it must be the clock the gate was
// built with; otherwise moving the gate's clock would not bring the grant nearer its end.
AiAccessGrant grant_for(const Clock& clock, std::string client, bool verified, std::chrono::seconds lasts = 120s) {
  AiAccessGrant grant;
  grant.grant_client = std::move(client);
  grant.grant_id = "req-1";
  grant.caller_verified = verified;
  grant.single_request = true;
  grant.expire_after(clock, lasts);
  return grant;
}

// A failed check is not a refusal: it fails the test here, so that EXPECT_FALSE(allowed(gate))
// cannot pass on an error turned into false.
bool allowed(AccessGate& gate) {
  auto answer = gate.access_allowed();
  EXPECT_TRUE(answer);
  return answer.value_or(false);
}

// The join comes before the return, so `answer` is written before it is read and outlives the
// thread that refers to it.
bool allowed_on_new_thread(AccessGate& gate) {
  bool answer = false;
  std::thread([&] { answer = allowed(gate); }).join();
  return answer;
}

TEST(AccessGate, WithoutAGrantEveryThreadPasses) {
  FakeClock clock;
  AccessGate gate(clock);
  EXPECT_TRUE(allowed(gate));
  ScopedCaller caller("claude", true);
  EXPECT_TRUE(allowed(gate));
  EXPECT_TRUE(allowed_on_new_thread(gate));
}

TEST(AccessGate, AGrantAdmitsOnlyItsClientWithTheSameVerifiedFlag) {
  FakeClock clock;
  AccessGate gate(clock);
  ASSERT_TRUE(gate.exchange_ai_grant(grant_for(clock, "claude", true)));
  struct Case {
    std::optional<std::string_view> name;
    bool verified;
    bool allowed;
  };
  // Name and flag must both match exactly: "Claude" fails by its capital letter, and "claude"
  // without the verified flag fails against a verified grant.
  const Case cases[] = {
      {std::nullopt, false, false},  // the UI's own calls carry no caller
      {"claude", true, true},       {"claude", false, false}, {"Claude", true, false}, {"cursor", true, false},
  };
  for (const auto& c : cases) {
    ScopedCaller caller(c.name, c.verified);
    EXPECT_EQ(allowed(gate), c.allowed) << c.name.value_or("(none)") << " " << c.verified;
  }
  // A new thread starts without a caller.
  ScopedCaller caller("claude", true);
  EXPECT_FALSE(allowed_on_new_thread(gate));
}

TEST(AccessGate, EitherDeadlineEndsTheGrant) {
  struct Case {
    std::chrono::seconds boot_step;
    std::chrono::seconds wall_step;
    bool allowed;
  };
  // The grant lasts 120 s. At 119 s on both clocks it still holds; at exactly 120 s on either one
  // it is over.
  const Case cases[] = {
      {119s, 119s, true},
      {120s, 0s, false},  // the computer slept: boot time moved on, the wall clock was set back
      {0s, 120s, false},  // the wall clock moved on alone
      {121s, 121s, false},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    AccessGate gate(clock);
    ASSERT_TRUE(gate.exchange_ai_grant(grant_for(clock, "claude", false)));
    clock.advance_boot(c.boot_step);
    clock.advance_wall(c.wall_step);
    ScopedCaller caller("claude", false);
    EXPECT_EQ(allowed(gate), c.allowed) << c.boot_step.count() << " " << c.wall_step.count();
    // An expired grant is not removed by the check.
    EXPECT_TRUE(gate.grant_in_force().value());
  }
}

TEST(AccessGate, ActingForAGrantPassesEveryCheck) {
  FakeClock clock;
  AccessGate gate(clock);
  ASSERT_TRUE(gate.exchange_ai_grant(grant_for(clock, "claude", true)));
  EXPECT_FALSE(allowed(gate));
  {
    // This thread has no caller set, so the pass comes from `acting` alone and ends with the
    // block.
    ActingForGrant acting;
    EXPECT_TRUE(allowed(gate));
  }
  EXPECT_FALSE(allowed(gate));
}

TEST(AccessGate, GrantItemUseRecordedOnceAndOnlyForTheMatchingCaller) {
  FakeClock clock;
  AccessGate gate(clock);
  ASSERT_TRUE(gate.exchange_ai_grant(grant_for(clock, "claude", true)));
  {
    ScopedCaller other("cursor", true);
    ASSERT_TRUE(gate.note_grant_item_use("item-a"));
  }
  ScopedCaller caller("claude", true);
  // The result lists items by first use, without the repeat. Had cursor's earlier call been
  // recorded, "item-a" would stand first.
  for (std::string_view item : {"item-b", "item-a", "item-b"}) ASSERT_TRUE(gate.note_grant_item_use(item));
  EXPECT_EQ(gate.current_ai_grant().value()->used_items, (std::vector<std::string>{"item-b", "item-a"}));
}

TEST(AccessGate, ExchangeHandsBackTheGrantItReplaces) {
  FakeClock clock;
  AccessGate gate(clock);
  EXPECT_EQ(gate.exchange_ai_grant(grant_for(clock, "a", false)).value(), std::nullopt);
  auto previous = gate.exchange_ai_grant(std::nullopt);
  ASSERT_TRUE(previous && previous->has_value());
  EXPECT_EQ((*previous)->grant_client, "a");
  EXPECT_FALSE(gate.grant_in_force().value());
}

TEST(CallerIdentity, VerifiedNeedsAName) {
  set_thread_caller(std::nullopt, true);
  EXPECT_FALSE(thread_caller().name.has_value());
  EXPECT_FALSE(thread_caller().verified);
  set_thread_caller("claude", true);
  EXPECT_EQ(thread_caller().name, "claude");
  EXPECT_TRUE(thread_caller().verified);
  // The caller stays with the thread, and later tests run on the same one, so it is cleared here.
  set_thread_caller(std::nullopt, false);
}

TEST(SystemClocks, BootTimeAndWallTimeMoveForward) {
  const Clock& clock = system_clocks();
  const BootTime boot = clock.boot_now();
  const WallTime wall = clock.wall_now();
  // The checks below ask for strictly later readings, so some time has to pass between the two.
  std::this_thread::sleep_for(2ms);
  EXPECT_GT(clock.boot_now(), boot);
  EXPECT_GT(clock.wall_now(), wall);
}

}  // namespace access_test
}  // namespace safecore::session
