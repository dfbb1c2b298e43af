// One request from its bytes to its reply, run in-process or handed in as
// a socket request, with a dispatcher that records what it was given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "safecore/native_socket/envelope.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/native_socket/reply.hpp"
#include "safecore/session/caller.hpp"

namespace native_socket_request_test {

namespace native = safecore::native_socket;

namespace socket_requests = safecore::socket_requests;

struct Observed {
  native::DispatchCall call;
  std::optional<socket_requests::CallerContext> caller;
  safecore::session::CallerIdentity thread_caller;
  safecore::socket_requests::RequestLanguage language = safecore::socket_requests::RequestLanguage::unset;
};

class Recorder {
 public:
  native::Dispatcher dispatcher() {
    return [this](const native::DispatchCall& call) {
      seen.push_back({call, safecore::socket_requests::current_caller(), safecore::session::thread_caller(),
                      safecore::socket_requests::request_language()});
      return native::dispatch_request(call);
    };
  }
  std::vector<Observed> seen;
};

void expect_thread_state_cleared() {
  EXPECT_FALSE(safecore::socket_requests::current_caller());
  EXPECT_FALSE(safecore::socket_requests::current_connection_peer());
  EXPECT_EQ(safecore::session::thread_caller().name, std::nullopt);
  EXPECT_FALSE(safecore::session::thread_caller().verified);
  EXPECT_EQ(safecore::socket_requests::request_language(), safecore::socket_requests::RequestLanguage::unset);
}

TEST(NativeSocketRequest, CallerOfAnInProcessRequest) {
  struct Case {
    const char* what;
    std::string request;
    std::optional<std::string_view> peer;
    bool as_ai;
    std::optional<std::string> name;
    std::optional<std::string> dispatcher_client;
    bool verified;
  };
  const Case cases[] = {
      {"mcp id alone", R"({"id":"mcp","type":"get_status"})", std::nullopt, true, "AI", std::nullopt, false},
      {"mcp id and a client", R"({"id":"mcp","client":"claude","type":"get_status"})", std::nullopt, true, "claude",
       "claude", false},
      {"_peer and client", R"({"_peer":"P","client":"C","type":"get_status"})", std::nullopt, true, "P", "C", true},
      {"_peer alone", R"({"_peer":"P","type":"get_status"})", std::nullopt, true, "P", "P", true},
      {"a client that is no AI", R"({"id":"cli","client":"C","type":"get_status"})", std::nullopt, false, std::nullopt,
       "C", false},
      {"the replayer's peer over _peer", R"({"_peer":"P","client":"C","type":"get_status"})", "Q", true, "Q", "C",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    const auto reply = native::dispatch_in_process(c.request, c.peer, {}, recorder.dispatcher());
    EXPECT_NE(reply.view().find(c.as_ai ? R"("as_ai":true)" : R"("as_ai":false)"), std::string::npos) << reply.view();
    ASSERT_EQ(recorder.seen.size(), 1u);
    const Observed& seen = recorder.seen[0];
    EXPECT_EQ(seen.call.as_ai, c.as_ai);
    EXPECT_EQ(seen.call.client, c.dispatcher_client);
    EXPECT_EQ(seen.thread_caller.name, c.name);
    EXPECT_EQ(seen.thread_caller.verified, c.verified);
    ASSERT_EQ(seen.caller.has_value(), c.name.has_value());
    if (seen.caller) {
      EXPECT_EQ(seen.caller->name, *c.name);
      EXPECT_EQ(seen.caller->verified, c.verified);
      EXPECT_TRUE(seen.caller->in_process);
      EXPECT_EQ(seen.caller->request.view(), c.request) << "kept exactly as received";
    }
    expect_thread_state_cleared();
  }
}

TEST(NativeSocketRequest, InProcessContextReachesOnlyItsOwnRequest) {
  // 70 characters, the 64th of them Chinese: the project is cut by characters, not bytes.
  const std::string project = std::string(63, 'p') + "项目" + std::string(5, 'q');
  const std::string request = R"({"id":"mcp","lang":"zh","project":")" + project + R"(","type":"get_status"})";
  safecore::socket_requests::PriorDecision decision{.kind = 0, .value = {1, 2, 3}};
  Recorder recorder;
  native::dispatch_in_process(request, std::nullopt, {"entry-7", decision}, recorder.dispatcher());
  native::dispatch_in_process(request, std::nullopt, {}, recorder.dispatcher());

  ASSERT_EQ(recorder.seen.size(), 2u);
  const auto& first = *recorder.seen[0].caller;
  EXPECT_EQ(first.inbox_entry_id, "entry-7");
  EXPECT_EQ(first.prior_decision, decision);
  EXPECT_EQ(first.project, std::string(63, 'p') + "项");
  EXPECT_EQ(recorder.seen[0].language, safecore::socket_requests::RequestLanguage::chinese);
  const auto& second = *recorder.seen[1].caller;
  EXPECT_EQ(second.inbox_entry_id, std::nullopt);
  EXPECT_EQ(second.prior_decision.kind, safecore::socket_requests::PriorDecision::none);
  expect_thread_state_cleared();
}

TEST(NativeSocketRequest, EveryRequestGetsExactlyOneReply) {
  struct Case {
    const char* what;
    native::Dispatcher dispatch;
    std::string reply;
  };
  const Case cases[] = {
      {"the dispatcher throws",
       [](const native::DispatchCall&) -> base::SecretString { throw std::runtime_error("operation failed"); },
       R"({"id":"x","ok":false,"error":"internal_error: the request could not be carried out"})"},
      {"the dispatcher answers nothing", [](const native::DispatchCall&) { return base::SecretString(); },
       R"({"id":"x","ok":false,"error":"reply_failed: the reply could not be written"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(native::dispatch_in_process(R"({"id":"x","client":"C","_peer":"P","type":"get_status"})", std::nullopt,
                                          {}, c.dispatch)
                  .view(),
              c.reply);
    expect_thread_state_cleared();
  }
}

TEST(NativeSocketRequest, APoisonedTokenLockStillAnswers) {
  native::NativeSocketState state;
  ASSERT_TRUE(state.set_caller_token(base::SecretString(std::string(64, 'a'))));
  try {
    auto held = state.caller_token_lock().lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  const platform::ProcessIdentity peer = platform::read_process_identity(::getpid(), ::geteuid());
  const std::string request = R"({"id":"cli","token":")" + std::string(64, 'a') + R"(","type":"get_status"})";
  EXPECT_EQ(native::handle_socket_request(request, state, peer).view(),
            R"({"id":"cli","ok":false,"error":"cli_token mutex poisoned"})");
}

TEST(NativeSocketRequest, WithoutMemberDropsOnlyTheTopLevelKey) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"_peer":"P","a":1})", R"({"a":1})"},
      {R"({"a":1,"_peer":"P"})", R"({"a":1})"},
      {R"({ "a" : 1 , "_peer" : {"x":[1,"]"]} ,	"b":"c" })", R"({"a" : 1,"b":"c"})"},
      {R"({"_peer":"P"})", "{}"},
      {R"({"\u005fpeer":"P","a":1})", R"({"a":1})"},
      {R"({"a":{"_peer":"P"}})", R"({"a":{"_peer":"P"}})"},
      {R"({ "a" : 1 })", R"({ "a" : 1 })"},
  };
  for (const auto& c : cases) EXPECT_EQ(native::without_member(c.text, "_peer").view(), c.expected) << c.text;
}

TEST(NativeSocketRequest, AReplyThatWouldNotBeUtf8BecomesAnErrorReply) {
  const auto success =
      native::write_success_reply("id", [](base::json::Writer& writer) { writer.string("bad \xff byte"); });
  EXPECT_EQ(success.view(), R"({"id":"id","ok":false,"error":"reply_failed: the reply could not be written"})");
  EXPECT_EQ(native::write_error_reply(std::nullopt, "bad \xc3 text").view(),
            R"({"ok":false,"error":"reply_failed: the reply could not be written"})");
}

}  // namespace native_socket_request_test
