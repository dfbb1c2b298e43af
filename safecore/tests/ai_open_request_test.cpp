#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core_test_support.hpp"
#include "generated/safecore/api/native/functions.hpp"
#include "safecore/ai_open_request/registry.hpp"
#include "safecore/ai_open_request/siphash.hpp"
#include "safecore/attention/user_attention.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"

namespace ai_open_request_test {

using namespace safecore::ai_open_request;
using namespace std::chrono_literals;

std::string hex_of(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Python's hash() of bytes is SipHash-1-3 with a zero key under
// PYTHONHASHSEED=0, as a signed 64-bit value.
std::vector<std::uint64_t> python_hashes(const std::vector<std::string>& inputs) {
  std::string command =
      "PYTHONHASHSEED=0 python3 -c 'import sys\nfor a in sys.argv[1:]: print(hash(bytes.fromhex(a)))'";
  for (const auto& input : inputs) command += " " + hex_of(input);
  std::istringstream out(safecore::test::run_command(command));
  std::vector<std::uint64_t> hashes;
  for (std::int64_t h = 0; out >> h;) hashes.push_back(static_cast<std::uint64_t>(h));
  return hashes;
}

TEST(AiRequestFingerprint, SipHash13EqualsPython) {
  std::vector<std::string> inputs = {"a",
                                     "abc",
                                     "1234567",
                                     "12345678",
                                     "123456789",
                                     "open\xff"
                                     "db\x1f"
                                     "mail\xff\xff",
                                     std::string(63, 'x'),
                                     std::string(64, '\0') + "\xff",
                                     "奥柏伦 ›"};
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  inputs.push_back(every_byte);
  const auto expected = python_hashes(inputs);
  ASSERT_EQ(expected.size(), inputs.size()) << "python3 is missing (scripts/setup installs it)";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto& in = inputs[i];
    EXPECT_EQ(siphash13(SipKey{}, {reinterpret_cast<const std::uint8_t*>(in.data()), in.size()}), expected[i])
        << hex_of(in);
  }
}

TEST(AiRequestFingerprint, HashesCallerAndTextsWithSeparators) {
  const std::string key = caller_key("claude", false);
  EXPECT_EQ(key, std::string("\0unverified\0claude", 18));
  const std::string input = key + "\xff" + "open\xff" + "a\x1f" + "b\xff" + "\xff";
  EXPECT_EQ(request_fingerprint(key, {"open",
                                      "a\x1f"
                                      "b",
                                      ""}),
            python_hashes({input}).at(0));
  EXPECT_NE(request_fingerprint(caller_key("claude", true), {"open"}), request_fingerprint(key, {"open"}));
}

OpenPayload one_need(std::string query = "mail") {
  AiCandidate candidate{"Mail", "login", "alice", {}};
  candidate.item_id.bytes[0] = 7;
  return OpenPayload{{AiRequestNeed{std::move(query), {candidate}, std::nullopt}}, std::nullopt};
}

class AiRegistry : public ::testing::Test {
 protected:
  base::testing::TestClock clock_;
  std::vector<AiRequestRecord> expired_;
  AiRequestRegistry registry_{
      clock_, [this](const std::vector<AiRequestRecord>& r) { expired_.insert(expired_.end(), r.begin(), r.end()); }};
  Admission admit(std::string client = "claude", bool verified = true, std::uint64_t fingerprint = 1) {
    const Admission admitted =
        registry_.admit_open_request(fingerprint, std::move(client), verified, std::nullopt, one_need());
    registry_.release(admitted.id);
    return admitted;
  }
  Admission admit_duplicate(bool from_inbox, std::optional<std::string> stash_key = std::nullopt) {
    DuplicateAdmission in;
    in.payload.new_title = "Mail";
    in.payload.stash_key = std::move(stash_key);
    in.client = "claude";
    in.verified = true;
    in.from_inbox = from_inbox;
    return registry_.admit_duplicate_request(std::move(in));
  }
};

TEST_F(AiRegistry, IdsStartAtOneAndSurviveClearing) {
  EXPECT_EQ(admit().id, 1u);
  EXPECT_EQ(admit_duplicate(false).id, 2u);
  registry_.clear();
  EXPECT_FALSE(registry_.find_by_id(1));
  EXPECT_EQ(admit().id, 3u);
}

TEST_F(AiRegistry, LimitsTwentyInAllAndThreePerClient) {
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(admit("claude", true).refused);
  EXPECT_TRUE(admit("claude", true).refused);
  EXPECT_FALSE(admit("claude", false).refused);  // the claimed name counts apart
  for (int i = 0; i < 16; ++i) ASSERT_FALSE(admit("client" + std::to_string(i)).refused);
  EXPECT_TRUE(admit("another").refused);             // 20 wait
  EXPECT_FALSE(admit_duplicate(true, "k").refused);  // inbox requests skip the limits
  EXPECT_EQ(admit_duplicate(true, "k").id, admit_duplicate(true, "k").id);
  // Resolving still waits; decided does not.
  ASSERT_TRUE(registry_.begin_resolving(1));
  EXPECT_TRUE(admit("claude", true).refused);
  registry_.finish_decided(1, DeniedOutcome{});
  EXPECT_TRUE(admit("x").refused);  // the inbox duplicate waits too: still 20
  registry_.finish_decided(2, DeniedOutcome{});
  EXPECT_FALSE(admit("claude", true).refused);
}

TEST_F(AiRegistry, ExpiresAtTenMinutesAndPurgesAtTwenty) {
  const auto id = admit().id;
  const auto duplicate = admit_duplicate(false).id;
  const auto stashed = admit_duplicate(true, "s").id;
  clock_.advance(599'999ms);
  EXPECT_EQ(registry_.find_by_id(id)->state, AiRequestState::pending);
  EXPECT_TRUE(expired_.empty());
  clock_.advance(1ms);
  EXPECT_EQ(registry_.find_by_id(id)->state, AiRequestState::expired);
  ASSERT_EQ(expired_.size(), 2u);
  EXPECT_EQ(expired_[0].id, id);
  EXPECT_EQ(registry_.find_by_id(stashed)->state, AiRequestState::pending);  // never expires
  clock_.advance(600'000ms);
  EXPECT_FALSE(registry_.find_by_id(id));
  EXPECT_EQ(registry_.find_by_id(duplicate)->state, AiRequestState::expired);  // still offered to the UI
  EXPECT_EQ(expired_.size(), 2u);
}

TEST_F(AiRegistry, DecidedRecordIsPurgedByAgeOfCreation) {
  const auto id = admit().id;
  clock_.advance(1'000'000ms);
  ASSERT_TRUE(registry_.begin_resolving(id));
  registry_.finish_decided(id, DeniedOutcome{});
  clock_.advance(199'999ms);
  EXPECT_TRUE(registry_.find_by_id(id));
  clock_.advance(1ms);
  EXPECT_FALSE(registry_.find_by_id(id));
}

TEST_F(AiRegistry, UiClaimsEachRecordOnceAndPhoneHandsBack) {
  const auto first = admit().id;
  const auto second = admit("cursor").id;
  registry_.mark_routed_to_phone(first, "relay-1");
  EXPECT_EQ(registry_.claim_next_for_ui()->id, second);
  EXPECT_FALSE(registry_.claim_next_for_ui());
  registry_.return_to_desktop("relay-1");
  const auto back = registry_.claim_next_for_ui();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, first);
  EXPECT_EQ(back->channel, "desktop");
  EXPECT_FALSE(back->relay_id);
  // A decided record handed back stays claimed.
  registry_.mark_routed_to_phone(second, "relay-2");
  ASSERT_TRUE(registry_.begin_resolving(second));
  registry_.finish_decided(second, DeniedOutcome{});
  registry_.return_to_desktop("relay-2");
  EXPECT_TRUE(registry_.find_by_id(second)->claimed);
}

// The request's "ask" is logged between admission and release; the UI must
// not be able to decide it in between.
TEST_F(AiRegistry, AdmittedRequestReachesTheUiOnlyOnceReleased) {
  const auto id = registry_.admit_open_request(5, "claude", true, std::nullopt, one_need()).id;
  EXPECT_FALSE(registry_.claim_next_for_ui());
  EXPECT_TRUE(registry_.find_by_fingerprint(5));
  registry_.release(id);
  EXPECT_EQ(registry_.claim_next_for_ui()->id, id);
}

// The window sleeps on the attention signal: each change that offers a
// request to it (admission, release from the hold, a failed decision put
// back, a hand-back from the phone) raises it, or the request is never shown.
TEST_F(AiRegistry, EachChangeThatOffersARequestToTheWindowRaisesItsSignal) {
  auto& attention = safecore::attention::user_attention();
  const auto raised = [&attention] {
    pollfd watched{attention.descriptor(), POLLIN, 0};
    const bool readable = ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
    (void)attention.drain();
    return readable;
  };
  (void)attention.drain();
  const auto id = registry_.admit_open_request(7, "claude", true, std::nullopt, one_need()).id;
  EXPECT_TRUE(raised()) << "admitted";
  EXPECT_FALSE(registry_.claim_next_for_ui());  // the window's poll comes while it is held
  EXPECT_FALSE(raised());
  registry_.release(id);
  EXPECT_TRUE(raised()) << "released";
  ASSERT_TRUE(registry_.claim_next_for_ui());
  ASSERT_TRUE(registry_.begin_resolving(id));
  registry_.put_back(id);
  EXPECT_TRUE(raised()) << "put back";
  registry_.mark_routed_to_phone(id, "relay-9");
  EXPECT_FALSE(raised());
  registry_.return_to_desktop("relay-9");
  EXPECT_TRUE(raised()) << "handed back";
  EXPECT_EQ(registry_.claim_next_for_ui()->id, id);
}

TEST_F(AiRegistry, FailedDecisionGoesBackUnclaimed) {
  const auto id = admit().id;
  ASSERT_TRUE(registry_.claim_next_for_ui());
  ASSERT_TRUE(registry_.begin_resolving(id));
  EXPECT_FALSE(registry_.begin_resolving(id));
  registry_.put_back(id);
  const auto record = registry_.find_by_id(id);
  EXPECT_EQ(record->state, AiRequestState::pending);
  EXPECT_FALSE(record->claimed);
}

TEST_F(AiRegistry, LatestWaitingForClientMatchesNameAndFlag) {
  admit("claude", true);
  const auto newest = admit("claude", true).id;
  admit("claude", false);
  EXPECT_EQ(registry_.latest_waiting_for_client("claude", true)->id, newest);
  EXPECT_FALSE(registry_.latest_waiting_for_client("Claude", true));
}

TEST_F(AiRegistry, AwaitWakesOnDecisionAndOnClear) {
  const auto id = admit().id;
  const auto deadline = clock_.boot_now() + std::chrono::seconds(90);
  std::thread decider([&] {
    std::this_thread::sleep_for(20ms);
    registry_.begin_resolving(id);
    registry_.finish_decided(id, DeniedOutcome{});
  });
  const auto decided = registry_.await(id, deadline);
  decider.join();
  ASSERT_TRUE(decided);
  EXPECT_EQ(decided->state, AiRequestState::decided);

  const auto other = admit("cursor").id;
  std::thread locker([&] {
    std::this_thread::sleep_for(20ms);
    registry_.clear();
  });
  EXPECT_FALSE(registry_.await(other, deadline));
  locker.join();
}

TEST_F(AiRegistry, AwaitReturnsWaitingRecordAtTheDeadline) {
  const auto id = admit().id;
  const auto waited = registry_.await(id, clock_.boot_now());
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->state, AiRequestState::pending);
}

TEST(AiRegistryLock, LockingDropsEveryRequestAndWakesItsWaiter) {
  auto& registry = safecore::native_socket::pipe_state().ai_requests;
  const auto id = registry.admit_open_request(9, "lock-test", true, std::nullopt, one_need()).id;
  std::optional<AiRequestRecord> waited = AiRequestRecord{};
  std::thread waiter([&] { waited = registry.await(id, base::BootTime{std::chrono::hours(1'000'000)}); });
  std::this_thread::sleep_for(20ms);
  safecore::session::CoreState core;
  ASSERT_TRUE(safecore::session::lock_all(core));
  waiter.join();
  EXPECT_FALSE(waited);
  EXPECT_FALSE(registry.find_by_id(id));
}

TEST(AiRegistryPoll, HandsEachRequestToTheUiOnce) {
  auto& registry = safecore::native_socket::pipe_state().ai_requests;
  registry.clear();
  OpenPayload open = one_need("Orders DB (db.io)");
  open.needs[0].reason = "restore";
  open.link_to = AiLinkTarget{"shop", "dev", "shop / dev", std::nullopt};
  const auto open_id = registry.admit_open_request(3, "poll-test", false, std::nullopt, open).id;
  registry.release(open_id);
  DuplicateAdmission duplicate;
  duplicate.payload.new_title = "Mail copy";
  duplicate.payload.existing = open.needs[0].candidates[0];
  duplicate.payload.same = {"same_host", "same_username"};
  duplicate.payload.capture = true;
  duplicate.client = "poll-test";
  duplicate.from_inbox = true;
  const auto duplicate_id = registry.admit_duplicate_request(duplicate).id;

  const auto first = safecore::api::native::poll_pending_ai_open_request();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, open_id);
  EXPECT_EQ(first->kind, "open");
  EXPECT_FALSE(first->verified);
  ASSERT_EQ(first->needs.size(), 1u);
  EXPECT_EQ(first->needs[0].query, "Orders DB (db.io)");
  EXPECT_EQ(first->needs[0].reason, "restore");
  EXPECT_EQ(first->needs[0].candidates.at(0).item_id, open.needs[0].candidates[0].item_id.to_string());
  EXPECT_EQ(first->link_to, "shop / dev");

  const auto second = safecore::api::native::poll_pending_ai_open_request();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, duplicate_id);
  EXPECT_EQ(second->kind, "duplicate");
  EXPECT_EQ(second->purpose, "project_capture");
  EXPECT_EQ(second->new_title, "Mail copy");
  EXPECT_EQ(second->fields, duplicate.payload.same);
  EXPECT_TRUE(second->from_inbox);
  EXPECT_FALSE(safecore::api::native::poll_pending_ai_open_request());
  registry.clear();
}

}  // namespace ai_open_request_test
