#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "crypto_core/signing.hpp"
#include "crypto_core/xchacha.hpp"
#include "vault_core/manager/manifest_io.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/files.hpp"
#include "vault_fixture.hpp"

namespace manifest_preread_test {

using namespace vault_core;
using namespace vault_core::testing;

class ManifestPreread : public VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    for (const char* title : {"one", "two", "three"}) create(login_payload(title));
  }
  std::size_t listed_by(const manager::VaultManager& handle) {
    auto listed = handle.listing().list_items(keys_, {});
    return listed ? listed->size() : 0;
  }
};

// Taken, the preread stands in for reading the pair: nothing is read.
TEST_F(ManifestPreread, IsTakenWhileTheFilesAreTheOnesItRead) {
  auto preread = manager::preread_manifest(root_);
  ASSERT_TRUE(preread);
  auto fresh = reopen();
  manager::ManifestBuffers buffers;
  auto read = manager::read_manifest_pair(fresh, keys_, false, buffers, std::move(*preread));
  ASSERT_TRUE(read) << read.error().describe();
  EXPECT_EQ(read->manifest.items.size(), 3u);
  EXPECT_TRUE(read->read_before_ns);
  EXPECT_TRUE(buffers.file_text.empty());
  EXPECT_EQ(read->stamp, manager::current_manifest_stamp(root_));

  auto adopted = reopen();
  adopted.adopt_manifest_preread(std::move(*manager::preread_manifest(root_)));
  EXPECT_EQ(listed_by(adopted), 3u);
}

// Read ahead while locked, a preread holds no room for its plaintext (as
// much again as itself); given one as the keys are derived, the load opens
// into it and reads the same.
TEST_F(ManifestPreread, HoldsNoPlaintextRoomUntilTheKeysAreDerivedAndOpensIntoIt) {
  auto preread = manager::preread_manifest(root_);
  ASSERT_TRUE(preread);
  EXPECT_TRUE(preread->plaintext_room.empty());
  manager::make_read_room(*preread);
  ASSERT_EQ(preread->plaintext_room.size() + crypto_core::xchacha_tag_size, preread->sealed.blob.ciphertext.size());
  auto fresh = reopen();
  manager::ManifestBuffers buffers;
  auto read = manager::read_manifest_pair(fresh, keys_, false, buffers, std::move(*preread));
  ASSERT_TRUE(read) << read.error().describe();
  EXPECT_TRUE(read->read_before_ns);  // the preread's, not a read from disk
  auto from_disk = manager::read_manifest_pair(reopen(), keys_, false, buffers);
  ASSERT_TRUE(from_disk);
  EXPECT_EQ(read->manifest.items, from_disk->manifest.items);
}

TEST_F(ManifestPreread, APairChangedSinceIsReadFromDisk) {
  auto preread = manager::preread_manifest(root_);
  auto read_ahead = manager::preread_manifest(root_);
  ASSERT_TRUE(preread);
  ASSERT_TRUE(read_ahead);
  create(login_payload("four"));
  auto fresh = reopen();
  manager::ManifestBuffers buffers;
  auto read = manager::read_manifest_pair(fresh, keys_, false, buffers, std::move(*read_ahead));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->manifest.items.size(), 4u);
  EXPECT_FALSE(read->read_before_ns);
  fresh.adopt_manifest_preread(std::move(*preread));
  EXPECT_EQ(listed_by(fresh), 4u);
}

// The file's text (bigger than the entries it opens to) is not kept beside
// the manifest until the next write: it is left with the plaintext for the
// index's next use to let go.
TEST_F(ManifestPreread, AReadFromDiskKeepsNoRoomForTheFileText) {
  auto fresh = reopen();
  manager::ManifestBuffers buffers;
  buffers.file_text.reserve(1 << 20);  // room a read before this one left
  auto read = manager::read_manifest_pair(fresh, keys_, true, buffers, std::nullopt);
  ASSERT_TRUE(read) << read.error().describe();
  EXPECT_EQ(read->manifest.items.size(), 3u);
  EXPECT_TRUE(read->digest);
  EXPECT_EQ(buffers.file_text.capacity(), std::string().capacity());
  EXPECT_FALSE(buffers.spent.empty());
  buffers.spent.let_go();
  EXPECT_TRUE(buffers.spent.empty());
}

std::vector<std::pair<const void*, bool>>* wiped_blocks = nullptr;

void note_wiped(const void* data, std::size_t size) {
  if (wiped_blocks == nullptr) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  wiped_blocks->emplace_back(data, std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; }));
}

// The unlock's read of the manifest answers its own call (the first
// screen) without letting go of the plaintext it opened: the next use of
// the index wipes it and lets it go.
TEST_F(ManifestPreread, TheOpenedPlaintextIsWipedByTheNextUseNotByTheRead) {
  auto preread = manager::preread_manifest(root_);
  ASSERT_TRUE(preread);
  manager::make_read_room(*preread);
  const void* plaintext = preread->plaintext_room.data();
  std::vector<std::pair<const void*, bool>> wiped;
  wiped_blocks = &wiped;
  base::testing::set_wipe_observer(note_wiped);
  const auto plaintext_wiped = [&] {
    return std::count(wiped.begin(), wiped.end(), std::pair<const void*, bool>(plaintext, true));
  };
  auto fresh = reopen();
  fresh.adopt_manifest_preread(std::move(*preread));
  EXPECT_EQ(listed_by(fresh), 3u);
  EXPECT_EQ(plaintext_wiped(), 0);
  EXPECT_EQ(listed_by(fresh), 3u);
  EXPECT_EQ(plaintext_wiped(), 1);
  base::testing::set_wipe_observer(nullptr);
  wiped_blocks = nullptr;
}

TEST_F(ManifestPreread, AKeyTheVaultsKeysDoNotUnwrapIsNeverTrusted) {
  auto doc = load_vault_doc(root_);
  ASSERT_TRUE(doc);
  const auto forger = *crypto_core::generate_signing_seed();
  doc->signing_pubkey = forger.verifying_key();
  ASSERT_TRUE(VaultDoc::write(*doc, root_));
  const auto bytes = *read_file(manifest_path(root_));
  ASSERT_TRUE(
      write_file_atomic(manifest_sig_path(root_), std::span<const std::uint8_t>(crypto_core::sign(forger, bytes))));

  auto preread = manager::preread_manifest(root_);
  ASSERT_TRUE(preread);
  auto fresh = reopen();
  fresh.adopt_manifest_preread(std::move(*preread));
  auto listed = fresh.listing().list_items(keys_, {});
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind(), reopen().listing().list_items(keys_, {}).error().kind());
}

TEST_F(ManifestPreread, NoneForAWrongSignatureOrAMissingFile) {
  auto signature = *read_file(manifest_sig_path(root_));
  signature[10] ^= 1;
  ASSERT_TRUE(write_file_atomic(manifest_sig_path(root_), signature));
  EXPECT_FALSE(manager::preread_manifest(root_));
  fs::remove(manifest_sig_path(root_));
  EXPECT_FALSE(manager::preread_manifest(root_));
  EXPECT_FALSE(manager::preread_manifest(base_ / "no-such-vault"));
}

}  // namespace manifest_preread_test
