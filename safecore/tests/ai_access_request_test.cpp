// AI access requests over the real socket, with this thread acting as the
// desktop UI: what is open already is answered at once, the rest waits in
// the registry until the UI decides, the wait runs out, the request expires
// or the vault locks; retries meet the same request.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace ai_access_request_test {

using nlohmann::json;
using namespace std::chrono_literals;
namespace req = safecore::ai_open_request;
namespace native = safecore::native_socket;

constexpr const char* ask_granted = R"({"type":"ai_request_access","needs":[{"name":"Granted","reason":"deploy"}]})";

class AiAccessRequest : public safecore::test::VisibilityVaults {
 protected:
  using Ask = std::function<json()>;

  std::future<json> start(Ask ask) { return std::async(std::launch::async, std::move(ask)); }
  std::future<json> start_as_ai(std::string request) {
    return start([this, request] { return ask_as_ai(request); });
  }

  // The UI's poll, repeated until a request turns up (at most 20 s).
  req::AiRequestRecord claim() {
    for (int tries = 0; tries < 2000; ++tries) {
      if (auto record = ai_requests.claim_next_for_ui()) return *record;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no request reached the UI";
    throw std::runtime_error("no request");
  }

  // Until the client waits on a request of its own.
  req::AiRequestRecord parked(bool verified = false) {
    for (int tries = 0; tries < 2000; ++tries) {
      if (auto record = ai_requests.latest_waiting_for_client("agent", verified)) return *record;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no request was parked";
    throw std::runtime_error("no request");
  }

  // Moves the boot clock on until the waiting call answers: the wait's
  // deadline may be taken after any one step.
  json answer_after_waiting(std::future<json>& reply) {
    while (reply.wait_for(50ms) != std::future_status::ready) clock.advance_boot(46s);
    return reply.get();
  }

  // One step of the wall clock past the request's lifetime (a second step
  // could purge the expired record before the wait sees it).
  json answer_after_expiry(std::future<json>& reply) {
    clock.advance_wall(601s);
    EXPECT_EQ(reply.wait_for(20s), std::future_status::ready);
    return reply.get();
  }

  req::DecisionServices decisions() {
    return req::DecisionServices{state, temp_grants, ai_requests, clock, nullptr, [this] { ++changes; }, {}, {}};
  }

  std::expected<void, std::string> decide(const req::AiRequestRecord& record, std::string_view word,
                                          std::vector<std::string> picks, bool show_secret = false) {
    auto choice = req::parse_decision(word, picks, show_secret);
    if (!choice) return std::unexpected(choice.error());
    return req::resolve(decisions(), record.id, std::move(*choice));
  }

  int changes = 0;

  std::vector<std::string> log_actions(const std::string& vault_id) {
    std::vector<std::string> out;
    for (const auto& entry : vault_core::ai_access_log::read(folder(vault_id), handle(vault_id).keys).entries)
      out.push_back(entry.action + (entry.via ? "/" + *entry.via : ""));
    return out;
  }
};

TEST_F(AiAccessRequest, AllowedPickIsGrantedToTheVerifiedCaller) {
  auto reply = start([this] { return ask_in_process(ask_granted); });
  const req::AiRequestRecord record = claim();
  EXPECT_EQ(record.client, "agent");
  EXPECT_TRUE(record.verified);
  const auto& need = std::get<req::OpenPayload>(record.payload).needs.at(0);
  EXPECT_EQ(need.query, "Granted");
  EXPECT_EQ(need.reason, "deploy");
  ASSERT_EQ(need.candidates.size(), 1u);
  EXPECT_EQ(need.candidates[0].title, "Granted");
  EXPECT_EQ(need.candidates[0].subtitle, "grantee");
  EXPECT_EQ(need.candidates[0].kind, "login");
  ASSERT_TRUE(decide(record, "allow_unlock", {ids.at("Granted")}));
  EXPECT_EQ(changes, 1);

  const json answer = reply.get();
  ASSERT_TRUE(answer["ok"]) << answer.dump();
  const json& data = answer["data"];
  EXPECT_EQ(data["status"], "granted");
  EXPECT_EQ(data["request_id"], "request:" + std::to_string(record.id));
  EXPECT_EQ(safecore::test::titles_of(answer), (std::vector<std::string>{"Granted"}));
  EXPECT_EQ(data["needs"][0]["item_ids"], json::array({ids.at("Granted")}));
  EXPECT_EQ(data["needs"][0]["status"], "granted");
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("The user allowed it until Orbalen locks"));
  EXPECT_FALSE(data.contains("retry_after_seconds"));
  EXPECT_EQ(log_actions("v_team"), (std::vector<std::string>{"ask/desktop", "grant_unlock/desktop"}));
}

// A name read from the socket is only claimed: a grant for this unlock
// would open the item to anyone using the name, so only "allow always"
// (the item's own AI setting, seen by the user) or "deny" remain.
TEST_F(AiAccessRequest, UnverifiedClientIsOpenedForGoodOrNotAtAll) {
  const safecore::socket_requests::RequestScope english{[] {
    safecore::socket_requests::RequestScope::State s;
    s.language = safecore::socket_requests::RequestLanguage::english;
    return s;
  }()};
  auto reply = start_as_ai(ask_granted);
  const req::AiRequestRecord record = claim();
  EXPECT_FALSE(record.verified);
  EXPECT_EQ(decide(record, "allow_unlock", {ids.at("Granted")}).error(),
            "Orbalen can't identify this program, so choose either \"Allow, don't ask again\" or \"Don't allow\"");
  // Put back and offered again.
  EXPECT_EQ(claim().id, record.id);
  ASSERT_TRUE(decide(record, "allow_always", {ids.at("Granted")}));
  const json data = reply.get()["data"];
  EXPECT_EQ(data["status"], "granted");
  EXPECT_EQ(safecore::test::titles_of(json{{"data", data}}), (std::vector<std::string>{"Granted"}));
  EXPECT_EQ(data["items"][0]["access"], "permanent");
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("The user allowed it; these are ready"));
  const auto stored = stored_payload(ids.at("Granted"), "v_team");
  EXPECT_TRUE(stored.ai_readable);
  EXPECT_TRUE(stored.ai_use_only);  // the secret was not shown
  EXPECT_EQ(log_actions("v_team"), (std::vector<std::string>{"ask/desktop", "grant_always/desktop"}));
}

struct BadDecision {
  const char* word;
  std::vector<std::string> picks;
  const char* error;
};

TEST_F(AiAccessRequest, DecisionsThatDoNotFitTheRequestLeaveItPending) {
  const safecore::socket_requests::RequestScope english{[] {
    safecore::socket_requests::RequestScope::State s;
    s.language = safecore::socket_requests::RequestLanguage::english;
    return s;
  }()};
  auto reply = start_as_ai(ask_granted);
  const req::AiRequestRecord record = claim();
  const std::vector<BadDecision> cases = {
      {"save_new", {}, "An access request can only be allowed or denied"},
      {"allow_always", {}, "The choices don't match the request"},
      {"allow_always", {ids.at("GitHub")}, "The chosen item isn't one of the candidates"},
      {"Allow_always", {}, "unknown decision: Allow_always"},
  };
  for (const auto& c : cases) EXPECT_EQ(decide(record, c.word, c.picks).error(), c.error) << c.word;
  EXPECT_TRUE(decide(record, "allow_always", {"not-a-uuid"}).error().starts_with("bad pick: "));
  EXPECT_TRUE(ai_requests.find_by_id(record.id)->waiting());
  ASSERT_TRUE(decide(record, "deny", {}));
  EXPECT_EQ(decide(record, "deny", {}).error(), "This request has already been handled");
  EXPECT_EQ(req::resolve(decisions(), 999, req::DecisionChoice{}).error(),
            "This request is gone (Orbalen may have locked, or it was already handled)");
  EXPECT_EQ(reply.get()["data"]["status"], "denied");
}

TEST_F(AiAccessRequest, AllowWithoutAPickFindsNothing) {
  auto reply = start_as_ai(ask_granted);
  ASSERT_TRUE(decide(claim(), "allow_always", {"  "}));
  EXPECT_EQ(changes, 0);
  const json data = reply.get()["data"];
  EXPECT_EQ(data["status"], "none_found");
  EXPECT_EQ(data["needs"][0]["status"], "none_found");
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("The user checked"));
}

TEST_F(AiAccessRequest, DenialIsRepeatedWithoutAskingAgain) {
  auto reply = start_as_ai(ask_granted);
  ASSERT_TRUE(decide(claim(), "deny", {}));
  const json first = reply.get()["data"];
  EXPECT_EQ(first["status"], "denied");
  EXPECT_EQ(first["needs"][0]["status"], "denied");
  EXPECT_TRUE(first["hint"].get<std::string>().starts_with("The user didn't allow it"));
  // Another letter case and another reason meet the same request.
  const json again = ask_as_ai(R"({"type":"ai_request_access","needs":[{"name":"granted","reason":"other"}]})");
  EXPECT_EQ(again["data"]["status"], "denied");
  EXPECT_EQ(again["data"]["request_id"], first["request_id"]);
  EXPECT_FALSE(ai_requests.claim_next_for_ui());
  EXPECT_EQ(log_actions("v_team"), (std::vector<std::string>{"ask/desktop", "deny/desktop"}));
}

TEST_F(AiAccessRequest, UndecidedRequestAnswersWaitingAndTheRetryMeetsIt) {
  auto first = start_as_ai(ask_granted);
  const std::uint64_t id = parked().id;
  const json waiting = answer_after_waiting(first)["data"];
  EXPECT_EQ(waiting["status"], "waiting");
  EXPECT_EQ(waiting["request_id"], "request:" + std::to_string(id));
  EXPECT_EQ(waiting["retry_after_seconds"], 30);
  EXPECT_EQ(waiting["needs"][0]["status"], "waiting");
  EXPECT_TRUE(waiting["hint"].get<std::string>().starts_with("Sent to the user"));

  auto retry = start_as_ai(ask_granted);
  const json again = answer_after_waiting(retry)["data"];
  EXPECT_EQ(again["request_id"], waiting["request_id"]);
  EXPECT_EQ(log_actions("v_team"), (std::vector<std::string>{"ask/desktop"}));
}

TEST_F(AiAccessRequest, UnansweredRequestExpiresAndIsRemoved) {
  auto reply = start_as_ai(ask_granted);
  const std::uint64_t id = parked().id;
  // The request is parked before its "ask" entry is written: time moves on
  // only once the entry is there, as ten real minutes would allow.
  for (int tries = 0; tries < 4000 && log_actions("v_team").empty(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const json data = answer_after_expiry(reply)["data"];
  EXPECT_EQ(data["status"], "expired");
  EXPECT_EQ(data["needs"][0]["status"], "expired");
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("The user didn't respond within 10 minutes"));
  EXPECT_FALSE(ai_requests.find_by_id(id));
  EXPECT_EQ(log_actions("v_team"), (std::vector<std::string>{"ask/desktop", "expire/desktop"}));
}

TEST_F(AiAccessRequest, LockingAnswersTheWaitingClientAtOnce) {
  auto reply = start_as_ai(ask_granted);
  (void)parked();
  ai_requests.clear();
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
  const json data = reply.get()["data"];
  EXPECT_EQ(data["status"], "expired");
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("Orbalen locked"));
}

TEST_F(AiAccessRequest, WhatIsOpenAlreadyIsAnsweredWithoutARequest) {
  const json reply =
      ask_as_ai(R"({"type":"ai_request_access","needs":[{"name":"Team wiki"},{"name":"Nothing like this anywhere"}]})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const json& data = reply["data"];
  EXPECT_EQ(data["status"], "granted");
  EXPECT_FALSE(data.contains("request_id"));
  EXPECT_EQ(safecore::test::titles_of(reply), (std::vector<std::string>{"Team wiki"}));
  EXPECT_EQ(data["needs"][0]["status"], "granted");
  EXPECT_EQ(data["needs"][1]["status"], "none_found");
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("These are already open to you"));
  EXPECT_FALSE(ai_requests.find_by_id(1));
}

TEST_F(AiAccessRequest, NothingFittingAnswersNoneFound) {
  const json data = ask_as_ai(R"({"type":"ai_request_access","needs":[{"query":"nothing.like.this"}]})")["data"];
  EXPECT_EQ(data["status"], "none_found");
  EXPECT_EQ(data["needs"][0]["query"], "nothing.like.this");
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("The vault doesn't have"));
}

TEST_F(AiAccessRequest, ThreeWaitingRequestsOfOneClientRefuseAFourth) {
  for (int i = 0; i < 3; ++i) {
    const req::Admission admitted = ai_requests.admit_open_request(100 + i, "agent", false, std::nullopt, {});
    ASSERT_FALSE(admitted.refused);
  }
  const json data = ask_as_ai(ask_granted)["data"];
  EXPECT_EQ(data["status"], "waiting");
  EXPECT_EQ(data["request_id"], "request:3");
  EXPECT_EQ(data["retry_after_seconds"], 30);
  EXPECT_TRUE(data["hint"].get<std::string>().starts_with("Several requests are already waiting"));
  EXPECT_TRUE(log_actions("v_team").empty());
}

struct BadNeeds {
  const char* name;
  const char* needs;
  const char* error;
};

TEST_F(AiAccessRequest, MalformedNeedsAreRefused) {
  const std::vector<BadNeeds> cases = {
      {"no needs", "[]", "invalid_argument: needs must have 1–5 entries"},
      {"six needs", R"([{"name":"ab"},{"name":"ab"},{"name":"ab"},{"name":"ab"},{"name":"ab"},{"name":"ab"}])",
       "invalid_argument: needs must have 1–5 entries"},
      {"a one-letter name", R"([{"name":"x"}])", "invalid_argument: \"x\" is too short (at least 2 characters)"},
  };
  for (const auto& c : cases) {
    const json reply = ask_as_ai(std::string(R"({"type":"ai_request_access","needs":)") + c.needs + "}");
    EXPECT_FALSE(reply["ok"]) << c.name;
    EXPECT_EQ(reply["error"], c.error) << c.name;
  }
}

TEST_F(AiAccessRequest, LinkToAnUnknownProjectFails) {
  const json reply =
      ask_as_ai(R"({"type":"ai_request_access","needs":[{"name":"Granted"}],"link_to":{"name":"Nope","stage":"dev"}})");
  EXPECT_FALSE(reply["ok"]);
  EXPECT_FALSE(ai_requests.find_by_id(1));
}

// A granted item is linked into the project environment the request named,
// under the given label or the item's title, unless the project shows AI
// its values and the user kept the secret hidden: then the client is told
// to ask the user to link it.
TEST_F(AiAccessRequest, AGrantedItemIsLinkedIntoTheNamedEnvironment) {
  const auto project_with_dev = [](std::string title) {
    vault_core::ItemPayload project;
    project.title = vault_core::Text(std::move(title));
    vault_core::ProjectBody body;
    vault_core::ProjectEnvironment dev;
    dev.stage = vault_core::Text("dev");
    body.environments.push_back(dev);
    project.body = std::move(body);
    return project;
  };
  put(project_with_dev("Ops"), "v_team");
  put(safecore::test::open_to_ai(project_with_dev("Team app")), "v_team");
  put(safecore::test::open_to_ai(project_with_dev("Team site")), "v_team");
  struct Case {
    std::string link_to;
    bool show_secret;
    std::optional<std::string> label;  // the link made, or none
    bool told_to_ask;
  };
  const Case cases[] = {
      {R"({"name":"Ops","stage":"DEV"})", false, "Granted", false},
      {R"({"name":"Team app","stage":"dev","label":"db"})", false, std::nullopt, true},
      {R"({"name":"Team site","stage":"dev","label":" db2 "})", true, "db2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link_to);
    temp_grants.clear();  // else the item is open already and nobody is asked
    auto reply = start([&] {
      return ask_in_process(R"({"type":"ai_request_access","needs":[{"name":"Granted"}],"link_to":)" + c.link_to + "}");
    });
    ASSERT_TRUE(decide(claim(), "allow_unlock", {ids.at("Granted")}, c.show_secret));
    const json answer = reply.get();
    ASSERT_TRUE(answer["ok"]) << answer.dump();
    EXPECT_EQ(answer["data"]["status"], "granted");
    const std::string hint = answer["data"]["hint"];
    EXPECT_EQ(hint.find("Not linked to \"Team app / dev\"") != std::string::npos, c.told_to_ask) << hint;

    const std::string project = json::parse(c.link_to)["name"];
    const json read = ask(R"({"type":"project_get","name":")" + project + R"(","stage":"dev"})");
    ASSERT_TRUE(read["ok"]) << read.dump();
    std::vector<std::string> labels;
    for (const auto& link : read["data"]["links"])
      if (link["item_id"] == ids.at("Granted")) labels.push_back(link["label"]);
    EXPECT_EQ(labels, c.label ? std::vector<std::string>{*c.label} : std::vector<std::string>{});
  }
}

// A granted reply says of each item whose value the caller is not shown
// that the value is never sent to it and that a command's output is masked
// only where the value appears as written; an item shown in full gets no
// such word, whether granted now or open already.
TEST_F(AiAccessRequest, AGrantedReplySaysWhichValuesAreNeverSent) {
  struct Case {
    bool show_secret;
    bool noted;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.show_secret);
    temp_grants.clear();
    auto reply = start([this] { return ask_in_process(ask_granted); });
    const req::AiRequestRecord record = claim();
    ASSERT_TRUE(decide(record, "allow_unlock", {ids.at("Granted")}, c.show_secret));
    const json answer = reply.get();
    ai_requests.remove(record.id);  // else the same request again meets this one
    ASSERT_TRUE(answer["ok"]) << answer.dump();
    const std::string hint = answer["data"]["hint"];
    EXPECT_EQ(hint.find(". \"Use, hidden\" (ai_use_only=true) among these: \"Granted\". Orbalen never sends you "
                        "their values") != std::string::npos,
              c.noted)
        << hint;
  }

  const json open = ask_as_ai(R"({"type":"ai_request_access","needs":[{"name":"Bank"},{"name":"Team wiki"}]})", "zh");
  ASSERT_TRUE(open["ok"]) << open.dump();
  const std::string hint = open["data"]["hint"];
  EXPECT_NE(hint.find("。其中「可用不可见」(ai_use_only=true)的有:「Bank」。"), std::string::npos) << hint;
  EXPECT_NE(hint.find("绝不要让命令以别的形式"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("Team wiki"), std::string::npos) << hint;
}

}  // namespace ai_access_request_test
