#include "base/split_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Split {
  std::size_t count;
  std::size_t asked;
  std::size_t shares;  // what the entries are split into
};

class SplitWork : public testing::TestWithParam<Split> {};

// Every entry is worked on once, by the share whose run holds it, and the
// runs follow one another in order, so that what each share makes joins up.
TEST_P(SplitWork, EveryEntryOnceInConsecutiveRunsOneAThread) {
  const Split split = GetParam();
  std::vector<std::atomic<int>> visits(split.count);
  std::vector<base::WorkRange> ranges(split.shares + 1, base::WorkRange{1, 0});
  std::mutex threads_lock;
  std::set<std::thread::id> threads;
  const std::size_t used = base::split_work(split.count, split.asked, [&](std::size_t share, base::WorkRange range) {
    ASSERT_LT(share, split.shares);
    ranges[share] = range;
    for (std::size_t i = range.from; i < range.to; ++i) ++visits[i];
    std::lock_guard lock(threads_lock);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(used, split.shares);
  for (std::size_t i = 0; i < split.count; ++i) EXPECT_EQ(visits[i], 1) << "entry " << i;
  std::size_t next = 0;
  for (std::size_t share = 0; share < split.shares; ++share) {
    EXPECT_EQ(ranges[share].from, next) << "share " << share;
    EXPECT_LE(ranges[share].from, ranges[share].to);
    next = ranges[share].to;
  }
  EXPECT_EQ(next, split.count);
  EXPECT_EQ(threads.size(), split.shares) << "each share on a thread of its own";
  EXPECT_TRUE(threads.contains(std::this_thread::get_id())) << "the first on the calling thread";
}

INSTANTIATE_TEST_SUITE_P(Splits, SplitWork,
                         testing::Values(Split{10'000, 4, 4}, Split{10'001, 3, 3}, Split{5, 8, 5}, Split{7, 0, 1},
                                         Split{0, 4, 1}, Split{1, 1, 1}));

}  // namespace
