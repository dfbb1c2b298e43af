// Three devices editing, deleting and purging at random between rounds end
// with the same items and trash after final rounds.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "sync_fixture.hpp"
#include "vault_core/store/files.hpp"

namespace convergence_test {

using namespace sync_fixture;

// Live files are compared by name and text but trash files by name alone, so devices whose trashed
// copies differ in bytes still count as equal.
struct VaultView {
  std::map<std::string, std::string> live;
  std::set<std::string> trash;
  friend bool operator==(const VaultView&, const VaultView&) = default;
};

VaultView view_of(const Device& device) {
  VaultView view;
  // With an error code, a folder that does not exist iterates as empty instead of throwing, so a
  // device without a trash folder gets an empty set.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(vault_core::items_dir(device.folder), error))
    view.live[entry.path().filename().string()] = read_text(entry.path());
  for (const auto& entry : fs::directory_iterator(vault_core::trash_dir(device.folder), error))
    view.trash.insert(entry.path().filename().string());
  return view;
}

std::vector<base::Uuid> ids_in(const fs::path& folder) {
  std::vector<base::Uuid> ids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (auto id = vault_core::item_id_from_file_name(entry.path().filename().string())) ids.push_back(*id);
  // Directory order is unspecified; sorting makes each later pick depend on the seed and not on
  // the file system.
  std::sort(ids.begin(), ids.end());
  return ids;
}

void random_step(std::mt19937& random, const Device& device, int step, int& next_item) {
  const auto live = ids_in(vault_core::items_dir(device.folder));
  const auto trashed = ids_in(vault_core::trash_dir(device.folder));
  // Needs a non-empty list, since the remainder by zero is undefined; each case below checks that
  // first.
  auto pick = [&](const std::vector<base::Uuid>& ids) { return ids[random() % ids.size()]; };
  // Step and device make each text unique within a run, so equal texts at the end mean the same
  // write won everywhere.
  const std::string text = "step " + std::to_string(step) + " on " + device.id.to_string();
  switch (random() % 6) {
    // The counter is shared by all three devices, so two of them never create the same id.
    case 0: device.write(item_id(next_item++), text); break;
    case 1:
      if (!live.empty()) device.write(pick(live), text);
      break;
    case 2:
      if (!live.empty()) device.trash(pick(live));
      break;
    case 3:
      if (!trashed.empty()) device.restore(pick(trashed));
      break;
    case 4:
      if (!trashed.empty()) device.purge(pick(trashed));
      break;
    default: break;
  }
}

void run_seed(std::uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  World world;
  const Device devices[] = {world.device(1), world.device(2), world.device(3)};
  for (const auto& device : devices) fs::create_directories(device.folder);
  std::mt19937 random(seed);
  int next_item = 1;
  for (int step = 0; step < 40; ++step) {
    const Device& device = devices[random() % 3];
    if (random() % 3 == 0) {
      auto report = device.sync(world.store());
      ASSERT_TRUE(report) << report.error().display();
    } else {
      random_step(random, device, step, next_item);
    }
  }
  // One pass is not enough: a change still pending on the third device goes up last, and the first
  // two can only fetch it in the second pass.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& device : devices) ASSERT_TRUE(device.sync(world.store()));
  const VaultView first = view_of(devices[0]);
  EXPECT_EQ(view_of(devices[1]), first);
  EXPECT_EQ(view_of(devices[2]), first);
}

TEST(SyncConvergence, RandomEditsOnThreeDevicesConverge) {
  // A failed assertion returns from run_seed alone, so the remaining seeds still run.
  for (std::uint32_t seed = 1; seed <= 4; ++seed) run_seed(seed);
}

TEST(SyncConvergenceLong, ManySeedsConverge) {
  for (std::uint32_t seed = 5; seed <= 60; ++seed) run_seed(seed);
}

}  // namespace convergence_test
