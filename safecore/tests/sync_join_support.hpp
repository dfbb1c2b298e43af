// A computer without an account for the join, adoption and rejoin tests:
// its own data folder, core state and clock, and what a test reads back of
// the vault it ended with. Like sync_device_support's devices, a call made
// for it points ORBALEN_DATA_DIR at its folder first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/io_fault.hpp"
#include "base/tests/sweep.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "safecore/api/sync/bootstrap.hpp"
#include "safecore/session/state.hpp"

namespace sync_join_support {

class FreshComputer {
 public:
  FreshComputer();
  ~FreshComputer();

  std::filesystem::path data() const { return dir_.path() / "orbalen"; }
  safecore::session::CoreState& state() {
    use();
    return *state_;
  }
  void use() const;

  safecore::CoreResult<safecore::api::sync::BootstrapResult> join(safecore::api::sync::JoinRequest request);

 private:
  base::testing::TempDir dir_{"orbalen-join"};
  base::testing::TestClock clock_;
  std::unique_ptr<safecore::session::CoreState> state_;
};

// A join from a local folder with the password and nothing else set.
safecore::api::sync::JoinRequest folder_join(const std::filesystem::path& folder, std::string_view password);

// The active vault's live and archived items of `state`, title to the names
// and contents of its attachments; empty when it is locked.
using ItemsSeen = std::map<std::string, std::map<std::string, std::string>>;
ItemsSeen active_vault_items(safecore::session::CoreState& state);

// Every entry below `folder`, relative, sorted; "" when it does not exist.
std::vector<std::string> tree_of(const std::filesystem::path& folder);

// Digests of the folder's files, to show that it is untouched.
using FolderDigest = std::map<std::string, std::size_t>;
FolderDigest digest_of(const std::filesystem::path& folder);
// The files added, removed or changed from `before` to `after`; "" for none.
std::string digest_difference(const FolderDigest& before, const FolderDigest& after);

// Makes the n-th file operation of `World::attempt()` fail, for each point
// of the sweep over the operations a fault-free attempt takes. A failed
// attempt must leave its world as it was (`World::expect_as_before` with
// the digest `World::digest` took before); after one that succeeded anyway
// (the fault hit a step that only logs), the next point gets a new world.
template <class World>
void sweep_file_faults(base::testing::Sweep sweep) {
  std::uint64_t operations = 0;
  {
    World counted;
    base::testing::ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(counted.attempt());
    operations = counter.operations();
  }
  auto world = std::make_unique<World>();
  std::size_t failed_runs = 0;
  for (const std::uint64_t nth : base::testing::sweep_points(1, operations, sweep, 16, 16)) {
    const FolderDigest before = world->digest();
    bool succeeded = false;
    {
      base::testing::ScopedIoFault fault(nth);
      succeeded = world->attempt();
    }
    if (succeeded) {
      world.reset();  // before the next one exists: they may share process-wide state
      world = std::make_unique<World>();
      continue;
    }
    ++failed_runs;
    world->expect_as_before(before);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "fault at operation " << nth << " of " << operations;
      return;
    }
  }
  EXPECT_GT(failed_runs, 0u);
}

}  // namespace sync_join_support
