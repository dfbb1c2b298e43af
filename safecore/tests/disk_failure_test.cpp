// A write of an item that the disk fails (EIO from a flush, as a failing
// disk reports it) is a DiskFailed error naming the item as the user knows
// it, its title; the path, often a temporary's, is only in the log.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "base/io_fault.hpp"
#include "base/tests/log_capture.hpp"
#include "safecore/items/attachments.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/result_support.hpp"

namespace safecore::test {
namespace disk_failure_test {

using base::testing::ScopedFlushFault;

struct Write {
  const char* name;
  const char* title;  // of the item the write works on
  bool trashed_first;
  // The write; `id` is an item titled `title` (none for a creation).
  std::function<CoreResult<void>(session::CoreState&, const std::string& id)> run;
  std::string named;  // how the error names the item
};

CoreResult<void> as_void(CoreResult<dto::ItemSummary> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

const Write writes[] = {
    {"create", "", false,
     [](auto& state, auto&) { return as_void(items::create_item(state, input_of("Bank", note_body()), {})); },
     "\"Bank\""},
    {"update", "Bank", false,
     [](auto& state, auto& id) {
       return as_void(items::update_item(state, id, 1, input_of("Bank card", note_body("new")), {}));
     },
     "\"Bank card\""},
    {"trash", "Bank", false, [](auto& state, auto& id) { return items::delete_item(state, id, {}); }, "\"Bank\""},
    {"restore", "Old mail", true, [](auto& state, auto& id) { return items::restore_item(state, id, {}); },
     "\"Old mail\""},
    {"purge", "Old mail", true, [](auto& state, auto& id) { return items::permanently_delete_item(state, id, {}); },
     "\"Old mail\""},
    {"attach", "Bank", false,
     [](auto& state, auto& id) -> CoreResult<void> {
       const std::string text = "scan of the card";
       auto added =
           items::add_attachment(state, id, "card.txt", "text/plain", base::SecretBytes(text.begin(), text.end()), {});
       if (!added) return std::unexpected(std::move(added.error()));
       return {};
     },
     "\"Bank\""},
};

class DiskFailure : public ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }

  std::string item_for(const Write& write) {
    if (std::string_view(write.title).empty()) return {};
    const std::string id = create(input_of(write.title, note_body()));
    if (write.trashed_first) value_of(items::delete_item(state, id, {}));
    return id;
  }
};

TEST_F(DiskFailure, EveryFailedFlushOfAnItemWriteNamesTheItemNeverThePath) {
  const std::string vault_folder = folder().string();
  for (const Write& write : writes) {
    std::uint64_t failed = 0;
    for (std::uint64_t nth = 1;; ++nth) {
      const std::string where = std::string(write.name) + " with flush " + std::to_string(nth) + " failing";
      const std::string id = item_for(write);
      base::testing::LogCapture log;
      std::optional<CoreResult<void>> done;
      bool fired = false;
      {
        ScopedFlushFault fault(nth);
        done = write.run(state, id);
        fired = fault.fired();
      }
      if (!fired) {
        EXPECT_TRUE(*done) << where << ": " << done->error().describe();
        break;
      }
      // A flush after the change already stands may fail unseen.
      if (*done) continue;
      ++failed;
      const FfiError error = error_of(*done);
      EXPECT_EQ(error, FfiError(FfiError::DiskFailed{write.named})) << where << ": " << error.debug();
      EXPECT_EQ(error.display(), "the disk reported an error writing " + write.named) << where;
      bool logged = false;
      for (const auto& line : log.lines()) logged = logged || line.find(vault_folder) != std::string::npos;
      EXPECT_TRUE(logged) << where << ": the path is in the log";
      if (HasFailure()) return;
    }
    EXPECT_GT(failed, 0u) << write.name << ": some failed flush fails the write";
  }
}

}  // namespace disk_failure_test
}  // namespace safecore::test
