// The desktop relay loop and phone-given grants against the loopback relay
// stand-in: a locked desktop relays a pending request, the phone's answer
// (sealed here as the phone seals it) comes back through the long poll and
// becomes the request's outcome, or a grant that unlocks this desktop for the
// client and is watched until it ends. Timings are the test profile.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/encoding.hpp"
#include "base/tests/log_capture.hpp"
#include "crypto_core/recovery.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/ai_open_request/phone_answer.hpp"
#include "safecore/relay/desktop.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/grants.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/relay/log.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/relay/relay_test_support.hpp"
#include "safecore/tests/relay/support/relay_stand_in.hpp"
#include "safecore/tests/session_test_support.hpp"

namespace relay_desktop_test {

namespace fs = std::filesystem;
namespace relay = safecore::relay;
namespace support = relay_test_support;
using Kind = relay::DesktopRelayState::Kind;
using namespace std::chrono_literals;

// Builds the relay's peer list from pairs of device id and app version. The phones all carry the
// same public key, so a test can tell them apart only by id and version.
std::string peers_json(const std::vector<std::pair<std::string, std::string>>& phones) {
  nlohmann::json peers = nlohmann::json::array();
  for (const auto& [id, version] : phones)
    peers.push_back({{"device_id", id}, {"pubkey", support::phone_public()}, {"app_version", version}});
  return nlohmann::json{{"peers", peers}}.dump();
}

// Member order matters in this fixture: the loop works through `services`, which is declared last
// because it is built from the state, registry and certificates above it. Tests post the phone's
// answer first and call `run`, or start `run_async` and act while the loop waits. After `run`
// returns or the thread is joined, the loop's results no longer change.
class RelayDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certificates_dir = new safecore::test::TempDir("orbalen-relay-desktop");
    certificates = new test_support::TestCertificates(test_support::make_test_certificates(certificates_dir->path()));
  }
  static void TearDownTestSuite() {
    delete certificates;
    delete certificates_dir;
  }
  static inline safecore::test::TempDir* certificates_dir = nullptr;
  static inline test_support::TestCertificates* certificates = nullptr;

  void SetUp() override {
    stand_in.set_hold_limit(100ms);
    // Version 1.4.0 is new enough for timed access requests, which leave out 1.2.9 but reach
    // 1.3.0. Tests about versions or missing phones replace this list before they run the loop.
    stand_in.set_peers(peers_json({{"phone-1", "1.4.0"}}));
    fs::create_directories(inbox());
    // The history is read back with `inbox_keys`, so the public key on disk has to be the other
    // half of that pair, or `history()` could not open what the loop logged.
    safecore::test::write_text(inbox() / "pubkey.hex", base::hex_encode(inbox_keys.public_key));
  }

  fs::path data_root() const { return dir.path() / "orbalen"; }
  fs::path inbox() const { return data_root() / "ai-inbox"; }

  // Opens a request and returns its id. The registry may reuse an open request, so a test that
  // needs two of the same kind and client gives them different selectors. If opening fails, the
  // check is recorded and an empty id comes back, because ASSERT cannot be used in a function that
  // returns a value.
  std::string pending(std::string kind = "get", bool verified = false, std::string client = "agent",
                      std::string selector = "GitHub") {
    relay::RelayRequestSpec spec;
    spec.kind = std::move(kind);
    spec.selector = std::move(selector);
    spec.client = std::move(client);
    spec.verified = verified;
    auto opened = registry.open_or_reuse(spec);
    EXPECT_TRUE(opened.has_value());
    return opened ? opened->id : std::string();
  }
  // The secret and auth key here are the counterparts of the public key and auth key that `answer`
  // seals with. Change one side alone and the loop can no longer open or verify the posted
  // answers.
  relay::RelayConnection connection(const std::string& id) const {
    return relay::RelayConnection{stand_in.origin(), base::SecretString("token"),
                                  base::SecretString(support::desktop_secret),
                                  base::SecretString(support::auth_key_hex), id};
  }
  // The phone's answer, posted before the loop waits for it.
  void answer(const std::string& id, relay::AnswerPlain plain) {
    // Set before sealing, so that the envelope names the request it answers and callers can leave
    // the field blank.
    plain.request_id = id;
    auto key = support::auth_key();
    auto sealed = relay::seal_answer(support::desktop_public(), plain, &key);
    // ASSERT leaves only this helper, not the calling test. After a failure here nothing is
    // posted, and the loop that follows finds no answer waiting.
    ASSERT_TRUE(sealed.has_value());
    stand_in.post_answer(id, *sealed);
  }
  void answer_item(const std::string& id) {
    relay::AnswerPlain plain;
    plain.v = 1;
    plain.decision = "allow";
    plain.item = *base::json::parse_value(R"({"id":"i1","password":"pw"})");
    answer(id, std::move(plain));
  }
  // Posts a version 2 answer that carries the account key instead of an item. An empty `minutes`
  // is passed on as it is, so the loop's own default applies. The key is cloned, which leaves the
  // caller's copy usable for further answers.
  void answer_grant(const std::string& id, std::optional<std::uint32_t> minutes, const base::SecretKey32& ark,
                    std::string grant = "session") {
    relay::AnswerPlain plain;
    plain.v = 2;
    plain.decision = "allow";
    plain.grant = std::move(grant);
    plain.minutes = minutes;
    plain.ark = ark.clone();
    answer(id, std::move(plain));
  }
  // Runs the loop on the test's own thread until it ends. The end must already be certain: an
  // answer posted, a final fault set, no phones, or a short lifetime. For anything that has to
  // happen during the wait, use `run_async`.
  void run(const std::string& id) { relay::run_desktop_request(services, connection(id)); }
  // The id is captured by value, since the thread must not depend on the caller's string.
  // `end_loop` is passed along so that a test which leaves early on a failed ASSERT does not join
  // a loop that still has something to wait for.
  support::JoinedThread run_async(const std::string& id) {
    return support::JoinedThread([this, id] { run(id); }, [this, id] { end_loop(id); });
  }
  // What a loop of the request may still wait on goes: the request, and the
  // grant its answer gave (a lock ends every grant).
  void end_loop(const std::string& id) {
    (void)registry.remove_pending(id);
    (void)safecore::session::lock_as_asked(state);
  }
  // Strips the registry's outer result. The optional that remains is empty when the request has no
  // desktop state, as after an AI request is done or a grant has expired.
  std::optional<relay::DesktopRelayState> state_of(const std::string& id) { return *registry.desktop_state(id); }
  // Waits until `reached` holds; false only past a deadline that a busy
  // two-core machine stays well within.
  static bool eventually(const std::function<bool()>& reached) {
    // Measured in real time, not on the fixture's fake clock, so advancing that clock for a grant
    // neither shortens nor extends the wait.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!reached()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // Waits until the request's desktop state is `kind`.
  bool reaches(const std::string& id, Kind kind) {
    // Looks every 10 ms, so a state that passes quickly could be missed. The tests wait here only
    // for `sent` and `granted`, which last until something else happens to the request or grant.
    return eventually([&] {
      auto now = state_of(id);
      return now && now->kind == kind;
    });
  }
  // Waits until the request has an answer: the loop answers the requests a
  // grant covers just after the gate takes the grant.
  bool answered(const std::string& id) {
    return eventually([&] {
      auto answer = registry.answer_for_request(id);
      return answer && answer->has_value();
    });
  }
  // Waits until the grant of the request is watched: its first check reached
  // the service. The loop shows "granted" before it answers the requests the
  // grant covers, and watches only after that.
  bool watched(const std::string& id) {
    return eventually([&] { return checks_of(id) > 0; });
  }
  // Entry 0 is the newest. A test that logs for two requests and wants the second at index 0 has
  // to advance the fake clock between them.
  std::vector<relay::RelayLogEntry> history() { return relay::read_history(inbox_keys); }
  std::size_t waits_of(const std::string& id) { return gets_of(id, true); }
  std::size_t checks_of(const std::string& id) { return gets_of(id, false); }
  // The service's GETs of the request: long polls for its answer, or checks
  // that it is still alive.
  std::size_t gets_of(const std::string& id, bool waiting) {
    // Both kinds of GET use the same path, and only a query starting with "wait=" marks a long
    // poll. The path must match exactly, so requests to other paths are not counted.
    std::size_t n = 0;
    for (const auto& r : stand_in.requests())
      if (r.method == "GET" && r.path == "/relay/requests/" + id && r.query.starts_with("wait=") == waiting) ++n;
    return n;
  }
  // The account on disk, so a phone's key can open it.
  void store_account() {
    // Tests in which a phone's key should unlock the desktop call this before the loop starts. The
    // in-memory `account` alone is not enough, because the key is tried against the stored
    // account.
    safecore::test::add_vault(data_root(), "default", account);
    ASSERT_TRUE(safecore::account_store::save_account(data_root(), account.key_set).has_value());
  }

  // Members are built in this order and destroyed in reverse. The directory comes before the
  // environment variable that points to it, and the registry before the state whose hook calls it.
  safecore::test::TempDir dir{"orbalen-relay-desktop"};
  safecore::test::ScopedEnv data_env{"ORBALEN_DATA_DIR", dir.path().c_str()};
  // Shared by the registry and the core state, so one `advance` moves both, and a grant of many
  // minutes can run out without a real wait.
  safecore::test::FakeClock clock;
  relay::RelayRegistry registry{clock};
  // Hands an ended AI grant and its reason to the registry, the object the loops also work on. The
  // hook captures `this`, so it must not run after the registry is gone, which the declaration
  // order ensures.
  safecore::session::CoreState state{
      clock, safecore::session::GrantEndHooks{{}, [this](safecore::session::AiAccessGrant g, std::string_view reason) {
                                                (void)registry.note_grant_ended(std::move(g), reason);
                                              }}};
  safecore::test::TestAccount account = safecore::test::shared_account();
  // Derived from `account`, so it has to be declared after it.
  crypto_core::X25519KeyPair inbox_keys = crypto_core::account::ai_inbox_keypair(account.unlocked);
  relay_stand_in::RelayStandIn stand_in{*certificates};
  // Guards the AI fields below, which the callbacks touch on whichever thread runs the loop. The
  // tests use them without the lock only before or after a `run` on their own thread.
  std::mutex ai_mutex;
  std::vector<std::string> handed_back;
  std::optional<safecore::ai_open_request::AiRequestRecord> ai_record;
  std::vector<safecore::ai_open_request::DecisionChoice> resolved;
  // The AI requests' own reading of a phone's answer, over a request held here.
  safecore::ai_open_request::PhoneAnswerTarget ai_target{
      [this](std::string_view) {
        std::lock_guard lock(ai_mutex);
        return ai_record;
      },
      [this](std::uint64_t, safecore::ai_open_request::DecisionChoice choice) -> std::expected<void, std::string> {
        std::lock_guard lock(ai_mutex);
        resolved.push_back(std::move(choice));
        // Accepts whatever choice arrives and only records it, so a refusal in a test comes from
        // the reading of the answer and not from here.
        return {};
      }};
  // Not const, because a test may change a timing such as `request_lifetime`. That has to happen
  // before the loop is started.
  relay::RelayServices services{state, registry,
                                relay::AiRequestPort{[this](std::string_view id) {
                                                       std::lock_guard lock(ai_mutex);
                                                       handed_back.emplace_back(id);
                                                     },
                                                     [this](std::string_view id, const base::json::Value* answer) {
                                                       return safecore::ai_open_request::apply_phone_answer(ai_target,
                                                                                                            id, answer);
                                                     }},
                                relay::RelayTiming{5'000ms, 1s, 5'000ms, 20ms, 20ms}, certificates->ca_file};
};

TEST_F(RelayDesktop, AnItemAnswerIsCollectedAsTheRequestsOutcome) {
  const std::string id = pending();
  answer_item(id);
  run(id);
  EXPECT_EQ(state_of(id), (relay::DesktopRelayState{Kind::answered, std::nullopt}));
  auto outcome = *registry.answer_for_request(id);
  ASSERT_TRUE(outcome.has_value());
  auto* answered = std::get_if<relay::RelayOutcome::Answered>(&outcome->value);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(answered->content.view(), R"({"id":"i1","password":"pw"})");
  EXPECT_FALSE(*registry.is_pending(id));
  const auto published = stand_in.published();
  // ASSERT comes first because `at` throws when the id is missing.
  ASSERT_TRUE(published.contains(id));
  EXPECT_TRUE(published.at(id).contains("phone-1"));
  const auto log = history();
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].result, "answered");
  EXPECT_EQ(log[0].request_id, id);
  EXPECT_EQ(log[0].side, std::nullopt);
}

// The denial carries no item, but it is still sealed with the auth key by `answer`. The registry
// must end up with a `Denied` outcome, not a failure, so that the waiting client can tell a
// refusal from a fault.
TEST_F(RelayDesktop, ADenialIsRecordedAndLogged) {
  const std::string id = pending();
  relay::AnswerPlain deny;
  deny.v = 1;
  deny.decision = "deny";
  answer(id, std::move(deny));
  run(id);
  EXPECT_EQ(state_of(id)->kind, Kind::denied);
  EXPECT_EQ(*registry.answer_for_request(id), relay::RelayOutcome{relay::RelayOutcome::Denied{}});
  EXPECT_EQ(history().at(0).result, "denied");
}

// The kind decides what happens without phones. An AI request goes back through the port and
// leaves the registry, while a get stays pending with state `no_peers`, so it can still be
// answered later.
TEST_F(RelayDesktop, NoPhonesHandAnAiRequestBackAndLeaveAGetWaiting) {
  stand_in.set_peers(R"({"peers":[]})");
  const std::string ai = pending("ai_open");
  run(ai);
  EXPECT_EQ(handed_back, std::vector<std::string>{ai});
  EXPECT_FALSE(*registry.is_pending(ai));
  EXPECT_FALSE(state_of(ai).has_value());
  const std::string get = pending("get", false, "agent", "Bank");
  run(get);
  EXPECT_EQ(state_of(get)->kind, Kind::no_peers);
  EXPECT_TRUE(*registry.is_pending(get));
  for (const auto& entry : history()) {
    EXPECT_EQ(entry.result, "no_peers");
    EXPECT_FALSE(entry.delivered);
  }
  // The loop above would pass on an empty history, so the count makes sure that both requests were
  // logged.
  EXPECT_EQ(history().size(), 2U);
}

// The minimum version applies to `request_access` alone: of 1.2.9 and 1.3.0 only the second
// receives it, while the get goes to both. The item answers merely bring each loop to its end.
TEST_F(RelayDesktop, OldPhonesAreLeftOutOfTimedAccessRequestsOnly) {
  stand_in.set_peers(peers_json({{"old", "1.2.9"}, {"new", "1.3.0"}}));
  const std::string access = pending("request_access", true);
  answer_item(access);
  run(access);
  const std::string get = pending("get", false, "agent", "Mail");
  answer_item(get);
  run(get);
  const auto published = stand_in.published();
  EXPECT_EQ(published.at(access).size(), 1U);
  EXPECT_TRUE(published.at(access).contains("new"));
  EXPECT_EQ(published.at(get).size(), 2U);
}

TEST_F(RelayDesktop, WaitFailuresAreRetriedUnlessTheyAreFinal) {
  const std::string id = pending();
  // The last number is how often the fault is served. Two replies are 429 although the answer is
  // already posted, and the third long poll collects it, hence at least 3 waits.
  stand_in.set_fault("/relay/requests/" + id, {429, R"({"detail":"slow down"})", {}, 2});
  answer_item(id);
  run(id);
  EXPECT_EQ(state_of(id)->kind, Kind::answered);
  EXPECT_GE(waits_of(id), 3U);

  // Later on the clock, so that the history's newest entry is this one.
  clock.advance(1s);
  const std::string refused = pending("get", false, "agent", "Other");
  // A 403 is final, unlike the 429 above. The loop stops with `failed`, and its detail joins the
  // status and the reply's detail text into "403 forbidden". The request itself stays pending.
  stand_in.set_fault("/relay/requests/" + refused, {403, R"({"detail":"forbidden"})", {}});
  run(refused);
  auto failed = state_of(refused);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->kind, Kind::failed);
  EXPECT_EQ(failed->detail, "403 forbidden");
  EXPECT_TRUE(*registry.is_pending(refused));
  EXPECT_EQ(history().at(0).result, "failed");
}

TEST_F(RelayDesktop, AResponseWithoutStatusKeepsWaiting) {
  const std::string id = pending();
  // A 200 reply without a status is neither an answer nor an error. Three of these are served, so
  // the answer can arrive with the fourth wait at the earliest.
  stand_in.set_fault("/relay/requests/" + id, {200, R"({"other":1})", {}, 3});
  answer_item(id);
  run(id);
  EXPECT_EQ(state_of(id)->kind, Kind::answered);
  EXPECT_GE(waits_of(id), 4U);
}

TEST_F(RelayDesktop, AnUnlockAtTheDesktopRevokesTheRelayedRequest) {
  const std::string id = pending();
  auto loop = run_async(id);
  // The unlock must come after the request has reached the relay, or there would be nothing to
  // revoke.
  ASSERT_TRUE(reaches(id, Kind::sent));
  ASSERT_TRUE(state.set_account(account.unlocked.clone()).has_value());
  // The state, the revocation and the log entry are written on the loop's thread, so they are
  // checked only after the join.
  loop.join();
  EXPECT_EQ(state_of(id)->kind, Kind::unlocked_here);
  EXPECT_EQ(stand_in.revoked(), std::vector<std::string>{id});
  EXPECT_FALSE(*registry.is_pending(id));
  EXPECT_EQ(history().at(0).result, "unlocked_here");
}

TEST_F(RelayDesktop, NoAnswerBeforeTheDeadlineIsAnExpiry) {
  // Must be set before the request runs. With long polls held for at most 100 ms, a few of them
  // fit into the 300 ms before the loop gives up.
  services.timing.request_lifetime = 300ms;
  const std::string id = pending();
  run(id);
  EXPECT_EQ(state_of(id)->kind, Kind::expired);
  EXPECT_EQ(*registry.answer_for_request(id), relay::RelayOutcome{relay::RelayOutcome::Failed{"expired"}});
  EXPECT_EQ(history().at(0).result, "expired");
}

// "once" gives 0 whatever the minutes say, and 0 stands for a single request. For "session", 45 is
// cut to 30, 0 is raised to 1, a missing value becomes 10, and 15 passes unchanged.
TEST_F(RelayDesktop, GrantMinutesAreHeldBetweenOneAndThirty) {
  struct Case {
    std::optional<std::string> grant;
    std::optional<std::uint32_t> minutes;
    std::uint32_t expected;
  };
  for (const Case& c : std::vector<Case>{{"once", 45, 0},
                                         {"session", 45, 30},
                                         {"session", 0, 1},
                                         {"session", std::nullopt, 10},
                                         {"session", 15, 15}}) {
    relay::AnswerPlain plain;
    plain.grant = c.grant;
    plain.minutes = c.minutes;
    // A failure message shows 99 for the case without minutes, a number no other case uses.
    EXPECT_EQ(relay::grant_minutes(plain), c.expected) << c.minutes.value_or(99);
  }
}

// An AI request needs a pick, so even a grant with the right key is refused: the request is handed
// back, leaves the registry and is logged as failed. The account is not stored here, since no
// unlock may be attempted.
TEST_F(RelayDesktop, AGrantIsNoAnswerToAnAiRequest) {
  const std::string id = pending("ai_open", true);
  answer_grant(id, 10, account.unlocked.ark);
  run(id);
  EXPECT_EQ(state_of(id), std::nullopt);
  EXPECT_EQ(handed_back, std::vector<std::string>{id});
  EXPECT_FALSE(*registry.is_pending(id));
  EXPECT_EQ(history().at(0).result, "failed");
}

TEST_F(RelayDesktop, AnAiPickIsAppliedToTheWaitingRequest) {
  safecore::ai_open_request::AiRequestRecord record;
  record.id = 7;
  record.client = "agent";
  record.payload = safecore::ai_open_request::OpenPayload{};
  ai_record = record;
  const std::string id = pending("ai_open", true);
  relay::AnswerPlain pick;
  pick.v = 3;
  // This outer "allow" only says that the phone sends a pick. The user's choice is the "deny"
  // inside the item, and that is what must reach `resolved`, while the log says "answered".
  pick.decision = "allow";
  pick.item = *base::json::parse_value(R"({"decision":"deny","picks":[],"show_secret":false})");
  answer(id, std::move(pick));
  run(id);
  ASSERT_EQ(resolved.size(), 1U);
  EXPECT_EQ(resolved[0].kind, safecore::ai_open_request::DecisionKind::deny);
  EXPECT_FALSE(state_of(id).has_value());
  EXPECT_EQ(history().at(0).result, "answered");
}

// ---- Grants.

TEST_F(RelayDesktop, ATimedGrantUnlocksAnswersSimilarGetsThenExpiresAndLocks) {
  store_account();
  const std::string id = pending("get", true);
  // Opened before the loop starts, so that it is already pending when the grant arrives. It has
  // the same client but another selector, and it is answered without a phone answer of its own.
  const std::string similar = pending("get", true, "agent", "Bank");
  answer_grant(id, 15, account.unlocked.ark);
  base::testing::LogCapture log;
  auto loop = run_async(id);
  ASSERT_TRUE(reaches(id, Kind::granted));
  EXPECT_EQ(state_of(id)->detail, "15");
  auto grant = *state.gate().current_ai_grant();
  ASSERT_TRUE(grant.has_value());
  EXPECT_EQ(grant->grant_client, "agent");
  EXPECT_FALSE(grant->single_request);
  EXPECT_TRUE(*state.account_unlocked());
  // A wait is needed here: the state turns to `granted` slightly before the loop answers the other
  // requests the grant covers.
  ASSERT_TRUE(answered(similar));
  EXPECT_EQ(*registry.answer_for_request(similar), relay::RelayOutcome{relay::RelayOutcome::Granted{}});
  EXPECT_TRUE(registry.grant_run()->has_value());
  // Moves the clock by the 15 granted minutes and no more, which is enough for the watch to see
  // the grant as expired, lock the account and let the loop return.
  clock.advance(15min);
  loop.join();
  EXPECT_FALSE(*state.account_unlocked());
  EXPECT_FALSE(state.gate().current_ai_grant()->has_value());
  EXPECT_FALSE(state_of(id).has_value());
  EXPECT_FALSE(registry.grant_run()->has_value());
  EXPECT_TRUE(log.contains("[Orbalen] relay " + id + ": grant ended (expired), 0 read(s) by agent"));
}

// While a grant is watched, 404, 410 and a "revoked" status each mean that the phone's side is
// gone, and the desktop locks. A 500 says nothing about the grant, so the watch goes on.
TEST_F(RelayDesktop, ARevocationAtThePhoneLocksAndAServerErrorDoesNot) {
  store_account();
  struct Case {
    relay_stand_in::CannedReply check;
    bool locks;
  };
  for (const Case& c : std::vector<Case>{{{404, R"({"detail":"gone"})", {}}, true},
                                         {{410, R"({"detail":"gone"})", {}}, true},
                                         {{200, R"({"status":"revoked"})", {}}, true},
                                         {{500, R"({"detail":"oops"})", {}}, false}}) {
    const std::string id = pending("get", true, "agent", "Item " + std::to_string(c.check.status) + c.check.body);
    answer_grant(id, 5, account.unlocked.ark);
    auto loop = run_async(id);
    ASSERT_TRUE(reaches(id, Kind::granted));
    // Set only once the grant is in place. The answer is fetched from this same path, so an
    // earlier fault would hit the long poll instead of the check.
    stand_in.set_fault("/relay/requests/" + id, c.check);
    if (!c.locks) {
      // Several checks pass and the grant runs on; then it ends here.
      const std::size_t seen = stand_in.requests().size();
      // Earlier loops are joined by now, so the three further requests come from this grant's
      // watch and show that it survived the error replies.
      ASSERT_TRUE(eventually([&] { return stand_in.requests().size() >= seen + 3; }));
      EXPECT_TRUE(*state.account_unlocked());
      // Nothing else would end this grant soon, and the join below needs the loop to finish.
      ASSERT_TRUE(registry.end_grant_by_id(state, id, "locked_here").has_value());
    }
    loop.join();
    EXPECT_FALSE(*state.account_unlocked()) << c.check.status;
    EXPECT_FALSE(state.gate().current_ai_grant()->has_value());
  }
}

TEST_F(RelayDesktop, ASecondGrantOfTheSameClientMergesAndAnotherClientsReplaces) {
  store_account();
  const std::string first = pending("get", true, "agent", "One");
  answer_grant(first, 5, account.unlocked.ark);
  auto first_loop = run_async(first);
  ASSERT_TRUE(reaches(first, Kind::granted));
  // Opened earlier, the second request would be one the first grant covers.
  ASSERT_TRUE(watched(first));
  const std::string second = pending("get", true, "agent", "Two");
  answer_grant(second, 20, account.unlocked.ark);
  base::testing::LogCapture log;
  auto second_loop = run_async(second);
  ASSERT_TRUE(reaches(second, Kind::granted));
  // The first loop ends by itself when its grant is merged. Joining it before reading the log
  // ensures that its closing line is there.
  first_loop.join();
  EXPECT_TRUE(log.contains("[Orbalen] relay " + first + ": grant ended (merged), 0 read(s) by agent"));
  // Passing from one grant to the next must not lock the account in between; it locks only when
  // the last grant ends. The merged grant carries the id of the second request.
  EXPECT_TRUE(*state.account_unlocked());
  auto merged = *state.gate().current_ai_grant();
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->grant_id, second);

  const std::string other = pending("get", true, "other-client", "Three");
  answer_grant(other, 5, account.unlocked.ark);
  auto other_loop = run_async(other);
  ASSERT_TRUE(reaches(other, Kind::granted));
  second_loop.join();
  EXPECT_TRUE(log.contains("[Orbalen] relay " + second + ": grant ended (replaced), 0 read(s) by agent"));
  EXPECT_TRUE(*state.account_unlocked());
  ASSERT_TRUE(registry.end_grant_by_id(state, other, "locked_here").has_value());
  other_loop.join();
  EXPECT_FALSE(*state.account_unlocked());
}

TEST_F(RelayDesktop, TheUsersUnlockStopsTheWatch) {
  store_account();
  const std::string id = pending("get", true);
  answer_grant(id, 5, account.unlocked.ark);
  base::testing::LogCapture log;
  auto loop = run_async(id);
  ASSERT_TRUE(reaches(id, Kind::granted));
  // The user's own unlock takes over from the grant: the grant ends, but the account stays open.
  // Locking here, as at other grant ends, would shut out the user.
  ASSERT_TRUE(state.set_account(account.unlocked.clone()).has_value());
  loop.join();
  EXPECT_TRUE(log.contains("[Orbalen] relay " + id + ": grant ended (unlocked_here), 0 read(s) by agent"));
  EXPECT_TRUE(*state.account_unlocked());
  EXPECT_FALSE(state.gate().current_ai_grant()->has_value());
}

// Calls `grant_from_phone` directly, with a request that was never opened in the registry. The key
// is given both as hex text and as a key object, and the refusals must leave the account locked.
TEST_F(RelayDesktop, GrantKeysMustOpenThisAccount) {
  store_account();
  relay::RelayPending request;
  request.id = "r1";
  request.kind = "get";
  request.client = "agent";
  request.verified = true;
  const std::string hex = base::hex_encode(account.unlocked.ark.bytes());
  // 62 hex digits are only 31 bytes, so the key is refused for its form before it is tried on the
  // account.
  EXPECT_EQ(relay::grant_from_phone(services, request, 5, std::string_view(hex).substr(0, 62)),
            std::unexpected(std::string("relay: bad key")));
  // Well formed but from another account, so this key fails only when it is tried against the
  // stored one.
  auto other = safecore::test::make_account();
  EXPECT_EQ(relay::grant_from_phone(services, request, 5, other.unlocked.ark.clone()),
            std::unexpected(std::string("relay_key_mismatch")));
  // The key is right from here on. An unverified caller is refused 10 minutes but gets 0, a grant
  // for a single request that lists just one approved request.
  request.verified = false;
  EXPECT_EQ(relay::grant_from_phone(services, request, 10, std::string_view(hex)),
            std::unexpected(std::string("relay: unverified caller cannot get a timed grant")));
  EXPECT_FALSE(*state.account_unlocked());
  EXPECT_TRUE(relay::grant_from_phone(services, request, 0, std::string_view(hex)).has_value());
  auto once = *state.gate().current_ai_grant();
  ASSERT_TRUE(once.has_value());
  EXPECT_TRUE(once->single_request);
  EXPECT_EQ(once->approved_requests.size(), 1U);
}

}  // namespace relay_desktop_test
