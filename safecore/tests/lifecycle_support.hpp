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

namespace safecore::test {

// Collects log lines while it lives (one at a time).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view line) const;
  void clear();
};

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

// The FfiError of a failed result (fails the test when it succeeded).
template <class T>
FfiError error_of(const CoreResult<T>& result) {
  if (result) throw std::logic_error("expected a failure");
  if (result.error().is_aborted()) throw std::logic_error("aborted: " + result.error().aborted()->message);
  return *result.error().ffi_error();
}

template <class T>
FfiError error_of(const std::expected<T, FfiError>& result) {
  if (result) throw std::logic_error("expected a failure");
  return result.error();
}

}  // namespace safecore::test
