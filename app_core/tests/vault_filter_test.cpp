/*
 * Checks which items a VaultFilter lets through and in what order search results are put. The
 * filter tests turn a table of small shapes into items and compare the names that pass, in table
 * order. The ranking tests expect a number from 0 (best) to 5 (no match), and the same number from
 * search fields prepared once as from the item itself. A PinyinHay goes into the matching and
 * ranking calls, so Chinese text can be found by its Latin spelling.
 */
#include "app_core/services/vault_filter.hpp"

#include <gtest/gtest.h>

#include "app_core/services/search_rank.hpp"

namespace app_core::services {
namespace vault_filter_test {

using models::ItemKind;
using models::VaultItem;

// A row sets just the traits it needs. Designated initialisers must follow the order of
// declaration, so moving a field here can stop the rows below from compiling.
struct Shape {
  const char* name;
  bool trashed = false;
  bool archived = false;
  bool favorite = false;
  bool passkey = false;
  bool otp = false;
  ItemKind kind = ItemKind::Login;
};

VaultItem item_of(const Shape& s) {
  VaultItem item;
  item.id = s.name;
  item.title = s.name;
  // A passkey is a custom item tagged "passkey", so this trait overrides the row's kind.
  item.kind = s.passkey ? ItemKind::CustomItem : s.kind;
  if (s.passkey) item.tags = {"passkey"};
  if (s.trashed) item.deleted_at = 10;
  if (s.archived) item.archived_at = 5;
  item.favorite = s.favorite;
  // Must not be empty: an item with an empty secret does not count as having a code.
  if (s.otp) item.totp = base::SecretString("JBFHX9CSUMMI2IFV");
  return item;
}

// Expected lists are compared in this order. A new live item also has to be added to the "plain"
// case, which lists them all.
const std::vector<Shape> shapes = {
    {.name = "plain"},
    {.name = "fav", .favorite = true},
    {.name = "trash", .trashed = true},
    {.name = "trashfav", .trashed = true, .favorite = true},
    {.name = "arch", .archived = true},
    {.name = "archfav", .archived = true, .favorite = true},
    {.name = "archtrash", .trashed = true, .archived = true},
    {.name = "pk", .passkey = true},
    {.name = "archpk", .archived = true, .passkey = true},
    {.name = "otp", .otp = true},
    {.name = "note", .kind = ItemKind::SecureNote},
};

std::vector<std::string> matching(const VaultFilter& filter) {
  PinyinHay pinyin;
  std::vector<std::string> names;
  for (const auto& s : shapes)
    if (filter.matches(item_of(s), pinyin)) names.push_back(s.name);
  return names;
}

using Names = std::vector<std::string>;

TEST(VaultFilter, SectionsAndFlagsTable) {
  struct Case {
    const char* what;
    VaultFilter filter;
    Names expected;
  };
  // The empty filter shows items that are neither archived nor trashed, and "archtrash" belongs to
  // the trash alone. The favourites flag narrows whichever section is shown, while the passkeys
  // flag is ignored in the archive and the trash, which is why "archpk" appears beside the other
  // archived items.
  const std::vector<Case> cases = {
      {"plain", {}, {"plain", "fav", "pk", "otp", "note"}},
      {"favourites", {.favorites_only = true}, {"fav"}},
      {"trash", {.trash = true}, {"trash", "trashfav", "archtrash"}},
      {"trash favourites", {.favorites_only = true, .trash = true}, {"trashfav"}},
      {"archive", {.archived = true}, {"arch", "archfav", "archpk"}},
      {"archive favourites", {.favorites_only = true, .archived = true}, {"archfav"}},
      {"passkeys", {.passkeys_only = true}, {"pk"}},
      {"passkeys ignored in the archive", {.archived = true, .passkeys_only = true}, {"arch", "archfav", "archpk"}},
      {"passkeys ignored in the trash", {.trash = true, .passkeys_only = true}, {"trash", "trashfav", "archtrash"}},
      {"one-time codes", {.otp_only = true}, {"otp"}},
      {"one kind", {.kind = ItemKind::SecureNote}, {"note"}},
      {"kind in the trash", {.trash = true, .kind = ItemKind::SecureNote}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(matching(c.filter), c.expected) << c.what;
}

TEST(VaultFilter, OtpOnlyExcludesAnEmptySecret) {
  PinyinHay pinyin;
  VaultItem item = item_of({.name = "x"});
  // Present but empty: a check for presence alone would wrongly let the item in.
  item.totp = base::SecretString("");
  EXPECT_FALSE((VaultFilter{.otp_only = true}).matches(item, pinyin));
}

VaultItem searchable() {
  VaultItem item;
  item.id = "s1";
  item.title = "GitHub Work";
  item.subtitle = "github.com";
  item.username = "Ann@Example.org";
  item.host = "code.example";
  item.tags = {"Dev"};
  item.notes = "secret meeting notes";
  item.urls = {"https://login.site"};
  return item;
}

TEST(VaultFilter, QueryIsTrimmedLowerCasedAndSearchesListedFields) {
  PinyinHay pinyin;
  const VaultItem item = searchable();
  struct Case {
    std::string query;
    bool matches;
  };
  // A tab trims to an empty query, which lets the item through. "work github" is in no single
  // field, but the fields are searched as one joined text, where the title's "work" is followed by
  // the subtitle's "github.com". Notes and URLs are not in that text.
  for (const Case& c : std::vector<Case>{{"  GITHUB  ", true},
                                         {"github", true},
                                         {"ann@example", true},
                                         {"code.EXAMPLE", true},
                                         {"dev", true},
                                         {"\t", true},
                                         {"meeting", false},
                                         {"login.site", false},
                                         {"work github", true}}) {
    EXPECT_EQ((VaultFilter{.query = c.query}).matches(item, pinyin), c.matches) << c.query;
  }
}

TEST(VaultFilter, DeepMatchIdsBringInItemsThatMatchOnlyInTheirContent) {
  PinyinHay pinyin;
  const VaultItem item = searchable();
  const VaultFilter plain{.query = "meeting"};
  EXPECT_FALSE(plain.matches(item, pinyin));
  EXPECT_TRUE(plain.copy_with({"s1"}).matches(item, pinyin));
  const VaultFilter section{.favorites_only = true, .otp_only = true, .query = "meeting"};
  // The copy keeps favorites_only and the query but has otp_only off, so the last check rests on
  // favorites_only: a deep match does not bring an item into a section it is not in.
  const VaultFilter copied = section.copy_with({"s1"});
  EXPECT_TRUE(copied.favorites_only);
  EXPECT_FALSE(copied.otp_only);
  EXPECT_EQ(copied.query, "meeting");
  EXPECT_FALSE(copied.matches(item, pinyin));  // the section still applies
}

TEST(VaultFilter, ChineseTitlesMatchTheirPinyinAndInitials) {
  PinyinHay pinyin;
  VaultItem item;
  item.id = "c1";
  item.title = "微信";
  item.subtitle = "聊天";
  for (const char* q : {"weixin", "wx", "weixin liaotian", "WEI", "lt"})
    EXPECT_TRUE((VaultFilter{.query = q}).matches(item, pinyin)) << q;
  EXPECT_FALSE((VaultFilter{.query = "wechat"}).matches(item, pinyin));
  EXPECT_EQ(pinyin.of(item), "weixin liaotian wx lt");

  VaultItem latin;
  latin.title = "Weixin clone";
  // Text without Chinese characters gets no pinyin text, so "wc" cannot match as the initials of
  // "Weixin clone".
  EXPECT_EQ(pinyin.of(latin), "");
  EXPECT_FALSE((VaultFilter{.query = "wc"}).matches(latin, pinyin));
}

TEST(SearchRank, GitRankTable) {
  PinyinHay pinyin;
  struct Case {
    const char* what;
    std::function<void(VaultItem&)> shape;
    int rank;
  };
  // Rank 0 means a text equals the query, 1 that it begins a word, 2 that it sits inside one, 3
  // that just a URL, host or tag has it, 4 just the pinyin, 5 nothing. The best place counts:
  // "legit git" is first hit inside a word, yet its second hit gives 1. "钢it" reads "gangit",
  // which contains "git" although the title does not.
  const std::vector<Case> cases = {
      {"title equals", [](VaultItem& i) { i.title = "Git"; }, 0},
      {"title begins", [](VaultItem& i) { i.title = "GitHub"; }, 1},
      {"user name after an at sign", [](VaultItem& i) { i.username = "ann@git.example"; }, 1},
      {"title word after a hyphen", [](VaultItem& i) { i.title = "my-git"; }, 1},
      {"title inside a word", [](VaultItem& i) { i.title = "Legit"; }, 2},
      {"inside then at a word start", [](VaultItem& i) { i.title = "legit git"; }, 1},
      {"url only", [](VaultItem& i) { i.urls = {"https://GIT.example"}; }, 3},
      {"host only", [](VaultItem& i) { i.host = "git.internal"; }, 3},
      {"tag only", [](VaultItem& i) { i.tags = {"gitops"}; }, 3},
      {"pinyin only", [](VaultItem& i) { i.title = "钢it"; }, 4},
      {"no match", [](VaultItem& i) { i.title = "Mail"; }, 5},
      {"subtitle exact beats title start",
       [](VaultItem& i) {
         i.title = "Github";
         i.subtitle = "GIT";
       },
       0},
  };
  for (const auto& c : cases) {
    VaultItem item;
    item.id = c.what;
    item.title = "Unrelated";
    c.shape(item);
    EXPECT_EQ(search_match_rank(item, " Git ", pinyin), c.rank) << c.what;
  }
  EXPECT_EQ(search_match_rank(VaultItem{}, "  ", pinyin), 0);
}

// The fields prepared once hold each field as a span of the joined listed
// text: every query ranks as it does on the item itself, also where lower
// case changes a text's length and where texts meet.
TEST(SearchRank, PreparedFieldsRankAsTheItemDoes) {
  PinyinHay pinyin;
  const std::vector<std::function<void(VaultItem&)>> item_shapes = {
      [](VaultItem& i) { i.title = "GitHub"; },
      [](VaultItem& i) {
        // In UTF-8 this letter grows from two bytes to three when lowered, so spans measured on
        // the original title would put the later fields one byte off.
        i.title = "\u0130stanbul Git";  // İ lowers to two code points
        i.subtitle = "OPS";
        i.tags = {"Work", "git ops", "GITOPS"};
      },
      [](VaultItem& i) {
        i.username = "ann@git.example";
        i.host = "git.example";
        i.urls = {"https://Code.Example/git", "https://other.example"};
        i.tags = {"ops"};
      },
      [](VaultItem& i) {
        // Joined, these tags read like the query "git ops", which neither holds by itself; the
        // spans must keep them apart.
        i.tags = {"git", "ops"};
      },
      [](VaultItem& i) {
        i.title = "微信";
        i.subtitle = "Git";
      },
      [](VaultItem&) {},
  };
  const char* queries[] = {"git",  "git ops",        "ops",     "i\u0307stanbul",   "i\u0307stanbul git",
                           "work", "work git",       "example", "code.example/git", "weixin",
                           "wx",   "ann@git.example"};
  for (std::size_t s = 0; s < item_shapes.size(); ++s) {
    VaultItem item;
    item.id = "item";
    item_shapes[s](item);
    const SearchFields fields = search_fields_of(item, pinyin);
    EXPECT_EQ(fields.listed, listed_hay(item)) << s;
    for (const char* q : queries)
      EXPECT_EQ(search_match_rank_fields(fields, q), search_match_rank_normalized(item, q, pinyin))
          << "shape " << s << ", query " << q;
  }
  VaultItem tagged;
  tagged.title = "Mail";
  tagged.tags = {"Work", "git ops", "GITOPS"};
  const SearchFields fields = search_fields_of(tagged, pinyin);
  ASSERT_EQ(fields.tag_count(), 3u);
  EXPECT_EQ(fields.tag(1), "git ops");
  EXPECT_EQ(fields.tag(2), "gitops");
  EXPECT_EQ(search_match_rank_fields(fields, "work git"), 5);  // across two tags: the list finds it, the rank not
  EXPECT_NE(fields.listed.find("work git"), std::string::npos);
}

models::ItemList list_of(const std::vector<std::pair<std::string, std::string>>& id_titles) {
  std::vector<models::VaultItemPtr> items;
  for (const auto& [id, title] : id_titles) {
    VaultItem item;
    item.id = id;
    item.title = title;
    items.push_back(models::share(std::move(item)));
  }
  return models::make_item_list(std::move(items));
}

TEST(SearchRank, RankingIsStableAndHandsBackTrivialListsUnchanged) {
  PinyinHay pinyin;
  const auto items = list_of({{"1", "legit"}, {"2", "Mail"}, {"3", "git"}, {"4", "digit"}, {"5", "GitLab"}});
  // The ranks are 2, 5, 0, 2 and 1. "legit" and "digit" tie and keep their order; "Mail" goes last
  // but stays, as ranking drops nothing.
  const auto ranked = rank_by_search_match(items, "git", pinyin);
  std::vector<std::string> ids;
  for (const auto& item : *ranked) ids.push_back(item->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "5", "1", "4", "2"}));
  EXPECT_NE(ranked.get(), items.get());

  // Pointers are compared because a blank query or a single item must give back the same list
  // object, not an equal copy.
  EXPECT_EQ(rank_by_search_match(items, "  ", pinyin).get(), items.get());
  const auto one = list_of({{"1", "x"}});
  EXPECT_EQ(rank_by_search_match(one, "git", pinyin).get(), one.get());
}

TEST(SearchRank, ARepeatedIdTakesItsLastPositionAndRank) {
  PinyinHay pinyin;
  const auto ids_of = [](const models::ItemList& ranked) {
    std::vector<std::string> ids;
    for (const auto& item : *ranked) ids.push_back(item->id + ":" + item->title);
    return ids;
  };
  // Both copies of "a" sort as if they stood at the last one's place, so "b" comes first although
  // the three ranks are equal. In the second list both take rank 5 from "Mail": "b" leads with 2,
  // and "c", also 5, stays behind them.
  EXPECT_EQ(ids_of(rank_by_search_match(list_of({{"a", "git"}, {"b", "git"}, {"a", "git"}}), "git", pinyin)),
            (std::vector<std::string>{"b:git", "a:git", "a:git"}));
  // The first "a" would rank first; the last copy's rank (no match) holds.
  EXPECT_EQ(
      ids_of(rank_by_search_match(list_of({{"a", "git"}, {"b", "xgit"}, {"a", "Mail"}, {"c", "Mail"}}), "git", pinyin)),
      (std::vector<std::string>{"b:xgit", "a:git", "a:Mail", "c:Mail"}));
}

}  // namespace vault_filter_test
}  // namespace app_core::services
