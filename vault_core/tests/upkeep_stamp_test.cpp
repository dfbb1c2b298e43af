// The signature upkeep's stamp lets it skip files unchanged since a run that
// found them in order; every change after that run is still checked.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_fixture.hpp"

namespace upkeep_stamp_test {

using namespace vault_core;
using namespace vault_core::testing;
using manager::read_upkeep_stamp;

class UpkeepStamp : public VaultTest {
 protected:
  // Files changed within the last clock tick are never stamped.
  static void let_files_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
  std::uint32_t repair() {
    auto repaired = vault().repair_item_signatures(keys_);
    EXPECT_TRUE(repaired) << error_text(repaired);
    return repaired ? *repaired : 0;
  }
};

TEST_F(UpkeepStamp, ChangesAfterAStampedRunAreStillRepaired) {
  auto record = create(login_payload("Mail"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  EXPECT_EQ(read_upkeep_stamp(root_, keys_).files.size(), 1u);

  // Removed, then spoiled in place with a file of the same length.
  fs::remove(item_sig_path(root_, record.id));
  EXPECT_EQ(repair(), 1u);
  write_text(item_sig_path(root_, record.id), std::string(64, 'x'));
  EXPECT_EQ(repair(), 1u);
  EXPECT_TRUE(vault().read_item_record(keys_, record.id));
  EXPECT_EQ(repair(), 0u);
}

TEST_F(UpkeepStamp, OnlyAStampOfTheseKeysAndUnchangedCounts) {
  create(login_payload("Mail"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  ASSERT_EQ(read_upkeep_stamp(root_, keys_).files.size(), 1u);

  auto other = random_vault_keys();
  other.vault_id = keys_.vault_id;
  EXPECT_TRUE(read_upkeep_stamp(root_, other).files.empty());

  std::string bytes = read_text(root_ / manager::upkeep_stamp_file_name);
  bytes[bytes.size() / 2] ^= 1;
  write_text(root_ / manager::upkeep_stamp_file_name, bytes);
  EXPECT_TRUE(read_upkeep_stamp(root_, keys_).files.empty());
  write_text(root_ / manager::upkeep_stamp_file_name, "short");
  EXPECT_TRUE(read_upkeep_stamp(root_, keys_).files.empty());
}

}  // namespace upkeep_stamp_test
