/*
 * Exercises the sync health record and the purge log through real files in temporary directories,
 * checking both the decoded values and what lands on disk. The record functions build on the file
 * left by the call before them, so the order of calls inside a test is part of what it checks: a
 * failure after a success must keep the success's figures. The decoder is also fed bare text, to
 * fix which malformed input it refuses and which gaps it fills with defaults. Time comes from a
 * test clock that a test moves by hand, so expected timestamps are exact sums and not ranges.
 */
#include "sync_core/health.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"
#include "vault_core/purge_log/purge_log.hpp"

namespace health_test {

namespace fs = std::filesystem;
using sync_core::SyncHealth;

// Binary mode keeps line endings as they are, which a byte-for-byte comparison needs. A file that
// cannot be opened yields an empty string instead of an error, so a missing file shows up as a
// failed comparison in the caller.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The stream is a temporary: it replaces any earlier content and is closed at the end of the
// statement, so the bytes can be read back by the next one.
void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// A file replaced by a newly created one gets another inode number even when its bytes are the
// same, which a content comparison could not show. Zero stands for a failed stat.
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SyncHealth, WrittenPrettyByteForByte) {
  base::testing::TempDir dir;
  // The fields are given by position, and the error text holds quotation marks so that escaping is
  // covered. Members not named here keep their defaults, and the expected text below has no key
  // for them.
  const SyncHealth health{5, 4, "backend unavailable: \"x\"", {"a", "b"}, 1, 2, 3};
  ASSERT_TRUE(sync_core::write_sync_health(dir.path(), health).has_value());
  const std::string expected =
      "{\n"
      "  \"last_attempt_at\": 5,\n"
      "  \"last_success_at\": 4,\n"
      "  \"last_error\": \"backend unavailable: \\\"x\\\"\",\n"
      "  \"last_warnings\": [\n"
      "    \"a\",\n"
      "    \"b\"\n"
      "  ],\n"
      "  \"pending_conflicts\": 1,\n"
      "  \"items_uploaded\": 2,\n"
      "  \"items_downloaded\": 3\n"
      "}";
  const std::string written = read_text(dir / "sync.health.json");
  EXPECT_EQ(written, expected);
  const auto j = nlohmann::json::parse(written);
  EXPECT_EQ(j["last_error"], "backend unavailable: \"x\"");
  EXPECT_EQ(j["last_warnings"], nlohmann::json::array({"a", "b"}));
  EXPECT_EQ(j["items_downloaded"], 3);
  // The full comparison also covers the members that were left out of the file: reading must bring
  // them back as their defaults.
  EXPECT_EQ(sync_core::read_sync_health(dir.path()), health);
}

TEST(SyncHealth, ReadingEdgeCases) {
  // Missing keys take defaults and unknown ones are skipped, but one bad value refuses the whole
  // record: a repeated key, a negative count, a count of 4294967296 (one past the largest 32-bit
  // unsigned value), a wrong type, trailing text or a cut-off object. The array form fills the
  // fields in declaration order, so five elements set everything up to pending_conflicts and leave
  // the two item counts at 0.
  const std::vector<std::pair<std::string, std::optional<SyncHealth>>> cases = {
      {R"({"last_error":"boom"})", SyncHealth{.last_error = "boom"}},
      {R"({"items_uploaded":4,"extra":{"k":[1]},"last_attempt_at":9})",
       SyncHealth{.last_attempt_at = 9, .items_uploaded = 4}},
      {R"({"pending_conflicts":1,"pending_conflicts":2})", std::nullopt},
      {R"({"pending_conflicts":-1})", std::nullopt},
      {R"({"items_downloaded":4294967296})", std::nullopt},
      {R"({"last_error":5})", std::nullopt},
      {R"({} x)", std::nullopt},
      {R"({"last_attempt_at":3)", std::nullopt},
      {R"([7,null,"e",["w"],2])", SyncHealth{7, std::nullopt, "e", {"w"}, 2, 0, 0}},
      {R"([])", SyncHealth{}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(sync_core::decode_sync_health(text), expected);
  }
}

TEST(SyncHealth, FailureAndSuccessRecords) {
  base::testing::TempDir dir;
  base::testing::TestClock clock;
  const std::int64_t first = clock.unix_ms();
  ASSERT_TRUE(sync_core::record_sync_failure(dir.path(), "authentication failed", clock).has_value());
  // There was no file before, so the failure is laid over an empty record: the attempt time is set
  // while the success time stays absent.
  EXPECT_EQ(sync_core::read_sync_health(dir.path()),
            (SyncHealth{first, std::nullopt, "authentication failed", {}, 0, 0, 0}));
  // An empty warning list is still written out as a key, unlike the optional members that are
  // dropped when unset.
  EXPECT_NE(read_text(dir / "sync.health.json").find("\"last_warnings\": []"), std::string::npos);

  // Moving the clock makes the success's timestamps differ from the failure's, so a stale attempt
  // time would be noticed.
  clock.advance(std::chrono::seconds(1));
  sync_core::engine::SyncReport report;
  // warn stores a text with its kind, while the direct push_back below adds a text alone. That
  // leaves two texts and one kind, and the record must still come back with one kind name per
  // text, the gap filled by "other".
  report.warn(sync_core::engine::SyncWarningKind::remote_folder_missing, "upload x failed");
  report.warnings.push_back("blob missing: x");  // made without a kind
  report.pending_conflicts = 2;
  report.items_uploaded = 3;
  report.items_downloaded = 4;
  ASSERT_TRUE(sync_core::record_sync_success(dir.path(), report, clock).has_value());
  // A success sets both times to the same moment and clears the earlier error.
  SyncHealth success{first + 1000, first + 1000, std::nullopt, {"upload x failed", "blob missing: x"}, 2, 3, 4};
  success.last_warning_kinds = {"remote_folder_missing", "other"};
  EXPECT_EQ(sync_core::read_sync_health(dir.path()), success);

  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(sync_core::record_sync_failure(dir.path(), "rate limited: later", clock).has_value());
  // A later failure replaces just the attempt time and the error. The success time, warnings,
  // kinds and counts still describe the last round that worked.
  SyncHealth after = success;
  after.last_attempt_at = first + 2000;
  after.last_error = "rate limited: later";
  EXPECT_EQ(sync_core::read_sync_health(dir.path()), after);

  // Each problem is kept by its name and read back as itself.
  using sync_core::SyncProblem;
  for (const auto problem :
       {SyncProblem::store_manifest_unreadable, SyncProblem::clock_skewed, SyncProblem::foreign_vault,
        SyncProblem::vault_rekeyed, SyncProblem::backend_unavailable}) {
    // The message is the same for each problem, so the stored kind alone can tell them apart.
    ASSERT_TRUE(sync_core::record_sync_failure(dir.path(), "the same words", clock, problem).has_value());
    const auto kept = sync_core::read_sync_health(dir.path());
    ASSERT_TRUE(kept && kept->last_error_kind);
    EXPECT_EQ(sync_core::sync_problem_named(*kept->last_error_kind), problem);
  }
  using sync_core::engine::SyncWarningKind;
  for (const auto kind : {SyncWarningKind::other, SyncWarningKind::not_uploaded, SyncWarningKind::not_downloaded,
                          SyncWarningKind::deferred, SyncWarningKind::remote_folder_missing})
    EXPECT_EQ(sync_core::sync_warning_kind_named(sync_core::sync_warning_kind_name(kind)), kind);
  // An unknown name falls back to other instead of failing.
  EXPECT_EQ(sync_core::sync_warning_kind_named("a kind of a later version"), SyncWarningKind::other);
}

// The last error's variant and cause are kept by their names in the error
// table, so what the status screen offers does not hang on the error's words;
// a success clears them, and a record without them reads as none.
TEST(SyncHealth, TheLastErrorsVariantAndCauseByName) {
  base::testing::TempDir dir;
  base::testing::TestClock clock;
  ASSERT_TRUE(sync_core::record_sync_failure(dir.path(), "reworded", clock, std::nullopt, base::FfiErrorKind::Corrupted,
                                             base::ErrorCause::KeysetTagLost)
                  .has_value());
  auto kept = sync_core::read_sync_health(dir.path());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->last_error_variant, std::optional<std::string>("corrupted"));
  EXPECT_EQ(kept->last_error_cause, std::optional<std::string>("keyset_tag_lost"));
  // The raw JSON is checked as well as the struct, which pins the key names: a round trip alone
  // would still pass if writer and reader were renamed together.
  const auto stored = nlohmann::json::parse(read_text(dir / "sync.health.json"));
  EXPECT_EQ(stored.at("last_error_variant"), "corrupted");
  EXPECT_EQ(stored.at("last_error_cause"), "keyset_tag_lost");

  // No cause is written as none.
  ASSERT_TRUE(sync_core::record_sync_failure(dir.path(), "e", clock, std::nullopt, base::FfiErrorKind::Io).has_value());
  // The record before this one held a cause, so an absent cause here shows that a failure without
  // one removes the old value.
  kept = sync_core::read_sync_health(dir.path());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->last_error_variant, std::optional<std::string>("io"));
  EXPECT_EQ(kept->last_error_cause, std::nullopt);

  ASSERT_TRUE(sync_core::record_sync_success(dir.path(), sync_core::engine::SyncReport{}, clock).has_value());
  kept = sync_core::read_sync_health(dir.path());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->last_error_variant, std::nullopt);
  EXPECT_EQ(kept->last_error_cause, std::nullopt);
}

TEST(SyncHealth, DamagedFileReadsAsNoneAndIsReplacedByDefaults) {
  base::testing::TempDir dir;
  base::testing::TestClock clock;
  // The text starts with a valid success time before it breaks off, so a reader that salvaged
  // fields would return 12.
  write_text(dir / "sync.health.json", "{\"last_success_at\": 12, oops");
  EXPECT_FALSE(sync_core::read_sync_health(dir.path()).has_value());
  ASSERT_TRUE(sync_core::record_sync_failure(dir.path(), "e", clock).has_value());
  // The success time is absent and not 12: the new failure starts from defaults and takes nothing
  // from the damaged file.
  EXPECT_EQ(sync_core::read_sync_health(dir.path()), (SyncHealth{clock.unix_ms(), std::nullopt, "e", {}, 0, 0, 0}));
}

// The purge log is the vault store's, read and trimmed by the sync round.
// The server's Date has whole seconds: a clock two hours behind reads a
// little under that and is named by the nearest minute, not cut down to 119.
TEST(SyncHealth, AClockOffsetIsNamedInTheNearestMinutes) {
  struct Case {
    std::int64_t offset_ms;
    std::int64_t minutes;
  };
  // Halves round away from zero. -7,170,000 ms is exactly -119.5 minutes and gives -120, while one
  // millisecond nearer to zero gives -119; likewise 3,030,000 ms is 50.5 minutes and gives 51, and
  // 3,029,999 gives 50.
  const Case cases[] = {{-7'199'400, -120}, {7'199'400, 120}, {-7'170'000, -120}, {-7'169'999, -119}, {3'029'999, 50},
                        {3'030'000, 51},    {0, 0},           {-29'999, 0}};
  for (const Case& c : cases) EXPECT_EQ(sync_core::offset_in_minutes(c.offset_ms), c.minutes) << c.offset_ms;
  sync_core::engine::SyncReport report;
  report.clock_offset_ms = -7'199'400;
  base::testing::TempDir folder{"orbalen-health-offset"};
  ASSERT_TRUE(sync_core::record_sync_success(folder.path(), report, base::testing::TestClock{}).has_value());
  const auto health = sync_core::read_sync_health(folder.path());
  ASSERT_TRUE(health);
  // The report carries milliseconds and the record whole minutes, so -7,199,400 must have been
  // rounded on its way into the file.
  EXPECT_EQ(health->clock_offset_minutes, std::optional<std::int64_t>(-120));
}

TEST(SyncPurgeLog, RecordAndWithdraw) {
  namespace pl = vault_core::purge_log;
  base::testing::TempDir dir;
  const base::Uuid a = *base::parse_uuid("01890a5d-ac96-774b-bcce-b302099a8057");
  const base::Uuid b = *base::parse_uuid("01890a5d-ac96-774b-bcce-b302099a8058");
  const base::Uuid c = *base::parse_uuid("01890a5d-ac96-774b-bcce-b302099a8059");
  ASSERT_TRUE(pl::record_purge(dir.path(), a, 100).has_value());
  // Recording the same id again keeps the first time: the expected text below has 100 for this id,
  // not 200, and a single entry for it.
  ASSERT_TRUE(pl::record_purge(dir.path(), a, 200).has_value());
  ASSERT_TRUE(pl::record_purge(dir.path(), b, 300).has_value());
  ASSERT_TRUE(pl::record_purge(dir.path(), c, 400).has_value());
  const std::string expected =
      "{\n"
      "  \"schema_version\": 1,\n"
      "  \"entries\": [\n"
      "    {\n"
      "      \"id\": \"01890a5d-ac96-774b-bcce-b302099a8057\",\n"
      "      \"purged_at\": 100\n"
      "    },\n"
      "    {\n"
      "      \"id\": \"01890a5d-ac96-774b-bcce-b302099a8058\",\n"
      "      \"purged_at\": 300\n"
      "    },\n"
      "    {\n"
      "      \"id\": \"01890a5d-ac96-774b-bcce-b302099a8059\",\n"
      "      \"purged_at\": 400\n"
      "    }\n"
      "  ]\n"
      "}";
  const fs::path file = dir / "sync.purged.json";
  EXPECT_EQ(read_text(file), expected);
  EXPECT_EQ(nlohmann::json::parse(read_text(file))["entries"][1]["purged_at"], 300);

  // Withdrawing an unknown id or an empty list changes nothing, so the file must not be replaced.
  // The inode taken here is compared after both calls.
  const ino_t before = inode_of(file);
  const base::Uuid absent = *base::parse_uuid("01890a5d-ac96-774b-bcce-b302099a8050");
  ASSERT_TRUE(pl::withdraw_purges(dir.path(), std::vector<base::Uuid>{absent}).has_value());
  ASSERT_TRUE(pl::withdraw_purges(dir.path(), {}).has_value());
  EXPECT_EQ(inode_of(file), before);

  // The ids are given in another order than they were recorded, with an unknown one among them.
  // Neither matters, and the one entry not named stays with its time.
  ASSERT_TRUE(pl::withdraw_purges(dir.path(), std::vector<base::Uuid>{c, a, absent}).has_value());
  EXPECT_EQ(pl::PurgeLog::deserialize(dir.path()).entries, (std::vector<pl::PurgeEntry>{{b, 300}}));
}

TEST(SyncPurgeLog, NewerSchemaReadsEmptyAndIsRewritten) {
  namespace pl = vault_core::purge_log;
  base::testing::TempDir dir;
  // The entry itself is well formed, so the schema number is what makes the log read as empty.
  write_text(dir / "sync.purged.json",
             R"({"schema_version":2,"entries":[{"id":"01890a5d-ac96-774b-bcce-b302099a8057","purged_at":1}]})");
  EXPECT_TRUE(pl::PurgeLog::deserialize(dir.path()).entries.empty());
  const base::Uuid b = *base::parse_uuid("01890a5d-ac96-774b-bcce-b302099a8058");
  ASSERT_TRUE(pl::record_purge(dir.path(), b, 5).has_value());
  const auto log = pl::PurgeLog::deserialize(dir.path());
  // Recording over the newer file starts a fresh log at version 1, and the entry from the version
  // 2 file is not carried over.
  EXPECT_EQ(log.schema_version, 1u);
  EXPECT_EQ(log.entries, (std::vector<pl::PurgeEntry>{{b, 5}}));
}

}  // namespace health_test
