// Attachment files nothing refers to: a core killed (SIGKILL, in a forked
// child) at any file operation of an attach leaves its file for good unless
// the checks behind the next unlock's first rows remove it. They remove only
// those: every file an item, a stored version or a trashed item refers to
// stays, and so does a file written since the unlock (an attach under way).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "base/io_fault.hpp"
#include "base/secret.hpp"
#include "base/tests/log_capture.hpp"
#include "base/tests/sweep.hpp"
#include "base/uuid.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/items/attachments.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace orphan_blobs_test {

namespace fs = std::filesystem;
namespace vault = safecore::api::vault;
using base::testing::ScopedIoFault;

base::SecretBytes bytes_of(std::string_view text) { return base::SecretBytes(text.begin(), text.end()); }

class OrphanBlobs : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_state();
    value_of(vault::create_vault(*state_, base::SecretString(test_password), std::nullopt, fast_kdf));
    for (const char* title : {"Current", "Versioned", "Trashed", "Target"})
      ids_[title] = value_of(items::create_item(*state_, input_of(title, note_body(title)), {})).id;
    for (const char* title : {"Current", "Versioned", "Trashed"}) referenced_.insert(attach(ids_.at(title)));
    // A later version without the file: only the stored version refers to it.
    value_of(state_->with_session_or_active(std::nullopt, [&](session::Session& session) {
      const auto id = *base::parse_uuid(ids_.at("Versioned"));
      auto record = session.manager.read_item_record(session.keys, id);
      if (!record) return vault_core::VaultResult<void>(std::unexpected(record.error()));
      auto payload = vault_core::decrypt_item_record(*record, session.keys);
      if (!payload) return vault_core::VaultResult<void>(std::unexpected(payload.error()));
      payload->attachments.clear();
      auto updated = session.manager.edits().update_item(session.keys, id, std::move(*payload), record->version);
      if (!updated) return vault_core::VaultResult<void>(std::unexpected(updated.error()));
      return vault_core::VaultResult<void>{};
    }));
    value_of(items::delete_item(*state_, ids_.at("Trashed"), {}));
    vault_folder_ = value_of(state_->with_session_or_active(std::nullopt, [](session::Session& session) {
      return vault_core::VaultResult<fs::path>(session.manager.root());
    }));
    value_of(vault::lock_vault(*state_));
    fs::copy(data(), pristine_, fs::copy_options::recursive);
  }

  fs::path data() const { return dir_.path() / "orbalen"; }
  fs::path attachments() const { return vault_core::attachments_dir(vault_folder_); }

  std::string attach(const std::string& item_id) {
    return value_of(items::add_attachment(*state_, item_id, "a.txt", "text/plain", bytes_of("attached"), {})).id;
  }

  // A core as a program starts it: the checks behind the first rows wait
  // for them here as long as the test needs.
  void fresh_state() {
    state_.reset();
    state_.emplace(clock_);
    state_->background_upkeep().set_enabled(true);
    state_->background_upkeep().set_longest_wait(std::chrono::hours(1));
  }

  void fresh_copy() {
    fs::remove_all(data());
    fs::copy(pristine_, data(), fs::copy_options::recursive);
    fresh_state();
  }

  void unlock() { ASSERT_TRUE(vault::unlock(*state_, base::SecretString(test_password), std::nullopt)); }

  void upkeep() {
    state_->first_rows_shown();
    state_->background_upkeep().wait_until_done();
  }

  std::set<std::string> blobs() const {
    std::set<std::string> ids;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(attachments(), error))
      if (entry.path().extension() == ".blob") ids.insert(entry.path().stem().string());
    return ids;
  }

  // The file an attach writes before its item refers to it, as one under way now.
  std::string write_unreferenced_blob() {
    const std::string id = base::generate_uuid_v7()->to_string();
    std::ofstream(attachments() / (id + ".blob")) << R"({"not":"referenced yet"})";
    return id;
  }

  // A restart comes after the file system's clock moved past the last
  // write of the core before it; here it can come within one tick of it.
  void wait_for_file_clock_past_blobs() const {
    fs::file_time_type newest = fs::file_time_type::min();
    for (const auto& entry : fs::directory_iterator(attachments())) newest = std::max(newest, entry.last_write_time());
    const fs::path probe = dir_.path() / "clock-probe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      std::ofstream(probe) << "tick";
      if (fs::last_write_time(probe) > newest) return;
      std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    FAIL() << "the file system's clock never moved";
  }

  std::set<std::string> attachments_of(const std::string& title) {
    std::set<std::string> ids;
    for (const auto& attachment : value_of(items::get_item(*state_, ids_.at(title), {})).attachments)
      ids.insert(attachment.id);
    return ids;
  }

  std::uint64_t attach_operations() {
    fresh_copy();
    unlock();
    ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    attach(ids_.at("Target"));
    return counter.operations();
  }

  // The attach in a child killed right before its nth file operation; false
  // when it never got there.
  bool kill_attach_at(std::uint64_t nth) {
    fresh_copy();
    const pid_t child = ::fork();
    if (child == 0) {
      if (!vault::unlock(*state_, base::SecretString(test_password), std::nullopt)) ::_exit(2);
      ScopedIoFault fault(nth, ScopedIoFault::Action::kill);
      (void)items::add_attachment(*state_, ids_.at("Target"), "a.txt", "text/plain", bytes_of("attached"), {});
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the child's unlock";
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  TempDir dir_;
  ScopedEnv env_{"ORBALEN_DATA_DIR", dir_.path().c_str()};
  fs::path pristine_ = dir_.path() / "pristine";
  fs::path vault_folder_;
  FakeClock clock_;
  std::optional<session::CoreState> state_;
  std::map<std::string, std::string> ids_;  // by title
  std::set<std::string> referenced_;        // by the current, the stored version and the trashed item
};

TEST_F(OrphanBlobs, AnAttachKilledAnywhereLeavesOnlyTheFilesSomethingRefersTo) {
  const std::uint64_t operations = attach_operations();
  ASSERT_GT(operations, 0u);
  int left_behind = 0;
  for (const std::uint64_t nth : base::testing::sweep_points(1, operations, base::testing::Sweep::subset, 6, 4)) {
    const std::string where = "attach killed at operation " + std::to_string(nth);
    if (!kill_attach_at(nth)) continue;
    wait_for_file_clock_past_blobs();
    unlock();
    const std::set<std::string> target = attachments_of("Target");
    std::set<std::string> expected = referenced_;
    expected.insert(target.begin(), target.end());
    if (blobs().size() > expected.size()) ++left_behind;
    const std::string under_way = write_unreferenced_blob();
    expected.insert(under_way);
    upkeep();
    EXPECT_EQ(blobs(), expected) << where;
    // Every file still referred to reads.
    for (const auto& id : target) EXPECT_TRUE(items::read_attachment(*state_, ids_.at("Target"), id, {})) << where;
    EXPECT_TRUE(items::read_attachment(*state_, ids_.at("Current"), *attachments_of("Current").begin(), {})) << where;
    if (HasFailure()) return;
  }
  EXPECT_GT(left_behind, 0) << "no kill left a file behind: the sweep was never needed";
}

TEST_F(OrphanBlobs, ARecordThatDoesNotOpenKeepsEveryFile) {
  fresh_copy();
  const std::string orphan = write_unreferenced_blob();
  // A conflict copy that is not a record: what it refers to is not known.
  const fs::path copy = vault_core::conflict_copy_path(vault_folder_, *base::parse_uuid(ids_.at("Current")), 1);
  fs::create_directories(copy.parent_path());
  std::ofstream(copy) << "{ torn";
  wait_for_file_clock_past_blobs();
  unlock();
  base::testing::LogCapture log;
  upkeep();
  std::set<std::string> expected = referenced_;
  expected.insert(orphan);
  EXPECT_EQ(blobs(), expected);
  bool said = false;
  for (const auto& line : log.lines())
    said = said || line.find("attachment files nothing refers to failed") != std::string::npos;
  EXPECT_TRUE(said);

  // Once it goes, the next upkeep judges the file again and removes it.
  fs::remove(copy);
  value_of(vault::lock_vault(*state_));
  unlock();
  upkeep();
  EXPECT_EQ(blobs(), referenced_);
}

TEST_F(OrphanBlobs, AnUpkeepWithNoFileWrittenSinceTheLastSweepReadsNoRecord) {
  fresh_copy();
  wait_for_file_clock_past_blobs();
  unlock();
  upkeep();
  ASSERT_EQ(blobs(), referenced_);
  // A record that does not open would end a sweep that reads records.
  const fs::path copy = vault_core::conflict_copy_path(vault_folder_, *base::parse_uuid(ids_.at("Current")), 1);
  fs::create_directories(copy.parent_path());
  std::ofstream(copy) << "{ torn";
  const auto said_failed = [](const base::testing::LogCapture& log) {
    for (const auto& line : log.lines())
      if (line.find("attachment files nothing refers to failed") != std::string::npos) return true;
    return false;
  };
  value_of(vault::lock_vault(*state_));
  unlock();
  {
    base::testing::LogCapture log;
    upkeep();
    EXPECT_FALSE(said_failed(log));
  }
  // A file written since is judged, and that reads the records.
  write_unreferenced_blob();
  wait_for_file_clock_past_blobs();
  value_of(vault::lock_vault(*state_));
  unlock();
  base::testing::LogCapture log;
  upkeep();
  EXPECT_TRUE(said_failed(log));
}

}  // namespace orphan_blobs_test
}  // namespace safecore::test
