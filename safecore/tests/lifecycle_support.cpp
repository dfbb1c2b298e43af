/*
 * Builds the scratch data folder for the life-cycle tests, creates vaults in it and plays a
 * restart of the program on it. The environment variable names the temporary folder, while the
 * tests look at "orbalen" inside it. The helpers for settling files and starting again work on
 * what those vaults left on disk.
 */
#include "safecore/tests/lifecycle_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/file_identity.hpp"
#include "base/log.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {

namespace fs = std::filesystem;

// base_ is declared before env_ and data_, and must stay so: both are built from its path.
DataDirFixture::DataDirFixture() : env_("ORBALEN_DATA_DIR", base_.path().c_str()), data_(base_.path() / "orbalen") {}

std::set<std::string> DataDirFixture::tree() const {
  std::set<std::string> out;
  std::error_code error;
  // A data folder not yet made gives an empty set, not an exception.
  if (!fs::exists(data_, error)) return out;
  for (auto it = fs::recursive_directory_iterator(data_); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().lexically_relative(data_).generic_string();
    if (it->is_directory()) name += "/";
    out.insert(name);
  }
  return out;
}

api::vault::CreateVaultOutput DataDirFixture::create(std::optional<std::string> vault_id, std::string_view password) {
  auto created = api::vault::create_vault(state, base::SecretString(password), std::move(vault_id), fast_kdf);
  if (!created) throw std::runtime_error("create_vault failed: " + created.error().describe());
  return std::move(*created);
}

void wait_until_item_files_settled(const std::filesystem::path& vault_root) {
  auto settled = [&] {
    const std::int64_t at = base::file_clock_now_ns();
    for (const auto& entry : fs::directory_iterator(vault_core::items_dir(vault_root))) {
      // A file without an identity does not hold up the wait.
      const auto identity = base::file_identity(entry.path());
      if (identity && !base::identity_settled(*identity, at)) return false;
    }
    return true;
  };
  while (!settled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

session::CoreState& start_again(std::unique_ptr<session::CoreState>& restarted, bool warmed) {
  if (restarted) restarted->stop_background_work();
  // The old state is destroyed before the new one is built; assigning alone would let both exist
  // at once.
  restarted.reset();
  restarted = std::make_unique<session::CoreState>();
  // Set before the unlock, so the choice already holds when the vault opens.
  restarted->index_warmer().set_enabled(warmed);
  EXPECT_TRUE(api::vault::unlock(*restarted, base::SecretString(test_password), std::string("default")));
  if (warmed) restarted->index_warmer().wait_until_done();
  return *restarted;
}

}  // namespace safecore::test
