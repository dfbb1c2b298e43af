#include "base/pieces.hpp"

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
  std::size_t pieces;  // what the entries are split into
};

class RunInPieces : public testing::TestWithParam<Split> {};

// Every entry is worked on once, by the piece whose run holds it, and the
// runs follow one another in order, so that what each piece makes joins up.
TEST_P(RunInPieces, EveryEntryOnceInConsecutiveRunsOnePerPiece) {
  const Split split = GetParam();
  std::vector<std::atomic<int>> visits(split.count);
  std::vector<base::PieceRange> ranges(split.pieces + 1, base::PieceRange{1, 0});
  std::mutex threads_lock;
  std::set<std::thread::id> threads;
  const std::size_t used =
      base::run_in_pieces(split.count, split.asked, [&](std::size_t piece, base::PieceRange range) {
        ASSERT_LT(piece, split.pieces);
        ranges[piece] = range;
        for (std::size_t i = range.from; i < range.to; ++i) ++visits[i];
        std::lock_guard lock(threads_lock);
        threads.insert(std::this_thread::get_id());
      });
  EXPECT_EQ(used, split.pieces);
  for (std::size_t i = 0; i < split.count; ++i) EXPECT_EQ(visits[i], 1) << "entry " << i;
  std::size_t next = 0;
  for (std::size_t piece = 0; piece < split.pieces; ++piece) {
    EXPECT_EQ(ranges[piece].from, next) << "piece " << piece;
    EXPECT_LE(ranges[piece].from, ranges[piece].to);
    next = ranges[piece].to;
  }
  EXPECT_EQ(next, split.count);
  EXPECT_EQ(threads.size(), split.pieces) << "each piece on a thread of its own";
  EXPECT_TRUE(threads.contains(std::this_thread::get_id())) << "the first on the calling thread";
}

INSTANTIATE_TEST_SUITE_P(Splits, RunInPieces,
                         testing::Values(Split{10'000, 4, 4}, Split{10'001, 3, 3}, Split{5, 8, 5}, Split{7, 0, 1},
                                         Split{0, 4, 1}, Split{1, 1, 1}));

}  // namespace
