// Sync screens end to end on the real core: each "computer" is a test-driver
// process on its own data folder, and `DriverSync` is the UI's sync service
// answered by it, one line a call.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/sync_service.hpp"
#include "app_core/tests/gui_test_support.hpp"

namespace safecore::test {
class DriverProcess;
}

namespace sync_driver_harness {

inline constexpr const char* master_password = "correct horse battery staple";

std::vector<std::string> words(const std::string& line);
// "key=value" words after the first.
std::map<std::string, std::string> fields(const std::string& line);

// One computer: the driver on its own data folder and runtime folder.
class Computer {
 public:
  Computer(const std::filesystem::path& root, const std::string& name);
  ~Computer();
  std::string ask(const std::string& line);
  std::string ready;

 private:
  std::unique_ptr<safecore::test::DriverProcess> driver_;
};

// The same vault on a second computer: the data folder without its device
// and sync state.
void copy_vault(const std::filesystem::path& from, const std::filesystem::path& to);

// Discovery is the one stand-in: multicast does not reach across loopback,
// so a test names the computers found in `nearby`.
class DriverSync final : public app_core::services::UnconfiguredSyncService {
 public:
  explicit DriverSync(Computer& computer) : computer_(computer) {}

  std::vector<app_core::services::LanPeer> nearby;
  std::string fingerprint;  // of this computer's server, as last read
  std::vector<app_core::services::SyncRunResult> runs;

  app_core::services::Task<app_core::services::SyncStatus> status() override;
  app_core::services::Task<app_core::services::SyncProgress> progress() override;
  app_core::services::Task<void> test_web_dav_connection(const std::string& url, const std::string& username,
                                                         const base::SecretString& password,
                                                         const std::optional<std::string>& cert_fingerprint) override;
  app_core::services::Task<void> configure_web_dav(const std::string& url, const std::string& username,
                                                   const std::optional<base::SecretString>& password,
                                                   const std::optional<std::string>& cert_fingerprint,
                                                   const std::optional<std::string>& conflict_policy) override;
  app_core::services::Task<app_core::services::LanServerInfo> start_lan_server(
      const std::optional<std::string>&) override;
  app_core::services::Task<app_core::services::LanServerInfo> lan_server_status() override;
  app_core::services::Task<void> stop_lan_server() override;
  app_core::services::Task<void> close_lan_pairing() override;
  app_core::services::Task<bool> lan_pairing_open() override;
  app_core::services::Task<std::vector<app_core::services::LanPairedDevice>> lan_paired_devices() override;
  app_core::services::Task<std::vector<app_core::services::LanPeer>> lan_discover() override;
  app_core::services::Task<app_core::services::LanPaired> lan_pair_by_code(const app_core::services::LanPeer& peer,
                                                                           const base::SecretString& code) override;
  app_core::services::Task<void> configure_lan_sync_paired(const app_core::services::LanPaired& paired,
                                                           const std::optional<std::string>&) override;
  app_core::services::Task<app_core::services::SyncRunResult> sync_now() override;

 private:
  app_core::services::Task<app_core::services::LanServerInfo> server(const std::string& line);

  Computer& computer_;
};

// Runs the event loop a few rounds and deletes what was closed.
void settle();

template <class T>
void finish(app_core::services::Task<T> task) {
  auto done = app_core::testing::wait_for(std::move(task), std::chrono::seconds(60));
  ASSERT_TRUE(done) << "no result in time";
  ASSERT_TRUE(*done) << done->error().message;
}

}  // namespace sync_driver_harness
