// The store's whole list over the scripted fake of the bridge: a long list
// is made into items off the window's thread and handed back whole, in the
// core's order with its order by title beside it; a lock or a newer list
// that came meanwhile makes it older news.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/item_derived.hpp"
#include "apps/orbalen/services/listing_worker.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/settled_task.hpp"
#include "base/cores.hpp"
#include "base/time.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"

namespace listing_load_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
using apps::orbalen::services::FfiVaultCallbacks;
using apps::orbalen::services::FfiVaultService;
using bridge::Future;
using bridge::ItemSummary;

constexpr std::int64_t now_ms = 1'750'000'000'000;
// Long enough to be made off the window's thread.
constexpr int long_list = 3000;

// Item i of a long list, titled so that the order by title runs backwards.
ItemSummary summary(int i) {
  ItemSummary s;
  s.id = fmt::format("item-{:05}", i);
  s.kind = "login";
  s.title = fmt::format("Title {:05}", long_list - i);
  s.updated_at = now_ms - 1000;
  s.created_at = now_ms - 2000;
  s.version = 1;
  return s;
}

std::vector<ItemSummary> summaries(int count) {
  std::vector<ItemSummary> out;
  for (int i = 0; i < count; ++i) out.push_back(summary(i));
  return out;
}

std::vector<std::string> ids_of(const models::ItemList& items) {
  std::vector<std::string> ids;
  if (items)
    for (const auto& item : *items) ids.push_back(item->id);
  return ids;
}

std::vector<std::string> ids_of(const std::vector<ItemSummary>& listed) {
  std::vector<std::string> ids;
  for (const auto& s : listed) ids.push_back(s.id);
  return ids;
}

class ListingLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_application();
    listed_ = summaries(long_list);
    fake_.script.list_items.answer([this] { return Future<std::vector<ItemSummary>>::ready(listed_); });
  }

  // The store with its long lists' conversions held by the test.
  FfiVaultService& start_held() {
    FfiVaultCallbacks callbacks;
    callbacks.run_listing = [this](std::function<void()> work) { held_.push_back(std::move(work)); };
    store_ = std::make_unique<FfiVaultService>(fake_, clock_, false, std::move(callbacks));
    return *store_;
  }

  // The conversion held first, on a thread other than the window's.
  void run_held_elsewhere() {
    ASSERT_FALSE(held_.empty());
    auto work = std::move(held_.front());
    held_.erase(held_.begin());
    std::thread(std::move(work)).join();
  }

  bridge::FakeZelviBridgeApi fake_;
  base::testing::TestClock clock_{base::WallTime(std::chrono::milliseconds(now_ms))};
  std::vector<ItemSummary> listed_;
  std::vector<std::function<void()>> held_;
  std::unique_ptr<FfiVaultService> store_;
};

// The window's thread goes on serving events while the list is made: the
// list's answer leaves only the conversion, handed away, and the store
// still loading; the items come once it has run elsewhere.
TEST_F(ListingLoad, ALongListIsMadeOffTheWindowsThreadAndArrivesWholeInOrder) {
  auto& store = start_held();
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return !held_.empty(); }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(held_.size(), 1u);
  EXPECT_TRUE(store.still_loading());
  EXPECT_TRUE(store.items()->empty());

  run_held_elsewhere();
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return !store.still_loading(); }));
  EXPECT_EQ(ids_of(store.items()), ids_of(listed_));
  // Beside it the same objects by title, which runs backwards here.
  ASSERT_TRUE(store.items_by_title());
  std::vector<std::string> by_title = ids_of(listed_);
  std::reverse(by_title.begin(), by_title.end());
  EXPECT_EQ(ids_of(store.items_by_title()), by_title);
  EXPECT_EQ(store.items_by_title()->front(), store.items()->back());
  EXPECT_EQ(store.get("item-00042")->title, "Title 02958");
}

// A list made while the vault locked belongs to no unlock; one made while a
// newer list was published is older news. Neither replaces what is shown.
TEST_F(ListingLoad, ALockOrANewerListMeanwhileDropsTheListMade) {
  for (const bool lock_meanwhile : {true, false}) {
    SCOPED_TRACE(lock_meanwhile ? "a lock meanwhile" : "a newer list meanwhile");
    held_.clear();
    auto& store = start_held();
    ASSERT_TRUE(bridge::testing::process_events_until([&] { return held_.size() == 1; }));
    if (lock_meanwhile) {
      store.clear_on_lock();
    } else {
      // The next list, short enough to be made at once, comes first.
      listed_ = summaries(3);
      ASSERT_TRUE(apps::orbalen::testing::settled(store.refresh()).has_value());
      ASSERT_EQ(ids_of(store.items()), ids_of(listed_));
    }
    const auto shown = store.items();
    run_held_elsewhere();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(store.items(), shown);
    EXPECT_EQ(store.still_loading(), lock_meanwhile);
    listed_ = summaries(long_list);
  }
}

// Item i of a mixed long list, as its remainders say: in the trash,
// archived, ignored by the security report, a favourite, open to AI, a
// login that supports two-factor codes; its detail's password short (weak),
// shared with others (reused) or its own, with a one-time code or without.
ItemSummary mixed_summary(int i) {
  ItemSummary s = summary(i);
  if (i % 7 == 0) s.deleted_at = now_ms - 500;
  if (i % 11 == 0) s.archived_at = now_ms - 500;
  s.watchtower_ignored = i % 13 == 0;
  s.favorite = i % 5 == 0;
  s.ai_readable = i % 3 == 0;
  s.supports_two_factor = i % 2 == 0;
  return s;
}

bridge::ItemDetail mixed_detail(const ItemSummary& s, int i) {
  bridge::ItemDetail d;
  d.summary = s;
  const std::string password = i % 4 == 0 ? "short" : i % 4 == 1 ? "shared by many" : fmt::format("own {:05}", i);
  d.reuse_digest = std::vector<std::uint8_t>(16, 0);
  for (std::size_t at = 0; at < password.size(); ++at) (*d.reuse_digest)[at % 16] ^= password[at];
  bridge::ItemBodyDto_Login body{};
  body.password = base::SecretString(password);
  if (i % 6 == 0) body.totp = base::SecretString("JBSWY3DPEHPK3PXP");
  d.body = body;
  return d;
}

// The sidebar's counts of a long list are made on the listing thread, with
// the list or with the facts read of its details: they are what the store's
// own predicates count on the window's thread, with no facts yet, with the
// facts read, and after a lock with the facts kept.
TEST_F(ListingLoad, CountsMadeOnTheListingThreadAreTheStoresOwn) {
  enum class Facts { none_yet, read, kept_across_a_lock };
  for (const Facts facts : {Facts::none_yet, Facts::read, Facts::kept_across_a_lock}) {
    SCOPED_TRACE(static_cast<int>(facts));
    listed_.clear();
    std::vector<bridge::ItemDetail> details;
    for (int i = 0; i < long_list; ++i) {
      listed_.push_back(mixed_summary(i));
      details.push_back(mixed_detail(listed_.back(), i));
    }
    fake_.script.zero_secret_item_facts.answer(
        [&, facts](const std::vector<std::string>& ids, const std::optional<std::string>&) {
          std::vector<bridge::ItemFactsDto> found;
          if (facts != Facts::none_yet)
            for (const auto& id : ids)
              found.push_back(
                  apps::orbalen::services::facts_of_detail(details[static_cast<std::size_t>(std::stoi(id.substr(5)))]));
          return Future<std::vector<bridge::ItemFactsDto>>::ready(found);
        });
    FfiVaultCallbacks callbacks;
    callbacks.run_listing = [](std::function<void()> work) { std::thread(std::move(work)).join(); };
    store_ = std::make_unique<FfiVaultService>(fake_, clock_, false, std::move(callbacks));
    auto& store = *store_;
    ASSERT_TRUE(bridge::testing::process_events_until([&] { return !store.still_loading(); }));
    ASSERT_TRUE(apps::orbalen::testing::settled(store.derived_settled()).has_value());
    if (facts == Facts::kept_across_a_lock) {
      store.clear_on_lock();
      (void)store.refresh();
      ASSERT_TRUE(bridge::testing::process_events_until([&] { return !store.still_loading(); }));
      ASSERT_TRUE(apps::orbalen::testing::settled(store.derived_settled()).has_value());
    }
    ASSERT_EQ(store.items()->size(), listed_.size());
    EXPECT_TRUE(store.counts_made_beside());
    const app_core::services::ItemCounts counted = app_core::services::count_items(*store.items(), store);
    EXPECT_EQ(store.counts(), counted);
    // The facts count: the short passwords outside the trash and the ignored.
    const bool read = facts != Facts::none_yet;
    EXPECT_EQ(counted.weak > 0, read);
    EXPECT_EQ(counted.reused > 0, read);
    EXPECT_EQ(counted.no_two_factor > 0, read);
    EXPECT_GT(counted.ai_readable, 0);
    EXPECT_GT(counted.trash, 0);
  }
}

// A report's flags are taken on the listing thread for a long list: the
// list published has them, its order by title and title listing hold the
// new objects, and the counts made beside it are the store's own.
TEST_F(ListingLoad, AReportsFlagsAreTakenOnTheListingThread) {
  FfiVaultCallbacks callbacks;
  callbacks.run_listing = [](std::function<void()> work) { std::thread(std::move(work)).join(); };
  store_ = std::make_unique<FfiVaultService>(fake_, clock_, false, std::move(callbacks));
  auto& store = *store_;
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return !store.still_loading(); }));
  app_core::services::WatchtowerFlagSets sets;
  sets.weak = {"item-00001", "item-00002"};
  sets.pwned = {"item-00002"};
  sets.reused = {"item-00003", "item-00004"};
  const auto before = store.items();
  store.set_watchtower_flags(sets);
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.items() != before; }));
  const auto& items = *store.items();
  ASSERT_EQ(items.size(), before->size());
  for (std::size_t at = 0; at < items.size(); ++at) {
    const auto& id = items[at]->id;
    EXPECT_EQ(items[at]->flags.weak, sets.weak.contains(id)) << id;
    EXPECT_EQ(items[at]->flags.pwned, sets.pwned.contains(id)) << id;
    // An item whose flags did not move stays the object it was.
    if (!sets.weak.contains(id) && !sets.reused.contains(id)) EXPECT_EQ(items[at], (*before)[at]) << id;
  }
  ASSERT_TRUE(store.items_by_title() && store.title_listing());
  for (const auto* ordered : {&*store.items_by_title(), &*store.title_listing()->listed})
    for (const auto& item : *ordered) EXPECT_EQ(store.get(item->id), item) << item->id;
  EXPECT_TRUE(store.counts_made_beside());
  const app_core::services::ItemCounts counted = app_core::services::count_items(items, store);
  EXPECT_EQ(store.counts(), counted);
  EXPECT_EQ(counted.weak, 2);
  EXPECT_EQ(counted.pwned, 1);
  EXPECT_EQ(counted.reused, 2);
  // The same report again moves nothing: the list stays as it is.
  const auto flagged = store.items();
  store.set_watchtower_flags(sets);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(store.items(), flagged);
}

// Without a runner given, the store's own thread makes it.
TEST_F(ListingLoad, TheStoresOwnThreadMakesALongList) {
  store_ = std::make_unique<FfiVaultService>(fake_, clock_, false, FfiVaultCallbacks{});
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return !store_->still_loading(); }));
  EXPECT_EQ(ids_of(store_->items()), ids_of(listed_));
}

// The whole list is made while the window draws its first screen's rows:
// the listing thread gives way to the window's thread, as the core's calls do.
TEST(ListingWorker, RunsItsWorkJustBehindTheWindowsThread) {
  const int window_nice = ::getpriority(PRIO_PROCESS, 0);
  if (window_nice == base::behind_main_thread_nice())
    GTEST_SKIP() << "the tests run at the lowest priority: nothing stands behind them";
  apps::orbalen::services::ListingWorker worker;
  std::promise<int> ran_at;
  worker.post([&ran_at] { ran_at.set_value(::getpriority(PRIO_PROCESS, 0)); });
  EXPECT_EQ(ran_at.get_future().get(), base::behind_main_thread_nice());
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), window_nice);
}

}  // namespace listing_load_test
