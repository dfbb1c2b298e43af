// A sync folder's tree and the helpers of the tree-watch tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "platform/dir_watch.hpp"

namespace dir_watch_fixture {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::string_view text = "x") {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::set<std::string> paths_of(const std::vector<platform::DirWatchEvent>& events) {
  std::set<std::string> paths;
  for (const auto& event : events) paths.insert(event.path);
  return paths;
}

// The tree a sync folder has: a vault folder with its manifest and items.
struct SyncTree {
  base::testing::TempDir dir{"orbalen-dirwatch"};
  fs::path vault = dir / "a" / "b" / "vault";
  SyncTree() {
    fs::create_directories(vault / "items");
    fs::create_directories(dir / "a" / "other");
  }
};

// The scripted changes: a manifest and an item at depth 3 and below, an
// unrelated file, a directory made after arming with an item inside.
inline void make_scripted_changes(const SyncTree& tree) {
  write_file(tree.vault / "sync.manifest", "{}");
  write_file(tree.vault / "items" / "0190a.json", "{}");
  write_file(tree.dir / "a" / "other" / "notes.txt");
  fs::create_directories(tree.vault / "items" / "late");
  write_file(tree.vault / "items" / "late" / "0190b.json", "{}");
}

inline std::vector<platform::DirWatchEvent> read_for(platform::DirWatch& watch, std::chrono::milliseconds span) {
  std::vector<platform::DirWatchEvent> events;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    auto more = watch.read_events();
    events.insert(events.end(), more.begin(), more.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return events;
}

}  // namespace dir_watch_fixture
