// A trash, restore or purge whose fsync fails after a file already moved
// (a failing disk reports EIO then) says it failed and leaves the item as it
// was: one copy of it, where its listing says, now and after the next
// unlock's upkeep; and that upkeep removes a trash copy left beside a live
// item by a change that could not be taken back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/io_fault.hpp"
#include "vault_core/store/files.hpp"
#include "vault_fixture.hpp"
#include "work_copy_fixture.hpp"

namespace failed_flush_test {

namespace fs = std::filesystem;
using base::testing::ScopedFlushFault;
using vault_core::manager::VaultManager;
using vault_core::testing::error_text;
using vault_core::testing::note_payload;

enum class Place { live, trash, gone };

struct Move {
  const char* name;
  bool on_trashed;  // works on the item in the trash, else on the live one
  Place after;
  std::function<vault_core::VaultResult<void>(const VaultManager&, const crypto_core::VaultKeys&, const base::Uuid&)>
      run;
};

const Move moves[] = {
    {"trash", false, Place::trash, [](auto& v, auto& k, auto& id) { return v.edits().trash_item(k, id); }},
    {"restore", true, Place::live, [](auto& v, auto& k, auto& id) { return v.edits().restore_item(k, id); }},
    {"purge", true, Place::gone, [](auto& v, auto& k, auto& id) { return v.edits().purge_item(k, id); }},
};

class FailedFlush : public vault_core::testing::WorkCopyOfAVault {
 protected:
  void SetUp() override {
    WorkCopyOfAVault::SetUp();
    if (HasFatalFailure()) return;
    auto vault = VaultManager::create(start_, keys_, std::string("Personal"));
    ASSERT_TRUE(vault) << vault.error().describe();
    live_ = vault->edits().create_item(keys_, note_payload("live"))->id;
    trashed_ = vault->edits().create_item(keys_, note_payload("trashed"))->id;
    ASSERT_TRUE(vault->edits().trash_item(keys_, trashed_));
  }

  fs::path live_file(const base::Uuid& id) const { return work_ / "items" / (id.to_string() + ".item"); }
  fs::path trash_file(const base::Uuid& id) const { return work_ / "trash" / (id.to_string() + ".item"); }

  // The item's files and its listing agree on one place.
  void expect_at(const base::Uuid& id, Place place, const std::string& where) {
    EXPECT_EQ(fs::exists(live_file(id)), place == Place::live) << where;
    EXPECT_EQ(fs::exists(trash_file(id)), place == Place::trash) << where;
    auto vault = *VaultManager::open(work_);
    auto manifest = vault.load_manifest(keys_);
    ASSERT_TRUE(manifest) << where << ": " << error_text(manifest);
    const auto* entry = manifest->find(id);
    EXPECT_EQ(entry != nullptr, place != Place::gone) << where;
    if (entry != nullptr) EXPECT_EQ(entry->is_trashed(), place == Place::trash) << where;
  }

  base::Uuid live_;
  base::Uuid trashed_;
};

TEST_F(FailedFlush, AMoveWhoseFlushFailsLeavesOneCopyWhereTheListingSays) {
  for (const Move& move : moves) {
    const base::Uuid id = move.on_trashed ? trashed_ : live_;
    const Place before = move.on_trashed ? Place::trash : Place::live;
    std::uint64_t flushes = 0;
    {
      fresh_copy();
      auto vault = *VaultManager::open(work_);
      ScopedFlushFault counter(std::numeric_limits<std::uint64_t>::max());
      ASSERT_TRUE(move.run(vault, keys_, id)) << move.name;
      flushes = counter.flushes();
    }
    ASSERT_GT(flushes, 0u) << move.name;
    for (std::uint64_t nth = 1; nth <= flushes; ++nth) {
      const std::string where = std::string(move.name) + " with flush " + std::to_string(nth) + " failing";
      fresh_copy();
      bool done = false;
      {
        auto vault = *VaultManager::open(work_);
        ScopedFlushFault fault(nth);
        done = move.run(vault, keys_, id).has_value();
        ASSERT_TRUE(fault.fired()) << where;
      }
      // A purge's own log is written after the change is whole.
      const Place expected = done ? move.after : before;
      expect_at(id, expected, where);
      unlock_upkeep(where);
      expect_at(id, expected, where + ", after the upkeep");
      expect_at(live_ == id ? trashed_ : live_, live_ == id ? Place::trash : Place::live, where + ", the other item");
      if (HasFailure()) return;
    }
  }
}

TEST_F(FailedFlush, TheUpkeepRemovesATrashCopyOfALiveItemOnlyBesideAGenuineLiveFile) {
  fresh_copy();
  const fs::path live_sig = work_ / "items" / (live_.to_string() + ".sig");
  const fs::path trash_sig = work_ / "trash" / (live_.to_string() + ".sig");
  fs::copy_file(live_file(live_), trash_file(live_));
  fs::copy_file(live_sig, trash_sig);
  unlock_upkeep("a trash copy beside a live item");
  expect_at(live_, Place::live, "a trash copy beside a live item");
  EXPECT_FALSE(fs::exists(trash_sig));
  auto vault = *VaultManager::open(work_);
  EXPECT_TRUE(vault.edits().trash_item(keys_, live_));
  EXPECT_TRUE(vault.edits().restore_item(keys_, live_));

  // Beside a live file that fails its check, the trash copy may be the one
  // good copy: it stays.
  fresh_copy();
  fs::copy_file(live_file(live_), trash_file(live_));
  fs::copy_file(live_sig, trash_sig);
  vault_core::testing::write_text(live_sig, std::string(64, 'x'));
  (void)base::remove_abandoned_temporaries(work_);
  auto damaged = *VaultManager::open(work_);
  ASSERT_TRUE(damaged.upkeep().reconcile_manifest(keys_));
  EXPECT_TRUE(fs::exists(trash_file(live_)));
  EXPECT_TRUE(fs::exists(trash_sig));
}

}  // namespace failed_flush_test
