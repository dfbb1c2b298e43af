// Computers as separate driver processes, each with its own data folder,
// syncing one vault through real servers on loopback (Apache mod_dav, nginx
// dav, `rclone serve webdav`, s3rver): rounds started at the same moment
// lose no edit and a third computer gets every item, a store put back by
// one round is repaired rather than taken, and the first round's
// attachments reach the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"

namespace sync_race_servers_test {

namespace fs = std::filesystem;

constexpr const char* master_password = "correct horse battery staple";

class Computer {
 public:
  Computer(const fs::path& root, const std::string& name) : data_(root / name) {
    const fs::path run = root / (name + "-run");
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("ORBALEN_DATA_DIR", data_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    driver_ = std::make_unique<safecore::test::DriverProcess>();
    driver_->send_line(master_password);
    ready = driver_->read_line();
  }
  std::string ask(const std::string& line) {
    driver_->send_line(line);
    return driver_->read_line();
  }
  void send(const std::string& line) { driver_->send_line(line); }
  std::string read() { return driver_->read_line(); }
  const fs::path& data() const noexcept { return data_; }
  std::string ready;

 private:
  fs::path data_;
  std::unique_ptr<safecore::test::DriverProcess> driver_;
};

std::string id_of(const std::string& line, std::string_view word) {
  EXPECT_TRUE(line.starts_with(std::string(word) + " ")) << line;
  return line.size() > word.size() + 1 ? line.substr(word.size() + 1) : std::string();
}

using Server = dav_servers::SyncServer;

class SyncRaceServers : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    auto started = dav_servers::start_sync_server(GetParam(), root_.path());
    if (!started && started.error().skip) GTEST_SKIP() << started.error().why;
    ASSERT_TRUE(started) << started.error().why;
    server_ = std::move(*started);
    s3_port_ = server_.port;
    a_.emplace(root_.path(), "a");
    ASSERT_TRUE(a_->ready.starts_with("ready ")) << a_->ready;
    // The same vault on the other computers: A's data folder before any sync.
    fs::copy(a_->data(), root_.path() / "b", fs::copy_options::recursive);
    fs::copy(a_->data(), root_.path() / "c", fs::copy_options::recursive);
    b_.emplace(root_.path(), "b");
    ASSERT_TRUE(b_->ready.starts_with("ready ")) << b_->ready;
    ASSERT_EQ(a_->ask(configure_line()), "configured");
    ASSERT_EQ(b_->ask(configure_line()), "configured");
  }

  std::string configure_line() const {
    if (GetParam() == Server::s3rver)
      return "sync-s3 http://127.0.0.1:" + std::to_string(s3_port_) + " vault S3RVER S3RVER";
    return "sync-webdav " + server_.dav->origin() + "/vaults " + std::string(dav_servers::user) + " " +
           std::string(dav_servers::password);
  }
  // Where the server keeps the files it serves.
  fs::path served() const { return GetParam() == Server::s3rver ? root_.path() / "s3" / "data" : server_.dav->root(); }

  static void synced(Computer& computer) {
    const std::string line = computer.ask("sync-now");
    EXPECT_TRUE(line.starts_with("synced ")) << line;
  }

  Computer& start_c() {
    c_.emplace(root_.path(), "c");
    EXPECT_TRUE(c_->ready.starts_with("ready ")) << c_->ready;
    EXPECT_EQ(c_->ask(configure_line()), "configured");
    return *c_;
  }

  // A edits its item and B its own, then both sync at the same moment.
  void race(int rounds) {
    const std::string mail = id_of(a().ask("sync-item Mail anna pw"), "item");
    const std::string bank = id_of(b().ask("sync-item Bank saver pin"), "item");
    synced(a());
    synced(b());
    synced(a());
    for (int round = 1; round <= rounds; ++round) {
      ASSERT_EQ(a().ask("sync-edit " + mail + " title A" + std::to_string(round)), "edited");
      ASSERT_EQ(b().ask("sync-edit " + bank + " title B" + std::to_string(round)), "edited");
      a().send("sync-now");
      b().send("sync-now");
      const std::string from_a = a().read(), from_b = b().read();
      EXPECT_TRUE(from_a.starts_with("synced ")) << "round " << round << ": " << from_a;
      EXPECT_TRUE(from_b.starts_with("synced ")) << "round " << round << ": " << from_b;
    }
    synced(a());
    synced(b());
    synced(a());
    const std::string last_mail = "shows A" + std::to_string(rounds) + " anna pw";
    const std::string last_bank = "shows B" + std::to_string(rounds) + " saver pin";
    EXPECT_EQ(b().ask("sync-show " + mail), last_mail);
    EXPECT_EQ(a().ask("sync-show " + bank), last_bank);
    Computer& c = start_c();
    synced(c);
    EXPECT_EQ(c.ask("sync-show " + mail), last_mail);
    EXPECT_EQ(c.ask("sync-show " + bank), last_bank);
  }

  Computer& a() { return *a_; }
  Computer& b() { return *b_; }

 private:
  safecore::test::TempDir root_;
  safecore::test::ScopedEnv data_env_{"ORBALEN_DATA_DIR", ""};
  safecore::test::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", ""};
  dav_servers::StartedServer server_;
  int s3_port_ = 0;
  std::optional<Computer> a_, b_, c_;
};

TEST_P(SyncRaceServers, RoundsStartedTogetherLoseNoEdit) { race(3); }

// The server's folder copied, three edits synced, the copy put back.
TEST_P(SyncRaceServers, StorePutBackByOneRoundIsRepaired) {
  if (GetParam() == Server::rclone)
    GTEST_SKIP() << "rclone keeps serving the sizes it cached of files replaced behind its back";
  std::vector<std::string> ids;
  for (int n = 0; n < 3; ++n) ids.push_back(id_of(a().ask("sync-item Item" + std::to_string(n) + " u p"), "item"));
  synced(a());
  synced(b());
  const fs::path saved = served().parent_path() / "saved";
  fs::copy(served(), saved, fs::copy_options::recursive);
  for (int n = 0; n < 3; ++n) ASSERT_EQ(a().ask("sync-edit " + ids[n] + " title Edited" + std::to_string(n)), "edited");
  synced(a());
  fs::remove_all(served());
  fs::copy(saved, served(), fs::copy_options::recursive);
  synced(a());
  synced(b());
  for (int n = 0; n < 3; ++n) {
    const std::string edited = "shows Edited" + std::to_string(n) + " u p";
    EXPECT_EQ(a().ask("sync-show " + ids[n]), edited);
    EXPECT_EQ(b().ask("sync-show " + ids[n]), edited);
  }
}

// The first round of a vault carries its attachments, before the store had
// any attachments folder.
TEST_P(SyncRaceServers, FirstRoundUploadsAttachments) {
  const std::string mail = id_of(a().ask("sync-item Mail anna pw"), "item");
  const std::string attachment = id_of(a().ask("sync-attach " + mail + " scanned-passport"), "attached");
  synced(a());
  synced(b());
  EXPECT_EQ(b().ask("sync-read-attachment " + mail + " " + attachment), "attachment scanned-passport");
}

INSTANTIATE_TEST_SUITE_P(Real, SyncRaceServers,
                         ::testing::Values(Server::apache, Server::nginx, Server::rclone, Server::s3rver),
                         [](const auto& param_info) { return std::string(name_of(param_info.param)); });

// Many rounds at once: the long sweep.
class SyncRaceServersLong : public SyncRaceServers {};
TEST_P(SyncRaceServersLong, ManyRoundsStartedTogetherLoseNoEdit) { race(15); }
INSTANTIATE_TEST_SUITE_P(Real, SyncRaceServersLong,
                         ::testing::Values(Server::apache, Server::nginx, Server::rclone, Server::s3rver),
                         [](const auto& param_info) { return std::string(name_of(param_info.param)); });

}  // namespace sync_race_servers_test
