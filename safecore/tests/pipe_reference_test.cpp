// Secret references over the real socket: the op:// and project:// forms
// as written (scheme case, empty segments, segment counts), what a terminal
// and an AI caller each reach, use-only values refused to AI callers, the
// run flag that only this installation's program may use, the read
// approval of terminal callers and the access-log entry of an AI read.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "safecore/native_socket/secret_reference.hpp"
#include "safecore/tests/project_pipe_support.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace pipe_reference_test {

using nlohmann::json;

constexpr const char* item_form_error = "invalid_reference: expected op://item/field or op://vault/item/field";
constexpr const char* scheme_error = "invalid_reference: must start with op:// or project://";
// On a use-only item the username draws this refusal just as the password does. In the Orders
// project it covers DB_PASSWORD and API_KEY, while LOG_LEVEL is still returned.
constexpr const char* use_only_error =
    "use_only: This item is set to \"Use, hidden\" in Orbalen, so Orbalen doesn't send its value to AI. To use it in a "
    "command, "
    "inject it: one item with `orbalen run <item> --env-var <VAR> -- <command>`, a project with `orbalen run "
    "--project <project> --stage <environment> -- <command>`; to sign in to a website, have Orbalen fill it with "
    "fill_login. To read the value, ask the user to change it to \"Use & view\" in Orbalen";
// The wording leaves open whether the item exists. Diary does exist, and an AI caller gets this
// same text whether it asks by title or by id.
constexpr const char* ai_item_missing =
    "not_found: No such item, or it isn't open to you. The vault may have items that aren't open to AI: if you need "
    "one, call vault_request_access with what you need and why, and the user will pick it; don't create a new one";

// "=value" for a success, else the error text.
std::string outcome_of(const json& reply) {
  // The "=" keeps a value from being mistaken for an error text: a stored value that read
  // "not_found" would come out as "=not_found". A reply without "ok" counts as a failure, and a
  // success must carry data.value as a string.
  if (reply.value("ok", false)) return "=" + reply["data"]["value"].get<std::string>();
  // A failure without an error member yields the whole reply, so the mismatch printed by the test
  // shows what actually came back.
  return reply.value("error", std::string("(no error) ") + reply.dump());
}

// Optional members are left out instead of being sent as false, so a request carries the run flag
// only where a test asks for it. Building the text with dump also escapes whatever the reference
// contains.
std::string resolve_request(const std::string& reference, bool for_run = false, bool english = false) {
  json request{{"type", "cli_resolve_ref"}, {"reference", reference}};
  if (english) request["lang"] = "en";
  if (for_run) request["for_run"] = true;
  return request.dump();
}

// Both helpers send the same request and reduce the reply to one string, so a terminal row and an
// AI row can be compared directly; only the caller differs.
class SecretReference : public safecore::test::ProjectPipeVaults {
 protected:
  std::string terminal(const std::string& reference, const std::string& lang = "en") {
    std::string request = resolve_request(reference);
    // Position 1 is just behind the opening brace. The trailing comma is valid because type and
    // reference always follow: {"reference":...} becomes {"lang":"zh","reference":...}. The
    // language goes in unescaped, so it has to be a plain code such as en.
    request.insert(1, fmt::format(R"("lang":"{}",)", lang));
    return outcome_of(ask(request));
  }
  std::string ai(const std::string& reference, const std::string& lang = "en", bool for_run = false) {
    return outcome_of(ask_as_ai(resolve_request(reference, for_run), lang));
  }
};

// Rows run in sequence against one set of vaults, and a row's result is either "=value" or the
// full error text.
TEST_F(SecretReference, TheGrammarAsATerminalCallerReadsIt) {
  struct Case {
    std::string reference, expected;
  };
  // Empty segments are dropped before counting, so "Orders admin//password/" has two parts and
  // reads as item/field. Three parts read as vault/item/field, yet an unknown vault name doesn't
  // stop the item from being found. The scheme must match exactly, without capitals or a leading
  // space. Variable names are case-sensitive too, while "prod" and "Production" both reach the
  // same environment. An empty stored value is reported as field_empty and not as a bare "=".
  const std::vector<Case> cases = {
      {"op://Orders admin/password", "=adm-pw-77"},
      {"op://Personal/Orders admin/password", "=adm-pw-77"},
      {"op://no such vault/Orders admin/password", "=adm-pw-77"},
      {"op://Orders admin//password/", "=adm-pw-77"},
      {"op:///Orders admin/username", "=admin"},
      {"op://" + ids.at("Orders admin") + "/totp", "=" + current_orders_otp()},
      {"op://Orders admin", item_form_error},
      {"op://a/b/c/d", item_form_error},
      {"op://", item_form_error},
      {"OP://Orders admin/password", scheme_error},
      {" op://Orders admin/password", scheme_error},
      {"project:/Orders/prod/LOG_LEVEL", scheme_error},
      {"op://Empty login/password", "field_empty: password"},
      {"op://Orders admin/shoe size",
       "internal error: unknown field: shoe size (available: username/password/url/totp/notes/title, any field of "
       "this item type's body, or a custom field name)"},
      {"project://Orders/prod/DB_PASSWORD", "=" + std::string(safecore::test::orders_db_password)},
      {"project://Orders//Production/LOG_LEVEL/", "=debug"},
      {"project://Orders/prod/db_password", "not_found: variable db_password doesn't exist"},
      {"project://Orders/Production/API_KEY", "unset: API_KEY"},
      {"project://Orders/Production/OLD_TOKEN", "broken_ref: OLD_TOKEN"},
      {"project://Orders/Production/EMPTY_NOTE", "field_empty: EMPTY_NOTE"},
      {"project://Orders/Staging/API_KEY", "=stg-key-1"},
      {"project://Orders/Production", "invalid_reference: expected project://<project>/<environment>/<variable>"},
      {"project://Orders/qa/LOG_LEVEL",
       R"(internal error: not_found: the project has no "qa" environment; existing: Production / Staging)"},
      {"project://warehouse/prod/X", "internal error: not_found: no such project"},
  };
  // EXPECT lets the loop go on after a mismatch, and the reference printed with it tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(terminal(c.reference), c.expected) << c.reference;
}

TEST_F(SecretReference, ChineseTexts) {
  EXPECT_EQ(terminal("http://x/y", "zh"), "invalid_reference: 必须以 op:// 或 project:// 开头");
  EXPECT_EQ(terminal("op://x", "zh"), "invalid_reference: 期望 op://item/field 或 op://vault/item/field");
  EXPECT_EQ(terminal("project://x", "zh"), "invalid_reference: 期望 project://<项目>/<环境>/<变量名>");
  EXPECT_EQ(terminal("project://Orders/prod/NOPE", "zh"), "not_found: 变量 NOPE 不存在");
  // Only the beginning is compared here: rfind with position 0 can match nowhere but at the start,
  // so 0 means the text begins with this phrase.
  EXPECT_EQ(ai("op://Bank/password", "zh").rfind("use_only: 这条在 Orbalen 里设为「可用不可见」", 0), 0u);
}

TEST_F(SecretReference, AnAiCallerReachesOnlyWhatIsOpenToItAndNeverAUseOnlyValue) {
  struct Case {
    std::string reference, expected;
  };
  // A terminal read of API_KEY in Production answers "unset", but an AI caller gets the use-only
  // refusal, so the reply doesn't give away whether a value exists. STRIPE_KEY in Shop is
  // returned, which shows that the limit comes from the project's setting.
  const std::vector<Case> cases = {
      {"op://GitHub/password", "=gh-password-1"},
      {"op://Bank/password", use_only_error},
      {"op://Bank/username", use_only_error},
      {"op://Orders admin/password", use_only_error},  // open through a use-only project
      {"op://Diary/content", ai_item_missing},
      {"op://" + ids.at("Diary") + "/content", ai_item_missing},
      {"op://GitHub/shoe size",
       "internal error: unknown field: shoe size (available: username/password/url/totp/notes/title, any field of "
       "this item type's body, or a custom field name)"},
      {"project://Orders/Production/DB_PASSWORD", use_only_error},
      {"project://Orders/Production/LOG_LEVEL", "=debug"},
      {"project://Orders/Production/API_KEY", use_only_error},  // a secret is withheld before it is looked for
      {"project://Shop/Production/STRIPE_KEY", "=sk-live-7"},
      {"project://" + ids.at("Hidden shop") + "/prod/X",
       "internal error: not_found: No such project, or it isn't open to you. The vault may have projects that aren't "
       "open to AI: if you need one, call vault_request_access with what you need and why, and the user will pick "
       "it; don't create a project with the same name"},
  };
  for (const auto& c : cases) EXPECT_EQ(ai(c.reference), c.expected) << c.reference;
  // Checked after the whole table, so it holds for the values returned as well as for the
  // refusals.
  EXPECT_TRUE(answerer->asked().empty()) << "an AI read asked the desktop user";
}

TEST_F(SecretReference, OnlyThisInstallationsProgramMayInjectAUseOnlyValue) {
  // These two requests must come before cli_program is set below; they show that the run flag
  // alone changes nothing.
  EXPECT_EQ(ai("op://Bank/password", "en", true), use_only_error) << "any peer's run flag lifted the rule";
  EXPECT_EQ(ai("project://Orders/prod/DB_PASSWORD", "en", true), use_only_error);
  // The link resolves to the running test binary, so from here on the test's own requests count as
  // coming from the installation's program.
  cli_program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(ai("op://Bank/password", "en", true), "=s3cret pass!");
  EXPECT_EQ(ai("project://Orders/prod/DB_PASSWORD", "en", true), "=" + std::string(safecore::test::orders_db_password));
  // The flag lifts only the use-only rule. An item that isn't open to AI stays hidden even from
  // the installation's own program.
  EXPECT_EQ(ai("op://Diary/content", "en", true), ai_item_missing);
}

TEST_F(SecretReference, TerminalReadsAreApprovedUnlessTheValueIsOpenToAi) {
  // GitHub is open to AI, so the terminal gets the value and no question reaches the user.
  EXPECT_EQ(terminal("op://GitHub/password"), "=gh-password-1");
  EXPECT_TRUE(answerer->asked().empty());
  // Refusals first: an approval covers the asking process from then on.
  answerer->answer_with(false);
  EXPECT_EQ(terminal("op://Diary/content"), "The user declined this read in Orbalen");
  // An AI caller can read LOG_LEVEL in the test above, yet the same variable is still put to the
  // user when a terminal asks for it.
  EXPECT_EQ(terminal("project://Orders/prod/LOG_LEVEL"), "The user declined this read in Orbalen");
  // The run flag from a program that is not ours skips nothing.
  EXPECT_EQ(outcome_of(ask(resolve_request("op://Diary/content", true, true))),
            "The user declined this read in Orbalen");
  cli_program = std::filesystem::read_symlink("/proc/self/exe");
  // The answerer is still set to refuse, so this value can only have come back without a question.
  EXPECT_EQ(outcome_of(ask(resolve_request("op://Diary/content", true, true))), "=dear diary zebra");
  answerer->answer_with(true);
  // Clears the questions recorded during the refusals, so the count below covers the next read
  // alone. cli_program is still set, but terminal() sends no run flag and the question is asked.
  answerer->forget_asked();
  EXPECT_EQ(terminal("op://Orders admin/password"), "=adm-pw-77");
  // The size is asserted because the next line indexes the first question.
  ASSERT_EQ(answerer->asked().size(), 1u);
  EXPECT_NE(answerer->asked()[0].find("Orders admin"), std::string::npos) << answerer->asked()[0];
}

TEST_F(SecretReference, AnAiReadIsLoggedWithItsFieldAndEnvironment) {
  // Reads the log anew at each call, with the keys of the open vault.
  auto log = [&] { return vault_core::ai_access_log::read(folder(), handle().keys).entries; };
  ASSERT_EQ(ai("op://GitHub/password"), "=gh-password-1");
  // Moves the test clock between the two reads, so that the order checked below need not rest on
  // equal times.
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(ai("project://Orders/prod/LOG_LEVEL"), "=debug");
  // A refused read leaves no entry: three requests are sent and two entries are expected.
  EXPECT_EQ(ai("op://Bank/password"), use_only_error);
  const auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].item_id.to_string(), ids.at("GitHub"));
  EXPECT_EQ(entries[0].action, "read_ref");
  EXPECT_EQ(entries[0].field, "password");
  // An item read has no environment, so stage is absent and not an empty string.
  EXPECT_FALSE(entries[0].stage.has_value());
  // For a project reference the entry holds the project's id as its item and the variable's name
  // as its field.
  EXPECT_EQ(entries[1].item_id.to_string(), ids.at("Orders"));
  EXPECT_EQ(entries[1].field, "LOG_LEVEL");
  // The request said "prod"; the log records the environment's full name.
  EXPECT_EQ(entries[1].stage, "Production");
}

}  // namespace pipe_reference_test
