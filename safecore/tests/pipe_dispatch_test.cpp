// The dispatcher over the real socket with a real client: every request type
// reaches its operation (a double) under its lock and caller rule, and the
// requests the dispatcher answers itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/tests/pipe_dispatch_support.hpp"

namespace pipe_dispatch_test {

using nlohmann::json;

// Drives two tests: unlocked, each request has to succeed and reach `op` first; locked, the rows
// with needs_unlocked have to be refused. Only the first call is compared, so a request that runs
// several operations names the one at its head, as webauthn_create does with webauthn_rp_origin.
// An `op` of nullptr means that no operation may run at all.
struct Row {
  const char* request;
  const char* op;          // the first operation reached, unlocked, from the right caller
  bool needs_unlocked;     // locked: "vault_locked" and no operation
  bool ai_caller = false;  // the right caller is an AI client
};

// One row per request type, in the order of the types.
const std::vector<Row> rows = {
    {R"({"type":"get_status"})", nullptr, false},
    {R"({"type":"get_candidates","host":"example.com"})", "get_candidates", true},
    {R"({"type":"popup_list"})", "popup_list", true},
    {R"({"type":"popup_item","item_id":"x"})", "popup_item", true},
    {R"({"type":"popup_reveal","item_id":"x","field":"password"})", "popup_reveal", true},
    {R"({"type":"popup_copy","item_id":"x","field":"password"})", "popup_copy", true},
    {R"({"type":"popup_lock"})", nullptr, false},
    {R"({"type":"popup_unlock"})", nullptr, false},
    {R"({"type":"popup_open_item","item_id":"0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718"})", nullptr, false},
    {R"({"type":"fetch_credentials","item_id":"x","origin":"https://a.example"})", "fetch_credentials", true},
    {R"({"type":"cli_list"})", "cli_list", true},
    {R"({"type":"cli_get","selector":"github"})", "cli_get:github", true},
    {R"({"type":"cli_remote_poll","wake_id":"w1"})", "answer_for_request:w1", false},
    {R"({"type":"cli_search","query":"git"})", "cli_search", true},
    {R"({"type":"ai_fill_login","selector":"github"})", "ai_fill_login:github:open", true},
    {R"({"type":"ai_fill_app","selector":"github","field":"password"})", "resolve_item_selector:github", true, true},
    {R"({"type":"cli_resolve_ref","reference":"op://a/b"})", "cli_resolve_ref", true},
    {R"({"type":"cli_generate"})", "generate_password", false},
    {R"({"type":"agent_list_ssh_keys"})", "agent_list_ssh_keys", true},
    {R"({"type":"webauthn_create","rp_id":"a.example","user_handle_b64":"AA","exclude_credential_ids_b64":[]})",
     "webauthn_rp_origin", true},
    {R"({"type":"webauthn_get","rp_id":"a.example","client_data_json_b64":"e30","allow_credential_ids_b64":[]})",
     "webauthn_rp_origin", true},
    {R"({"type":"save_credential","host":"a","title":"t","password":"p","url":"https://a"})", "save_credential", true},
    {R"({"type":"update_credential","item_id":"x","origin":"https://a","password":"p"})", "update_credential", true},
    {R"({"type":"get_totp_code","item_id":"x","origin":"https://a"})", "get_totp_code", true},
    {R"({"type":"cli_create","title":"t"})", "cli_create", true},
    {R"({"type":"cli_update","selector":"s","field":"f","value":"v"})", "cli_update", true},
    {R"({"type":"cli_delete","selector":"s"})", "cli_delete", true},
    {R"({"type":"project_list"})", "project_list", true},
    {R"({"type":"project_get","name":"p","stage":"dev"})", "project_get", true},
    {R"({"type":"project_set_var","name":"p","key":"K"})", "project_set_var", true},
    {R"({"type":"project_remove_var","name":"p","key":"K"})", "project_remove_var", true},
    {R"({"type":"project_set_env","name":"p","stage":"dev"})", "project_set_env", true},
    {R"({"type":"project_link","name":"p","stage":"dev","item":"i","label":"l"})", "project_link", true},
    {R"({"type":"project_unlink","name":"p","stage":"dev","item":"i"})", "project_unlink", true},
    {R"({"type":"project_capture","name":"p","stage":"dev","title":"t","body_json":"{}","label":"l"})",
     "project_capture", true},
    {R"({"type":"project_grant","name":"p","stage":"dev"})", "project_grant", true},
    {R"({"type":"ai_request_access","needs":[{"name":"db"}]})", "request_access", true, true},
    {R"({"type":"report_active_tab","origin":"https://a.example"})", nullptr, false},
    {R"({"type":"enqueue_pending_fill","item_id":"i","url":"https://a.example"})", nullptr, false},
    {R"({"type":"get_pending_fill","host":"a.example"})", nullptr, false},
    {R"({"type":"open_quick_access","origin":"https://a.example"})", "quick_access_link:https://a.example:false",
     false},
    {R"({"type":"cli_resolve_refs","references":["op://a/b","op://c/d"]})", "cli_resolve_ref", true},
};

// Runs the request table and the single rules against the dispatcher's own handling. The server
// starts with the first request, so a test body can still change what SetUp chose, as the grant
// test does with the routing.
class PipeDispatch : public safecore::test::DispatchFixture {
 protected:
  // The dispatcher alone: every request reaches its own rules.
  void SetUp() override {
    route_ai_requests(false);
    // The poll row of the table has to answer ok, and it does so only for a granted state whose
    // text parses as JSON; the other states give error replies.
    operations_.remote = {safecore::socket_requests::RemoteAnswer::State::granted, "{}"};
  }

  // Sends the row from the caller its type accepts, so a refusal can't come from a caller rule. A
  // reply that is not JSON makes parse throw, which fails the test.
  json reply_for(const Row& row) {
    const std::string text = row.ai_caller ? ask_as_ai(row.request) : ask(row.request);
    return json::parse(text);
  }
};

TEST_F(PipeDispatch, EveryTypeReachesItsOperationOnceUnlocked) {
  // A hand-kept count: a row that gets lost fails here instead of quietly shrinking what both
  // loops check. Change it together with the table.
  ASSERT_EQ(rows.size(), 42u);
  set_unlocked(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    operations_.clear();
    const json reply = reply_for(row);
    EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    const auto calls = operations_.calls();
    // Rows without an operation are answered by the dispatcher itself, so even one recorded call
    // is wrong. For the others the text must match in full, arguments included: ai_fill_login
    // without "open" has to arrive as "ai_fill_login:github:open".
    if (row.op == nullptr)
      EXPECT_TRUE(calls.empty());
    else
      EXPECT_TRUE(!calls.empty() && calls.front() == row.op) << (calls.empty() ? "(none)" : calls.front());
  }
}

// A batch of references is read as each alone, in order: one access-log
// entry each for an AI caller, and nothing after the first that fails.
TEST_F(PipeDispatch, ABatchOfReferencesIsReadOneByOneUpToTheFirstFailure) {
  set_unlocked(true);
  json reply = json::parse(ask_as_ai(R"({"type":"cli_resolve_refs","references":["op://a/b","op://c/d"]})"));
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  // Each read as the AI caller's own.
  EXPECT_EQ(reply["data"], json::parse(R"({"results":[{"op":"cli_resolve_ref [ai]"},{"op":"cli_resolve_ref [ai]"}]})"));
  ASSERT_EQ(operations_.logged.size(), 2u);
  for (const auto& entry : operations_.logged) EXPECT_EQ(entry.action, "read_ref");
  EXPECT_EQ(operations_.logged_writes, 1u) << "the request's entries are written together";

  operations_.clear();
  operations_.logged.clear();
  // The second reference fails, so the reply carries the one result before it and the error side
  // by side, and is still ok: a client has to look at "error" even when "ok" is true.
  reply =
      json::parse(ask(R"({"type":"cli_resolve_refs","references":["op://a/b","op://unknown/password","op://c/d"]})"));
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  EXPECT_EQ(reply["data"], json::parse(R"({"results":[{"op":"cli_resolve_ref"}],"error":"not_found: no such item"})"));
  const auto calls = operations_.calls();
  // Two, not one, because the failing read is recorded too. The text has no " [ai]", as a terminal
  // is asking.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "cli_resolve_ref"), 2) << "the third is never read";
  EXPECT_TRUE(operations_.logged.empty()) << "a terminal's reads are not in the AI log";
}

// The same table with the vault locked: rows that need it unlocked must answer exactly
// vault_locked, and the others must still succeed.
TEST_F(PipeDispatch, WhileLockedOnlyTheLockFreeTypesRun) {
  set_unlocked(false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    operations_.clear();
    const json reply = reply_for(row);
    const auto calls = operations_.calls();
    if (!row.needs_unlocked) {
      EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
      continue;
    }
    EXPECT_EQ(reply["error"], "vault_locked") << reply.dump();
    // The relying-party checks come before the lock test; nothing else runs.
    for (const auto& call : calls) EXPECT_TRUE(call.starts_with("webauthn_")) << call;
  }
}

// Which refusal a caller sees when several would apply depends on the type. agent_list_ssh_keys
// and ai_request_access test the caller first, so a locked vault doesn't hide that refusal;
// ai_fill_app and project_grant test the lock first and name the caller rule only once unlocked.
// The order is part of what clients see, so moving a check changes these replies.
TEST_F(PipeDispatch, CallerRulesInTheirOrderAgainstTheLockTest) {
  struct Case {
    const char* what;
    const char* request;
    bool ai;
    bool unlocked;
    const char* lang;  // nullptr: none
    std::string error;
  };
  const Case cases[] = {
      {"popup from AI while locked", R"({"type":"popup_lock"})", true, false, nullptr, "forbidden"},
      {"popup list from AI", R"({"type":"popup_list"})", true, true, nullptr, "forbidden"},
      {"ssh keys from AI while locked", R"({"type":"agent_list_ssh_keys"})", true, false, nullptr,
       "caller_not_trusted"},
      {"fill_app from a terminal while locked", R"({"type":"ai_fill_app","selector":"s","field":"f"})", false, false,
       nullptr, "vault_locked"},
      {"fill_app from a terminal", R"({"type":"ai_fill_app","selector":"s","field":"f"})", false, true, "en",
       "fill_app is for AI clients only"},
      {"fill_app from a terminal in Chinese", R"({"type":"ai_fill_app","selector":"s","field":"f"})", false, true, "zh",
       "fill_app 只给 AI 用"},
      {"request_access from a terminal while locked", R"({"type":"ai_request_access","needs":[]})", false, false, "en",
       "forbidden: this is for AI; in a terminal just run orbalen search"},
      {"project_grant from AI while locked", R"({"type":"project_grant","name":"p","stage":"s"})", true, false, nullptr,
       "vault_locked"},
      {"project_grant from AI", R"({"type":"project_grant","name":"p","stage":"s"})", true, true, "en",
       "forbidden: AI can't open a protected environment for itself; ask the user to do it in Orbalen or a terminal"},
      {"item link that is no UUID", R"({"type":"popup_open_item","item_id":"abc"})", false, false, nullptr,
       "invalid_item_id"},
      {"plain-http tab", R"({"type":"report_active_tab","origin":"http://a.example"})", false, false, nullptr,
       "origin_must_be_https"},
      {"tab that is no URL", R"({"type":"report_active_tab","origin":"not a url"})", false, false, nullptr,
       "origin_must_be_https"},
      {"fill without a host", R"({"type":"enqueue_pending_fill","item_id":"i","url":"https://"})", false, false,
       nullptr, "invalid_url"},
      {"relying party refused before the lock test",
       R"({"type":"webauthn_create","rp_id":"bad.example","user_handle_b64":"AA","exclude_credential_ids_b64":[]})",
       false, false, nullptr, "rp_id_mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_unlocked(c.unlocked);
    std::string request = c.request;
    // Puts the field right after the opening brace: {"type":"popup_list"} would become
    // {"lang":"en","type":"popup_list"}. It relies on each request text starting with the brace
    // and having at least one field after it.
    if (c.lang) request.insert(1, std::string(R"("lang":")") + c.lang + "\",");
    const json reply = json::parse(c.ai ? ask_as_ai(request) : ask(request));
    EXPECT_FALSE(reply["ok"].get<bool>());
    EXPECT_EQ(reply["error"], c.error);
  }
  // None of the refusals may have opened a link, above all the one for the item id that is no
  // UUID.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PipeDispatch, StatusTellsTheLockAndTheCaller) {
  set_unlocked(false);
  EXPECT_EQ(
      json::parse(ask_as_ai(R"({"type":"get_status"})"))["data"],
      (json{{"running", true}, {"unlocked", false}, {"protocol_version", 1}, {"as_ai", true}, {"quick_access", true}}));
  set_unlocked(true);
  EXPECT_EQ(json::parse(ask(R"({"type":"get_status"})"))["data"]["unlocked"], true);
}

// An option that is left out gets its default without touching the ones that are given.
// "digits":false changes only the fourth value, and the last case sets length 8, symbols off and
// exclude_ambiguous on while the other three stay true.
TEST_F(PipeDispatch, GenerateTakesEachDefaultOnItsOwn) {
  using Options = safecore::socket_requests::GenerateOptions;
  struct Case {
    const char* request;
    Options expected;
  };
  const Case cases[] = {
      {R"({"type":"cli_generate"})", Options{20, true, true, true, true, false}},
      {R"({"type":"cli_generate","digits":false})", Options{20, true, true, false, true, false}},
      {R"({"type":"cli_generate","length":8,"symbols":false,"exclude_ambiguous":true})",
       Options{8, true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const json reply = json::parse(ask(c.request));
    EXPECT_EQ(reply["data"], (json{{"password", "generated"}, {"entropy_bits", 64.0}}));
    EXPECT_EQ(operations_.last_generate, c.expected);
  }
  operations_.fail_with = "InvalidInput(\"length must be between 1 and 256\")";
  EXPECT_EQ(json::parse(ask(R"({"type":"cli_generate","length":0})"))["error"],
            "InvalidInput(\"length must be between 1 and 256\")");
}

// A refused option is a code the client words, never the error's debug form.
TEST_F(PipeDispatch, TheRealGeneratorRefusesOptionsByCode) {
  // The operations behind pipe_state() instead of the double, called directly with no socket
  // between. The double answers "generated" and would not judge the options.
  safecore::socket_requests::LocalOperations& real = safecore::native_socket::pipe_state().operations();
  auto generated = real.generate_password(safecore::socket_requests::GenerateOptions{});
  ASSERT_TRUE(generated) << generated.error();
  EXPECT_EQ(generated->password.view().size(), 20u);
  // A valid length with all four character kinds off, so the only thing left to refuse is the
  // missing kind.
  safecore::socket_requests::GenerateOptions none{20, false, false, false, false, false};
  EXPECT_EQ(real.generate_password(none).error(),
            "no_character_kind: at least one non-empty character category must be enabled");
  safecore::socket_requests::GenerateOptions too_long{300, true, true, true, true, false};
  EXPECT_EQ(real.generate_password(too_long).error(), "length_out_of_range: length must be between 1 and 256");
}

// The prefixes are not alike: get_candidates puts "list_failed:" with no space before the text,
// open_quick_access puts "open_quick_access_failed: " with one, and cli_get adds nothing. A client
// matching on the text has to expect each form.
TEST_F(PipeDispatch, OperationErrorsPassUnchangedAndCandidatesArePrefixed) {
  set_unlocked(true);
  operations_.fail_with = "not_found: no item matches";
  EXPECT_EQ(json::parse(ask(R"({"type":"cli_get","selector":"x"})"))["error"], "not_found: no item matches");
  EXPECT_EQ(json::parse(ask(R"({"type":"get_candidates","host":"a"})"))["error"],
            "list_failed:not_found: no item matches");
  EXPECT_EQ(json::parse(ask(R"({"type":"open_quick_access","origin":"https://a.example"})"))["error"],
            "open_quick_access_failed: not_found: no item matches");
}

// An AI's selector is turned into an item id before the operation runs, so the operation and the
// log entry speak of the same item. A terminal's selector goes through as typed and nothing is
// logged.
TEST_F(PipeDispatch, AiSelectorsAreResolvedAndReadsLogged) {
  set_unlocked(true);
  EXPECT_TRUE(json::parse(ask_as_ai(R"({"type":"cli_get","selector":"github","field":"password"})"))["ok"]);
  EXPECT_EQ(operations_.calls(),
            (std::vector<std::string>{"resolve_item_selector:github", "cli_get:id-of-github [ai]"}));
  ASSERT_EQ(operations_.logged.size(), 1u);
  EXPECT_EQ(operations_.logged[0].item_id, "id-of-github");
  EXPECT_EQ(operations_.logged[0].action, "get");
  EXPECT_EQ(operations_.logged[0].field, "password");
  EXPECT_EQ(operations_.logged[0].client, "agent");

  operations_.clear();
  EXPECT_EQ(json::parse(ask_as_ai(R"({"type":"ai_fill_login","selector":"unknown"})"))["error"],
            "not_found: no such item");
  EXPECT_TRUE(operations_.logged.empty());

  operations_.clear();
  EXPECT_TRUE(json::parse(ask(R"({"type":"ai_fill_login","selector":"github","open":false})"))["ok"]);
  EXPECT_EQ(operations_.calls(), (std::vector<std::string>{"ai_fill_login:github:stay"}));
  EXPECT_TRUE(operations_.logged.empty()) << "a terminal's reads are not AI reads";

  operations_.clear();
  ask_as_ai(R"({"type":"project_get","name":"p","stage":"dev","with_values":true})");
  ask_as_ai(R"({"type":"project_get","name":"p","stage":"dev"})");
  ASSERT_EQ(operations_.logged.size(), 1u) << "only a read with values is logged";
  EXPECT_EQ(operations_.logged[0].action, "project_get");
  // The stage of a project read is kept in `detail`, as "remote" is for an answer that came from a
  // poll.
  EXPECT_EQ(operations_.logged[0].detail, "dev");
}

TEST_F(PipeDispatch, ProjectGrantAsksForAnHourWhenNoDurationIsGiven) {
  set_unlocked(true);
  ask(R"({"type":"project_grant","name":"p","stage":"dev"})");
  EXPECT_EQ(operations_.last_grant_seconds, 3600u);
  ask(R"({"type":"project_grant","name":"p","stage":"dev","seconds":90})");
  EXPECT_EQ(operations_.last_grant_seconds, 90u);
}

// A poll turns the stored state into an error or the answer's data. Only granted with text that
// parses gives data; granted without text is the error remote_granted. For an ended request the
// text is the reason: "expired" has its own code, while "revoked" gives remote_failed:revoked.
// With no answer, a request still pending gives remote_pending and one that is gone gives
// remote_expired.
TEST_F(PipeDispatch, RemotePollAnswersByTheRelaysState) {
  using State = safecore::socket_requests::RemoteAnswer::State;
  struct Case {
    State state;
    std::optional<base::SecretString> text;
    bool live;
    std::string reply;  // the error, or the data as JSON text
  };
  const Case cases[] = {
      {State::granted, R"({"id":"item-7","value":"v"})", false, R"({"id":"item-7","value":"v"})"},
      {State::granted, "{not json", false, "remote_answer: bad json"},
      {State::granted, std::nullopt, false, "remote_granted"},
      {State::denied, std::nullopt, false, "remote_denied"},
      {State::ended, "expired", false, "remote_expired"},
      {State::ended, "revoked", false, "remote_failed:revoked"},
      {State::none, std::nullopt, true, "remote_pending"},
      {State::none, std::nullopt, false, "remote_expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    operations_.clear();
    operations_.remote = {c.state, c.text};
    operations_.live_pending = c.live;
    const json reply = json::parse(ask(R"({"type":"cli_remote_poll","wake_id":"w"})"));
    // `reply` holds JSON text in the first case and an error text in the others, so the comparison
    // has to follow "ok"; parsing a code such as remote_denied as JSON would throw.
    if (reply["ok"].get<bool>())
      EXPECT_EQ(reply["data"], json::parse(c.reply));
    else
      EXPECT_EQ(reply["error"], c.reply);
  }
  operations_.clear();
  operations_.remote = {State::granted, R"({"id":"item-7"})"};
  // A terminal polls here and the read is logged all the same, unlike a terminal's direct reads.
  // The entry takes its item id from the "id" inside the answer.
  ask(R"({"type":"cli_remote_poll","wake_id":"w"})");
  ASSERT_EQ(operations_.logged.size(), 1u) << "a granted answer is logged whoever polls";
  EXPECT_EQ(operations_.logged[0].item_id, "item-7");
  EXPECT_EQ(operations_.logged[0].detail, "remote");
}

// popup_unlock and popup_open_item only hand a link to the URL opener, so they work on a locked
// vault.
TEST_F(PipeDispatch, PopupLinksOpenThroughTheUrlHandler) {
  set_unlocked(false);
  EXPECT_EQ(json::parse(ask(R"({"type":"popup_unlock"})"))["data"], (json{{"opened", true}}));
  // 32 upper-case hex digits without hyphens are accepted as a UUID. The link carries the normal
  // form, lower case with hyphens, and not the client's own spelling.
  ask(R"({"type":"popup_open_item","item_id":"0190A0B0C0D07E0FA1B2C3D4E5F60718"})");
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"orbalen://unlock", "orbalen://item/0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718"}));
  open_error_ = "xdg-open not found";
  EXPECT_EQ(json::parse(ask(R"({"type":"popup_unlock"})"))["error"], "open_failed: xdg-open not found");
}

TEST_F(PipeDispatch, PopupLockIsRequestedEvenWhileLocked) {
  set_unlocked(false);
  EXPECT_EQ(json::parse(ask(R"({"type":"popup_lock"})"))["data"], (json{{"requested", true}}));
  // The dispatcher only leaves a request here. Taking it clears it, so one popup_lock is picked up
  // once and the second take finds nothing.
  EXPECT_TRUE(popup_.take_lock_request());
  EXPECT_FALSE(popup_.take_lock_request());
}

// What is stored is the scheme, the host and a port that isn't the default: the host is
// lower-cased, path, query and fragment go, 8443 stays and 443 is dropped. Two spellings of one
// origin are thus stored alike.
TEST_F(PipeDispatch, ActiveTabKeepsOnlyTheOrigin) {
  struct Case {
    const char* reported;
    const char* stored;
  };
  const Case cases[] = {
      {"https://Shop.Example.com/cart?x=1#y", "https://shop.example.com"},
      {"https://a.example:8443/path", "https://a.example:8443"},
      {"https://a.example:443/", "https://a.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    const json reply = json::parse(ask(fmt::format(R"({{"type":"report_active_tab","origin":"{}"}})", c.reported)));
    EXPECT_EQ(reply["data"], (json{{"accepted", true}}));
    EXPECT_EQ(active_tab_.peek(), c.stored);
  }
}

TEST_F(PipeDispatch, AnAiSearchUnderAGrantIsRecordedAndUsesUpItsEntry) {
  // Has to come before the first request, which starts the server with or without the routing.
  route_ai_requests(true);
  set_unlocked(true);
  EXPECT_TRUE(json::parse(ask_as_ai(R"({"type":"cli_search","query":"db"})"))["ok"])
      << "no grant: runs, records nothing";
  safecore::session::AiAccessGrant grant;
  // The name ask_as_ai sends by default, so that the search counts as this client's.
  grant.grant_client = "agent";
  grant.grant_id = "g1";
  // The second entry is there to be left over: after the search the test can still look at a grant
  // that holds something.
  grant.approved_requests = {{"search", "db", std::nullopt, std::nullopt}, {"get", "x", std::nullopt, std::nullopt}};
  grant.expire_after(clock_, std::chrono::minutes(5));
  ASSERT_TRUE(gate_.exchange_ai_grant(grant));
  EXPECT_TRUE(json::parse(ask_as_ai(R"({"type":"cli_search","query":"db"})"))["ok"]);
  auto in_force = gate_.current_ai_grant();
  ASSERT_TRUE(in_force && *in_force);
  EXPECT_EQ((*in_force)->used_items, (std::vector<std::string>{"「db」"}));
  // The matching "search db" entry is gone and "get x" is left, so an approval covers a single
  // use.
  EXPECT_EQ((*in_force)->approved_requests.size(), 1u);
  // Used up; the same search now waits for the phone.
  EXPECT_EQ(json::parse(ask_as_ai(R"({"type":"cli_search","query":"db"})"))["error"], "remote_pending:relay1");
}

}  // namespace pipe_dispatch_test
