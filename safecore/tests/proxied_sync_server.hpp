// A real sync server (Apache, nginx, rclone or s3rver) behind a fault proxy,
// and the devices' sync configured through the proxy: for the tests that
// fail, cut or kill rounds at a request.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/secret.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/sync_device_support.hpp"

namespace proxied_sync_server {

class ProxiedSyncServer : public ::testing::TestWithParam<dav_servers::SyncServer> {
 public:
  void SetUp() override {
    if (GetParam() == dav_servers::SyncServer::s3rver) {
      auto& started = shared_s3rver();
      if (!started && started.error().skip) GTEST_SKIP() << started.error().why;
      ASSERT_TRUE(started) << started.error().why;
      static int buckets = 0;
      bucket_ = "vault-" + std::to_string(++buckets);
      bucket_folder_ = shared_s3rver_folder() / "s3" / "data" / bucket_;
      std::filesystem::create_directories(bucket_folder_);
      proxy.emplace(started->port);
      return;
    }
    auto started = dav_servers::start_sync_server(GetParam(), root_.path());
    if (!started && started.error().skip) GTEST_SKIP() << started.error().why;
    ASSERT_TRUE(started) << started.error().why;
    server_ = std::move(*started);
    proxy.emplace(server_.port);
  }

  void configure(sync_device_support::Device& device) {
    namespace sync = safecore::api::sync;
    auto configured =
        GetParam() == dav_servers::SyncServer::s3rver
            ? sync::configure_s3(device.state(),
                                 {bucket_, "us-east-1", "S3RVER", base::SecretString("S3RVER"), proxy->origin()}, {})
            : sync::configure_webdav(device.state(),
                                     {proxy->origin() + "/vaults", std::string(dav_servers::user),
                                      base::SecretString(std::string(dav_servers::password)), std::nullopt},
                                     {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }

  // The server's own folder: what it stores, as it stores it (for s3rver,
  // the test's bucket).
  const std::filesystem::path& server_root() const {
    return GetParam() == dav_servers::SyncServer::s3rver ? bucket_folder_ : root_.path();
  }

  std::optional<fault_proxy::FaultProxy> proxy;

 private:
  // One s3rver serves every test of the process, each test in a bucket of
  // its own, so that tests stay apart and run in any order: its start costs
  // a third of a core-second, as much as a short test's rounds. One that
  // stopped is started again.
  static std::filesystem::path shared_s3rver_folder() {
    static const safecore::test::TempDir folder;
    return folder.path();
  }
  static std::expected<dav_servers::StartedServer, dav_servers::NotStarted>& shared_s3rver() {
    const std::filesystem::path folder = shared_s3rver_folder();  // made first, so removed after the server stops
    static std::optional<std::expected<dav_servers::StartedServer, dav_servers::NotStarted>> started;
    if (!started || !*started || !(*started)->s3rver->listens_on((*started)->port)) {
      started.reset();
      started.emplace(dav_servers::start_sync_server(dav_servers::SyncServer::s3rver, folder));
    }
    return *started;
  }

  std::string bucket_;
  std::filesystem::path bucket_folder_;
  safecore::test::TempDir root_;
  dav_servers::StartedServer server_;
};

}  // namespace proxied_sync_server
