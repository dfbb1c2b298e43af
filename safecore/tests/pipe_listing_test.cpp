// Listing and search over the real socket: what a terminal and an AI client
// each get from two unlocked vaults, the access labels, the word order of
// several-word searches and the hidden-note rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "safecore/native_socket/listing_snapshots.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"

namespace pipe_listing_test {

using nlohmann::json;
using safecore::test::LogCapture;
using safecore::test::t0;
using safecore::test::titles_of;
using safecore::test::write_text;
using Titles = std::vector<std::string>;

class PipeListing : public safecore::test::VisibilityVaults {
 protected:
  // title -> access label of an AI listing.
  std::map<std::string, std::string> access_of(const json& reply) {
    std::map<std::string, std::string> out;
    for (const auto& item : reply["data"]["items"]) out[item["title"]] = item.value("access", "(none)");
    return out;
  }
};

TEST_F(PipeListing, TerminalListsLiveItemsOfEveryVaultInVaultOrder) {
  const json reply = ask(R"({"type":"cli_list"})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const Titles titles = titles_of(reply);
  // Newest first per vault, "default" before "v_team"; archived and trashed left out.
  const Titles expected = {"Blank key",         "Deploy key",  "Shop",        "Shop",  "Staging key", "Stripe key",
                           "DB creds",          "Zebra facts", "Recipe",      "Diary", "Bank",        "Git hosting",
                           "GitHub work notes", "GitHub",      "Mail (work)", "Mail",  "Granted",     "Team wiki"};
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(reply["data"]["count"], expected.size());
  const auto& github = reply["data"]["items"][13];
  EXPECT_EQ(github["username"], "octo");
  EXPECT_EQ(github["urls"], json::array({"https://github.com/login"}));
  EXPECT_EQ(github["kind"], "login");
  EXPECT_FALSE(github.contains("access"));
}

// Listings read user names and URLs from the session's cached texts; a file
// changed behind the session's back must still be read again.
TEST_F(PipeListing, AnItemFileDamagedAfterAListingIsLeftOutOfTheNext) {
  const json before = ask(R"({"type":"cli_list"})");
  ASSERT_TRUE(before["ok"]) << before.dump();
  const auto& github = before["data"]["items"][13];
  ASSERT_EQ(github["title"], "GitHub");
  damage_item_file(github["id"].get<std::string>());
  const json after = ask(R"({"type":"cli_list"})");
  ASSERT_TRUE(after["ok"]) << after.dump();
  const Titles titles = titles_of(after);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "GitHub"), 0);
  EXPECT_EQ(titles.size(), titles_of(before).size() - 1);
}

// A listing read a page at a time: the pages put together are the whole
// listing, each page says where the next starts and carries the same stamp.
TEST_F(PipeListing, PagesPutTogetherAreTheWholeListing) {
  struct Case {
    std::string open;  // the request without its closing brace
    bool as_ai;
  };
  const Case cases[] = {
      {R"({"type":"cli_list")", false},
      {R"({"type":"cli_list","kind":"ssh_key")", false},
      {R"({"type":"cli_search","query":"  ")", false},
      {R"({"type":"cli_search","query":"mail")", false},
      {R"({"type":"cli_search","query":"git mail")", false},
      {R"({"type":"cli_list")", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    const auto send = [&](const std::string& request) { return c.as_ai ? ask_as_ai(request) : ask(request); };
    const json whole = send(c.open + "}");
    ASSERT_TRUE(whole["ok"]) << whole.dump();
    EXPECT_FALSE(whole["data"].contains("next") || whole["data"].contains("stamp")) << "the whole listing as before";
    Titles paged;
    std::optional<json> stamp;
    const std::uint64_t listings_before = safecore::native_socket::listings_made();
    for (std::uint32_t offset = 0, pages = 0;; ++pages) {
      ASSERT_LT(pages, 10u);
      const std::string from = stamp ? fmt::format(R"(,"stamp":{})", stamp->dump()) : "";
      const json page = send(fmt::format(R"({},"offset":{},"limit":5{}}})", c.open, offset, from));
      ASSERT_TRUE(page["ok"]) << page.dump();
      const Titles titles = titles_of(page);
      EXPECT_LE(titles.size(), 5u);
      EXPECT_EQ(page["data"]["count"], titles.size());
      if (!stamp) stamp = page["data"]["stamp"];
      EXPECT_EQ(page["data"]["stamp"], *stamp);
      paged.insert(paged.end(), titles.begin(), titles.end());
      if (!page["data"].contains("next")) break;
      EXPECT_EQ(page["data"]["next"], offset + titles.size());
      offset = page["data"]["next"].get<std::uint32_t>();
    }
    EXPECT_EQ(paged, titles_of(whole));
    // One listing for the whole read, whatever the number of pages.
    EXPECT_EQ(safecore::native_socket::listings_made() - listings_before, 1u);
    const json beyond = send(c.open + R"(,"offset":1000,"limit":5})");
    EXPECT_TRUE(titles_of(beyond).empty() && !beyond["data"].contains("next")) << beyond.dump();
  }
}

// An item added between two pages shows in the stamp, so a reader can start again.
TEST_F(PipeListing, AChangeBetweenPagesChangesTheStamp) {
  const std::string page = R"({"type":"cli_list","offset":5,"limit":5})";
  const json before = ask(page);
  ASSERT_TRUE(before["ok"]) << before.dump();
  EXPECT_EQ(ask(page)["data"]["stamp"], before["data"]["stamp"]) << "nothing changed";
  put(safecore::test::login_item("Newcomer", "new", "pw", {}));
  const json after = ask(page);
  ASSERT_TRUE(after["ok"]) << after.dump();
  EXPECT_NE(after["data"]["stamp"], before["data"]["stamp"]);
}

// A write between two pages of one read: the later pages come from the
// listing the first was cut from, so the reader need not start again; a
// read from the start sees the write.
TEST_F(PipeListing, PagesAfterAWriteComeFromTheFirstListing) {
  const json first = ask(R"({"type":"cli_list","offset":0,"limit":5})");
  ASSERT_TRUE(first["ok"]) << first.dump();
  const std::string stamp = first["data"]["stamp"];
  const json whole_before = ask(R"({"type":"cli_list"})");
  put(safecore::test::login_item("Newcomer", "new", "pw", {}));
  Titles paged = titles_of(first);
  for (std::uint32_t offset = first["data"]["next"], pages = 0;; ++pages) {
    ASSERT_LT(pages, 10u);
    const json page = ask(fmt::format(R"({{"type":"cli_list","offset":{},"limit":5,"stamp":"{}"}})", offset, stamp));
    ASSERT_TRUE(page["ok"]) << page.dump();
    EXPECT_EQ(page["data"]["stamp"], stamp);
    const Titles titles = titles_of(page);
    paged.insert(paged.end(), titles.begin(), titles.end());
    if (!page["data"].contains("next")) break;
    offset = page["data"]["next"];
  }
  EXPECT_EQ(paged, titles_of(whole_before));
  // A stamp the core holds no listing for is a new listing, as without one.
  const json unknown = ask(R"({"type":"cli_list","offset":5,"limit":5,"stamp":"0000000000000000-1"})");
  ASSERT_TRUE(unknown["ok"]) << unknown.dump();
  EXPECT_NE(unknown["data"]["stamp"], stamp);
  const json again = ask(R"({"type":"cli_list","offset":0,"limit":5})");
  EXPECT_NE(again["data"]["stamp"], stamp);
  EXPECT_EQ(titles_of(again).front(), "Newcomer");
}

// A listing read to its last page is not kept for pages nobody will ask:
// asked again, that page comes from a listing made anew, the same as before.
TEST_F(PipeListing, AListingReadToItsEndIsMadeAnewForALatePage) {
  const std::uint64_t made_before = safecore::native_socket::listings_made();
  const json first = ask(R"({"type":"cli_list","offset":0,"limit":5})");
  ASSERT_TRUE(first["ok"]) << first.dump();
  const std::string stamp = first["data"]["stamp"];
  const auto page_at = [&](std::uint32_t offset) {
    return ask(fmt::format(R"({{"type":"cli_list","offset":{},"limit":5,"stamp":"{}"}})", offset, stamp));
  };
  std::uint32_t last_offset = first["data"]["next"];
  json last = page_at(last_offset);
  for (int pages = 0; last["data"].contains("next"); ++pages) {
    ASSERT_LT(pages, 10);
    last_offset = last["data"]["next"];
    last = page_at(last_offset);
  }
  ASSERT_TRUE(last["ok"]) << last.dump();
  EXPECT_EQ(safecore::native_socket::listings_made() - made_before, 1u) << "each page cut from the first listing";
  const json again = page_at(last_offset);
  ASSERT_TRUE(again["ok"]) << again.dump();
  EXPECT_EQ(safecore::native_socket::listings_made() - made_before, 2u) << "a listing read to its end was kept";
  EXPECT_EQ(again["data"]["stamp"], stamp);
  EXPECT_EQ(titles_of(again), titles_of(last));
}

// Kept listings stay within their number and their items together, the
// oldest going first, and go once past their time without another listing
// asked; one larger than the item bound alone is still kept, as the only one.
TEST(PipeListingBounds, KeptListingsStayWithinTheirBounds) {
  using safecore::native_socket::ListingSnapshots;
  ListingSnapshots listings(100);
  const base::BootTime now{std::chrono::seconds(100)};
  const auto snapshot = [](std::string stamp, std::size_t items) {
    auto made = std::make_shared<safecore::native_socket::ListingSnapshot>();
    made->ask.filter = base::SecretString(stamp);
    made->items.resize(items);
    made->served_stamp = std::move(stamp);
    return made;
  };
  const auto kept = [&](const std::shared_ptr<safecore::native_socket::ListingSnapshot>& s) {
    return listings.find(s->ask, s->served_stamp, now) != nullptr;
  };
  const auto a = snapshot("a", 60), b = snapshot("b", 30), c = snapshot("c", 30);
  listings.keep(a, now);
  listings.keep(b, now);
  listings.keep(c, now);
  EXPECT_FALSE(kept(a)) << "kept past the item bound";
  EXPECT_TRUE(kept(b));
  EXPECT_TRUE(kept(c));
  EXPECT_LE(listings.items_kept(), 100u);
  for (int i = 0; i < 6; ++i) listings.keep(snapshot(fmt::format("small {}", i), 1), now);
  EXPECT_EQ(listings.kept(), ListingSnapshots::most_kept);
  EXPECT_FALSE(kept(c));
  const auto large = snapshot("large", 150);
  listings.keep(large, now);
  EXPECT_EQ(listings.kept(), 1u);
  EXPECT_TRUE(kept(large));
  EXPECT_FALSE(listings.drop_expired(now + ListingSnapshots::keep_for));
  EXPECT_TRUE(listings.drop_expired(now + ListingSnapshots::keep_for + std::chrono::seconds(1)));
  EXPECT_EQ(listings.kept(), 0u);
}

// What a listing holds (titles, user names, websites) goes with the sessions
// when the vaults lock, so no later page is cut from it.
TEST(PipeListingLock, LockingForgetsTheListingsReadAPageAtATime) {
  auto& listings = safecore::native_socket::pipe_state().listings;
  const base::BootTime now{std::chrono::seconds(100)};
  auto snapshot = std::make_shared<safecore::native_socket::ListingSnapshot>();
  snapshot->ask.filter = base::SecretString("login");
  snapshot->items.resize(3);
  snapshot->items[0].title = "Bank";
  snapshot->served_stamp = "ab-3";
  listings.keep(snapshot, now);
  ASSERT_NE(listings.find(snapshot->ask, "ab-3", now), nullptr);
  EXPECT_EQ(listings.find(snapshot->ask, "ab-3",
                          now + safecore::native_socket::ListingSnapshots::keep_for + std::chrono::seconds(1)),
            nullptr)
      << "kept past its time";
  listings.keep(snapshot, now);
  safecore::session::CoreState scratch;
  bool ran = false;
  for (const auto& step : safecore::session::lock_steps())
    if (step.state == "listings read a page at a time") {
      ASSERT_TRUE(step.clear(scratch));
      ran = true;
    }
  EXPECT_TRUE(ran) << "no lock step forgets the listings";
  EXPECT_EQ(listings.find(snapshot->ask, "ab-3", now), nullptr);
}

TEST_F(PipeListing, KindFilterIsExact) {
  EXPECT_EQ(titles_of(ask(R"({"type":"cli_list","kind":"ssh_key"})")), (Titles{"Blank key", "Deploy key"}));
  // A word that names no kind is refused with the kinds there are, never
  // answered as an empty vault.
  const json capitalised = ask(R"({"type":"cli_list","kind":"SSH_KEY"})");
  EXPECT_FALSE(capitalised["ok"]);
  EXPECT_EQ(capitalised["error"],
            "invalid_argument: 没有叫 SSH_KEY 的条目类型;可用的类型:login, password, secure_note, credit_card, "
            "identity, wifi, api_token, database, server, ssh_key, software_license, bank_account, passport, "
            "driver_license, email_account, membership, reward_program, custom_item, project");
}

TEST_F(PipeListing, AiSeesOnlyOpenItemsWithTheirAccessLabels) {
  const json reply = ask_as_ai(R"({"type":"cli_list"})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const std::map<std::string, std::string> expected = {{"Shop", "permanent"},        {"Stripe key", "via_project"},
                                                       {"DB creds", "via_project"},  {"Zebra facts", "permanent"},
                                                       {"Recipe", "permanent"},      {"Bank", "permanent"},
                                                       {"Git hosting", "permanent"}, {"GitHub work notes", "permanent"},
                                                       {"GitHub", "permanent"},      {"Mail (work)", "permanent"},
                                                       {"Mail", "permanent"},        {"Team wiki", "permanent"}};
  EXPECT_EQ(access_of(reply), expected);
  EXPECT_EQ(reply["data"]["count"], expected.size());
}

TEST_F(PipeListing, GrantsOfThisUnlockCountOnlyForAVerifiedCaller) {
  grant_this_unlock("Granted", false);
  const auto socket_titles = titles_of(ask_as_ai(R"({"type":"cli_list"})"));
  EXPECT_EQ(std::count(socket_titles.begin(), socket_titles.end(), "Granted"), 0)
      << "a client name read from the socket opened a granted item";

  const json verified = ask_in_process(R"({"type":"cli_list"})");
  ASSERT_TRUE(verified["ok"]) << verified.dump();
  EXPECT_EQ(access_of(verified)["Granted"], "this_unlock");
  // Another client's grant opens nothing to "agent".
  temp_grants.add({"other", base::parse_uuid(ids.at("Diary")).value(), t0, false});
  EXPECT_EQ(access_of(ask_in_process(R"({"type":"cli_list"})")).count("Diary"), 0u);
}

// An AI's later pages come from the listing its first page was cut from
// while its grants stay as they were; a grant that ends between two pages
// makes the next one a new listing, without the item it opened.
TEST_F(PipeListing, AGrantThatEndsBetweenPagesEndsForTheNextPage) {
  grant_this_unlock("Granted", false);
  const auto page_at = [&](std::uint32_t offset, const std::string& stamp) {
    return ask_in_process(fmt::format(R"({{"type":"cli_list","offset":{},"limit":5,"stamp":"{}"}})", offset, stamp));
  };
  const json first = ask_in_process(R"({"type":"cli_list","offset":0,"limit":5})");
  ASSERT_TRUE(first["ok"]) << first.dump();
  const std::string stamp = first["data"]["stamp"];
  const std::uint64_t listings_before = safecore::native_socket::listings_made();
  const json second = page_at(first["data"]["next"], stamp);
  ASSERT_TRUE(second["ok"]) << second.dump();
  EXPECT_EQ(second["data"]["stamp"], stamp);
  EXPECT_EQ(safecore::native_socket::listings_made() - listings_before, 0u);
  temp_grants.clear();
  const json third = page_at(second["data"]["next"], stamp);
  ASSERT_TRUE(third["ok"]) << third.dump();
  EXPECT_NE(third["data"]["stamp"], stamp) << "cut from the listing the ended grant opened";
  const Titles titles = titles_of(third);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Granted"), 0) << "a grant that ended still opened an item";
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Team wiki"), 1);
}

TEST_F(PipeListing, AProjectOpenOnlyByAGrantOpensItsLinksForThisUnlock) {
  auto& h = handle();
  ASSERT_TRUE(h.manager.edits().set_ai_readable(h.keys, base::parse_uuid(ids.at("Shop")).value(), false, false,
                                                version(ids.at("Shop"))));
  grant_this_unlock("Shop", true);
  auto access = access_of(ask_in_process(R"({"type":"cli_list"})"));
  EXPECT_EQ(access["Shop"], "this_unlock");
  EXPECT_EQ(access["DB creds"], "this_unlock");
  EXPECT_EQ(access["Stripe key"], "this_unlock");
  EXPECT_EQ(access.count("Staging key"), 0u);
}

TEST_F(PipeListing, SearchFindsArchivedButNeverTrashedItems) {
  EXPECT_EQ(titles_of(ask(R"({"type":"cli_search","query":"mail"})")), (Titles{"Old mail", "Mail (work)", "Mail"}));
  EXPECT_TRUE(titles_of(ask(R"({"type":"cli_search","query":"gone"})")).empty());
}

TEST_F(PipeListing, BlankSearchListsWhatTheListingLists) {
  EXPECT_EQ(titles_of(ask(R"({"type":"cli_search","query":"  "})")), titles_of(ask(R"({"type":"cli_list"})")));
}

TEST_F(PipeListing, SeveralWordsAddItemsEveryWordFindsAfterThePhraseMatches) {
  // "GitHub work notes" holds the phrase; "GitHub" has the title and the tag "work", not the phrase.
  EXPECT_EQ(titles_of(ask(R"({"type":"cli_search","query":"github work"})")), (Titles{"GitHub work notes", "GitHub"}));
  // No item holds the phrase; the words' common items come newest first (split at U+3000 too).
  EXPECT_EQ(titles_of(ask(R"({"type":"cli_search","query":"git\u3000work"})")),
            (Titles{"Git hosting", "GitHub work notes", "GitHub"}));
}

TEST_F(PipeListing, AHiddenNoteMatchesAnAiSearchOutsideItsContentOnly) {
  // "zebra" is in the content of the use-only "Recipe", the hidden "Diary" and the title of "Zebra facts".
  EXPECT_EQ(titles_of(ask(R"({"type":"cli_search","query":"zebra"})")), (Titles{"Zebra facts", "Recipe", "Diary"}));
  EXPECT_EQ(titles_of(ask_as_ai(R"({"type":"cli_search","query":"ZEBRA"})")), (Titles{"Zebra facts"}));
  EXPECT_EQ(titles_of(ask_as_ai(R"({"type":"cli_search","query":"recipe"})")), (Titles{"Recipe"}));
}

// Each word of a several-word AI search must match a hidden note outside its content.
TEST_F(PipeListing, EveryWordOfAnAiSearchMatchesAHiddenNoteOutsideItsContent) {
  EXPECT_EQ(titles_of(ask(R"({"type":"cli_search","query":"recipe zebra"})")), (Titles{"Recipe"}));
  EXPECT_TRUE(titles_of(ask_as_ai(R"({"type":"cli_search","query":"recipe zebra"})")).empty());
  EXPECT_EQ(titles_of(ask_as_ai(R"({"type":"cli_search","query":"zebra facts"})")), (Titles{"Zebra facts"}));
}

TEST_F(PipeListing, AnUnreadableVaultIsSkippedWithOneLine) {
  LogCapture log;
  write_text(folder("v_team") / "manifest.enc", "not a manifest");
  const json reply = ask(R"({"type":"cli_list","kind":"login"})");
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(titles_of(reply), (Titles{"Bank", "Git hosting", "GitHub work notes", "GitHub"}));
  std::vector<std::string> skipped;
  for (const auto& line : log.lines())
    if (line.starts_with("[Orbalen] skip vault")) skipped.push_back(line);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_TRUE(skipped[0].starts_with("[Orbalen] skip vault v_team: Internal(\"list_items: ")) << skipped[0];
}

TEST_F(PipeListing, LockedVaultsAnswerVaultLockedAndAnAiReadWaitsForThePhone) {
  lock_vault("default");
  lock_vault("v_team");
  EXPECT_EQ(ask(R"({"type":"cli_list"})")["error"], "vault_locked");
  relay.set_available(false);
  EXPECT_EQ(ask_as_ai(R"({"type":"cli_search","query":"x"})")["error"], "vault_locked")
      << "without the relay service no phone could approve it";
  relay.set_available(true);  // as a build with the relay service has it
  const std::string waiting = ask_as_ai(R"({"type":"cli_search","query":"x"})")["error"];
  EXPECT_TRUE(waiting.starts_with("remote_pending:")) << waiting;
  EXPECT_EQ(ask_as_ai(R"({"type":"cli_search","query":"x"})")["error"], waiting + ":again");
}

}  // namespace pipe_listing_test
