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
                                 {"vault", "us-east-1", "S3RVER", base::SecretString("S3RVER"), proxy->origin()}, {})
            : sync::configure_webdav(device.state(),
                                     {proxy->origin() + "/vaults", std::string(dav_servers::user),
                                      base::SecretString(std::string(dav_servers::password)), std::nullopt},
                                     {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }

  // The server's own folder: what it stores, as it stores it.
  const std::filesystem::path& server_root() const { return root_.path(); }

  std::optional<fault_proxy::FaultProxy> proxy;

 private:
  safecore::test::TempDir root_;
  dav_servers::StartedServer server_;
};

}  // namespace proxied_sync_server
