// The main window's start-up against the vault test core in a temporary
// data folder, every core call going through a recording wrapper: the
// calls in their order, the stored vault id rewritten when the core does
// not know it, failing detections and a failing pipe server that do not
// stop it, a core that cannot be bound or does not answer ending it with
// no window, and the first launch time noted once.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/main/main_entry.hpp"
#include "apps/orbalen/main/start_up.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen {
namespace start_up_core_test {

namespace core = app_core::services;
using base::SecretString;

// Runs the start-up task with parts that the fixture supplies and checks what it returns, what it
// called and what it stored. Core calls enter a scripted fake, which notes the name and passes the
// call to the real api, unless a test makes that function fail. Preferences, virtual timers, clock
// and call record belong to the fixture, so a second run in one test sees what the first left
// behind. A test that needs a vault, an account or a stored id must put it there before it calls
// run().
constexpr const char* password = "correct horse battery staple";

using test_core_client::test_core;

using apps::orbalen::bridge::testing::ensure_widget_application;

using bridge::testing::wait_core;

class StartUpCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_widget_application();
    ASSERT_NE(test_core(), nullptr) << dlerror();
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    // Start-up is to meet a locked core, whatever session an earlier suite left open.
    wait_core(api_.lock_vault());
// Makes one answer per function: #name turns the function's name into the recorded text, and the
// same arguments go on to the real api. The name is recorded before the call, so a call that the
// core refuses is in the list too.
#define START_UP_FORWARD(name)                           \
  fake_.script.name.answer([this](const auto&... args) { \
    calls_.push_back(#name);                             \
    return api_.name(args...);                           \
  })
    START_UP_FORWARD(ping);
    START_UP_FORWARD(start_native_socket);
    START_UP_FORWARD(set_active_vault);
    START_UP_FORWARD(account_exists);
#undef START_UP_FORWARD
    // Written out rather than forwarded by the macro because it also takes a snapshot: the vault
    // id stored at the moment of the detection, which shows whether a rewrite came before it.
    fake_.script.any_vault_exists.answer([this] {
      calls_.push_back("any_vault_exists");
      stored_at_detection_ = preferences_file_value();
      return api_.any_vault_exists();
    });
  }
  // The core is the process's own: its socket server, which the start-up
  // starts, would keep serving from this test's runtime folder to the
  // suites after it.
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the client is still bound and both
    // environment variables are still set for these two calls.
    wait_core(api_.lock_vault());
    wait_core(api_.stop_native_socket());
  }

  // Empty while no preferences have been opened, and also when the key has no value.
  std::optional<std::string> preferences_file_value() const {
    return store_ ? store_->get_string("pref.active_vault_id") : std::nullopt;
  }

  StartUpParts parts(std::function<std::expected<void, std::string>()> init = {}) {
    // An empty function means that the binding succeeds; SetUp has already bound client_, so
    // nothing is left to do here.
    if (!init) init = [] { return std::expected<void, std::string>(); };
    return StartUpParts{
        .api = fake_,
        .timers = timers_,
        .init_bridge = std::move(init),
        .open_preferences =
            [this] {
              // Opened on first use and then reused. A test can thus fill store_ before the run, a
              // second run sees the first one's values, and a store_ that is still null shows that
              // start-up ended before it asked for preferences.
              if (!store_) store_ = core::PreferencesStore::open(data_ / "config" / "preferences.json");
              return store_;
            },
        .trust_roots = [this] { calls_.insert(calls_.begin(), "trust_roots"); },
        .install_error_hooks = [this](std::shared_ptr<CrashReportService>) { calls_.push_back("error_hooks"); },
    };
  }

  // Turns the asynchronous start-up into a plain call by running the event loop until the result
  // is there. A run that gives none within the minute comes back as an error with its own message,
  // so the callers' has_value() checks cover that case as well.
  StartUpTask::Result run(StartUpParts parts) {
    std::optional<StartUpTask::Result> outcome;
    run_start_up(std::move(parts)).then(nullptr, [&](StartUpTask::Result r) { outcome.emplace(std::move(r)); });
    bridge::testing::process_events_until([&] { return outcome.has_value(); }, std::chrono::seconds(60));
    if (!outcome) return std::unexpected(StartUpError{"no result in time"});
    return std::move(*outcome);
  }

  // Leaves the vault locked at the end, so the tests show that start-up finds a vault and an
  // account without an open session.
  void seed_account_and_vault() {
    using Seed = decltype(&orbalen_test_seed_account);
    auto seed = reinterpret_cast<Seed>(dlsym(test_core(), bridge::testing::hook_names::seed_account));
    ASSERT_EQ(seed(password), 0);
    wait_core(api_.create_vault(SecretString(password)));
    wait_core(api_.lock_vault());
  }

  // The order of the members matters: the two variables are built from this folder, the timers
  // from the clock and the api from the client. Destruction goes the other way round, so the
  // folder is the last of them to go.
  base::testing::TempDir data_{"orbalen-start-up"};
  base::testing::ScopedEnv data_dir_{"ORBALEN_DATA_DIR", (data_ / "data").c_str()};
  base::testing::ScopedEnv runtime_dir_{"XDG_RUNTIME_DIR", data_.path().c_str()};
  // A fixed time in milliseconds, so the first launch time can be compared with an exact number.
  base::testing::TestClock clock_{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  app_core::time::testing::VirtualTimers timers_{clock_};
  bridge::BridgeClient client_;
  bridge::ZelviBridgeApiImpl api_{client_};
  bridge::FakeZelviBridgeApi fake_;
  std::shared_ptr<core::PreferencesStore> store_;
  std::vector<std::string> calls_;
  std::optional<std::string> stored_at_detection_;
};

TEST_F(StartUpCore, AnEmptyDataFolderGivesTheCoreCallsInOrderAndNoVaultOrAccount) {
  auto facts = run(parts());
  ASSERT_TRUE(facts.has_value()) << facts.error().message;
  // An empty folder may refuse even "default"; start-up goes on all the same.
  const auto selections = fake_.script.set_active_vault.calls().size();
  // Builds the list around the number of selections seen. With one selection it reads trust_roots,
  // ping, start_native_socket, error_hooks, set_active_vault, any_vault_exists, account_exists;
  // with two, set_active_vault stands there twice in a row, and the detections still come last.
  std::vector<std::string> expected{"trust_roots", "ping", "start_native_socket", "error_hooks"};
  expected.insert(expected.end(), selections, "set_active_vault");
  expected.insert(expected.end(), {"any_vault_exists", "account_exists"});
  EXPECT_EQ(calls_, expected);
  ASSERT_GE(selections, 1u);
  for (const auto& call : fake_.script.set_active_vault.calls()) EXPECT_EQ(std::get<0>(call), "default");
  EXPECT_FALSE(facts->has_vault);
  EXPECT_FALSE(facts->has_account);
  EXPECT_EQ(facts->crash_reports->app_version(), package_version());
  EXPECT_FALSE(facts->crash_reports->app_version().empty());
  // The first launch is noted once; a later start keeps it.
  EXPECT_EQ(facts->preferences->first_launch_at(), 1'700'000'000'000);
  // Start-up itself flushes no crash reports; the flush waits on a timer, which the virtual timers
  // bring due without real waiting.
  EXPECT_EQ(facts->crash_reports->flushes(), 0);
  timers_.advance(std::chrono::seconds(8));
  EXPECT_EQ(facts->crash_reports->flushes(), 1);
  // Puts the clock 3'600'000 ms further on, so a first launch time written again by the second run
  // would differ from the stored one.
  clock_.advance(std::chrono::hours(1));
  auto again = run(parts());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->preferences->first_launch_at(), 1'700'000'000'000);
}

TEST_F(StartUpCore, AVaultAndAnAccountAreFoundAndAnUnknownStoredVaultBecomesDefaultBeforeTheBindings) {
  seed_account_and_vault();
  // Opened at the same path that parts() uses and kept in store_, so start-up reads the id written
  // on the next line.
  store_ = core::PreferencesStore::open(data_ / "config" / "preferences.json");
  (void)core::PreferencesService(store_).set_active_vault_id("v_00000000000000000000000000000000");
  auto facts = run(parts());
  ASSERT_TRUE(facts.has_value()) << facts.error().message;
  EXPECT_TRUE(facts->has_vault);
  EXPECT_TRUE(facts->has_account);
  const auto& selected = fake_.script.set_active_vault.calls();
  // Two selections: the stored id, which the core does not know, and then the fallback to
  // "default".
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(std::get<0>(selected[0]), "v_00000000000000000000000000000000");
  EXPECT_EQ(std::get<0>(selected[1]), "default");
  // The snapshot from any_vault_exists: the preferences already held "default" when the detection
  // was asked, not just at the end of start-up.
  EXPECT_EQ(stored_at_detection_, std::optional<std::string>("default"));
  EXPECT_EQ(facts->preferences->active_vault_id(), "default");
}

TEST_F(StartUpCore, FailingDetectionsCountAsFalseAndAFailedPipeServerIsLogged) {
  seed_account_and_vault();
  // The vault and the account do exist here, so a false for either can come only from the failing
  // call.
  const auto broken = bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_Io{"disk gone"}));
  fake_.script.any_vault_exists.fails(broken);
  fake_.script.account_exists.fails(broken);
  fake_.script.start_native_socket.fails(broken);
  ::testing::internal::CaptureStderr();
  auto facts = run(parts());
  // Ends the capture before the first assertion, so a failing one does not leave stderr
  // redirected.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(facts.has_value()) << facts.error().message;
  EXPECT_FALSE(facts->has_vault);
  EXPECT_FALSE(facts->has_account);
  // The logged text is the error's own form: an Io error with "disk gone" reads
  // "FfiError.io(field0: disk gone)".
  EXPECT_NE(log.find("[Orbalen] boot-time native socket start failed: FfiError.io(field0: disk gone)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[Orbalen] _detectExistingVault failed: FfiError.io(field0: disk gone)"), std::string::npos);
  EXPECT_NE(log.find("[Orbalen] _detectExistingAccount failed: FfiError.io(field0: disk gone)"), std::string::npos);
  EXPECT_NE(log.find("[Orbalen] FFI ping: "), std::string::npos);
}

TEST_F(StartUpCore, ACoreThatCannotBeBoundOrDoesNotAnswerEndsStartUp) {
  auto unbound = run(parts([] { return std::expected<void, std::string>(std::unexpected("library not loaded")); }));
  ASSERT_FALSE(unbound.has_value());
  EXPECT_EQ(unbound.error().message, "library not loaded");
  // Shows two things at once: the trust roots are set before the binding is tried, and no core
  // call follows a failed binding.
  EXPECT_EQ(calls_, (std::vector<std::string>{"trust_roots"}));

  // The record grows across runs, so the first run's entry is dropped before the second.
  calls_.clear();
  fake_.script.ping.fails(bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_Internal{"no answer"})));
  auto silent = run(parts());
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().message, "FfiError.internal(field0: no answer)");
  EXPECT_TRUE(fake_.script.start_native_socket.calls().empty());
  EXPECT_EQ(store_, nullptr);  // nothing after the ping

  // The desktop entry then gives no window: here the core library it
  // binds by name is not loaded.
  platform::desktop::ChannelHub hub;
  QMainWindow window;
  ::testing::internal::CaptureStderr();
  // Unlike run(), this goes through the real entry with its own parts; it returns null and leaves
  // the reason in the log.
  EXPECT_EQ(apps::orbalen::main(hub, {}, window), nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[Orbalen] start-up failed: "), std::string::npos) << log;
}

}  // namespace start_up_core_test
}  // namespace apps::orbalen
