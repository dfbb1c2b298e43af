// A new item's signature is written before its item file, so a writer
// killed between the two (or while the item file is written) leaves a
// signature that vouches for nothing. The unlock's upkeep removes it, and
// never a file of an item that has one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/tests/ended_process.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_fixture.hpp"

namespace lone_signature_test {

using namespace vault_core;
using namespace vault_core::testing;

using base::testing::ended_process;

class LoneSignatures : public VaultTest {
 protected:
  // The upkeep's steps as the unlock runs them, on the files as a stop left them.
  std::uint32_t unlock_upkeep() {
    (void)base::remove_abandoned_temporaries(root_);
    manager::UpkeepRun run;
    EXPECT_TRUE(vault().upkeep().repair_item_signatures(keys_, run));
    EXPECT_TRUE(vault().upkeep().reconcile_manifest(keys_, run));
    auto removed = vault().upkeep().remove_lone_signatures(keys_, run);
    EXPECT_TRUE(removed) << error_text(removed);
    run.finish(vault(), keys_);
    return removed ? *removed : 0;
  }
};

TEST_F(LoneSignatures, TheUnlockRemovesThoseWithoutAnItemFileAndTouchesNoOther) {
  const ItemRecord kept = create(login_payload("Mail"));
  const ItemRecord trashed = create(login_payload("Bank"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  // A trash stopped between its two moves: its signature is still among the live files.
  fs::rename(trash_sig_path(root_, trashed.id), item_sig_path(root_, trashed.id));

  // Killed after the signature, before the item file was in place: once
  // before the temporary was made, once while it was written.
  const base::Uuid before_the_file = *base::generate_uuid_v7();
  const base::Uuid while_writing = *base::generate_uuid_v7();
  write_text(item_sig_path(root_, before_the_file), std::string(64, 's'));
  write_text(item_sig_path(root_, while_writing), std::string(64, 'w'));
  const fs::path half_written =
      items_dir(root_) /
      fmt::format(".{}.tmp.{}.0", item_path(root_, while_writing).filename().string(), ended_process());
  write_text(half_written, R"({"schema_version":)");
  // And one in the trash, where a purge stopped after the item file went.
  const base::Uuid purged = *base::generate_uuid_v7();
  write_text(trash_sig_path(root_, purged), std::string(64, 'p'));
  const std::string kept_item = read_text(item_path(root_, kept.id));
  const std::string kept_signature = read_text(item_sig_path(root_, kept.id));

  EXPECT_EQ(unlock_upkeep(), 3u);
  for (const fs::path& gone : {item_sig_path(root_, before_the_file), item_sig_path(root_, while_writing), half_written,
                               trash_sig_path(root_, purged)})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_EQ(read_text(item_path(root_, kept.id)), kept_item);
  EXPECT_EQ(read_text(item_sig_path(root_, kept.id)), kept_signature);
  EXPECT_TRUE(fs::exists(item_sig_path(root_, trashed.id)));
  EXPECT_TRUE(fs::exists(trash_item_path(root_, trashed.id)));
  EXPECT_EQ(unlock_upkeep(), 0u);

  // The vault opens as it was.
  manager::VaultManager reopened = reopen();
  auto listed = reopened.listing().list_items(keys_, {});
  ASSERT_TRUE(listed) << error_text(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().title.view(), "Mail");
  EXPECT_TRUE(reopened.read_item_record(keys_, kept.id));
}

}  // namespace lone_signature_test
