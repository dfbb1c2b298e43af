// The vault registry against a real core (the vault test core on a
// temporary data folder): every operation's record mapped field by field,
// the arguments in wire order as the bridge recorded them, and erasing the
// local data in order, stopping when the core's reset fails.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_biometric_service.hpp"
#include "apps/orbalen/services/ffi_vault_info_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/records/vaults.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace vault_info_core_test {

namespace bridge = apps::orbalen::bridge;
namespace core = app_core::services;
using apps::orbalen::services::FfiVaultInfoService;
using base::SecretString;

constexpr const char* password = "correct horse battery staple";

using test_core_client::test_core;

// Runs the event loop until the task answers, for at most 60 seconds, and turns a timeout into an
// ordinary error result. The slot is shared with the callback, so an answer that comes after the
// timeout still writes to live memory and not to a stack frame that is gone.
template <class T>
typename core::Task<T>::Result result_of(core::Task<T> task) {
  auto slot = std::make_shared<std::optional<typename core::Task<T>::Result>>();
  task.then(nullptr, [slot](typename core::Task<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  if (!slot->has_value()) return std::unexpected(core::ServiceError{"no result in time"});
  return std::move(**slot);
}

// Unwraps a task that is expected to succeed. A failure is recorded without ending the test, which
// goes on with a default value, so T must be default-constructible unless it is void.
template <class T>
T value_of(core::Task<T> task) {
  auto result = result_of(std::move(task));
  if (!result) {
    ADD_FAILURE() << result.error().message;
    if constexpr (!std::is_void_v<T>)
      return T{};
    else
      return;
  }
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

using bridge::testing::wait_core;

// Every registry call goes to the real API and is recorded.
void forward_to(bridge::FakeZelviBridgeApi& fake, bridge::ZelviBridgeApiImpl& api) {
// The lambda holds the API by reference, so `api` must live as long as the fake can be called.
#define VAULT_INFO_FORWARD(name) fake.script.name.answer([&api](const auto&... args) { return api.name(args...); })
  VAULT_INFO_FORWARD(get_vault_info);
  VAULT_INFO_FORWARD(current_vault_id);
  VAULT_INFO_FORWARD(set_active_vault);
  VAULT_INFO_FORWARD(new_vault_id);
  VAULT_INFO_FORWARD(list_vaults);
  VAULT_INFO_FORWARD(create_named_vault);
  VAULT_INFO_FORWARD(rename_vault);
  VAULT_INFO_FORWARD(delete_vault);
  VAULT_INFO_FORWARD(list_deleted_vaults);
  VAULT_INFO_FORWARD(restore_deleted_vault);
  VAULT_INFO_FORWARD(purge_deleted_vault);
  VAULT_INFO_FORWARD(move_all_items);
  VAULT_INFO_FORWARD(vault_item_count);
  VAULT_INFO_FORWARD(set_master_password_hint);
  VAULT_INFO_FORWARD(master_password_hint);
  VAULT_INFO_FORWARD(reset_master_password_with_recovery_key);
  VAULT_INFO_FORWARD(setup_recovery_key);
  VAULT_INFO_FORWARD(account_fingerprint);
  VAULT_INFO_FORWARD(reset_local_data);
  VAULT_INFO_FORWARD(account_exists);
#undef VAULT_INFO_FORWARD
}

// The service under test talks to the fake, which records each call and forwards it to the real
// API, its client and the core. The members are declared in the order they depend on each other,
// so they are destroyed in reverse: the service goes first and the data folder last.
class VaultInfoCore : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_application();
    ASSERT_NE(test_core(), nullptr) << dlerror();
    ASSERT_TRUE(data_.isValid());
    // Set before the client starts the core, so that the core works on the temporary folder.
    qputenv("ORBALEN_DATA_DIR", data_.path().toUtf8());
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    // Locks first, so each test starts from a locked vault whatever state the core was in.
    wait_core(api_.lock_vault());
    using Seed = decltype(&orbalen_test_seed_account);
    // The signature comes from the declared hook and the address from the loaded core library, so
    // the test does not link against the hook.
    auto seed = reinterpret_cast<Seed>(dlsym(test_core(), bridge::testing::hook_names::seed_account));
    ASSERT_EQ(seed(password), 0);
    wait_core(api_.create_vault(SecretString(password)));
    // Forwarding is set up last. The calls above go to api_ directly and are not recorded, so
    // calls().at(0) in a test is that test's own first call.
    forward_to(fake_, api_);
  }
  void TearDown() override {
    wait_core(api_.lock_vault());
    qunsetenv("ORBALEN_DATA_DIR");
  }

  QTemporaryDir data_;
  bridge::BridgeClient client_;
  bridge::ZelviBridgeApiImpl api_{client_};
  bridge::FakeZelviBridgeApi fake_;
  std::vector<std::string> steps_;
  // The two steps stand in for the real forgetting of secrets and only note their names, so a test
  // can check whether they ran and in which order.
  FfiVaultInfoService service_{fake_,
                               {[this] { return step("biometric key"); }, [this] { return step("relay keys"); }}};

  // The name is noted when the step is called, and the returned task is already complete, so
  // nothing delays the next step.
  core::Task<void> step(std::string name) {
    steps_.push_back(std::move(name));
    return app_core::async::ready_future<core::ServiceError>();
  }
};

TEST_F(VaultInfoCore, TheActiveVaultAndTheListAreMappedFieldByField) {
  const auto info = value_of(service_.get());
  auto record = std::make_shared<std::optional<bridge::VaultInfoDto>>();
  // Reads the record from api_ directly, past the service, to have the unmapped values to compare
  // with.
  api_.get_vault_info().then(nullptr, [record](bridge::Future<bridge::VaultInfoDto>::Result r) {
    if (r) *record = *r;
  });
  bridge::testing::process_events_until([&] { return record->has_value(); });
  ASSERT_TRUE(record->has_value());
  EXPECT_EQ(info, (core::VaultInfo{(*record)->id, (*record)->schema_version, (*record)->name}));
  const auto first = value_of(service_.current_vault_id());
  ASSERT_FALSE(first.empty());

  const auto id = value_of(service_.new_vault_id());
  // "v_" and 32 more characters make 34. The short form keeps the first eight, so an id starting
  // "v_0a1b2c3d" is shown as "v_0a1b2c" and an ellipsis.
  ASSERT_EQ(id.size(), 34u);
  EXPECT_EQ(id.substr(0, 2), "v_");
  EXPECT_EQ(core::vault_id_short(id), id.substr(0, 8) + "\u2026");
  const auto created = value_of(service_.create_named_vault("Work", id));
  EXPECT_EQ(created, (core::VaultListEntry{id, "Work", false, false}));
  // The service takes the name first and the bridge takes the id first. Both are strings, so the
  // compiler would not notice a swap; the recorded call does.
  EXPECT_EQ(fake_.script.create_named_vault.calls().at(0), (std::tuple<std::string, std::string>{id, "Work"}));

  auto listed = value_of(service_.list_vaults());
  ASSERT_EQ(listed.size(), 2u);
  // Captures `listed` by reference, so the same helper searches the new list after it is assigned
  // again below.
  const auto find = [&](const std::string& wanted) {
    return *std::find_if(listed.begin(), listed.end(), [&](const auto& e) { return e.id == wanted; });
  };
  EXPECT_TRUE(find(first).primary);
  EXPECT_EQ(find(id), (core::VaultListEntry{id, "Work", false, false}));

  value_of(service_.rename_vault(id, "Office"));
  value_of(service_.set_active_vault(id));
  EXPECT_EQ(value_of(service_.current_vault_id()), id);
  listed = value_of(service_.list_vaults());
  // The third flag is the core's to set (it marks the account's first vault).
  EXPECT_EQ(find(id).name, "Office");
  // get() describes the active vault, which is now the renamed one.
  EXPECT_EQ(value_of(service_.get()).name, "Office");
  EXPECT_EQ(fake_.script.rename_vault.calls().at(0), (std::tuple<std::string, std::string>{id, "Office"}));
}

TEST_F(VaultInfoCore, CountsMovesAndDeletedVaultsGoThroughTheCore) {
  const auto first = value_of(service_.current_vault_id());
  const auto id = value_of(service_.new_vault_id());
  value_of(service_.create_named_vault("Old", id));
  // A vault just created holds no items, so both the count and the number moved are zero.
  EXPECT_EQ(value_of(service_.vault_item_count(id)), 0);
  EXPECT_EQ(value_of(service_.move_all_items(id, first)), 0);
  // Here the bridge takes the two ids in the same order as the service.
  EXPECT_EQ(fake_.script.move_all_items.calls().at(0), (std::tuple<std::string, std::string>{id, first}));

  value_of(service_.set_active_vault(first));  // the active vault cannot be deleted
  value_of(service_.delete_vault(id));
  auto deleted = value_of(service_.list_deleted_vaults());
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].name, "Old");
  EXPECT_EQ(deleted[0].item_count, 0);
  EXPECT_EQ(deleted[0].deleted_at.timeSpec(), Qt::LocalTime);
  // Allows ten minutes (600,000 ms) either way. A time in seconds read as milliseconds would land
  // in January 1970 and fail.
  EXPECT_LT(std::llabs(deleted[0].deleted_at.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()), 600'000);

  // Restoring takes the id of the deleted entry and answers with the vault's id, which is the one
  // it had before.
  const auto restored = value_of(service_.restore_deleted_vault(deleted[0].id));
  EXPECT_EQ(restored, id);
  // Chosen again so that the second deletion does not depend on which vault is active after the
  // restore.
  value_of(service_.set_active_vault(first));
  value_of(service_.delete_vault(id));
  deleted = value_of(service_.list_deleted_vaults());
  ASSERT_EQ(deleted.size(), 1u);
  value_of(service_.purge_deleted_vault(deleted[0].id));
  EXPECT_TRUE(value_of(service_.list_deleted_vaults()).empty());

  // A core failure passes on as its text form.
  auto missing = result_of(service_.vault_item_count("v_00000000000000000000000000000000"));
  ASSERT_FALSE(missing.has_value());
  // With position 0, rfind looks only at the start of the text, so this checks the prefix.
  EXPECT_EQ(missing.error().message.rfind("FfiError.", 0), 0u) << missing.error().message;
}

TEST_F(VaultInfoCore, TheHintAndTheRecoveryKeyKeepTheirArgumentOrder) {
  value_of(service_.set_master_password_hint(std::string("the horse")));
  EXPECT_EQ(value_of(service_.master_password_hint()), "the horse");
  value_of(service_.set_master_password_hint(std::nullopt));
  // Index 1 is the second call; index 0 was the one that set the hint.
  EXPECT_EQ(std::get<0>(fake_.script.set_master_password_hint.calls().at(1)), std::nullopt);  // sent absent
  // A cleared hint comes back as no value, not as an empty string.
  EXPECT_EQ(value_of(service_.master_password_hint()), std::nullopt);

  const auto recovery = value_of(service_.setup_recovery_key());
  ASSERT_FALSE(recovery.empty());
  value_of(service_.reset_master_password_with_recovery_key(SecretString("a new master password"), recovery));
  const auto& reset = fake_.script.reset_master_password_with_recovery_key.calls().at(0);
  // The service takes the new password before the recovery key and the bridge takes them the other
  // way round, so both positions are checked.
  EXPECT_EQ(std::get<0>(reset), recovery);
  EXPECT_EQ(std::get<1>(reset).view(), "a new master password");
  EXPECT_TRUE(value_of(service_.account_fingerprint()).has_value());
}

// The first half shows the order of the steps after a successful reset. The second shows that the
// reset comes before them, since its failure leaves no step run.
TEST_F(VaultInfoCore, EraseResetsTheCoreThenForgetsTheLocalSecretsInOrder) {
  value_of(service_.erase_local_data());
  EXPECT_EQ(steps_, (std::vector<std::string>{"biometric key", "relay keys"}));
  auto exists = std::make_shared<std::optional<bool>>();
  // A failed query counts as "exists", so an error cannot pass for an erased account.
  api_.account_exists().then(nullptr, [exists](bridge::Future<bool>::Result r) { *exists = r.value_or(true); });
  bridge::testing::process_events_until([&] { return exists->has_value(); });
  EXPECT_EQ(*exists, false);

  // Emptied so that the last check sees only the steps of the second run.
  steps_.clear();
  // Replaces the forwarding for this call, so the failure comes from the fake and the real core is
  // not asked.
  fake_.script.reset_local_data.fails(bridge::CallError::ffi(bridge::FfiError_Io{"busy"}));
  auto failed = result_of(service_.erase_local_data());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "FfiError.io(field0: busy)");
  EXPECT_TRUE(steps_.empty());
}

TEST_F(VaultInfoCore, AnErasedAccountLeavesNoBiometricKeyNorRelayKeys) {
  core::MemoryCredentialStore store;
  // Three entries are stored, but the erase is expected to remove only two; the relay device key
  // is checked at the end to be still there.
  for (const auto& name :
       {std::string(core::relay_device_key_entry), core::relay_auth_key_entry(), core::account_token_entry()})
    value_of(store.write(name, SecretString("stored")));
  platform::desktop::ChannelHub hub;
  std::vector<QString> host_calls;
  // Plays the host's side of the channel: it notes the method and the key name, and answers with
  // an empty value, which counts as success.
  hub.set_handler(platform::desktop::ChannelEnd::host, "cn.tamsell.orbalen.bio_keychain",
                  [&](const QString& method, const QVariant& arguments) -> platform::desktop::ChannelReply {
                    host_calls.push_back(method + ":" + arguments.toMap().value("name").toString());
                    return QVariant();
                  });
  apps::orbalen::services::FfiBiometricService biometric(fake_, hub, nullptr);
  // Uses the application's own erase steps instead of the fixture's recording ones. The reset
  // itself still goes through fake_ to the real core.
  FfiVaultInfoService service(fake_, apps::orbalen::services::erased_account_steps(biometric, store));
  value_of(service.erase_local_data());
  // Comparing the whole list also shows that the host got no other call than this one deletion.
  EXPECT_EQ(host_calls, (std::vector<QString>{"delete:" + QString::fromStdString(core::wrapper_key_name())}));
  EXPECT_EQ(value_of(store.read(core::relay_auth_key_entry())), std::nullopt);
  EXPECT_EQ(value_of(store.read(core::account_token_entry())), std::nullopt);
  EXPECT_EQ(value_of(store.read(std::string(core::relay_device_key_entry))), SecretString("stored"));
}

TEST(VaultInfoMapping, ADeletionAtEpochZeroIsShownInLocalTime) {
  bridge::testing::ensure_application();
  const char* old_tz = std::getenv("TZ");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::optional<std::string> saved = old_tz ? std::optional<std::string>(old_tz) : std::nullopt;
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  bridge::FakeZelviBridgeApi fake;
  // Time 0 must count as a real date, not as a missing one. The count is the largest 32-bit
  // unsigned value, which would turn into -1 if it were narrowed to a signed 32-bit integer.
  fake.script.list_deleted_vaults.returns(std::vector<bridge::DeletedVault>{{"d_1", "Old", 0, 4294967295u}});
  FfiVaultInfoService service(fake);
  const auto entries = value_of(service.list_deleted_vaults());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, "d_1");
  EXPECT_EQ(entries[0].item_count, 4294967295);
  EXPECT_EQ(entries[0].deleted_at.date(), QDate(1970, 1, 1));
  // Midnight UTC is 08:00 in Shanghai, eight hours ahead, so a time left in UTC would show 00:00
  // and fail.
  EXPECT_EQ(entries[0].deleted_at.time(), QTime(8, 0));
  // Puts the time zone back for the tests that follow. A variable that was not set before is
  // removed, since an empty TZ is not the same as none.
  if (saved)
    ::setenv("TZ", saved->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace vault_info_core_test
