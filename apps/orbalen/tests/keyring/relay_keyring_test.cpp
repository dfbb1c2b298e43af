// The relay's keys and the account token in a real Secret Service
// (gnome-keyring on a private session bus, see scripts/testing/with-keyring),
// checked with secret-tool: a remembered key is there for the next start,
// and an erased account leaves none of its own (the device key, one per
// computer, stays).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app_core/services/session_credential_store.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/services/ffi_biometric_service.hpp"
#include "apps/orbalen/services/ffi_vault_info_service.hpp"
#include "apps/orbalen/services/relay_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "base/tests/scoped_env.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/process_run.hpp"

namespace apps::orbalen::services {
namespace relay_keyring_test {

namespace core = app_core::services;
using base::SecretString;

// Runs the event loop until the task answers or 30 seconds have passed, so a test can use an
// asynchronous result in line. A timeout comes back as a ServiceError, just as a failed service
// call does, so has_value() is false in both cases.
template <class T>
std::expected<T, core::ServiceError> settled(core::Task<T> task) {
  // The slot is shared with the callback because a task may still answer after the timeout, when
  // this frame is gone. The optional says whether an answer came, and the expected inside it is
  // that answer.
  auto slot = std::make_shared<std::optional<std::expected<T, core::ServiceError>>>();
  task.then(nullptr, [slot](std::expected<T, core::ServiceError> r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(30));
  if (!slot->has_value()) return std::unexpected(core::ServiceError{"timed out"});
  return std::move(**slot);
}

std::string secret_tool(const std::vector<std::string>& args) {
  // Only a failure to run the tool is reported here. Its exit status is not looked at, so callers
  // judge by the text.
  auto ran = platform::process::run_to_end({.program = "secret-tool", .args = args, .input = std::nullopt});
  if (!ran) ADD_FAILURE() << "secret-tool did not run: " << ran.error().message;
  // Both streams are joined, so a search finds its text on either one. An exact comparison, as
  // with the lookup below, therefore also fails when anything is written to the error stream.
  return ran ? ran->out + ran->err : std::string();
}

// The entries secret-tool finds under the program's attribute.
std::set<std::string> keyring_entries() {
  const std::string text = secret_tool({"search", "--all", "application", "orbalen"});
  std::set<std::string> entries;
  const std::string marker = "attribute.entry = ";
  // A line "attribute.entry = x" yields "x". On a last line without a newline, find gives npos and
  // substr stops at the end of the text.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const auto start = at + marker.size();
    entries.insert(text.substr(start, text.find('\n', start) - start));
  }
  return entries;
}

TEST(RelayKeyring, ARememberedKeyOutlivesTheStoreAndAnErasedAccountLeavesOnlyTheDeviceKey) {
  bridge::testing::ensure_application();
  base::testing::ScopedEnv data_dir("ORBALEN_DATA_DIR", "/tmp/orbalen keyring");
  // The slash and the space of the data directory both show up as underscores in the entry names.
  // The variable is set first because the expected names follow from it.
  const std::string auth_entry = "orbalen.relay_auth_key._tmp_orbalen_keyring";
  const std::string token_entry = "orbalen.account_token._tmp_orbalen_keyring";
  ASSERT_EQ(core::relay_auth_key_entry(), auth_entry);
  ASSERT_EQ(core::account_token_entry(), token_entry);

  bridge::FakeZelviBridgeApi api;
  api.script.relay_auth_key.returns(SecretString("auth-key"));
  api.script.reset_local_data.returns();
  {
    // The block ends the life of the store and the relay, so what is read afterwards can only come
    // from the keyring.
    auto store = core::make_session_credential_store();
    app_core::state::Scope scope;
    auto timers = app_core::time::make_system_timers();
    app_core::net::CurlHttpsClient http;
    RelayService relay(RelayDependencies{api, http, *store, scope, *timers, "https://relay.invalid/api", "1.4.0",
                                         [] { return false; }});
    // No account token yet: registering stops before the network.
    ASSERT_TRUE(settled(relay.remember_auth_key()).has_value());
  }
  // The whole set is compared, so the keyring must hold no entries of the program when the test
  // starts.
  EXPECT_EQ(keyring_entries(), std::set<std::string>{auth_entry});
  EXPECT_EQ(secret_tool({"lookup", "application", "orbalen", "entry", auth_entry}), "auth-key");

  // The next start of the program reads what the last one stored.
  auto store = core::make_session_credential_store();
  EXPECT_EQ(settled(store->read(auth_entry)).value(), SecretString("auth-key"));
  // The token and the device key are written by hand, so that the erasure has one more entry to
  // remove and one to spare.
  ASSERT_TRUE(settled(store->write(token_entry, SecretString("bearer"))).has_value());
  ASSERT_TRUE(settled(store->write(std::string(core::relay_device_key_entry), SecretString("device"))).has_value());
  EXPECT_EQ(keyring_entries(), (std::set<std::string>{auth_entry, token_entry, "orbalen.relay_device_key"}));

  platform::desktop::ChannelHub hub;
  std::vector<QString> keychain_calls;
  // The test plays the host's end of the channel: it records each method by name and answers with
  // an empty value.
  hub.set_handler(platform::desktop::ChannelEnd::host, "cn.tamsell.orbalen.bio_keychain",
                  [&](const QString& method, const QVariant&) -> platform::desktop::ChannelReply {
                    keychain_calls.push_back(method);
                    return QVariant();
                  });
  FfiBiometricService biometric(api, hub, nullptr);
  FfiVaultInfoService registry(api, erased_account_steps(biometric, *store));
  ASSERT_TRUE(settled(registry.erase_local_data()).has_value());
  // Comparing the whole list also shows that the keychain was asked once and for nothing else.
  EXPECT_EQ(keychain_calls, std::vector<QString>{"delete"});
  EXPECT_EQ(keyring_entries(), std::set<std::string>{"orbalen.relay_device_key"});
}

}  // namespace relay_keyring_test
}  // namespace apps::orbalen::services
