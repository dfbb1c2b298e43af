// A key rotation interrupted by an I/O error at any one of its file
// operations, then an unlock: the data directory always ends in exactly the
// old state or exactly the new one, never in between. The keys are made
// once (all file operations come after them) and the rotation is applied to
// a fresh copy of the same data directory for each fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>

#include "base/io_fault.hpp"
#include "base/tests/sweep.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/rotation/apply.hpp"
#include "safecore/api/rotation/prepare.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/items/attachments.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/json_files.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/tests/rotation_support.hpp"
#include "safecore/trash/folder_trash.hpp"
#include "safecore/vault_deletion/deleted_keys.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::api::rekey {
namespace key_rotation_faults_test {

namespace fs = std::filesystem;

constexpr std::string_view new_password = "the password after";

base::SecretString secret(std::string_view text) { return base::SecretString(text); }

// Two vaults with history and an attachment, and a deleted one, built once.
struct Template {
  test::TempDir dir;
  fs::path data = dir.path() / "orbalen";
  std::map<std::string, std::string> picture;
  std::string mail;  // in "default", with an attachment (and so one earlier version)
  std::string attachment;
  std::string plans;  // in "v_b"
  std::string deleted_folder;
  std::string deleted_item;
  std::optional<crypto_core::VaultKeys> old_default;
  std::optional<crypto_core::VaultKeys> old_b;
  std::optional<api::rotation::PreparedRotation> prepared;
  std::string new_account_text;  // "account.json" once the rotation has committed
};

std::string created(session::CoreState& state, std::string title, std::string_view vault_id) {
  return items::create_item(state, test::note_input(std::move(title)), vault_id).value().id;
}

std::unique_ptr<Template> build_template() {
  auto t = std::make_unique<Template>();
  test::ScopedEnv env("ORBALEN_DATA_DIR", t->dir.path().c_str());
  session::CoreState state;
  for (std::optional<std::string> id :
       {std::optional<std::string>(), std::optional<std::string>("v_b"), std::optional<std::string>("v_c")})
    EXPECT_TRUE(vault::create_vault(state, secret(test::test_password), id, test::fast_kdf));
  t->mail = created(state, "Mail", "default");
  t->attachment =
      items::add_attachment(state, t->mail, "a.txt", "text/plain", test::bytes_of("attached"), "default").value().id;
  t->plans = created(state, "Plans", "v_b");
  t->deleted_item = created(state, "Deleted", "v_c");
  t->old_default = test::session_keys(state, "default");
  t->old_b = test::session_keys(state, "v_b");
  EXPECT_TRUE(vault::lock_vault(state));
  t->deleted_folder = test::delete_vault_by_hand(t->data, "v_c");
  t->picture = test::picture(t->data);
  auto prepared =
      api::rotation::prepare_rotation(t->data, secret(test::test_password), secret(new_password), test::fast_kdf);
  EXPECT_TRUE(prepared);
  if (!prepared) return t;
  t->new_account_text = json_text(prepared->new_account, base::json::Layout::pretty);
  t->prepared = std::move(*prepared);
  return t;
}

class RotationFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { made = build_template(); }
  static void TearDownTestSuite() { made.reset(); }

  void fresh_copy() {
    fs::remove_all(data);
    fs::copy(made->data, data, fs::copy_options::recursive);
  }
  CoreResult<void> unlock_with(session::CoreState& state, std::string_view password) {
    return vault::unlock(state, secret(password), std::nullopt);
  }
  std::string title(session::CoreState& state, const std::string& id, std::string_view vault_id) {
    auto item = items::get_item(state, id, vault_id);
    return item ? item->summary.title : "unreadable: " + item.error().describe();
  }
  std::optional<crypto_core::UnlockedAccount> account_of(session::CoreState& state) {
    std::optional<crypto_core::UnlockedAccount> copy;
    (void)state.use_account([&](const crypto_core::UnlockedAccount& account) { copy = account.clone(); });
    return copy;
  }

  void expect_items_readable(session::CoreState& state, std::uint64_t n) {
    EXPECT_EQ(title(state, made->mail, "default"), "Mail") << "fault " << n;
    EXPECT_EQ(title(state, made->plans, "v_b"), "Plans") << "fault " << n;
    auto bytes = items::read_attachment(state, made->mail, made->attachment, "default");
    EXPECT_TRUE(bytes && *bytes == test::bytes_of("attached")) << "fault " << n;
    auto history = items::list_item_history(state, made->mail, "default");
    EXPECT_TRUE(history && history->size() == 1) << "fault " << n;
  }

  void expect_deleted_vault_opens(session::CoreState& state, std::uint64_t n) {
    auto account = account_of(state);
    ASSERT_TRUE(account) << "fault " << n;
    auto keys = vault_deletion::open_deleted_vault_keys(data / made->deleted_folder, *account);
    ASSERT_TRUE(keys) << "fault " << n;
    auto manager = vault_core::manager::VaultManager::open(data / made->deleted_folder).value();
    auto item = manager.get_item(keys->keys, base::parse_uuid(made->deleted_item).value());
    EXPECT_TRUE(item && item->title.view() == "Deleted") << "fault " << n;
  }

  // Exactly as before the rotation, byte for byte (the template it equals
  // opens with the old password).
  void expect_old_state(std::uint64_t n) { EXPECT_EQ(test::picture(data), made->picture) << "fault " << n; }

  // Everything under the new keys, nothing left of the rotation.
  void expect_new_state(session::CoreState& state, std::uint64_t n) {
    EXPECT_EQ(test::read_text(data / "account.json"), made->new_account_text) << "fault " << n;
    for (std::string_view leftover : {".rekey", "account.json.rekey", "rekey.journal"})
      EXPECT_FALSE(fs::exists(data / leftover)) << leftover << ", fault " << n;
    // The replaced folders went to the trash, which the unlock had emptied.
    state.trash_remover().wait_until_idle();
    const fs::path trash_folder = trash::trash_dir(data);
    EXPECT_TRUE(!fs::exists(trash_folder) || fs::is_empty(trash_folder)) << "fault " << n;
    EXPECT_EQ(test::open_sealed_records(data / "default", *made->old_default).opened, 0u) << "fault " << n;
    EXPECT_EQ(test::open_sealed_records(data / "v_b", *made->old_b).opened, 0u) << "fault " << n;
    for (std::string_view vault : {"default", "v_b"}) {
      const auto opened = test::open_sealed_records(data / vault, test::session_keys(state, vault));
      EXPECT_EQ(opened.opened, opened.total) << vault << ", fault " << n;
    }
    expect_items_readable(state, n);
    expect_deleted_vault_opens(state, n);
  }

  std::uint64_t rotate_without_fault();
  void expect_old_or_new_state_after_faults(base::testing::Sweep sweep);

  static inline std::unique_ptr<Template> made;
  test::TempDir dir;
  test::ScopedEnv env{"ORBALEN_DATA_DIR", dir.path().c_str()};
  fs::path data = dir.path() / "orbalen";
};

// A fault at every file operation instead of a subset.
class RotationFaultsLong : public RotationFaults {};

// The rotation without a fault: the new state, and the number of file
// operations it took (the points a fault can hit).
std::uint64_t RotationFaults::rotate_without_fault() {
  fresh_copy();
  session::CoreState state;
  base::testing::ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
  auto rotated = api::rotation::apply_rotation(state, data, *made->prepared, session::default_vault_upkeep());
  const std::uint64_t operations = counter.operations();
  EXPECT_TRUE(rotated) << rotated.error().describe();
  if (!rotated) return 0;
  expect_new_state(state, operations + 1);
  EXPECT_TRUE(vault::lock_vault(state));
  EXPECT_EQ(test::error_of(unlock_with(state, test::test_password)), FfiError(FfiError::InvalidCredentials{}));
  return operations;
}

void RotationFaults::expect_old_or_new_state_after_faults(base::testing::Sweep sweep) {
  ASSERT_TRUE(made->prepared);
  const std::uint64_t operations = rotate_without_fault();
  ASSERT_GT(operations, 0u);
  std::size_t old_states = 0;
  std::size_t new_states = 0;
  // The subset keeps the first and last 16 operations whole (the first
  // staged writes and the committing renames) and 16 points between.
  for (const std::uint64_t n : base::testing::sweep_points(1, operations, sweep, 16, 16)) {
    fresh_copy();
    session::CoreState state;
    {
      base::testing::ScopedIoFault fault(n);
      const auto rotated = api::rotation::apply_rotation(state, data, *made->prepared, session::default_vault_upkeep());
      // The upkeep stamp is rewritten only when a file has settled (older
      // than a clock tick), so a run may end a few operations short of the
      // fault-free one: then it must have succeeded.
      ASSERT_TRUE(fault.fired() || rotated.has_value()) << "fault " << n << " of " << operations;
    }
    ASSERT_TRUE(vault::lock_vault(state));
    // The unlock settles whatever the fault left.
    auto with_new = unlock_with(state, new_password);
    if (with_new) {
      ++new_states;
      expect_new_state(state, n);
    } else {
      ASSERT_EQ(test::error_of(with_new), FfiError(FfiError::InvalidCredentials{})) << "fault " << n;
      ++old_states;
      expect_old_state(n);
    }
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  EXPECT_GT(old_states, 0u);
  EXPECT_GT(new_states, 0u);
}

TEST_F(RotationFaults, AnIoErrorAtAnyFileOperationEndsInTheOldOrTheNewState) {
  expect_old_or_new_state_after_faults(base::testing::Sweep::subset);
}

TEST_F(RotationFaultsLong, AnIoErrorAtAnyFileOperationEndsInTheOldOrTheNewState) {
  expect_old_or_new_state_after_faults(base::testing::Sweep::exhaustive);
}

}  // namespace key_rotation_faults_test
}  // namespace safecore::api::rekey
