// A scratch data directory for the account life-cycle tests: the core's
// data directory points into a fresh folder, a process state of the test's
// own, the fast client-minimum key derivation, and the log lines written.
#pragma once

#include <filesystem>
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

}  // namespace safecore::test
