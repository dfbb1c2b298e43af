// The inotify tree watch on real temporary trees: changes at depth 3, a
// directory made after the watch started, a directory removed, a flood
// past the kernel's queue.
#include "platform/dir_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "platform/tests/dir_watch_fixture.hpp"

namespace dir_watch_test {

using dir_watch_fixture::paths_of;
using dir_watch_fixture::read_for;
using dir_watch_fixture::SyncTree;
using dir_watch_fixture::write_file;
namespace fs = std::filesystem;

TEST(DirWatch, ReportsChangesAnywhereInTheTreeAsFullPaths) {
  SyncTree tree;
  auto watch = platform::DirWatch::open(tree.dir.path());
  ASSERT_TRUE(watch) << watch.error();
  EXPECT_EQ(watch->watched_directories(), 6u);  // root, a, a/b, vault, items, other

  write_file(tree.vault / "sync.manifest", "{}");
  write_file(tree.vault / "items" / "0190a.json", "{}");
  write_file(tree.dir / "a" / "other" / "notes.txt");
  const auto paths = paths_of(read_for(*watch, std::chrono::milliseconds(200)));
  EXPECT_TRUE(paths.contains((tree.vault / "sync.manifest").string()));
  EXPECT_TRUE(paths.contains((tree.vault / "items" / "0190a.json").string()));
  EXPECT_TRUE(paths.contains((tree.dir / "a" / "other" / "notes.txt").string()));
}

TEST(DirWatch, ADirectoryMadeAfterArmingIsWatchedAndARemovedOneDropped) {
  SyncTree tree;
  auto watch = platform::DirWatch::open(tree.dir.path());
  ASSERT_TRUE(watch) << watch.error();
  const auto late = tree.vault / "items" / "late";
  fs::create_directories(late);
  // Made before the watch reaches it: reported by the walk of the new folder.
  write_file(late / "early.json");
  auto first = paths_of(read_for(*watch, std::chrono::milliseconds(150)));
  EXPECT_TRUE(first.contains(late.string()));
  EXPECT_EQ(watch->watched_directories(), 7u);

  write_file(late / "0190b.json", "{}");
  auto second = paths_of(read_for(*watch, std::chrono::milliseconds(150)));
  EXPECT_TRUE(second.contains((late / "0190b.json").string()));

  fs::remove_all(late);
  read_for(*watch, std::chrono::milliseconds(150));
  EXPECT_EQ(watch->watched_directories(), 6u);
}

TEST(DirWatch, AFloodPastTheQueueGivesOneOverflowEvent) {
  SyncTree tree;
  auto watch = platform::DirWatch::open(tree.dir.path());
  ASSERT_TRUE(watch) << watch.error();
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  int limit = 16384;
  limit_file >> limit;
  // Distinct names, so the kernel cannot merge the events.
  const auto flood = tree.dir / "a" / "other";
  for (int i = 0; i < limit + 100; ++i) write_file(flood / ("f" + std::to_string(i)));
  const auto events = watch->read_events();
  const auto overflows = std::count_if(events.begin(), events.end(), [](const auto& e) { return e.overflow; });
  EXPECT_EQ(overflows, 1);
  const auto overflow = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.overflow; });
  ASSERT_NE(overflow, events.end());
  EXPECT_EQ(overflow->path, tree.dir.path().string());
}

TEST(DirWatch, ALinkAsTheRootIsFollowedButLinksInsideAreNot) {
  SyncTree tree;
  base::testing::TempDir elsewhere{"orbalen-dirwatch-link"};
  fs::create_directories(elsewhere / "outside");
  fs::create_directory_symlink(tree.dir.path(), elsewhere / "root-link");
  fs::create_directory_symlink(elsewhere / "outside", tree.dir / "a" / "inner-link");
  auto watch = platform::DirWatch::open(elsewhere / "root-link");
  ASSERT_TRUE(watch) << watch.error();
  EXPECT_EQ(watch->watched_directories(), 6u);  // the inner link is not followed
  write_file(tree.vault / "sync.manifest", "{}");
  write_file(elsewhere / "outside" / "x");
  const auto paths = paths_of(read_for(*watch, std::chrono::milliseconds(200)));
  EXPECT_TRUE(paths.contains((fs::canonical(tree.vault) / "sync.manifest").string()));
  EXPECT_FALSE(paths.contains((tree.dir / "a" / "inner-link" / "x").string()));
}

TEST(DirWatch, AMissingFolderCannotBeWatched) {
  base::testing::TempDir dir{"orbalen-dirwatch"};
  auto watch = platform::DirWatch::open(dir / "gone");
  ASSERT_FALSE(watch);
  EXPECT_NE(watch.error().find("cannot watch"), std::string::npos);
}

}  // namespace dir_watch_test
