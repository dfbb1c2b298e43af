// Sync against `rclone serve webdav` when the store itself is the problem:
// a sync manifest cut to nothing by an interrupted upload, and a computer
// whose clock is hours off the server's. Each is told by its kind, up to
// the status the sync page reads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"
#include "safecore/webdav/webdav_store.hpp"
#include "sync_core/health.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace sync_store_problems_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using sync_device_support::Device;

// The device's clock at the real time moved by `off`: the server's Date is real.
void set_clock(Device& device, std::chrono::nanoseconds off) {
  const auto now = base::system_clock().wall_now().time_since_epoch();
  const auto device_now = device.clock().wall_now().time_since_epoch();
  device.clock().advance_wall(std::chrono::duration_cast<std::chrono::nanoseconds>(now - device_now) + off);
}

class StoreProblemsRclone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = dav.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav.running()) << dav.log();
  }

  std::string url() const { return dav.origin() + "/vaults"; }

  void configure(Device& device) { configure(device, url()); }
  void configure(Device& device, const std::string& location) {
    auto configured = sync::configure_webdav(device.state(),
                                             {location, std::string(dav_servers::user),
                                              base::SecretString(std::string(dav_servers::password)), std::nullopt},
                                             {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }

  safecore::CoreResult<safecore::api::sync::SyncLogDto> sync_now(Device& device) {
    return sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  }

  // What an upload cut off before its first byte leaves: the manifest
  // replaced by an empty file, through the server.
  void empty_manifest(Device& device) const {
    auto store = safecore::webdav::WebDavStore::create(
        {url(), std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), "", {}});
    ASSERT_TRUE(store) << store.error().display();
    auto put = (*store)->put(sync_core::manifest::remote_manifest_path(device.vault_uuid()), {});
    ASSERT_TRUE(put) << put.error().display();
  }

  fs::path manifest_on_server(Device& device) const {
    return remote.path() / "served" / "vaults" / sync_core::manifest::remote_manifest_path(device.vault_uuid());
  }

  sync::JoinRequest join_request() const {
    sync::WireJoinArguments wire;
    wire.provider = "webdav";
    wire.webdav_url = url();
    wire.webdav_username = std::string(dav_servers::user);
    sync::SyncSecrets secrets;
    secrets.webdav_password = base::SecretString(std::string(dav_servers::password));
    auto made = sync::join_request_from_wire(std::move(wire), std::move(secrets),
                                             base::SecretString(safecore::test::test_password), {}, {});
    EXPECT_TRUE(made);
    return std::move(*made);
  }

  base::testing::TempDir remote{"orbalen-store-problems"};
  dav_servers::DavServer dav{dav_servers::DavKind::rclone, remote.path()};
  safecore::test::TestAccount account = safecore::test::shared_account();
};

// An upload cut short left the store's manifest empty. Every round (and a
// join) refuses to publish over it, and says which file it is by the error's
// kind, which the sync status keeps; the computer's own items are untouched.
TEST_F(StoreProblemsRclone, AnEmptyStoreManifestIsNamedAndNeverPublishedOver) {
  Device a(account);
  configure(a);
  const std::string mail = a.create("Mail");
  auto first = sync_now(a);
  ASSERT_TRUE(first) << first.error().describe();
  const fs::path manifest = manifest_on_server(a);
  ASSERT_TRUE(fs::exists(manifest)) << manifest;
  empty_manifest(a);
  ASSERT_EQ(fs::file_size(manifest), 0u);

  a.edit(mail, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Mail, edited"); });
  auto round = sync_now(a);
  ASSERT_FALSE(round);
  const auto* error = round.error().ffi_error();
  ASSERT_NE(error, nullptr) << round.error().describe();
  const auto* unreadable = error->get_if<safecore::FfiError::SyncStoreUnreadable>();
  ASSERT_NE(unreadable, nullptr) << round.error().describe();
  EXPECT_EQ(unreadable->path, sync_core::manifest::remote_manifest_path(a.vault_uuid()));
  EXPECT_EQ(fs::file_size(manifest), 0u) << "published over the unreadable manifest";
  EXPECT_EQ(a.item(mail).title, vault_core::Text("Mail, edited"));

  const auto health = sync_core::read_sync_health(a.vault());
  ASSERT_TRUE(health);
  EXPECT_EQ(health->last_error_kind, std::optional<std::string>("store_manifest_unreadable"));
  auto status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status) << status.error().describe();
  EXPECT_EQ(status->last_error_kind, std::optional(sync::SyncProblemDto::store_manifest_unreadable));

  // A joining computer is refused as the others are, and keeps no empty
  // vault signed in: nothing of the join stays in its data folder.
  sync_join_support::FreshComputer fresh;
  auto joined = fresh.join(join_request());
  ASSERT_FALSE(joined) << "joined a store whose manifest does not open";
  ASSERT_NE(joined.error().ffi_error(), nullptr) << joined.error().describe();
  const auto* refused = joined.error().ffi_error()->get_if<safecore::FfiError::SyncStoreUnreadable>();
  ASSERT_NE(refused, nullptr) << joined.error().describe();
  EXPECT_EQ(refused->path, sync_core::manifest::remote_manifest_path(a.vault_uuid()));
  EXPECT_FALSE(fs::exists(fresh.data() / "account.json"));
  EXPECT_EQ(fs::file_size(manifest), 0u);

  // The way out the message names: a new, empty sync location. Its first
  // success clears the kind.
  configure(a, dav.origin() + "/fresh");
  auto again = sync_now(a);
  ASSERT_TRUE(again) << again.error().describe();
  status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->last_error_kind, std::nullopt);
}

// A computer whose clock runs hours ahead wins every same-item conflict by
// its times; its rounds say how far off it is, and the status keeps it
// until a round finds the clock right again.
TEST_F(StoreProblemsRclone, AClockHoursAheadIsReportedByTheRoundAndTheStatus) {
  Device a(account);
  Device b(a, account);
  set_clock(a, std::chrono::hours(3));
  set_clock(b, std::chrono::nanoseconds(0));
  configure(a);
  configure(b);
  a.create("Mail");
  auto ahead = sync_now(a);
  ASSERT_TRUE(ahead) << ahead.error().describe();
  ASSERT_TRUE(ahead->clock_offset_minutes);
  EXPECT_NEAR(static_cast<double>(*ahead->clock_offset_minutes), 180.0, 2.0);
  auto status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status);
  ASSERT_TRUE(status->clock_offset_minutes);
  EXPECT_NEAR(static_cast<double>(*status->clock_offset_minutes), 180.0, 2.0);

  auto right = sync_now(b);
  ASSERT_TRUE(right) << right.error().describe();
  EXPECT_EQ(right->clock_offset_minutes, std::nullopt);
  status = sync::get_sync_status(b.state(), std::nullopt);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->clock_offset_minutes, std::nullopt);

  set_clock(a, -std::chrono::minutes(50));
  auto behind = sync_now(a);
  ASSERT_TRUE(behind) << behind.error().describe();
  ASSERT_TRUE(behind->clock_offset_minutes);
  EXPECT_NEAR(static_cast<double>(*behind->clock_offset_minutes), -50.0, 2.0);

  // Two hours behind reads up to a second under that against the server's
  // whole seconds (this clock stands still: it is set a second less behind);
  // the round and the status name the nearest minute.
  set_clock(a, -std::chrono::hours(2) + std::chrono::seconds(1));
  auto two_hours = sync_now(a);
  ASSERT_TRUE(two_hours) << two_hours.error().describe();
  EXPECT_EQ(two_hours->clock_offset_minutes, std::optional<std::int64_t>(-120));
  status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->clock_offset_minutes, std::optional<std::int64_t>(-120));

  set_clock(a, std::chrono::minutes(1));
  auto corrected = sync_now(a);
  ASSERT_TRUE(corrected) << corrected.error().describe();
  EXPECT_EQ(corrected->clock_offset_minutes, std::nullopt);
  status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->clock_offset_minutes, std::nullopt);
}

}  // namespace sync_store_problems_test
