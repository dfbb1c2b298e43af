// The AI inbox served over the real socket, with this thread acting as the
// desktop UI: AI writes that arrive while the vault is locked are sealed,
// carried out after the unlock and reported once; likely duplicates wait
// for the user's decision and are settled by using the existing item,
// saving a new one or not saving; parked copies outlive locking and a
// restart; a caller counts as verified only with this run's tag; failed
// writes leave the inbox as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/io_fault.hpp"
#include "crypto_core/recovery.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/ai_inbox/run.hpp"
#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"

namespace ai_inbox_run_test {

namespace fs = std::filesystem;
namespace inbox_ns = safecore::ai_inbox;
namespace req = safecore::ai_open_request;
namespace native = safecore::native_socket;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int64_t now_ms = 1'700'000'000'000;

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Every file under the folder with its bytes, by relative path.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) files[it->path().lexically_relative(folder).string()] = *safecore::read_file(it->path());
  return files;
}

std::string in_desktop_language(const char* chinese, const char* english) {
  return safecore::session::core_state().reply_language().chinese() ? chinese : english;
}

class AiInboxRun : public safecore::test::VisibilityVaults {
 protected:
  void SetUp() override {
    ASSERT_TRUE(state.set_account(account.unlocked.clone()));
    VisibilityVaults::SetUp();
    restart_inbox();
    // The unlock that opened the vaults publishes the inbox key.
    inbox->run_now();
    ASSERT_TRUE(inbox->take_report().empty());
    ASSERT_TRUE(fs::exists(folder_path() / "pubkey.hex"));
  }

  fs::path folder_path() const { return safecore::ai_inbox_folder(data_root()); }

  // A new inbox service in the same place, as a new process would have one
  // (a new key in memory), whose runs note the verified peer they hand on.
  void restart_inbox() {
    inbox.emplace(state, [this](std::string_view request, std::optional<std::string_view> peer,
                                safecore::socket_requests::InProcessContext context) {
      {
        std::lock_guard hold(peers_mutex_);
        peers_.emplace_back(peer ? std::optional<std::string>(*peer) : std::nullopt);
      }
      if (answer_locked) return base::SecretString(R"({"ok":false,"error":"vault_locked"})");
      return dispatch_stored(request, peer, std::move(context));
    });
  }
  std::vector<std::optional<std::string>> stored_peers() {
    std::lock_guard hold(peers_mutex_);
    return std::exchange(peers_, {});
  }
  std::atomic<bool> answer_locked{false};

  // Locking as the core does it for these parts: the requests go, the
  // account and the sessions leave the state until the next unlock.
  void lock() {
    ai_requests.clear();
    auto taken = state.take_state();
    ASSERT_TRUE(taken);
    locked_.emplace(std::move(*taken));
  }
  void unlock() {
    ASSERT_TRUE(locked_);
    ASSERT_TRUE(state.restore_state(std::move(*locked_)));
    locked_.reset();
    inbox->start_run();
  }

  json create_request(const std::string& title, const std::string& username, const std::string& password) {
    return json{{"type", "cli_create"}, {"title", title}, {"username", username}, {"password", password}};
  }

  // The UI's poll, repeated until a request turns up.
  req::AiRequestRecord claim() {
    for (int tries = 0; tries < 2000; ++tries) {
      if (auto record = ai_requests.claim_next_for_ui()) return *record;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no request reached the UI";
    throw std::runtime_error("no request");
  }

  req::DecisionServices decisions() {
    return req::DecisionServices{
        state,
        temp_grants,
        ai_requests,
        clock,
        nullptr,
        [] {},
        inbox_ns::replay_through([this](std::string_view request, std::optional<std::string_view> peer,
                                        safecore::socket_requests::InProcessContext context) {
          return dispatch_stored(request, peer, std::move(context));
        }),
        [this](std::string_view key) { inbox_ns::remove_decide_entry(folder_path(), key); }};
  }

  std::expected<void, std::string> decide(const req::AiRequestRecord& record, std::string_view word) {
    auto choice = req::parse_decision(word, {}, false);
    if (!choice) return std::unexpected(choice.error());
    return req::resolve(decisions(), record.id, std::move(*choice));
  }

  // Titles of the items in both vaults, with how often each appears.
  int items_titled(const std::string& title) {
    int count = 0;
    for (const char* vault : {"default", "v_team"}) {
      auto& h = handle(vault);
      auto listed = h.manager.listing().list_items(h.keys, {});
      EXPECT_TRUE(listed);
      for (const auto& item : *listed)
        if (item.title.view() == title) ++count;
    }
    return count;
  }

  std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& file : inbox_ns::list_sealed(folder)) names.push_back(file.filename().string());
    return names;
  }

  std::string opened(const fs::path& file) {
    auto bytes = safecore::read_file(file);
    EXPECT_TRUE(bytes);
    const auto pair = crypto_core::account::ai_inbox_keypair(account.unlocked);
    auto plain =
        crypto_core::open_sealed({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, pair.secret);
    EXPECT_TRUE(plain);
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
  }

 private:
  std::optional<safecore::session::ProcessState> locked_;
  std::mutex peers_mutex_;
  std::vector<std::optional<std::string>> peers_;
};

TEST_F(AiInboxRun, LockedCreateIsQueuedSealedCarriedOutAfterUnlockAndReportedOnce) {
  lock();
  const json queued = ask_as_ai(create_request("Fresh site", "newbie", "pw-queued-1").dump());
  ASSERT_FALSE(queued["ok"]) << queued.dump();
  const std::string answer = queued["error"];
  ASSERT_TRUE(answer.starts_with("queued:")) << answer;
  const std::vector<std::string> files = names_in(folder_path());
  ASSERT_EQ(files, std::vector<std::string>{answer.substr(7) + ".sealed"});
  const std::string sealed = *safecore::read_file(folder_path() / files[0]);
  EXPECT_EQ(sealed.find("Fresh site"), std::string::npos);
  EXPECT_EQ(sealed.find("pw-queued-1"), std::string::npos);
  // Over the socket nobody is vouched for: no peer rides along.
  EXPECT_FALSE(json::parse(opened(folder_path() / files[0])).contains("_peer"));
  EXPECT_EQ(mode_of(folder_path()), 0700u);
  EXPECT_EQ(mode_of(folder_path() / files[0]), 0600u);
  EXPECT_EQ(items_titled("Fresh site"), 0);

  unlock();
  const auto report = inbox->take_report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].summary, in_desktop_language("新建 Fresh site", "Create Fresh site"));
  EXPECT_TRUE(report[0].ok);
  EXPECT_FALSE(report[0].pending);
  EXPECT_EQ(report[0].detail, "Fresh site");
  EXPECT_EQ(report[0].at, clock.unix_ms());
  EXPECT_EQ(items_titled("Fresh site"), 1);
  EXPECT_TRUE(names_in(folder_path()).empty());
  EXPECT_FALSE(fs::exists(folder_path() / "failed"));

  // Once: neither the report nor the write comes back.
  EXPECT_TRUE(inbox->take_report().empty());
  inbox->run_now();
  EXPECT_TRUE(inbox->take_report().empty());
  EXPECT_EQ(items_titled("Fresh site"), 1);
}

TEST_F(AiInboxRun, EntriesThatCannotBeCarriedOutEndInFailedOrWait) {
  // One sealed to another key, one that is no queueable write, one whose
  // reply finds the vault locked again.
  base::SecretKey32 other_secret;
  other_secret.mutable_bytes()[0] = 7;
  const auto other = crypto_core::x25519_keypair_from_secret(other_secret);
  const std::string to_other = "1-aaaaaaaa";
  const std::uint8_t plain[] = {'{', '}'};
  auto sealed = crypto_core::seal_to_public_key(plain, other.public_key).value();
  ASSERT_TRUE(safecore::write_file_atomic(folder_path() / (to_other + ".sealed"), sealed));
  const auto refused = inbox_ns::store_sealed_entry(folder_path(), folder_path(),
                                                    R"({"type":"cli_delete","id":"mcp","selector":"Bank"})", now_ms);
  ASSERT_TRUE(refused);
  const auto kept = inbox_ns::store_sealed_entry(
      folder_path(), folder_path(), R"({"type":"project_set_var","id":"mcp","name":"Shop","key":"K"})", now_ms + 1);
  ASSERT_TRUE(kept);

  answer_locked = true;
  inbox->run_now();
  const auto report = inbox->take_report();
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].summary, to_other + ".sealed");
  EXPECT_EQ(report[0].detail, in_desktop_language("无法解开(不是本账户密封的,或文件损坏)",
                                                  "Couldn't open it (not sealed for this account, or the file is "
                                                  "damaged)"));
  EXPECT_EQ(report[1].summary, "cli_delete");
  EXPECT_EQ(report[1].detail,
            in_desktop_language("不是可以排队的请求,没有执行", "Not a request that can be queued; not carried out"));
  for (const auto& entry : report) EXPECT_FALSE(entry.ok || entry.pending);
  EXPECT_EQ(names_in(folder_path() / "failed"), (std::vector<std::string>{to_other + ".sealed", *refused + ".sealed"}));
  EXPECT_EQ(mode_of(folder_path() / "failed"), 0700u);
  EXPECT_EQ(names_in(folder_path()), std::vector<std::string>{*kept + ".sealed"});
  EXPECT_EQ(items_titled("Bank"), 1);
}

struct Settlement {
  const char* word;
  const char* password;  // a different content each time: a request of its own
  const char* action;
  int granted_titles;  // items titled "Granted" afterwards
};

TEST_F(AiInboxRun, LikelyDuplicateWaitsForTheUserAndIsSettledThreeWays) {
  // "use_existing" last: it opens the existing item to AI, and an open item
  // is no hidden duplicate any more.
  const Settlement settlements[] = {
      {"cancel", "dup-pw-1", "cancelled", 1},
      {"save_new", "dup-pw-2", "created", 2},
      {"use_existing", "dup-pw-3", "linked_existing", 2},
  };
  for (const Settlement& s : settlements) {
    SCOPED_TRACE(s.word);
    // The tags make each one a save of its own.
    json create = create_request("Granted", "grantee", s.password);
    create["tags"] = json::array({s.word});
    const std::string request = create.dump();
    const json asked = ask_as_ai(request);
    ASSERT_TRUE(asked["ok"]) << asked.dump();
    EXPECT_EQ(asked["data"]["action"], "needs_decision");
    EXPECT_EQ(asked["data"]["retry_after_seconds"], 30);
    const auto parked = names_in(folder_path() / "decide");
    ASSERT_EQ(parked.size(), 1u);

    const req::AiRequestRecord record = claim();
    EXPECT_EQ(asked["data"]["id"], "request:" + std::to_string(record.id));
    const auto& duplicate = std::get<req::DuplicatePayload>(record.payload);
    EXPECT_EQ(duplicate.existing.title, "Granted");
    EXPECT_EQ(duplicate.stash_key.value_or("") + ".sealed", parked[0]);
    // Until the user answers, the same call meets the same request.
    EXPECT_EQ(ask_as_ai(request)["data"]["id"], asked["data"]["id"]);

    ASSERT_TRUE(decide(record, s.word));
    EXPECT_TRUE(names_in(folder_path() / "decide").empty());
    const json settled = ask_as_ai(request);
    ASSERT_TRUE(settled["ok"]) << settled.dump();
    EXPECT_EQ(settled["data"]["action"], s.action);
    EXPECT_EQ(items_titled("Granted"), s.granted_titles);
    if (std::string(s.action) == "linked_existing") {
      EXPECT_EQ(settled["data"]["id"], duplicate.existing.item_id.to_string());
      // Decided at the desktop: in the desktop's language.
      EXPECT_TRUE(settled["data"]["warning"].get<std::string>().starts_with(
          in_desktop_language("用户选了用库里已有的", "The user chose the existing")));
    }
    if (std::string(s.action) == "created") {
      EXPECT_NE(settled["data"]["id"], ids.at("Granted"));
    }
  }
}

TEST_F(AiInboxRun, ParkedCopySurvivesLockAndRestartAndIsPutToTheUserAgain) {
  const json asked = ask_as_ai(create_request("Granted", "grantee", "dup-pw-9").dump());
  ASSERT_EQ(asked["data"]["action"], "needs_decision") << asked.dump();
  const auto parked = names_in(folder_path() / "decide");
  ASSERT_EQ(parked.size(), 1u);

  lock();
  EXPECT_FALSE(ai_requests.claim_next_for_ui());
  restart_inbox();
  unlock();
  EXPECT_TRUE(inbox->take_report().empty());  // still waiting: nothing to report
  EXPECT_EQ(names_in(folder_path() / "decide"), parked);

  const req::AiRequestRecord record = claim();
  EXPECT_FALSE(record.expires);
  EXPECT_FALSE(record.verified);
  EXPECT_EQ(std::get<req::DuplicatePayload>(record.payload).stash_key.value_or("") + ".sealed", parked[0]);
  // Every unlock hands it over again, never twice into the registry.
  inbox->run_now();
  EXPECT_FALSE(ai_requests.claim_next_for_ui());
  ASSERT_TRUE(decide(record, "cancel"));
  EXPECT_TRUE(names_in(folder_path() / "decide").empty());
  EXPECT_EQ(items_titled("Granted"), 1);
}

struct VouchCase {
  const char* name;
  bool tagged_by_this_run;
  bool tagged_at_all;
  bool verified_afterwards;
};

TEST_F(AiInboxRun, StoredCallerCountsAsVerifiedOnlyWithThisRunsTag) {
  const inbox_ns::VouchKey earlier_run;
  const VouchCase cases[] = {
      {"tagged by this run", true, true, true},
      {"tagged by an earlier run", false, true, false},
      {"sealed with the public key alone", false, false, false},
  };
  const std::string request =
      json{{"id", "x"}, {"lang", "en"}, {"type", "cli_create"}, {"title", "Granted"}, {"username", "grantee"}}.dump();
  for (const VouchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const inbox_ns::VouchKey* tagging = !c.tagged_at_all       ? nullptr
                                        : c.tagged_by_this_run ? &inbox->vouch()
                                                               : &earlier_run;
    ASSERT_TRUE(inbox_ns::park_for_decision(state, folder_path(), "agent", true, request, now_ms, tagging));
    inbox->run_now();
    const req::AiRequestRecord record = claim();
    EXPECT_EQ(record.verified, c.verified_afterwards);
    EXPECT_EQ(record.client, "agent");
    ASSERT_TRUE(decide(record, "cancel"));
  }

  // A queued write: the peer is handed on only with this run's tag.
  const std::string create = json{{"id", "x"}, {"type", "cli_create"}, {"title", "Vouched"}}.dump();
  ASSERT_TRUE(inbox_ns::store_queued_request(folder_path(), create, "agent", inbox->vouch(), now_ms));
  ASSERT_TRUE(inbox_ns::store_queued_request(folder_path(), create, "agent", earlier_run, now_ms + 1));
  const std::string forged = json{{"id", "x"}, {"type", "cli_create"}, {"title", "Forged"}, {"_peer", "agent"}}.dump();
  ASSERT_TRUE(inbox_ns::store_sealed_entry(folder_path(), folder_path(), forged, now_ms + 2));
  answerer->forget_asked();
  (void)stored_peers();
  inbox->run_now();
  EXPECT_EQ(stored_peers(), (std::vector<std::optional<std::string>>{"agent", std::nullopt, std::nullopt}));
  const auto report = inbox->take_report();
  ASSERT_EQ(report.size(), 3u);
  for (const auto& entry : report) EXPECT_TRUE(entry.ok) << entry.detail;
  // The unvouched ones still ran as AI requests: nobody was asked, as a terminal's would be.
  EXPECT_TRUE(answerer->asked().empty());
  EXPECT_EQ(items_titled("Forged"), 1);
}

TEST_F(AiInboxRun, FailedWritesLeaveTheInboxAsItWas) {
  const std::string request = json{{"type", "cli_create"}, {"id", "mcp"}, {"title", "T"}}.dump();
  ASSERT_TRUE(inbox->seal_and_store(request, std::nullopt));
  // Each file operation of a write in turn fails; until the write gets
  // through, the folder keeps exactly what it had.
  const std::function<std::expected<std::string, std::string>()> writes[] = {
      [&] { return inbox->seal_and_store(request, std::nullopt); },
      [&] { return inbox_ns::park_for_decision(state, folder_path(), "agent", false, request, now_ms, nullptr); },
  };
  for (const auto& write : writes) {
    const auto before = snapshot(folder_path());
    for (std::uint64_t nth = 1;; ++nth) {
      SCOPED_TRACE(nth);
      std::expected<std::string, std::string> written;
      bool fired = false;
      {
        const base::testing::ScopedIoFault fault(nth);
        written = write();
        fired = fault.fired();
      }
      if (!fired) {
        EXPECT_TRUE(written) << written.error();
        EXPECT_EQ(snapshot(folder_path()).size(), before.size() + 1);
        break;
      }
      ASSERT_FALSE(written);
      EXPECT_TRUE(written.error().starts_with("inbox_write_failed: ")) << written.error();
      EXPECT_EQ(snapshot(folder_path()), before);
    }
  }
}

TEST_F(AiInboxRun, FoldersAreMadePrivateAndNarrowedWhenFound) {
  fs::permissions(folder_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(mode_of(folder_path()), 0755u);
  ASSERT_TRUE(inbox_ns::park_for_decision(state, folder_path(), "agent", false, "{}", now_ms, nullptr));
  EXPECT_EQ(mode_of(folder_path()), 0700u);
  EXPECT_EQ(mode_of(folder_path() / "decide"), 0700u);
  EXPECT_EQ(mode_of(folder_path() / "pubkey.hex"), 0600u);
  // A link in the folder's place is refused, not followed.
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, folder_path() / "failed");
  EXPECT_FALSE(safecore::make_private_folder(folder_path() / "failed"));
}

TEST(AiInboxKeyChange, DroppedEntriesAreCountedIntoTheReport) {
  safecore::test::TempDir dir;
  const fs::path inbox = dir.path() / "ai-inbox";
  fs::create_directories(inbox / "decide");
  for (const char* name : {"1-a.sealed", "2-b.sealed", "decide/3-c.sealed", "pubkey.hex", "decide/x.txt"})
    std::ofstream(inbox / name) << "x";
  EXPECT_EQ(inbox_ns::stored_entry_count(inbox), 3u);
  EXPECT_EQ(inbox_ns::stored_entry_count(dir.path() / "missing"), 0u);
  const auto entry = inbox_ns::dropped_by_key_change(3, now_ms);
  EXPECT_EQ(entry.at, now_ms);
  EXPECT_FALSE(entry.ok);
  EXPECT_FALSE(entry.pending);
  EXPECT_NE(entry.detail.find('3'), std::string::npos);
}

}  // namespace ai_inbox_run_test
