/*
 * Checks the rules behind a project's detail page without building the page: quoting for .env text
 * and for the shell, the usage texts, which base URLs open, how linked items are masked, and which
 * stage is shown. Quoted values are also read back through the application's own .env parser, so
 * writer and reader have to agree. Stage selection works as a loop: show() or select() may hand
 * out a request, the caller resolves it, and take() accepts the answer and says whether it belongs
 * on screen.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/dot_env.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"
#include "vault_ui/vault/project_detail_rules.hpp"

namespace project_detail_rules_test {

namespace models = app_core::models;
using app_core::l10n::AppLocalizations;
using design_system::SecureFieldMask;
using vault_ui::vault::ProjectStageSelection;

// Three forms are in play. Plain characters stay bare, most other values go into single quotes
// unchanged, and a value with a single quote, backslash, line feed or carriage return goes into
// double quotes with escapes. There $, backtick, double quote and backslash each get a backslash,
// so a shell expands none of them.
TEST(ProjectDotenvQuote, InertWhenSourced) {
  struct Case {
    std::string value;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"abc-DEF_1.2/3:4=5", "abc-DEF_1.2/3:4=5"},
      {"user@host%2B+a,b", "user@host%2B+a,b"},
      {"with space", "'with space'"},
      {"tab\there", "'tab\there'"},
      {"hash#tag", "'hash#tag'"},
      {"$(touch x)", "'$(touch x)'"},
      {"`id`", "'`id`'"},
      {R"(say "hi")", R"('say "hi"')"},
      {R"(C:\new)", R"("C:\\new")"},
      {"it's", R"("it's")"},
      {"it's $HOME `id` \"q\" \\n", R"("it's \$HOME \`id\` \"q\" \\n")"},
      {"two\nlines", R"("two\nlines")"},
      {"cr\rhere", R"("cr\rhere")"},
      {"中文", "'中文'"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault_ui::vault::dotenv_quote(c.value).view(), c.quoted) << c.value;
}

// Without a value the variable's optional stays unset, which differs from an empty string: the
// empty one is still written out.
models::ResolvedVariable resolved(std::string key, std::optional<std::string> value, bool secret = false) {
  models::ResolvedVariable variable;
  variable.key = std::move(key);
  variable.secret = secret;
  if (value) variable.value = base::SecretString(*value);
  return variable;
}

TEST(ProjectDotenvQuote, OnlyVariablesWithAValueInOrderAndReadBack) {
  models::ResolvedStage stage;
  stage.stage = "production";
  const std::vector<std::string> corpus = {"plain",       "with space", "\ttab",      "a # b",      "$HOME",
                                           "$(touch x)",  "`id`",       "'single'",   "\"double\"", R"(C:\new)",
                                           "\\n literal", "cr\rin",     "two\nlines", "中文 值",    ""};
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    stage.variables.push_back(resolved("KEY_" + std::to_string(i), corpus[i]));
    // An unset variable follows every set one, so 30 go in and 15 must come out, still in order; a
    // skipped one must not shift or swallow its neighbour.
    stage.variables.push_back(resolved("UNSET_" + std::to_string(i), std::nullopt));
  }
  const auto text = vault_ui::vault::dotenv_text(stage);
  // The text ends right after the last value, here the quoted empty string.
  EXPECT_FALSE(text.view().ends_with("\n"));
  const auto parsed = app_core::services::parse_dot_env(text.view());
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->variables.size(), corpus.size());
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    EXPECT_EQ(parsed->variables[i].key, "KEY_" + std::to_string(i));
    EXPECT_EQ(parsed->variables[i].value.view(), corpus[i]) << i;
  }
}

// A single quote cannot be escaped inside single quotes, so the text closes them, adds \' and
// opens them again: it's becomes 'it'\''s'. The bare set is smaller than for .env values: a colon
// already needs quotes here.
TEST(ProjectShellQuote, ThePartsTable) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"api-server_2.0/x", "api-server_2.0/x"},
      {"my app", "'my app'"},
      {"a:b", "'a:b'"},
      {"支付", "'支付'"},
      {"it's", R"('it'\''s')"},
      {"", "''"},
      {"$(x)", "'$(x)'"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault_ui::vault::shell_quote(c.text), c.quoted) << c.text;
}

// Project and stage names are quoted for the command line only when they need it: web-app stays
// bare, My App does not. The sentence for an AI is prose and takes the names as they are.
TEST(ProjectUsage, CommandLineAndSentence) {
  const auto& en = AppLocalizations::en();
  const auto& zh = AppLocalizations::zh();
  EXPECT_EQ(vault_ui::vault::usage_command_line(en, "web-app", "production"),
            "orbalen run --project web-app --stage production -- <command>");
  EXPECT_EQ(vault_ui::vault::usage_command_line(zh, "My App", "prod"),
            "orbalen run --project 'My App' --stage prod -- <命令>");
  EXPECT_EQ(vault_ui::vault::usage_ai_sentence(en, "Web", "staging"),
            "Use Orbalen to read the staging variables of the “Web” project");
  EXPECT_EQ(vault_ui::vault::usage_ai_sentence(zh, "Web", "staging"),
            "用 Orbalen 读一下「Web」项目 staging 环境的变量");
}

TEST(ProjectBaseUrl, OnlyWebAddressesOpen) {
  app_core::testing::ensure_application();
  // Surrounding spaces are trimmed and a missing scheme becomes https, while a given http address
  // keeps its scheme, port and path.
  EXPECT_EQ(vault_ui::vault::base_url_to_open(" example.com ")->toString(), "https://example.com");
  EXPECT_EQ(vault_ui::vault::base_url_to_open("http://localhost:3000/x")->toString(), "http://localhost:3000/x");
  // Refused are other schemes, empty text, an address without a host and one with a space in the
  // host.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://h/s", "", "https://", "http://a b"})
    EXPECT_FALSE(vault_ui::vault::base_url_to_open(refused)) << refused;
}

// The mask chosen from the field key alone, without the item's kind; used below to show that the
// kind wins.
SecureFieldMask logic_mask(std::string_view key) { return vault_ui::vault::logic::mask_for_field_key(key); }

TEST(ProjectLinkedItem, RowsAndMasks) {
  const auto& en = AppLocalizations::en();
  models::VaultItem bank;
  bank.kind = models::ItemKind::BankAccount;
  bank.username = "alice";
  bank.password = base::SecretString("pw");
  bank.extra = {{"bank", base::SecretString("Acme Bank")},
                {"account_number", base::SecretString("12345678")},
                {"online_password", base::SecretString("hunter2")},
                {"pin_hint", base::SecretString("")}};
  bank.urls = {"https://bank.example", ""};
  const auto rows = vault_ui::vault::linked_item_rows(en, bank, false);
  // Username, password, three extras and one address make six; the empty pin_hint and the empty
  // address get no row.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (vault_ui::vault::LinkedFieldRow{"Username", base::SecretString("alice")}));
  EXPECT_EQ(rows[1].mask, SecureFieldMask::full);
  EXPECT_TRUE(rows[1].monospace);
  EXPECT_EQ(rows[2].mask, SecureFieldMask::none);
  EXPECT_EQ(rows[3].mask, SecureFieldMask::last_four);
  EXPECT_TRUE(rows[3].monospace);
  EXPECT_EQ(rows[4].mask, SecureFieldMask::full);
  EXPECT_EQ(rows[5].label, "Website");
  // The last argument reveals everything: with true no row keeps a mask, not even the passwords.
  for (const auto& row : vault_ui::vault::linked_item_rows(en, bank, true)) EXPECT_EQ(row.mask, SecureFieldMask::none);

  // The kind's own table comes first: an API token's token is secret there, so fully masked.
  models::VaultItem token;
  token.kind = models::ItemKind::ApiToken;
  token.extra = {{"token", base::SecretString("ghp_0123456789abcdef")}};
  EXPECT_EQ(logic_mask("token"), SecureFieldMask::first_and_last);
  EXPECT_EQ(vault_ui::vault::linked_item_rows(en, token, false)[0].mask, SecureFieldMask::full);
}

// The id is fixed, so tests vary just the version and the stages of one and the same project.
models::VaultItem project_item(std::int64_t version, std::vector<std::string> stages) {
  models::VaultItem item;
  item.id = "p1";
  item.kind = models::ItemKind::Project;
  item.version = version;
  models::ProjectData data;
  for (auto& stage : stages) data.environments.push_back({.stage = std::move(stage)});
  item.project = std::move(data);
  return item;
}

models::ResolvedStage stage_result(std::string name) {
  models::ResolvedStage stage;
  stage.stage = std::move(name);
  return stage;
}

// Walks through late, missing and outdated answers. A request is returned only for a stage with no
// cached answer under the current version.
TEST(ProjectStageSelection, EachStageOncePerVersion) {
  ProjectStageSelection selection;
  auto first = selection.show(project_item(1, {"dev", "prod"}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->stage, "dev");
  EXPECT_FALSE(selection.loaded());
  // The key joins the selected stage and its state: "loading" while waiting, the resolved stage's
  // name when there is one, "-" for an answer without a result.
  EXPECT_EQ(selection.content_key(), "dev#loading");
  EXPECT_TRUE(selection.take(*first, stage_result("dev")));
  EXPECT_EQ(selection.content_key(), "dev#dev");

  auto prod = selection.select("prod");
  ASSERT_TRUE(prod);
  // Back to dev before prod answers: cached; prod's late answer is only cached.
  EXPECT_FALSE(selection.select("dev"));
  // False means the answer changes nothing on screen, as dev is selected. It is still cached, so
  // choosing prod afterwards makes no new request and counts as loaded, though with nothing
  // resolved.
  EXPECT_FALSE(selection.take(*prod, std::nullopt));
  EXPECT_EQ(selection.resolved()->stage, "dev");
  EXPECT_FALSE(selection.select("prod"));
  EXPECT_TRUE(selection.loaded());
  EXPECT_FALSE(selection.resolved());
  EXPECT_EQ(selection.content_key(), "prod#-");

  // The same version again keeps everything; a new one resolves again.
  EXPECT_FALSE(selection.show(project_item(1, {"dev", "prod"})));
  // A new version empties the cache but keeps the selection, so the request is for prod and not
  // for the first stage.
  auto again = selection.show(project_item(2, {"dev", "prod"}));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->stage, "prod");
  // An answer asked for under the old version is dropped.
  EXPECT_FALSE(selection.take(*prod, stage_result("prod")));
  EXPECT_TRUE(selection.take(*again, stage_result("prod")));
}

// Revealed values are hidden again on each change of stage, and going back to dev does not bring
// them back.
TEST(ProjectStageSelection, ValuesMaskedAgainAndSelectionFallsBack) {
  ProjectStageSelection selection;
  auto dev = selection.show(project_item(1, {"dev", "prod"}));
  selection.take(*dev, stage_result("dev"));
  selection.toggle_values();
  EXPECT_TRUE(selection.show_values());
  selection.select("prod");
  EXPECT_FALSE(selection.show_values());
  selection.select("dev");
  EXPECT_FALSE(selection.show_values());

  // The selected stage was renamed away: the first stage, resolved anew.
  auto renamed = selection.show(project_item(1, {"development", "prod"}));
  // The version is still 1, so the changed stage list alone is enough to trigger a new request.
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->stage, "development");
  // A project without stages has nothing to wait for: no request, no selection, and loaded at
  // once, so the page is not left in its loading state.
  EXPECT_FALSE(selection.show(project_item(3, {})));
  EXPECT_FALSE(selection.selected());
  EXPECT_TRUE(selection.loaded());
  EXPECT_EQ(selection.content_key(), "#-");
}

}  // namespace project_detail_rules_test
