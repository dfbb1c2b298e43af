// A round's warnings carry their kind from where they are made: an item that
// did not go up or come down, and a store folder that is not there whatever
// the step and whatever language its text is in. The texts stay for the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync_fixture.hpp"

namespace warning_kinds_test {

using sync_core::SyncError;
using sync_core::engine::SyncReport;
using sync_core::engine::SyncWarningKind;
using sync_fixture::Device;
using sync_fixture::HookedStore;
using sync_fixture::item_id;
using sync_fixture::Op;
using sync_fixture::World;

bool is_item_blob(std::string_view path) { return path.find("/items/") != std::string_view::npos; }

std::vector<SyncWarningKind> kinds_of(const SyncReport& report) {
  EXPECT_EQ(report.warning_kinds.size(), report.warnings.size());
  std::vector<SyncWarningKind> kinds;
  for (std::size_t at = 0; at < report.warnings.size(); ++at) kinds.push_back(report.warning_kind(at));
  return kinds;
}

TEST(SyncWarningKinds, EachWarningHasTheKindOfWhereItWasMade) {
  struct Case {
    std::string name;
    SyncError error;
    SyncWarningKind kind;
  };
  const std::vector<Case> cases = {
      {"refused", SyncError::Unavailable{"PUT refused"}, SyncWarningKind::not_uploaded},
      {"folder missing, English", SyncError::RemoteFolderMissing{"The WebDAV sync folder x couldn't be created"},
       SyncWarningKind::remote_folder_missing},
      {"folder missing, Chinese", SyncError::RemoteFolderMissing{"WebDAV 同步目录 x 不存在,也无法自动创建"},
       SyncWarningKind::remote_folder_missing},
      {"the Chinese words alone", SyncError::Unavailable{"无法自动创建"}, SyncWarningKind::not_uploaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    const Device a = world.device(1);
    HookedStore store(world.store());
    a.write(item_id(1), "one");
    store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
      if (op == Op::put && is_item_blob(path)) return c.error;
      return std::nullopt;
    });
    const auto report = a.sync(store);
    ASSERT_TRUE(report.has_value()) << report.error().display();
    ASSERT_FALSE(report->warnings.empty());
    EXPECT_TRUE(report->warnings[0].starts_with("upload " + item_id(1).to_string())) << report->warnings[0];
    EXPECT_EQ(kinds_of(*report)[0], c.kind);
  }
}

TEST(SyncWarningKinds, AFailedDownloadIsNotDownloaded) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  HookedStore store(world.store());
  a.write(item_id(1), "one");
  ASSERT_TRUE(a.sync(store).has_value());
  store.set_hook([](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op == Op::get && is_item_blob(path)) return SyncError::Unavailable{"GET refused"};
    return std::nullopt;
  });
  const auto report = b.sync(store);
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_FALSE(report->warnings.empty());
  EXPECT_TRUE(report->warnings[0].starts_with("download ")) << report->warnings[0];
  EXPECT_EQ(kinds_of(*report)[0], SyncWarningKind::not_downloaded);
}

// Warnings pushed without a kind (a report made elsewhere) read as `other`,
// and a kind added later stays at its own warning.
TEST(SyncWarningKinds, AReportKeepsEachKindBesideItsWarning) {
  SyncReport report;
  report.warnings.push_back("made without a kind");
  report.warn(SyncWarningKind::deferred, "deferred");
  EXPECT_EQ(report.warning_kind(0), SyncWarningKind::other);
  EXPECT_EQ(report.warning_kind(1), SyncWarningKind::deferred);
  EXPECT_EQ(report.warning_kind(2), SyncWarningKind::other);
}

}  // namespace warning_kinds_test
