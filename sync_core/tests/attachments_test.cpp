// Attachment exchange by id, with sealed deletion markers.
#include <gtest/gtest.h>

#include "sync_core/engine/attachments.hpp"
#include "sync_fixture.hpp"
#include "vault_core/store/attachment_removals.hpp"
#include "vault_core/store/files.hpp"

namespace attachments_test {

using namespace sync_fixture;
using sync_core::SyncError;
using sync_core::engine::SyncReport;

const MarkingSealer attachment_sealer;

struct Pair {
  World world;
  Device a = world.device(1), b = world.device(2);
  HookedStore store{world.store()};

  SyncReport exchange(const Device& device) {
    sync_core::engine::SyncContext context{.vault_folder = device.folder,
                                           .store = store,
                                           .sealer = attachment_sealer,
                                           .device_id = device.id,
                                           .vault_id = vault_id,
                                           .clock = world.clock};
    SyncReport report;
    sync_core::engine::sync_attachments(context, report);
    return report;
  }
  fs::path local(const Device& device, int n) const {
    return vault_core::attachment_blob_path(device.folder, item_id(n));
  }
  fs::path remote(int n, std::string_view suffix) const {
    return world.store_root() / vault_id.to_string() / "attachments" / (item_id(n).to_string() + std::string(suffix));
  }
  void plant_marker(int n, std::string_view plain) const {
    std::string sealed(MarkingSealer::marker);
    write_text(remote(n, ".deleted"), sealed + std::string(plain));
  }
};

TEST(SyncAttachments, OneSideOnlyIsCopiedAndBothSidesAreLeftAlone) {
  Pair pair;
  write_text(pair.local(pair.a, 1), "only on a");
  write_text(pair.local(pair.a, 2), "a's version");
  write_text(pair.remote(2, ".blob"), "remote version");
  write_text(pair.remote(3, ".blob"), "only remote");
  write_text(pair.world.store_root() / vault_id.to_string() / "attachments" / "notes.txt", "ignored");
  EXPECT_TRUE(pair.exchange(pair.a).warnings.empty());
  EXPECT_EQ(read_text(pair.remote(1, ".blob")), "only on a");
  EXPECT_EQ(read_text(pair.remote(2, ".blob")), "remote version");
  EXPECT_EQ(read_text(pair.local(pair.a, 2)), "a's version");
  EXPECT_EQ(read_text(pair.local(pair.a, 3)), "only remote");
}

TEST(SyncAttachments, ForgedMarkersAreCountedOnceAndIgnored) {
  Pair pair;
  write_text(pair.remote(1, ".blob"), "one");
  pair.plant_marker(1, sync_core::engine::attachment_marker_text(item_id(77), item_id(1)));
  write_text(pair.remote(2, ".blob"), "two");
  write_text(pair.remote(2, ".deleted"), "");
  const SyncReport report = pair.exchange(pair.a);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0], "attachments: ignored 2 deletion marker(s) that are not signed by this vault");
  EXPECT_EQ(read_text(pair.local(pair.a, 1)), "one");
  EXPECT_EQ(read_text(pair.local(pair.a, 2)), "two");
}

TEST(SyncAttachments, RemovalTravelsAsMarkerToTheOtherDevice) {
  Pair pair;
  write_text(pair.local(pair.a, 1), "shared");
  pair.exchange(pair.a);
  pair.exchange(pair.b);
  ASSERT_TRUE(fs::exists(pair.local(pair.b, 1)));

  fs::remove(pair.local(pair.a, 1));
  ASSERT_TRUE(vault_core::record_attachment_removal(pair.a.folder, item_id(1)));
  EXPECT_TRUE(pair.exchange(pair.a).warnings.empty());
  EXPECT_FALSE(fs::exists(pair.remote(1, ".blob")));
  EXPECT_TRUE(fs::exists(pair.remote(1, ".deleted")));
  EXPECT_FALSE(fs::exists(pair.local(pair.a, 1)));
  EXPECT_TRUE(vault_core::read_attachment_removals(pair.a.folder).empty());

  EXPECT_TRUE(pair.exchange(pair.b).warnings.empty());
  EXPECT_FALSE(fs::exists(pair.local(pair.b, 1)));
  EXPECT_FALSE(fs::exists(pair.remote(1, ".blob")));
}

TEST(SyncAttachments, FailedMarkerKeepsTheLogAndTheBlob) {
  Pair pair;
  write_text(pair.remote(1, ".blob"), "still here");
  ASSERT_TRUE(vault_core::record_attachment_removal(pair.a.folder, item_id(1)));
  pair.store.set_hook([](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op == Op::put && path.ends_with(".deleted")) return SyncError::Unavailable{"full"};
    return std::nullopt;
  });
  const SyncReport report = pair.exchange(pair.a);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_TRUE(report.warnings[0].starts_with("attachments: mark " + item_id(1).to_string() + " deleted failed: "));
  EXPECT_TRUE(fs::exists(pair.remote(1, ".blob")));
  EXPECT_FALSE(fs::exists(pair.local(pair.a, 1)));
  EXPECT_EQ(vault_core::read_attachment_removals(pair.a.folder), std::vector{item_id(1)});
}

TEST(SyncAttachments, FailedListingOnlyWarns) {
  Pair pair;
  write_text(pair.local(pair.a, 1), "local");
  ASSERT_TRUE(vault_core::record_attachment_removal(pair.a.folder, item_id(2)));
  pair.store.set_hook([](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::list) return SyncError::Unavailable{"offline"};
    return std::nullopt;
  });
  const SyncReport report = pair.exchange(pair.a);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_TRUE(report.warnings[0].starts_with("attachments: list remote failed: "));
  EXPECT_EQ(vault_core::read_attachment_removals(pair.a.folder), std::vector{item_id(2)});
  EXPECT_FALSE(fs::exists(pair.remote(1, ".blob")));
}

}  // namespace attachments_test
