// Need matching: field scores, the combination of a need's fields and the
// item index, over hand-built indexes and real item payloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "safecore/ai_open_request/matching.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace ai_matching_test {

using namespace safecore::ai_open_request;
using namespace safecore::ai_open_request::matching;

// Checks how well a need fits one item, where a higher score is a better fit and 0 is none.
// score_name, score_host and score_username each rate a single field against the index, score_need
// merges the ratings of the fields a need fills in, and build_index derives an index from an item
// payload. The index made here gives the rules something to hit: a title of several words, a plain
// account and one in address form, a host, a tag with a prefix, and an identifier too short to
// count. Its values are already in lower case, as build_index would leave them.
AiItemIndex orders_index() {
  AiItemIndex index;
  index.title = "orders db backup";
  index.accounts = {"backup", "ops@shop.example"};
  index.hosts = {"db.shop.example"};
  index.names = {"orders"};
  index.tags = {"prod", "env:staging"};
  index.identifiers = {"key1", "abc"};
  return index;
}

struct NameCase {
  const char* name;
  std::uint32_t score;
};

// Several rules can fit one name, and the highest score counts: "orders" is a word of the title
// but also a service name, so it gets 100. "prod" is a whole tag (90), while "staging" is only the
// part of "env:staging" after the colon (80). "x" occurs inside "example" and still scores 0, so a
// stray letter is no match.
TEST(AiMatching, NameScoresByTheBestRuleThatApplies) {
  const AiItemIndex index = orders_index();
  const std::vector<NameCase> cases = {
      {"Orders DB Backup", 105},  // title, any case
      {"  orders ", 100},         // a service or database name
      {"backup@db.shop.example", 98},
      {"backup@www.shop.example", 98},  // same site
      {"KEY1", 95},
      {"abc", 0},  // identifiers need 4 characters
      {"prod", 90},
      {"api.shop.example", 85},
      {"staging", 80},
      {"db backup", 75},
      {"backup db", 0},  // the words in another order
      {"shop example", 70},
      {"x", 0},
      {"nothing here", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(score_name(index, c.name), c.score) << c.name;
}

TEST(AiMatching, NameWithADotAndABlankIsNoHost) {
  AiItemIndex index;
  // A title with nothing in common with the names below leaves the host as the only thing that can
  // score.
  index.title = "unrelated";
  index.hosts = {"db.shop.example"};
  EXPECT_EQ(score_name(index, "api.shop.example"), 85u);
  // With the blank the text is no longer read as a host, so the same-site score of 85 must not be
  // given for its first word.
  EXPECT_EQ(score_name(index, "api.shop.example copy"), 0u);
}

TEST(AiMatching, HostAndUserNameScores) {
  const AiItemIndex index = orders_index();
  EXPECT_EQ(score_host(index, "DB.shop.example."), 100u);
  // Scheme, path and query are dropped before comparing, which leaves an exact host match.
  EXPECT_EQ(score_host(index, "https://db.shop.example/path?q=1"), 100u);
  EXPECT_EQ(score_host(index, "other.shop.example"), 85u);
  // Sharing the label "shop" isn't enough; the site shop.example differs from shop.test.
  EXPECT_EQ(score_host(index, "shop.test"), 0u);
  EXPECT_EQ(score_host(index, "key1"), 95u);
  EXPECT_EQ(score_username(index, "BACKUP"), 100u);
  EXPECT_EQ(score_username(index, "ops@shop.example"), 100u);
  // Not an account as a whole, so it is split at the "@": the account "backup" and the known host
  // together give 98. The next line has the right host but an unknown user, and the host alone
  // earns nothing.
  EXPECT_EQ(score_username(index, "backup@DB.shop.example"), 98u);
  EXPECT_EQ(score_username(index, "nobody@db.shop.example"), 0u);
}

TEST(AiMatching, FieldsCombineToTheLowestOrAHalvedShare) {
  const AiItemIndex index = orders_index();
  // The name scores 0 and the host 100, so one of two filled fields matches and the need isn't
  // complete. The user name was never set and doesn't count towards the two.
  NormalizedNeed partial;
  partial.name = "something else";
  partial.host = "db.shop.example";
  EXPECT_EQ(score_need(index, partial).score, 25u);  // (1 × 100) / 2, halved
  EXPECT_FALSE(score_need(index, partial).complete);

  NormalizedNeed complete;
  complete.name = "orders db backup";  // 105
  complete.host = "www.shop.example";  // 85
  complete.username = "backup";        // 100
  // All three fields match, so the weakest decides: the lowest of 105, 85 and 100 is 85.
  EXPECT_EQ(score_need(index, complete).score, 85u);
  EXPECT_TRUE(score_need(index, complete).complete);

  NormalizedNeed none;
  none.name = "zz";
  EXPECT_EQ(score_need(index, none).score, 0u);
}

// Tokens come out in lower case, and neighbouring separators such as ")（" leave no empty token
// between them. A run of Chinese characters stays one token.
TEST(AiMatching, TokensSplitAtBlanksAndPunctuationOfBothWidths) {
  EXPECT_EQ(tokenize("Orders-DB_backup (prod)（测试）、a·b，c"),
            (std::vector<std::string>{"orders", "db", "backup", "prod", "测试", "a", "b", "c"}));
  EXPECT_TRUE(tokenize(" .- ").empty());
}

// The values are untidy on purpose: blanks around the user name, capitals and a trailing dot in
// the host, and a web address without a scheme in a custom field.
vault_core::ItemPayload login_payload() {
  vault_core::LoginBody login;
  login.username = vault_core::Text(" Octo ");
  login.urls.push_back(vault_core::LoginUrl{vault_core::Text("https://GitHub.COM./login")});
  vault_core::ItemPayload item;
  item.title = vault_core::Text("GitHub");
  item.body = std::move(login);
  item.custom_fields.push_back(vault_core::CustomField{
      {}, vault_core::Text("pin"), vault_core::CustomFieldType::Phone, vault_core::Text("5551234"), 0});
  item.custom_fields.push_back(vault_core::CustomField{
      {}, vault_core::Text("site"), vault_core::CustomFieldType::Url, vault_core::Text("gist.github.com"), 1});
  return item;
}

// Hosts come from the login's addresses first and then from custom fields of type Url, while the
// phone field lands in the identifiers. The subtitle is meant for display, so it trims the user
// name but keeps its capital: "Octo" there, "octo" in the index.
TEST(AiMatching, LoginIndexTakesLowerCaseHostsWithoutTheTrailingDot) {
  const AiItemIndex index = build_index(login_payload());
  EXPECT_EQ(index.title, "github");
  EXPECT_EQ(index.accounts, (std::vector<std::string>{"octo"}));
  EXPECT_EQ(index.hosts, (std::vector<std::string>{"github.com", "gist.github.com"}));
  EXPECT_EQ(index.identifiers, (std::vector<std::string>{"5551234"}));
  EXPECT_EQ(candidate_subtitle(login_payload()), "Octo · github.com");
}

TEST(AiMatching, DatabaseAndServerIndexTheirHostAndUser) {
  vault_core::ItemPayload db;
  db.title = vault_core::Text("Orders");
  db.body = vault_core::DatabaseBody{.host = vault_core::Text("10.0.0.9"),
                                     .database = vault_core::Text("orders"),
                                     .username = vault_core::Text("app")};
  const AiItemIndex index = build_index(db);
  EXPECT_EQ(index.hosts, (std::vector<std::string>{"10.0.0.9"}));
  EXPECT_EQ(index.names, (std::vector<std::string>{"orders"}));
  EXPECT_EQ(candidate_subtitle(db), "app@10.0.0.9");
  vault_core::ItemPayload server;
  server.title = vault_core::Text("Box");
  server.body = vault_core::ServerBody{.host = vault_core::Text("box.example")};
  // Without a user name the subtitle is the bare host, with no "@" in front.
  EXPECT_EQ(candidate_subtitle(server), "box.example");
}

}  // namespace ai_matching_test
