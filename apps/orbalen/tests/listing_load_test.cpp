// The store's whole list over the scripted fake of the bridge: a long list
// is made into items off the window's thread and handed back whole, in the
// core's order with its order by title beside it; a lock or a newer list
// that came meanwhile makes it older news.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/settled_task.hpp"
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

// Without a runner given, the store's own thread makes it.
TEST_F(ListingLoad, TheStoresOwnThreadMakesALongList) {
  store_ = std::make_unique<FfiVaultService>(fake_, clock_, false, FfiVaultCallbacks{});
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return !store_->still_loading(); }));
  EXPECT_EQ(ids_of(store_->items()), ids_of(listed_));
}

}  // namespace listing_load_test
