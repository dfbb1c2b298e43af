// The error text of a real core failure: a wrong master password through
// the vault test core reaches the user as the incorrect-password message,
// and a write to a data folder on a read-only mount as the read-only one.
#include <dlfcn.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "base/tests/small_tmpfs.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace friendly_error_core_test {

namespace bridge = apps::orbalen::bridge;
using base::SecretString;

// The same password seeds the account and creates the vault, so a later unlock with it must
// succeed and one with other text must fail.
constexpr const char* password = "correct horse battery staple";

using test_core_client::test_core;

// Turns a future into a blocking call: the continuation fills the slot while the event loop runs
// here. The slot is shared because the continuation can outlive this function; after 60 seconds
// the wait ends and a late result must still have somewhere to go. An empty optional means no
// answer came in time, while a core error arrives inside the Result, so callers check two layers.
template <class T>
std::optional<typename bridge::Future<T>::Result> wait_core(bridge::Future<T> future) {
  auto slot = std::make_shared<std::optional<typename bridge::Future<T>::Result>>();
  future.then(nullptr, [slot](typename bridge::Future<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  return std::move(*slot);
}

TEST(FriendlyErrorCore, AWrongMasterPasswordIsTheIncorrectPasswordMessage) {
  bridge::testing::ensure_application();
  ASSERT_NE(test_core(), nullptr) << dlerror();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  // The variable belongs to the whole process, so the test clears it on its last line for whatever
  // runs next.
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  bridge::BridgeClient client;
  auto ready = client.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
  ASSERT_TRUE(ready.has_value()) << ready.error().message();
  bridge::ZelviBridgeApiImpl api{client};
  wait_core(api.lock_vault());
  using Seed = decltype(&orbalen_test_seed_account);
  // The hook is found by name in the loaded library. Its type comes from decltype, which does not
  // evaluate its operand, so the test binary needs no link to the symbol itself.
  auto seed = reinterpret_cast<Seed>(dlsym(test_core(), bridge::testing::hook_names::seed_account));
  ASSERT_EQ(seed(password), 0);
  wait_core(api.create_vault(SecretString(password)));
  wait_core(api.lock_vault());

  auto unlocked = wait_core(api.unlock(SecretString("not the password")));
  // The outer check says an answer came, the next that it is an error; only then may error() be
  // read.
  ASSERT_TRUE(unlocked.has_value());
  ASSERT_FALSE(unlocked->has_value());
  // The core-backed services hand a core failure on typed, its variant as the kind.
  const app_core::services::ServiceError failure = apps::orbalen::services::service_error_of(unlocked->error());
  EXPECT_EQ(vault_ui::utils::friendly_error(vault_ui::utils::failure_of(failure),
                                            {.context = "unlock", .table = &app_core::l10n::AppLocalizations::en()}),
            "Incorrect password, please check and try again");
  // Without options the same failure must read in Chinese, so this pins the default language as
  // well.
  EXPECT_EQ(vault_ui::utils::friendly_error(vault_ui::utils::failure_of(failure)), "密码不对，请再检查一下");
  qunsetenv("ORBALEN_DATA_DIR");
}

TEST(FriendlyErrorCore, AWriteToAReadOnlyDataFolderIsTheReadOnlyMessageAndTheItemsStillOpen) {
  bridge::testing::ensure_application();
  ASSERT_NE(test_core(), nullptr) << dlerror();
  base::testing::TempDir dir;
  // Locals go in reverse order, so the client and its api are destroyed before the disk and the
  // folder that holds it.
  base::testing::SmallTmpfs disk(dir.path() / "disk", "16m");
  // The skip returns from the test before the environment is touched, so nothing is left to undo.
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  qputenv("ORBALEN_DATA_DIR", QByteArray::fromStdString(disk.path().string()));
  bridge::BridgeClient client;
  auto ready = client.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
  ASSERT_TRUE(ready.has_value()) << ready.error().message();
  bridge::ZelviBridgeApiImpl api{client};
  wait_core(api.lock_vault());
  using Seed = decltype(&orbalen_test_seed_account);
  auto seed = reinterpret_cast<Seed>(dlsym(test_core(), bridge::testing::hook_names::seed_account));
  ASSERT_EQ(seed(password), 0);
  wait_core(api.create_vault(SecretString(password)));
  bridge::ItemInput note;
  note.title = "Bank";
  note.body = bridge::ItemBodyDto_SecureNote{SecretString("pin")};
  auto made = wait_core(api.create_item(note, std::nullopt));
  ASSERT_TRUE(made && made->has_value());
  // Linux refuses a read-only remount with EBUSY while a file there is open for writing, so after
  // this lock nothing may still hold one.
  wait_core(api.lock_vault());
  // The disk comes back read-only, as ext4 remounts itself after an error.
  ASSERT_EQ(::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

  // Unlocking and reading must both work without a successful write to the folder; only the create
  // below may be refused.
  auto unlocked = wait_core(api.unlock(SecretString(password)));
  ASSERT_TRUE(unlocked.has_value());
  ASSERT_TRUE(unlocked->has_value()) << unlocked->error().message();
  auto read = wait_core(api.get_item((*made)->id, std::nullopt));
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->summary.title, "Bank");
  note.title = "Mail";
  auto refused = wait_core(api.create_item(note, std::nullopt));
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->has_value());
  const app_core::services::ServiceError failure = apps::orbalen::services::service_error_of(refused->error());
  // The kind is checked apart from the text, so a message that happened to match could not hide a
  // wrongly typed failure.
  EXPECT_EQ(failure.kind, app_core::services::ErrorKind::DataFolderReadOnly);
  EXPECT_EQ(vault_ui::utils::friendly_error(vault_ui::utils::failure_of(failure),
                                            {.table = &app_core::l10n::AppLocalizations::en()}),
            app_core::l10n::AppLocalizations::en().friendly_error_data_folder_read_only());
  wait_core(api.lock_vault());
  qunsetenv("ORBALEN_DATA_DIR");
}

}  // namespace friendly_error_core_test
