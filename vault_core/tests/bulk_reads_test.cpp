// Reading many items at once: each result is the one get_item gives, in
// order, whichever thread read it, and a damaged file among many is refused
// on its own while the others still read.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "vault_core/store/paths.hpp"
#include "vault_fixture.hpp"

namespace bulk_reads_test {

using namespace vault_core;
using namespace vault_core::testing;

// Enough for several reading threads wherever more than one core is free.
constexpr int item_count = 160;

class BulkReads : public VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    auto made = vault().run_batch(keys_, [&]() -> VaultResult<void> {
      for (int i = 0; i < item_count; ++i) {
        auto record = vault().edits().create_item(keys_, login_payload("Item " + std::to_string(i)));
        if (!record) return std::unexpected(record.error());
        ids_.push_back(record->id);
      }
      return {};
    });
    ASSERT_TRUE(made) << error_text(made);
  }

  // Each item's title, or its error text.
  static std::vector<std::string> outcomes(const std::vector<VaultResult<ItemPayload>>& results) {
    std::vector<std::string> out;
    for (const auto& result : results) out.push_back(result ? std::string(result->title.view()) : error_text(result));
    return out;
  }
  std::vector<std::string> one_by_one(const manager::VaultManager& handle) const {
    std::vector<VaultResult<ItemPayload>> results;
    for (const auto& id : ids_) results.push_back(handle.get_item(keys_, id));
    return outcomes(results);
  }

  std::vector<base::Uuid> ids_;
};

TEST_F(BulkReads, ADamagedItemAmongManyIsRefusedAndTheOthersRead) {
  const std::string signature_invalid = "signature invalid: vault integrity check failed";
  std::vector<std::string> expected;
  for (int i = 0; i < item_count; ++i) expected.push_back("Item " + std::to_string(i));
  // A byte of a sealed payload changed in place, a signature removed, another
  // item's signed files copied over one, and a file gone.
  const fs::path flipped = item_path(root_, ids_[17]);
  std::string text = read_text(flipped);
  const std::size_t in_ciphertext = text.find("\"ciphertext\"") + 40;
  text[in_ciphertext] = text[in_ciphertext] == '1' ? '2' : '1';
  write_text(flipped, text);
  expected[17] = signature_invalid;
  fs::remove(item_sig_path(root_, ids_[93]));
  expected[93] = signature_invalid;
  fs::copy_file(item_path(root_, ids_[5]), item_path(root_, ids_[121]), fs::copy_options::overwrite_existing);
  fs::copy_file(item_sig_path(root_, ids_[5]), item_sig_path(root_, ids_[121]), fs::copy_options::overwrite_existing);
  expected[121] = "corrupted: integrity check failed";
  fs::remove(item_path(root_, ids_[150]));
  expected[150] = "item not found";

  // A fresh handle checks every signature in full, on several threads; the
  // same handle again answers from what it kept of the files that passed.
  const manager::VaultManager fresh = reopen();
  EXPECT_EQ(outcomes(fresh.get_items(keys_, ids_)), expected);
  EXPECT_EQ(outcomes(fresh.get_items(keys_, ids_)), expected);
  EXPECT_EQ(one_by_one(reopen()), expected);
}

TEST_F(BulkReads, EachItemIsTakenOnceInAnyOrder) {
  const manager::VaultManager fresh = reopen();
  std::vector<std::atomic<int>> taken(ids_.size());
  std::vector<std::string> titles(ids_.size());
  fresh.read_items(keys_, ids_, [&](std::size_t i, VaultResult<ItemPayload> read) {
    ++taken[i];
    titles[i] = read ? std::string(read->title.view()) : error_text(read);
  });
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    EXPECT_EQ(taken[i].load(), 1) << i;
    EXPECT_EQ(titles[i], "Item " + std::to_string(i));
  }
  EXPECT_TRUE(fresh.get_items(keys_, {}).empty());
}

}  // namespace bulk_reads_test
