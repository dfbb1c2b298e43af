/*
 * Checks where LockedBox keeps a key: in a locked page of its own, or in heap memory that is wiped
 * when freed if the system refuses the lock. The first test asks the kernel, through
 * locked_kb_of_mapping, whether the key's page is locked. The second forks a child that gives up
 * its right to lock memory, and passes the result back as an exit code.
 */
#include "base/locked_box.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/log.hpp"
#include "base/secret.hpp"
#include "base/tests/locked_pages.hpp"

namespace base {
namespace locked_box_test {

using testing::locked_kb_of_mapping;

SecretKey32 key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(fill);
  return SecretKey32(std::span<const std::uint8_t, 32>(bytes));
}

bool holds(const SecretKey32& key, std::uint8_t fill) {
  for (auto byte : key.bytes())
    if (byte != fill) return false;
  return true;
}

TEST(LockedBox, EachKeyIsInALockedPageOfItsOwnThatOutlivesItsNeighbour) {
  // Held in an optional so that it can be destroyed midway while its neighbour lives on.
  std::optional<LockedBox<SecretKey32>> first(std::in_place, key_of(1));
  LockedBox<SecretKey32> second(key_of(2));
  ASSERT_TRUE(first->in_locked_memory());
  ASSERT_TRUE(second.in_locked_memory());
  EXPECT_TRUE(holds(**first, 1));
  EXPECT_TRUE(holds(*second, 2));
  const auto page = [](const void* at) { return reinterpret_cast<std::uintptr_t>(at) / 4096; };
  // Memory locks do not nest: unlocking a page once unlocks it for everything on it, so two keys
  // on one page would lose protection together.
  EXPECT_NE(page(first->get().data()), page(second->data()));
  EXPECT_GT(locked_kb_of_mapping(first->get().data()).value_or(0), 0u);
  EXPECT_GT(locked_kb_of_mapping(second->data()).value_or(0), 0u);

  first.reset();
  EXPECT_GT(locked_kb_of_mapping(second->data()).value_or(0), 0u);
  EXPECT_TRUE(holds(*second, 2));

  // A move hands over the block; the key bytes stay where they were.
  const auto* before = second->data();
  LockedBox<SecretKey32> moved(std::move(second));
  EXPECT_EQ(moved->data(), before);
  EXPECT_FALSE(second.in_locked_memory());
  EXPECT_TRUE(holds(moved, 2));
}

std::atomic<int> refusal_lines{0};
std::atomic<const void*> last_wiped{nullptr};
// Stores the address only if the whole block is zero, so a block reported before its bytes were
// cleared leaves no trace.
void note_wiped(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return;
  last_wiped.store(data);
}
void count_line(std::string_view line) {
  if (line.find("key memory") != std::string_view::npos && line.find("RLIMIT_MEMLOCK") != std::string_view::npos)
    ++refusal_lines;
}

// In a child without the right to lock memory (no privilege, a limit of 0).
int keys_where_locking_is_refused() {
  // Root may lock memory whatever the limit says, so the child changes user first. Each failing
  // step returns its own code, which the parent's check then shows.
  if (::geteuid() == 0 && ::setuid(65534) != 0) return 10;
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0) return 11;
  // Set before the first box is made, or the refusal line would be missed. Two boxes and one line
  // show that the refusal is not logged for each key.
  testing::set_log_sink(&count_line);
  LockedBox<SecretKey32> first(key_of(3));
  LockedBox<SecretKey32> second(key_of(4));
  if (first.in_locked_memory() || second.in_locked_memory()) return 12;
  if (!holds(first, 3) || !holds(second, 4)) return 13;
  if (refusal_lines.load() != 1) return 14;
  testing::set_wipe_observer(&note_wiped);
  // The address is taken before the assignment, which replaces the block that first holds.
  const void* block = &first.get();
  first = std::move(second);  // frees the first block
  testing::set_wipe_observer(nullptr);
  if (last_wiped.load() != block) return 15;
  return 0;
}

TEST(LockedBox, WhereLockingIsRefusedKeysLiveInWipedHeapMemoryAndTheRefusalIsLoggedOnce) {
  // User id, limit and log sink change in the child process only, so other tests keep their
  // rights.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and stream flushing that the child inherited from the test
  // program.
  if (child == 0) ::_exit(keys_where_locking_is_refused());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace locked_box_test
}  // namespace base
