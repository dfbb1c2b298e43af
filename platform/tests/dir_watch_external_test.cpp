// The tree watch against inotifywait (inotify-tools) over the same
// scripted changes (label external).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/dir_watch_fixture.hpp"

namespace dir_watch_external_test {

using dir_watch_fixture::paths_of;
using dir_watch_fixture::read_for;
using dir_watch_fixture::SyncTree;

bool sync_relevant(std::string_view path) {
  return path.find("sync.manifest") != std::string_view::npos || path.find("/items/") != std::string_view::npos;
}

// inotifywait -m -r over the same changes: every manifest or item path it
// reports reached our watch too.
TEST(DirWatchExternal, EverySyncPathInotifywaitReportsReachesOurWatch) {
  SyncTree tree;
  auto watch = platform::DirWatch::open(tree.dir.path());
  ASSERT_TRUE(watch) << watch.error();
  const auto out = tree.dir / "inotifywait.out";
  const auto err = tree.dir / "inotifywait.err";
  const auto watched = tree.dir / "a";
  const std::string command =
      "timeout 3 inotifywait -m -r -e create,delete,modify,close_write,moved_from,moved_to,attrib "
      "--format '%w%f' '" +
      watched.string() + "' >'" + out.string() + "' 2>'" + err.string() + "' &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int i = 0; i < 100; ++i) {
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("Watches established") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  make_scripted_changes(tree);
  const auto ours = paths_of(read_for(*watch, std::chrono::milliseconds(3500)));

  std::ifstream in(out);
  std::vector<std::string> theirs;
  for (std::string line; std::getline(in, line);) {
    // An event on a watched folder itself is printed with a trailing slash.
    if (line.size() > 1 && line.back() == '/') line.pop_back();
    if (sync_relevant(line)) theirs.push_back(line);
  }
  ASSERT_FALSE(theirs.empty());
  for (const auto& path : theirs) EXPECT_TRUE(ours.contains(path)) << path;
}

}  // namespace dir_watch_external_test
