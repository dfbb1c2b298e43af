// The narrow home's and home tab's rules without a view: the quick-action
// table, the tab reducer, the request-sheet gate and banner wording, the
// side-by-side width, the short lists, greetings and code display.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/mobile/home_tab_rules.hpp"
#include "vault_ui/mobile/narrow_home_rules.hpp"

namespace narrow_home_rules_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace mobile = vault_ui::mobile;
using app_core::l10n::AppLocalizations;
using mobile::MobileTab;
using mobile::NarrowActionKind;

const AppLocalizations& en = AppLocalizations::en();
const AppLocalizations& zh = AppLocalizations::zh();

// Parsing is exact and checks prefixes before whole words. "search:search" gives search_text with
// the argument "search", although that argument is itself a word with its own kind. "item:" stays
// open_item with an empty argument. "Search" and "search " both end up unknown, since case is not
// folded and spaces are not trimmed.
TEST(NarrowQuickActions, PrefixesComeBeforeWordsAndEveryWordHasItsEffect) {
  struct Case {
    const char* text;
    NarrowActionKind kind;
    const char* argument;
  };
  const std::vector<Case> cases{
      {"item:abc", NarrowActionKind::open_item, "abc"},
      {"item:", NarrowActionKind::open_item, ""},
      {"search:search", NarrowActionKind::search_text, "search"},
      {"search:tab-home", NarrowActionKind::search_text, "tab-home"},
      {"search", NarrowActionKind::search, ""},
      {"generator", NarrowActionKind::generator, ""},
      {"tab-settings", NarrowActionKind::tab_settings, ""},
      {"tab-security", NarrowActionKind::tab_security, ""},
      {"tab-home", NarrowActionKind::tab_home, ""},
      {"browse", NarrowActionKind::browse, ""},
      {"new", NarrowActionKind::new_item, ""},
      {"ai-center", NarrowActionKind::ai_center, ""},
      {"reminders", NarrowActionKind::reminders, ""},
      {"tour", NarrowActionKind::tour, ""},
      {"Search", NarrowActionKind::unknown, ""},
      {"search ", NarrowActionKind::unknown, ""},
      {"", NarrowActionKind::unknown, ""},
  };
  for (const auto& c : cases) {
    // The argument is checked for plain words too, so a word must leave it empty and not repeat
    // the text there.
    const auto parsed = mobile::parse_narrow_quick_action(c.text);
    EXPECT_EQ(parsed.kind, c.kind) << c.text;
    EXPECT_EQ(parsed.argument, c.argument) << c.text;
  }
}

TEST(NarrowQuickActions, TabWordsSetTheTabDirectlyAndOnlyItemAndSearchCloseRoutes) {
  // The lookup refuses every id, which is harmless here because the table holds no "item:" text.
  const auto none = [](const std::string&) { return false; };
  struct Case {
    const char* text;
    MobileTab tab;
    bool pops;
  };
  const std::vector<Case> cases{
      {"generator", MobileTab::generator, false},   {"tab-settings", MobileTab::settings, false},
      {"tab-security", MobileTab::security, false}, {"reminders", MobileTab::security, false},
      {"tab-home", MobileTab::home, false},         {"search:x", MobileTab::search, true},
      {"browse", MobileTab::search, false},         {"tour", MobileTab::home, false},
  };
  for (const auto& c : cases) {
    mobile::NarrowTabState state;
    // Starting away from home makes "tab-home" and "tour" show a real move. For "generator" the
    // tab is already right, so the visited check below carries that case.
    state.current = MobileTab::generator;
    // With this flag set, a tab picked by the user would empty the query. The clear_query check in
    // this loop therefore shows that a quick action does not go through the rule for picked tabs.
    state.from_quick_action = true;
    const auto effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action(c.text), none);
    EXPECT_EQ(state.current, c.tab) << c.text;
    EXPECT_EQ(effects.pop_to_root, c.pops) << c.text;
    EXPECT_TRUE(state.visited.contains(c.tab)) << c.text;
    // A direct tab change keeps a quick action's query.
    EXPECT_FALSE(effects.tab.clear_query) << c.text;
  }
}

TEST(NarrowQuickActions, ItemOpensAnyListedItemAndUnknownIdsDoNothing) {
  const std::set<std::string> listed{"live", "trashed"};
  // The rule asks only whether an id is listed. Being in the trash does not stop an item from
  // opening, as the "trashed" step shows.
  const auto exists = [&listed](const std::string& id) { return listed.contains(id); };
  mobile::NarrowTabState state;
  auto effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("item:trashed"), exists);
  EXPECT_EQ(effects.open_item, "trashed");
  EXPECT_TRUE(effects.pop_to_root);
  // The copy is taken after a successful open, so the comparison below covers a state that has
  // already been used, not just a fresh one.
  const auto before = state;
  effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("item:gone"), exists);
  // An unlisted id must equal default effects as a whole. Checking only open_item would miss a
  // stray pop_to_root, which would close the user's routes for nothing.
  EXPECT_EQ(effects, mobile::QuickActionEffects{});
  EXPECT_EQ(state, before);
  effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("whatever"), exists);
  EXPECT_EQ(effects, mobile::QuickActionEffects{});
  effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("new"), exists);
  EXPECT_TRUE(effects.tab.open_new_item_sheet);
  EXPECT_EQ(state.current, MobileTab::home) << "the sheet keeps the tab";
  effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("ai-center"), exists);
  EXPECT_TRUE(effects.push_ai_center);
  effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("tour"), exists);
  EXPECT_TRUE(effects.start_tour);
}

// The steps share one state and depend on their order: from_quick_action is raised by the quick
// action, survives a second one, and is used up by the first picked tab that is not search.
TEST(NarrowTabs, SearchQueryFromAQuickActionIsEmptiedOnlyByAPickedTab) {
  const auto none = [](const std::string&) { return false; };
  mobile::NarrowTabState state;
  auto effects = mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("search:bank"), none);
  EXPECT_EQ(effects.set_query, "bank");
  EXPECT_TRUE(effects.tab.focus_search);
  EXPECT_TRUE(state.from_quick_action);
  // Picking search again keeps it.
  EXPECT_FALSE(mobile::change_tab(state, MobileTab::search).clear_query);
  // A later quick action moving the tab keeps it too.
  mobile::apply_quick_action(state, mobile::parse_narrow_quick_action("generator"), none);
  // Still raised although the current tab is no longer search, so the query "bank" is kept until
  // the user picks a tab.
  EXPECT_TRUE(state.from_quick_action);
  // The user picking a tab empties it, once.
  EXPECT_TRUE(mobile::change_tab(state, MobileTab::home).clear_query);
  // The flag drops together with the clearing, which is why the next change to settings reports
  // clear_query as false.
  EXPECT_FALSE(state.from_quick_action);
  EXPECT_FALSE(mobile::change_tab(state, MobileTab::settings).clear_query);
}

TEST(NarrowTabs, AddKeepsTheTabSearchClearsFiltersAndCodesBrowseDoesNotFocus) {
  mobile::NarrowTabState state;
  mobile::change_tab(state, MobileTab::security);
  // Add behaves as an action and not as a place: it asks for the sheet, leaves security current
  // and is never recorded as visited.
  const auto add = mobile::change_tab(state, MobileTab::add);
  EXPECT_TRUE(add.open_new_item_sheet);
  EXPECT_EQ(state.current, MobileTab::security);
  EXPECT_FALSE(state.visited.contains(MobileTab::add));
  // Browsing codes lands on the search tab with codes_only set, while the highlighted tab is home.
  mobile::browse_codes(state);
  EXPECT_EQ(state.current, MobileTab::search);
  EXPECT_TRUE(state.codes_only);
  EXPECT_EQ(vault_ui::frames::highlighted_tab(state.current), MobileTab::home);
  state.kind_filter = models::ItemKind::Wifi;
  // Search is already current at this point, so picking it again must still reset both the kind
  // filter and codes_only.
  const auto search = mobile::change_tab(state, MobileTab::search);
  EXPECT_TRUE(search.focus_search);
  EXPECT_FALSE(state.codes_only);
  EXPECT_FALSE(state.kind_filter.has_value());
  // Home and search share slot 0, so the slots do not follow the tabs one to one, and moving
  // between these two keeps the same slot.
  EXPECT_EQ(mobile::slot_of(MobileTab::home), 0);
  EXPECT_EQ(mobile::slot_of(MobileTab::search), 0);
  EXPECT_EQ(mobile::slot_of(MobileTab::generator), 1);
  EXPECT_EQ(mobile::slot_of(MobileTab::security), 2);
  EXPECT_EQ(mobile::slot_of(MobileTab::settings), 3);
}

// Expiry is an absolute time in milliseconds, compared with the now each test passes in, so no
// test depends on the real clock.
svc::RemoteApprovalRequest request(std::string id, std::int64_t expires, std::string client = "Claude") {
  svc::RemoteApprovalRequest r;
  r.id = std::move(id);
  r.client = std::move(client);
  r.verified = true;
  r.kind = "get";
  r.expires_at_ms = expires;
  return r;
}

// The gate remembers the last id shown and whether a sheet is open. Both try_open and closed
// return true when a sheet is to be shown, so a true result from closed means the gate is open
// again at once, now for the other request.
TEST(RemoteSheetGate, OneSheetAtATimeTheNextDifferentAfterItAndNeverExpired) {
  mobile::RemoteSheetGate gate;
  constexpr std::int64_t now = 1000;
  EXPECT_FALSE(gate.try_open(std::nullopt, now));
  EXPECT_FALSE(gate.try_open(request("old", now - 1), now)) << "expired";
  EXPECT_TRUE(gate.try_open(request("a", now + 60), now));
  EXPECT_TRUE(gate.sheet_open());
  // A refused request is not shown later by itself. The caller hands the waiting request to
  // closed, which is how "c" gets its turn below while "b" never does.
  EXPECT_FALSE(gate.try_open(request("b", now + 60), now)) << "waits while a sheet is open";
  EXPECT_FALSE(gate.try_open(request("c", now + 60), now));
  // Closing shows the newest waiting request when it differs.
  EXPECT_TRUE(gate.closed(request("c", now + 60), now));
  EXPECT_EQ(gate.last_shown(), "c");
  EXPECT_FALSE(gate.closed(request("c", now + 60), now)) << "the one just closed is not shown again";
  EXPECT_FALSE(gate.sheet_open());
  EXPECT_FALSE(gate.try_open(request("c", now + 60), now)) << "the same id at most once in a row";
  EXPECT_FALSE(gate.closed(request("d", now - 5), now)) << "an expired one never";
  // Only the last shown id is held back. That is "c" by now, so "a" may open a second time.
  EXPECT_TRUE(gate.try_open(request("a", now + 60), now)) << "an older id after another is shown again";
}

TEST(RemotePendingBanner, CountsOnlyLiveRequestsInBothLanguages) {
  constexpr std::int64_t now = 5000;
  EXPECT_EQ(mobile::pending_banner_text(en, {}, now), std::nullopt);
  EXPECT_EQ(mobile::pending_banner_text(en, {request("a", now - 1)}, now), std::nullopt);
  // Two requests come in but one has expired, so the wording for a single request is used, and it
  // names the client. With several live requests the text gives the count and no names.
  EXPECT_EQ(mobile::pending_banner_text(en, {request("a", now + 1), request("b", now - 1)}, now),
            "Claude is waiting for your approval");
  EXPECT_EQ(mobile::pending_banner_text(zh, {request("a", now + 1)}, now), "Claude 有一条请求等你确认");
  const std::vector<svc::RemoteApprovalRequest> three{request("a", now + 1), request("b", now + 1, "Codex"),
                                                      request("c", now + 9)};
  EXPECT_EQ(mobile::pending_banner_text(en, three, now), "3 requests waiting for your approval");
  EXPECT_EQ(mobile::pending_banner_text(zh, three, now), "3 条请求等你确认");
  // At 5002 the requests expiring at 5001 have lapsed and the one expiring at 5009 remains.
  EXPECT_EQ(mobile::live_requests(three, now + 2).size(), 1u);
}

TEST(NarrowSplit, ContentWidthIsFortyTwoPercentHeldTo300Through380) {
  // 42% of 600 is 252, raised to 300. The next width is 300 / 0.42, where the lower limit stops
  // acting. 800 gives 336 unchanged, and 1000 gives 420, cut to 380.
  EXPECT_DOUBLE_EQ(mobile::split_content_width(600), 300);
  EXPECT_DOUBLE_EQ(mobile::split_content_width(714.2857142857143), 300);
  EXPECT_DOUBLE_EQ(mobile::split_content_width(800), 336);
  EXPECT_DOUBLE_EQ(mobile::split_content_width(1000), 380);
  mobile::SplitHistory history;
  // left_split takes the current layout and returns true only when the previous call said split
  // and this one does not. The calls below are one sequence and cannot be reordered.
  EXPECT_FALSE(history.left_split(false)) << "nothing known before the first layout";
  EXPECT_FALSE(history.left_split(true));
  EXPECT_FALSE(history.left_split(true));
  EXPECT_TRUE(history.left_split(false));
  EXPECT_FALSE(history.left_split(false)) << "once";
}

// Leaving out the last use makes the item sort by its edit time.
models::VaultItemPtr item(std::string id, models::TimeMs updated, std::optional<models::TimeMs> used = std::nullopt) {
  models::VaultItem v;
  v.id = std::move(id);
  v.title = v.id;
  v.updated_at = updated;
  v.last_used_at = used;
  return models::share(std::move(v));
}

std::vector<std::string> ids(const std::vector<models::VaultItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

TEST(HomeLists, RecentByLastUseElseEditAndFiveAtMost) {
  // Only the order of the times matters. Five hours is 18,000,000 ms, so that edit time is
  // negative. The sort keys are 9,940,000 for the minute-old edit, 6,400,000 for the use an hour
  // ago and 2,800,000 for the oldest.
  constexpr models::TimeMs now = 10'000'000;
  constexpr models::TimeMs minute = 60'000;
  constexpr models::TimeMs hour = 60 * minute;
  const std::vector<models::VaultItemPtr> items{
      item("edited_two_hours_ago", now - 2 * hour),
      item("used_an_hour_ago", now - 5 * hour, now - hour),
      item("edited_a_minute_ago", now - minute),
  };
  EXPECT_EQ(ids(mobile::home_lists(items).recent),
            (std::vector<std::string>{"edited_a_minute_ago", "used_an_hour_ago", "edited_two_hours_ago"}));
  std::vector<models::VaultItemPtr> six;
  // Each item is a minute older than the one before, so the sixth, "i5", is the one dropped.
  for (int i = 0; i < 6; ++i) six.push_back(item("i" + std::to_string(i), now - i * minute));
  EXPECT_EQ(ids(mobile::home_lists(six).recent), (std::vector<std::string>{"i0", "i1", "i2", "i3", "i4"}));
}

TEST(HomeLists, ArchivedFavouritesAndCodesStayBesideTheEmptyVault) {
  models::VaultItem archived;
  archived.id = "archived";
  archived.favorite = true;
  archived.archived_at = 5;
  archived.totp = base::SecretString("JBFHX9CSUMMI2IFV");
  // The copy keeps the favourite mark and the secret. With the archive time removed as well, only
  // the deletion time can be what keeps it out of both lists.
  models::VaultItem trashed = archived;
  trashed.id = "trashed";
  trashed.archived_at.reset();
  trashed.deleted_at = 7;
  models::VaultItem empty_secret;
  empty_secret.id = "empty_secret";
  empty_secret.totp = base::SecretString("");
  empty_secret.archived_at = 1;
  // The two items that must not supply the code come first, so taking the first item without
  // checking it would fail here.
  const auto lists = mobile::home_lists({models::share(trashed), models::share(empty_secret), models::share(archived)});
  EXPECT_TRUE(lists.empty_vault());
  EXPECT_EQ(ids(lists.favorites), (std::vector<std::string>{"archived"}));
  // Stops the test on a null item, since the next line dereferences it.
  ASSERT_TRUE(lists.code_item);
  EXPECT_EQ(lists.code_item->id, "archived");
}

TEST(HomeTabTexts, GreetingsCodesAndTheSearchHint) {
  // The hours sit on both sides of each change: morning runs through 11, afternoon from 12 through
  // 17, evening from 18.
  struct Greeting {
    int hour;
    const char* en;
    const char* zh;
  };
  for (const auto& g : std::vector<Greeting>{{0, "Good morning", "早上好"},
                                             {11, "Good morning", "早上好"},
                                             {12, "Good afternoon", "下午好"},
                                             {17, "Good afternoon", "下午好"},
                                             {18, "Good evening", "晚上好"},
                                             {23, "Good evening", "晚上好"}}) {
    EXPECT_EQ(mobile::home_greeting(en, g.hour), g.en) << g.hour;
    EXPECT_EQ(mobile::home_greeting(zh, g.hour), g.zh) << g.hour;
  }
  // Up to four digits stay whole. Longer codes split in two, with the extra digit in the first
  // half: five become 3 and 2, seven become 4 and 3. An empty code shows dots instead.
  struct Code {
    const char* code;
    const char* shown;
  };
  for (const auto& c : std::vector<Code>{{"", "••• •••"},
                                         {"1234", "1234"},
                                         {"12345", "123 45"},
                                         {"012345", "012 345"},
                                         {"1234567", "1234 567"},
                                         {"12345678", "1234 5678"}})
    EXPECT_EQ(mobile::format_home_code(c.code), c.shown) << c.code;
  EXPECT_EQ(mobile::home_search_hint(en, 0), "Search 0 items…");
  // Only a count of one takes the singular in English; zero uses the plural.
  EXPECT_EQ(mobile::home_search_hint(en, 1), "Search 1 item…");
  EXPECT_EQ(mobile::home_search_hint(en, 12), "Search 12 items…");
  EXPECT_EQ(mobile::home_search_hint(zh, 12), "搜索 12 个条目…");
  EXPECT_DOUBLE_EQ(mobile::home_code_progress(15, 30), 0.5);
  // A zero second argument gives 0 and not the result of a division by zero.
  EXPECT_DOUBLE_EQ(mobile::home_code_progress(15, 0), 0);
}

}  // namespace narrow_home_rules_test
