// The memory side of the credential store, and the fall-back to it when
// the session bus has no Secret Service to offer.
#include <gtest/gtest.h>

#include "base/tests/log_capture.hpp"
#include "base/tests/scoped_env.hpp"
#include "platform/credential_store/secret_store.hpp"

namespace memory_store_test {

namespace store = platform::credential_store;

TEST(MemoryStore, KeepsReplacesAndForgetsByName) {
  store::MemorySecretStore memory;
  EXPECT_EQ(memory.read("orbalen.relay_device_key").value(), std::nullopt);
  ASSERT_TRUE(memory.write("orbalen.relay_device_key", base::SecretString("first")));
  ASSERT_TRUE(memory.write("orbalen.relay_device_key", base::SecretString("second")));
  ASSERT_TRUE(memory.write("orbalen.account_token", base::SecretString("token")));
  EXPECT_EQ(memory.read("orbalen.relay_device_key").value(), base::SecretString("second"));
  ASSERT_TRUE(memory.remove("orbalen.relay_device_key"));
  ASSERT_TRUE(memory.remove("orbalen.relay_device_key"));  // nothing left: still fine
  EXPECT_EQ(memory.read("orbalen.relay_device_key").value(), std::nullopt);
  EXPECT_EQ(memory.read("orbalen.account_token").value(), base::SecretString("token"));
}

TEST(MemoryStore, WithoutASecretServiceTheSessionStoreIsMemoryAndSaysWhy) {
  base::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orbalen-test-bus");
  base::testing::ScopedEnv display("DISPLAY", nullptr);
  EXPECT_FALSE(store::connect_secret_service().has_value());
  base::testing::LogCapture log;
  auto session = store::open_session_store();
  ASSERT_NE(session, nullptr);
  EXPECT_NE(dynamic_cast<store::MemorySecretStore*>(session.get()), nullptr);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[Orbalen] credential store: no Secret Service")) << lines[0];
  ASSERT_TRUE(session->write("orbalen.account_token", base::SecretString("kept")));
  EXPECT_EQ(session->read("orbalen.account_token").value(), base::SecretString("kept"));
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace memory_store_test
