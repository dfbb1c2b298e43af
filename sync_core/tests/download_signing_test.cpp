// Downloads signed by the round's item signer: each item file the round
// writes stands beside the signature of its own bytes, and a round failed
// at any file operation leaves every item file with the signature of its
// bytes, the earlier pair or the new one.
#include <gtest/gtest.h>

#include <limits>

#include "base/encoding.hpp"
#include "base/io_fault.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"
#include "vault_core/store/files.hpp"

namespace download_signing_test {

namespace fs = std::filesystem;
using base::testing::ScopedIoFault;
using sync_fixture::Device;
using sync_fixture::item_id;
using sync_fixture::read_text;
using sync_fixture::World;

// Signs by naming the bytes' hash, so a test tells which bytes a signature is of.
class NamingSigner final : public sync_core::ItemSigner {
 public:
  // Always yields a signature, never an empty optional, and keeps no state, so equal input gives
  // equal bytes on any device.
  sync_core::SyncResult<std::optional<std::vector<std::uint8_t>>> sign_item(
      const base::Uuid& id, std::span<const std::uint8_t> bytes) const override {
    const std::string text = signature_text(id, bytes);
    return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // Joins the id and the hash, so a signature copied from another item fails to match even when
  // both items hold the same bytes. The checks below call it too, to work out what a file's
  // signature must be.
  static std::string signature_text(const base::Uuid& id, std::span<const std::uint8_t> bytes) {
    return id.to_string() + " " + base::hex_encode(sync_core::manifest::hash_blob(bytes).bytes);
  }
};

sync_core::SyncResult<sync_core::engine::SyncReport> signed_sync(const Device& device,
                                                                 const sync_core::RemoteStore& store) {
  // Static, so both outlive every context that refers to them, and all devices sign alike.
  static const sync_fixture::MarkingSealer sealer;
  static const NamingSigner signer;
  sync_core::engine::SyncContext context{.vault_folder = device.folder,
                                         .store = store,
                                         .sealer = sealer,
                                         .device_id = device.id,
                                         .vault_id = sync_fixture::vault_id,
                                         .clock = device.clock,
                                         .hash_cache = nullptr,
                                         .item_signer = &signer};
  return sync_core::engine::run_sync(context, sync_core::engine::default_conflict_decision);
}

// The item files of the folder whose signature is missing or of other bytes.
std::vector<std::string> unmatched_signatures(const fs::path& folder) {
  std::vector<std::string> unmatched;
  // Trashed items are held to the same rule as live ones: a signature has to move along with its
  // file. A folder that cannot be opened adds nothing to the list, so an empty result alone does
  // not prove that items arrived; the tests check texts as well.
  for (const fs::path& dir : {vault_core::items_dir(folder), vault_core::trash_dir(folder)}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      const auto id = vault_core::item_id_from_file_name(entry.path().filename().string());
      if (!id) continue;
      const std::string bytes = read_text(entry.path());
      // The extension is replaced on a copy, which gives the path of the signature in the same
      // folder as the item.
      const fs::path sig = fs::path(entry.path()).replace_extension(".sig");
      const std::string expected =
          NamingSigner::signature_text(*id, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      // Existence is tested first, so a missing signature is reported without trying to read it.
      if (!fs::exists(sig) || read_text(sig) != expected) unmatched.push_back(entry.path().string());
    }
  }
  return unmatched;
}

// A has edited two items B holds, added one and moved one to the trash.
struct Scene {
  // The first two rounds give A and B the same four items. A then changes its vault and publishes,
  // which leaves B exactly one round behind; item 3 stays untouched. Expectations are used because
  // the fatal assertions of GoogleTest cannot stand in a constructor.
  Scene() {
    for (int n = 0; n < 4; ++n) a.write(item_id(n), "item " + std::to_string(n));
    EXPECT_TRUE(signed_sync(a, world.store()));
    EXPECT_TRUE(signed_sync(b, world.store()));
    a.write(item_id(0), "edited 0");
    a.write(item_id(1), "edited 1");
    a.write(item_id(4), "new 4");
    a.trash(item_id(2));
    EXPECT_TRUE(signed_sync(a, world.store()));
  }
  // Must be declared before the devices, because members are initialized in this order and both
  // devices are made from the world.
  World world;
  Device a = world.device(1), b = world.device(2);
};

TEST(SyncDownloadSigning, EachDownloadStandsBesideTheSignatureOfItsBytes) {
  Scene scene;
  // B's first downloads must already match, so that a mismatch found later comes from the round
  // under test.
  ASSERT_EQ(unmatched_signatures(scene.b.folder), std::vector<std::string>{});
  auto report = signed_sync(scene.b, scene.world.store());
  ASSERT_TRUE(report) << report.error().display();
  // Items 0 and 1 were edited and item 4 is new, which makes three downloads; the one deletion is
  // item 2.
  EXPECT_EQ(report->items_downloaded, 3u);
  EXPECT_EQ(report->deletions_applied, 1u);
  EXPECT_EQ(read_text(scene.b.live(item_id(0))), "edited 0");
  EXPECT_TRUE(scene.b.has_trashed(item_id(2)));
  // No signature may stay behind at the live place once its item has gone to the trash.
  EXPECT_FALSE(fs::exists(vault_core::item_sig_path(scene.b.folder, item_id(2))));
  EXPECT_EQ(unmatched_signatures(scene.b.folder), std::vector<std::string>{});
}

TEST(SyncDownloadSigning, ARoundFailedAtAnyFileOperationLeavesEachFileWithItsSignature) {
  std::uint64_t operations = 0;
  {
    Scene counted;
    // The limit is never reached, so this only counts. It starts after the scene is built, so the
    // count covers B's round alone and fits the numbers used in the loop.
    ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(signed_sync(counted.b, counted.world.store()));
    operations = counter.operations();
  }
  // With a count near zero the loop below would pass while testing hardly anything.
  ASSERT_GT(operations, 4u);
  for (std::uint64_t nth = 1; nth <= operations; ++nth) {
    // A fresh scene for each number keeps the sequence of operations comparable with the counted
    // one.
    Scene scene;
    {
      // The inner block ends the fault before the checks and the retry, which need working file
      // operations.
      ScopedIoFault fault(nth);
      (void)signed_sync(scene.b, scene.world.store());
    }
    // Checked before the next round, which could otherwise repair a bad pair and hide it.
    EXPECT_EQ(unmatched_signatures(scene.b.folder), std::vector<std::string>{}) << "failed at operation " << nth;
    ASSERT_TRUE(signed_sync(scene.b, scene.world.store()));
    EXPECT_EQ(read_text(scene.b.live(item_id(1))), "edited 1") << "failed at operation " << nth;
    EXPECT_EQ(unmatched_signatures(scene.b.folder), std::vector<std::string>{}) << "failed at operation " << nth;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace download_signing_test
