// Reads over the real socket: the AI item selector, use-only masking with
// its exact texts, the run flag that only this installation's program may
// use, read approvals asked through the confirmation registry and
// remembered per terminal, field selection, and the SSH key list.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "generated/safecore/l10n/core_localizations.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/socket_requests/use_only_mask.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"

namespace pipe_read_test {

using nlohmann::json;
using safecore::test::SessionClient;
namespace native = safecore::native_socket;
namespace socket_requests = safecore::socket_requests;
using safecore::l10n::CoreLocalizations;

constexpr const char* ai_item_missing =
    "not_found: No such item, or it isn't open to you. The vault may have items that aren't open to AI: if you need "
    "one, call vault_request_access with what you need and why, and the user will pick it; don't create a new one";
constexpr const char* declined = "The user declined this read in Orbalen";

class PipeRead : public safecore::test::VisibilityVaults {
 protected:
  std::string get(const std::string& selector, const std::string& more = "") {
    return fmt::format(R"({{"type":"cli_get","selector":"{}"{}}})", selector, more);
  }
  json from(SessionClient& client, const std::string& request) { return json::parse(client.request(framed(request))); }
};

TEST_F(PipeRead, UseOnlyItemReachesAnAiClientMaskedWithItsCopiesBlotted) {
  const json reply = ask_as_ai(get("bank", R"(,"field":"password")"));
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const json& item = reply["data"];
  const std::string mask(CoreLocalizations::en().use_only_value_mask());
  EXPECT_EQ(item["password"], mask);
  EXPECT_EQ(item["selected_field_value"], mask);
  EXPECT_EQ(item["body"]["password"], mask);
  EXPECT_EQ(item["notes"], "remember: ●●●●●● and pin");
  EXPECT_EQ(item["urls"], json::array({"https://bank.example/?p=●●●●●●"}));
  EXPECT_EQ(item["body"]["urls"][0]["url"], "https://bank.example/?p=●●●●●●");
  EXPECT_EQ(item["username"], "alice");
  EXPECT_TRUE(item["ai_use_only"]);
  EXPECT_EQ(reply.dump().find("s3cret"), std::string::npos);
}

TEST_F(PipeRead, TheMaskTextsInBothLanguages) {
  EXPECT_EQ(ask_as_ai(get("bank"), "en")["data"]["password"],
            "●●●●●● (use only, hidden: inject it with orbalen run <item> --env-var <VAR> -- <command>, or have "
            "fill_login fill the website)");
  EXPECT_EQ(ask_as_ai(get("bank"), "zh")["data"]["password"],
            "●●●●●● (可用不可见:用 orbalen run <条目> --env-var <变量名> -- <命令> 注入,或 fill_login 代填网页)");
  EXPECT_EQ(std::string(CoreLocalizations::en().use_only_value_mask()).size(), 138u);
  EXPECT_EQ(std::string(CoreLocalizations::zh().use_only_value_mask()).size(), 130u);
}

TEST_F(PipeRead, RunFlagLiftsTheMaskOnlyForThisInstallationsProgram) {
  EXPECT_EQ(ask_as_ai(get("bank", R"(,"for_run":true)"))["data"]["password"],
            std::string(CoreLocalizations::en().use_only_value_mask()))
      << "any peer's run flag lifted the mask";
  cli_program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(ask_as_ai(get("bank", R"(,"for_run":true)"))["data"]["password"], "s3cret pass!");
  EXPECT_EQ(ask_as_ai(get("bank"))["data"]["password"], std::string(CoreLocalizations::en().use_only_value_mask()));
}

TEST_F(PipeRead, AnOpenItemIsReadInFullAndAHiddenOneReadsAsMissing) {
  const json open = ask_as_ai(get("github"));
  ASSERT_TRUE(open["ok"]) << open.dump();
  EXPECT_EQ(open["data"]["title"], "GitHub");
  EXPECT_EQ(open["data"]["password"], "gh-password-1");
  EXPECT_FALSE(open["data"]["ai_use_only"]);
  EXPECT_EQ(ask_as_ai(get("diary"))["error"], ai_item_missing);
  EXPECT_EQ(ask_as_ai(get(ids.at("Diary")))["error"], ai_item_missing);
  EXPECT_EQ(ask_as_ai(get("diary"), "zh")["error"],
            "not_found: 没找到这个条目,或它没有开放给你。库里可能有但没开放给 AI 的条目:需要就调 vault_request_access "
            "说明要什么、为什么,由用户挑;不要直接新建");
}

TEST_F(PipeRead, AiSelectorMatchesAmongOpenItemsOnly) {
  EXPECT_EQ(ask_as_ai(get("git"))["error"], R"(ambiguous: 3 matches: ["Git hosting", "GitHub work notes", "GitHub"])");
  // Archived: not by title, by id.
  EXPECT_EQ(ask_as_ai(get("old mail"))["error"], ai_item_missing);
  EXPECT_EQ(ask_as_ai(get(ids.at("Old mail")))["data"]["title"], "Old mail");
  // A hidden "Diary" never makes "dia" ambiguous or found.
  EXPECT_EQ(ask_as_ai(get("dia"))["error"], ai_item_missing);
}

// A title resolves among what is open to the AI however it is open: by the
// item's own setting, through an open project's link or variable, in either
// vault; a closed item of the same title neither hides it nor makes it
// ambiguous, and what only a closed project or a missing stage would open
// stays closed.
TEST_F(PipeRead, AiTitleSelectorFindsItemsOpenedByProjectsAndInEveryVault) {
  struct Case {
    std::string selector;
    std::string found;  // the title; empty: reads as missing
  };
  const Case cases[] = {
      {"db creds", "DB creds"},  // linked in an open project
      {"key", "Stripe key"},     // the only open one of four "key" titles, by a project variable
      {"STRIPE KEY", "Stripe key"},
      {"staging key", ""},  // its variable's stage has no environment
      {"shop", "Shop"},     // the closed project of the same title
      {"mail", "Mail"},     // named in full in the other vault, beside "Mail (work)"
      {"zebra", "Zebra facts"},
      {"deploy", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    const json reply = ask_as_ai(get(c.selector));
    if (c.found.empty()) {
      EXPECT_EQ(reply["error"], ai_item_missing);
      continue;
    }
    ASSERT_TRUE(reply["ok"]) << reply.dump();
    EXPECT_EQ(reply["data"]["title"], c.found);
    EXPECT_EQ(reply["data"]["id"], ids.at(c.found));
  }
}

// A title named in full is found through a table the index keeps until the
// manifest changes: an item made or renamed since the last read counts at once.
TEST_F(PipeRead, AFullTitleFollowsTheItemsMadeAndRenamedSinceTheLastRead) {
  namespace test = safecore::test;
  EXPECT_EQ(ask(get("mail"))["data"]["title"], "Mail");
  const std::string twin = create(test::input_of("MAIL", test::note_body()));
  const std::string ambiguous = ask(get("mail"))["error"];
  EXPECT_TRUE(ambiguous.starts_with("ambiguous: ")) << "two items titled in full: " << ambiguous;
  ASSERT_TRUE(safecore::items::update_item(state, twin, version(twin), test::input_of("Post", test::note_body()),
                                           std::nullopt));
  EXPECT_EQ(ask(get("mail"))["data"]["title"], "Mail");
  EXPECT_EQ(ask(get("post"))["data"]["title"], "Post");
  EXPECT_EQ(ask(get("mail (work)"))["data"]["title"], "Mail (work)");
}

TEST_F(PipeRead, AiSelectorGivesAUuidBackAsSentAndATitleAsItsLowerCaseId) {
  socket_requests::RequestScope english(
      {safecore::socket_requests::RequestLanguage::english, std::nullopt, false, std::nullopt, std::nullopt});
  std::string upper = ids.at("GitHub");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string plain = ids.at("GitHub");
  std::erase(plain, '-');
  for (const std::string& sent : {"{" + upper + "}", plain, "urn:uuid:" + ids.at("GitHub")})
    EXPECT_EQ(operations->resolve_item_selector(sent), sent);
  EXPECT_EQ(operations->resolve_item_selector("GITHUB"), ids.at("GitHub"));
  EXPECT_EQ(operations->resolve_item_selector("nothing like it"), std::unexpected(std::string(ai_item_missing)));
}

TEST_F(PipeRead, GrantsOfThisUnlockMergeToTheRestrictiveAnswer) {
  grant_this_unlock("Granted", true);
  EXPECT_EQ(ask_in_process(get("granted"))["data"]["password"], "granted-pass-10");
  grant_this_unlock("Granted", false);
  EXPECT_EQ(ask_in_process(get("granted"))["data"]["password"],
            std::string(CoreLocalizations::en().use_only_value_mask()));
  grant_this_unlock("Granted", true);
  EXPECT_EQ(ask_in_process(get("granted"))["data"]["password"],
            std::string(CoreLocalizations::en().use_only_value_mask()));
  EXPECT_EQ(temp_grants.entries().size(), 1u);
  // Over the socket the same name is nobody's.
  EXPECT_EQ(ask_as_ai(get(ids.at("Granted")))["error"], ai_item_missing);
}

TEST_F(PipeRead, TerminalReadOfAHiddenItemIsApprovedOncePerTerminalFor600Seconds) {
  SessionClient terminal(socket_path(), true);
  const std::string request = get("diary", R"(,"field":"notes","lang":"en")");
  const json first = from(terminal, request);
  ASSERT_TRUE(first["ok"]) << first.dump();
  EXPECT_EQ(first["data"]["selected_field_value"], "dear diary zebra");
  ASSERT_EQ(answerer->asked().size(), 1u);
  EXPECT_EQ(answerer->asked()[0], "读取「Diary」的备注\n允许后\t这个终端 10 分钟内读取不再询问");

  EXPECT_TRUE(from(terminal, request)["ok"]);
  EXPECT_EQ(answerer->asked().size(), 1u) << "asked again within 600 s";
  clock.advance(std::chrono::seconds(599));
  EXPECT_TRUE(from(terminal, request)["ok"]);
  EXPECT_EQ(answerer->asked().size(), 1u);

  SessionClient other(socket_path(), true);
  EXPECT_TRUE(from(other, request)["ok"]);
  EXPECT_EQ(answerer->asked().size(), 2u) << "another terminal rode on the approval";

  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(from(terminal, request)["ok"]);
  EXPECT_EQ(answerer->asked().size(), 3u) << "not asked again after 600 s";
}

TEST_F(PipeRead, APeerWithoutATerminalIsAskedOncePerProcessAndARefusalIsTheReply) {
  SessionClient detached(socket_path(), false);
  const std::string request = get("diary", R"(,"lang":"en")");
  answerer->answer_with(false);
  EXPECT_EQ(from(detached, request)["error"], declined);
  answerer->answer_with(true);
  EXPECT_TRUE(from(detached, request)["ok"]);
  EXPECT_TRUE(from(detached, request)["ok"]);
  ASSERT_EQ(answerer->asked().size(), 2u) << "the approval did not cover its process";
  EXPECT_EQ(answerer->asked()[1],
            "读取「Diary」的明文\n允许后\t这个命令运行期间(最多 10 分钟)不再询问;之后的命令仍会询问");
}

TEST_F(PipeRead, TheRunFlagGetsATerminalNoFreePass) {
  SessionClient terminal(socket_path(), true);
  answerer->answer_with(false);
  EXPECT_EQ(from(terminal, get("bank", R"(,"for_run":true,"lang":"en")"))["error"], declined);
  EXPECT_EQ(answerer->asked().size(), 1u);
}

TEST_F(PipeRead, ValuesOpenToAiNeedNoApproval) {
  SessionClient terminal(socket_path(), true);
  EXPECT_EQ(from(terminal, get("github", R"(,"field":"pwd")"))["data"]["selected_field_value"], "gh-password-1");
  EXPECT_EQ(from(terminal, get("stripe", R"(,"field":"token")"))["data"]["selected_field_value"], "sk-live-7");
  EXPECT_TRUE(answerer->asked().empty());
}

TEST_F(PipeRead, FieldNamesAndSelectorsOfTerminalReads) {
  struct Case {
    std::string request;
    std::string member;  // of the reply: "error" or a data member
    json expected;
  };
  const std::vector<Case> cases = {
      {get("github", R"(,"field":"Password")"), "selected_field_value", "gh-password-1"},
      {get("github", R"(,"field":"link")"), "selected_field_value", "https://github.com/login"},
      {get("github", R"(,"field":"account")"), "selected_field_value", "octo"},
      {get("github", R"(,"field":"TITLE")"), "selected_field_value", "GitHub"},
      {get("github", R"(,"field":"account")"), "selected_field", "account"},
      {get("mail"), "title", "Mail"},
      {get("mai"), "error", R"x(ambiguous: 2 matches: ["Mail (work)", "Mail"])x"},
      {get("no such title"), "error", "not_found: 没有匹配的条目"},
      {get("no such title", R"(,"lang":"en")"), "error", "not_found: no item matches"},
      {get("0190c3a1-0000-7000-8000-00000000000f", R"(,"lang":"en")"), "error", "not_found: no item matches"},
      {get("github", R"(,"field":"nope","lang":"en")"), "error",
       "internal error: unknown field: nope (available: username/password/url/totp/notes/title, any field of this "
       "item type's body, or a custom field name)"},
      // Known fields the item leaves empty are said to be empty, not unknown.
      {get("github", R"(,"field":"notes","lang":"en")"), "error", "field_empty: notes"},
      {get("github", R"(,"field":"totp","lang":"en")"), "error", "field_empty: totp"},
  };
  for (const auto& c : cases) {
    const json reply = ask(c.request);
    const json& actual = c.member == "error" ? reply["error"] : reply["data"][c.member];
    EXPECT_EQ(actual, c.expected) << c.request << " -> " << reply.dump();
  }
}

TEST_F(PipeRead, SshKeyListWaitsForTheUserAndIsRememberedUntilLock) {
  answerer->answer_with(true, true);
  const json reply = ask(R"({"type":"agent_list_ssh_keys"})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["data"]["count"], 1);
  EXPECT_EQ(reply["data"]["keys"][0]["comment"], "Deploy key");
  EXPECT_EQ(reply["data"]["keys"][0]["passphrase"], "key-phrase");
  EXPECT_TRUE(ask(R"({"type":"agent_list_ssh_keys"})")["ok"]);
  EXPECT_EQ(answerer->asked().size(), 1u);

  ssh_remembered = false;  // what locking does
  answerer->answer_with(false);
  EXPECT_EQ(ask(R"({"type":"agent_list_ssh_keys","lang":"en"})")["error"], declined);
  EXPECT_EQ(answerer->asked().size(), 2u);
  EXPECT_EQ(ask_as_ai(R"({"type":"agent_list_ssh_keys"})")["error"], "caller_not_trusted");
  EXPECT_EQ(answerer->asked().size(), 2u);
}

TEST(PipeReadLock, LockingForgetsTheSshKeyListApproval) {
  auto& flag = native::pipe_state().ssh_keys_remembered;
  flag = true;
  safecore::session::CoreState scratch;
  for (const auto& step : safecore::session::lock_steps())
    if (step.state == "SSH key list approval until lock") {
      ASSERT_TRUE(step.clear(scratch));
    }
  EXPECT_FALSE(flag.load());
}

// An item whose file no longer opens: the reply names the kind first, as
// the code the clients word it by, and the item's own words after it; no
// step of the core's and no debug form.
TEST_F(PipeRead, ADamagedItemIsAnsweredByItsKind) {
  const json listed = ask(R"({"type":"cli_get","selector":"GitHub"})");
  ASSERT_TRUE(listed["ok"]) << listed.dump();
  damage_item_file(listed["data"]["id"].get<std::string>());
  for (const std::string& selector : {std::string("GitHub"), listed["data"]["id"].get<std::string>()}) {
    const json reply = ask(get(selector));
    ASSERT_FALSE(reply["ok"]) << reply.dump();
    const std::string error = reply["error"];
    EXPECT_TRUE(error.starts_with("corrupted: ")) << error;
  }
}

}  // namespace pipe_read_test
