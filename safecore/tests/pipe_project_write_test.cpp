// Variable and environment writes over the real socket: created and
// updated values with their replies and confirmations, shared values with
// the stage hint, copies of another item's field (named in the question,
// never its value; an empty field refused), the AI rule for use-only
// sources, removals and environments, and a refusal that writes nothing.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "safecore/tests/project_pipe_support.hpp"

namespace pipe_project_write_test {

using nlohmann::json;

class ProjectWritePipe : public safecore::test::ProjectPipeVaults {
 protected:
  json terminal(json request) {
    request["lang"] = "en";
    return ask(request.dump());
  }
  static json set_var(const std::string& key, std::optional<std::string> stage, json more) {
    json request{{"type", "project_set_var"}, {"name", "Orders"}, {"key", key}};
    if (stage) request["stage"] = *stage;
    request.update(more);
    return request;
  }
  // The variable's values in the stored project: stage ("*" when shared) to literal text.
  std::map<std::string, std::string> values_of(const std::string& key) {
    std::map<std::string, std::string> out;
    for (const auto& variable : orders_body().variables) {
      if (variable.key.view() != key) continue;
      for (const auto& value : variable.values) {
        const auto* literal = std::get_if<vault_core::LiteralSource>(&value.value);
        const std::string stage = value.stage ? std::string(value.stage->view()) : "*";
        out[stage] = literal ? std::string(literal->value.view()) : "(ref)";
      }
    }
    return out;
  }
};

TEST_F(ProjectWritePipe, ALiteralIsCreatedThenUpdatedUnderTheStoredEnvironmentName) {
  const json first = terminal(set_var("NEW_KEY", "production", {{"literal", "v1"}}));
  ASSERT_TRUE(first["ok"]) << first.dump();
  EXPECT_EQ(first["data"], json::parse(fmt::format(R"({{"id":"{}","title":"Orders","stage":"Production",)"
                                                   R"("key":"NEW_KEY","address":"Orders/Production/NEW_KEY",)"
                                                   R"("action":"created"}})",
                                                   ids.at("Orders"))));
  EXPECT_EQ(terminal(set_var("NEW_KEY", "prod", {{"literal", "v2"}}))["data"]["action"], "updated");
  EXPECT_EQ(values_of("NEW_KEY"), (std::map<std::string, std::string>{{"Production", "v2"}}));
  EXPECT_EQ(answerer->asked().at(0), "设置变量 NEW_KEY\n项目\tOrders\n环境\tProduction");
}

TEST_F(ProjectWritePipe, AValueStoredUnderAnotherLetterCaseIsReportedUpdated) {
  // DB_PASSWORD's value is stored for "production"; the environment is "Production".
  EXPECT_EQ(terminal(set_var("DB_PASSWORD", "Production", {{"literal", "x"}}))["data"]["action"], "updated");
}

TEST_F(ProjectWritePipe, ASharedValueThatLooksMeantForOneEnvironmentGetsTheHint) {
  const json reply = terminal(set_var("PROD_URL", std::nullopt, {{"literal", "https://x.example"}}));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_FALSE(reply["data"].contains("stage"));
  EXPECT_EQ(reply["data"]["address"], "Orders/*/PROD_URL");
  EXPECT_EQ(reply["data"]["warning"],
            "PROD_URL looks like it belongs to \"Production\", but this time it was saved as shared by all "
            "environments. To set it per environment, write it again with stage.");
  EXPECT_EQ(answerer->asked().at(0), "设置变量 PROD_URL\n项目\tOrders\n环境\t所有环境");
  EXPECT_FALSE(terminal(set_var("CACHE_SIZE", std::nullopt, {{"literal", "3"}}))["data"].contains("warning"));
}

TEST_F(ProjectWritePipe, AReferenceCopiesTheFieldAndTheQuestionNamesItsSourceOnly) {
  const json reply =
      terminal(set_var("DB_PASS_COPY", "prod", {{"ref_item", "Orders DB"}, {"ref_field", " password "}}));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const std::string asked = answerer->asked().at(0);
  EXPECT_EQ(asked, "设置变量 DB_PASS_COPY\n项目\tOrders\n环境\tProduction\n取值来源\tOrders DB · password");
  EXPECT_EQ(asked.find(safecore::test::orders_db_password), std::string::npos);
  const json read = terminal(json::parse(
      R"({"type":"project_get","name":"Orders","stage":"prod","with_values":true,"keys":["DB_PASS_COPY"]})"));
  EXPECT_EQ(read["data"]["variables"][0]["value"], safecore::test::orders_db_password) << read.dump();
}

TEST_F(ProjectWritePipe, AReferenceToAnEmptyFieldKeepsTheValueThatWasThere) {
  EXPECT_EQ(
      terminal(set_var("LOG_LEVEL", std::nullopt, {{"ref_item", "Empty login"}, {"ref_field", "password"}}))["error"],
      "internal error: field_empty: password");
  EXPECT_EQ(
      terminal(set_var("LOG_LEVEL", std::nullopt, {{"ref_item", "Orders admin"}, {"ref_field", "notes"}}))["error"],
      "internal error: field_empty: notes");
  EXPECT_EQ(values_of("LOG_LEVEL"), (std::map<std::string, std::string>{{"*", "debug"}}));
  EXPECT_TRUE(answerer->asked().empty());
}

TEST_F(ProjectWritePipe, AnAiClientMayNotCopyAValueItMayOnlyUse) {
  json request = set_var("BANK", "Live", {{"ref_item", "Bank"}, {"ref_field", "password"}});
  request["name"] = "Shop";
  EXPECT_EQ(ask_as_ai(request.dump())["error"],
            "internal error: use_only: This item is \"Use, hidden\" in Orbalen, so its value can't be written into a "
            "project variable (that would store it in plain text). To use it in a command: `orbalen run <item> "
            "--env-var <VAR> -- <command>`; if it really belongs in the project, ask the user to do it in Orbalen");
  request["ref_item"] = "GitHub";
  const json copied = ask_as_ai(request.dump());
  EXPECT_TRUE(copied["ok"]) << copied.dump();
  EXPECT_TRUE(answerer->asked().empty()) << "an AI write asked the desktop user";
}

TEST_F(ProjectWritePipe, TheValueSourceIsOneOrTheOther) {
  const std::string expected = "invalid_argument: give either literal or ref_item + ref_field";
  for (const json& more : {json::object(), json{{"literal", "x"}, {"ref_field", "password"}},
                           json{{"ref_item", "Orders DB"}}, json{{"ref_field", "password"}}})
    EXPECT_EQ(terminal(set_var("K", "prod", more))["error"], expected) << more.dump();
}

TEST_F(ProjectWritePipe, RemovingOneEnvironmentsValueOrTheWholeVariable) {
  const json remove_staged{{"type", "project_remove_var"}, {"name", "Orders"}, {"key", "API_KEY"}, {"stage", "prod"}};
  EXPECT_EQ(terminal(remove_staged)["error"], "internal error: not_found: variable API_KEY doesn't exist");
  EXPECT_EQ(values_of("API_KEY").size(), 1u);
  const json removed = terminal(json{{"type", "project_remove_var"}, {"name", "Orders"}, {"key", "API_KEY"}});
  ASSERT_TRUE(removed["ok"]) << removed.dump();
  EXPECT_EQ(removed["data"], json::parse(fmt::format(R"({{"id":"{}","title":"Orders"}})", ids.at("Orders"))));
  EXPECT_TRUE(values_of("API_KEY").empty());
  EXPECT_EQ(answerer->asked().back(), "删除变量 API_KEY\n项目\tOrders\n环境\t所有环境");
}

TEST_F(ProjectWritePipe, EnvironmentsAreResolvedBeforeOneIsCreatedAndTheQuestionShowsTheBaseUrl) {
  const json bad{{"type", "project_set_env"}, {"name", "Orders"}, {"stage", "eu/prod"}};
  EXPECT_EQ(terminal(bad)["error"], "internal error: invalid_argument: stage is empty or contains '/'");
  const json update{
      {"type", "project_set_env"}, {"name", "Orders"}, {"stage", "prod"}, {"base_url", "https://new.example"}};
  ASSERT_TRUE(terminal(update)["ok"]);
  EXPECT_EQ(answerer->asked().back(), "新建或更新环境\n项目\tOrders\n环境\tprod\n基础地址\thttps://new.example");
  const auto environments = orders_body().environments;
  ASSERT_EQ(environments.size(), 2u) << "a synonym created an environment";
  EXPECT_EQ(environments[0].base_url->view(), "https://new.example");
  ASSERT_TRUE(terminal(json{{"type", "project_set_env"}, {"name", "Orders"}, {"stage", "QA"}})["ok"]);
  EXPECT_EQ(orders_body().environments.size(), 3u);
}

TEST_F(ProjectWritePipe, ARefusedWriteChangesNothing) {
  answerer->answer_with(false);
  EXPECT_EQ(terminal(set_var("LOG_LEVEL", std::nullopt, {{"literal", "trace"}}))["error"],
            "The user declined this in Orbalen");
  EXPECT_EQ(terminal(json{{"type", "project_remove_var"}, {"name", "Orders"}, {"key", "LOG_LEVEL"}})["error"],
            "The user declined this in Orbalen");
  EXPECT_EQ(values_of("LOG_LEVEL"), (std::map<std::string, std::string>{{"*", "debug"}}));
}

}  // namespace pipe_project_write_test
