/*
 * Runs the vault service against an in-memory implementation and a clock set by hand, so versions
 * and times can be checked exactly. Changes go through the service, which publishes a new item
 * list; lookups, counts, search texts and the reused-password set must then follow that list and
 * keep nothing of the one before. The later tests bind the service into a state scope and check
 * what the providers make of the published lists: due reminders, the selected item and its detail.
 * Where work ends later, the event loop has to be run before the result is read.
 */
#include "app_core/services/vault_service.hpp"

#include <gtest/gtest.h>

#include <type_traits>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/tests/death_tests.hpp"

namespace app_core::services {
namespace vault_service_test {

using models::ItemKind;
using models::VaultItem;

// The clock stands here until a test advances it, so expected stamps are plain sums.
constexpr models::TimeMs start_ms = 1'700'000'000'000;

class VaultServiceTest : public ::testing::Test {
 protected:
  VaultServiceTest() : clock_(base::WallTime(std::chrono::milliseconds(start_ms))), service_(clock_) {
    testing::ensure_application();
  }

  // Title, creation time and update time are the same kind of filler for each item. The shape runs
  // last and can override any of them, and a missing shape is skipped.
  models::VaultItemPtr add(std::string id, std::function<void(VaultItem&)> shape = {}) {
    VaultItem item;
    item.id = std::move(id);
    item.title = item.id;
    item.updated_at = 100;
    item.created_at = 100;
    if (shape) shape(item);
    return service_.create(models::share(std::move(item)));
  }

  // Declared before the service, which is built from it: members are initialised in this order and
  // destroyed in reverse, so the clock outlives the service.
  base::testing::TestClock clock_;
  app_core::testing::MemoryVaultService service_;
};

TEST_F(VaultServiceTest, CountsLeaveOutTrashedAndArchivedItems) {
  add("a", [](VaultItem& i) { i.favorite = true; });
  add("b", [](VaultItem& i) { i.kind = ItemKind::SecureNote; });
  add("c", [](VaultItem& i) {
    i.deleted_at = 1;
    i.favorite = true;
  });
  add("d", [](VaultItem& i) { i.archived_at = 1; });
  add("e", [](VaultItem& i) {
    i.archived_at = 1;
    i.deleted_at = 2;
  });
  add("f", [](VaultItem& i) {
    i.kind = ItemKind::CustomItem;
    i.tags = {"passkey"};
    i.ai_readable = true;
  });
  add("g", [](VaultItem& i) {
    i.kind = ItemKind::CustomItem;
    i.tags = {"passkey"};
    i.deleted_at = 3;
    i.ai_readable = true;
  });
  // The live items are a, b and f, which gives the total and the three kinds. The trash holds c, e
  // and g: e is archived as well but counts as trash alone, which leaves d as the one archived
  // item. The favourite c, and g with its passkey and AI access, drop out of those counts for
  // being in the trash.
  EXPECT_EQ(service_.total(), 3);
  EXPECT_EQ(service_.favorite_count(), 1);
  EXPECT_EQ(service_.trash_count(), 3);
  EXPECT_EQ(service_.archived_count(), 1);
  EXPECT_EQ(service_.passkey_count(), 1);
  EXPECT_EQ(service_.ai_readable_count(), 1);
  EXPECT_EQ(service_.kind_counts(),
            (std::map<ItemKind, int>{{ItemKind::Login, 1}, {ItemKind::SecureNote, 1}, {ItemKind::CustomItem, 1}}));
  // The one pass counts as each count does alone.
  const auto counts = service_.counts();
  EXPECT_EQ(counts.total, service_.total());
  EXPECT_EQ(counts.favorites, service_.favorite_count());
  EXPECT_EQ(counts.trash, service_.trash_count());
  EXPECT_EQ(counts.archived, service_.archived_count());
  EXPECT_EQ(counts.passkeys, service_.passkey_count());
  EXPECT_EQ(counts.ai_readable, service_.ai_readable_count());
  EXPECT_EQ(counts.kinds, service_.kind_counts());
}

TEST_F(VaultServiceTest, ListFiltersAndPutsTheNewestChangeFirst) {
  add("old", [](VaultItem& i) { i.deleted_at = 1; });
  add("live");
  add("new", [](VaultItem& i) {
    i.deleted_at = 1;
    i.updated_at = 500;
  });
  std::vector<std::string> ids;
  // Both trashed items qualify and "new" was changed at 500 against 100, so it comes first. The
  // name also keeps the list alive during the loop.
  const auto trash = service_.list({.trash = true});
  for (const auto& item : *trash) ids.push_back(item->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(service_.list({.query = "LIV"})->size(), 1u);
  EXPECT_EQ(service_.list({.query = "nothing"})->size(), 0u);
}

TEST_F(VaultServiceTest, RankingWithPreparedFieldsAgreesWithThePlainRanking) {
  add("a", [](VaultItem& i) { i.title = "Legit"; });
  add("b", [](VaultItem& i) { i.username = "ann@git.example"; });
  add("c", [](VaultItem& i) { i.title = "钢it"; });
  // This item's one hit is in its URL, which the list query does not search. It is therefore not
  // in the listed items, and five of the six are left to rank.
  add("d", [](VaultItem& i) { i.urls = {"https://GIT.example"}; });
  add("e", [](VaultItem& i) { i.title = "Git"; });
  add("f", [](VaultItem& i) { i.tags = {"Gitops"}; });
  const auto listed = service_.list({.query = "git"});
  PinyinHay pinyin;
  const auto plain = rank_by_search_match(listed, "git", pinyin);
  const auto prepared = service_.rank_by_search_match(listed, "git");
  ASSERT_EQ(prepared->size(), plain->size());
  for (std::size_t i = 0; i < plain->size(); ++i) EXPECT_EQ((*prepared)[i]->id, (*plain)[i]->id) << i;
  EXPECT_EQ((*prepared)[0]->id, "e");
  EXPECT_EQ(service_.rank_by_search_match(listed, " ").get(), listed.get());

  // A new list takes over the unchanged items' search text and makes the changed ones' anew.
  VaultItem renamed = *service_.get("a");
  renamed.title = "Mail";
  ASSERT_TRUE(service_.update(renamed));
  EXPECT_EQ(service_.list({.query = "git"})->size(), 4u);
  EXPECT_EQ(service_.list({.query = "mail"})->size(), 1u);
  EXPECT_EQ(service_.list({.query = "gangit"})->size(), 1u);

  // One object listed twice has its text at both places, and a new list
  // that keeps it takes its text over.
  struct Listed : app_core::testing::MemoryVaultService {
    using app_core::testing::MemoryVaultService::MemoryVaultService;
    using app_core::testing::MemoryVaultService::publish;
  } twice(clock_);
  VaultItem git;
  git.id = "g";
  git.title = "Git";
  VaultItem mail;
  mail.id = "m";
  mail.title = "Mail";
  const auto shared = models::share(git);
  // The same object stands at places 0 and 2. In the next list it moves to place 1, behind a newly
  // made "Mail" item, so a text taken over by position and not by object would make these counts
  // wrong.
  twice.publish(models::make_item_list({shared, models::share(mail), shared}));
  EXPECT_EQ(twice.list({.query = "git"})->size(), 2u);
  EXPECT_EQ(twice.list({.query = "mail"})->size(), 1u);
  twice.publish(models::make_item_list({models::share(mail), shared}));
  EXPECT_EQ(twice.list({.query = "git"})->size(), 1u);
  // "i" is in both titles, so both items are listed, and ranking by "git" must then put "g" first.
  EXPECT_EQ(twice.rank_by_search_match(twice.list({.query = "i"}), "git")->front()->id, "g");
}

TEST_F(VaultServiceTest, SecurityPredicatesTable) {
  struct Case {
    const char* what;
    std::function<void(VaultItem&)> shape;
    bool weak, no_two_factor, pwned, ai_readable;
  };
  // Passwords are measured in UTF-16 units and are weak below 8. The last character of the two
  // pair cases takes two units: five letters and a pair make 7, six letters and a pair make 8.
  // Counting bytes would give 9 for the first and pass it; counting characters would give 7 for
  // the second and call it weak.
  const std::vector<Case> cases = {
      {"7 units", [](VaultItem& i) { i.password = base::SecretString("abcdefg"); }, true, false, false, false},
      {"8 units", [](VaultItem& i) { i.password = base::SecretString("abcdefgh"); }, false, false, false, false},
      {"7 units of which 2 a pair", [](VaultItem& i) { i.password = base::SecretString("abcde\xF0\x9F\x94\x91"); },
       true, false, false, false},
      {"8 units with a pair", [](VaultItem& i) { i.password = base::SecretString("abcdef\xF0\x9F\x94\x91"); }, false,
       false, false, false},
      {"absent password", [](VaultItem&) {}, false, false, false, false},
      {"weak flag", [](VaultItem& i) { i.flags.weak = true; }, true, false, false, false},
      {"chat exposure", [](VaultItem& i) { i.flags.ai_chat_exposed = true; }, false, false, true, false},
      {"login without code", [](VaultItem& i) { i.two_factor_supported = true; }, false, true, false, false},
      {"email account without code",
       [](VaultItem& i) {
         i.kind = ItemKind::EmailAccount;
         i.two_factor_supported = true;
       },
       false, true, false, false},
      {"server never",
       [](VaultItem& i) {
         // Support for a second factor is reported for logins and email accounts, so a server
         // without a code is not flagged.
         i.kind = ItemKind::Server;
         i.two_factor_supported = true;
       },
       false, false, false, false},
      {"trashed",
       [](VaultItem& i) {
         i.password = base::SecretString("abc");
         i.flags.pwned = true;
         i.ai_readable = true;
         i.deleted_at = 1;
       },
       false, false, false, false},
      {"ignored",
       [](VaultItem& i) {
         // Ignoring an item silences the three warnings but not ai_readable, which tells of access
         // given and is not a warning. Being in the trash, the case above, silences all four.
         i.password = base::SecretString("abc");
         i.flags.pwned = true;
         i.ai_readable = true;
         i.two_factor_supported = true;
         i.watchtower_ignored = true;
       },
       false, false, false, true},
  };
  for (const auto& c : cases) {
    // The item is not added to the service: these predicates judge the item they are handed.
    VaultItem item;
    item.id = "p";
    c.shape(item);
    EXPECT_EQ(service_.is_weak(item), c.weak) << c.what;
    EXPECT_EQ(service_.has_no_two_factor(item), c.no_two_factor) << c.what;
    EXPECT_EQ(service_.is_pwned(item), c.pwned) << c.what;
    EXPECT_EQ(service_.is_ai_readable(item), c.ai_readable) << c.what;
  }
}

TEST_F(VaultServiceTest, ReuseNeedsTwoLiveItemsAndIsComputedOncePerList) {
  add("a", [](VaultItem& i) { i.password = base::SecretString("same"); });
  add("b", [](VaultItem& i) {
    i.password = base::SecretString("same");
    // An archived item still counts as live here, so its password makes "a" reused; an item in the
    // trash does not, as the deletion below shows.
    i.archived_at = 1;
  });
  // Two equal but empty passwords are not reuse.
  add("c", [](VaultItem& i) { i.password = base::SecretString(""); });
  add("d", [](VaultItem& i) { i.password = base::SecretString(""); });
  const auto a = service_.get("a");
  EXPECT_TRUE(service_.is_reused(*a));
  EXPECT_TRUE(service_.is_reused(*service_.get("b")));
  EXPECT_FALSE(service_.is_reused(*service_.get("c")));
  EXPECT_EQ(service_.reused_count(), 2);
  EXPECT_EQ(service_.counts().reused, 2);
  // Four lists were published and the set was asked for several times, yet it was built once: it
  // is made on first need and then kept for the current list.
  EXPECT_EQ(service_.reused_set_builds(), 1u);
  ASSERT_EQ(service_.reused_with(*a).size(), 1u);
  EXPECT_EQ(service_.reused_with(*a)[0]->id, "b");
  EXPECT_TRUE(service_.reused_with(*service_.get("c")).empty());

  // This moves "b" to the trash and publishes a new list. The set has to be built again, and "a",
  // now without a partner, is no longer reused.
  service_.delete_item("b");
  EXPECT_FALSE(service_.is_reused(*service_.get("a")));
  EXPECT_EQ(service_.reused_set_builds(), 2u);
  EXPECT_TRUE(service_.reused_with(*service_.get("a")).empty());
}

// A lock publishes an empty list: the items listed before, passwords and
// all, are held by nothing the service made of them (the reused-password
// set, the prepared search texts, the lookups by id).
TEST(VaultServiceLock, AnEmptyListLeavesNoItemOfTheLastAlive) {
  testing::ensure_application();
  struct Emptied final : app_core::testing::MemoryVaultService {
    using app_core::testing::MemoryVaultService::MemoryVaultService;
    void show(std::vector<models::VaultItemPtr> items) { publish(models::make_item_list(std::move(items))); }
  };
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  Emptied service(clock);
  // Weak pointers watch the items without keeping them alive.
  std::vector<std::weak_ptr<const VaultItem>> old;
  {
    // This vector holds the items too, so it lives in an inner block: were it still there at the
    // final check, no item could have expired.
    std::vector<models::VaultItemPtr> items;
    for (const char* id : {"a", "b", "c"}) {
      VaultItem item;
      item.id = id;
      item.title = std::string("银行 ") + id;
      // The shared password fills the reused-password set, and the Chinese title gives the pinyin
      // cache something to hold.
      item.password = base::SecretString("the same password");
      items.push_back(models::share(std::move(item)));
      old.push_back(items.back());
    }
    service.show(items);
  }
  // Each of the next calls makes the service build or use something derived from the items.
  // Without them the final check would pass with nothing having been held.
  ASSERT_TRUE(service.is_reused(*service.items()->front()));
  service.prepare_search_texts();
  ASSERT_NE(service.get("b"), nullptr);
  (void)service.rank_by_search_match(service.items(), "yin");
  ASSERT_GT(service.pinyin().cached_count(), 0u);
  service.show({});
  for (const auto& item : old) EXPECT_TRUE(item.expired());
  EXPECT_EQ(service.pinyin().cached_count(), 0u);
}

// The first lookup in a list scans it and the next ones use its index: both
// give the first of an id listed twice, nothing for an id not listed, and a
// new list is looked up afresh.
TEST_F(VaultServiceTest, LookupsFindTheListedItemWhetherScannedOrIndexed) {
  auto titled = [](std::string id, std::string title) {
    VaultItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    return models::share(std::move(item));
  };
  // The local service_ declared here hides the fixture's member of that name. Its type makes
  // publish callable from the test, so a list with a repeated id can be set directly.
  struct Listed : app_core::testing::MemoryVaultService {
    using app_core::testing::MemoryVaultService::MemoryVaultService;
    using app_core::testing::MemoryVaultService::publish;
  } service_(clock_);
  service_.publish(models::make_item_list({titled("a", "first a"), titled("b", "b"), titled("a", "second a")}));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "the first lookups" : "the later lookups");
    ASSERT_TRUE(service_.get("a"));
    EXPECT_EQ(service_.get("a")->title, "first a");
    EXPECT_EQ(service_.get("b")->title, "b");
    EXPECT_FALSE(service_.get("missing"));
  }
  service_.publish(models::make_item_list({titled("b", "b renamed")}));
  // This is the first lookup after the new list, for an id that only the old one had, so an index
  // kept too long would show here.
  EXPECT_FALSE(service_.get("a"));
  ASSERT_TRUE(service_.get("b"));
  EXPECT_EQ(service_.get("b")->title, "b renamed");
  EXPECT_EQ(service_.get("b")->title, "b renamed");
}

TEST_F(VaultServiceTest, UpdateBumpsTheStoredVersionAndStampsTheTime) {
  add("a", [](VaultItem& i) { i.version = 4; });
  VaultItem edit = *service_.get("a");
  edit.title = "Renamed";
  // The caller's version and time are not used: the stored version 4 becomes 5, and the time is
  // the clock's, 5 seconds after the start.
  edit.version = 99;
  edit.updated_at = 1;
  clock_.advance(std::chrono::seconds(5));
  const auto stored = service_.update(edit);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)->version, 5);
  EXPECT_EQ((*stored)->updated_at, start_ms + 5000);
  EXPECT_EQ(service_.get("a")->title, "Renamed");

  // Held so that its address cannot be used again for the new list, which would make the pointer
  // comparison below meaningless.
  const auto before = service_.items();
  VaultItem ghost;
  ghost.id = "missing";
  EXPECT_FALSE(service_.update(ghost));
  EXPECT_NE(service_.items().get(), before.get());  // published again all the same
  EXPECT_EQ(service_.items()->size(), 1u);
}

TEST_F(VaultServiceTest, MutationsPublishOnceEach) {
  // Counts the lists sent out. Up to the check there are ten changes: add, favourite, archive on
  // and off, delete, restore, AI access, ignore, flags, and a favourite for an unknown id, which
  // publishes although it changes no item. The reads in between publish nothing.
  std::vector<models::ItemList> published;
  service_.set_publisher([&](const models::ItemList& list) { published.push_back(list); });
  add("a");
  service_.toggle_favorite("a");
  EXPECT_TRUE(service_.get("a")->favorite);
  service_.set_archived("a", true);
  EXPECT_EQ(service_.get("a")->archived_at, start_ms);
  service_.set_archived("a", false);
  EXPECT_EQ(service_.list({})->size(), 1u);
  service_.delete_item("a");
  service_.restore("a");
  EXPECT_FALSE(service_.get("a")->in_trash());
  // Use is stored as two flags, readable and use-only, so both have to be set.
  service_.set_ai_access("a", models::AiAccess::Use);
  EXPECT_TRUE(service_.get("a")->ai_readable);
  EXPECT_TRUE(service_.get("a")->ai_use_only);
  service_.set_watchtower_ignored("a", true);
  service_.set_watchtower_flags({.expired = {"a"}, .weak = {"a"}});
  EXPECT_EQ(service_.get("a")->flags, (models::SecurityFlags{.weak = true, .expired = true}));
  service_.toggle_favorite("nobody");
  EXPECT_EQ(published.size(), 10u);
  service_.permanently_delete("a");
  EXPECT_TRUE(service_.items()->empty());
}

TEST_F(VaultServiceTest, GetFollowsEachNewList) {
  add("a", [](VaultItem& i) { i.title = "First"; });
  add("b");
  EXPECT_EQ(service_.get("a")->title, "First");
  service_.permanently_delete("a");
  EXPECT_EQ(service_.get("a"), nullptr);
  EXPECT_EQ(service_.get("b")->id, "b");
  add("a", [](VaultItem& i) { i.title = "Again"; });
  EXPECT_EQ(service_.get("a")->title, "Again");
  EXPECT_EQ(service_.get(""), nullptr);
}

TEST_F(VaultServiceTest, NewFlagsReplaceOnlyTheItemsTheyChange) {
  add("a");
  add("b");
  std::vector<models::ItemList> published;
  service_.set_publisher([&](const models::ItemList& list) { published.push_back(list); });
  // The old objects are held so that comparing pointers shows whether an item was replaced or
  // kept.
  const models::VaultItemPtr a = service_.get("a");
  const models::VaultItemPtr b = service_.get("b");
  service_.set_watchtower_flags({.weak = {"b"}});
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(service_.get("a"), a);  // the same object, its prepared texts kept
  EXPECT_NE(service_.get("b"), b);
  EXPECT_TRUE(service_.get("b")->flags.weak);
  // The same report again changes nothing and publishes nothing.
  service_.set_watchtower_flags({.weak = {"b"}});
  EXPECT_EQ(published.size(), 1u);
  // A report replaces the one before it as a whole: "b" is not in this one, so its flag is taken
  // away.
  service_.set_watchtower_flags({});
  ASSERT_EQ(published.size(), 2u);
  EXPECT_FALSE(service_.get("b")->flags.weak);
}

TEST_F(VaultServiceTest, RemindersSetAndMarkedDone) {
  add("a");
  const models::TimeMs due = start_ms + 10 * models::day_ms;
  service_.set_reminder("a",
                        models::ItemReminder{.kind = models::ReminderKind::Expiry, .due_at = due, .lead_days = 14});
  EXPECT_EQ(service_.get("a")->reminder_due_at, due);
  EXPECT_EQ(service_.get("a")->reminder_lead_days, 14);

  // This reminder has no due time and was never marked done, so no next time can be worked out and
  // the item keeps the earlier one. The lead time does change: 30 days asked for with an interval
  // of 10 becomes 5.
  service_.set_reminder(
      "a", models::ItemReminder{.kind = models::ReminderKind::Recurring, .interval_days = 10, .lead_days = 30});
  EXPECT_EQ(service_.get("a")->reminder_due_at, due);  // no next time yet: kept
  EXPECT_EQ(service_.get("a")->reminder_lead_days, 5);

  clock_.advance(std::chrono::hours(1));
  service_.mark_reminder_done("a");
  EXPECT_EQ(service_.get("a")->reminder->last_done_at, start_ms + 3'600'000);
  // The next time runs from the moment it was marked done, one hour after the start, plus 10 days;
  // the earlier due time plays no part.
  EXPECT_EQ(service_.get("a")->reminder_due_at, start_ms + 3'600'000 + 10 * models::day_ms);

  service_.set_reminder("a", std::nullopt);
  EXPECT_EQ(service_.get("a")->reminder_due_at, std::nullopt);
  EXPECT_EQ(service_.get("a")->reminder_lead_days, std::nullopt);
  EXPECT_FALSE(service_.get("a")->reminder.has_value());
}

TEST_F(VaultServiceTest, UpdateManyReportsProgressAndRecordUseStampsTheTime) {
  add("a");
  add("b");
  add("c");
  std::vector<int> progress;
  std::vector<models::VaultItemPtr> edits = {service_.get("a"), service_.get("b"), service_.get("c")};
  auto failed = service_.update_many_and_wait(edits, [&](int done) { progress.push_back(done); });
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  // peek gives null while a task is unfinished, so this also shows that the work is done by now.
  // The value is a list of failures, and empty means that each edit was stored.
  ASSERT_NE(failed.peek(), nullptr);
  EXPECT_TRUE(failed.peek()->value().empty());
  EXPECT_EQ(service_.get("c")->version, 2);

  service_.record_use("b");
  EXPECT_EQ(service_.get("b")->last_used_at, start_ms);
  auto saved = service_.update_and_wait(*service_.get("a"), *service_.get("a"));
  EXPECT_EQ(saved.peek()->value(), EditSaveResult::Saved);
}

TEST_F(VaultServiceTest, ThePacedDetailStreamWaitsForEachSliceToBeTaken) {
  std::vector<models::VaultItemPtr> items;
  // 1100 items would make slices of 500, 500 and 100. The test stops the stream at the second, so
  // the last slice must never arrive.
  for (int i = 0; i < 1100; ++i) items.push_back(add("i" + std::to_string(i)));
  std::vector<std::size_t> sizes;
  // One promise for each slice handed over. The callback returns its future, and the stream may
  // not send the next slice until the test completes that promise.
  std::vector<async::Promise<void, ServiceError>> taking;
  auto streamed = service_.fetch_details_paced(items, [&](models::ItemList batch) {
    sizes.push_back(batch->size());
    taking.emplace_back();
    return taking.back().future();
  });
  testing::process_events_until([&] { return !sizes.empty(); });
  EXPECT_EQ(sizes, std::vector<std::size_t>{500});
  taking.back().complete({});
  testing::process_events_until([&] { return sizes.size() == 2; });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500}));
  // The second slice is still untaken, so the stream has to be waiting.
  EXPECT_FALSE(streamed.is_ready());
  // A slice that could not be taken ends the stream, and the stream still succeeds.
  taking.back().complete(std::unexpected(ServiceError{"write failed"}));
  const auto ended = testing::wait_for(streamed);
  ASSERT_TRUE(ended && ended->has_value());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500}));
}

TEST_F(VaultServiceTest, CoreOnlyOperationsFailWithTheFixedMessage) {
  // The whole message is compared, the operation's name followed by this text, so a change of
  // wording has to be made in both places.
  const std::string tail =
      " is part of the FFI-only contract on VaultService. Subclass FfiVaultService "
      "(apps/orbalen/lib/src/services/) provides the real implementation; the mock backend deliberately does not.";
  std::vector<std::pair<std::string, std::optional<ServiceError>>> seen;
  // Reads the error without running the event loop, so these operations must fail at once. The
  // error is returned by value, because the task it comes from is a temporary that ends with the
  // statement.
  auto error_of = [](const auto& task) { return task.peek()->error(); };
  EXPECT_EQ(error_of(service_.get_history_detail("a", 1, std::nullopt)).message, "getHistoryDetail" + tail);
  EXPECT_EQ(error_of(service_.read_attachment("a", "b")).message, "readAttachment" + tail);
  EXPECT_EQ(error_of(service_.add_attachment("a", {}, "f", "text/plain")).message, "addAttachment" + tail);
  EXPECT_EQ(error_of(service_.remove_attachment("a", "b")).message, "removeAttachment" + tail);
  EXPECT_EQ(error_of(service_.restore_version("a", 1, std::nullopt)).message, "restoreVersion" + tail);
  EXPECT_EQ(error_of(service_.export_encrypted_backup("/tmp/x", base::SecretString("pw"))).message,
            "exportEncryptedBackup" + tail);
  EXPECT_EQ(error_of(service_.import_encrypted_backup("/tmp/x", base::SecretString("pw"))).message,
            "importEncryptedBackup" + tail);
  // The rest answer with their empty in-memory values.
  EXPECT_TRUE(service_.search_deep_ids("q").peek()->value().empty());
  // These operations succeed at once with nothing to show, unlike the ones above, so callers need
  // no special case for an in-memory service.
  EXPECT_TRUE(service_.list_history("a").peek()->value().empty());
  EXPECT_FALSE(service_.resolve_project_stage("a", "prod").peek()->value().has_value());
  EXPECT_TRUE(service_.revoke_all_ai_temp_grants().peek()->has_value());
}

// Only the host binds the item service (a service that leaves out an
// operation does not compile): a scope without it has none, and what cannot
// work without it ends the program when it is made, naming the binding.
TEST(VaultProvidersDeathTest, TheItemServiceIsTheHostsToBind) {
  static_assert(std::is_abstract_v<VaultService>);
  base::testing::use_fastest_sound_death_test_style();
  testing::ensure_application();
  state::Scope unbound({});
  const auto read = unbound.read(vault_service_provider);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "vaultServiceProvider must be overridden by host app");
  // A plain read returns the error, while collaborator ends the program with it. The brackets are
  // escaped because the expected text is a regular expression.
  EXPECT_DEATH((void)state::collaborator(unbound, vault_service_provider),
               "\\[Orbalen\\] vaultServiceProvider must be overridden by host app");
  // The item list is bound at start: without the service there is no list to show.
  EXPECT_DEATH(bind_item_list(unbound), "vaultServiceProvider must be overridden by host app");

  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  auto service = std::make_shared<testing::MemoryVaultService>(clock);
  state::Scope bound({state::override_value(vault_service_provider, std::shared_ptr<VaultService>(service))});
  EXPECT_EQ(state::collaborator(bound, vault_service_provider).get(), service.get());
  // Binding a null pointer is a different mistake from not binding at all, and it has its own
  // message.
  state::Scope empty({state::override_value(vault_service_provider, std::shared_ptr<VaultService>())});
  EXPECT_DEATH((void)state::collaborator(empty, vault_service_provider), "vaultServiceProvider is bound to nothing");
}

// A notifier that can notify, with the permission it is given.
class PermissionNotifier final : public ReminderNotifier {
 public:
  explicit PermissionNotifier(bool allowed) : allowed_(allowed) {}
  bool can_notify() const override { return true; }
  // The answer is ready at once, so the permission can be read below without running the event
  // loop.
  Task<bool> has_permission() override { return Task<bool>::ready(allowed_); }

 private:
  bool allowed_;
};

TEST(VaultProviders, DueRemindersSelectionAndPermission) {
  testing::ensure_application();
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  auto service = std::make_shared<app_core::testing::MemoryVaultService>(clock);
  state::Scope scope({state::override_value(vault_service_provider, service)});
  // Bound before the items are created, so the reads below depend on later lists reaching the
  // scope.
  bind_item_list(scope);

  auto reminded = [&](std::string id, models::TimeMs due, bool trashed) {
    VaultItem item;
    item.id = std::move(id);
    item.reminder_due_at = due;
    item.reminder_lead_days = 3;
    if (trashed) item.deleted_at = 1;
    service->create(models::share(std::move(item)));
  };
  // With a lead time of 3 days, an item is due from 3 days before its time. "later" is one day
  // away and "first" a day overdue, so both are listed, the earlier time first although it was
  // created last. "far", 40 days away, is too early, and "trashed" is left out for being deleted.
  reminded("later", start_ms + models::day_ms, false);
  reminded("trashed", start_ms, false);
  service->delete_item("trashed");
  reminded("first", start_ms - models::day_ms, false);
  reminded("far", start_ms + 40 * models::day_ms, false);
  std::vector<std::string> due;
  const auto due_items = scope.read(due_reminders_provider);
  for (const auto& item : *due_items) due.push_back(item->id);
  EXPECT_EQ(due, (std::vector<std::string>{"first", "later"}));

  EXPECT_EQ(scope.read(selected_item_provider), nullptr);
  scope.set(selected_item_id_provider, std::optional<std::string>("far"));
  ASSERT_NE(scope.read(selected_item_provider), nullptr);
  EXPECT_EQ(scope.read(selected_item_provider)->id, "far");
  ASSERT_NE(scope.read(selected_item_detail_provider).data(), nullptr);
  EXPECT_EQ((*scope.read(selected_item_detail_provider).data())->id, "far");
  // The selected id is not cleared, but it no longer names a listed item, so the selection reads
  // as null.
  service->permanently_delete("far");
  EXPECT_EQ(scope.read(selected_item_provider), nullptr);

  EXPECT_EQ(*scope.read(reminder_permission_provider).data(), true);  // nothing to ask
  // This scope binds the notifier alone: the permission is read without an item service.
  state::Scope denied({state::override_value(
      reminder_notifier_provider, std::shared_ptr<ReminderNotifier>(std::make_shared<PermissionNotifier>(false)))});
  EXPECT_EQ(*denied.read(reminder_permission_provider).data(), false);
}

// A service that counts the details asked of it.
class CountingFetches final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  Task<models::VaultItemPtr> fetch_detail(const std::string& id) override {
    ++fetches;
    return app_core::testing::MemoryVaultService::fetch_detail(id);
  }
  // Counts calls and not results, so a fetch repeated without need shows even when it returns the
  // same detail.
  int fetches = 0;
};

// The selected item's detail is fetched again when its entry in the list
// changes, not each time a list leaving it as it was is published (another
// item written, later facts or scan results for others).
TEST(VaultProviders, TheSelectedDetailIsFetchedAgainOnlyWhenItsEntryChanges) {
  testing::ensure_application();
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  auto service = std::make_shared<CountingFetches>(clock);
  state::Scope scope({state::override_value(vault_service_provider, std::shared_ptr<VaultService>(service))});
  bind_item_list(scope);
  for (const char* id : {"a", "b"}) {
    VaultItem item;
    item.id = id;
    service->create(models::share(std::move(item)));
  }
  scope.set(selected_item_id_provider, std::optional<std::string>("a"));
  ASSERT_NE(scope.read(selected_item_detail_provider).data(), nullptr);
  ASSERT_EQ(service->fetches, 1);
  WatchtowerFlagSets others;
  others.weak = {"b"};
  // This publishes a list in which "b" is replaced and the entry of "a" stays as it was; creating
  // "c" does the same.
  service->set_watchtower_flags(others);
  VaultItem c;
  c.id = "c";
  service->create(models::share(std::move(c)));
  EXPECT_EQ(service->fetches, 1);
  // Starts from the earlier report so that "b" keeps its flag and "a" is the one entry that
  // changes.
  WatchtowerFlagSets its_own = others;
  its_own.weak.insert("a");
  service->set_watchtower_flags(its_own);
  // Nothing has read the detail since the first time, so the count shows that the published list
  // itself led to the new fetch.
  EXPECT_EQ(service->fetches, 2);
  service->toggle_favorite("a");
  EXPECT_EQ(service->fetches, 3);
}

}  // namespace vault_service_test
}  // namespace app_core::services
