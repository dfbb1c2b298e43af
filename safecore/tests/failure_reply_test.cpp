// A core error that ends a socket request becomes a reply whose code is its
// kind, read back by the one reader the clients use; the step it broke in
// goes to the log, and only an unexpected failure names it in the reply.
#include <gtest/gtest.h>

#include <string>

#include "base/tests/log_capture.hpp"
#include "pipe_records/reply_code.hpp"
#include "safecore/socket_requests/failure_reply.hpp"
#include "vault_core/error.hpp"

namespace failure_reply_test {

using safecore::Aborted;
using safecore::FfiError;
using safecore::socket_requests::failure_reply;

TEST(FailureReply, EachKindIsItsCode) {
  struct Case {
    safecore::CoreFailure failure;
    std::string reply;
    std::string code;  // as the clients read it
    bool internal;
  };
  const Case cases[] = {
      {FfiError::NotUnlocked{}, "vault_locked", "vault_locked", false},
      {FfiError::NotFound{}, "not_found", "not_found", false},
      {FfiError::InvalidInput{"the label is empty"}, "invalid_argument: the label is empty", "invalid_argument", false},
      {FfiError::Io{"disk full"}, "io_failed: disk full", "io_failed", false},
      {FfiError::Corrupted{"item 7"}, "corrupted: item 7", "corrupted", false},
      {FfiError::Unavailable{"offline"}, "unavailable: offline", "unavailable", false},
      {FfiError::SyncConflict{}, "sync_conflict", "sync_conflict", false},
      {FfiError::DiskFailed{}, "disk_failed: the disk reported an error writing the vault's files", "disk_failed",
       false},
      // An internal error keeps its text, a refusal's code and all.
      {FfiError::Internal{"field_empty: DB_PASS"}, "internal error: field_empty: DB_PASS", "field_empty", true},
      {FfiError::VersionConflict{2, 1}, "internal error: get_item: item version conflict: stored=2, expected=1",
       "get_item", true},
      {Aborted{"sessions mutex poisoned"}, "internal error: get_item: sessions mutex poisoned", "get_item", true},
  };
  for (const Case& c : cases) {
    const std::string reply = safecore::socket_requests::failure_reply("get_item", c.failure);
    EXPECT_EQ(reply, c.reply);
    const auto read = pipe_records::read_reply_code(reply);
    EXPECT_EQ(read.code, c.code) << reply;
    EXPECT_EQ(read.internal, c.internal) << reply;
  }
}

TEST(FailureReply, TheStepGoesToTheLog) {
  base::testing::LogCapture log;
  EXPECT_EQ(
      safecore::socket_requests::failure_reply("list_items", vault_core::VaultError::invalid_argument("bad filter")),
      "invalid_argument: bad filter");
  EXPECT_TRUE(log.contains("[Orbalen] list_items: InvalidInput(\"bad filter\")"))
      << testing::PrintToString(log.lines());
}

}  // namespace failure_reply_test
