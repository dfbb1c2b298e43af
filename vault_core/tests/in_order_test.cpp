// Work over many files on several threads: every item is stored once, and
// the failure reported is the one of the lowest item that failed, whichever
// thread met it first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/io_fault.hpp"
#include "vault_core/manager/in_order.hpp"

namespace in_order_test {

using namespace vault_core;
using manager::prepare_and_store_at_once;

constexpr std::size_t item_count = 1000;

VaultResult<std::size_t> prepared(std::size_t i) { return i; }

TEST(PrepareAndStoreAtOnce, StoresEveryItemOnce) {
  std::vector<std::atomic<int>> stored(item_count);
  auto done = prepare_and_store_at_once(item_count, prepared, [&](std::size_t i, std::size_t& value) {
    stored[i] += value == i ? 1 : 100;
    return VaultResult<void>{};
  });
  ASSERT_TRUE(done);
  for (std::size_t i = 0; i < item_count; ++i) EXPECT_EQ(stored[i], 1) << i;
}

// Item 300 fails late (its preparing is slow), item 700 at once: 300's
// failure is the one returned, from preparing or from storing alike.
TEST(PrepareAndStoreAtOnce, TheLowestFailureIsReturned) {
  for (const bool in_store : {false, true}) {
    auto prepare = [&](std::size_t i) -> VaultResult<std::size_t> {
      if (i == 300) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!in_store && i == 300) return std::unexpected(VaultError::not_found());
      if (!in_store && i == 700) return std::unexpected(VaultError::corrupted());
      return i;
    };
    auto store = [&](std::size_t i, std::size_t&) -> VaultResult<void> {
      if (in_store && i == 300) return std::unexpected(VaultError::not_found());
      if (in_store && i == 700) return std::unexpected(VaultError::corrupted());
      return {};
    };
    auto done = prepare_and_store_at_once(item_count, prepare, store);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind(), VaultError::Kind::NotFound) << in_store;
  }
}

// A test that counts this thread's file operations sees every store here,
// in item order, and none after the first failure.
TEST(PrepareAndStoreAtOnce, AnArmedThreadStoresEverythingItselfInOrder) {
  base::testing::ScopedIoFault armed(1'000'000);
  std::vector<std::size_t> order;
  bool elsewhere = false;
  const auto here = std::this_thread::get_id();
  auto done = prepare_and_store_at_once(item_count, prepared, [&](std::size_t i, std::size_t&) -> VaultResult<void> {
    elsewhere = elsewhere || std::this_thread::get_id() != here;
    order.push_back(i);
    if (i == 500) return std::unexpected(VaultError::corrupted());
    return {};
  });
  ASSERT_FALSE(done);
  EXPECT_FALSE(elsewhere);
  ASSERT_EQ(order.size(), 501u);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

}  // namespace in_order_test
