// Confirmations and pending fills: the registry on its own and with a client
// blocked on it over the real socket, the dialog texts, and the fill queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "generated/safecore/api/native/functions.hpp"
#include "platform/tests/framed_process.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/native_socket/browser_caller.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/pipe_dispatch_support.hpp"

namespace pipe_confirm_fill_test {

using nlohmann::json;
using namespace std::chrono_literals;
namespace confirm = safecore::cli_confirm;
namespace api = safecore::api::native;

// Waits (briefly, by short polls) until `done` holds; `done` may take
// something, so it is not asked again once it held.
template <class Done>
bool soon(Done done) {
  // Polls up to 3000 times, 1 ms apart, so a condition that does not hold costs at least three
  // seconds before the result is false. Callers wrap the call in an assertion or an if, which
  // turns that false into a test failure.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// request_confirmation blocks its caller until the answer comes, so each request gets a thread of
// its own while the test thread plays the UI. Waiting for a count of 1 before starting the second
// thread fixes the order, so "create" gets id 1 and "delete" gets id 2.
TEST(ConfirmRegistry, IdsCountFromOneAndTheUiSeesThemInOrder) {
  base::testing::TestClock clock;
  confirm::ConfirmRegistry registry(clock);
  // Sized before the threads start, so each thread writes its own element and the vector does not
  // move under them. The elements are read only after both joins.
  std::vector<std::expected<confirm::ConfirmAnswer, std::string>> answers(2);
  std::thread first([&] { answers[0] = registry.request_confirmation("create", "one"); });
  ASSERT_TRUE(soon([&] { return registry.pending_count() == 1; }));
  std::thread second([&] { answers[1] = registry.request_confirmation("delete", "two"); });
  ASSERT_TRUE(soon([&] { return registry.pending_count() == 2; }));

  // poll hands over one request per call, oldest first. Two were registered, so the third call
  // below comes back empty although neither has been answered.
  const auto a = registry.poll();
  const auto b = registry.poll();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, 1u);
  EXPECT_EQ(a->action, "create");
  EXPECT_EQ(b->id, 2u);
  EXPECT_FALSE(registry.poll());
  EXPECT_TRUE(registry.waiting(1)) << "shown, not yet answered";

  // The answers differ in the approved flag but both ask to be remembered: {false, true} comes
  // back to the requester as {false, false}, while {true, true} arrives unchanged.
  registry.resolve(1, false, true);
  registry.resolve(2, true, true);
  registry.resolve(99, true, false);  // never issued: ignored
  first.join();
  second.join();
  EXPECT_EQ(answers[0], (confirm::ConfirmAnswer{false, false})) << "a refusal is never remembered";
  EXPECT_EQ(answers[1], (confirm::ConfirmAnswer{true, true}));
  EXPECT_FALSE(registry.waiting(1));
  registry.resolve(1, true, false);  // after it finished: ignored
  EXPECT_EQ(registry.pending_count(), 0u);
}

// The text shown for a request is looked up in the registry by id, before and after poll has
// handed it out. Once the request is answered and its thread has returned, the lookup is empty
// again.
TEST(ConfirmRegistry, TheRequesterIsNamedByTheRegistryForAWaitingIdOnly) {
  base::testing::TestClock clock;
  confirm::ConfirmRegistry registry(clock);
  std::thread blocked([&] { (void)registry.request_confirmation("fill", "agent wants github"); });
  ASSERT_TRUE(soon([&] { return registry.pending_count() == 1; }));
  // The result is dereferenced unchecked because the count of 1 above shows that id 1 is
  // registered, and nothing has answered it yet.
  EXPECT_EQ(registry.waiting_request(1)->detail, "agent wants github");
  ASSERT_TRUE(registry.poll());
  EXPECT_EQ(registry.waiting_request(1)->detail, "agent wants github") << "still named once shown";
  EXPECT_FALSE(registry.waiting_request(2)) << "an id from a link that nobody registered";
  registry.resolve(1, true, false);
  blocked.join();
  EXPECT_FALSE(registry.waiting_request(1));
}

// The poisoned registry must return its error at once: the request is made on the test's own
// thread, and nobody else could answer it. poll and waiting carry no error text, so there a
// poisoned registry looks like an empty one.
TEST(ConfirmRegistry, APoisonedRegistryRefusesEverything) {
  base::testing::TestClock clock;
  confirm::ConfirmRegistry registry(clock);
  registry.poison_for_testing();
  EXPECT_EQ(registry.request_confirmation("create", "x").error(), "confirm registry poisoned");
  EXPECT_FALSE(registry.poll());
  EXPECT_FALSE(registry.waiting(1));
}

// In a summary the first line is the heading and each later line is a label, a tab and a value.
// Tabs and line feeds therefore separate the parts, and one inside a value would look like a new
// column or row: "two\nlines" becomes "two lines". The empty "notes" value loses its whole line.
TEST(ConfirmTexts, SummaryFlattensTabsAndLineFeedsAndSkipsEmptyValues) {
  const confirm::SummaryLine lines[] = {{"title", "two\nlines"}, {"notes", ""}, {"url", "https://a"}};
  EXPECT_EQ(confirm::format_summary("Create\titem", lines), "Create item\ntitle\ttwo lines\nurl\thttps://a");
  // Without lines the heading stands alone, with no line feed after it.
  EXPECT_EQ(confirm::format_summary("only", {}), "only");
}

// Labels are matched by exact, case-sensitive name: "url" is translated, while "URL" and "API Key"
// come back as they are in both languages, and so does an empty name.
TEST(ConfirmTexts, FieldLabelsFollowTheLanguage) {
  safecore::l10n::ReplyLanguage language;
  struct Case {
    const char* field;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {{"url", "website", "网址"}, {"totp", "verification code", "验证码"},
                        {"title", "title", "标题"}, {"API Key", "API Key", "API Key"},
                        {"URL", "URL", "URL"},      {"", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // One language object is switched back and forth for each case, so a label has to follow the
    // current setting and not the one from an earlier call.
    language.set_chinese(false);
    EXPECT_EQ(confirm::field_label(language, c.field), c.english);
    language.set_chinese(true);
    EXPECT_EQ(confirm::field_label(language, c.field), c.chinese);
  }
}

class PipeConfirm : public safecore::test::DispatchFixture {
 protected:
  // The base SetUp is empty, so leaving out the call to it loses nothing.
  void SetUp() override { set_unlocked(true); }
  // A client on its own thread, blocked until its confirmation is answered.
  std::thread send_create(std::string& reply) {
    client();  // connect on this thread, so the server is up before the client thread runs
    // The thread writes to the caller's string, so that string must outlive the thread and may be
    // read only after the join.
    return std::thread([this, &reply] { reply = ask(R"({"type":"cli_create","title":"t"})"); });
  }
};

// Turns an answer into the text that on_create returns, which the recording operations put into
// the reply as data.op. An approval with remember gives "approved+remember"; an error passes
// through and becomes the reply's error.
std::expected<std::string, std::string> answer_text(std::expected<confirm::ConfirmAnswer, std::string> answer) {
  if (!answer) return std::unexpected(answer.error());
  return std::string(answer->approved ? "approved" : "declined") + (answer->remember ? "+remember" : "");
}

// The request runs from the client thread through the server into on_create, which blocks in the
// process-wide registry. The test thread answers through the same native API calls that a UI has:
// poll, check that it waits, resolve. Only then does the reply travel back to the client.
TEST_F(PipeConfirm, ABlockedClientIsReleasedByTheUisAnswer) {
  operations_.on_create = [] { return answer_text(confirm::request_confirmation("create", "New item\ntitle\tt")); };
  struct Case {
    bool approved;
    std::optional<bool> remember;  // none: answered without the remember choice
    const char* data;
  };
  // The last case refuses with remember set and still expects plain "declined", as the registry
  // drops the choice on a refusal.
  const Case cases[] = {{true, std::nullopt, "approved"}, {true, true, "approved+remember"}, {false, true, "declined"}};
  for (const Case& c : cases) {
    std::string reply;
    std::thread blocked = send_create(reply);
    std::optional<api::CliConfirmRequest> shown;
    // The poll takes the request out of the queue, so its result is stored inside the condition.
    // If none appears, the thread is joined before FAIL returns, because destroying a joinable
    // std::thread ends the process.
    if (!soon([&] { return (shown = api::poll_pending_cli_confirm()).has_value(); })) {
      blocked.join();
      FAIL() << "no confirmation registered; the client got " << reply;
    }
    EXPECT_EQ(shown->op, "create");
    EXPECT_EQ(shown->details, "New item\ntitle\tt");
    // The id comes from the polled request and not from a constant, because the registry is shared
    // by the whole process and its ids go on counting from case to case.
    EXPECT_TRUE(api::cli_confirm_waiting(shown->id));
    if (c.remember)
      api::resolve_cli_confirm_remember(shown->id, c.approved, *c.remember);
    else
      api::resolve_cli_confirm(shown->id, c.approved);
    blocked.join();
    EXPECT_EQ(json::parse(reply)["data"]["op"], c.data);
    EXPECT_FALSE(api::cli_confirm_waiting(shown->id));
  }
  // Each case must leave the shared queue empty, or a later test would poll a request that is not
  // its own.
  EXPECT_FALSE(api::poll_pending_cli_confirm());
}

// A client that died while its card was up: the card goes (the request no
// longer waits) and an answer given after does nothing. One that only
// stopped sending still gets its answer.
TEST_F(PipeConfirm, AClientThatHangsUpEndsItsWaitAndALateAnswerDoesNothing) {
  // Counts the approvals that reached the operation. It is atomic because on_create runs on a
  // server thread while the test thread reads it.
  std::atomic<int> carried_out{0};
  operations_.on_create = [&] {
    auto answer = confirm::request_confirmation("create", "New item\ntitle\tt");
    if (answer && answer->approved) ++carried_out;
    return answer_text(answer);
  };
  for (const bool hang_up : {true, false}) {
    SCOPED_TRACE(hang_up ? "hung up" : "stopped sending");
    std::string reply;
    std::thread blocked = send_create(reply);
    std::optional<api::CliConfirmRequest> shown;
    // As above, the polled request is kept inside the condition, and the thread is joined before
    // the test gives up.
    if (!soon([&] { return (shown = api::poll_pending_cli_confirm()).has_value(); })) {
      blocked.join();
      FAIL() << "no confirmation registered; the client got " << reply;
    }
    if (hang_up) {
      client().hang_up();
      EXPECT_TRUE(soon([&] { return !api::cli_confirm_waiting(shown->id); })) << "the card stays up";
    } else {
      const std::uint64_t checks = confirm::confirm_registry().deadline_checks();
      client().close_writing();
      // Two more turns of the wait: the second began after the close and looked at the connection.
      ASSERT_TRUE(soon([&] { return confirm::confirm_registry().deadline_checks() >= checks + 2; }));
      EXPECT_TRUE(api::cli_confirm_waiting(shown->id));
    }
    // The same approval is sent in both passes. After a hang-up the wait has already ended, so it
    // has no effect; after a mere end of sending it releases the request.
    api::resolve_cli_confirm(shown->id, true);
    blocked.join();
    // The counter is not reset between passes: it is still 0 after the hang-up and reaches 1 in
    // the second pass.
    EXPECT_EQ(carried_out, hang_up ? 0 : 1);
    if (!hang_up) EXPECT_EQ(json::parse(reply)["data"]["op"], "approved");
    // The connection of this pass is closed or half closed, so the next pass needs a fresh one.
    reconnect();
  }
}

// The deadline is reached by moving the test clock, 119 s and then 1 s, so nobody waits for two
// real minutes. The requester must still be waiting at 119 s and be released at 120 s.
TEST_F(PipeConfirm, NoAnswerTimesOutAfter120SecondsOnTheClock) {
  // A registry of its own on the fixture's clock, because that is the clock this test can move.
  // on_create calls it directly and the process-wide one is not involved.
  confirm::ConfirmRegistry registry(clock_);
  operations_.on_create = [&] { return answer_text(registry.request_confirmation("create", "x")); };
  std::string reply;
  std::thread blocked = send_create(reply);
  ASSERT_TRUE(soon([&] { return registry.pending_count() == 1; }));
  clock_.advance(119s);
  // The second clock read after this one began after the move, so it saw 119 s.
  const std::uint64_t checks = registry.deadline_checks();
  ASSERT_TRUE(soon([&] { return registry.deadline_checks() >= checks + 2; }));
  EXPECT_TRUE(registry.waiting(1)) << "not before its deadline";
  clock_.advance(1s);
  // Real time is measured from the moment the test clock passes the deadline. The blocked thread
  // has to notice the jump and finish within 700 ms, which fails if it sleeps through a long real
  // wait.
  const base::BootTime advanced = base::system_clock().boot_now();
  blocked.join();
  EXPECT_LT(base::system_clock().boot_now().since_boot - advanced.since_boot, 700ms);
  EXPECT_EQ(json::parse(reply)["error"], "桌面确认超时(未在 Orbalen 中及时批准此操作)");
  EXPECT_EQ(registry.pending_count(), 0u) << "never polled, still removed";
  EXPECT_FALSE(registry.waiting(1));
}

// Builds the fill requests as JSON text and sends them over the socket, so host parsing, matching
// and replies are tested together. The queue behind them is the fixture's fills_, which some tests
// also inspect directly.
class PipeFills : public safecore::test::DispatchFixture {
 protected:
  json enqueue(std::string_view item, std::string_view url, std::optional<std::string> field = std::nullopt) {
    // Doubled braces are fmt's escape for one brace. The object stays open here so that a field
    // can be appended, and the closing brace is added when it is sent. Values are inserted without
    // JSON escaping, so they must not hold quotes or backslashes.
    std::string request = fmt::format(R"({{"type":"enqueue_pending_fill","item_id":"{}","url":"{}")", item, url);
    if (field) request += fmt::format(R"(,"field":"{}")", *field);
    return json::parse(ask(request + "}"));
  }
  json take(std::string_view host) {
    return json::parse(ask(fmt::format(R"({{"type":"get_pending_fill","host":"{}"}})", host)));
  }
};

TEST_F(PipeFills, AFillIsTakenOnceBySameSiteOnly) {
  const json queued = enqueue("item-1", "https://Login.Example.com/path", "totp");
  EXPECT_EQ(queued["data"]["host"], "login.example.com");
  EXPECT_EQ(queued["data"]["expires_at_ms"].get<std::int64_t>(), clock_.unix_ms() + 60000);
  // A host without a match gets a successful reply with null values, and the entry stays queued,
  // as the next line shows.
  EXPECT_EQ(take("other.test")["data"], (json{{"item_id", nullptr}, {"field", nullptr}, {"ai", false}}));
  // The field was queued as "totp", which is neither "username" nor "password", so it comes back
  // as "all".
  EXPECT_EQ(take("WWW.EXAMPLE.COM")["data"], (json{{"item_id", "item-1"}, {"field", "all"}, {"ai", false}}));
  EXPECT_EQ(take("login.example.com")["data"]["item_id"], nullptr) << "taken once";
}

// An entry is identified by item and host together. The second call replaces the first, "username"
// giving way to "password", while b.example gets its own entry, so three calls leave two. Names
// are case-sensitive: "Username" is not recognised and becomes "all".
TEST_F(PipeFills, FieldsKeepOnlyTheirTwoNamesAndAReplacementKeepsOneEntry) {
  enqueue("item-1", "a.example", "username");
  enqueue("item-1", "a.example", "password");
  enqueue("item-1", "b.example", "Username");
  const auto entries = fills_.entries().value();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].host, "a.example");
  EXPECT_EQ(entries[0].field, "password");
  EXPECT_EQ(entries[1].field, "all");
  EXPECT_EQ(safecore::native_socket::fill_field_name(std::nullopt), "all");
}

TEST_F(PipeFills, AnUntakenFillIsGoneAfterSixtySeconds) {
  enqueue("item-1", "a.example");
  // One second short of the limit a sweep keeps the entry; at exactly 60 s it goes.
  clock_.advance(59s);
  fills_.sweep();
  EXPECT_EQ(fills_.entries()->size(), 1u);
  clock_.advance(1s);
  fills_.sweep();
  EXPECT_TRUE(fills_.entries()->empty());
  enqueue("item-2", "a.example");
  // No sweep runs here, so taking must check the deadline itself and not rely on an earlier
  // clean-up.
  clock_.advance(60s);
  EXPECT_EQ(take("a.example")["data"]["item_id"], nullptr) << "expired at its deadline";
}

// An exception that leaves while the guard is held poisons the queue. Later requests must get that
// as an error reply, and requests that do not touch the queue must still succeed on the same
// connection.
TEST_F(PipeFills, APoisonedQueueStillAnswersEveryRequest) {
  try {
    auto held = fills_.guarded().lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(take("a.example"), (json{{"ok", false}, {"error", "pending_fills mutex poisoned"}}));
  EXPECT_EQ(enqueue("i", "a.example")["error"], "pending_fills mutex poisoned");
  EXPECT_TRUE(json::parse(ask(R"({"type":"get_status"})"))["ok"]) << "the connection still serves";
}

TEST_F(PipeFills, AnAiFillForABareSiteIsQueuedForThatHost) {
  // The process's queue, as the AI fill operation uses it.
  const auto host = safecore::native_socket::queue_fill_for_origin("item-9", "example");
  ASSERT_EQ(host, "example");
  auto& queue = safecore::native_socket::pipe_state().fills;
  // There are two layers: value() unwraps a possible queue failure, and the optional inside tells
  // whether an entry matched the host.
  auto taken = queue.take_for_host("example").value();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->field, "all");
  EXPECT_TRUE(taken->ai);
}

// Fills three process-wide stores, the timed grants, the temporary grants and the clipboard value
// for the popup, and expects one lock_all to empty them.
TEST(PipeLock, LockingClearsTheGrantsAndThePopupValue) {
  auto& state = safecore::native_socket::pipe_state();
  const base::Uuid item = base::parse_uuid("0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718").value();
  ASSERT_TRUE(state.timed_grants.grant(item, "dev", 600));
  state.temp_grants.add(safecore::socket_requests::TempGrant{"agent", item, 1, false});
  // The copy is made on another thread and joined before the lock, so the value was handed over
  // first and lock_all is what removes it.
  std::thread copier([&] { (void)state.popup.put_clipboard({base::SecretString("pw"), "password"}, 1ms); });
  copier.join();
  safecore::session::CoreState core;
  ASSERT_TRUE(safecore::session::lock_all(core));
  EXPECT_TRUE(state.timed_grants.entries()->empty());
  EXPECT_TRUE(state.temp_grants.entries().empty());
  EXPECT_FALSE(state.popup.take_clipboard());
}

// Runs the process-wide server with two plain clients and one real host process. Lock events must
// reach the plain clients, and the question about the active tab must be answered by the host
// alone.
TEST(PipeEvents, LockChangesAndTheTabQuestionReachConnectedClients) {
  safecore::test::TempDir dir;
  safecore::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());
  safecore::test::ScopedEnv data("ORBALEN_DATA_DIR", (dir / "data").c_str());
  // The tab is reported by the extension through our host (linked beside
  // this test program, as it is installed beside the desktop program),
  // started by a browser, for an extension the user allowed.
  const std::string extension = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
  std::filesystem::create_directories(dir / "profile");
  // The same resolved path goes into the allow list and onto the browser's command line, so both
  // name the profile alike.
  const std::string profile = std::filesystem::weakly_canonical(dir / "profile").string();
  ASSERT_TRUE(safecore::native_socket::extension_allow_list().allow({"Chromium", extension, profile}, 1));
  // A copy of the shell under the name chromium plays the browser: the host's parent process then
  // runs from a file with that name.
  const std::filesystem::path browser = dir / "chromium";
  std::filesystem::copy_file(std::filesystem::canonical("/bin/sh"), browser);
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  ASSERT_TRUE(api::start_native_socket());
  auto& state = safecore::native_socket::pipe_state();
  // The endpoint is copied while server_mutex is held, and the lock is released before any client
  // talks to the server.
  const auto endpoint = [&] {
    const safecore::lock::MutexLock hold(state.server_mutex);
    return state.server->endpoint();
  }();
  const std::string token = safecore::test::read_text(endpoint.token);
  safecore::test::SocketClient first(endpoint.socket);
  safecore::test::SocketClient second(endpoint.socket);
  // Both connections must be counted before an event is pushed, because one that is not yet
  // registered would miss it and its read would find nothing.
  ASSERT_TRUE(soon([&] { return state.socket->client_count() == 2; }));
  // The browser holds a file of its profile open, as a browser does.
  std::ofstream(std::filesystem::path(profile) / "Local State") << "{}";
  // The shell opens Local State on descriptor 9 and starts the host, $0, with the extension
  // origin, $1. The profile option is not used by the script but stands on the browser's command
  // line. The trailing exit keeps the shell alive as the host's parent instead of letting it
  // replace itself with its last command.
  platform::testing::FramedProcess host(
      browser.string(), {"-c", "exec 9<'" + profile + "/Local State'; \"$0\" \"$1\"; exit $?", ORBALEN_NATIVE_HOST_PATH,
                         extension, "--user-data-dir=" + profile});
  ASSERT_TRUE(soon([&] { return state.socket->client_count() == 3; }));

  api::push_lock_state(false);
  const std::string locked = R"({"event":"vault_locked","id":null,"ok":true,"type":"event"})";
  EXPECT_EQ(first.read_frame(), locked);
  EXPECT_EQ(second.read_frame(), locked);
  api::push_lock_state(true);
  EXPECT_EQ(json::parse(first.read_frame().value())["event"], "vault_unlocked");

  // With a limit of 0 the call returns at once, but the question is still sent. Its frame is read
  // and dropped next, so that it is not taken for the question that follows.
  EXPECT_EQ(api::request_active_tab_origin(std::nullopt, 0), std::nullopt) << "no report: one check, none";
  (void)first.read_frame();
  std::optional<std::string> origin;
  // This call blocks for up to 5 s until a report arrives, so it needs its own thread. origin is
  // read only after the join.
  std::thread ui([&] { origin = api::request_active_tab_origin("chrome", 5000); });
  const json question = json::parse(first.read_frame().value());
  EXPECT_EQ(question["event"], "request_active_tab");
  EXPECT_EQ(question["browser"], "chrome");
  // A client that merely holds the token may not answer it.
  EXPECT_TRUE(json::parse(first
                              .request(safecore::test::with_token(
                                  token, R"({"type":"report_active_tab","origin":"https://evil.example/"})"))
                              .value())["error"]
                  .get<std::string>()
                  .starts_with("forbidden: "));
  ASSERT_TRUE(host.send(R"({"type":"report_active_tab","origin":"https://tab.example/x?q"})"));
  std::optional<std::string> accepted;
  // The host passes events on as well, so frames of type "event" are skipped until the reply to
  // the report turns up. A closed host ends the loop with an empty value.
  do accepted = host.receive();
  while (accepted && json::parse(*accepted).value("type", "") == "event");
  ui.join();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(json::parse(*accepted)["data"]["accepted"], true);
  EXPECT_EQ(origin, "https://tab.example");
  ASSERT_TRUE(api::stop_native_socket());
}

}  // namespace pipe_confirm_fill_test
