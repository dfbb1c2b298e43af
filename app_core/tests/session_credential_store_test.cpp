// The desktop program's credential store: its calls served off the GUI
// thread, one at a time in the order they were made (a remove made after
// a write is never overtaken), completed on the GUI thread, with the
// store's errors passed on.
#include "app_core/services/session_credential_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"

namespace session_credential_store_test {

namespace core = app_core::services;
namespace secret_store = platform::credential_store;

// Memory that takes its time over writes and records where it was called.
class SlowStore final : public secret_store::SecretStore {
 public:
  struct Log {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    std::atomic<int> opened = 0;
  };
  explicit SlowStore(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  secret_store::StoreResult<std::optional<base::SecretString>> read(std::string_view name) override {
    note("read " + std::string(name));
    if (name == "broken") return std::unexpected(secret_store::StoreError{"credential store read failed: locked"});
    return memory_.read(name);
  }
  secret_store::StoreResult<void> write(std::string_view name, const base::SecretString& value) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    note("write " + std::string(name));
    return memory_.write(name, value);
  }
  secret_store::StoreResult<void> remove(std::string_view name) override {
    note("remove " + std::string(name));
    return memory_.remove(name);
  }

 private:
  void note(std::string call) {
    std::lock_guard lock(log_->mutex);
    log_->calls.push_back(std::move(call));
    log_->threads.push_back(std::this_thread::get_id());
  }
  std::shared_ptr<Log> log_;
  secret_store::MemorySecretStore memory_;
};

core::WorkerCredentialStore::Opener slow_store(const std::shared_ptr<SlowStore::Log>& log) {
  return [log] {
    ++log->opened;
    return std::make_unique<SlowStore>(log);
  };
}

TEST(SessionCredentialStore, CallsRunInOrderOffTheGuiThreadAndCompleteOnIt) {
  app_core::testing::ensure_application();
  auto log = std::make_shared<SlowStore::Log>();
  core::WorkerCredentialStore store(slow_store(log));
  auto written = store.write("orbalen.relay_auth_key", base::SecretString("auth-key"));
  auto removed = store.remove("orbalen.relay_auth_key");
  auto read = store.read("orbalen.relay_auth_key");
  std::thread::id completed_on;
  auto observed = read.then(nullptr, [&completed_on](core::Task<std::optional<base::SecretString>>::Result result) {
    completed_on = std::this_thread::get_id();
    return result;
  });
  const auto after_remove = app_core::testing::wait_for(observed);
  ASSERT_TRUE(after_remove.has_value());
  ASSERT_TRUE(after_remove->has_value());
  EXPECT_EQ(**after_remove, std::nullopt);
  EXPECT_TRUE(app_core::testing::wait_for(written).value().has_value());
  EXPECT_TRUE(app_core::testing::wait_for(removed).value().has_value());
  EXPECT_EQ(completed_on, std::this_thread::get_id());

  const auto rewritten = app_core::testing::wait_for(store.write("orbalen.account_token", base::SecretString("t")));
  ASSERT_TRUE(rewritten && rewritten->has_value());
  EXPECT_EQ(app_core::testing::wait_for(store.read("orbalen.account_token")).value().value(), base::SecretString("t"));

  std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"write orbalen.relay_auth_key", "remove orbalen.relay_auth_key",
                                                  "read orbalen.relay_auth_key", "write orbalen.account_token",
                                                  "read orbalen.account_token"}));
  for (const auto& thread : log->threads) EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(log->opened.load(), 1);
}

TEST(SessionCredentialStore, AStoreErrorFailsTheCallAndTheStoreGoesOn) {
  app_core::testing::ensure_application();
  auto log = std::make_shared<SlowStore::Log>();
  core::WorkerCredentialStore store(slow_store(log));
  const auto failed = app_core::testing::wait_for(store.read("broken"));
  ASSERT_TRUE(failed.has_value());
  ASSERT_FALSE(failed->has_value());
  EXPECT_EQ(failed->error().message, "credential store read failed: locked");
  EXPECT_TRUE(app_core::testing::wait_for(store.remove("absent")).value().has_value());
}

TEST(SessionCredentialStore, CallsMadeBeforeTheEndAreStillServed) {
  app_core::testing::ensure_application();
  auto log = std::make_shared<SlowStore::Log>();
  {
    core::WorkerCredentialStore store(slow_store(log));
    (void)store.write("a", base::SecretString("1"));
    (void)store.write("b", base::SecretString("2"));
  }
  std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"write a", "write b"}));
}

}  // namespace session_credential_store_test
