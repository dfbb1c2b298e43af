/*
 * Checks that LaterDrop destroys values on another thread, one drop call after the other. Each
 * Witness writes its name and thread id to a shared log as it is destroyed, and the tests read
 * that log under its mutex.
 */
#include "base/later_drop.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Says on which thread, and after which others, it was destroyed.
struct Witness {
  struct Log {
    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> gone;
  };
  Witness(Log& log, int name) : log_(&log), name_(name) {}
  // The source loses its log, so a moved-from Witness goes silently and each name is logged once.
  Witness(Witness&& other) noexcept : log_(std::exchange(other.log_, nullptr)), name_(other.name_) {}
  Witness& operator=(Witness&&) = delete;
  ~Witness() {
    if (!log_) return;
    std::lock_guard lock(log_->mutex);
    log_->gone.emplace_back(name_, std::this_thread::get_id());
  }

 private:
  Log* log_;
  int name_;
};

TEST(LaterDrop, ValuesGoOnAnotherThreadOneDropAfterTheOther) {
  // Declared outside the block so that it outlives the dropper, whose values point to it.
  Witness::Log log;
  {
    base::LaterDrop later;
    later.drop(Witness(log, 1), Witness(log, 2));
    later.drop(Witness(log, 3));
    // The log is read while the dropper still lives, so both drops must be over when this returns.
    later.finish();
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.gone.size(), 3u);
    // The first drop ended before the second began.
    EXPECT_EQ(log.gone[2].first, 3);
    for (const auto& [name, thread] : log.gone) EXPECT_NE(thread, std::this_thread::get_id()) << name;
  }
}

TEST(LaterDrop, WhatIsDroppedLastIsGoneWhenTheDropperIs) {
  Witness::Log log;
  { base::LaterDrop().drop(Witness(log, 1)); }
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.gone.size(), 1u);
}

}  // namespace
