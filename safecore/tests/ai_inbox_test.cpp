// The AI inbox's files: the published key, sealed entries only the
// account's key opens, the 200 limits, descriptions of queued writes, the
// refused entry ids, the 30-day clean-up of "failed" and the in-memory report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "crypto_core/recovery.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace ai_inbox_test {

namespace fs = std::filesystem;
namespace inbox = safecore::ai_inbox;

// Drives the inbox functions directly on a folder under the fixture's data root, without going
// through a socket. A test that needs sealed entries first calls publish_pubkey, because
// queue_write seals to the key it finds in pubkey.hex; it then checks the returned id or error
// text, lists the sealed files and opens them with the account's own key pair. Queued writes land
// in the folder itself and parked saves in its "decide" subfolder. Times are passed in as
// arguments, which keeps id prefixes and file ages predictable.
constexpr std::int64_t now_ms = 1'700'000'000'000;

class AiInbox : public safecore::test::ItemVaults {
 protected:
  // publish_pubkey works from the account held in the state, so one has to be set before any test
  // body runs. The state gets a clone, which leaves account.unlocked usable for opened().
  void SetUp() override { ASSERT_TRUE(state.set_account(account.unlocked.clone())); }

  fs::path folder() const { return safecore::ai_inbox_folder(data_root()); }

  // Derives the inbox key pair again from the account, so a file opens only if it was sealed to
  // this account's key. If opening fails, the failure is recorded and an empty string returned, so
  // the caller's comparison still runs.
  std::string opened(const fs::path& file) {
    auto bytes = safecore::read_file(file);
    EXPECT_TRUE(bytes);
    const auto pair = crypto_core::account::ai_inbox_keypair(account.unlocked);
    auto plain =
        crypto_core::open_sealed({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, pair.secret);
    EXPECT_TRUE(plain);
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
  }
};

TEST_F(AiInbox, WithoutAPublishedKeyNothingIsStored) {
  // The error text follows the request's language, so English is fixed here. The scope needs a
  // name: a temporary would be gone before queue_write runs.
  const safecore::socket_requests::RequestScope english{[] {
    safecore::socket_requests::RequestScope::State s;
    s.language = safecore::socket_requests::RequestLanguage::english;
    return s;
  }()};
  // The account is already in the state, but queue_write is given only the folder; without
  // pubkey.hex there it has no key to seal to and must refuse.
  const auto stored = inbox::queue_write(folder(), R"({"type":"cli_create"})", now_ms);
  EXPECT_EQ(stored.error(),
            "inbox_unavailable: Orbalen hasn't been unlocked on this computer yet, so there's no inbox; ask the user "
            "to unlock Orbalen once");
  EXPECT_TRUE(inbox::list_sealed(folder()).empty());
}

TEST_F(AiInbox, QueuedWriteIsSealedToTheAccountsKey) {
  ASSERT_TRUE(inbox::publish_pubkey(state, folder()));
  const std::string request = R"({"type":"cli_create","title":"Orders DB"})";
  const auto queued = inbox::queue_write(folder(), request, now_ms);
  ASSERT_TRUE(queued) << queued.error();
  // The id is the given time in milliseconds, a dash and eight more characters. Those eight aren't
  // known in advance, so only their number is checked.
  ASSERT_TRUE(queued->starts_with("queued:1700000000000-"));
  EXPECT_EQ(queued->size(), std::string("queued:1700000000000-").size() + 8);
  const auto files = inbox::list_sealed(folder());
  ASSERT_EQ(files.size(), 1u);
  // substr(7) drops the seven characters of "queued:"; what remains is the id, which is also the
  // file's name before ".sealed".
  EXPECT_EQ(files[0].filename().string(), queued->substr(7) + ".sealed");
  // The sealed content is the request byte for byte, with no wrapper around it, unlike a parked
  // save.
  EXPECT_EQ(opened(files[0]), request);
  // Nothing of the request is readable in the file.
  EXPECT_EQ(safecore::read_file(files[0])->find("Orders"), std::string::npos);
}

TEST_F(AiInbox, PublishedKeyIsReadBackTrimmedAndCheckedForLength) {
  const safecore::socket_requests::RequestScope english{[] {
    safecore::socket_requests::RequestScope::State s;
    s.language = safecore::socket_requests::RequestLanguage::english;
    return s;
  }()};
  ASSERT_TRUE(inbox::publish_pubkey(state, folder()));
  const std::string key = *safecore::read_file(folder() / "pubkey.hex");
  ASSERT_EQ(key.size(), 64u);
  // 65 bytes now, the last one a newline; the key must still be accepted.
  ASSERT_TRUE(safecore::write_file_atomic(folder() / "pubkey.hex", key + "\n"));
  EXPECT_TRUE(inbox::queue_write(folder(), "{}", now_ms));
  // 62 hex digits make 31 bytes, one short of a key, so this must be reported as damage and not as
  // a missing key.
  ASSERT_TRUE(safecore::write_file_atomic(folder() / "pubkey.hex", key.substr(0, 62)));
  EXPECT_EQ(inbox::queue_write(folder(), "{}", now_ms).error(), "inbox_unavailable: the inbox key is damaged");
}

TEST_F(AiInbox, TheTwoHundredFirstEntryIsRefused) {
  const safecore::socket_requests::RequestScope english{[] {
    safecore::socket_requests::RequestScope::State s;
    s.language = safecore::socket_requests::RequestLanguage::english;
    return s;
  }()};
  ASSERT_TRUE(inbox::publish_pubkey(state, folder()));
  fs::create_directories(folder() / "decide");
  // The two calls below store into different folders and answer with different messages, so both
  // folders are filled to 200. The files hold a plain "x": entries are counted without being
  // opened.
  for (int i = 0; i < 200; ++i) {
    std::ofstream(folder() / fmt::format("{:03}.sealed", i)) << "x";
    std::ofstream(folder() / "decide" / fmt::format("{:03}.sealed", i)) << "x";
  }
  std::ofstream(folder() / "other.txt") << "not an entry";
  EXPECT_TRUE(inbox::queue_write(folder(), "{}", now_ms).error().starts_with("inbox_full: too many writes"));
  EXPECT_TRUE(inbox::park_for_decision(state, folder(), "agent", false, "{}", now_ms)
                  .error()
                  .starts_with("inbox_full: too many items are waiting"));
}

TEST_F(AiInbox, ParkedSaveKeepsClientFlagAndRequest) {
  ASSERT_TRUE(inbox::publish_pubkey(state, folder()));
  const auto id = inbox::park_for_decision(state, folder(), "agent", true, R"({"type":"cli_create"})", now_ms);
  ASSERT_TRUE(id) << id.error();
  // The request is kept as a string inside the outer object, not as a nested object, hence the
  // escaped quotes. No tagging key was passed, so there are just these three members.
  EXPECT_EQ(opened(folder() / "decide" / (*id + ".sealed")),
            R"({"client":"agent","verified":true,"request":"{\"type\":\"cli_create\"}"})");
  // The id becomes part of a file name under "decide". An empty id, a parent folder, either kind
  // of slash or a dot must be ignored, and the count after the loop shows that the parked entry is
  // still there.
  for (const char* bad : {"", "..", "a/b", "a\\b", "x.y"}) inbox::remove_decide_entry(folder(), bad);
  EXPECT_EQ(inbox::list_sealed(folder() / "decide").size(), 1u);
  inbox::remove_decide_entry(folder(), *id);
  EXPECT_TRUE(inbox::list_sealed(folder() / "decide").empty());
}

TEST(AiInboxRequests, QueueableWritesAndTheirDescriptions) {
  // Text that isn't JSON is answered with false, not with an exception.
  EXPECT_TRUE(inbox::is_queueable_write(R"({"type":"project_link"})"));
  EXPECT_FALSE(inbox::is_queueable_write(R"({"type":"cli_delete"})"));
  EXPECT_FALSE(inbox::is_queueable_write("not json"));
  // In the desktop's language, whatever the client asked for.
  const auto in_language = [](const char* chinese, const char* english) {
    return safecore::session::core_state().reply_language().chinese() ? chinese : english;
  };
  // A variable without a stage is described as shared. A type with no wording of its own is shown
  // as it stands, an object without a type gives an empty text, and only unparsable input becomes
  // "Unknown request".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"cli_create","title":"DB"})", in_language("新建 DB", "Create DB")},
      {R"({"type":"project_set_var","name":"shop","key":"K"})",
       in_language("变量 shop/共用/K", "Variable shop/shared/K")},
      {R"({"type":"project_set_env","name":"shop","stage":"dev"})",
       in_language("环境 shop/dev", "Environment shop/dev")},
      {R"({"type":"project_capture","title":"T","name":"shop","stage":"dev"})", "T → shop/dev"},
      {R"({"type":"project_link","item":"i","name":"shop","stage":"dev"})",
       in_language("挂接 i → shop/dev", "Link i → shop/dev")},
      {R"({"type":"other"})", "other"},
      {R"({"title":"x"})", ""},
      {"{", in_language("未知请求", "Unknown request")},
  };
  for (const auto& [request, described] : cases) EXPECT_EQ(inbox::describe_request(request), described) << request;
}

TEST(AiInboxRequests, ReportKeepsTheNewestTwoHundredAndIsTakenOnce) {
  inbox::InboxReport report;
  // 150 + 80 = 230 entries, 30 over the limit. The oldest 30 go, leaving 120 "old" ones followed
  // by 80 "new" ones, so the front is still "old".
  std::vector<inbox::ReportEntry> old(150, inbox::ReportEntry{1, "old", true, "", false});
  std::vector<inbox::ReportEntry> fresh(80, inbox::ReportEntry{2, "new", true, "", false});
  report.add(old);
  report.add(fresh);
  const auto taken = report.take();
  ASSERT_EQ(taken.size(), 200u);
  EXPECT_EQ(taken.front().summary, "old");
  EXPECT_EQ(std::count_if(taken.begin(), taken.end(), [](const auto& e) { return e.summary == "new"; }), 80);
  EXPECT_TRUE(report.take().empty());
}

TEST_F(AiInbox, FailedEntriesGoAfterThirtyDays) {
  fs::create_directories(folder() / "failed");
  const auto now = fs::file_time_type::clock::now();
  // 31 and 29 days lie on either side of the limit. The age is set through the file's modification
  // time, and neither name ends in ".sealed", so the clean-up can't depend on that ending.
  for (const auto& [name, age] : {std::pair{"old", 31}, std::pair{"young", 29}}) {
    std::ofstream(folder() / "failed" / name) << "x";
    fs::last_write_time(folder() / "failed" / name, now - std::chrono::hours(24 * age));
  }
  inbox::clean_failed(folder(), now);
  EXPECT_FALSE(fs::exists(folder() / "failed" / "old"));
  EXPECT_TRUE(fs::exists(folder() / "failed" / "young"));
}

}  // namespace ai_inbox_test
