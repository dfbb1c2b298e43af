// Joins through the same core call the bridge serves that a plain join test
// does not reach: a vault another computer keeps on s3rver, and a join cut
// short because the server (`rclone serve webdav` behind a proxy) stopped
// answering part way, which must say what it left and be finished by the
// next round.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/tests/sweep.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"

namespace sync_join_cut_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using sync_device_support::Device;
using sync_join_support::FreshComputer;
using sync_join_support::ItemsSeen;

void sync_now(safecore::session::CoreState& state) {
  auto synced = sync::sync_now_with_decisions(state, std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
}

// ---- s3rver

const fs::path s3rver_script = ORBALEN_SOURCE_DIR "/safecore/tests/net/s3rver/node_modules/s3rver/bin/s3rver.js";

class S3rverJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(s3rver_script)) GTEST_SKIP() << "s3rver is not installed (scripts/setup runs npm ci)";
    server = dav_servers::start_s3rver(s3rver_script, folder.path(), port);
    ASSERT_TRUE(dav_servers::accepts_connections(port)) << "s3rver did not start";
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port); }

  base::testing::TempDir folder{"orbalen-join-s3rver"};
  int port = dav_servers::free_loopback_port();
  std::unique_ptr<dav_servers::Child> server;
  safecore::test::TestAccount account = safecore::test::shared_account();
};

TEST_F(S3rverJoin, AFreshComputerJoinsWithTheSettingsOfTheSyncPage) {
  Device other(account);
  auto configured =
      sync::configure_s3(other.state(), {"vault", "us-east-1", "S3RVER", base::SecretString("S3RVER"), endpoint()}, {});
  ASSERT_TRUE(configured) << configured.error().describe();
  other.create("Mail");
  other.create("Bank");
  sync_now(other.state());

  sync::WireJoinArguments wire;
  wire.provider = "s3";
  wire.s3_bucket = "vault";
  wire.s3_region = "us-east-1";
  wire.s3_access_key = "S3RVER";
  wire.s3_endpoint = endpoint();
  sync::SyncSecrets secrets;
  secrets.s3_secret_key = base::SecretString("S3RVER");
  auto request = sync::join_request_from_wire(std::move(wire), std::move(secrets),
                                              base::SecretString(safecore::test::test_password), {}, {});
  ASSERT_TRUE(request) << request.error().display();
  FreshComputer fresh;
  auto joined = fresh.join(std::move(*request));
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_TRUE(joined->complete);
  EXPECT_EQ(joined->items_pending, 0u);
  EXPECT_EQ(sync_join_support::active_vault_items(fresh.state()), (ItemsSeen{{"Bank", {}}, {"Mail", {}}}));

  // The joined computer keeps syncing with the settings and key it joined with.
  fresh.state();
  auto synced = sync::sync_now_with_decisions(fresh.state(), std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
  EXPECT_EQ(synced->downloaded, 0u);
  EXPECT_EQ(synced->uploaded, 0u);
}

TEST(S3JoinArguments, WhatTheJoinNeedsOfS3AndOneDrive) {
  struct Case {
    std::string name;
    std::function<void(sync::WireJoinArguments&, sync::SyncSecrets&)> change;
    std::string refusal;  // "" : accepted
  };
  const auto s3 = [](sync::WireJoinArguments& w, sync::SyncSecrets& s) {
    w.provider = "s3";
    w.s3_bucket = "b";
    w.s3_region = "r";
    w.s3_access_key = "a";
    s.s3_secret_key = base::SecretString("k");
  };
  const std::vector<Case> cases = {
      {"s3 complete", s3, ""},
      {"s3 with endpoint",
       [&](auto& w, auto& s) {
         s3(w, s);
         w.s3_endpoint = "https://s3.example";
       },
       ""},
      {"s3 bucket blank",
       [&](auto& w, auto& s) {
         s3(w, s);
         w.s3_bucket = " ";
       },
       "s3 bucket is empty"},
      {"s3 region missing",
       [&](auto& w, auto& s) {
         s3(w, s);
         w.s3_region.reset();
       },
       "s3 region is empty"},
      {"s3 access key missing",
       [&](auto& w, auto& s) {
         s3(w, s);
         w.s3_access_key.reset();
       },
       "s3 access key is empty"},
      {"s3 secret missing",
       [&](auto& w, auto& s) {
         s3(w, s);
         s.s3_secret_key.reset();
       },
       "s3 secret key is empty"},
      {"s3 endpoint scheme",
       [&](auto& w, auto& s) {
         s3(w, s);
         w.s3_endpoint = "ftp://s3.example";
       },
       "s3 endpoint must start with http:// or https://"},
      {"onedrive token",
       [](auto& w, auto& s) {
         w.provider = "onedrive";
         s.onedrive_token = base::SecretString("t");
       },
       ""},
      {"onedrive without token", [](auto& w, auto&) { w.provider = "onedrive"; }, "onedrive token is empty"},
  };
  for (const auto& c : cases) {
    sync::WireJoinArguments wire;
    sync::SyncSecrets secrets;
    c.change(wire, secrets);
    auto request = sync::join_request_from_wire(wire, std::move(secrets), base::SecretString("pw"), {}, {});
    ASSERT_TRUE(request) << c.name;
    const auto refusal = sync::join_request_refusal(*request);
    if (c.refusal.empty()) {
      EXPECT_FALSE(refusal) << c.name << ": " << refusal->display();
    } else {
      ASSERT_TRUE(refusal) << c.name;
      EXPECT_EQ(refusal->display(), "invalid input: " + c.refusal) << c.name;
    }
  }
}

// ---- A join cut short

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

class JoinCutRclone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = dav.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav.running()) << dav.log();
    proxy.emplace(port_of(dav.origin()));
    auto configured = sync::configure_webdav(
        other.state(),
        {url(), std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), std::nullopt},
        {});
    ASSERT_TRUE(configured) << configured.error().describe();
    for (int i = 0; i < item_count; ++i) {
      const std::string title = "Item " + std::to_string(i);
      other.create(title);
      expected[title] = {};
    }
    sync_now(other.state());
  }

  std::string url() const { return proxy->origin() + "/vaults"; }

  sync::JoinRequest request() const {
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

  static constexpr int item_count = 8;
  base::testing::TempDir remote{"orbalen-join-cut"};
  dav_servers::DavServer dav{dav_servers::DavKind::rclone, remote.path()};
  std::optional<fault_proxy::FaultProxy> proxy;
  safecore::test::TestAccount account = safecore::test::shared_account();
  Device other{account};
  ItemsSeen expected;
};

// Wherever the server stops answering, a join that ends signed in says
// whether it brought everything and how many items it left, and the next
// round brings the rest.
TEST_F(JoinCutRclone, AJoinCutShortSaysSoAndTheNextRoundFinishesIt) {
  std::uint64_t requests = 0;
  {
    FreshComputer clean;
    proxy->count_from_zero();
    auto joined = clean.join(request());
    ASSERT_TRUE(joined) << joined.error().describe();
    requests = proxy->requests();
    EXPECT_TRUE(joined->complete);
    EXPECT_EQ(joined->items_pending, 0u);
    EXPECT_EQ(sync_join_support::active_vault_items(clean.state()), expected);
  }
  ASSERT_GT(requests, 4u);
  std::size_t cut_with_items_missing = 0;
  for (const std::uint64_t nth : base::testing::sweep_points(1, requests, base::testing::Sweep::subset, 4, 4)) {
    FreshComputer fresh;
    proxy->count_from_zero();
    proxy->fail_every_request_from(nth);
    auto joined = fresh.join(request());
    proxy->clear_fault();
    if (!joined) continue;  // cut before the vault could be opened: nothing was joined
    const auto seen = sync_join_support::active_vault_items(fresh.state());
    const auto missing = static_cast<std::uint32_t>(expected.size() - seen.size());
    // The count is exact once the remote manifest was read, and 0 (with
    // `complete` false) when the server stopped before it.
    if (joined->items_pending > 0) {
      EXPECT_EQ(joined->items_pending, missing) << "from request " << nth << " of " << requests;
      ++cut_with_items_missing;
    }
    if (missing > 0 || seen != expected) {
      EXPECT_FALSE(joined->complete) << "from request " << nth << " of " << requests;
    }
    auto next = sync::sync_now_with_decisions(fresh.state(), std::nullopt, {});
    ASSERT_TRUE(next) << "from request " << nth << ": " << next.error().describe();
    EXPECT_GE(next->downloaded, missing) << "from request " << nth << " of " << requests;
    EXPECT_EQ(sync_join_support::active_vault_items(fresh.state()), expected)
        << "from request " << nth << " of " << requests;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(cut_with_items_missing, 0u);
}

}  // namespace sync_join_cut_test
