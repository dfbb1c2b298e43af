// A child process editing its vault and running rounds is killed with
// SIGKILL at random moments. After each kill every item file, conflict and
// superseded copy, sync-base copy, base and remote manifest and remote blob
// is a whole version that some device wrote, and the next rounds converge.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"
#include "vault_core/store/files.hpp"

namespace crash_test {

using sync_fixture::Device;
using sync_fixture::item_id;
using sync_fixture::read_text;
using sync_fixture::World;
namespace fs = std::filesystem;

constexpr int item_count = 12;

// Whole texts carry their length at the head and a fixed tail, so a torn
// file shows.
std::string item_text(const Device& device, int item, unsigned revision) {
  const std::string body(200 + revision % 13 * 97, static_cast<char>('a' + revision % 26));
  return "item " + std::to_string(item) + " by " + device.id.to_string() + " len " + std::to_string(body.size()) +
         " |" + body + "| end";
}

bool is_whole_item(const std::string& text) {
  const auto len_at = text.find(" len ");
  const auto bar = text.find(" |");
  if (!text.starts_with("item ") || len_at == std::string::npos || bar == std::string::npos || bar < len_at)
    return false;
  const std::size_t length = std::strtoul(text.c_str() + len_at + 5, nullptr, 10);
  return text.size() == bar + 2 + length + 5 && text.ends_with("| end");
}

// As the vault store writes: whole files, replaced atomically.
void edit(const Device& device, int item, unsigned revision) {
  (void)vault_core::write_file_atomic(device.live(item_id(item)), item_text(device, item, revision));
}

void random_change(std::mt19937& random, const Device& device) {
  const int item = static_cast<int>(random() % item_count);
  std::error_code ignored;
  switch (random() % 5) {
    case 0:
      if (fs::exists(device.live(item_id(item)))) {
        fs::create_directories(device.trashed(item_id(item)).parent_path(), ignored);
        fs::rename(device.live(item_id(item)), device.trashed(item_id(item)), ignored);
      }
      break;
    case 1:
      if (fs::exists(device.trashed(item_id(item)))) {
        fs::create_directories(device.live(item_id(item)).parent_path(), ignored);
        fs::rename(device.trashed(item_id(item)), device.live(item_id(item)), ignored);
      }
      break;
    default:
      // The vault store edits only live items.
      if (!fs::exists(device.trashed(item_id(item)))) edit(device, item, static_cast<unsigned>(random()));
      break;
  }
}

// Runs in the child until it is killed.
[[noreturn]] void edit_and_sync_forever(const World& world, const Device& device, unsigned seed) {
  std::mt19937 random(seed);
  for (;;) {
    for (int n = static_cast<int>(random() % 3); n >= 0; --n) random_change(random, device);
    (void)device.sync(world.store());
  }
}

std::vector<std::string> problems_in(const fs::path& folder) {
  std::vector<std::string> problems;
  std::error_code error;
  if (!fs::exists(folder)) return problems;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) continue;  // a temporary the killed writer left, never read
    const std::string text = read_text(it->path());
    if (name.ends_with(".item") || name.ends_with(".blob")) {
      if (!is_whole_item(text)) problems.push_back("torn file " + it->path().string());
    } else if (name == sync_core::manifest::local_manifest_file_name) {
      if (!sync_core::manifest::decode_sync_manifest(text)) problems.push_back("torn base " + it->path().string());
    } else if (name == sync_core::manifest::remote_manifest_file_name) {
      const std::string_view marker = sync_fixture::MarkingSealer::marker;
      if (!text.starts_with(marker) || !sync_core::manifest::decode_sync_manifest(text.substr(marker.size())))
        problems.push_back("torn remote manifest " + it->path().string());
    }
  }
  return problems;
}

// File name to a short form of its text: the head names item, writer and length.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) continue;
    const std::string text = read_text(entry.path());
    files[name.substr(0, 36)] = text.substr(0, text.find(" |")) + " #" + std::to_string(std::hash<std::string>{}(text));
  }
  return files;
}

void kill_rounds_at_random(int kills) {
  const char* replay = std::getenv("SYNC_CRASH_SEED");
  const unsigned seed = replay ? static_cast<unsigned>(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with SYNC_CRASH_SEED)");
  std::mt19937 random(seed);
  World world;
  const Device killed = world.device(1), other = world.device(2);
  for (int item = 0; item < item_count; ++item) edit(killed, item, 0);
  ASSERT_TRUE(killed.sync(world.store()));

  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const unsigned child_seed = static_cast<unsigned>(random());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) edit_and_sync_forever(world, killed, child_seed);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 120));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";

    for (const fs::path& folder : {killed.folder, world.store_root()})
      for (const auto& problem : problems_in(folder)) ADD_FAILURE() << problem;

    // The other device works on while this one is down.
    random_change(random, other);
    auto after_kill = killed.sync(world.store());
    ASSERT_TRUE(after_kill) << after_kill.error().display();
    for (const Device* device : {&other, &killed, &other}) {
      auto again = device->sync(world.store());
      ASSERT_TRUE(again) << again.error().display();
    }
    EXPECT_EQ(files_of(vault_core::items_dir(killed.folder)), files_of(vault_core::items_dir(other.folder)));
    EXPECT_EQ(files_of(vault_core::trash_dir(killed.folder)), files_of(vault_core::trash_dir(other.folder)));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(SyncCrash, RoundsKilledAtRandomLeaveWholeFilesAndConverge) { kill_rounds_at_random(3); }

TEST(SyncCrashLong, FiftyKills) { kill_rounds_at_random(50); }

}  // namespace crash_test
