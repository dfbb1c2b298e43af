// Waiting for an unlock or a remote approval, on a test clock that the
// pauses move.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/ipc/identity.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/tests/client_fixture.hpp"
#include "platform/tests/fake_core.hpp"

namespace wait_test {

namespace ipc = cli::ipc;
using namespace std::chrono_literals;

// The two status replies differ in "unlocked" alone, which is the member that ends a wait for an
// unlock.
constexpr std::string_view locked = R"({"running":true,"unlocked":false,"protocol_version":1})";
constexpr std::string_view unlocked = R"({"running":true,"unlocked":true,"protocol_version":1})";
constexpr std::string_view resolved = R"({"value":"v"})";
constexpr std::string_view waiting_access =
    R"({"status":"waiting","request_id":"request:7","items":[],"needs":[],"hint":"h","retry_after_seconds":30})";

// Answers by request type: queued answers first, then the type's default.
class ByType {
 public:
  // Answers for one type are used up in the order added, whatever requests of other types come
  // between them.
  void add(const std::string& type, platform::testing::Answer answer) { queued_[type].push_back(std::move(answer)); }
  // A second call for the same type replaces its default. The default is used when the queue is
  // empty and is not used up.
  void otherwise(const std::string& type, platform::testing::Answer answer) { defaults_[type] = std::move(answer); }
  platform::testing::Answer operator()(std::string_view request) {
    const std::string type = platform::testing::request_type(request);
    // The lookup creates an empty queue for a type not seen before, which then falls through to
    // the defaults.
    auto& queue = queued_[type];
    if (!queue.empty()) {
      // Copied before pop_front, which destroys the element that front() refers to.
      platform::testing::Answer answer = queue.front();
      queue.pop_front();
      return answer;
    }
    auto found = defaults_.find(type);
    // A type with neither a queued answer nor a default gets an error that names it, so a request
    // the test did not foresee shows up in the result.
    return found != defaults_.end() ? found->second : platform::testing::reply_error("unexpected " + type);
  }

 private:
  std::map<std::string, std::deque<platform::testing::Answer>> queued_;
  std::map<std::string, platform::testing::Answer> defaults_;
};

class Waiting : public cli::testing::ClientFixture {
 protected:
  // By default the vault stays locked and the remote request stays pending, so a wait runs to its
  // limit unless a test queues something that ends it.
  Waiting() {
    wait_context_.read_timeouts().status = 2s;
    script_->otherwise("get_status", platform::testing::reply_data(locked));
    script_->otherwise("cli_remote_poll", platform::testing::reply_error("remote_pending"));
    // The lambda holds the same ByType as script_, so answers added by a test after this point
    // still reach the core, and the object lives as long as the core may call it.
    core_.set_script([script = script_](std::string_view request) { return (*script)(request); });
  }
  template <class R = ipc::ResolveReply>
  std::expected<R, std::string> call(const ipc::CliRequest& request, std::string_view source = ipc::source_mcp) {
    return ipc::call_app_with_wait<R>(wait_context_, ipc::endpoint_label(), request, source);
  }
  // The wake ids the client polled with, in the order the core received them; requests of other
  // types are passed over.
  std::vector<std::string> polled_wake_ids() const {
    std::vector<std::string> ids;
    for (const auto& request : core_.requests()) {
      auto parsed = nlohmann::json::parse(request);
      if (parsed["type"] == "cli_remote_poll") ids.push_back(parsed["wake_id"]);
    }
    return ids;
  }
  std::size_t count(std::string_view type) const {
    std::size_t n = 0;
    for (const auto& t : core_.request_types()) n += t == type;
    return n;
  }

  const ipc::CliRequest resolve_ = ipc::CliResolveRef{"op://gh/password", {}};
  std::vector<std::string> links_;
  // What the link hook reports back. Set to false, it plays a launch that failed, though the link
  // is still recorded.
  bool opens_ = true;
  // A pause moves the test clock instead of sleeping, so a wait of a minute ends at once and its
  // length can be checked exactly. Opening a link just records it in links_.
  ipc::ClientContext wait_context_{ipc::Lang::en, clock_,
                                   ipc::ClientHooks{[this](std::chrono::milliseconds d) { clock_.advance(d); },
                                                    [this](const std::string& link) {
                                                      links_.push_back(link);
                                                      return opens_;
                                                    }}};
  std::shared_ptr<ByType> script_ = std::make_shared<ByType>();
  platform::testing::FakeCore core_;
};

TEST_F(Waiting, AgainPollsTheSameWakeIdWithoutALink) {
  // The ":again" ending marks a wait that is already under way, so no link is opened and the
  // polling goes on with the id between the two colons, "ab12".
  script_->add("cli_resolve_ref", platform::testing::reply_error("remote_pending:ab12:again"));
  script_->add("cli_remote_poll", platform::testing::reply_error("remote_pending"));
  // A poll can bring the record itself. The call then returns it without sending the first request
  // again.
  script_->add("cli_remote_poll", platform::testing::reply_data(resolved));
  auto reply = call(resolve_);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->value.view(), "v");
  EXPECT_TRUE(links_.empty());
  EXPECT_EQ(polled_wake_ids(), (std::vector<std::string>{"ab12", "ab12"}));
}

TEST_F(Waiting, ExactWakeLinks) {
  struct Case {
    std::string error;
    std::optional<std::string> caller;
    std::optional<std::string> request_text;
    std::string link;
  };
  // The link carries the source, then the caller and the request text where they are set, and the
  // wake id last, present even when empty. Values are percent-encoded byte by byte: a space
  // becomes %20, the slash %2F and the two-byte middle dot %C2%B7. The case ending in ":again"
  // opens no link at all.
  const Case cases[] = {
      {"remote_pending:xy", std::nullopt, std::nullopt, "orbalen://unlock?source=mcp&remote=xy"},
      {"remote_pending:", std::nullopt, std::nullopt, "orbalen://unlock?source=mcp&remote="},
      {"remote_pending:remote_pending:q:again", std::nullopt, std::nullopt, ""},
      {"remote_pending:a b", "Claude Code \xC2\xB7 orbalen run", "read gh/password",
       "orbalen://unlock?source=mcp&client=Claude%20Code%20%C2%B7%20orbalen%20run&request=read%20gh%2Fpassword"
       "&remote=a%20b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    links_.clear();
    // A new context for each case, because a caller name once set stays and would leak into the
    // next link.
    ipc::ClientContext context(ipc::Lang::en, clock_,
                               ipc::ClientHooks{[this](std::chrono::milliseconds d) { clock_.advance(d); },
                                                [this](const std::string& link) {
                                                  links_.push_back(link);
                                                  return true;
                                                }});
    if (c.caller) context.set_caller_name(*c.caller);
    context.set_request_text(c.request_text);
    script_->add("cli_resolve_ref", platform::testing::reply_error(c.error));
    // A denial at the first poll ends the wait, so each case finishes quickly and still has opened
    // its link.
    script_->add("cli_remote_poll", platform::testing::reply_error("remote_denied"));
    auto reply = ipc::call_app_with_wait<ipc::ResolveReply>(context, ipc::endpoint_label(), resolve_, "mcp");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "remote_denied");
    EXPECT_EQ(links_, c.link.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.link});
  }
}

TEST_F(Waiting, NoWakeTurnsWaitsIntoVaultLocked) {
  // The variable is set to an empty string on purpose: its presence counts, not its content.
  base::testing::ScopedEnv no_wake("ORBALEN_MCP_NO_WAKE", "");
  script_->add("cli_resolve_ref", platform::testing::reply_error("vault_locked"));
  script_->add("cli_resolve_ref", platform::testing::reply_error("remote_pending:xy"));
  const auto start = clock_.boot_now();
  EXPECT_EQ(call(resolve_).error(), ipc::locked_without_window);
  EXPECT_EQ(call(resolve_).error(), ipc::locked_without_window);
  // No time passes and, as the list of requests shows, neither the status nor the remote request
  // is polled. Both kinds of wait are cut off before they begin.
  EXPECT_EQ(clock_.boot_now(), start);
  EXPECT_TRUE(links_.empty());
  EXPECT_EQ(core_.request_types(), (std::vector<std::string>{"cli_resolve_ref", "cli_resolve_ref"}));
}

TEST_F(Waiting, AFailedLaunchEndsARemoteWaitAsLocked) {
  opens_ = false;
  script_->add("cli_resolve_ref", platform::testing::reply_error("remote_pending:xy"));
  EXPECT_EQ(call(resolve_).error(), ipc::locked_without_window);
  // The launch was tried once and not repeated. Without a window nobody could approve, so the call
  // ends instead of polling to its limit.
  EXPECT_EQ(links_.size(), 1u);
}

TEST_F(Waiting, WaitLimits) {
  struct Case {
    const char* value;
    std::optional<std::string> caller;
    std::uint64_t seconds;
  };
  // A number is held between 5 and 170, and a leading plus is accepted. What doesn't parse, such
  // as "-5", " 20", "20s" or a number too large for 64 bits, is ignored rather than clamped, and
  // the default for the caller applies: 90 for claude-code, 30 for the other agents here,
  // otherwise 45. Names match in any case and inside a longer name, as "WindSurf" and "my codex"
  // show.
  const Case cases[] = {
      {"0", std::nullopt, 5},
      {"600", std::nullopt, 170},
      {"+20", std::nullopt, 20},
      {"-5", std::nullopt, 45},
      {" 20", "Cursor", 30},
      {"20s", "claude-code", 90},
      {"", "orbalen run", 45},
      {nullptr, std::nullopt, 45},
      {nullptr, "WindSurf", 30},
      {nullptr, "my codex", 30},
      {"99999999999999999999", std::nullopt, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    base::testing::ScopedEnv wait("ORBALEN_REMOTE_WAIT_SECS", c.value);
    ipc::ClientContext context(ipc::Lang::en, clock_);
    if (c.caller) context.set_caller_name(*c.caller);
    EXPECT_EQ(ipc::remote_wait_secs(context), c.seconds);
  }
}

TEST_F(Waiting, GivesUpAtTheWaitLimit) {
  base::testing::ScopedEnv wait("ORBALEN_REMOTE_WAIT_SECS", "5");
  script_->add("cli_resolve_ref", platform::testing::reply_error("remote_pending:xy"));
  const auto start = clock_.boot_now();
  // The error keeps the wake id, so whoever gets it can tell which remote request is still open.
  EXPECT_EQ(call(resolve_).error(), "remote_waiting:xy");
  EXPECT_EQ(clock_.boot_now(), start + 5s);
  // Ten polls in 5 seconds put the pause between them at half a second.
  EXPECT_EQ(count("cli_remote_poll"), 10u);
}

TEST_F(Waiting, UnlockWaitOfSixtySeconds) {
  // A status request that fails does not end the wait; it counts as still locked and is tried
  // again.
  script_->otherwise("get_status", platform::testing::reply_error("internal_error: nope"));
  script_->add("cli_resolve_ref", platform::testing::reply_error("vault_locked"));
  const auto start = clock_.boot_now();
  EXPECT_EQ(call(resolve_).error(), "vault_locked");
  EXPECT_EQ(clock_.boot_now(), start + 60s);
  // 60 seconds at half a second each make 120 status requests, after a single link without a
  // "remote" part.
  EXPECT_EQ(count("get_status"), 120u);
  EXPECT_EQ(links_, std::vector<std::string>{"orbalen://unlock?source=mcp"});
}

TEST_F(Waiting, ThrottleHoldsBackOnlyWakesWithoutAWakeId) {
  // The wakes without an id come at 0, 29 and 59 seconds of wall time, and the one at 29 is held
  // back. The one with an id, also at 29, goes through, because it belongs to a particular request
  // that would otherwise go unseen. That makes three links.
  ASSERT_TRUE(ipc::wake_app(wait_context_, std::nullopt));
  clock_.advance_wall(29s);
  EXPECT_FALSE(ipc::wake_app(wait_context_, std::nullopt));
  EXPECT_TRUE(ipc::wake_app(wait_context_, "id"));
  clock_.advance_wall(30s);
  EXPECT_TRUE(ipc::wake_app(wait_context_, std::nullopt));
  EXPECT_EQ(links_.size(), 3u);
  // A locked vault so soon after a wake comes back at once.
  clock_.advance_wall(10s);
  script_->add("cli_resolve_ref", platform::testing::reply_error("vault_locked"));
  const auto start = clock_.boot_now();
  EXPECT_EQ(call(resolve_).error(), "vault_locked");
  // The wake being held back, no window was opened for the user to unlock in, so the call doesn't
  // wait either.
  EXPECT_EQ(clock_.boot_now(), start);
  EXPECT_EQ(links_.size(), 3u);
}

TEST_F(Waiting, AnUnlockSendsTheRequestOnceMore) {
  // Answers of one type are consumed in order: the first resolve finds the vault locked, the
  // second, sent after the status turns to unlocked, gets the value.
  script_->add("cli_resolve_ref", platform::testing::reply_error("vault_locked"));
  script_->add("get_status", platform::testing::reply_data(locked));
  script_->add("get_status", platform::testing::reply_data(unlocked));
  script_->add("cli_resolve_ref", platform::testing::reply_data(resolved));
  auto reply = call(resolve_);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(core_.request_types(),
            (std::vector<std::string>{"cli_resolve_ref", "get_status", "get_status", "cli_resolve_ref"}));
  for (const auto& request : core_.requests())
    if (platform::testing::request_type(request) == "get_status") {
      // The status checks go out under the id "cli" although the call itself was made as "mcp".
      EXPECT_EQ(nlohmann::json::parse(request)["id"], "cli");
    }
}

TEST_F(Waiting, RemoteOutcomes) {
  // Granted: the request once more.
  script_->add("cli_resolve_ref", platform::testing::reply_error("remote_pending:g1"));
  // A bare grant carries no record, unlike the poll with data in the first test, so the request
  // has to be sent again to fetch the value.
  script_->add("cli_remote_poll", platform::testing::reply_error("remote_granted"));
  script_->add("cli_resolve_ref", platform::testing::reply_data(resolved));
  EXPECT_TRUE(call(resolve_));
  // Unlocked here meanwhile, but parked again: the same wake id goes on.
  script_->add("cli_resolve_ref", platform::testing::reply_error("remote_pending:u1"));
  script_->add("get_status", platform::testing::reply_data(unlocked));
  script_->add("cli_resolve_ref", platform::testing::reply_error("remote_pending:new"));
  script_->add("cli_remote_poll", platform::testing::reply_error("remote_expired"));
  EXPECT_EQ(call(resolve_).error(), "remote_expired");
  // The second parking came with the id "new", yet the last poll still used "u1": the wait follows
  // the request the user was first shown.
  EXPECT_EQ(polled_wake_ids().back(), "u1");
  // An access request granted on the phone is not sent a second time: the
  // user has still to pick the items.
  ipc::AccessNeedIn need;
  need.host = "db";
  const ipc::CliRequest access = ipc::AiRequestAccess{{need}, std::nullopt};
  script_->add("ai_request_access", platform::testing::reply_error("remote_pending:a1"));
  script_->add("cli_remote_poll", platform::testing::reply_error("remote_granted"));
  // The caller gets an error that tells it to ask again, and the count below shows that the
  // request went out once.
  EXPECT_EQ(call<ipc::AccessReply>(access).error(), "remote_granted_retry");
  EXPECT_EQ(count("ai_request_access"), 1u);
  // Unlocked here meanwhile: sent again, it is asked on this computer and
  // its answer comes back to the same call.
  script_->add("ai_request_access", platform::testing::reply_error("remote_pending:a2:again"));
  script_->add("get_status", platform::testing::reply_data(unlocked));
  script_->add("ai_request_access", platform::testing::reply_data(waiting_access));
  auto asked = call<ipc::AccessReply>(access);
  ASSERT_TRUE(asked) << asked.error();
  EXPECT_EQ(asked->status, "waiting");
  // One request from the call that was granted, and two from this one: the first was parked, the
  // second sent after the unlock.
  EXPECT_EQ(count("ai_request_access"), 3u);
}

// An error that is neither a locked vault nor a pending remote request starts no wait and opens no
// window.
TEST_F(Waiting, OtherErrorsComeBackUnchanged) {
  script_->add("cli_resolve_ref", platform::testing::reply_error("not_found: no such item"));
  EXPECT_EQ(call(resolve_).error(), "not_found: no such item");
  EXPECT_TRUE(links_.empty());
}

}  // namespace wait_test
