// A real WebDAV server (Apache mod_dav, nginx) stopped while a computer
// joins or syncs: the call ends soon after, saying by its kind that the sync
// location cannot be reached, and keeps what arrived before. Each item left
// would otherwise wait out the store's tries (about a second each, twice),
// so a bound far below that total tells the two apart on a busy machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/time.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"
#include "sync_core/engine/progress.hpp"

namespace sync_server_gone_test {

namespace sync = safecore::api::sync;
using dav_servers::DavKind;
using sync_device_support::Device;
using sync_join_support::FreshComputer;

constexpr int item_count = 150;
// Far below the tries the items left would wait out (well over a minute).
constexpr std::chrono::seconds soon_after_the_stop{20};
// The pause a user's store waits before trying a failed request again (the
// test devices otherwise wait next to nothing).
constexpr std::chrono::milliseconds users_retry_pause{150};

void configure(Device& device, const std::string& url) {
  auto configured = sync::configure_webdav(
      device.state(),
      {url, std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), std::nullopt}, {});
  ASSERT_TRUE(configured) << configured.error().describe();
}

void sync_now(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
}

std::chrono::nanoseconds since_boot() { return base::system_clock().boot_now().since_boot; }

// Stops the server from its own thread once the running round has this many
// downloads in, and notes when.
class StopMidRound {
 public:
  StopMidRound(std::optional<dav_servers::DavServer>& server, std::uint64_t after)
      : thread_([this, &server, after](std::stop_token stop) {
          const auto give_up = since_boot() + std::chrono::minutes(3);
          while (!stop.stop_requested() && since_boot() < give_up) {
            const auto progress = sync_core::engine::progress_snapshot();
            if (progress.total >= after && progress.done >= after) {
              server.reset();
              stopped_at_.store(since_boot().count());
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~StopMidRound() { thread_.request_stop(); }
  StopMidRound(const StopMidRound&) = delete;
  StopMidRound& operator=(const StopMidRound&) = delete;

  // Waits for the thread; the moment the server stopped, if it did.
  std::optional<std::chrono::nanoseconds> stopped_at() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    const auto at = stopped_at_.load();
    return at > 0 ? std::optional(std::chrono::nanoseconds(at)) : std::nullopt;
  }

 private:
  std::atomic<std::int64_t> stopped_at_{0};
  std::jthread thread_;
};

class ServerGoneServers : public ::testing::TestWithParam<DavKind> {
 protected:
  void SetUp() override {
    dav.emplace(GetParam(), remote.path());
    if (const auto missing = dav->missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav->running()) << dav->log();
    url = dav->origin() + "/vaults";
    configure(a, url);
    for (int i = 0; i < item_count; ++i) a.create("Item " + std::to_string(i));
    sync_now(a);
  }

  sync::JoinRequest join_request() const {
    sync::WireJoinArguments wire;
    wire.provider = "webdav";
    wire.webdav_url = url;
    wire.webdav_username = std::string(dav_servers::user);
    sync::SyncSecrets secrets;
    secrets.webdav_password = base::SecretString(std::string(dav_servers::password));
    auto made = sync::join_request_from_wire(std::move(wire), std::move(secrets),
                                             base::SecretString(safecore::test::test_password), {}, {});
    EXPECT_TRUE(made);
    return std::move(*made);
  }

  base::testing::TempDir remote{"orbalen-server-gone"};
  std::optional<dav_servers::DavServer> dav;
  std::string url;
  safecore::test::TestAccount account = safecore::test::shared_account();
  Device a{account};
};

TEST_P(ServerGoneServers, AJoinWhoseServerStopsEndsSoonSayingTheLocationCannotBeReached) {
  FreshComputer fresh;
  fresh.state().set_store_retry_first_pause(users_retry_pause);
  StopMidRound stop(dav, 20);
  auto joined = fresh.join(join_request());
  const auto ended = since_boot();
  const auto stopped = stop.stopped_at();
  ASSERT_TRUE(stopped) << "the join ended before the server was stopped";
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_LT(ended - *stopped, soon_after_the_stop);
  EXPECT_FALSE(joined->complete);
  EXPECT_TRUE(joined->store_unreachable);
  // What arrived stays: the join signed in with those items and names the rest.
  EXPECT_GT(joined->items_pending, 0u);
  const auto seen = sync_join_support::active_vault_items(fresh.state());
  EXPECT_GE(seen.size(), 20u);
  EXPECT_EQ(seen.size() + joined->items_pending, static_cast<std::size_t>(item_count));
}

TEST_P(ServerGoneServers, ARoundWhoseServerStopsEndsSoonWithTheUnreachableKind) {
  Device b{a, account};
  configure(b, url);
  sync_now(b);
  for (int i = 0; i < item_count; ++i) b.create("More " + std::to_string(i));
  // B has nothing to fetch and A has everything to: A's round is cut in its downloads.
  sync_now(b);
  a.state().set_store_retry_first_pause(users_retry_pause);
  StopMidRound stop(dav, 20);
  auto synced = sync::sync_now_with_decisions(a.state(), std::nullopt, {});
  const auto ended = since_boot();
  const auto stopped = stop.stopped_at();
  ASSERT_TRUE(stopped) << "the round ended before the server was stopped";
  EXPECT_LT(ended - *stopped, soon_after_the_stop);
  ASSERT_FALSE(synced) << "the round succeeded with its server stopped";
  ASSERT_NE(synced.error().ffi_error(), nullptr) << synced.error().describe();
  EXPECT_TRUE(synced.error().ffi_error()->is<safecore::FfiError::Unavailable>()) << synced.error().describe();
}

TEST_P(ServerGoneServers, ARoundWhoseServerStopsWhileUploadingEndsSoonWithTheUnreachableKind) {
  for (int i = 0; i < item_count; ++i) a.create("New " + std::to_string(i));
  a.state().set_store_retry_first_pause(users_retry_pause);
  StopMidRound stop(dav, 20);
  auto synced = sync::sync_now_with_decisions(a.state(), std::nullopt, {});
  const auto ended = since_boot();
  const auto stopped = stop.stopped_at();
  ASSERT_TRUE(stopped) << "the round ended before the server was stopped";
  EXPECT_LT(ended - *stopped, soon_after_the_stop);
  ASSERT_FALSE(synced) << "the round succeeded with its server stopped";
  ASSERT_NE(synced.error().ffi_error(), nullptr) << synced.error().describe();
  EXPECT_TRUE(synced.error().ffi_error()->is<safecore::FfiError::Unavailable>()) << synced.error().describe();
  EXPECT_EQ(a.item_count(), static_cast<std::size_t>(2 * item_count));
}

INSTANTIATE_TEST_SUITE_P(Real, ServerGoneServers, ::testing::Values(DavKind::apache_finite, DavKind::nginx),
                         [](const auto& param_info) { return std::string(dav_servers::name_of(param_info.param)); });

}  // namespace sync_server_gone_test
