#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_identity.hpp"
#include "base/io_fault.hpp"
#include "base/tests/io_fault_stops.hpp"
#include "base/tests/temp_dir.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_fixture.hpp"

namespace ai_access_log_test {

using namespace vault_core;
using vault_core::testing::random_vault_keys;
using vault_core::testing::read_text;
using vault_core::testing::write_text;

constexpr std::int64_t now = 1'800'000'000'000;
constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

AiAccessEntry entry_at(std::int64_t at, std::string action = "get", std::string client = "claude") {
  AiAccessEntry e;
  e.at = at;
  e.client = std::move(client);
  e.item_id = *base::parse_uuid("0190f5c2-7a1b-7c3d-8e4f-a1b2c3d4e5f6");
  e.action = std::move(action);
  return e;
}

// Until a change of the file could no longer hide behind its identity:
// only then does an appender remember it.
void wait_until_settled(const Path& file) {
  auto settled = [&] {
    const std::int64_t seen_at = base::file_clock_now_ns();
    const auto identity = base::file_identity(file);
    return identity && base::identity_settled(*identity, seen_at);
  };
  while (!settled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string plaintext_of(const std::string& file_text, const crypto_core::VaultKeys& keys) {
  auto blob = read_record<crypto_core::EncryptedItemBlob>(file_text);
  auto opened = crypto_core::open_item(*blob, ai_access_log_seal_id, keys);
  return std::string(as_text(*opened));
}

class AiAccessLogFile : public ::testing::Test {
 protected:
  base::testing::TempDir dir_{"orbalen-ai-log"};
  crypto_core::VaultKeys keys_ = random_vault_keys();
  const Path& folder() const { return dir_.path(); }
  void seal_plaintext(std::string_view json) {
    write_text(ai_access_log::log_path(folder()),
               record_to_compact(*crypto_core::seal_item(as_bytes(json), ai_access_log_seal_id, keys_)));
  }
};

TEST_F(AiAccessLogFile, SerializeWritesKeysInOrderAndFlagOnlyWhenSet) {
  AiAccessLog log{1, {entry_at(5), entry_at(6, "ask")}};
  log.entries[0].field = "password";
  log.entries[0].stage = "prod";
  log.entries[1].via = "desktop";
  log.entries[1].unverified = true;
  ASSERT_TRUE(ai_access_log::save(folder(), keys_, log));
  const std::string id = "0190f5c2-7a1b-7c3d-8e4f-a1b2c3d4e5f6";
  EXPECT_EQ(plaintext_of(read_text(ai_access_log::log_path(folder())), keys_),
            R"({"schema_version":1,"entries":[{"at":5,"client":"claude","item_id":")" + id +
                R"(","action":"get","field":"password","stage":"prod"},{"at":6,"client":"claude","item_id":")" + id +
                R"(","action":"ask","via":"desktop","unverified":true}]})");
  EXPECT_EQ(ai_access_log::read(folder(), keys_), log);
}

TEST_F(AiAccessLogFile, AppendStartsAMissingLogAndTrims) {
  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(now - 91 * day_ms), now - 91 * day_ms));
  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(now, "fill"), now));
  const AiAccessLog log = ai_access_log::read(folder(), keys_);
  EXPECT_EQ(log.schema_version, 1u);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].action, "fill");
}

TEST_F(AiAccessLogFile, UnreadableLogIsKeptNotReplaced) {
  const std::vector<std::string> cases = {"not sealed at all", R"({"schema_version":2,"entries":[]})",
                                          R"({"schema_version":1,"entries":[]} trailing)", R"({"schema_version":1})"};
  for (const std::string& plaintext : cases) {
    if (plaintext.starts_with("{"))
      seal_plaintext(plaintext);
    else
      write_text(ai_access_log::log_path(folder()), plaintext);
    const std::string before = read_text(ai_access_log::log_path(folder()));
    EXPECT_FALSE(ai_access_log::read_for_update(folder(), keys_)) << plaintext;
    EXPECT_FALSE(ai_access_log::append(folder(), keys_, entry_at(now), now)) << plaintext;
    EXPECT_EQ(read_text(ai_access_log::log_path(folder())), before) << plaintext;
    EXPECT_EQ(ai_access_log::read(folder(), keys_), AiAccessLog{}) << plaintext;
  }
}

TEST_F(AiAccessLogFile, LogOfAnotherVaultDoesNotOpen) {
  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(now), now));
  EXPECT_FALSE(ai_access_log::read_for_update(folder(), random_vault_keys()));
}

TEST_F(AiAccessLogFile, FailedWriteLeavesTheFileAsItWas) {
  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(now), now));
  const std::string before = read_text(ai_access_log::log_path(folder()));
  {
    base::testing::ScopedIoFault fault(1);
    EXPECT_FALSE(ai_access_log::append(folder(), keys_, entry_at(now + 1, "fill"), now + 1));
    EXPECT_TRUE(fault.fired());
  }
  EXPECT_EQ(read_text(ai_access_log::log_path(folder())), before);
}

TEST_F(AiAccessLogFile, ClearOfAMissingLogSucceeds) {
  EXPECT_TRUE(ai_access_log::clear(folder()));
  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(now), now));
  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(now + 1, "fill"), now + 1));
  ASSERT_TRUE(std::filesystem::exists(ai_access_log::added_path(folder())));
  EXPECT_TRUE(ai_access_log::clear(folder()));
  EXPECT_FALSE(std::filesystem::exists(ai_access_log::log_path(folder())));
  EXPECT_FALSE(std::filesystem::exists(ai_access_log::added_path(folder())));
  EXPECT_EQ(ai_access_log::read(folder(), keys_), AiAccessLog{});
}

// A full log gains entries as appended records: the log file is not
// rewritten, a request's entries are one record, and reading gives them
// after the file's own.
TEST_F(AiAccessLogFile, AppendsAddRecordsAndLeaveTheFullLogFileAlone) {
  AiAccessLog full{1, {}};
  for (std::int64_t i = 0; i < 2000; ++i)
    full.entries.push_back(entry_at(now - 5000 + i, "get", "c" + std::to_string(i)));
  ASSERT_TRUE(ai_access_log::save(folder(), keys_, full));
  const std::string file_before = read_text(ai_access_log::log_path(folder()));

  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(now, "fill"), now));
  std::vector<AiAccessEntry> request;
  for (std::int64_t i = 1; i <= 50; ++i) request.push_back(entry_at(now + i, "read_ref", "c" + std::to_string(i)));
  ASSERT_TRUE(ai_access_log::append_all(folder(), keys_, request, now + 50));

  EXPECT_EQ(read_text(ai_access_log::log_path(folder())), file_before);
  const std::string added = read_text(ai_access_log::added_path(folder()));
  EXPECT_EQ(std::ranges::count(added, '\n'), 4) << "two records, each a line of its own";
  const AiAccessLog log = ai_access_log::read(folder(), keys_);
  ASSERT_EQ(log.entries.size(), 2000u) << "the newest 2000, as a fold keeps them";
  EXPECT_EQ(log.entries[2000 - 51], entry_at(now, "fill"));
  EXPECT_EQ(log.entries.front(), full.entries[51]);
  EXPECT_EQ(log.entries.back(), request.back());
  // Records of another vault's keys, or of a log file since rewritten, add nothing.
  EXPECT_FALSE(ai_access_log::read_for_update(folder(), random_vault_keys()));
  ASSERT_TRUE(ai_access_log::save(folder(), keys_, AiAccessLog{1, {entry_at(now)}}));
  write_text(ai_access_log::added_path(folder()), added);
  EXPECT_EQ(ai_access_log::read(folder(), keys_).entries.size(), 1u);
}

// An appender that keeps a cursor reads the log file once per version of
// it; each later request adds its record alone. Whatever else writes the log
// file (a sync, a fold, a clear) gives it another identity, and the next
// append reads it again rather than extend what is gone.
TEST_F(AiAccessLogFile, ACursorExtendsTheLogFileItReadUntilItIsReplaced) {
  AiAccessLog full{1, {}};
  for (std::int64_t i = 0; i < 2000; ++i)
    full.entries.push_back(entry_at(now - 5000 + i, "get", "c" + std::to_string(i)));
  ASSERT_TRUE(ai_access_log::save(folder(), keys_, full));
  const std::string file_before = read_text(ai_access_log::log_path(folder()));
  ai_access_log::AppendCursor cursor;
  std::vector<AiAccessEntry> appended;
  auto append = [&](AiAccessEntry entry) {
    appended.push_back(entry);
    return ai_access_log::append_all(folder(), keys_, std::span(&entry, 1), entry.at, cursor);
  };

  ASSERT_TRUE(append(entry_at(now, "fill")));
  wait_until_settled(ai_access_log::log_path(folder()));
  for (std::int64_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(append(entry_at(now + i, "get", "a" + std::to_string(i))));
    EXPECT_TRUE(cursor.settled) << i;
  }
  EXPECT_EQ(read_text(ai_access_log::log_path(folder())), file_before);
  AiAccessLog log = ai_access_log::read(folder(), keys_);
  ASSERT_EQ(log.entries.size(), 2000u);
  EXPECT_TRUE(std::equal(appended.begin(), appended.end(), log.entries.end() - 4));

  // Replaced behind the cursor, as a sync stores its merge: the next entry
  // extends the new file.
  ASSERT_TRUE(ai_access_log::save(folder(), keys_, AiAccessLog{1, {entry_at(now + 10, "ask")}}));
  ASSERT_TRUE(append(entry_at(now + 11, "get", "after sync")));
  EXPECT_EQ(ai_access_log::read(folder(), keys_).entries,
            (std::vector<AiAccessEntry>{entry_at(now + 10, "ask"), appended.back()}));
  // Cleared behind it: the next entry starts a new log.
  wait_until_settled(ai_access_log::log_path(folder()));
  ASSERT_TRUE(append(entry_at(now + 12, "get", "settled again")));
  ASSERT_TRUE(cursor.settled);
  ASSERT_TRUE(ai_access_log::clear(folder()));
  ASSERT_TRUE(append(entry_at(now + 13, "get", "after clear")));
  EXPECT_EQ(ai_access_log::read(folder(), keys_).entries, std::vector<AiAccessEntry>{appended.back()});
  // A cursor of another vault's folder is no cursor here.
  base::testing::TempDir other{"orbalen-ai-log-other"};
  ASSERT_TRUE(ai_access_log::save(other.path(), keys_, AiAccessLog{1, {entry_at(now + 20, "ask")}}));
  wait_until_settled(ai_access_log::log_path(folder()));
  ASSERT_TRUE(append(entry_at(now + 21, "get", "still here")));
  ASSERT_TRUE(cursor.settled);
  const AiAccessEntry elsewhere = entry_at(now + 22, "get", "elsewhere");
  ASSERT_TRUE(ai_access_log::append_all(other.path(), keys_, std::span(&elsewhere, 1), now + 22, cursor));
  EXPECT_EQ(ai_access_log::read(other.path(), keys_).entries,
            (std::vector<AiAccessEntry>{entry_at(now + 20, "ask"), elsewhere}));
  EXPECT_EQ(ai_access_log::read(folder(), keys_).entries.back(), appended.back());
}

// Records past their bound are folded into one trimmed log file.
TEST_F(AiAccessLogFile, RecordsFoldIntoTheLogFileAtTheirBound) {
  std::int64_t at = now;
  while (!std::filesystem::exists(ai_access_log::added_path(folder())) ||
         std::filesystem::file_size(ai_access_log::added_path(folder())) < ai_access_added_fold_bytes) {
    std::vector<AiAccessEntry> request;
    for (int i = 0; i < 40; ++i, ++at) request.push_back(entry_at(at, "get", std::to_string(at)));
    ASSERT_TRUE(ai_access_log::append_all(folder(), keys_, request, at));
  }
  ASSERT_TRUE(ai_access_log::append(folder(), keys_, entry_at(at, "get", std::to_string(at)), at));
  ++at;
  EXPECT_FALSE(std::filesystem::exists(ai_access_log::added_path(folder())));
  const AiAccessLog whole = *AiAccessLog::deserialize(*read_file(ai_access_log::log_path(folder())), keys_);
  ASSERT_EQ(whole.entries.size(), static_cast<std::size_t>(at - now));
  EXPECT_EQ(whole.entries.back().at, at - 1);
  EXPECT_EQ(ai_access_log::read(folder(), keys_), whole);
}

// The records of a full log fold once they pass the log file's own size,
// not before: a fold rewrites the whole file.
TEST_F(AiAccessLogFile, RecordsOfAFullLogFoldPastTheLogFilesSize) {
  AiAccessLog full{1, {}};
  for (std::int64_t i = 0; i < 2000; ++i)
    full.entries.push_back(entry_at(now - 5000 + i, "get", "c" + std::to_string(i)));
  ASSERT_TRUE(ai_access_log::save(folder(), keys_, full));
  const auto log_bytes = std::filesystem::file_size(ai_access_log::log_path(folder()));
  ASSERT_GT(log_bytes, 2 * ai_access_added_fold_bytes);
  ai_access_log::AppendCursor cursor;
  std::int64_t at = now;
  std::uint64_t most_added = 0;
  do {
    std::vector<AiAccessEntry> request;
    for (int i = 0; i < 50; ++i, ++at) request.push_back(entry_at(at, "read_ref", std::to_string(at)));
    ASSERT_TRUE(ai_access_log::append_all(folder(), keys_, request, at, cursor));
    if (std::filesystem::exists(ai_access_log::added_path(folder())))
      most_added = std::filesystem::file_size(ai_access_log::added_path(folder()));
  } while (std::filesystem::exists(ai_access_log::added_path(folder())));
  EXPECT_GE(most_added, log_bytes) << "the records that were not yet folded";
  const AiAccessLog whole = *AiAccessLog::deserialize(*read_file(ai_access_log::log_path(folder())), keys_);
  ASSERT_EQ(whole.entries.size(), 2000u);
  EXPECT_EQ(whole.entries.back().at, at - 1);
  // The file just written is known by its digest, not yet by its identity;
  // the next request extends it all the same.
  EXPECT_FALSE(cursor.settled);
  const AiAccessEntry next = entry_at(at, "fill");
  ASSERT_TRUE(ai_access_log::append_all(folder(), keys_, std::span(&next, 1), at, cursor));
  EXPECT_EQ(ai_access_log::read(folder(), keys_).entries.back(), next);
  EXPECT_TRUE(std::filesystem::exists(ai_access_log::added_path(folder())));
}

// A stop at any file operation of an append or a fold, by a failure or a
// kill, leaves every earlier entry once and the new one once or not at all;
// and the next append goes on from there.
class AiAccessLogStops : public AiAccessLogFile,
                         public ::testing::WithParamInterface<base::testing::ScopedIoFault::Action> {
 protected:
  std::vector<AiAccessEntry> written_;
  std::int64_t at_ = now;
  // Set: the appends go through it, as the desktop's do.
  std::optional<ai_access_log::AppendCursor> cursor_;

  VaultResult<void> append_one(const AiAccessEntry& entry) {
    if (!cursor_) return ai_access_log::append(folder(), keys_, entry, at_);
    return ai_access_log::append_all(folder(), keys_, std::span(&entry, 1), at_, *cursor_);
  }

  AiAccessEntry next() {
    ++at_;
    return entry_at(at_, "get", std::to_string(at_));
  }
  // Leaves the records one append short of a fold when `before_fold`.
  void start(bool before_fold) {
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    written_.clear();
    for (int i = 0; i < 3; ++i) {
      written_.push_back(next());
      ASSERT_TRUE(ai_access_log::append(folder(), keys_, written_.back(), at_));
    }
    while (before_fold &&
           std::filesystem::file_size(ai_access_log::added_path(folder())) < ai_access_added_fold_bytes) {
      std::vector<AiAccessEntry> request;
      for (int i = 0; i < 40; ++i) request.push_back(next());
      ASSERT_TRUE(ai_access_log::append_all(folder(), keys_, request, at_));
      written_.insert(written_.end(), request.begin(), request.end());
    }
    if (!cursor_) return;
    cursor_ = ai_access_log::AppendCursor{};
    wait_until_settled(ai_access_log::log_path(folder()));
    written_.push_back(next());
    ASSERT_TRUE(append_one(written_.back()));
    ASSERT_TRUE(cursor_->settled) << "the appends that are stopped go through the cursor";
  }
  std::uint64_t operations_of_append() {
    base::testing::ScopedIoFault count(1'000'000);
    const AiAccessEntry entry = next();
    EXPECT_TRUE(append_one(entry));
    return count.operations();
  }
  void stop_at(std::uint64_t nth, const AiAccessEntry& entry) {
    if (GetParam() == base::testing::ScopedIoFault::Action::kill) {
      std::fflush(nullptr);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        base::testing::ScopedIoFault fault(nth, base::testing::ScopedIoFault::Action::kill);
        (void)append_one(entry);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "stop at " << nth;
    } else {
      base::testing::ScopedIoFault fault(nth);
      (void)append_one(entry);
      ASSERT_TRUE(fault.fired());
    }
  }
  void expect_each_once(const std::vector<AiAccessEntry>& must, const AiAccessEntry& may, const std::string& where) {
    const AiAccessLog log = ai_access_log::read(folder(), keys_);
    std::vector<AiAccessEntry> expected = must;
    if (log.entries.size() == must.size() + 1) expected.push_back(may);
    EXPECT_EQ(log.entries, expected) << where;
  }
  void sweep(bool before_fold) {
    start(before_fold);
    const std::uint64_t operations = operations_of_append();
    ASSERT_GE(operations, 1u);
    for (std::uint64_t nth = 1; nth <= operations; ++nth) {
      const std::string where = std::string(before_fold ? "fold" : "append") + " stopped at operation " +
                                std::to_string(nth) + " of " + std::to_string(operations);
      start(before_fold);
      // In the same millisecond as the last entry: a record counted twice
      // would not sit beside its copy, where a trim drops repeats.
      const AiAccessEntry entry = entry_at(at_, "get", "second");
      stop_at(nth, entry);
      expect_each_once(written_, entry, where);
      const AiAccessEntry after = next();
      ASSERT_TRUE(append_one(after)) << where;
      const std::size_t kept = ai_access_log::read(folder(), keys_).entries.size();
      std::vector<AiAccessEntry> expected = written_;
      if (kept == written_.size() + 2) expected.push_back(entry);
      expected.push_back(after);
      EXPECT_EQ(ai_access_log::read(folder(), keys_).entries, expected) << where;
      if (HasFailure()) return;
    }
  }
};

TEST_P(AiAccessLogStops, AppendLosesNothingAndCountsNothingTwice) { sweep(false); }
TEST_P(AiAccessLogStops, FoldLosesNothingAndCountsNothingTwice) { sweep(true); }
TEST_P(AiAccessLogStops, AppendThroughACursorLosesNothingAndCountsNothingTwice) {
  cursor_.emplace();
  sweep(false);
}

INSTANTIATE_TEST_SUITE_P(Stops, AiAccessLogStops, base::testing::every_stop(), base::testing::stop_name);

TEST(AiAccessLogTrim, BoundsAgeCountAndRepeats) {
  AiAccessLog log;
  log.entries = {entry_at(now - 90 * day_ms), entry_at(now - 90 * day_ms - 1), entry_at(now, "ask"),
                 entry_at(now - 5, "fill")};
  AiAccessEntry same_other_via = entry_at(now, "ask");
  same_other_via.via = "phone";
  log.entries.push_back(same_other_via);
  log.entries.push_back(entry_at(now, "ask", "cursor"));
  log.trim(now);
  EXPECT_EQ(log.schema_version, 1u);
  std::vector<std::pair<std::int64_t, std::string>> kept;
  for (const auto& e : log.entries) kept.emplace_back(e.at, e.action + "/" + e.client);
  const std::vector<std::pair<std::int64_t, std::string>> expected = {
      {now - 90 * day_ms, "get/claude"}, {now - 5, "fill/claude"}, {now, "ask/claude"}, {now, "ask/cursor"}};
  EXPECT_EQ(kept, expected);
  EXPECT_FALSE(log.entries[2].via.has_value());  // the first of a run stays
}

TEST(AiAccessLogTrim, KeepsTheNewest2000) {
  for (std::size_t count : {std::size_t{2000}, std::size_t{2001}}) {
    AiAccessLog log;
    for (std::size_t i = 0; i < count; ++i) log.entries.push_back(entry_at(now - static_cast<std::int64_t>(i)));
    log.trim(now);
    ASSERT_EQ(log.entries.size(), 2000u);
    EXPECT_EQ(log.entries.front().at, now - 1999);
    EXPECT_EQ(log.entries.back().at, now);
  }
}

TEST(AiAccessLogMerge, ReportsWhichSideChanged) {
  AiAccessLog local{1, {entry_at(now - 10), entry_at(now - 5, "fill")}};
  AiAccessLog remote{1, {entry_at(now - 7, "ask")}};
  const auto equal = ai_access_log::merge(local, local, now);
  EXPECT_FALSE(equal.local_changed);
  EXPECT_FALSE(equal.remote_changed);
  const auto to_empty = ai_access_log::merge(local, AiAccessLog{}, now);
  EXPECT_FALSE(to_empty.local_changed);
  EXPECT_TRUE(to_empty.remote_changed);
  const auto both = ai_access_log::merge(local, remote, now);
  EXPECT_TRUE(both.local_changed);
  EXPECT_TRUE(both.remote_changed);
  ASSERT_EQ(both.log.entries.size(), 3u);
  EXPECT_EQ(both.log.entries[1].action, "ask");
}

TEST(AiClientWait, DependsOnTheClientName) {
  const std::vector<std::pair<std::string, unsigned>> cases = {
      {"Claude Desktop", 90}, {"my-CLAUDE-code", 90}, {"cursor+claude", 90}, {"Cursor", 30},
      {"codex-cli", 30},      {"WindSurf", 30},       {"gemini", 45},        {"", 45}};
  for (const auto& [name, secs] : cases) EXPECT_EQ(ai_client_wait_secs(name), secs) << name;
}

}  // namespace ai_access_log_test
