// Project captures over the real socket: a terminal capture asked for and
// then created, tagged, linked and bound to a variable; the refusals that
// come before anyone is asked; a variable on an empty field refused before
// anything is written; AI captures that create an item open to the client,
// reuse the identical credential instead of a copy (tagged once), go on
// with the item the user chose, and may neither copy a hidden value nor
// open wider what the client holds only for this unlock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/tests/project_pipe_support.hpp"

namespace pipe_project_capture_test {

using nlohmann::json;

// Builds capture requests as JSON, sends them as a terminal or an AI client, and then reads the
// vault back, so that a test checks what was stored as well as what was replied. Terminal captures
// depend on the answerer of the confirmation question; AI captures go through without one.
class ProjectCapturePipe : public safecore::test::ProjectPipeVaults {
 protected:
  // Works on its own copy and sets the language there, so replies come back in English. The
  // confirmation questions are still expected in Chinese, as they are shown on the desktop and not
  // sent to the caller.
  json terminal(json request) {
    request["lang"] = "en";
    return ask(request.dump());
  }
  json ai(const json& request, const std::string& lang = "en") { return ask_as_ai(request.dump(), lang); }
  // The body travels as a string of JSON inside the request, not as a nested object. That lets a
  // test send a body that parses as JSON but is refused as an item, such as one without a type.
  static json capture(const std::string& project, const std::string& stage, const std::string& title, const json& body,
                      const std::string& label, json more = json::object()) {
    json request{{"type", "project_capture"}, {"name", project}, {"stage", stage}, {"title", title},
                 {"body_json", body.dump()},  {"label", label}};
    // Merged last, so a field in `more` is added to the request or replaces one set above.
    request.update(more);
    return request;
  }
  static json cache_db(const std::string& connection = "redis://cache.example:6379") {
    json body{{"type", "database"}, {"host", "cache.example"}, {"username", "app"}, {"password", "cache-pw-1"}};
    // An empty argument leaves the key out of the body altogether, which gives a database item
    // with nothing in its connection string.
    if (!connection.empty()) body["connection_string"] = connection;
    return body;
  }
  // Keeps the stored order, so the comparisons below also pin where new tags are placed.
  std::vector<std::string> tags_of(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& tag : stored_payload(id).tags) out.emplace_back(tag.view());
    return out;
  }
  // Role by linked item id in the environment of the project's stored body.
  std::map<std::string, std::string> links_of(const vault_core::ProjectBody& body, const std::string& stage) {
    // An unknown environment and one without links both give an empty map. Two links to the same
    // item would collapse into the later label, so this can't show duplicates.
    std::map<std::string, std::string> out;
    for (const auto& environment : body.environments)
      if (environment.stage.view() == stage)
        for (const auto& link : environment.links) out[link.item_id.to_string()] = std::string(link.label.view());
    return out;
  }
  // Loads the payload again on each call, so a call made after a capture sees what that capture
  // wrote.
  vault_core::ProjectBody shop_body() { return *stored_payload(ids.at("Shop")).body.get_if<vault_core::ProjectBody>(); }
  // Reads one variable with its value through the terminal route, which follows the reference into
  // the linked item. The tests use it to see which field a variable was bound to.
  json read_value(const std::string& project, const std::string& stage, const std::string& key) {
    return terminal(json{{"type", "project_get"},
                         {"name", project},
                         {"stage", stage},
                         {"with_values", true},
                         {"keys", json::array({key})},
                         {"for_run", false}});
  }
  // Compares whole titles, so "Cache 3" doesn't count as "Cache". The tests use a count of zero to
  // show that a refused or reused capture left no item behind.
  std::size_t items_titled(const std::string& title) {
    auto& h = handle();
    std::size_t count = 0;
    const auto listed =
        h.manager.listing().list_items(h.keys, vault_core::manager::ItemListFilter::everything()).value();
    for (const auto& entry : listed)
      if (entry.title.view() == title) ++count;
    return count;
  }
};

TEST_F(ProjectCapturePipe, ATerminalCaptureIsAskedForThenCreatedTaggedAndLinked) {
  // The title has outer spaces and the environment is in lower case. The reply, the question and
  // the tags must all carry the trimmed title or the project's own spelling, "Production".
  const json reply = terminal(capture("Orders", "production", "  Orders cache (production)  ", cache_db(), "cache"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const std::string id = reply["data"]["id"];
  // The whole object is compared, so an extra field such as a warning would fail. With no variable
  // asked for, the key and the end of the address are the link's role.
  EXPECT_EQ(reply["data"], json({{"id", id},
                                 {"title", "Orders cache (production)"},
                                 {"stage", "Production"},
                                 {"key", "cache"},
                                 {"address", "Orders/Production/cache"},
                                 {"action", "created"}}));
  // The list must hold exactly one question, showing the resolved names that the user is agreeing
  // to.
  EXPECT_EQ(
      answerer->asked(),
      (std::vector<std::string>{"新建条目「Orders cache (production)」\n项目\tOrders\n环境\tProduction\n角色\tcache"}));
  const auto stored = stored_payload(id);
  EXPECT_EQ(tags_of(id), (std::vector<std::string>{"project:Orders", "env:Production"}));
  EXPECT_FALSE(stored.ai_readable) << "a terminal capture opened its item to AI";
  // The subtitle is stored beside the body, so it is checked against the one the body yields; the
  // two could otherwise drift apart.
  EXPECT_EQ(stored.subtitle, stored.body.subtitle());
  EXPECT_EQ(links_of(orders_body(), "Production").at(id), "cache");
}

TEST_F(ProjectCapturePipe, AVariableTakesTheItemsFieldByKindAndIsCreatedThenUpdated) {
  // No ref_field is given, so the field follows from the item's kind. For this database it is the
  // connection string, which is why the variable reads back as the redis URL and not as the
  // password.
  const json first =
      terminal(capture("Orders", "staging", "Cache (staging)", cache_db(), "cache", {{"as_variable", "CACHE_URL"}}));
  ASSERT_TRUE(first["ok"]) << first.dump();
  EXPECT_EQ(first["data"]["key"], "CACHE_URL");
  EXPECT_EQ(first["data"]["address"], "Orders/Staging/CACHE_URL");
  EXPECT_EQ(first["data"]["action"], "created");
  EXPECT_EQ(answerer->asked().at(0),
            "新建条目「Cache (staging)」\n项目\tOrders\n环境\tStaging\n角色\tcache\n挂成变量\tCACHE_URL");
  EXPECT_EQ(read_value("Orders", "staging", "CACHE_URL")["data"]["variables"][0]["value"],
            "redis://cache.example:6379");

  // The spaces round the name don't make a new variable: CACHE_URL already exists in Staging, so
  // it is rebound and the action is "updated". ref_field overrides the choice by kind, so the
  // value changes from the redis URL to "cache-pw-1", not to the second connection string.
  const json again = terminal(capture("Orders", "Staging", "Cache 2 (staging)", cache_db("redis://cache2.example"),
                                      "cache 2", {{"as_variable", " CACHE_URL "}, {"ref_field", "password"}}));
  ASSERT_TRUE(again["ok"]) << again.dump();
  EXPECT_EQ(again["data"]["key"], " CACHE_URL ") << "the key is answered as the request gave it";
  EXPECT_EQ(again["data"]["address"], "Orders/Staging/CACHE_URL");
  EXPECT_EQ(again["data"]["action"], "updated");
  EXPECT_EQ(read_value("Orders", "staging", "CACHE_URL")["data"]["variables"][0]["value"], "cache-pw-1");

  // A blank name binds nothing: the reply names the key as given and addresses the role.
  const json blank = terminal(capture("Orders", "staging", "Cache 3", cache_db(), "cache 3", {{"as_variable", "   "}}));
  ASSERT_TRUE(blank["ok"]) << blank.dump();
  EXPECT_EQ(blank["data"]["key"], "   ");
  EXPECT_EQ(blank["data"]["address"], "Orders/Staging/cache 3");
  // The item is new and no variable was touched, so the action speaks of the item.
  EXPECT_EQ(blank["data"]["action"], "created");
}

TEST_F(ProjectCapturePipe, AVariableOnAnEmptyFieldIsRefusedBeforeAnythingIsWritten) {
  // Taken before the request, so the comparison afterwards covers links and variables alike.
  const auto before = orders_body();
  // The body has no connection string, and that is the field a database variable takes by default.
  // The check has to come before the write: a failure halfway would leave an unlinked item, or
  // DATABASE_URL pointing at an empty field.
  const json reply =
      terminal(capture("Orders", "production", "Bare DB", cache_db(""), "db 2", {{"as_variable", "DATABASE_URL"}}));
  EXPECT_EQ(reply["error"], "internal error: field_empty: connection_string") << reply.dump();
  EXPECT_EQ(items_titled("Bare DB"), 0u);
  EXPECT_EQ(orders_body(), before) << "the existing DATABASE_URL was touched";
  EXPECT_TRUE(answerer->asked().empty());
}

TEST_F(ProjectCapturePipe, RefusalsThatComeBeforeTheQuestion) {
  struct Case {
    const char* what;
    json request;
    std::string error;
  };
  // "prod" does resolve in Orders, so the cases that use it fail for the reason they name and not
  // for a missing environment. Most share the title "Cache", which lets one count after the loop
  // show that none was stored.
  const Case cases[] = {
      {"a blank title", capture("Orders", "prod", "  ", cache_db(), "cache"),
       "invalid_argument: the title can't be empty"},
      {"a blank label", capture("Orders", "prod", "Cache", cache_db(), " "), "invalid_argument: link label is empty"},
      {"no environment", capture("Orders", "", "Cache", cache_db(), "cache"),
       "invalid_argument: an environment is required"},
      {"an unknown environment", capture("Orders", "qa", "Cache", cache_db(), "cache"), "internal error: not_found"},
      {"an unknown project", capture("Nowhere", "prod", "Cache", cache_db(), "cache"), "internal error: not_found"},
      {"a body without a type", capture("Orders", "prod", "Cache", json{{"host", "x"}}, "cache"),
       "Couldn't parse body: Item JSON needs a \"type\" field"},
  };
  for (const auto& c : cases) {
    const json reply = terminal(c.request);
    // Stops the test on an unexpected success, because the next line reads the error as a string
    // and a successful reply may not have one.
    ASSERT_FALSE(reply["ok"]) << c.what;
    // Compares the beginning alone, as the text may go on with further detail after the expected
    // part.
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with(c.error)) << c.what << ": " << reply.dump();
  }
  EXPECT_TRUE(answerer->asked().empty());
  EXPECT_EQ(items_titled("Cache"), 0u);
}

TEST_F(ProjectCapturePipe, ARefusedOrUnansweredCaptureWritesNothing) {
  answerer->answer_with(false);
  EXPECT_EQ(terminal(capture("Orders", "prod", "Cache", cache_db(), "cache"))["error"],
            "The user declined this in Orbalen");
  // With the answerer gone, nobody accepts or declines the next question, so the request stays
  // pending until it times out.
  answerer.reset();
  // terminal() blocks this thread until a reply comes, so another thread has to move the clock. It
  // waits for the pending question first: time added before the question was registered would not
  // count against it.
  std::thread late([this] {
    while (confirmations.pending_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Has to exceed the confirmation timeout, or the request would go on waiting, since nothing
    // else advances this clock here.
    clock.advance(std::chrono::seconds(121));
  });
  const json timed_out = terminal(capture("Orders", "prod", "Cache", cache_db(), "cache"));
  // Joined before the checks, because destroying a std::thread that is still joinable ends the
  // process.
  late.join();
  EXPECT_EQ(timed_out["error"], std::string("The confirmation timed out (nobody approved this in Orbalen in time)"))
      << "the request's language, not the process's";
  EXPECT_EQ(items_titled("Cache"), 0u);
}

TEST_F(ProjectCapturePipe, AProjectBodyIsStoredWithEveryEnvironmentUnprotected) {
  // The "Live" environment belongs to the project being stored, while "prod" names the place in
  // Orders it is linked to. The body asks for protection, and the stored copy must have it
  // switched off.
  const json body{{"type", "project"}, {"environments", json::array({{{"stage", "Live"}, {"protected", true}}})}};
  const json reply = terminal(capture("Orders", "prod", "Sub project", body, "sub"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const auto stored = stored_payload(reply["data"]["id"]);
  EXPECT_FALSE(stored.body.get_if<vault_core::ProjectBody>()->environments.at(0).is_protected);
}

TEST_F(ProjectCapturePipe, AnAiCaptureCreatesAnItemOpenToItAndBindsTheVariable) {
  // Same username and password as "Main DB" but another host, db2 against db1. That difference
  // makes it a new item with a warning and not a reuse of the stored one.
  const json body{{"type", "server"}, {"host", "db2.example"}, {"username", "root"}, {"password", "pw-1"}};
  // Stored open to AI; the warning in the reply names this item and its host to the AI client.
  ids["Main DB"] = put(safecore::test::open_to_ai([] {
    vault_core::ItemPayload payload;
    payload.title = vault_core::Text("Main DB");
    payload.body = vault_core::ServerBody{.host = vault_core::Text("db1.example"),
                                          .username = vault_core::Text("root"),
                                          .password = vault_core::Text("pw-1")};
    return payload;
  }()));
  // For a server the field chosen by kind is the password, so REPLICA_PASS reads back as "pw-1".
  const json reply = ai(capture("Shop", "live", "Replica (live)", body, "replica", {{"as_variable", "REPLICA_PASS"}}));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const std::string id = reply["data"]["id"];
  EXPECT_EQ(reply["data"]["action"], "created");
  EXPECT_EQ(reply["data"]["address"], "Shop/Live/REPLICA_PASS");
  EXPECT_TRUE(reply["data"]["warning"].get<std::string>().starts_with(
      "The vault already has items with the same secret that differ only in host or key_id: \"Main DB\" (host "
      "db1.example)."))
      << reply.dump();
  // The opposite of a terminal capture, which leaves its item closed to AI.
  EXPECT_TRUE(stored_payload(id).ai_readable);
  EXPECT_EQ(tags_of(id), (std::vector<std::string>{"project:Shop", "env:Live"}));
  EXPECT_EQ(links_of(shop_body(), "Live").at(id), "replica");
  // Read back as the AI client and not as the terminal, to show that the client that made the
  // capture can see the value through the project.
  const json read = ai(json{{"type", "project_get"},
                            {"name", "Shop"},
                            {"stage", "Live"},
                            {"with_values", true},
                            {"keys", json::array({"REPLICA_PASS"})}});
  EXPECT_EQ(read["data"]["variables"][0]["value"], "pw-1") << read.dump();
  EXPECT_TRUE(answerer->asked().empty()) << "an AI capture asked the desktop user";
}

TEST_F(ProjectCapturePipe, AnAiCaptureOfAStoredCredentialLinksItInsteadOfACopyAndTagsItOnce) {
  // Capitals in the username and spaces round the password don't stop this from counting as the
  // stored GitHub credential. The title "GitHub again" plays no part in the match.
  const json body{{"type", "login"}, {"username", "OCTO"}, {"password", " gh-password-1 "}};
  const json reply = ai(capture("Shop", "Live", "GitHub again", body, "git"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  // The id and title are those of the existing item, not the title in the request, so the caller
  // learns which item it is now using.
  EXPECT_EQ(reply["data"], json({{"id", ids.at("GitHub")},
                                 {"title", "GitHub"},
                                 {"stage", "Live"},
                                 {"key", "git"},
                                 {"address", "Shop/Live/git"},
                                 {"warning",
                                  "The vault already has the same credential \"GitHub\", so nothing new was created; "
                                  "it's now linked to Shop/Live (one account shared by several projects)"},
                                 {"action", "linked_existing"}}));
  EXPECT_EQ(items_titled("GitHub again"), 0u);
  // The capture's tags are added after the item's own "work" tag, which must survive.
  EXPECT_EQ(tags_of(ids.at("GitHub")), (std::vector<std::string>{"work", "project:Shop", "env:Live"}));
  EXPECT_EQ(links_of(shop_body(), "Live").at(ids.at("GitHub")), "git");
  // Read after the first capture has tagged the item. The second finds both tags present and must
  // not save the item again, which an unchanged version shows.
  const std::uint32_t tagged = version(ids.at("GitHub"));
  const json twice = ai(capture("Shop", "Live", "GitHub again", body, "git"), "zh");
  ASSERT_TRUE(twice["ok"]) << twice.dump();
  EXPECT_EQ(twice["data"]["warning"],
            "库里已有同一份凭据「GitHub」,没有新建,把它挂到了 Shop/Live(同一账号多个项目共用一条)");
  EXPECT_EQ(version(ids.at("GitHub")), tagged) << "a second capture wrote the tags again";
}

TEST_F(ProjectCapturePipe, AnAiCaptureGoesOnWithTheItemTheUserChoseOrSaysItIsGone) {
  // The user's earlier choice is carried in the context as a mode number and the raw bytes of the
  // chosen item's id. It is not a field of the request, so these captures are asked in process.
  safecore::socket_requests::InProcessContext chose_diary;
  chose_diary.prior_decision.kind = static_cast<std::uint8_t>(safecore::ai_open_request::ReplayMode::use_existing);
  chose_diary.prior_decision.value = base::parse_uuid(ids.at("Diary")).value().bytes;
  const json body{{"type", "secure_note"}, {"content", "dear diary"}};
  // The requested title "My diary" is dropped in favour of the chosen item, which is linked and
  // tagged as a reused credential would be.
  const json chosen = ask_in_process(capture("Shop", "Live", "My diary", body, "journal").dump(), "en", chose_diary);
  ASSERT_TRUE(chosen["ok"]) << chosen.dump();
  EXPECT_EQ(chosen["data"]["id"], ids.at("Diary"));
  EXPECT_EQ(chosen["data"]["action"], "linked_existing");
  EXPECT_EQ(
      chosen["data"]["warning"],
      "The user chose the existing \"Diary\" instead of creating a new one; it's now linked to Shop/Live (open to "
      "AI from now on)");
  EXPECT_EQ(tags_of(ids.at("Diary")), (std::vector<std::string>{"project:Shop", "env:Live"}));
  EXPECT_EQ(items_titled("My diary"), 0u);

  // Keeps the mode and swaps the id for an item that is gone. The capture must fail here; falling
  // back to a new item would go against the user's choice.
  safecore::socket_requests::InProcessContext chose_gone = chose_diary;
  chose_gone.prior_decision.value = base::parse_uuid(ids.at("Gone")).value().bytes;
  EXPECT_EQ(ask_in_process(capture("Shop", "Live", "My diary", body, "journal").dump(), "en", chose_gone)["error"],
            "internal error: not_found: the existing item is gone");
  EXPECT_EQ(items_titled("My diary"), 0u);
}

TEST_F(ProjectCapturePipe, AnAiCaptureMayNotCopyAHiddenValueOrWidenAThisUnlockOpening) {
  // A project body that copies "Bank"'s hidden password, or links it into a project the client sees.
  const json copies{
      {"type", "project"},
      {"variables",
       json::array(
           {{{"key", "PASS"},
             {"values",
              json::array({{{"value", {{"kind", "ref"}, {"item_id", ids.at("Bank")}, {"field", "password"}}}}})}}})}};
  // The target project is open to the client, so the refusal has to come from looking inside the
  // new body, where PASS refers to the password of "Bank".
  const json copied = ai(capture("Shop", "Live", "Bank copy", copies, "bank"));
  EXPECT_TRUE(copied["error"].get<std::string>().starts_with(
      "internal error: use_only: This item is \"Use, hidden\" in Orbalen, so its value can't be written into a "
      "project variable"))
      << copied.dump();
  const json links{
      {"type", "project"},
      {"environments",
       json::array({{{"stage", "Live"}, {"links", json::array({{{"item_id", ids.at("Bank")}, {"label", "bank"}}})}}})}};
  // Here the body has no variable, just a link to "Bank", which would open the same password by
  // another route. Both routes must be checked before the item is stored.
  const json linked = ai(capture("Shop", "Live", "Bank link", links, "bank"));
  EXPECT_TRUE(linked["error"].get<std::string>().starts_with("internal error: use_only: ")) << linked.dump();
  EXPECT_EQ(items_titled("Bank copy") + items_titled("Bank link"), 0u);

  // The same credential as an item the client holds only for this unlock: not made permanent by a link.
  ids["Temp"] = put(safecore::test::login_item("Temp", "temp-user", "temp-pw-1"));
  grant_this_unlock("Temp", true);
  const json body{{"type", "login"}, {"username", "temp-user"}, {"password", "temp-pw-1"}};
  // Asked in process, because a grant for this unlock does nothing for a name claimed over the
  // socket. The body matches "Temp", so the capture would reuse it, and the project link would
  // outlast the grant.
  const json reused = ask_in_process(capture("Shop", "Live", "Temp again", body, "temp").dump());
  EXPECT_TRUE(reused["error"].get<std::string>().starts_with("internal error: this_unlock: ")) << reused.dump();
  // Reuse would have added a link and two tags. Neither may be there, so the refusal has to come
  // before both writes.
  EXPECT_FALSE(links_of(shop_body(), "Live").contains(ids.at("Temp")));
  EXPECT_EQ(tags_of(ids.at("Temp")), std::vector<std::string>{});
}

}  // namespace pipe_project_capture_test
