/*
 * Checks how the item list is built, grouped, navigated and turned into row text. A vault service
 * holds the items, apply_list selects and orders them for a ListQuery, and grouped_entries adds
 * section headers. The same result can be reached by two shorter ways, a title listing published
 * beside the items and a ListMemo that filters the previous matches, and both are compared with
 * the full build. Times are offsets from one fixed now_ms, so results don't depend on the real
 * clock. The last part generates a varied list and runs sequences of queries over it.
 */
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTimeZone>

#include "app_core/models/local_calendar.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/scoped_zone.hpp"
#include "vault_ui/vault/list/item_list_model.hpp"
#include "vault_ui/vault/list/row_text.hpp"

namespace item_list_model_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace list = vault_ui::vault::list;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using models::VaultItem;
using vault_ui::shell::SidebarSection;
using vault_ui::shell::SidebarSelection;

// 24 * 60 * 60 * 1000. It fits offsets from now_ms, but not calendar days in a zone with summer
// time, where a day can last 23 or 25 hours.
constexpr std::int64_t day_ms = 86'400'000;
// 2024-06-15 12:00 UTC.
constexpr std::int64_t now_ms = 1'718'452'800'000;

const AppLocalizations& en = AppLocalizations::en();

// Creation and update times are equal for every item made here, so a test that sorts by time must
// set them itself. last_used_at is left unset, which makes the sort by last use fall back to the
// update time.
VaultItem item_of(std::string id, std::string title, ItemKind kind = ItemKind::Login) {
  VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = kind;
  item.created_at = now_ms - 10 * day_ms;
  item.updated_at = now_ms - 10 * day_ms;
  return item;
}

// A service over a fixed list, with the predicates the sections use.
using ListedVault = app_core::testing::ListedVaultService;

// Keeps the list's order, so comparing ids checks the sorting as well as the selection.
std::vector<std::string> ids(const models::ItemList& items) {
  std::vector<std::string> out;
  for (const auto& item : *items) out.push_back(item->id);
  return out;
}

struct Pipeline {
  explicit Pipeline(std::vector<VaultItem> items) : vault(clock, std::move(items)) {}
  // Calls apply_list without a memo, so each run is a full build that owes nothing to the run
  // before it.
  std::vector<std::string> run(const list::ListQuery& query, const svc::UsageScores* usage = nullptr) {
    return ids(list::apply_list(vault, query, usage, now_ms));
  }
  // Must be declared before `vault`, whose constructor takes the clock: members are initialised in
  // the order of declaration, whatever the initialiser list says.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  ListedVault vault;
};

TEST(ItemListPipeline, SectionsAndFiltersKeepTheirItems) {
  auto weak = item_of("weak", "Weak");
  weak.flags.weak = true;
  // Flagged weak but ignored: it has to leave the weak section and still appear under all items
  // and under AI readable.
  auto ignored = item_of("ignored", "Ignored weak");
  ignored.flags.weak = true;
  ignored.watchtower_ignored = true;
  ignored.ai_readable = true;
  auto ai = item_of("ai", "AI");
  ai.ai_readable = true;
  auto fav = item_of("fav", "Fav");
  fav.favorite = true;
  auto archived = item_of("arch", "Archived");
  archived.archived_at = now_ms;
  // Carries the AI and weak marks as well, to show that a deleted item is found in the trash and
  // in no other section listed below.
  auto trashed = item_of("trash", "Trashed");
  trashed.deleted_at = now_ms;
  trashed.ai_readable = true;
  trashed.flags.weak = true;
  auto card = item_of("card", "Card", ItemKind::CreditCard);
  Pipeline p({weak, ignored, ai, fav, archived, trashed, card});
  struct Case {
    SidebarSelection selection;
    std::vector<std::string> expected;
  };
  // Where several items are expected they stand in title order, so "Ignored weak" comes before
  // "Weak" although it was added later.
  const std::vector<Case> cases = {
      {{SidebarSection::all, {}}, {"ai", "card", "fav", "ignored", "weak"}},
      {{SidebarSection::weak, {}}, {"weak"}},
      {{SidebarSection::ai_readable, {}}, {"ai", "ignored"}},
      {{SidebarSection::favorites, {}}, {"fav"}},
      {{SidebarSection::archived, {}}, {"arch"}},
      {{SidebarSection::trash, {}}, {"trash"}},
      {{SidebarSection::category, ItemKind::CreditCard}, {"card"}},
  };
  for (const auto& c : cases) {
    list::ListQuery query;
    query.selection = c.selection;
    EXPECT_EQ(p.run(query), c.expected) << list::section_key(c.selection);
  }
  list::ListQuery searched;
  // Surrounding spaces and case don't count. The exact title "Weak" now comes before "Ignored
  // weak", the reverse of title order, because the better match leads.
  searched.committed_query = "  WEAK ";
  EXPECT_EQ(p.run(searched), (std::vector<std::string>{"weak", "ignored"}));
  searched.committed_query = "zzz";
  // The id set brings in an item whose own text doesn't match: nothing contains "zzz", yet "card"
  // is listed.
  searched.deep_matches = {"card"};
  EXPECT_EQ(p.run(searched), (std::vector<std::string>{"card"}));
}

TEST(ItemListPipeline, TitleOrderPutsHashLastAndReverses) {
  Pipeline p({item_of("1", "beta"), item_of("2", "Beta"), item_of("3", "9 lives"), item_of("4", "alpha"),
              item_of("5", "@home"), item_of("6", "中国银行"), item_of("7", "Zoo")});
  list::ListQuery query;
  // 中国银行 files under Z (zhong); "Beta" before "beta" by code units.
  EXPECT_EQ(p.run(query), (std::vector<std::string>{"4", "2", "1", "7", "6", "3", "5"}));
  // Reversing mirrors the whole list, groups included, so the titles filed under # come first.
  query.reversed = true;
  EXPECT_EQ(p.run(query), (std::vector<std::string>{"5", "3", "6", "7", "1", "2", "4"}));
}

TEST(ItemListPipeline, TimeModesAndTheirSectionDefaults) {
  auto a = item_of("a", "A");
  a.updated_at = now_ms - 3 * day_ms;
  a.created_at = now_ms - 1 * day_ms;
  auto b = item_of("b", "B");
  b.updated_at = now_ms - 1 * day_ms;
  b.last_used_at = now_ms - 5 * day_ms;
  b.created_at = now_ms - 9 * day_ms;
  auto c = item_of("c", "C");
  c.updated_at = now_ms - 2 * day_ms;
  c.created_at = now_ms - 2 * day_ms;
  Pipeline p({a, b, c});
  list::ListQuery query;
  query.selection.section = SidebarSection::recent;  // last used, else updated
  // Compared are c at 2 days ago and a at 3, both by update time, and b at 5 days ago by last use.
  // That b was updated only yesterday doesn't count here.
  EXPECT_EQ(p.run(query), (std::vector<std::string>{"c", "a", "b"}));
  // A chosen mode replaces the section's default, so the list stays in the recent section but is
  // now ordered by update time alone.
  query.sort_mode = list::SortMode::updated_at;
  EXPECT_EQ(p.run(query), (std::vector<std::string>{"b", "c", "a"}));
  query.sort_mode = list::SortMode::created_at;
  EXPECT_EQ(p.run(query), (std::vector<std::string>{"a", "c", "b"}));
  // The default depends on the section: update time for expiring items, title for the trash.
  EXPECT_EQ(list::default_sort_mode(SidebarSection::expiring), list::SortMode::updated_at);
  EXPECT_EQ(list::default_sort_mode(SidebarSection::trash), list::SortMode::title);
}

TEST(ItemListPipeline, RelevanceRanksWithinMatchRankUntilASortIsChosen) {
  // Both titles start with the query (rank 1); "b" is used more.
  auto a = item_of("a", "bank one");
  a.last_used_at = now_ms - 14 * day_ms;
  auto b = item_of("b", "bank two");
  b.last_used_at = now_ms;
  auto c = item_of("c", "my bank");  // word start, rank 1 too
  auto d = item_of("d", "bank");     // exact, rank 0
  auto e = item_of("e", "Other");
  e.host = "bank.example";  // host match, rank 3
  Pipeline p({a, b, c, d, e});
  svc::UsageScores usage;
  usage.put("a", {now_ms - 14 * day_ms, 4.0});  // decays to 2
  usage.put("b", {now_ms, 2.0});
  usage.put("c", {now_ms, 1.0});
  // A score halves in 14 days: 4.0 stored 14 days ago gives 4.0 * 0.5 = 2.0. This makes "a" tie
  // exactly with "b", which the order below needs.
  EXPECT_DOUBLE_EQ(list::relevance_score(&usage, *p.vault.get("a"), now_ms), 2.0);
  list::ListQuery query;
  // Match rank comes before usage: "d" leads as the exact match without any usage, and "e" is last
  // because only its host matches. Within rank 1 the scores are 2, 2 and 1, so "c" follows the
  // tied pair.
  query.committed_query = "bank";
  // Equal scores: the one used just now first.
  EXPECT_EQ(p.run(query, &usage), (std::vector<std::string>{"d", "b", "a", "c", "e"}));
  // With a sort chosen, usage no longer counts, and "bank one" moves ahead of "bank two".
  query.sort_mode = list::SortMode::title;
  EXPECT_EQ(p.run(query, &usage), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
}

TEST(ItemListPipeline, ExpiredFirstOnlyWithoutAChosenSort) {
  auto soon = item_of("soon", "Soon", ItemKind::CreditCard);
  soon.flags.expiring = true;
  soon.updated_at = now_ms;
  auto gone = item_of("gone", "Gone", ItemKind::CreditCard);
  gone.flags.expiring = true;
  gone.flags.expired = true;
  // Five days older than "soon", so update time alone would place it second. Its first place below
  // can only come from being expired.
  gone.updated_at = now_ms - 5 * day_ms;
  Pipeline p({soon, gone});
  list::ListQuery query;
  query.selection.section = SidebarSection::expiring;
  EXPECT_EQ(p.run(query), (std::vector<std::string>{"gone", "soon"}));
  // Update time is already this section's default, yet choosing it changes the result: an unset
  // mode puts expired items first, an explicit one doesn't.
  query.sort_mode = list::SortMode::updated_at;
  EXPECT_EQ(p.run(query), (std::vector<std::string>{"soon", "gone"}));
}

TEST(ItemListPipeline, HeadersOnlyForABlankQuery) {
  Pipeline p({item_of("1", "Apple"), item_of("2", "Avocado"), item_of("3", "Banana"), item_of("4", "42")});
  list::ListQuery query;
  const auto listed = list::apply_list(p.vault, query, nullptr, now_ms);
  std::vector<std::string> shown;
  // Brackets keep a header apart from an item id, so one list of strings can state both and their
  // order.
  for (const auto& entry : list::grouped_entries(en, listed, query, now_ms))
    shown.push_back(entry.is_header() ? "[" + entry.header + "]" : entry.item->id);
  EXPECT_EQ(shown, (std::vector<std::string>{"[A]", "1", "2", "[B]", "3", "[#]", "4"}));
  // "a" still matches more than one title, so headers would have something to group if a search
  // produced them.
  query.committed_query = "a";
  const auto searched = list::apply_list(p.vault, query, nullptr, now_ms);
  for (const auto& entry : list::grouped_entries(en, searched, query, now_ms)) EXPECT_FALSE(entry.is_header());
}

// A service whose list comes with its title listing made beside it, as a
// store makes a long list's on its listing thread.
class ListedBeside final : public app_core::testing::MemoryVaultService {
 public:
  // Does the work in the order the parts depend on each other: sort by title, build the listing
  // from the sorted pointers, then the rows from the listing. by_title is moved from last, after
  // the listing has read it. The items are published in their original order, with the results
  // beside them.
  explicit ListedBeside(const base::Clock& clock, const models::ItemList& items)
      : app_core::testing::MemoryVaultService(clock) {
    // Copies the shared pointers and not the items, so the sort leaves the caller's list
    // untouched.
    std::vector<models::VaultItemPtr> by_title = *items;
    list::sort_items_by_title(by_title);
    Beside beside;
    beside.title_listing = std::make_shared<const svc::TitleListing>(list::title_listing(by_title));
    beside.title_rows = svc::title_rows(*beside.title_listing);
    beside.by_title = models::make_item_list(std::move(by_title));
    publish(items, std::move(beside));
  }
};

std::vector<std::string> rows_shown(const std::vector<list::ListEntry>& entries) {
  std::vector<std::string> shown;
  for (const auto& entry : entries) shown.push_back(entry.is_header() ? "[" + entry.header + "]" : entry.item->id);
  return shown;
}

// The first screen's list and headers made beside the list, from the items
// alone, are those the pipeline builds from the service's list: for the
// rows taken once and for those made again of the listing's headers.
TEST(ItemListPipeline, TheTitleListingMadeBesideIsWhatThePipelineBuilds) {
  auto in_trash = [](VaultItem item) {
    item.deleted_at = now_ms;
    return item;
  };
  auto archived = [](VaultItem item) {
    item.archived_at = now_ms;
    return item;
  };
  // Covers an empty vault, a single item, and a vault where every item is deleted or archived and
  // nothing may be listed. The long case mixes what grouping must cope with: equal titles and
  // titles differing only in case, an empty title, a leading # or digit, an accented letter,
  // Chinese text and hidden items between visible ones.
  const std::vector<std::vector<VaultItem>> cases = {
      {},
      {item_of("1", "Solo")},
      {item_of("1", "beta"), item_of("2", "Alpha"), item_of("3", "alpha"), item_of("4", "#hash"), item_of("5", ""),
       item_of("6", "银行 1"), item_of("7", "Éclair"), in_trash(item_of("8", "Apple")), item_of("9", "Beta"),
       archived(item_of("10", "Bank")), item_of("11", "42"), item_of("12", "alpha"), item_of("13", "Zed")},
      {in_trash(item_of("1", "Gone")), archived(item_of("2", "Kept away"))},
  };
  const list::ListQuery query;
  for (const auto& items : cases) {
    Pipeline built(items);
    // The reference result: a full build over the same items, from a service that publishes no
    // listing beside them.
    const auto listed = list::apply_list(built.vault, query, nullptr, now_ms);
    const auto expected = rows_shown(list::grouped_entries(en, listed, query, now_ms));
    ListedBeside beside(built.clock, built.vault.items());
    // Fresh for each case, since matches remembered from another vault's items would mean nothing
    // here.
    list::ListMemo memo;
    const auto made = list::apply_list(beside, query, nullptr, now_ms, memo);
    EXPECT_EQ(ids(made), ids(listed));
    // Must stop the test when there is no listing, because the lines below dereference it.
    ASSERT_TRUE(beside.title_listing());
    EXPECT_EQ(made, beside.title_listing()->listed);
    EXPECT_EQ(rows_shown(list::grouped_entries(beside, *beside.title_listing())), expected);
    // Taken once: the next build makes them of the headers.
    EXPECT_EQ(rows_shown(list::grouped_entries(beside, *beside.title_listing())), expected);
    // A narrower query filters the listing's matches as it would the pipeline's.
    list::ListQuery narrower;
    // Uses the memo left by the blank query above, so the matches of "a" are filtered from the
    // published listing and must still equal a full build.
    narrower.committed_query = "a";
    EXPECT_EQ(ids(list::apply_list(beside, narrower, nullptr, now_ms, memo)),
              ids(list::apply_list(built.vault, narrower, nullptr, now_ms)));
  }
}

// Reads the process's local time zone, so it gives the intended instant only while a ScopedZone is
// in place. The default of noon keeps plain dates away from midnight and from the hour that summer
// time skips or repeats.
std::int64_t local_ms(int y, int m, int d, int hour = 12) {
  return QDateTime(QDate(y, m, d), QTime(hour, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

TEST(ItemListPipeline, TimeBucketsCountCalendarDays) {
  // Must be set before the first local_ms call, and holds until the end of the test.
  app_core::testing::ScopedZone zone("Europe/Berlin");
  const std::int64_t now = local_ms(2024, 6, 15);
  struct Case {
    std::int64_t at;
    std::string bucket;
  };
  // Buckets go by calendar days and not by elapsed time: 23:00 on the 14th is only 13 hours before
  // now but is "Yesterday". The 9th is 6 days back and still "This week"; 17 May is 29 days back
  // and "This month", 16 May is 30 and only "This year". The year is the calendar year, so 31
  // December is "Earlier" at 167 days. A date in the future counts as "Today".
  const std::vector<Case> cases = {
      {local_ms(2024, 6, 15, 1), "Today"},      {local_ms(2024, 6, 20), "Today"},
      {local_ms(2024, 6, 14, 23), "Yesterday"}, {local_ms(2024, 6, 9), "This week"},
      {local_ms(2024, 5, 17), "This month"},    {local_ms(2024, 5, 16), "This year"},
      {local_ms(2023, 12, 31), "Earlier"},
  };
  for (const auto& c : cases) EXPECT_EQ(list::time_bucket(en, c.at, now), c.bucket) << c.at;
  // Across the change to summer time: midnight to midnight is 23 hours.
  const std::int64_t april_first = local_ms(2024, 4, 1, 0) + 60'000;
  // Only 23 hours lie between the two times, so dividing the difference by day_ms would give 0 and
  // "Today".
  EXPECT_EQ(list::time_bucket(en, local_ms(2024, 3, 31, 0) + 60'000, april_first), "Yesterday");
  // Seven calendar days but one hour short of seven times 24, so elapsed time would give 6 and
  // "This week". Seven days back is already outside the week.
  EXPECT_EQ(list::time_bucket(en, local_ms(2024, 3, 25, 0) + 60'000, april_first), "This month");
  EXPECT_EQ(list::time_bucket(AppLocalizations::zh(), local_ms(2024, 3, 31), april_first), "昨天");
}

TEST(ItemListSelection, ReselectAutoSelectAndArrowKeys) {
  const auto items = models::make_item_list(
      {models::share(item_of("a", "A")), models::share(item_of("b", "B")), models::share(item_of("c", "C"))});
  const auto empty = models::make_item_list({});
  // A new selection is needed when the selected id has left the list, or when nothing is selected
  // although there are items. With no selection and an empty list there is nothing to choose.
  EXPECT_TRUE(list::needs_reselect(std::string("x"), *items));
  EXPECT_FALSE(list::needs_reselect(std::string("b"), *items));
  EXPECT_TRUE(list::needs_reselect(std::nullopt, *items));
  EXPECT_FALSE(list::needs_reselect(std::nullopt, *empty));

  // The first id wins if it is listed, then the second, then the first item of the list. An empty
  // list gives no target, even with an id at hand.
  EXPECT_EQ(list::auto_select_target(std::string("b"), std::string("c"), items), std::optional<std::string>("b"));
  EXPECT_EQ(list::auto_select_target(std::string("x"), std::string("c"), items), std::optional<std::string>("c"));
  EXPECT_EQ(list::auto_select_target(std::nullopt, std::string("x"), items), std::optional<std::string>("a"));
  EXPECT_EQ(list::auto_select_target(std::string("a"), std::nullopt, empty), std::nullopt);

  // With nothing selected, moving down starts at the first item and moving up at the last. At
  // either end the result is empty and doesn't wrap round, so a caller must take nullopt as no
  // move.
  EXPECT_EQ(list::move_selection(items, std::nullopt, 1), std::optional<std::string>("a"));
  EXPECT_EQ(list::move_selection(items, std::nullopt, -1), std::optional<std::string>("c"));
  EXPECT_EQ(list::move_selection(items, std::string("a"), 1), std::optional<std::string>("b"));
  EXPECT_EQ(list::move_selection(items, std::string("a"), -1), std::nullopt);
  EXPECT_EQ(list::move_selection(items, std::string("c"), 1), std::nullopt);
  EXPECT_EQ(list::move_selection(empty, std::nullopt, 1), std::nullopt);

  auto trashed = item_of("t", "T");
  trashed.deleted_at = now_ms;
  // In the trash, "archive" does nothing and "trash" turns into deleting for good. For an item
  // that isn't deleted, "archive" passes through unchanged.
  EXPECT_EQ(list::action_on_selected(trashed, "archive"), std::nullopt);
  EXPECT_EQ(list::action_on_selected(trashed, "trash"), std::optional<std::string>("permanent_delete"));
  EXPECT_EQ(list::action_on_selected(item_of("x", "X"), "archive"), std::optional<std::string>("archive"));
}

TEST(ItemListSelection, SectionKeysAndHeaderTexts) {
  // The colon is there even without a kind. With a kind after it, each category gets a key of its
  // own.
  EXPECT_EQ(list::section_key({SidebarSection::no_two_factor, {}}), "noTwoFactor:");
  EXPECT_EQ(list::section_key({SidebarSection::category, ItemKind::SshKey}), "category:sshKey");
  // Only a count of 1 takes the singular in English; 0 reads "0 items".
  EXPECT_EQ(list::list_header_text(en, 1, list::SortMode::title), "1 item · By title");
  EXPECT_EQ(list::list_header_text(en, 0, list::SortMode::last_used), "0 items · Last used");
  EXPECT_EQ(list::list_header_text(AppLocalizations::zh(), 12, list::SortMode::created_at), "12 个条目，创建时间排序");
  EXPECT_EQ(list::sort_mode_from_value("updatedAt"), list::SortMode::updated_at);
  // An unknown value gives no mode instead of a default, so the caller has to decide what to fall
  // back on.
  EXPECT_EQ(list::sort_mode_from_value("fwd"), std::nullopt);
}

TEST(ItemListSelection, OnlyDeepMatchesAreMarked) {
  svc::PinyinHay pinyin;
  list::ListQuery query;
  query.committed_query = "invoice";
  query.deep_matches = {"a", "b"};
  // True only when the id is in deep_matches and the item's own text doesn't match: "b" is in the
  // set, but its title already contains the query, and "c" isn't in the set. With a blank query
  // nothing is marked, even an id in the set.
  EXPECT_TRUE(list::matched_only_deep(query, item_of("a", "Bank"), pinyin));
  EXPECT_FALSE(list::matched_only_deep(query, item_of("b", "Invoice portal"), pinyin));
  EXPECT_FALSE(list::matched_only_deep(query, item_of("c", "Bank"), pinyin));
  query.committed_query = " ";
  EXPECT_FALSE(list::matched_only_deep(query, item_of("a", "Bank"), pinyin));
}

VaultItem kind_item(ItemKind kind, models::ExtraFields extra = {}) {
  VaultItem item = item_of("k", "Title", kind);
  item.extra = std::move(extra);
  return item;
}

TEST(ItemRowText, SubtitlesByKind) {
  auto note50 = kind_item(ItemKind::SecureNote);
  // The first line is 54 characters with its spaces. It must come out whole, so the limit of 50
  // applies after trimming, and the second line is ignored.
  note50.notes = "  " + std::string(50, 'n') + "  \nsecond";
  auto note51 = kind_item(ItemKind::SecureNote);
  note51.notes = std::string(51, 'n');
  auto none_user = kind_item(ItemKind::Login);
  none_user.host = "example.com";
  // Differs from none_user only in having a username that is set but empty. An unset one falls
  // back to the host, an empty one shows nothing, so the two must not be treated alike.
  auto empty_user = none_user;
  empty_user.username = "";
  auto stored_empty = none_user;
  // An empty stored subtitle, unlike an empty username, counts as missing and lets the username
  // through.
  stored_empty.subtitle = "";
  stored_empty.username = "ana";
  auto custom = kind_item(ItemKind::CustomItem);
  // "Door" is expected below although its last number is the larger, so the position in the vector
  // decides and not that number.
  custom.custom_fields = {{"Door", models::CustomFieldType::Text, "4711", 2}, {"Gate", {}, "1", 1}};
  auto project = kind_item(ItemKind::Project);
  project.project = models::ProjectData{"repo", {{"dev", "", {}, false}, {"prod", "", {}, true}}, {}};
  auto repository_only = kind_item(ItemKind::Project);
  // The spaces round the repository are expected to be trimmed. It is shown only because there are
  // no environments; the project above lists those and leaves its "repo" out.
  repository_only.project = models::ProjectData{" github.com/acme/api ", {}, {}};
  struct Case {
    const char* name;
    VaultItem item;
    std::string expected;
  };
  // Masking keeps the last four characters, so "1234567890" gives "••••7890", while a number of
  // just four is shown whole. A licence falls back from product to publisher and then to nothing,
  // never to its key, which would put a secret into the list.
  const std::vector<Case> cases = {
      {"50 characters whole", note50, std::string(50, 'n')},
      {"51 characters cut", note51, std::string(50, 'n') + "\u2026"},
      {"licence shows the product",
       kind_item(ItemKind::SoftwareLicense, {{"license_key", "ABCD-1234-EFGH"}, {"product", "Editor"}}), "Editor"},
      {"licence falls back to the publisher",
       kind_item(ItemKind::SoftwareLicense, {{"license_key", "KEY"}, {"publisher", "Acme"}}), "Acme"},
      {"licence never shows its key", kind_item(ItemKind::SoftwareLicense, {{"license_key", "ABCDEFGHIJKL"}}), ""},
      {"card number masked", kind_item(ItemKind::CreditCard, {{"number", "1234567890"}}), "••••7890"},
      {"short card number whole", kind_item(ItemKind::CreditCard, {{"number", "1234"}}), "1234"},
      {"cardholder alone", kind_item(ItemKind::CreditCard, {{"cardholder", "Ana"}}), "Ana"},
      {"cardholder and number", kind_item(ItemKind::CreditCard, {{"cardholder", "Ana"}, {"number", "55554444"}}),
       "Ana · ••••4444"},
      {"username none shows the host", none_user, "example.com"},
      {"empty username shows nothing", empty_user, ""},
      {"empty stored subtitle falls through", stored_empty, "ana"},
      {"database", kind_item(ItemKind::Database, {{"db_name", "main"}, {"host", "db.local"}}), "main @ db.local"},
      {"api token key id", kind_item(ItemKind::ApiToken, {{"key_id", "K1"}}), "K1"},
      {"reward program", kind_item(ItemKind::RewardProgram, {{"program", "Miles"}}), "Miles"},
      {"custom item without fields", kind_item(ItemKind::CustomItem), ""},
      {"custom item first stored field", custom, "Door: 4711"},
      {"project environments", project, "dev · prod"},
      {"project without stages shows its repository", repository_only, "github.com/acme/api"},
      {"project without data shows nothing", kind_item(ItemKind::Project), ""},
      {"driver licence", kind_item(ItemKind::DriverLicense, {{"license_number", "D12345"}}), "••••2345"},
  };
  for (const auto& c : cases) EXPECT_EQ(list::row_subtitle(en, c.item, false), c.expected) << c.name;
}

TEST(ItemRowText, PasskeysDeepMatchesBadgesAndSecondLines) {
  auto passkey = kind_item(ItemKind::CustomItem);
  // The tag is enough to make a custom item a passkey with a site tile. Until passkey_rp_id is set
  // there is no host, so the title stands in and the favicon key is empty.
  passkey.tags = {"passkey"};
  EXPECT_EQ(list::row_subtitle(en, passkey, false), "Passkey · Title");
  EXPECT_TRUE(list::shows_site_tile(passkey));
  EXPECT_EQ(list::site_tile_host(passkey), std::nullopt);
  EXPECT_EQ(list::favicon_key(passkey), "");
  passkey.extra = {{"passkey_rp_id", "github.com"}};
  EXPECT_EQ(list::row_subtitle(en, passkey, false), "Passkey · github.com");
  EXPECT_EQ(list::favicon_key(passkey), "github.com");

  auto deep = kind_item(ItemKind::Login);
  deep.subtitle = "own";
  // The three tags end up in different places: "project:api" gives the "api" of the second line,
  // "work" becomes the badge, and "env:prod" appears in neither.
  deep.tags = {"project:api", "env:prod", "work"};
  deep.flags.expiring = true;
  // The last argument marks a deep match, and its text replaces even the item's own subtitle, here
  // "own".
  const std::string subtitle = list::row_subtitle(en, deep, true);
  EXPECT_EQ(subtitle, "Matched in notes or field contents");
  const auto line = list::second_line(en, deep, subtitle, now_ms);
  EXPECT_EQ(list::second_line_text(line), "Expiring soon · api · Matched in notes or field contents");
  EXPECT_EQ(list::row_badge(en, deep), (list::RowBadge{"work", design_system::ZelviBadgeTone::neutral}));
  // The AI badge takes precedence over a tag, so "work" disappears from the row.
  deep.ai_readable = true;
  EXPECT_EQ(list::row_badge(en, deep), (list::RowBadge{"AI", design_system::ZelviBadgeTone::primary}));

  auto plain = kind_item(ItemKind::SecureNote);
  // A note without text has an empty subtitle, and with no tag, flag or reminder the second line
  // has nothing to hold. The steps below add one source at a time.
  EXPECT_FALSE(list::second_line_has_content(plain, list::row_subtitle(en, plain, false), now_ms));
  EXPECT_EQ(list::row_badge(en, plain), std::nullopt);
  plain.tags = {"project:x"};
  EXPECT_TRUE(list::second_line_has_content(plain, "", now_ms));
  // Cleared so that the overdue reminder is the only thing that can make the next check true.
  plain.tags = {};
  plain.reminder_due_at = now_ms - 3 * day_ms;
  EXPECT_TRUE(list::second_line_has_content(plain, "", now_ms));
  EXPECT_EQ(list::reminder_status(en, plain, now_ms),
            (list::ReminderStatus{"3 days overdue", list::StatusTone::danger}));

  auto site = kind_item(ItemKind::Login);
  site.urls = {"https://a.example/login"};
  site.host = "a.example";
  // The full address takes precedence over the host as the favicon key.
  EXPECT_EQ(list::favicon_key(site), "https://a.example/login");
  EXPECT_EQ(list::category_key(ItemKind::SecureNote), "note");
  EXPECT_EQ(list::category_key(ItemKind::Project), "project");
  EXPECT_FALSE(list::shows_site_tile(kind_item(ItemKind::Password)));
}

// A list with repeated titles and times, mixed case, Chinese titles, and
// items in every place a section looks; `revision` 1 retitles and drops some.
std::vector<VaultItem> narrowing_items(int revision) {
  const std::vector<std::string> words = {"GitHub", "gitlab", "Mail", "bank", "shop", "Music", "access", "car"};
  const std::vector<std::string> chinese = {"中国银行", "银行", "中国", "音乐"};
  std::vector<VaultItem> items;
  for (int i = 0; i < 120; ++i) {
    // Drops indexes 0, 17 and so on to 119, eight items, leaving 112.
    if (revision == 1 && i % 17 == 0) continue;
    const bool cjk = i % 6 == 0;
    std::string title = cjk ? chinese[static_cast<std::size_t>(i / 6) % chinese.size()]
                            : words[static_cast<std::size_t>(i) % words.size()] + " " +
                                  words[static_cast<std::size_t>(i / 3) % words.size()];
    // Gives queries such as "shoe" something to find in the changed list only: "Music gitlab 5"
    // becomes "shoe Music gitlab 5". Results kept from the old list would miss these.
    if (revision == 1 && i % 5 == 0) title = "shoe " + title;
    auto item = item_of("item-" + std::to_string(i), title + " " + std::to_string(i % 7),
                        i % 4 == 0 ? ItemKind::CreditCard : ItemKind::Login);
    item.username = "user" + std::to_string(i % 9) + "@" + words[static_cast<std::size_t>(i * 5) % words.size()];
    item.host = words[static_cast<std::size_t>(i * 3) % words.size()] + ".example";
    item.tags = {words[static_cast<std::size_t>(i * 7) % words.size()]};
    item.favorite = i % 3 == 0;
    // 120 items share 11 update times, so the sorts by time meet many ties, and both ways of
    // building must break them alike.
    item.updated_at = now_ms - (i % 11) * day_ms;  // many equal times
    item.created_at = item.updated_at - (i % 4) * day_ms;
    // Every fifth item has no last use, which exercises the fallback to the update time.
    if (i % 5 != 0) item.last_used_at = now_ms - (i % 13) * day_ms;
    if (i % 19 == 0) item.archived_at = now_ms - day_ms;
    if (i % 23 == 0) item.deleted_at = now_ms - day_ms;
    // These indexes are all multiples of 4, so every expiring item is a credit card.
    item.flags.expiring = i % 8 == 4;
    items.push_back(std::move(item));
  }
  return items;
}

class ChangingVault final : public app_core::testing::MemoryVaultService {
 public:
  ChangingVault(const base::Clock& clock, std::vector<VaultItem> items) : app_core::testing::MemoryVaultService(clock) {
    replace(std::move(items));
  }
  // Publishes an entirely new list instead of editing the old one, which is how the test makes a
  // memo's matches out of date.
  void replace(std::vector<VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
};

struct CommitStep {
  std::string query;
  // The default member values let a step be written as just its query.
  std::set<std::string> deep{};
  bool list_changes = false;
};

struct NarrowingCase {
  // Also becomes the name of the generated test, so it must be unique within the suite and hold
  // only letters, digits or underscores.
  std::string name;
  SidebarSelection selection{};
  std::optional<list::SortMode> sort_mode{};
  bool reversed = false;
  std::vector<CommitStep> steps;
  int narrowed = 0;  // commits that filter the last matches
  // GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
  friend void PrintTo(const NarrowingCase& c, std::ostream* out) { *out << c.name; }
};

class ItemListNarrowing : public ::testing::TestWithParam<NarrowingCase> {};

TEST_P(ItemListNarrowing, EachCommitListsWhatTheFullBuildLists) {
  const NarrowingCase& c = GetParam();
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  ChangingVault vault(clock, narrowing_items(0));
  svc::UsageScores usage;
  // Scores every fourth item from 1 to 117 and leaves the others without usage. Item 5 gets 5 % 3
  // = 2: used two days ago, with a score of 3.0.
  for (int i = 1; i < 120; i += 4) usage.put("item-" + std::to_string(i), {now_ms - (i % 3) * day_ms, 1.0 + i % 3});
  // Kept across all steps, because each commit may build on the matches of the one before.
  list::ListMemo memo;
  int narrowed = 0;
  std::size_t listed = 0;
  for (std::size_t at = 0; at < c.steps.size(); ++at) {
    const CommitStep& step = c.steps[at];
    // Comes before the query, so the memo still holds matches from the old list and has to be
    // found unusable.
    if (step.list_changes) vault.replace(narrowing_items(1));
    const list::ListQuery query{c.selection, step.query, step.deep, c.sort_mode, c.reversed};
    // Must be asked before apply_list, which replaces the memo's contents with this query's.
    if (list::narrows(memo, vault.items(), query)) ++narrowed;
    const auto incremental = ids(list::apply_list(vault, query, &usage, now_ms, memo));
    // The reference call gets no memo, so it always builds in full, with the same usage and time.
    EXPECT_EQ(incremental, ids(list::apply_list(vault, query, &usage, now_ms)))
        << "commit " << at << " \"" << step.query << "\"";
    listed += incremental.size();
  }
  // Equal lists alone wouldn't show that the short way was taken, as a full build each time would
  // pass too. The count proves it ran exactly as often as expected.
  EXPECT_EQ(narrowed, c.narrowed);
  // Guards against a sequence that only ever compares empty lists.
  EXPECT_GT(listed, 0u);
}

// The number closing each case counts the steps that can filter the previous matches. The first
// step never can, having none, so seven steps of typing give 6. A backspace widens the search and
// rebuilds: in "bank", "ban", "bank", "x", "ac" only the second "bank" narrows. Newly arrived deep
// matches and a changed list also force a rebuild, and the expiring section rebuilds at every
// step, hence its 0. Going from "yin" to "中" starts anew although both can match the same title.
INSTANTIATE_TEST_SUITE_P(
    QuerySequences, ItemListNarrowing,
    ::testing::Values(
        NarrowingCase{
            "TypingAWord", {}, {}, false, {{""}, {"g"}, {"gi"}, {"git"}, {"github"}, {"github "}, {"github m"}}, 6},
        NarrowingCase{"DeletingAndRetyping", {}, {}, false, {{"bank"}, {"ban"}, {"bank"}, {"x"}, {"ac"}}, 1},
        NarrowingCase{"DeepMatchesArriveAndGo",
                      {},
                      {},
                      false,
                      {{"ma"}, {"ma", {"item-7", "item-9", "item-40"}}, {"mai"}, {"mail"}, {"mail", {"item-9"}}},
                      2},
        NarrowingCase{
            "PinyinAndIdeographs", {}, {}, false, {{"y"}, {"yi"}, {"yin"}, {"yinhang"}, {"中"}, {"中国"}, {"zg"}}, 4},
        NarrowingCase{"FavouritesByLastUseReversed",
                      {SidebarSection::favorites},
                      list::SortMode::last_used,
                      true,
                      {{"a"}, {"ac"}, {"acc"}, {"user1"}},
                      2},
        NarrowingCase{
            "TheListChangesBetweenCommits", {}, {}, false, {{"s"}, {"sh"}, {"sho", {}, true}, {"shoe"}, {"shoe 1"}}, 3},
        NarrowingCase{"ACategoryByUpdateTime",
                      {SidebarSection::category, ItemKind::Login},
                      list::SortMode::updated_at,
                      false,
                      {{"m"}, {"mu"}, {"mus"}, {"music 3"}},
                      3},
        NarrowingCase{"ByTitleReversedWithBackspacesAndAChangedList",
                      {},
                      list::SortMode::title,
                      true,
                      {{"g"}, {"gi"}, {"g"}, {"mail"}, {"m", {}, true}, {""}},
                      1},
        NarrowingCase{"FavouritesByTitleWithBackspaces",
                      {SidebarSection::favorites},
                      {},
                      false,
                      {{"ba"}, {"b"}, {"ba"}, {"中国"}, {"中"}},
                      1},
        NarrowingCase{"TheRecentSection", {SidebarSection::recent}, {}, false, {{"c"}, {"ca"}, {"car"}}, 2},
        NarrowingCase{"TheTrash", {SidebarSection::trash}, {}, false, {{""}, {"a"}, {"ac"}}, 2},
        NarrowingCase{
            "TheExpiringSectionAlwaysRebuilds", {SidebarSection::expiring}, {}, false, {{"c"}, {"ca"}, {"car"}}, 0}),
    [](const ::testing::TestParamInfo<NarrowingCase>& sequence) { return sequence.param.name; });

}  // namespace item_list_model_test
