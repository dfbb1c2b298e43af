// The sync configuration functions from the UI: the generated wrappers of a
// bridge client call the test core (real dispatcher, worker pool and core
// functions) and the replies arrive on the GUI thread.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "generated/apps/orbalen/bridge/api/sync.hpp"
#include "generated/apps/orbalen/bridge/api/vault.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"

namespace sync_functions_test {

namespace bridge = apps::orbalen::bridge;
using base::SecretString;
using bridge::BridgeClient;
using bridge::CallError;
using bridge::CallErrorKind;
using bridge::Fallible;
using bridge::Future;
using safecore::bridge::Reader;
using safecore::bridge::Writer;

using test_core_client::await;
using test_core_client::ensure_application;
using test_core_client::error_text;
using test_core_client::test_core;

constexpr const char* password = "correct horse battery staple";

class SyncBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_application();
    ASSERT_NE(test_core(), nullptr) << dlerror();
    ASSERT_TRUE(data_.isValid());
    qputenv("ORBALEN_DATA_DIR", data_.path().toUtf8());
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    ASSERT_TRUE(await(bridge::api::vault::lock_vault(client_)).has_value());
    const auto seed = reinterpret_cast<decltype(&orbalen_test_seed_account)>(
        dlsym(test_core(), bridge::testing::hook_names::seed_account));
    ASSERT_EQ(seed(password), 0);
  }
  void TearDown() override {
    EXPECT_TRUE(await(bridge::api::vault::lock_vault(client_)).has_value());
    qunsetenv("ORBALEN_DATA_DIR");
  }

  // Function 34 has no UI wrapper: the call as the generated API would make it.
  Future<std::optional<std::string>> current_provider() {
    return client_.call<std::optional<std::string>>(
        34, Fallible::Yes, [](Writer& w) { w.write_presence(false); },
        [](Reader& r) -> std::optional<std::string> {
          if (!r.read_bool()) return std::nullopt;
          return r.read_text();
        });
  }

  QTemporaryDir data_;
  BridgeClient client_;
};

TEST_F(SyncBridge, ConfiguringALocalFolderNamesTheProviderUntilSyncIsTurnedOff) {
  EXPECT_EQ(error_text(bridge::api::sync::configure_local_sync(client_, "  ", std::nullopt)),
            "FfiError.invalidInput(field0: folder_path is empty)");

  ASSERT_TRUE(await(bridge::api::vault::create_vault(client_, SecretString(password))).has_value());
  const std::string folder = data_.filePath("Synced/Orbalen").toStdString();
  auto configured = await(bridge::api::sync::configure_local_sync(client_, folder, std::nullopt));
  ASSERT_TRUE(configured.has_value()) << configured.error().message();
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());

  auto provider = await(current_provider());
  ASSERT_TRUE(provider.has_value()) << provider.error().message();
  EXPECT_EQ(*provider, std::optional<std::string>("local_folder"));

  ASSERT_TRUE(await(bridge::api::sync::disable_sync(client_)).has_value());
  provider = await(current_provider());
  ASSERT_TRUE(provider.has_value());
  EXPECT_EQ(*provider, std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(data_.filePath("orbalen/default/sync.config.json")));
}

}  // namespace sync_functions_test
