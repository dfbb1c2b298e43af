// Listing, vault figures and search over the standard vault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "safecore/items/listing.hpp"
#include "safecore/items/summary.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/vaults/meta.hpp"

namespace safecore::test {
namespace item_listing_test {

using items::SearchDepth;

class ItemListing : public ItemVaults {
 protected:
  void SetUp() override { build_standard_vault(); }

  std::vector<std::string> listed(const dto::ItemFilter& filter) {
    return ids_of(value_of(items::list_items(state, filter)));
  }
  std::vector<std::string> named(const std::vector<const char*>& titles) {
    std::vector<std::string> out;
    for (const char* t : titles) out.push_back(ids.at(t));
    return out;
  }
  std::vector<std::string> searched(std::string_view query, SearchDepth depth = SearchDepth::manifest) {
    return ids_of(value_of(items::search_items(state, query, depth)));
  }
  static bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  }
};

// Live items newest change first; Diary and Visa share a time and keep manifest order.
const std::vector<const char*> live_newest_first = {
    "Damaged",    "Shop project", "Misc",           "Miles",      "Gym",        "Mail",      "Driving",
    "Passport",   "Checking",     "Editor licence", "Deploy key", "Web server", "Orders DB", "Deploy token",
    "Home Wi-Fi", "Me",           "Diary",          "Visa",       "Bank PIN",   "GitHub"};

TEST_F(ItemListing, TheDefaultFilterListsLiveUnarchivedItemsNewestFirst) {
  EXPECT_EQ(listed({}), named(live_newest_first));
}

TEST_F(ItemListing, FilterCombinationsSelectByTrashArchiveFavouriteKindAndTag) {
  struct Case {
    const char* what;
    dto::ItemFilter filter;
    std::vector<const char*> expected;
  };
  const std::vector<Case> cases = {
      {"UI filter: everything",
       {false, true, true, std::nullopt, std::nullopt},
       {"Damaged",
        "Archived and gone",
        "Gone login",
        "Old forum",
        "Shop project",
        "Misc",
        "Miles",
        "Gym",
        "Mail",
        "Driving",
        "Passport",
        "Checking",
        "Editor licence",
        "Deploy key",
        "Web server",
        "Orders DB",
        "Deploy token",
        "Home Wi-Fi",
        "Me",
        "Diary",
        "Visa",
        "Bank PIN",
        "GitHub"}},
      {"trash without archive keeps an archived trashed item",
       {false, false, true, "secure_note", std::nullopt},
       {"Archived and gone", "Diary"}},
      {"archive without trash", {false, true, false, "login", std::nullopt}, {"Damaged", "Old forum", "GitHub"}},
      {"logins, live only", {false, false, false, "login", std::nullopt}, {"Damaged", "GitHub"}},
      {"favourites", {true, true, true, std::nullopt, std::nullopt}, {"GitHub"}},
      {"tag compared byte for byte", {false, false, false, std::nullopt, "work"}, {"Mail"}},
      {"tag in other case", {false, false, false, std::nullopt, "Work"}, {"GitHub"}},
      {"tag and kind", {false, false, false, "email_account", "Work"}, {}},
      {"unknown tag", {false, true, true, std::nullopt, "WORK"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.filter), named(c.expected)) << c.what;
}

TEST_F(ItemListing, AKindMustBeOneOfTheKindNamesExactly) {
  EXPECT_EQ(error_of(items::list_items(state, {false, false, false, "Login", std::nullopt})),
            FfiError(FfiError::InvalidInput{"unknown item_type: Login"}));
  EXPECT_EQ(error_of(items::list_items(state, {false, false, false, "", std::nullopt})),
            FfiError(FfiError::InvalidInput{"unknown item_type: "}));
  // The filter is checked before the vault: also while locked.
  lock_vault("default");
  EXPECT_EQ(error_of(items::list_items_all(state, {false, false, false, " login", std::nullopt})),
            FfiError(FfiError::InvalidInput{"unknown item_type:  login"}));
  EXPECT_EQ(error_of(items::list_items(state, {})), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ItemListing, SummariesCarryTheEntryAndTheTwoFactorAnswer) {
  const auto all = value_of(items::list_items(state, {false, true, true, std::nullopt, std::nullopt}));
  auto find = [&](const char* title) {
    return *std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.id == ids.at(title); });
  };
  const auto github = find("GitHub");
  EXPECT_EQ(github.kind, "login");
  EXPECT_EQ(github.title, "GitHub");
  EXPECT_EQ(github.tags, (std::vector<std::string>{"Work", "dev"}));
  EXPECT_TRUE(github.favorite);
  EXPECT_EQ(github.version, 3u);
  EXPECT_EQ(github.host, "github.com");
  EXPECT_TRUE(github.supports_two_factor);
  EXPECT_FALSE(github.vault_id);
  EXPECT_EQ(github.id, ids.at("GitHub"));  // lower-case hyphenated
  EXPECT_FALSE(find("Old forum").supports_two_factor);
  EXPECT_TRUE(find("Old forum").archived_at);
  EXPECT_TRUE(find("Gone login").deleted_at);
  EXPECT_FALSE(find("Diary").host);
  EXPECT_FALSE(find("Diary").supports_two_factor);
  EXPECT_EQ(find("Shop project").kind, "project");
}

TEST_F(ItemListing, AllVaultsMergeNewestFirstWithDefaultBeforeOtherVaultsOnTies) {
  open_vault("v_0190a0b0c0d0e0f0a1b2c3d4e5f60718");
  const std::string other = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";
  const std::string tied = create(input_of("Tied with GitHub", note_body()), other);
  const std::string newest = create(input_of("Newest", note_body()), other);
  set_updated_at(tied, t0 + 1000, other);
  set_updated_at(newest, t0 + 99'000, other);

  const auto all = value_of(items::list_items_all(state, {}));
  ASSERT_EQ(all.size(), 22u);
  EXPECT_EQ(all.front().id, newest);
  EXPECT_EQ(all.front().vault_id, other);
  EXPECT_EQ(all[all.size() - 2].id, ids.at("GitHub"));
  EXPECT_EQ(all[all.size() - 2].vault_id, "default");
  EXPECT_EQ(all.back().id, tied);
  // A locked vault's items are not listed; with none unlocked the call fails.
  lock_vault(other);
  EXPECT_EQ(value_of(items::list_items_all(state, {})).size(), 20u);
  lock_vault("default");
  EXPECT_EQ(error_of(items::list_items_all(state, {})), FfiError(FfiError::NotUnlocked{}));
}

// Only the items with a reminder, of every unlocked vault, trashed and
// archived ones among them, as the list of every vault gives them.
TEST_F(ItemListing, TheItemsWithRemindersAreThoseOfEveryVaultThatHaveOne) {
  const std::string other = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";
  open_vault(other);
  const std::string elsewhere = create(input_of("Elsewhere", note_body()), other);
  create(input_of("No reminder", note_body()), other);
  const auto remind = [&](const std::string& id, std::int64_t due, const std::string& vault = "default") {
    patch_entry(
        id, [due](vault_core::ItemMetadata& entry) { entry.reminder_due_at = due; }, vault);
  };
  remind(ids.at("Visa"), t0 + 5'000);
  remind(ids.at("Gone login"), t0 + 6'000);
  remind(ids.at("Old forum"), t0 + 7'000);
  remind(elsewhere, t0 + 8'000, other);

  const auto with = value_of(items::vault_items_with_reminders(state));
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const auto& summary : with) got.emplace_back(summary.id, summary.vault_id);
  std::sort(got.begin(), got.end());
  std::vector<std::pair<std::string, std::optional<std::string>>> expected{{ids.at("Visa"), "default"},
                                                                           {ids.at("Gone login"), "default"},
                                                                           {ids.at("Old forum"), "default"},
                                                                           {elsewhere, other}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  for (const auto& summary : with)
    if (summary.id == elsewhere) EXPECT_EQ(summary.reminder_due_at, t0 + 8'000);

  lock_vault(other);
  EXPECT_EQ(value_of(items::vault_items_with_reminders(state)).size(), 3u);
  lock_vault("default");
  EXPECT_EQ(error_of(items::vault_items_with_reminders(state)), FfiError(FfiError::NotUnlocked{}));
}

// The window's first screen: the live, unarchived items in its order by
// title (a letter group, then "#" for any other first character, within a
// group UTF-16 order, equal titles as the listing has them, newest first),
// judged here against a sort of the listing written out plainly.
TEST_F(ItemListing, TheTopItemsByTitleAreTheFirstRowsOfTheWindowsListByTitle) {
  const std::string spaced = create(input_of("  apple", note_body()));
  const std::string digit = create(input_of("7-Eleven", note_body()));
  const std::string umlaut = create(input_of("Ärzte", note_body()));
  const std::string second_github = create(input_of("GitHub", note_body()));
  set_updated_at(second_github, t0 + 50'000);  // newer than the first: listed before it
  // Equal titles changed in the same millisecond: as the manifest holds them.
  const std::string twin = create(input_of("Twin", note_body()));
  const std::string second_twin = create(input_of("Twin", note_body()));
  set_updated_at(second_twin, t0 + 60'000);
  set_updated_at(twin, t0 + 60'000);
  const auto listing = value_of(items::list_items(state, {}));
  std::vector<std::pair<std::string, std::string>> judged;  // sort key, id
  for (const auto& summary : listing) {
    std::string title = summary.title.substr(summary.title.find_first_not_of(' '));
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    const bool letter = first >= 'A' && first <= 'Z';
    judged.emplace_back(std::string(1, letter ? '0' : '1') + std::string(1, letter ? first : '#') + summary.title,
                        summary.id);
  }
  std::stable_sort(judged.begin(), judged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> expected;
  for (const auto& [key, id] : judged) expected.push_back(id);

  for (const std::uint32_t count : {0u, 1u, 5u, 1000u}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> want(expected.begin(),
                                        expected.begin() + std::min<std::size_t>(count, expected.size()));
    EXPECT_EQ(ids_of(value_of(items::top_items_by_title(state, count))), want);
  }
  const auto all = ids_of(value_of(items::top_items_by_title(state, 1000)));
  EXPECT_EQ(all.front(), spaced);
  EXPECT_EQ(all[all.size() - 2], digit);
  EXPECT_EQ(all.back(), umlaut);  // "#", after the digit in UTF-16 order
  const auto github = std::find(all.begin(), all.end(), ids.at("GitHub"));
  ASSERT_NE(github, all.begin());
  EXPECT_EQ(*(github - 1), second_github);
  const auto first_twin = std::find(all.begin(), all.end(), twin);
  ASSERT_NE(first_twin, all.end());
  EXPECT_EQ(*(first_twin + 1), second_twin);
  EXPECT_FALSE(contains(all, ids.at("Old forum")));   // archived
  EXPECT_FALSE(contains(all, ids.at("Gone login")));  // trashed
  // Each names its vault, as the window names the whole list's entries: the
  // rows drawn from them then stay the same records when the whole list comes.
  for (const auto& summary : value_of(items::top_items_by_title(state, 5)))
    EXPECT_EQ(summary.vault_id, std::optional<std::string>("default"));

  // Chinese titles, and titles behind white space beyond ASCII's, are
  // ranked as the window ranks them, under their first letter.
  const std::string chinese = create(input_of("中文", note_body()));
  const std::string spaced_aardvark = create(input_of("\u00a0Aardvark", note_body()));
  const auto ranked = ids_of(value_of(items::top_items_by_title(state, 1000)));
  EXPECT_EQ(ranked.front(), spaced) << "\u00a0 sorts after the ASCII space";
  EXPECT_EQ(ranked[1], spaced_aardvark);
  const auto before_digit = std::find(ranked.begin(), ranked.end(), digit) - 1;
  EXPECT_EQ(*before_digit, chinese) << "the Z group's last, before the \"#\" group";
  lock_vault("default");
  EXPECT_EQ(error_of(items::top_items_by_title(state, 5)), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ItemListing, VaultInfoCountsEachItemOnceAndNamesTheVault) {
  auto info = value_of(items::get_vault_info(state));
  EXPECT_EQ(info.item_count, 20u);
  EXPECT_EQ(info.archived_count, 1u);
  EXPECT_EQ(info.trashed_count, 2u);
  EXPECT_EQ(info.id, base::Uuid{handle().keys.vault_id}.to_string());
  EXPECT_EQ(info.name, "default");  // the descriptor's name: no meta.json yet

  ASSERT_TRUE(vaults::write_vault_meta(folder(), {"default", "   ", 1}));
  EXPECT_EQ(value_of(items::get_vault_info(state)).name, "default");
  ASSERT_TRUE(vaults::write_vault_meta(folder(), {"default", "  Family  ", 1}));
  EXPECT_EQ(value_of(items::get_vault_info(state)).name, "  Family  ");
}

TEST_F(ItemListing, TheItemCountIncludesArchivedItemsAndLeavesTrashedOnesOut) {
  EXPECT_EQ(value_of(items::vault_item_count(state, "default")), 21u);
  EXPECT_EQ(error_of(items::vault_item_count(state, "v_unknown")), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ItemListing, PlainSearchMatchesTitlesSubtitlesAndTagsIgnoringCase) {
  EXPECT_EQ(searched("  \t "), listed({}));
  EXPECT_EQ(searched("  github  "), named({"GitHub"}));
  EXPECT_EQ(searched("GITHUB"), named({"GitHub"}));
  EXPECT_EQ(searched("home wi"), named({"Home Wi-Fi"}));
  EXPECT_EQ(searched("homewi"), named({}));
  EXPECT_EQ(searched("WORK"), named({"Mail", "GitHub"}));
  EXPECT_EQ(searched("forum"), named({"Old forum"}));  // archived items are searched
  EXPECT_EQ(searched("Gone"), named({}));              // trashed ones never
  EXPECT_EQ(searched("Dïary"), named({}));             // accents count
  EXPECT_EQ(searched("octocat"), named({}));
}

TEST_F(ItemListing, DeepSearchLooksIntoNonSecretTextsAndSkipsUnreadableItems) {
  // A custom field of type url by its value, a concealed one by its label only.
  EXPECT_EQ(searched("gist.github", SearchDepth::content), named({"GitHub"}));
  EXPECT_EQ(searched("recovery code", SearchDepth::content), named({"GitHub"}));
  EXPECT_EQ(searched("s3cret-recovery", SearchDepth::content), named({}));
  // A password item by its notes, never by its password.
  EXPECT_EQ(searched("atm card", SearchDepth::content), named({"Bank PIN"}));
  EXPECT_EQ(searched("p4ss-only", SearchDepth::content), named({}));
  // The damaged item is left out; the others still come back.
  EXPECT_EQ(searched("damaged.example", SearchDepth::content), named({}));
  EXPECT_EQ(searched("example", SearchDepth::content), named({"Old forum", "Shop project", "Mail"}));
  EXPECT_EQ(searched("   ", SearchDepth::content), listed({}));
}

TEST_F(ItemListing, AllVaultSearchTagsEachResultWithItsVault) {
  const std::string other = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";
  open_vault(other);
  const std::string twin = create(input_of("GitHub mirror", note_body()), other);
  set_updated_at(twin, t0 + 1000, other);
  for (auto depth : {SearchDepth::manifest, SearchDepth::content}) {
    const auto found = value_of(items::search_items_all(state, "github", depth));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, ids.at("GitHub"));
    EXPECT_EQ(found[0].vault_id, "default");
    EXPECT_EQ(found[1].id, twin);
    EXPECT_EQ(found[1].vault_id, other);
  }
  EXPECT_FALSE(value_of(items::search_items(state, "github", SearchDepth::manifest)).front().vault_id);
}

}  // namespace item_listing_test
}  // namespace safecore::test
