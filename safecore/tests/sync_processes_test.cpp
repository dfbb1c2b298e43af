// Two processes of the test driver, each with its own data folder, sync one
// vault through a local folder and through `rclone serve webdav`: what one
// computer changes reaches the other, conflicts are merged or decided, two
// rounds asked for at once run one after the other, and the health record
// and status show how the last real attempt went.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"

namespace sync_processes_test {

namespace fs = std::filesystem;

constexpr const char* master_password = "correct horse battery staple";

// One computer: a driver process over its own data folder and runtime folder.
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
  const fs::path& data() const noexcept { return data_; }
  std::string ready;

 private:
  fs::path data_;
  std::unique_ptr<safecore::test::DriverProcess> driver_;
};

// "synced up=1 down=0 ..." or "status configured=1 ... error=<text>" as
// key and value; the error keeps its blanks.
std::map<std::string, std::string> fields_of(const std::string& line) {
  std::map<std::string, std::string> fields;
  const auto error_at = line.find(" error=");
  std::istringstream in(line.substr(0, error_at));
  std::string word;
  in >> word;
  fields["answer"] = word;
  while (in >> word)
    if (const auto equals = word.find('='); equals != std::string::npos)
      fields[word.substr(0, equals)] = word.substr(equals + 1);
  if (error_at != std::string::npos) fields["error"] = line.substr(error_at + 7);
  return fields;
}

std::string id_of(const std::string& item_line) {
  EXPECT_TRUE(item_line.starts_with("item ")) << item_line;
  return item_line.size() > 5 ? item_line.substr(5) : std::string();
}

// Until the wall clock has moved on by at least two milliseconds: an edit
// made after this is stamped later than every edit made before.
void let_the_clock_pass() {
  const auto start = std::chrono::system_clock::now();
  while (std::chrono::system_clock::now() - start < std::chrono::milliseconds(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

enum class Remote { local_folder, rclone };

class SyncProcesses : public ::testing::TestWithParam<Remote> {
 protected:
  void SetUp() override {
    if (GetParam() == Remote::rclone) {
      dav_.emplace(dav_servers::DavKind::rclone, root_.path() / "dav");
      if (const auto missing = dav_->missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
      ASSERT_TRUE(dav_->running()) << dav_->log();
    }
    a_.emplace(root_.path(), "a");
    ASSERT_TRUE(a_->ready.starts_with("ready ")) << a_->ready;
    // The same vault on a second computer: A's data folder before any sync.
    fs::copy(a_->data(), root_.path() / "b", fs::copy_options::recursive);
    b_.emplace(root_.path(), "b");
    ASSERT_TRUE(b_->ready.starts_with("ready ")) << b_->ready;
    EXPECT_EQ(b_->ask("sync-status"), "status configured=0 provider=- success=- attempt=- pending=0 error=-");
    ASSERT_EQ(a_->ask(configure_line()), "configured");
    ASSERT_EQ(b_->ask(configure_line()), "configured");
  }

  std::string configure_line() const {
    if (GetParam() == Remote::local_folder) return "sync-folder " + remote_folder().string();
    return "sync-webdav " + dav_->origin() + "/vaults " + std::string(dav_servers::user) + " " +
           std::string(dav_servers::password);
  }
  fs::path remote_folder() const { return root_.path() / "remote"; }
  std::string provider() const { return GetParam() == Remote::local_folder ? "local_folder" : "webdav"; }
  // The store stops answering.
  void break_remote() {
    if (GetParam() == Remote::local_folder)
      fs::remove_all(remote_folder());
    else
      dav_.reset();
  }

  static std::map<std::string, std::string> synced(Computer& computer, const std::string& decisions = "") {
    const std::string line = computer.ask("sync-now" + decisions);
    EXPECT_TRUE(line.starts_with("synced ")) << line;
    return fields_of(line);
  }

  Computer& a() { return *a_; }
  Computer& b() { return *b_; }

 private:
  safecore::test::TempDir root_;
  safecore::test::ScopedEnv data_env_{"ORBALEN_DATA_DIR", ""};
  safecore::test::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", ""};
  std::optional<dav_servers::DavServer> dav_;
  std::optional<Computer> a_;
  std::optional<Computer> b_;
};

TEST_P(SyncProcesses, EditsTravelBothWaysAndEditsOfTwoFieldsAreMerged) {
  const std::string mail = id_of(a().ask("sync-item Mail anna pw"));
  EXPECT_EQ(synced(a())["up"], "1");
  EXPECT_EQ(synced(b())["down"], "1");
  EXPECT_EQ(b().ask("sync-show " + mail), "shows Mail anna pw");

  EXPECT_EQ(b().ask("sync-edit " + mail + " title Work-mail"), "edited");
  const std::string bank = id_of(b().ask("sync-item Bank saver pin"));
  EXPECT_EQ(synced(b())["up"], "2");
  EXPECT_EQ(synced(a())["down"], "2");
  EXPECT_EQ(a().ask("sync-show " + mail), "shows Work-mail anna pw");
  EXPECT_EQ(a().ask("sync-show " + bank), "shows Bank saver pin");

  // An EditEdit conflict of two different fields: both edits kept, and the
  // merged item uploaded by the same call.
  EXPECT_EQ(a().ask("sync-edit " + mail + " username anna2"), "edited");
  synced(a());
  EXPECT_EQ(b().ask("sync-edit " + mail + " password pw2"), "edited");
  auto merged = synced(b());
  EXPECT_EQ(merged["conflicts"], "0");
  EXPECT_NE(merged["up"], "0");
  EXPECT_EQ(b().ask("sync-show " + mail), "shows Work-mail anna2 pw2");
  synced(a());
  EXPECT_EQ(a().ask("sync-show " + mail), "shows Work-mail anna2 pw2");

  EXPECT_EQ(synced(a())["changes"], "0");
  EXPECT_EQ(synced(b())["changes"], "0");
}

TEST_P(SyncProcesses, TheUsersLocalAnswerBeatsTheNewerEditAndTheRestFollowTheDefaultRule) {
  const std::string mail = id_of(a().ask("sync-item Mail anna pw"));
  const std::string bank = id_of(a().ask("sync-item Bank saver pin"));
  synced(a());
  EXPECT_EQ(synced(b())["down"], "2");
  EXPECT_EQ(b().ask("sync-edit " + mail + " title B-mail"), "edited");
  EXPECT_EQ(b().ask("sync-edit " + bank + " title B-bank"), "edited");
  let_the_clock_pass();
  EXPECT_EQ(a().ask("sync-edit " + mail + " title A-mail"), "edited");
  EXPECT_EQ(a().ask("sync-edit " + bank + " title A-bank"), "edited");
  synced(a());

  // B answers "local" for the mail item only, and a malformed answer for the bank.
  auto decided = synced(b(), " " + mail + "=local " + bank + "=Local");
  EXPECT_EQ(decided["conflicts"], "0");
  EXPECT_EQ(b().ask("sync-show " + mail), "shows B-mail anna pw");
  EXPECT_EQ(b().ask("sync-show " + bank), "shows A-bank saver pin");
  synced(a());
  EXPECT_EQ(a().ask("sync-show " + mail), "shows B-mail anna pw");
  EXPECT_EQ(a().ask("sync-show " + bank), "shows A-bank saver pin");
}

TEST_P(SyncProcesses, TwoRoundsAtOnceRunOneAfterTheOther) {
  constexpr int items = 20;
  for (int n = 0; n < items; ++n)
    ASSERT_TRUE(a().ask("sync-item Item" + std::to_string(n) + " u p").starts_with("item "));
  // The second round waits for the first and finds nothing left to upload.
  std::istringstream twice(a().ask("sync-twice"));
  std::string answer;
  int first = -1;
  int second = -1;
  twice >> answer >> first >> second;
  ASSERT_EQ(answer, "twice");
  EXPECT_EQ(first + second, items);
  EXPECT_TRUE(first == 0 || second == 0) << first << " and " << second;
  EXPECT_EQ(synced(a())["changes"], "0");
  EXPECT_EQ(synced(b())["down"], std::to_string(items));
}

TEST_P(SyncProcesses, TheHealthRecordAfterSuccessAndFailureAndNotForALockedVault) {
  a().ask("sync-item Mail anna pw");
  synced(a());
  const std::string after_success = a().ask("sync-status");
  auto good = fields_of(after_success);
  EXPECT_EQ(good["configured"], "1");
  EXPECT_EQ(good["provider"], provider());
  EXPECT_NE(good["success"], "-");
  EXPECT_EQ(good["attempt"], good["success"]);
  EXPECT_EQ(good["pending"], "0");
  EXPECT_EQ(good["error"], "-");

  EXPECT_EQ(a().ask("lock"), "locked");
  EXPECT_EQ(a().ask("sync-now"), "error vault is locked");
  EXPECT_EQ(a().ask("sync-status"), after_success) << "a locked vault says nothing about the remote";
  EXPECT_EQ(a().ask("unlock"), "unlocked");

  break_remote();
  let_the_clock_pass();
  EXPECT_TRUE(a().ask("sync-now").starts_with("error "));
  auto bad = fields_of(a().ask("sync-status"));
  EXPECT_EQ(bad["configured"], "1");
  EXPECT_EQ(bad["success"], good["success"]);
  EXPECT_GT(std::stoll(bad["attempt"]), std::stoll(good["attempt"]));
  EXPECT_TRUE(bad["error"].starts_with("backend unavailable: ")) << bad["error"];
}

INSTANTIATE_TEST_SUITE_P(Local, SyncProcesses, ::testing::Values(Remote::local_folder));
INSTANTIATE_TEST_SUITE_P(Real, SyncProcesses, ::testing::Values(Remote::rclone));

}  // namespace sync_processes_test
