// A scratch data directory for the account life-cycle tests: the core's
// data directory points into a fresh folder, a process state of the test's
// own, the fast client-minimum key derivation, and the log lines written.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/result_support.hpp"

namespace safecore::test {

class DataDirFixture {
 public:
  DataDirFixture();

  const std::filesystem::path& data() const noexcept { return data_; }
  std::filesystem::path operator/(std::string_view name) const { return data_ / name; }

  // Every entry under the data directory, relative, folders ending in "/".
  std::set<std::string> tree() const;

  // create_vault with the fast cost; fails the test on an error.
  api::vault::CreateVaultOutput create(std::optional<std::string> vault_id = std::nullopt,
                                       std::string_view password = test_password);

  session::CoreState state;

 private:
  TempDir base_;
  ScopedEnv env_;
  std::filesystem::path data_;
};

// Waits until every item file of the vault at `vault_root` is older than
// the file clock's tick: a file looked at within the tick of its write is
// read again after a lock, which a test of what a lock keeps must rule out.
void wait_until_item_files_settled(const std::filesystem::path& vault_root);

// The program ended and started again on the same data folder: a process
// state of its own, kept in `restarted` (whose earlier one's background
// work is stopped first), unlocks the vault "default" with the index
// warmer on or off, and has it done warming when on.
session::CoreState& start_again(std::unique_ptr<session::CoreState>& restarted, bool warmed);

}  // namespace safecore::test
