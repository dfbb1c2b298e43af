// Project reads over the real socket: the listing an AI caller may see, one
// environment with its references, values withheld or blotted for an AI
// caller that may only use them, the run flag only our own program may
// use, TOTP references read as the current code, links by kind, the texts
// of a missing environment, and the access-log entry of an AI read.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include <fmt/format.h>

#include "safecore/native_socket/project_reads.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/project_pipe_support.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace pipe_project_read_test {

using nlohmann::json;
namespace native = safecore::native_socket;
namespace socket_requests = safecore::socket_requests;

class ProjectRead : public safecore::test::ProjectPipeVaults {
 protected:
  static std::string get(const std::string& name, const std::string& stage, const std::string& more = "") {
    return fmt::format(R"({{"type":"project_get","name":"{}","stage":"{}"{}}})", name, stage, more);
  }
  // The variables of a reply by key.
  static std::map<std::string, json> by_key(const json& reply) {
    std::map<std::string, json> out;
    for (const auto& variable : reply["data"]["variables"]) out[variable["key"].get<std::string>()] = variable;
    return out;
  }
};

TEST_F(ProjectRead, AnAiCallerListsOnlyTheProjectsOpenToIt) {
  const json ai = ask_as_ai(R"({"type":"project_list"})");
  ASSERT_TRUE(ai["ok"]) << ai.dump();
  EXPECT_EQ(safecore::test::titles_of(ai), (std::vector<std::string>{"Orders", "Shop"}));
  EXPECT_EQ(ai["data"]["count"], 2);
  const json terminal = ask(R"({"type":"project_list"})");
  // "Hidden shop" is titled "Shop" too.
  EXPECT_EQ(safecore::test::titles_of(terminal), (std::vector<std::string>{"Orders", "Shop", "Shop"}));
  EXPECT_EQ(terminal["data"]["count"], 3);
  const json& orders = ai["data"]["items"][0];
  EXPECT_EQ(orders["id"], ids.at("Orders"));
  EXPECT_EQ(orders["repo"], "git@example.com:shop/orders.git");
  EXPECT_TRUE(orders["ai_readable"]);
  ASSERT_EQ(orders["stages"].size(), 2u);
  EXPECT_EQ(orders["stages"][0]["stage"], "Production");
  EXPECT_EQ(orders["stages"][0]["keys"],
            json::array({"DB_PASSWORD", "DATABASE_URL", "ADMIN_OTP", "OLD_TOKEN", "EMPTY_NOTE", "LOG_LEVEL"}));
  EXPECT_EQ(orders["stages"][1]["keys"], json::array({"API_KEY", "OLD_TOKEN", "LOG_LEVEL"}));
  for (const auto& stage : orders["stages"]) {
    EXPECT_FALSE(stage["protected"]);
    EXPECT_FALSE(stage.contains("granted_until"));
  }
}

TEST_F(ProjectRead, AGrantOfThisUnlockListsAHiddenProjectOnlyForAVerifiedCaller) {
  grant_this_unlock("Hidden shop", true);
  EXPECT_EQ(safecore::test::titles_of(ask_as_ai(R"({"type":"project_list"})")).size(), 2u)
      << "a name claimed over the socket opened a project";
  EXPECT_EQ(safecore::test::titles_of(ask_in_process(R"({"type":"project_list"})")).size(), 3u);
}

TEST_F(ProjectRead, WithoutValuesTheReadGivesKeysFlagsAndReferencesOnly) {
  const json reply = ask_as_ai(get("orders", "prod"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const json& data = reply["data"];
  EXPECT_EQ(data["project_id"], ids.at("Orders"));
  EXPECT_EQ(data["project"], "Orders");
  EXPECT_EQ(data["stage"], "Production");
  EXPECT_EQ(data["base_url"], "https://orders.example");
  EXPECT_EQ(data["repo"], "git@example.com:shop/orders.git");
  auto variables = by_key(reply);
  ASSERT_EQ(variables.size(), 7u);
  for (const auto& [key, variable] : variables) EXPECT_FALSE(variable.contains("value")) << key;
  EXPECT_TRUE(variables["DB_PASSWORD"]["secret"]);  // by the referenced field's name
  EXPECT_EQ(variables["DB_PASSWORD"]["ref_item_id"], ids.at("Orders DB"));
  EXPECT_EQ(variables["DB_PASSWORD"]["ref_field"], "password");
  EXPECT_TRUE(variables["ADMIN_OTP"]["secret"]);
  EXPECT_FALSE(variables["DATABASE_URL"]["secret"]);
  EXPECT_TRUE(variables["API_KEY"]["secret"]);
  EXPECT_EQ(variables["API_KEY"]["error"], "unset");
  EXPECT_EQ(variables["API_KEY"]["also_set_in"], json::array({"Staging"}));
  EXPECT_EQ(variables["OLD_TOKEN"]["error"], "broken_ref");
  EXPECT_EQ(variables["EMPTY_NOTE"]["error"], "field_empty");
  EXPECT_EQ(reply.dump().find(safecore::test::orders_db_password), std::string::npos);
}

TEST_F(ProjectRead, AnAiCallerThatMayOnlyUseTheValuesGetsUseOnlyAndBlottedCopies) {
  const json reply = ask_as_ai(get("Orders", "Production", R"(,"with_values":true)"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  auto variables = by_key(reply);
  EXPECT_EQ(variables["DB_PASSWORD"]["error"], "use_only");
  EXPECT_FALSE(variables["DB_PASSWORD"].contains("value"));
  EXPECT_EQ(variables["ADMIN_OTP"]["error"], "use_only");
  EXPECT_EQ(variables["DATABASE_URL"]["value"], "postgres://app:●●●●●●@db.example:5432/orders");
  EXPECT_EQ(variables["LOG_LEVEL"]["value"], "debug");
  EXPECT_EQ(reply.dump().find(safecore::test::orders_db_password), std::string::npos);
}

TEST_F(ProjectRead, OnlyThisInstallationsProgramMayLiftTheMaskWithTheRunFlag) {
  const std::string request = get("Orders", "Production", R"(,"with_values":true,"for_run":true)");
  EXPECT_EQ(by_key(ask_as_ai(request))["DB_PASSWORD"]["error"], "use_only") << "any peer's run flag lifted the mask";
  cli_program = std::filesystem::read_symlink("/proc/self/exe");
  auto variables = by_key(ask_as_ai(request));
  EXPECT_EQ(variables["DB_PASSWORD"]["value"], safecore::test::orders_db_password);
  EXPECT_EQ(variables["DATABASE_URL"]["value"],
            std::string("postgres://app:") + safecore::test::orders_db_password + "@db.example:5432/orders");
}

TEST_F(ProjectRead, ATerminalReadIsApprovedAndGivesTheCurrentCodeOfATotpReference) {
  // Declined first: an approval covers the asking process from then on.
  answerer->answer_with(false);
  EXPECT_EQ(ask(get("Orders", "Production", R"(,"with_values":true,"lang":"en")"))["error"],
            "The user declined this read in Orbalen");
  answerer->answer_with(true);
  const json reply = ask(get("Orders", "Production", R"(,"with_values":true,"keys":["ADMIN_OTP","DB_PASSWORD"])"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  auto variables = by_key(reply);
  ASSERT_EQ(variables.size(), 2u);
  EXPECT_EQ(variables["ADMIN_OTP"]["value"], current_orders_otp());
  EXPECT_EQ(variables["DB_PASSWORD"]["value"], safecore::test::orders_db_password);
  ASSERT_EQ(answerer->asked().size(), 2u);
  EXPECT_NE(answerer->asked()[1].find("Orders/Production"), std::string::npos) << answerer->asked()[1];
}

TEST_F(ProjectRead, AProjectOpenWithItsValuesIsReadWithoutAsking) {
  // By id: for a terminal the newer hidden project of that title wins the name.
  const json reply = ask(get(ids.at("Shop"), "Production", R"(,"with_values":true)"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(by_key(reply)["STRIPE_KEY"]["value"], "sk-live-7");
  EXPECT_TRUE(answerer->asked().empty());
  EXPECT_EQ(by_key(ask_as_ai(get("Shop", "Production", R"(,"with_values":true)")))["STRIPE_KEY"]["value"], "sk-live-7");
}

TEST_F(ProjectRead, LinksCarryTheirItemsDetailsByKind) {
  const json links = ask_as_ai(get("Orders", "Production"))["data"]["links"];
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0],
            json::parse(fmt::format(R"({{"item_id":"{}","label":"db","title":"Orders DB","kind":"database",)"
                                    R"("host":"db.example","port":5432,"database":"orders","username":"app"}})",
                                    ids.at("Orders DB"))));
  EXPECT_EQ(links[1]["kind"], "login");
  EXPECT_EQ(links[1]["username"], "admin");
  EXPECT_EQ(links[1]["url"], "https://admin.orders.example");
  EXPECT_EQ(links[2].size(), 2u) << "a link to a missing item carries only its id and label: " << links[2].dump();
  EXPECT_EQ(links[2]["label"], "lost");
  const json shop = ask_as_ai(get("Shop", "Production"))["data"]["links"];
  ASSERT_EQ(shop.size(), 1u);
  EXPECT_EQ(shop[0]["kind"], "api_token");
  EXPECT_FALSE(shop[0].contains("url"));  // no endpoint
}

TEST_F(ProjectRead, MissingProjectsAndEnvironmentsHaveTheirTexts) {
  struct Case {
    std::string name, stage, lang;
    bool ai;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Orders", "qa", "en", true,
       R"(internal error: not_found: the project has no "qa" environment; existing: Production / Staging)"},
      {"Orders", "qa", "zh", true, "internal error: not_found: 项目没有「qa」环境;已有:Production / Staging"},
      {ids.at("Hidden shop"), "qa", "en", false,
       R"(internal error: not_found: the project has no "qa" environment; this project has no environments yet, so create one first)"},
      {ids.at("Hidden shop"), "qa", "en", true,
       "internal error: not_found: No such project, or it isn't open to you. The vault may have projects that aren't "
       "open to AI: if you need one, call vault_request_access with what you need and why, and the user will pick "
       "it; don't create a project with the same name"},
      {"warehouse", "prod", "en", false, "internal error: not_found: no such project"},
  };
  for (const auto& c : cases) {
    const json reply = c.ai ? ask_as_ai(get(c.name, c.stage), c.lang)
                            : ask(get(c.name, c.stage).insert(1, fmt::format(R"("lang":"{}",)", c.lang)));
    EXPECT_EQ(reply["error"], c.expected) << c.name << " / " << c.stage << " / " << c.lang;
  }
}

TEST_F(ProjectRead, HintTextsForAMissingEnvironment) {
  socket_requests::RequestScope scope(
      {safecore::socket_requests::RequestLanguage::english, std::nullopt, false, std::nullopt, std::nullopt});
  EXPECT_EQ(native::project_hint_text({}), "; this project has no environments yet, so create one first");
  EXPECT_EQ(native::project_hint_text({"dev", "prod"}), "; existing: dev / prod");
}

TEST_F(ProjectRead, AnAiReadWithValuesIsLoggedAndOneWithoutIsNot) {
  auto log = [&] { return vault_core::ai_access_log::read(folder(), handle().keys).entries; };
  ASSERT_TRUE(ask_as_ai(get("Orders", "prod"))["ok"]);
  EXPECT_TRUE(log().empty());
  ASSERT_TRUE(ask_as_ai(get("Orders", "prod", R"(,"with_values":true)"))["ok"]);
  const auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].item_id.to_string(), ids.at("Orders"));
  EXPECT_EQ(entries[0].action, "project_get");
  EXPECT_EQ(entries[0].stage, "Production");
  EXPECT_EQ(entries[0].client, "agent");
}

// A terminal opens one environment of a project closed to AI for a while,
// once the desktop user agrees: AI callers then list and read that
// environment, its secrets for injection only, until the grant ends.
TEST_F(ProjectRead, ATimedGrantOpensOneEnvironmentToAiUntilItEnds) {
  vault_core::ProjectBody body;
  for (const char* stage : {"Staging", "Production"}) {
    vault_core::ProjectEnvironment environment;
    environment.stage = vault_core::Text(stage);
    body.environments.push_back(environment);
  }
  for (const auto& [key, secret, value] :
       {std::tuple{"BILLING_TOKEN", true, "tok-secret-1"}, std::tuple{"BILLING_MODE", false, "test"}}) {
    vault_core::ProjectVariable shared;
    shared.key = vault_core::Text(key);
    shared.secret = secret;
    shared.values.push_back(vault_core::VariableValue{{}, vault_core::LiteralSource{vault_core::Text(value)}});
    body.variables.push_back(std::move(shared));
  }
  vault_core::ItemPayload billing;
  billing.title = vault_core::Text("Billing");
  billing.body = std::move(body);
  const std::string billing_id = put(std::move(billing));
  const auto ai_get = [&](const std::string& stage) {
    return ask_as_ai(get("Billing", stage, R"(,"with_values":true)"));
  };
  EXPECT_EQ(ai_get("staging")["error"].get<std::string>().rfind("internal error: not_found", 0), 0u);

  EXPECT_EQ(ask_as_ai(R"({"type":"project_grant","name":"Billing","stage":"staging"})")["error"],
            "forbidden: AI can't open a protected environment for itself; ask the user to do it in Orbalen or a "
            "terminal");
  answerer->answer_with(false);
  EXPECT_EQ(ask(R"({"lang":"en","type":"project_grant","name":"Billing","stage":"staging","seconds":600})")["error"],
            "The user declined this in Orbalen");
  EXPECT_TRUE(timed_grants.entries()->empty());
  answerer->answer_with(true);
  answerer->forget_asked();
  const json granted = ask(R"({"type":"project_grant","name":"Billing","stage":"staging","seconds":30})");
  ASSERT_TRUE(granted["ok"]) << granted.dump();
  const std::int64_t until = clock.unix_ms() + 60'000;
  EXPECT_EQ(granted["data"],
            json({{"project_id", billing_id}, {"project", "Billing"}, {"stage", "Staging"}, {"until", until}}));
  EXPECT_EQ(answerer->asked().at(0), "临时开放给 AI\n项目\tBilling\n环境\tStaging\n时长\t1 分钟");

  const json listed = ask_as_ai(R"({"type":"project_list"})");
  EXPECT_EQ(safecore::test::titles_of(listed), (std::vector<std::string>{"Billing", "Orders", "Shop"}));
  const json& stages = listed["data"]["items"][0]["stages"];
  ASSERT_EQ(stages.size(), 1u) << "only the granted environment";
  EXPECT_EQ(stages[0]["stage"], "Staging");
  EXPECT_EQ(stages[0]["granted_until"], until);
  const json read = ai_get("STAGING");
  ASSERT_TRUE(read["ok"]) << read.dump();
  EXPECT_EQ(read["data"]["granted_until"], until);
  auto variables = by_key(read);
  EXPECT_EQ(variables["BILLING_TOKEN"]["error"], "use_only");
  EXPECT_FALSE(variables["BILLING_TOKEN"].contains("value"));
  EXPECT_EQ(variables["BILLING_MODE"]["value"], "test");
  EXPECT_EQ(ai_get("production")["error"].get<std::string>().rfind("internal error: not_found", 0), 0u)
      << "the other environment stays closed";
  EXPECT_EQ(ask(get("Billing", "Staging"))["data"]["granted_until"], until) << "a terminal sees the grant too";

  ASSERT_TRUE(ask(R"({"type":"project_grant","name":"Billing","stage":" STAGING ","seconds":100000})")["ok"]);
  ASSERT_EQ(timed_grants.entries()->size(), 1u) << "the second grant replaces the first";
  EXPECT_EQ(timed_grants.entries()->at(0).expires_at_ms, clock.unix_ms() + 86'400'000);
  clock.advance_wall(std::chrono::seconds(86'400));
  EXPECT_EQ(ai_get("staging")["error"].get<std::string>().rfind("internal error: not_found", 0), 0u)
      << "an ended grant opens nothing";
  EXPECT_EQ(safecore::test::titles_of(ask_as_ai(R"({"type":"project_list"})")),
            (std::vector<std::string>{"Orders", "Shop"}));
}

}  // namespace pipe_project_read_test
