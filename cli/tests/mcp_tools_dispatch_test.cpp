// The tool-call dispatcher against the scripted core: argument checks, the
// requests sent, the waiting, the failure mapping and the write results.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json/value.hpp"
#include "cli/ipc/transport.hpp"
#include "cli/mcp/tools.hpp"
#include "cli/tests/client_fixture.hpp"
#include "platform/tests/fake_core.hpp"

namespace mcp_tools_dispatch_test {

namespace ipc = cli::ipc;
namespace fake = cli::testing;
namespace json = base::json;

// The smallest write reply used here: without an "action" the tool's own default applies.
constexpr std::string_view write_reply = R"({"id":"i1","title":"GitHub"})";

// Answers by request type: queued answers first, then the type's default.
class DispatchScript {
 public:
  void add(const std::string& type, platform::testing::Answer answer) { queued_[type].push_back(std::move(answer)); }
  void otherwise(const std::string& type, platform::testing::Answer answer) { defaults_[type] = std::move(answer); }
  // An answer queued with add() is used once, while one set with otherwise() repeats. A request
  // type with neither gets an error naming it, so a request the test did not plan shows up in the
  // tool's text.
  platform::testing::Answer operator()(std::string_view request) {
    const std::string type = platform::testing::request_type(request);
    auto& queue = queued_[type];
    if (!queue.empty()) {
      // Copied before pop_front(), which destroys the element that the reference points to.
      platform::testing::Answer answer = queue.front();
      queue.pop_front();
      return answer;
    }
    auto found = defaults_.find(type);
    return found != defaults_.end() ? found->second : platform::testing::reply_error("unexpected " + type);
  }

 private:
  std::map<std::string, std::deque<platform::testing::Answer>> queued_;
  std::map<std::string, platform::testing::Answer> defaults_;
};

class McpToolsDispatch : public fake::ClientFixture {
 protected:
  McpToolsDispatch() {
    // The callback holds its own shared pointer, so the script lives as long as the core can still
    // ask for answers. Tests go on adding answers through script_ after this point, and the core
    // sees them.
    core_.set_script([script = script_](std::string_view request) { return (*script)(request); });
    // The starting state is an app that runs with its vault locked.
    script_->otherwise("get_status",
                       platform::testing::reply_data(R"({"running":true,"unlocked":false,"protocol_version":1})"));
    // Approvals stay pending unless a test queues another answer, so a wait goes on until its time
    // limit.
    script_->otherwise("cli_remote_poll", platform::testing::reply_error("remote_pending"));
  }

  // Goes straight to the dispatcher, with no server loop or JSON-RPC envelope around it. The
  // arguments must be valid JSON but need not be an object, which lets tests pass "abc" or [].
  nlohmann::json call(std::string_view name, std::string_view arguments = "{}") {
    json::Object params;
    params.insert_or_assign("name", name);
    params.insert_or_assign("arguments", *json::parse_value(arguments));
    const json::Value result = tools_->call_tool(ipc::endpoint_label(), json::Value(std::move(params)));
    // Written out and parsed again with the other JSON library, so the tests compare what a client
    // would receive.
    return nlohmann::json::parse(json::write_value(result).view());
  }
  static std::string text_of(const nlohmann::json& result) { return result["content"][0]["text"]; }
  // Needs at least one request to have reached the core.
  nlohmann::json last_request() const { return nlohmann::json::parse(core_.requests().back()); }

  std::vector<std::string> links_;
  bool opens_ = true;
  // Waiting moves the test clock and does not sleep, so time limits pass at once. Links are
  // recorded and not opened. This member hides the context_ that ClientFixture provides, so
  // settings must be made on this one to reach tools_.
  ipc::ClientContext context_{ipc::Lang::en, clock_,
                              ipc::ClientHooks{[this](std::chrono::milliseconds d) { clock_.advance(d); },
                                               [this](const std::string& link) {
                                                 links_.push_back(link);
                                                 return opens_;
                                               }}};
  // Declared after context_, on which it is built. The two callbacks supply the project name and
  // the command name that vault_status reports as "current_project" and "cli".
  std::unique_ptr<cli::mcp::ToolBox> tools_ = cli::mcp::make_tool_box(
      context_, {[] { return std::optional<std::string>("shop"); }, [] { return std::string("orbalen"); }});
  // Has its value before the constructor body runs, which copies it into the callback.
  std::shared_ptr<DispatchScript> script_ = std::make_shared<DispatchScript>();
  platform::testing::FakeCore core_;
};

TEST_F(McpToolsDispatch, MissingArgumentsAreAnsweredWithoutARequest) {
  const std::string item_message =
      "missing required argument: item. Use an id returned by vault_search / vault_list, or an item_id from the "
      "links in project_get; a title that matches exactly one item also works";
  struct Case {
    std::string_view name;
    std::string_view arguments;
    std::string message;
  };
  // A value of the wrong type counts as missing, as with {"query":5}. fill_login does not accept
  // the "item_id" key that vault_get does. The project tools name their whole set of required
  // arguments, including those that were given. vault_edit needs a complete pair, so a field
  // without a value is refused, and tool names are case-sensitive.
  const Case cases[] = {
      {"vault_search", R"({"query":5})", "missing required argument: query"},
      {"vault_get", R"("abc")", item_message},
      {"fill_login", R"({"item_id":"a"})", item_message},
      {"fill_app", R"({"item":"a"})", "missing required argument: field (username / password / totp)"},
      {"vault_read_ref", "{}", "missing required argument: reference"},
      {"vault_create", R"({"type":"login"})", "missing required argument: title"},
      {"vault_create", R"({"title":"t"})", "missing required argument: type"},
      {"vault_edit", R"({"item":"a","field":"title"})",
       "missing arguments: use field + value (one field) or type + body (replace the whole body)"},
      {"vault_delete", "{}", item_message},
      {"project_get", R"({"name":"shop"})", "missing required arguments: name, stage"},
      {"project_set_environment", R"({"stage":"prod"})", "missing required arguments: name, stage"},
      {"project_set_variable", R"({"name":"shop"})", "missing required arguments: name, key"},
      {"project_remove_variable", R"({"key":"K"})", "missing required arguments: name, key"},
      {"project_link_item", R"({"name":"s","stage":"p","item":"i"})",
       "missing required arguments: name, stage, item, label"},
      {"project_unlink_item", R"({"name":"s","stage":"p"})", "missing required arguments: name, stage, item"},
      {"project_capture", R"({"name":"s","stage":"p","title":"t","label":"l"})",
       "missing required arguments: name, stage, title, type, label"},
      {"Vault_status", "{}", "unknown tool: Vault_status"},
  };
  for (const Case& c : cases) {
    const nlohmann::json result = call(c.name, c.arguments);
    EXPECT_EQ(result["isError"], true) << c.name;
    EXPECT_EQ(text_of(result), c.message) << c.name << " " << c.arguments;
    // A refusal consists of text alone; structured content is kept for successful calls.
    EXPECT_FALSE(result.contains("structuredContent"));
  }
  // A list whose one entry is blank is as good as no list. Only the start of the longer message is
  // compared.
  EXPECT_TRUE(
      call("vault_request_access", R"({"needs":[{"name":" "}]})")["content"][0]["text"].get<std::string>().starts_with(
          "missing required argument: needs."));
  // Checked once for the whole table: the arguments are judged before anything is sent, not even a
  // status request.
  EXPECT_TRUE(core_.requests().empty());
}

TEST_F(McpToolsDispatch, RequestsCarryTheArgumentsAsRead) {
  // Every tool used below needs a reply it can read, because the cases also expect success. The
  // contents of these replies do not matter to the comparison.
  script_->otherwise(
      "cli_get",
      platform::testing::reply_data(
          R"({"id":"a","title":"t","kind":"login","urls":[],"tags":[],"ai_readable":true,"ai_use_only":false,"body":null,"custom_fields":[]})"));
  script_->otherwise("cli_generate", platform::testing::reply_data(R"({"password":"pw","entropy_bits":1.5})"));
  script_->otherwise("cli_update", platform::testing::reply_data(write_reply));
  script_->otherwise("cli_create", platform::testing::reply_data(write_reply));
  script_->otherwise("project_get",
                     platform::testing::reply_data(R"({"project_id":"p","project":"shop","stage":"prod"})"));
  script_->otherwise("project_set_var", platform::testing::reply_data(write_reply));
  script_->otherwise("ai_request_access",
                     platform::testing::reply_data(R"({"status":"none_found","items":[],"needs":[],"hint":""})"));
  struct Case {
    std::string_view name;
    std::string_view arguments;
    std::string_view sent;  // the request's fields besides the envelope
  };
  // Options not given are sent as null, and so are unusable ones: a length of 20.5 or a no_symbols
  // of "true". The flag no_digits is turned round into "digits": false, and a length of 0 passes
  // through. For vault_edit a type with a body wins over a field with a value, which are then sent
  // empty. project_get takes an empty name as given, and its with_values becomes false, not null,
  // for "yes".
  const Case cases[] = {
      {"vault_get", R"({"item":5,"id":"abc"})", R"({"field":null,"selector":"abc"})"},
      {"vault_get", R"({"item_id":"x","selector":"y"})", R"({"field":null,"selector":"x"})"},
      {"password_generate", R"({"no_digits":true,"length":20.5})",
       R"({"digits":false,"exclude_ambiguous":null,"length":null,"lowercase":null,"symbols":null,"uppercase":null})"},
      {"password_generate", R"({"length":0,"no_symbols":"true"})",
       R"({"digits":null,"exclude_ambiguous":null,"length":0,"lowercase":null,"symbols":null,"uppercase":null})"},
      {"vault_edit", R"({"item":"a","type":"server","body":{"port":"22"},"field":"f","value":"v"})",
       R"({"body_json":"{\"port\":22,\"type\":\"server\"}","field":"","selector":"a","value":""})"},
      {"vault_create", R"({"title":"t","type":"login","tags":[" a ",""]})",
       R"({"body_json":"{\"type\":\"login\"}","notes":null,"password":null,"tags":["a"],"title":"t","url":null,"username":null})"},
      {"project_get", R"({"name":"","stage":"prod","with_values":"yes","keys":[1,"","K"]})",
       R"({"keys":["","K"],"name":"","stage":"prod","with_values":false})"},
      {"project_set_variable", R"({"name":"shop","key":"K","secret":false})",
       R"({"key":"K","name":"shop","secret":false})"},
      {"vault_request_access", R"({"needs":[{"host":" db1 "}],"reason":" deploy ","link_to":{"name":"shop"}})",
       R"({"needs":[{"host":"db1","reason":"deploy"}]})"},
  };
  // Two more rules from the table: project_set_variable leaves an absent value out of the request
  // altogether, where vault_create sends null for its absent options. A link_to without a stage is
  // not sent, and the shared reason moves into the need.
  for (const Case& c : cases) {
    const nlohmann::json result = call(c.name, c.arguments);
    EXPECT_EQ(result["isError"], false) << c.name << " " << result.dump();
    nlohmann::json sent = last_request();
    // These fields surround the request and are not taken from the tool's arguments. Erasing a key
    // that is absent does nothing, so the list may name fields that some requests lack.
    for (const char* envelope : {"type", "id", "lang", "project", "client", "token"}) sent.erase(envelope);
    EXPECT_EQ(sent, nlohmann::json::parse(c.sent)) << c.name << " " << c.arguments;
    // The id was erased from the copy above, so it is read from the request again.
    EXPECT_EQ(last_request()["id"], "mcp");
  }
}

TEST_F(McpToolsDispatch, FailuresBecomeTheirTexts) {
  base::testing::ScopedEnv no_wake("ORBALEN_MCP_NO_WAKE", "");
  struct Case {
    std::string error;
    std::string text;
  };
  // The internal mark is "internal error: " with its space; "internal error:x" lacks the space and
  // stays whole. For a known code such as remote_failed, whatever follows the colon is replaced by
  // a fixed sentence, and a bare code gives the same text. Codes without a sentence, such as
  // io_failed, pass through with their own words.
  const Case cases[] = {
      {"not_found: no such item", "not_found: no such item"},
      {"internal error: disk full", "disk full"},
      {"internal error:x", "internal error:x"},
      // By the code, whatever words follow it; the internal mark goes, the code stays.
      {"internal error: corrupted: item 7", "corrupted: item 7"},
      {"io_failed: disk full", "io_failed: disk full"},
      {"remote_denied: reworded on the phone",
       "remote_denied: The user denied this read on their phone. Don't retry; do what the user wants"},
      {"remote_denied", "remote_denied: The user denied this read on their phone. Don't retry; do what the user wants"},
      {"remote_expired",
       "remote_expired: The user didn't approve within 10 minutes, so this request expired. If you still need it, "
       "call again to start a new request"},
      {"remote_failed:",
       "remote_failed: This approval didn't go through. Ask the user to unlock Orbalen on their "
       "computer, then retry this call"},
      {"remote_failed: phone gone",
       "remote_failed: This approval didn't go through. Ask the user to unlock Orbalen "
       "on their computer, then retry this call"},
      // Waking is off here: no window was shown, and the text says so.
      {"vault_locked",
       "vault_locked: The vault is locked, and no unlock window could be shown. Ask the user to unlock Orbalen on "
       "their computer with the master password or the fingerprint reader, then retry this call"},
      {"vault_locked: a reworded sentence",
       "vault_locked: The vault is locked, and no unlock window could be shown. Ask the user to unlock Orbalen on "
       "their computer with the master password or the fingerprint reader, then retry this call"},
  };
  for (const Case& c : cases) {
    // Queued for a single use. There is no default for cli_search, so a repeated request within
    // the same call would get "unexpected cli_search" and the text would not match.
    script_->add("cli_search", platform::testing::reply_error(c.error));
    const nlohmann::json result = call("vault_search", R"({"query":"gh"})");
    EXPECT_EQ(result["isError"], true);
    EXPECT_EQ(text_of(result), c.text) << c.error;
  }
}

TEST_F(McpToolsDispatch, AnUnansweredApprovalEndsAsRemoteWaiting) {
  // The part after the colon is the approval's id, which comes back in the link below.
  script_->add("cli_get", platform::testing::reply_error("remote_pending:w1"));
  const auto start = clock_.boot_now();
  const nlohmann::json result = call("vault_get", R"({"item":" gh "})");
  // The polls keep answering "remote_pending", and the waits between them advance the test clock
  // until the tool gives up.
  EXPECT_TRUE(text_of(result).starts_with("remote_waiting: ")) << text_of(result);
  EXPECT_NE(text_of(result).find("**just retry this call**"), std::string::npos);
  // A lower limit only, so the length of the wait can grow without changing this test.
  EXPECT_GE(clock_.boot_now(), start + std::chrono::seconds(5));
  // The wake link names the approval and the request being waited on.
  ASSERT_EQ(links_.size(), 1u);
  // The item was given as " gh " and is trimmed for the description "read gh", in which the space
  // is then percent-encoded.
  EXPECT_EQ(links_[0], "orbalen://unlock?source=mcp&request=read%20gh&remote=w1");
}

TEST_F(McpToolsDispatch, AGrantedAccessRequestAsksForAnotherCall) {
  script_->add("ai_request_access", platform::testing::reply_error("remote_pending:w2"));
  // Used by one poll; a later one would be back at "remote_pending".
  script_->add("cli_remote_poll", platform::testing::reply_error("remote_granted"));
  const nlohmann::json result = call("vault_request_access", R"({"needs":[{"name":"GitHub","username":"ci"}]})");
  // The grant does not carry the requested data, so the text tells the client to repeat the call.
  EXPECT_TRUE(text_of(result).starts_with("remote_granted_retry: The user allowed it in Orbalen."));
  ASSERT_EQ(links_.size(), 1u);
  // The description is built from the need's label: GitHub and ci are joined by a space, and the
  // quotes around them become %22.
  EXPECT_EQ(links_[0], "orbalen://unlock?source=mcp&request=use%20%22GitHub%20ci%22&remote=w2");
}

TEST_F(McpToolsDispatch, AQueuedWriteIsASuccess) {
  // The core reports a queued write as an error, and the tool has to turn it into a success. The
  // id r-7 becomes "inbox:r-7", which marks it as waiting and not yet an item of the vault.
  script_->add("cli_create", platform::testing::reply_error("queued:r-7"));
  const nlohmann::json titled = call("vault_create", R"({"title":"GitHub","type":"login"})");
  EXPECT_EQ(titled["isError"], false);
  EXPECT_EQ(titled["structuredContent"],
            nlohmann::json::parse(R"({"action":"queued","id":"inbox:r-7","title":"GitHub"})"));
  EXPECT_TRUE(text_of(titled).starts_with("queued: GitHub (inbox:r-7)\nOrbalen is locked, so this was encrypted"));
  script_->add("project_unlink", platform::testing::reply_error("queued:q"));
  // No title and no key are given, so the project's name is shown as the title.
  const nlohmann::json named = call("project_unlink_item", R"({"name":"shop","stage":"p","item":"i"})");
  EXPECT_EQ(named["structuredContent"]["title"], "shop");
  // With neither title, key nor name the title is empty.
  script_->add("cli_delete", platform::testing::reply_error("queued:z"));
  // The two spaces are intended: the empty title stands between them.
  EXPECT_TRUE(text_of(call("vault_delete", R"({"item":"i"})")).starts_with("queued:  (inbox:z)"));
}

TEST_F(McpToolsDispatch, WriteActionsComeFromTheReplyThroughTheEnum) {
  struct Case {
    std::string_view tool;
    std::string_view core_type;
    std::string reply;
    bool error;
    std::string text;
  };
  // A reply without an action takes the tool's default, such as "updated" or "moved to trash". An
  // action outside the known set makes the result an error that quotes it, so a word like "linked"
  // is never reported as a success. A cancelled delete shows no id but puts the hint on a second
  // line, and linking a project item leaves the id out as well. The warning of a create follows
  // after "Note: ".
  const Case cases[] = {
      {"vault_edit", "cli_update", R"({"id":"i1","title":"GitHub"})", false, "updated: GitHub (i1)"},
      {"vault_edit", "cli_update", R"({"id":"i1","title":"GitHub","action":"queued"})", false, "queued: GitHub (i1)"},
      {"vault_edit", "cli_update", R"({"id":"i1","title":"GitHub","action":"exploded"})", true,
       "unexpected write action from Orbalen: exploded"},
      {"vault_delete", "cli_delete", R"({"id":"i1","title":"GitHub"})", false, "moved to trash: GitHub (i1)"},
      {"vault_delete", "cli_delete", R"({"id":"i1","title":"GitHub","action":"cancelled","hint":"h"})", false,
       "cancelled: GitHub\nh"},
      {"project_set_environment", "project_set_env", R"({"id":"p","title":"shop","action":"created"})", false,
       "created: shop (p)"},
      {"project_remove_variable", "project_remove_var", R"({"id":"p","title":"shop","action":"nope"})", true,
       "unexpected write action from Orbalen: nope"},
      {"project_link_item", "project_link", R"({"id":"p","title":"shop"})", false, "updated: shop"},
      {"project_link_item", "project_link", R"({"id":"p","title":"shop","action":"linked","address":"a"})", true,
       "unexpected write action from Orbalen: linked"},
      {"vault_create", "cli_create", R"({"id":"i1","title":"GitHub","action":"linked_existing"})", false,
       "linked_existing: GitHub (i1)\nNote: "},
      {"vault_create", "cli_create", R"({"id":"i1","title":"GitHub","warning":"near"})", false,
       "created (ai-readable): GitHub (i1)\nNote: near"},
  };
  // Holds every argument that the tools in the table require, except for vault_edit, which needs a
  // field with a value and so gets its own set.
  const std::string args = R"({"item":"i","name":"shop","stage":"p","key":"K","label":"l","title":"t","type":"login"})";
  for (const Case& c : cases) {
    // Queued under the core's request type, not the tool's name. A tool that sent another type
    // would get the "unexpected" error and fail the text check.
    script_->add(std::string(c.core_type), platform::testing::reply_data(c.reply));
    const nlohmann::json result =
        call(c.tool, c.tool == "vault_edit" ? R"({"item":"i","field":"title","value":"v"})" : std::string_view(args));
    EXPECT_EQ(result["isError"], c.error) << c.reply;
    EXPECT_EQ(text_of(result), c.text) << c.reply;
    // Structured content is present exactly when the call succeeded, cancelled and queued actions
    // included.
    EXPECT_EQ(result.contains("structuredContent"), !c.error);
  }
}

TEST_F(McpToolsDispatch, StatusNeverFailsAndLeavesNoDescription) {
  // Plants an old description so that its absence after vault_status proves a reset. Otherwise a
  // later unlock link could name an earlier request.
  context_.set_request_text(std::string("old"));
  const nlohmann::json locked = call("vault_status");
  EXPECT_EQ(locked["isError"], false);
  EXPECT_EQ(locked["structuredContent"]["running"], true);
  EXPECT_EQ(locked["structuredContent"]["current_project"], "shop");
  EXPECT_EQ(locked["structuredContent"]["cli"], "orbalen");
  // The scripted status says the vault is locked; this is reported as a normal state with advice,
  // not as an error.
  EXPECT_TRUE(locked["structuredContent"]["hint"].get<std::string>().starts_with("Locked is fine: just call"));
  EXPECT_FALSE(context_.request_text());
  // The result is not looked at. What counts is the description that the call leaves behind for
  // the next check.
  call("vault_list");
  EXPECT_EQ(context_.request_text(), "view the item list");
  // An array in place of an arguments object is tolerated. The call also clears the text that
  // vault_list has just set.
  call("password_generate", R"([])");
  EXPECT_FALSE(context_.request_text());
}

TEST(McpToolsNotRunning, OneWakeInThirtySeconds) {
  // Declared first and so destroyed last: the directory outlives everything that points into it.
  // No core is started here, so there is nothing in it to connect to.
  base::testing::TempDir dir{"orbalen-cli"};
  base::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
  base::testing::ScopedEnv data{"ORBALEN_DATA_DIR", nullptr};
  base::testing::ScopedEnv no_wake{"ORBALEN_MCP_NO_WAKE", nullptr};
  base::testing::TestClock clock;
  std::vector<std::string> links;
  // The hooks refer to the local clock and list, which must therefore be declared before the
  // context.
  ipc::ClientContext context(ipc::Lang::en, clock,
                             ipc::ClientHooks{[&](std::chrono::milliseconds d) { clock.advance(d); },
                                              [&](const std::string& link) {
                                                links.push_back(link);
                                                return true;
                                              }});
  // Uses the environment of the real process, where the fixture above passes fixed names.
  auto tools = cli::mcp::make_tool_box(context, cli::mcp::process_tool_environment());
  // The counterpart of the fixture's call(), for this test's own tool box and reduced to the text.
  const auto text = [&](std::string_view arguments) {
    json::Object params;
    params.insert_or_assign("name", "vault_search");
    params.insert_or_assign("arguments", *json::parse_value(arguments));
    const json::Value result = tools->call_tool(ipc::endpoint_label(), json::Value(std::move(params)));
    return nlohmann::json::parse(json::write_value(result).view())["content"][0]["text"].get<std::string>();
  };
  // The first call opens the link and waits in test time for the app, so its text says that
  // Orbalen tried.
  EXPECT_TRUE(
      text(R"({"query":"a"})").starts_with("not_running: The Orbalen desktop app isn't running; Orbalen tried"));
  // The clock moves here only by what the tools ask to wait, so this call still falls within the
  // thirty seconds. It gets the plain text and opens no link.
  EXPECT_EQ(text(R"({"query":"b"})"),
            "not_running: The Orbalen desktop app isn't running. Ask the user to open and unlock Orbalen, then retry "
            "this call");
  // One link for two calls, and it describes the first search, "a".
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0], "orbalen://unlock?source=mcp&request=search%20for%20%22a%22");
}

}  // namespace mcp_tools_dispatch_test
