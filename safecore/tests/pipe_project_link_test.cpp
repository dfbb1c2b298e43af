// Linking items to project environments over the real socket: a terminal
// caller's link confirmed, refused or timed out in the desktop program
// (nothing written unless accepted), the AI link rules, the lookups' texts
// and the missing environment or label refused before anyone is asked.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include <fmt/format.h>

#include "safecore/attention/user_attention.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/tests/project_pipe_support.hpp"

namespace pipe_project_link_test {

using nlohmann::json;

// Shared by the link and unlink tests, and in English because terminal() adds that language to the
// request.
constexpr const char* declined = "The user declined this in Orbalen";

// Builds link and unlink requests as text, sends them as a terminal or an AI client, and checks
// the outcome in the stored body of Orders. A refusal is thus tested by what is in the vault as
// well as by its text.
class ProjectLinkPipe : public safecore::test::ProjectPipeVaults {
 protected:
  static std::string link(const std::string& name, const std::string& stage, const std::string& item,
                          const std::string& label = "db") {
    return json{{"type", "project_link"}, {"name", name}, {"stage", stage}, {"item", item}, {"label", label}}.dump();
  }
  static std::string unlink(const std::string& name, const std::string& stage, const std::string& item) {
    return json{{"type", "project_unlink"}, {"name", name}, {"stage", stage}, {"item", item}}.dump();
  }
  // A terminal caller's request, answered in English.
  json terminal(std::string request) {
    // Puts the language right after the opening brace: {"item":... becomes {"lang":"en","item":...
    // The added text ends in a comma, so the request must be an object with at least one field.
    request.insert(1, R"("lang":"en",)");
    return ask(request);
  }
  // The labels of the environment's links to the item.
  std::vector<std::string> labels(const std::string& stage, const std::string& item_title) {
    // Returns a list and not a single label, so a relabelled link, {"primary"}, can be told from a
    // second link beside the first, {"db", "primary"}.
    std::vector<std::string> out;
    for (const auto& environment : orders_body().environments)
      if (environment.stage.view() == stage)
        for (const auto& l : environment.links)
          if (l.item_id.to_string() == ids.at(item_title)) out.emplace_back(l.label.view());
    return out;
  }
};

TEST_F(ProjectLinkPipe, AnAcceptedTerminalLinkIsWrittenAndReported) {
  (void)safecore::attention::outside_changes().take();
  const json reply = terminal(link("orders", "staging", "Orders DB"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  // The id is the project's while the title is the item's. The key is the link's label, which also
  // ends the address.
  EXPECT_EQ(reply["data"], json::parse(fmt::format(R"({{"id":"{}","title":"Orders DB","stage":"Staging","key":"db",)"
                                                   R"("address":"Orders/Staging/db"}})",
                                                   ids.at("Orders"))));
  // Fatal, since the next line indexes the first question.
  ASSERT_EQ(answerer->asked().size(), 1u);
  EXPECT_EQ(answerer->asked()[0], "把「Orders DB」挂到项目\n项目\tOrders\n环境\tStaging\n角色\tdb");
  EXPECT_EQ(labels("Staging", "Orders DB"), std::vector<std::string>{"db"});
  // The mark was taken once before the request to clear anything left from earlier, so finding it
  // set here means that this link set it.
  EXPECT_TRUE(safecore::attention::outside_changes().take());
  // Linking it again relabels the link.
  ASSERT_TRUE(terminal(link("orders", "staging", "Orders DB", "primary"))["ok"]);
  // One label, not two: linking the same item again replaces the label of the link it already has.
  EXPECT_EQ(labels("Staging", "Orders DB"), std::vector<std::string>{"primary"});
}

TEST_F(ProjectLinkPipe, ARefusedOrTimedOutLinkWritesNothing) {
  answerer->answer_with(false);
  EXPECT_EQ(terminal(link("Orders", "Staging", "Orders DB"))["error"], declined);
  EXPECT_TRUE(labels("Staging", "Orders DB").empty());
  // Leaves no one to answer, so the next question stays open until the clock runs out.
  answerer.reset();
  // The request blocks until it is answered or times out, so it runs on another thread while this
  // one waits for the question and then moves the clock.
  auto pending = std::async(std::launch::async, [&] { return terminal(link("Orders", "Staging", "Orders DB")); });
  while (!confirmations.poll()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Done after the question is pending, as its time runs from then. One second past the limit is
  // enough, and using the constant keeps the test right if the limit changes.
  clock.advance(safecore::cli_confirm::confirm_timeout + std::chrono::seconds(1));
  // In the request's language, as every other reply.
  EXPECT_EQ(pending.get()["error"], "The confirmation timed out (nobody approved this in Orbalen in time)");
  EXPECT_TRUE(labels("Staging", "Orders DB").empty());
}

TEST_F(ProjectLinkPipe, ARefusedUnlinkLeavesTheLinkAndAnAcceptedOneRemovesIt) {
  answerer->answer_with(false);
  EXPECT_EQ(terminal(unlink("Orders", "Production", "Orders DB"))["error"], declined);
  EXPECT_EQ(labels("Production", "Orders DB"), std::vector<std::string>{"db"});
  answerer->answer_with(true);
  // Drops the declined question, so the comparison below sees the accepted one alone.
  answerer->forget_asked();
  const json reply = terminal(unlink("Orders", "Production", "Orders DB"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["data"]["address"], "Orders/Production");
  // An unlink request has no label, so the address stops at the environment and there is no key to
  // report.
  EXPECT_FALSE(reply["data"].contains("key"));
  EXPECT_EQ(answerer->asked(),
            std::vector<std::string>{"取消「Orders DB」和项目的关联\n项目\tOrders\n环境\tProduction"});
  EXPECT_TRUE(labels("Production", "Orders DB").empty());
  // Unlinking what is no longer linked is an error and not a silent success.
  EXPECT_EQ(terminal(unlink("Orders", "Production", "Orders DB"))["error"],
            "internal error: not_found: this environment doesn't have that item linked");
}

TEST_F(ProjectLinkPipe, RefusalsThatComeBeforeTheQuestion) {
  struct Case {
    std::string request, expected;
  };
  // The first case lacks both an environment and a real item and gets the item's error, so the
  // item is looked up before the environment is required. The second differs in naming a real
  // item, and then the empty environment is what is refused.
  const std::vector<Case> cases = {
      {link("Orders", "", "no such item"), "internal error: not_found: no item matches"},
      {link("Orders", "", "Orders DB"), "invalid_argument: linking needs an environment"},
      {unlink("Orders", " ", "Orders DB"), "invalid_argument: unlinking needs an environment"},
      {link("Orders", "Staging", "Orders DB", "  "), "invalid_argument: link label is empty"},
      {link("Orders", "Staging", "Orders old"), "internal error: not_found: no item matches"},  // in the trash
      {link("Orders", "qa", "Orders DB"),
       R"(internal error: not_found: the project has no "qa" environment; existing: Production / Staging)"},
      {link("warehouse", "prod", "Orders DB"), "internal error: not_found: no such project"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal(c.request)["error"], c.expected) << c.request;
  EXPECT_TRUE(answerer->asked().empty());
}

TEST_F(ProjectLinkPipe, TheAiLinkRules) {
  grant_this_unlock("Diary", true);
  struct Case {
    std::string project, stage, item, expected;  // "" when linked
  };
  // The expected text comes without the "internal error: " prefix, which the loop adds. "Bank" and
  // "Orders DB" are each refused for Shop and accepted for Orders, so the answer depends on the
  // target project and not on the item alone.
  const std::vector<Case> cases = {
      // Open through Orders (use only), so Shop may not gain it.
      {"Shop", "Live", "Orders DB",
       "via_project: This item is open to you through another project and can't be "
       "linked to this one (that would open another way in on the user's behalf). If "
       "needed, ask the user to link it in Orbalen"},
      // A use-only item into a project whose values the caller sees.
      {"Shop", "Live", "Bank",
       "use_only: This item is \"Use, hidden\" in Orbalen, but this project is \"Use & view\" "
       "for AI, so linking it would expose the password. To use it in a command: `orbalen run "
       "<item> --env-var <VAR> -- <command>`; if it really needs linking, ask the user to do "
       "it in Orbalen"},
      // Into a project that hides its values too, and another environment of the project that opens it.
      {"Orders", "Staging", "Bank", ""},
      {"Orders", "Staging", "Orders DB", ""},
      {"Shop", "Live", "GitHub", ""},
  };
  // The cases share one vault, and accepted links stay in it for those that follow. "Bank" is
  // therefore tried on Shop before Orders gains a link to it.
  for (const auto& c : cases) {
    const json reply = ask_as_ai(link(c.project, c.stage, c.item));
    if (c.expected.empty()) {
      EXPECT_TRUE(reply["ok"]) << c.item << ": " << reply.dump();
    } else {
      EXPECT_EQ(reply["error"], "internal error: " + c.expected) << c.item;
    }
  }
  // A grant of this unlock opens nothing to a name claimed over the socket.
  EXPECT_EQ(ask_as_ai(link("Shop", "Live", "Diary"))["error"].get<std::string>().rfind("not_found: No such item", 0),
            0u);
  EXPECT_TRUE(answerer->asked().empty()) << "an AI link asked the desktop user";
}

TEST_F(ProjectLinkPipe, AnItemOpenForThisUnlockOnlyIsNotLinked) {
  grant_this_unlock("Diary", true);
  // The same grant and the same link as at the end of the test before, but asked in process. There
  // the item wasn't found at all; here the grant counts and the item is found, so the refusal can
  // say why it may not be linked.
  const json reply = ask_in_process(link("Shop", "Live", "Diary"));
  EXPECT_EQ(reply["error"],
            "internal error: this_unlock: The user opened this item to you only for this unlock session, so it can't "
            "be linked to a project (that would make the access permanent). For lasting use, ask the user to open it "
            "to AI in Orbalen, or link it themselves");
}

}  // namespace pipe_project_link_test
