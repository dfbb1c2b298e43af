// A computer without an account for the join, adoption and rejoin tests:
// its own data folder, core state and clock, and what a test reads back of
// the vault it ended with. Like sync_device_support's devices, a call made
// for it points ORBALEN_DATA_DIR at its folder first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace sync_join_support
