// A vault change stopped at any one of its file operations, by an I/O error
// or by SIGKILL in a forked child, leaves a vault that the next unlock's
// upkeep brings to a state where every listed item can be edited and no item
// that was committed before the change is lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/tests/io_fault_stops.hpp"
#include "base/tests/small_tmpfs.hpp"
#include "base/tests/sweep.hpp"
#include "base/tests/temp_dir.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/io_fault.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/store/files.hpp"
#include "vault_fixture.hpp"
#include "work_copy_fixture.hpp"

namespace crash_consistency_test {

using namespace vault_core;
using namespace vault_core::testing;
using base::testing::ScopedIoFault;

template <class T>
VaultResult<void> done(const VaultResult<T>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

struct Change {
  const char* name;
  std::function<VaultResult<void>(const manager::VaultManager&, const crypto_core::VaultKeys&)> run;
};

// The items of the starting vault: one that no change touches, one live
// item that the changes work on, one in the trash and one with an attachment.
struct Items {
  base::Uuid kept;
  base::Uuid live;
  base::Uuid trashed;
  base::Uuid attached;
  base::Uuid attachment;
};

class VaultChanges : public WorkCopyOfAVault {
 protected:
  void SetUp() override {
    WorkCopyOfAVault::SetUp();
    if (HasFatalFailure()) return;
    auto vault = manager::VaultManager::create(start_, keys_, std::string("Personal"));
    ASSERT_TRUE(vault) << vault.error().describe();
    items_.kept = vault->edits().create_item(keys_, login_payload("kept"))->id;
    items_.live = vault->edits().create_item(keys_, note_payload("live"))->id;
    items_.trashed = vault->edits().create_item(keys_, note_payload("trashed"))->id;
    ASSERT_TRUE(vault->edits().update_item(keys_, items_.live, note_payload("live v2"), 1));
    ASSERT_TRUE(vault->edits().trash_item(keys_, items_.trashed));
    items_.attached = vault->edits().create_item(keys_, note_payload("attached"))->id;
    const std::string bytes = "first attachment";
    auto attachment =
        vault->attachments().add_attachment(keys_, items_.attached, "b.txt", "text/plain", as_bytes(bytes));
    ASSERT_TRUE(attachment) << attachment.error().describe();
    items_.attachment = attachment->id;
  }
  // With `setters`, also two changes of one item file and the manifest.
  std::vector<Change> changes(bool setters = false) const {
    const Items items = items_;
    std::vector<Change> all{
        {"create", [](auto& v, auto& k) { return done(v.edits().create_item(k, note_payload("new"))); }},
        {"update",
         [items](auto& v, auto& k) { return done(v.edits().update_item(k, items.live, note_payload("live v3"), 2)); }},
        {"attach",
         [items](auto& v, auto& k) {
           const std::string bytes = "attachment bytes";
           return done(v.attachments().add_attachment(k, items.live, "a.txt", "text/plain", as_bytes(bytes)));
         }},
        {"detach",
         [items](auto& v, auto& k) { return v.attachments().remove_attachment(k, items.attached, items.attachment); }},
        {"trash", [items](auto& v, auto& k) { return v.edits().trash_item(k, items.live); }},
        {"restore", [items](auto& v, auto& k) { return v.edits().restore_item(k, items.trashed); }},
        {"purge", [items](auto& v, auto& k) { return v.edits().purge_item(k, items.trashed); }},
    };
    if (setters) {
      all.push_back(
          {"favorite", [items](auto& v, auto& k) { return done(v.edits().set_favorite(k, items.live, true, 2)); }});
      all.push_back(
          {"archive", [items](auto& v, auto& k) { return done(v.edits().set_archived(k, items.live, true, 2)); }});
    }
    return all;
  }

  // How many file operations the whole change makes.
  std::uint64_t operations_of(const Change& change) {
    fresh_copy();
    auto vault = *manager::VaultManager::open(work_);
    ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(change.run(vault, keys_)) << change.name;
    return counter.operations();
  }

  // Runs the change with its nth file operation failing or the process
  // killed right before it.
  void stop_at(const Change& change, std::uint64_t nth, ScopedIoFault::Action action) {
    auto vault = *manager::VaultManager::open(work_);
    if (action == ScopedIoFault::Action::fail) {
      ScopedIoFault fault(nth);
      (void)change.run(vault, keys_);  // some steps are best effort and do not fail the change
      return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ScopedIoFault fault(nth, action);
      (void)change.run(vault, keys_);
      ::_exit(0);  // the operation was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << change.name << " " << nth;
  }

  void expect_every_listed_item_editable(const std::string& where) {
    auto vault = *manager::VaultManager::open(work_);
    EXPECT_TRUE(*vault.manifest_matches_disk(keys_)) << where;
    auto manifest = vault.load_manifest(keys_);
    ASSERT_TRUE(manifest) << where << ": " << error_text(manifest);
    EXPECT_NE(manifest->find(items_.kept), nullptr) << where;
    EXPECT_NE(manifest->find(items_.live), nullptr) << where;
    for (const ItemMetadata& entry : manifest->items) {
      if (entry.is_trashed()) {
        ASSERT_TRUE(vault.edits().restore_item(keys_, entry.id)) << where;
      }
      auto edited = vault.edits().update_item(keys_, entry.id, note_payload("edited"), entry.version);
      EXPECT_TRUE(edited) << where << ": " << error_text(edited);
    }
  }

  Items items_;
};

class CrashConsistency : public VaultChanges, public ::testing::WithParamInterface<ScopedIoFault::Action> {
 protected:
  // The first and last operations of each change whole (its first writes
  // and its committing steps), a few between them; the long run stops at
  // every one.
  void stop_everywhere(base::testing::Sweep sweep) {
    for (const Change& change : changes()) {
      const std::uint64_t operations = operations_of(change);
      ASSERT_GT(operations, 0u) << change.name;
      for (const std::uint64_t nth : base::testing::sweep_points(1, operations, sweep, 3, 2)) {
        const std::string where = std::string(change.name) + " stopped at operation " + std::to_string(nth);
        fresh_copy();
        stop_at(change, nth, GetParam());
        unlock_upkeep(where);
        expect_every_listed_item_editable(where);
        if (HasFailure()) return;
      }
    }
  }
};
class CrashConsistencyLong : public CrashConsistency {};

TEST_P(CrashConsistency, EveryStopPointOfEveryChangeLeavesEveryListedItemEditable) {
  stop_everywhere(base::testing::Sweep::subset);
}

TEST_P(CrashConsistencyLong, EveryStopPointOfEveryChangeLeavesEveryListedItemEditable) {
  stop_everywhere(base::testing::Sweep::exhaustive);
}

INSTANTIATE_TEST_SUITE_P(Stops, CrashConsistency, base::testing::every_stop(), base::testing::stop_name);
INSTANTIATE_TEST_SUITE_P(Stops, CrashConsistencyLong, base::testing::every_stop(), base::testing::stop_name);

// Every file below the folder with its content (folders as themselves).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    files[name] = entry.is_directory() ? std::string("<folder>") : read_text(entry.path());
  }
  return files;
}

// The names whose content differs between two snapshots, or that only one has.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, content] : before)
    if (auto it = after.find(name); it == after.end() || it->second != content) names.push_back(name);
  for (const auto& [name, content] : after)
    if (!before.contains(name)) names.push_back(name);
  return names;
}

// The disk filling up under a process that goes on running: the change that
// finds it full is refused whole, and once there is room again the same
// handle reads and edits every item, with no unlock in between.
class FullDisk : public VaultChanges {
 protected:
  void refuse_whole(base::testing::Sweep sweep);
  void import_whole_or_refused(base::testing::Sweep sweep);
  // Reads every listed item through the handle, filling its caches.
  void read_everything(const manager::VaultManager& vault, const std::string& where) {
    auto listed = vault.listing().list_items(keys_, manager::ItemListFilter::everything());
    ASSERT_TRUE(listed) << where << ": " << error_text(listed);
    for (const ItemMetadata& entry : *listed) {
      auto item = vault.get_item(keys_, entry.id);
      EXPECT_TRUE(item) << where << ": " << entry.id.to_string() << ": " << error_text(item);
    }
  }

  void expect_everything_editable(const manager::VaultManager& vault, const std::string& where) {
    read_everything(vault, where);
    EXPECT_TRUE(*vault.manifest_matches_disk(keys_)) << where;
    auto manifest = vault.load_manifest(keys_);
    ASSERT_TRUE(manifest) << where << ": " << error_text(manifest);
    EXPECT_NE(manifest->find(items_.kept), nullptr) << where;
    for (const ItemMetadata& entry : manifest->items) {
      if (entry.is_trashed()) {
        auto restored = vault.edits().restore_item(keys_, entry.id);
        ASSERT_TRUE(restored) << where << ": " << error_text(restored);
      }
      auto edited = vault.edits().update_item(keys_, entry.id, note_payload("edited"), entry.version);
      EXPECT_TRUE(edited) << where << ": " << error_text(edited);
    }
    const std::string bytes = "after the disk had room again";
    auto attached = vault.attachments().add_attachment(keys_, items_.kept, "c.txt", "text/plain", as_bytes(bytes));
    EXPECT_TRUE(attached) << where << ": " << error_text(attached);
    auto created = vault.edits().create_item(keys_, note_payload("after"));
    EXPECT_TRUE(created) << where << ": " << error_text(created);
  }
};

// The disk full from the first and last operations of each change, and a
// few between them; the long run fills it before every one.
void FullDisk::refuse_whole(base::testing::Sweep sweep) {
  for (const Change& change : changes(true)) {
    const std::uint64_t operations = operations_of(change);
    for (const std::uint64_t nth : base::testing::sweep_points(1, operations, sweep, 3, 2)) {
      const std::string where = std::string(change.name) + " with the disk full from operation " + std::to_string(nth);
      fresh_copy();
      auto vault = *manager::VaultManager::open(work_);
      read_everything(vault, where);
      const auto before = snapshot(work_);
      VaultResult<void> outcome;
      {
        ScopedIoFault full(nth, ScopedIoFault::Action::full);
        outcome = change.run(vault, keys_);
        // A full disk still lets every item be read.
        read_everything(vault, where + ", while full");
      }
      if (!outcome) {
        EXPECT_EQ(outcome.error().os_error(), ENOSPC) << where << ": " << outcome.error().describe();
        EXPECT_THAT(changed(before, snapshot(work_)), ::testing::IsEmpty())
            << where << ": refused, yet the files changed";
      }
      expect_everything_editable(vault, where + ", room again");
      if (HasFailure()) return;
    }
  }
}

class FullDiskLong : public FullDisk {};

TEST_F(FullDisk, ARefusedChangeLeavesEveryFileAsItWasAndTheRunningHandleWorksOnceThereIsRoom) {
  refuse_whole(base::testing::Sweep::subset);
}

TEST_F(FullDiskLong, ARefusedChangeLeavesEveryFileAsItWasAndTheRunningHandleWorksOnceThereIsRoom) {
  refuse_whole(base::testing::Sweep::exhaustive);
}

// A real export: logins with several addresses, attachments, an archived item.
std::vector<std::uint8_t> real_export() {
  std::ifstream in(fs::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / "1PasswordExport.1pux", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An import whose disk fills part way is refused whole, with the disk's own
// error; the vault's files are as they were before it, and the same handle
// imports the file once there is room. Nothing of a refused import stays
// (not even its earlier batches), so importing it again makes no duplicates.
void FullDisk::import_whole_or_refused(base::testing::Sweep sweep) {
  const auto archive = real_export();
  ASSERT_FALSE(archive.empty());
  fresh_copy();
  std::uint64_t operations = 0;
  std::uint32_t items = 0;
  {
    auto vault = *manager::VaultManager::open(work_);
    ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    auto imported = manager::import_1pux_batch(vault, keys_, archive, vault_core::testing::import_language());
    ASSERT_TRUE(imported) << error_text(imported);
    items = imported->imported;
    operations = counter.operations();
  }
  ASSERT_GT(items, 5u);
  for (const std::uint64_t nth : base::testing::sweep_points(1, operations, sweep, 3, 4)) {
    const std::string where = "import with the disk full from operation " + std::to_string(nth);
    fresh_copy();
    auto vault = *manager::VaultManager::open(work_);
    read_everything(vault, where);
    const auto before = snapshot(work_);
    VaultResult<ImportResultDto> outcome;
    {
      ScopedIoFault full(nth, ScopedIoFault::Action::full);
      outcome = manager::import_1pux_batch(vault, keys_, archive, vault_core::testing::import_language());
      read_everything(vault, where + ", while full");
    }
    if (outcome) {
      EXPECT_EQ(outcome->imported, items) << where;
    } else {
      EXPECT_EQ(outcome.error().os_error(), ENOSPC) << where << ": " << outcome.error().describe();
      EXPECT_THAT(changed(before, snapshot(work_)), ::testing::IsEmpty())
          << where << ": refused, yet the files changed";
      auto again = manager::import_1pux_batch(vault, keys_, archive, vault_core::testing::import_language());
      ASSERT_TRUE(again) << where << ", room again: " << error_text(again);
      EXPECT_EQ(again->imported, items) << where;
    }
    expect_everything_editable(vault, where + ", room again");
    if (HasFailure()) return;
  }
}

TEST_F(FullDisk, AnImportRefusedPartWayLeavesTheVaultAsItWasAndTheHandleImportsOnceThereIsRoom) {
  import_whole_or_refused(base::testing::Sweep::subset);
}

TEST_F(FullDiskLong, AnImportRefusedPartWayLeavesTheVaultAsItWasAndTheHandleImportsOnceThereIsRoom) {
  import_whole_or_refused(base::testing::Sweep::exhaustive);
}

// A 1PUX import (items made one by one, with attachments) killed at any
// one of its file operations: the next unlock takes it back whole, unless
// it was done, and importing the file again gives each item once.
class KilledImport : public VaultChanges {
 protected:
  std::size_t listed_count(const std::string& where) {
    auto vault = *manager::VaultManager::open(work_);
    auto listed = vault.listing().list_items(keys_, manager::ItemListFilter::everything());
    EXPECT_TRUE(listed) << where << ": " << error_text(listed);
    return listed ? listed->size() : 0;
  }
  void kill_everywhere(base::testing::Sweep sweep) {
    const auto archive = real_export();
    ASSERT_FALSE(archive.empty());
    fresh_copy();
    const std::size_t before = listed_count("the starting vault");
    std::uint64_t operations = 0;
    std::size_t items = 0;
    {
      auto vault = *manager::VaultManager::open(work_);
      ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
      auto imported = manager::import_1pux_batch(vault, keys_, archive, vault_core::testing::import_language());
      ASSERT_TRUE(imported) << error_text(imported);
      operations = counter.operations();
    }
    items = listed_count("after a whole import") - before;
    ASSERT_GT(items, 5u);
    for (const std::uint64_t nth : base::testing::sweep_points(1, operations, sweep, 6, 12)) {
      const std::string where = "1pux import killed at operation " + std::to_string(nth);
      fresh_copy();
      std::fflush(nullptr);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto vault = *manager::VaultManager::open(work_);
        ScopedIoFault fault(nth, ScopedIoFault::Action::kill);
        (void)manager::import_1pux_batch(vault, keys_, archive, vault_core::testing::import_language());
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
      unlock_upkeep(where);
      const std::size_t in = listed_count(where) - before;
      EXPECT_TRUE(in == 0 || in == items) << where << ": " << in << " of " << items;
      if (in == 0) {
        auto vault = *manager::VaultManager::open(work_);
        auto again = manager::import_1pux_batch(vault, keys_, archive, vault_core::testing::import_language());
        ASSERT_TRUE(again) << where << ": " << error_text(again);
        EXPECT_EQ(listed_count(where + ", imported again") - before, items) << where;
      }
      expect_every_listed_item_editable(where);
      if (HasFailure()) return;
    }
  }
};
class KilledImportLong : public KilledImport {};

TEST_F(KilledImport, AKilled1puxImportIsTakenBackWholeAndTheRetryGivesEachItemOnce) {
  kill_everywhere(base::testing::Sweep::subset);
}

TEST_F(KilledImportLong, AKilled1puxImportIsTakenBackWholeAndTheRetryGivesEachItemOnce) {
  kill_everywhere(base::testing::Sweep::exhaustive);
}

// An unlock's repair and rebuild on a full disk: whatever part of them is
// refused, the files are left as they were, and the next unlock with room
// repairs the vault.
TEST_F(FullDisk, AnUnlockUpkeepThatCannotFinishLeavesTheFilesAsTheyWere) {
  fresh_copy();
  // A stale signature beside a genuine file: the repair re-signs it.
  fs::copy_file(work_ / "items" / (items_.live.to_string() + ".sig"),
                work_ / "items" / (items_.kept.to_string() + ".sig"), fs::copy_options::overwrite_existing);
  fs::remove_all(start_);
  fs::copy(work_, start_, fs::copy_options::recursive);
  std::uint64_t operations = 0;
  {
    auto vault = *manager::VaultManager::open(work_);
    ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    manager::UpkeepRun run;
    ASSERT_EQ(*vault.upkeep().repair_item_signatures(keys_, run), 1u);
    ASSERT_TRUE(vault.rebuild_manifest(keys_));
    run.finish(vault, keys_);
    operations = counter.operations();
  }
  for (std::uint64_t nth = 1; nth <= operations; ++nth) {
    const std::string where = "upkeep with the disk full from operation " + std::to_string(nth);
    fresh_copy();
    const auto before = snapshot(work_);
    {
      auto vault = *manager::VaultManager::open(work_);
      ScopedIoFault full(nth, ScopedIoFault::Action::full);
      manager::UpkeepRun run;
      auto repaired = vault.upkeep().repair_item_signatures(keys_, run);
      bool finished = repaired.has_value();
      if (repaired && *repaired > 0 && !vault.rebuild_manifest(keys_)) {
        run.take_back_repairs();
        finished = false;
      }
      run.finish(vault, keys_);
      if (!finished) {
        EXPECT_THAT(changed(before, snapshot(work_)), ::testing::IsEmpty()) << where;
      }
    }
    unlock_upkeep(where);
    expect_every_listed_item_editable(where);
    if (HasFailure()) return;
  }
}

// The same on a real file system that fills up: a small tmpfs as the vault's
// disk (skipped where this process may not mount one).
class FullTmpfs : public base::testing::WorkOnSmallTmpfs<FullDisk, 4> {};

TEST_F(FullTmpfs, EveryChangeOnTheFullDiskIsRefusedWholeAndAllWorksOnceThereIsRoom) {
  for (const Change& change : changes(true)) {
    const std::string where = std::string(change.name) + " on a full tmpfs";
    fresh_copy();
    auto vault = *manager::VaultManager::open(work_);
    read_everything(vault, where);
    ASSERT_TRUE(disk_->fill()) << where;
    const auto before = snapshot(work_);
    auto outcome = change.run(vault, keys_);
    if (!outcome) {
      EXPECT_EQ(outcome.error().os_error(), ENOSPC) << where << ": " << outcome.error().describe();
      EXPECT_THAT(changed(before, snapshot(work_)), ::testing::IsEmpty())
          << where << ": refused, yet the files changed";
    }
    read_everything(vault, where + ", while full");
    disk_->empty();
    expect_everything_editable(vault, where + ", room again");
    if (HasFailure()) return;
  }
}

// The same import on the real small disk, with room for only part of it:
// each refusal leaves the files as they were, and once the room suffices the
// running handle imports it all.
TEST_F(FullTmpfs, AnImportWithRoomForOnlyPartOfItIsRefusedWholeAndAllWorksOnceThereIsRoom) {
  const auto archive = real_export();
  fresh_copy();
  auto vault = *manager::VaultManager::open(work_);
  read_everything(vault, "before");
  ASSERT_TRUE(disk_->fill());
  const std::uintmax_t full = disk_->filled();
  std::uint32_t refusals = 0;
  std::optional<ImportResultDto> imported;
  for (std::uintmax_t room = 0; !imported && room <= std::min<std::uintmax_t>(full, 1u << 20); room += 8192) {
    const std::string where = "import with " + std::to_string(room) + " bytes of room";
    disk_->leave_room(full, room);
    const auto before = snapshot(work_);
    auto outcome = manager::import_1pux_batch(vault, keys_, archive, vault_core::testing::import_language());
    if (outcome) {
      imported = *outcome;
      break;
    }
    ++refusals;
    EXPECT_EQ(outcome.error().os_error(), ENOSPC) << where << ": " << outcome.error().describe();
    EXPECT_THAT(changed(before, snapshot(work_)), ::testing::IsEmpty()) << where << ": refused, yet the files changed";
    read_everything(vault, where);
    if (HasFailure()) return;
  }
  EXPECT_GT(refusals, 3u) << "the disk was never full part way";
  ASSERT_TRUE(imported) << "1 MiB of room was not enough";
  EXPECT_GT(imported->imported, 5u);
  disk_->empty();
  expect_everything_editable(vault, "room again");
}

}  // namespace crash_consistency_test
