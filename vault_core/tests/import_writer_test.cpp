// Imports that write their items a group at a time: the files are what a
// single create writes, and an import stopped at any one of its file
// operations (killed, or failing) leaves every item either wholly in the
// vault after the next unlock or not in it at all; a killed import is taken
// back whole by that unlock, so importing the file again gives each item once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/io_fault.hpp"
#include "base/tests/io_fault_stops.hpp"
#include "base/tests/small_tmpfs.hpp"
#include "base/tests/sweep.hpp"
#include "base/tests/temp_dir.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/manager/import_writer.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/tests/vault_fixture.hpp"
#include "vault_core/tests/work_copy_fixture.hpp"

namespace import_writer_test {

using namespace vault_core;
using namespace vault_core::testing;
using base::testing::ScopedIoFault;

// More rows than one group holds, so that a stop can fall in either group.
constexpr std::size_t rows = manager::ImportWriter::group_size + 12;

std::string title_of(std::size_t row) { return fmt::format("Account {}", row); }
std::string user_of(std::size_t row) { return fmt::format("user{}@example.com", row); }

std::string lastpass_csv() {
  std::string out = "url,username,password,totp,extra,name,grouping,fav\n";
  for (std::size_t row = 0; row < rows; ++row)
    out += fmt::format("https://site{0}.example/login,{1},\"pw,{0}\"\"x\",,note {0},{2},Personal\\Web,0\n", row,
                       user_of(row), title_of(row));
  return out;
}

// The rows by title, with the user name each must come back with.
std::map<std::string, std::string> expected_rows() {
  std::map<std::string, std::string> out;
  for (std::size_t row = 0; row < rows; ++row) out[title_of(row)] = user_of(row);
  return out;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class GroupedImport : public WorkCopyOfAVault {
 protected:
  void SetUp() override {
    WorkCopyOfAVault::SetUp();
    if (HasFatalFailure()) return;
    auto vault = manager::VaultManager::create(start_, keys_, std::string("Personal"));
    ASSERT_TRUE(vault) << vault.error().describe();
    auto kept = vault->edits().create_item(keys_, login_payload("kept"));
    ASSERT_TRUE(kept);
    kept_ = kept->id;
  }
  std::uint64_t operations_of_import() {
    fresh_copy();
    auto vault = *manager::VaultManager::open(work_);
    ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    auto imported = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
    EXPECT_TRUE(imported) << error_text(imported);
    return counter.operations();
  }

  // Every listed item opens and is one of the rows, whole, at most once;
  // every item file is listed; nothing but item files and their signatures
  // stays (at most the one signature whose item file the stop cut off).
  // Gives how many rows are in.
  std::size_t expect_each_row_in_or_out(const std::string& where) {
    auto vault = *manager::VaultManager::open(work_);
    EXPECT_TRUE(*vault.manifest_matches_disk(keys_)) << where;
    auto listed = vault.listing().list_items(keys_, manager::ItemListFilter::everything());
    EXPECT_TRUE(listed) << where << ": " << error_text(listed);
    if (!listed) return 0;
    const auto expected = expected_rows();
    std::set<std::string> seen;
    for (const ItemMetadata& entry : *listed) {
      auto item = vault.get_item(keys_, entry.id);
      EXPECT_TRUE(item) << where << ": " << error_text(item);
      if (!item) continue;
      const std::string title(item->title.view());
      EXPECT_TRUE(seen.insert(title).second) << where << ": " << title << " twice";
      if (entry.id == kept_) continue;
      auto row = expected.find(title);
      EXPECT_NE(row, expected.end()) << where << ": " << title;
      const auto* login = item->body.get_if<LoginBody>();
      EXPECT_TRUE(login != nullptr && login->username && login->username->view() == row->second) << where;
    }
    EXPECT_TRUE(seen.contains("kept")) << where;
    std::size_t lone_signatures = 0;
    const auto names = names_in(work_ / "items");
    for (const std::string& name : names) {
      EXPECT_EQ(name.find(".tmp."), std::string::npos) << where << ": " << name;
      if (name.ends_with(".sig") && !names.contains(name.substr(0, name.size() - 4) + ".item")) ++lone_signatures;
    }
    EXPECT_LE(lone_signatures, 1u) << where;
    return seen.size() - 1;
  }

  base::Uuid kept_{};
  const std::string csv_ = lastpass_csv();
};

TEST_F(GroupedImport, ItemFilesAreStoredAsASingleCreateStoresThemAndReadBack) {
  fresh_copy();
  auto vault = *manager::VaultManager::open(work_);
  auto imported = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
  ASSERT_TRUE(imported) << error_text(imported);
  EXPECT_EQ(imported->imported, rows);
  EXPECT_EQ(imported->skipped, 0u);
  EXPECT_EQ(expect_each_row_in_or_out("after the import"), rows);

  auto manifest = vault.load_manifest(keys_);
  ASSERT_TRUE(manifest);
  for (const ItemMetadata& entry : manifest->items) {
    const fs::path item_file = work_ / "items" / (entry.id.to_string() + ".item");
    const std::string text = read_text(item_file);
    auto record = ItemRecord::deserialize(text);
    ASSERT_TRUE(record) << entry.id.to_string();
    // The stored text is the record's own form, byte for byte, as a create writes it.
    EXPECT_EQ(record->serialize(), text);
    EXPECT_TRUE(vault.verify_signature(keys_, as_bytes(text),
                                       *read_signature_file(work_ / "items" / (entry.id.to_string() + ".sig"))));
    struct ::stat st {};
    ASSERT_EQ(::stat(item_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entry.version, 1u);
    EXPECT_EQ(entry.created_at, record->created_at);
  }
  // A handle opened afresh reads the same.
  auto reopened = *manager::VaultManager::open(work_);
  auto listed = reopened.listing().list_items(keys_, manager::ItemListFilter::everything());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), rows + 1);
}

class GroupedImportStops : public GroupedImport, public ::testing::WithParamInterface<ScopedIoFault::Action> {
 protected:
  void stop_everywhere(base::testing::Sweep sweep) {
    const std::uint64_t operations = operations_of_import();
    ASSERT_GT(operations, 3 * rows);
    for (const std::uint64_t nth : base::testing::sweep_points(1, operations, sweep, 8, 24)) {
      const std::string where = "import stopped at operation " + std::to_string(nth);
      fresh_copy();
      if (GetParam() == ScopedIoFault::Action::kill) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          auto vault = *manager::VaultManager::open(work_);
          ScopedIoFault fault(nth, ScopedIoFault::Action::kill);
          (void)manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
        unlock_upkeep(where);
        // Never a part of the file: the unlock took the import back, unless it was done.
        const std::size_t in = expect_each_row_in_or_out(where);
        EXPECT_TRUE(in == 0 || in == rows) << where << ": " << in << " of " << rows;
        EXPECT_FALSE(fs::exists(work_ / "import.journal")) << where;
        if (in == 0) {
          // The retry gives each row once.
          auto vault = *manager::VaultManager::open(work_);
          auto again = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
          ASSERT_TRUE(again) << where << ": " << error_text(again);
          EXPECT_EQ(again->imported, rows) << where;
          EXPECT_EQ(expect_each_row_in_or_out(where + ", imported again"), rows);
        }
      } else {
        auto vault = *manager::VaultManager::open(work_);
        VaultResult<ImportResultDto> outcome;
        {
          ScopedIoFault fault(nth);
          outcome = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
        }
        const std::size_t in = expect_each_row_in_or_out(where);
        EXPECT_FALSE(fs::exists(work_ / "import.journal")) << where;
        if (outcome) {
          // One item's failed write skips that item, with a line that says so.
          EXPECT_EQ(outcome->imported + outcome->skipped, rows) << where;
          EXPECT_EQ(outcome->imported, in) << where;
          EXPECT_EQ(outcome->messages.size(), outcome->skipped) << where;
        } else {
          // A failed manifest write refuses the import whole.
          EXPECT_EQ(in, 0u) << where << ": " << outcome.error().describe();
        }
      }
      if (HasFailure()) return;
    }
  }
};
class GroupedImportStopsLong : public GroupedImportStops {};

TEST_P(GroupedImportStops, EveryRowIsInOrOutWhereverTheImportStops) { stop_everywhere(base::testing::Sweep::subset); }

TEST_P(GroupedImportStopsLong, EveryRowIsInOrOutWhereverTheImportStops) {
  stop_everywhere(base::testing::Sweep::exhaustive);
}

INSTANTIATE_TEST_SUITE_P(Stops, GroupedImportStops, base::testing::every_stop(), base::testing::stop_name);
INSTANTIATE_TEST_SUITE_P(Stops, GroupedImportStopsLong, base::testing::every_stop(), base::testing::stop_name);

// An import killed part way and a vault opened again without an unlock's
// upkeep: the next import takes the unfinished one back first and says so
// in its result; the one after it has nothing to take back.
TEST_F(GroupedImport, TheNextImportTakesBackAnUnfinishedOneAndSaysSo) {
  const std::uint64_t operations = operations_of_import();
  fresh_copy();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto vault = *manager::VaultManager::open(work_);
    ScopedIoFault fault(operations * 3 / 4, ScopedIoFault::Action::kill);
    (void)manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(fs::exists(work_ / "import.journal"));
  (void)base::remove_abandoned_temporaries(work_);

  auto vault = *manager::VaultManager::open(work_);
  auto again = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
  ASSERT_TRUE(again) << error_text(again);
  EXPECT_EQ(again->imported, rows);
  ASSERT_TRUE(again->earlier_import_taken_back) << "the result says an unfinished import was taken back";
  EXPECT_GT(*again->earlier_import_taken_back, 0u);
  EXPECT_LT(*again->earlier_import_taken_back, rows) << "the killed import had not finished";
  EXPECT_EQ(again->messages.size(), again->skipped);
  EXPECT_FALSE(fs::exists(work_ / "import.journal"));
  EXPECT_EQ(expect_each_row_in_or_out("after the second import"), rows);
  auto third = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
  ASSERT_TRUE(third) << error_text(third);
  EXPECT_EQ(third->earlier_import_taken_back, std::nullopt) << "a finished import leaves nothing to take back";
}

// The disk full from any operation on: the import is refused whole with the
// disk's error, every file as it was, and imports whole once there is room.
TEST_F(GroupedImport, ADiskThatFillsPartWayRefusesTheImportWholeAndItImportsOnceThereIsRoom) {
  const std::uint64_t operations = operations_of_import();
  for (const std::uint64_t nth : base::testing::sweep_points(1, operations, base::testing::Sweep::subset, 4, 12)) {
    const std::string where = "import with the disk full from operation " + std::to_string(nth);
    fresh_copy();
    auto vault = *manager::VaultManager::open(work_);
    const auto before = tree(work_);
    const std::string manifest_before = read_text(work_ / "manifest.enc");
    VaultResult<ImportResultDto> outcome;
    {
      ScopedIoFault full(nth, ScopedIoFault::Action::full);
      outcome = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
    }
    if (!outcome) {
      EXPECT_EQ(outcome.error().os_error(), ENOSPC) << where << ": " << outcome.error().describe();
      EXPECT_EQ(tree(work_), before) << where;
      EXPECT_EQ(read_text(work_ / "manifest.enc"), manifest_before) << where;
      EXPECT_EQ(expect_each_row_in_or_out(where), 0u);
      auto again = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
      ASSERT_TRUE(again) << where << ": " << error_text(again);
      EXPECT_EQ(again->imported, rows) << where;
    }
    EXPECT_EQ(expect_each_row_in_or_out(where), rows);
    if (HasFailure()) return;
  }
}

// The same on a real file system that fills up: a small tmpfs as the
// vault's disk, with room for only part of the import at first (skipped
// where this process may not mount one).
class GroupedImportOnTmpfs : public base::testing::WorkOnSmallTmpfs<GroupedImport, 8> {};

TEST_F(GroupedImportOnTmpfs, AnImportWithRoomForOnlyPartOfItIsRefusedWholeUntilThereIsRoom) {
  fresh_copy();
  auto vault = *manager::VaultManager::open(work_);
  // Fills the disk, then gives back room a step at a time.
  ASSERT_TRUE(disk_->fill());
  const std::uintmax_t full = disk_->filled();
  std::uint32_t refusals = 0;
  std::optional<ImportResultDto> imported;
  for (std::uintmax_t room = 0; !imported && room <= full; room += 128 * 1024) {
    const std::string where = "import with " + std::to_string(room) + " bytes of room";
    disk_->leave_room(full, room);
    const auto before = tree(work_);
    const std::string manifest_before = read_text(work_ / "manifest.enc");
    auto outcome = manager::import_lastpass_batch(vault, keys_, csv_, vault_core::testing::import_language());
    if (outcome) {
      imported = *outcome;
      break;
    }
    ++refusals;
    EXPECT_EQ(outcome.error().os_error(), ENOSPC) << where << ": " << outcome.error().describe();
    EXPECT_EQ(tree(work_), before) << where;
    EXPECT_EQ(read_text(work_ / "manifest.enc"), manifest_before) << where;
    if (HasFailure()) return;
  }
  EXPECT_GT(refusals, 3u) << "the disk was never full part way";
  ASSERT_TRUE(imported) << "the whole disk was not enough";
  EXPECT_EQ(imported->imported, rows);
  disk_->empty();
  EXPECT_EQ(expect_each_row_in_or_out("room again"), rows);
}

}  // namespace import_writer_test
