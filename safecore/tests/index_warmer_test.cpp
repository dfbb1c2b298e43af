// The warming an unlock starts: calls made while it runs, and after it,
// answer as a fresh session does, changes behind it are still seen, and
// locking ends it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/file_identity.hpp"
#include "crypto_core/kept_seal.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/api/watchtower/scan.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/tests/result_support.hpp"
#include "vault_core/manager/kept_files.hpp"

namespace safecore::test {
namespace index_warmer_test {

using Titles = std::vector<std::string>;

class IndexWarming : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    // More items than one part of the warming holds, written in one batch.
    auto& h = handle("default");
    auto written = h.manager.run_batch(h.keys, [&]() -> vault_core::VaultResult<void> {
      for (int i = 0; i < 260; ++i) {
        vault_core::ItemPayload payload;
        payload.title = vault_core::Text("Login " + std::to_string(i));
        vault_core::LoginBody body;
        body.username = vault_core::Text("user" + std::to_string(i));
        body.password = vault_core::Text("pw");
        body.urls.push_back(vault_core::LoginUrl{vault_core::Text("https://site" + std::to_string(i % 7) + ".example/"),
                                                 vault_core::UrlMatchMode::BaseDomain});
        payload.body = std::move(body);
        auto created = h.manager.edits().create_item(h.keys, std::move(payload));
        if (!created) return std::unexpected(created.error());
        ids.push_back(created->id.to_string());
      }
      return {};
    });
    ASSERT_TRUE(written) << written.error().describe();
    state.index_warmer().set_enabled(true);
  }
  // A handle keeps the texts of files only once their last change is past
  // the file clock's tick; until then every look reads them again.
  void wait_until_files_settled() {
    auto settled = [&] {
      const std::int64_t now = base::file_clock_now_ns();
      for (const auto& entry : std::filesystem::directory_iterator(folder("default") / "items")) {
        const auto identity = base::file_identity(entry.path());
        if (identity && !base::identity_settled(*identity, now)) return false;
      }
      return true;
    };
    while (!settled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A new session on the vault, as an unlock opens it, with its warming started.
  void unlock_again() {
    auto& h = handle("default");
    auto reopened = session::vault_folder_handle(folder("default"));
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(state.insert_session("default", session::Session{std::move(*reopened), h.keys.clone()}));
    state.index_warmer().start(state, {"default"});
  }
  Titles deep(std::string_view query) {
    Titles out;
    for (const auto& item : value_of(items::search_items(state, query, items::SearchDepth::content)))
      out.push_back(item.title);
    std::ranges::sort(out);
    return out;
  }
  Titles for_url(std::string_view url) {
    Titles out;
    for (const auto& item : value_of(items::find_items_for_url(state, url))) out.push_back(item.title);
    std::ranges::sort(out);
    return out;
  }
  std::vector<std::string> ids;
};

// Holds the warming's worker (or a call) before the part that starts at one
// manifest position of a round, until the test lets it go.
class PartGate {
 public:
  explicit PartGate(std::size_t at, session::IndexRound round = session::IndexRound::logins, bool by_call = false)
      : at_(at), round_(round), by_call_(by_call) {}
  void operator()(session::IndexPart part) {
    std::unique_lock lock(mutex_);
    if (part.from != at_ || part.round != round_ || part.by_call != by_call_ || reached_) return;
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void wait_until_reached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reached_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::size_t at_;
  session::IndexRound round_;
  bool by_call_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// The warming in parts of 64 items, its worker held before the part at
// 128: two parts read, the third taken, the rest (192-259) untouched.
class WarmingHeldHalfWay : public IndexWarming {
 protected:
  static constexpr std::size_t part = 64;
  static constexpr std::size_t held_at = 128;

  void SetUp() override {
    IndexWarming::SetUp();
    wait_until_files_settled();
    state.index_warmer().set_items_per_part(part);
  }
  void TearDown() override {
    if (gate) gate->release();
    state.index_warmer().wait_until_done();
    state.index_warmer().set_part_hook(nullptr);
  }
  // An unlock whose warming stops at the gate.
  void unlock_held(std::size_t at = held_at, session::IndexRound round = session::IndexRound::logins) {
    gate = std::make_shared<PartGate>(at, round);
    state.index_warmer().set_part_hook([gate = gate](session::IndexPart part) { (*gate)(part); });
    unlock_again();
    gate->wait_until_reached();
  }
  // Whether the call's answer came while the worker is still held.
  template <class Answer>
  static bool answered_while_held(const std::future<Answer>& answer) {
    return answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  }
  std::uint64_t texts_read() {
    return value_of(state.with_session(
        "default", [](session::Session& session) { return session.manager.listing().index_texts_read(session.keys); }));
  }
  std::shared_ptr<PartGate> gate;
};

TEST_F(IndexWarming, CallsWhileAndAfterTheWarmingAnswerAsAFreshSession) {
  const Titles user_42 = deep("user42");
  const Titles site_3 = for_url("https://www.site3.example/login");
  ASSERT_EQ(user_42, (Titles{"Login 42"}));
  ASSERT_EQ(site_3.size(), 37u);
  for (int round = 0; round < 3; ++round) {
    unlock_again();
    EXPECT_EQ(deep("user42"), user_42);
    EXPECT_EQ(for_url("https://www.site3.example/login"), site_3);
    state.index_warmer().wait_until_done();
    EXPECT_EQ(deep("user42"), user_42);
    EXPECT_EQ(for_url("https://www.site3.example/login"), site_3);
  }
}

TEST_F(IndexWarming, AChangeBehindTheWarmedIndexIsSeen) {
  unlock_again();
  state.index_warmer().wait_until_done();
  auto& h = handle("default");
  auto payload = stored_payload(ids[42]);
  payload.body.get_if<vault_core::LoginBody>()->username = vault_core::Text("someone.else");
  ASSERT_TRUE(h.manager.edits().update_item(h.keys, base::parse_uuid(ids[42]).value(), std::move(payload), 1));
  EXPECT_EQ(deep("user42"), Titles{});
  EXPECT_EQ(deep("someone.else"), (Titles{"Login 42"}));
}

// Rates by length alone: the scan's reading is what is looked at here.
std::uint8_t by_length(const base::SecretString& password) { return password.size() >= 12 ? 4 : 0; }

// The security scan reads every item for its checks and hands the index
// their texts: the warming beside it reads none of them again, and every
// call answers as from the files.
TEST_F(IndexWarming, TheScansReadIsTheWarmingsToo) {
  wait_until_files_settled();
  const Titles site_3 = for_url("https://www.site3.example/login");
  ASSERT_EQ(site_3.size(), 37u);
  auto count = [&](auto counter) {
    return value_of(state.with_session("default", [&](session::Session& session) { return counter(session); }));
  };
  auto texts_read = [&] {
    return count([](session::Session& s) { return s.manager.listing().index_texts_read(s.keys); });
  };
  auto texts_taken = [&] {
    return count([](session::Session& s) { return s.manager.listing().index_texts_taken(s.keys); });
  };
  api::watchtower::AuditState audit;
  {
    // The warming held from its start, as a scan begun first holds it.
    const auto aside = state.index_warmer().stand_aside();
    unlock_again();
    ASSERT_TRUE(api::watchtower::security_scan(state, audit, {std::nullopt, false, 0}, &by_length));
  }
  state.index_warmer().wait_until_done();
  EXPECT_EQ(texts_read(), 0u);
  EXPECT_EQ(texts_taken(), 260u);
  EXPECT_EQ(deep("user42"), (Titles{"Login 42"}));
  EXPECT_EQ(for_url("https://www.site3.example/login"), site_3);
  EXPECT_EQ(texts_read(), 0u);
}

// The nice value of the calling thread (per thread on Linux).
int own_nice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// The worker gives way to every other thread, the window's among them;
// the thread that started it keeps its priority.
TEST_F(IndexWarming, TheWorkerStandsBackForEveryOtherThread) {
  std::mutex mutex;
  std::vector<int> worker_nice;
  state.index_warmer().set_part_hook([&](session::IndexPart part) {
    std::lock_guard lock(mutex);
    if (!part.by_call) worker_nice.push_back(own_nice());
  });
  unlock_again();
  state.index_warmer().wait_until_done();
  state.index_warmer().set_part_hook(nullptr);
  EXPECT_EQ(deep("user42"), Titles{"Login 42"});
  ASSERT_FALSE(worker_nice.empty());
  for (const int nice : worker_nice) EXPECT_EQ(nice, 19);
  EXPECT_LT(own_nice(), 19);
}

TEST_F(IndexWarming, LockingEndsTheWarming) {
  unlock_again();
  lock_vault("default");
  state.index_warmer().wait_until_done();
  EXPECT_FALSE(items::search_items(state, "user42", items::SearchDepth::content));
}

// Waiting for the first rows, the warming takes no part (nothing holds the
// sessions lock against the first listing) until a listing was answered;
// a lock meanwhile ends it without a part read.
class WarmingAfterRows : public IndexWarming {
 protected:
  void SetUp() override {
    IndexWarming::SetUp();
    // Its tests count each item read once.
    wait_until_files_settled();
    state.index_warmer().wait_for_rows(std::chrono::hours(1));
    state.index_warmer().set_part_hook([this](session::IndexPart part) {
      std::lock_guard lock(mutex);
      parts.push_back(part.from);
    });
  }
  void until_waiting() {
    while (!state.index_warmer().waiting_for_rows()) std::this_thread::yield();
  }
  std::vector<std::size_t> parts_taken() {
    std::lock_guard lock(mutex);
    return parts;
  }
  std::mutex mutex;
  std::vector<std::size_t> parts;
};

TEST_F(WarmingAfterRows, TheFirstPartWaitsForTheFirstListing) {
  unlock_again();
  until_waiting();
  EXPECT_TRUE(parts_taken().empty());
  ASSERT_TRUE(items::list_items(state, api::vault::ItemFilter{}));
  state.index_warmer().wait_until_done();
  ASSERT_FALSE(parts_taken().empty());
  EXPECT_EQ(parts_taken().front(), 0u);
  EXPECT_EQ(deep("user42"), Titles{"Login 42"});
}

// The window makes and draws its rows well after the listing is answered,
// and tells when, by starting its own upkeep: until then its listings (the
// first rows', and the reminders' list of every vault) let nothing go.
TEST_F(WarmingAfterRows, ForTheWindowTheFirstPartWaitsUntilItsUpkeepStarts) {
  state.set_rows_told_by_window(true);
  unlock_again();
  until_waiting();
  ASSERT_TRUE(items::list_items(state, api::vault::ItemFilter{}));
  ASSERT_TRUE(items::list_items_all(state, api::vault::ItemFilter{}));
  EXPECT_TRUE(state.index_warmer().waiting_for_rows());
  EXPECT_TRUE(parts_taken().empty());
  ASSERT_TRUE(items::purge_expired_trash(state, 30));
  state.index_warmer().wait_until_done();
  ASSERT_FALSE(parts_taken().empty());
  EXPECT_EQ(deep("user42"), Titles{"Login 42"});
}

// Whatever ends the wait for the first rows, the warming waiting for them
// ends with no part read: a lock, the vault's closing, or a later unlock
// (whose warming waits for its own first listing, and then goes).
TEST_F(WarmingAfterRows, ALockOrALaterUnlockWhileItWaitsEndsIt) {
  struct Case {
    std::string name;
    std::function<void()> end_the_wait;
    bool warms_again;
  };
  const std::vector<Case> cases = {
      {"unlock again", [&] { unlock_again(); }, true},
      {"vault closed", [&] { lock_vault("default"); }, false},
      {"lock", [&] { ASSERT_TRUE(api::vault::lock_vault(state)); }, false},  // last: the account goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      parts.clear();
    }
    unlock_again();
    until_waiting();
    c.end_the_wait();
    if (c.warms_again) {
      until_waiting();
      EXPECT_TRUE(parts_taken().empty());
      ASSERT_TRUE(items::list_items(state, api::vault::ItemFilter{}));
    }
    state.index_warmer().wait_until_done();
    EXPECT_EQ(parts_taken().empty(), !c.warms_again);
    if (c.warms_again) EXPECT_EQ(deep("user42"), Titles{"Login 42"});
  }
}

// A program that lists nothing (the command line): the first call that
// needs the index lets the warming go, and each item is read once.
TEST_F(WarmingAfterRows, ACallWhileItWaitsLetsItGo) {
  unlock_again();
  until_waiting();
  EXPECT_EQ(deep("user42"), Titles{"Login 42"});
  state.index_warmer().wait_until_done();
  EXPECT_EQ(value_of(state.with_session(
                "default", [](session::Session& s) { return s.manager.listing().index_texts_read(s.keys); })),
            ids.size());
}

// A deep search and a page lookup made while the warming is held half-way
// are answered with the worker still held: the call reads from the files
// what no one read yet, the part the worker holds too, answers as a warm
// call does, and the worker then finds it read: each item read once in all.
TEST_F(WarmingHeldHalfWay, ACallIsAnsweredFromTheFilesWhileTheWorkerIsHeld) {
  struct Case {
    std::string name;
    std::function<Titles()> call;
    std::string beyond_the_warming;  // a match at a manifest position the worker never reached
  };
  const std::vector<Case> cases = {
      {"deep search", [&] { return deep("user250"); }, "Login 250"},
      {"page lookup", [&] { return for_url("https://www.site3.example/login"); }, "Login 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlock_again();
    state.index_warmer().wait_until_done();
    const Titles warm = c.call();
    ASSERT_TRUE(std::ranges::find(warm, c.beyond_the_warming) != warm.end());

    unlock_held();
    EXPECT_EQ(texts_read(), held_at);
    auto answer = std::async(std::launch::async, c.call);
    const bool answered = answered_while_held(answer);
    EXPECT_TRUE(answered);
    if (answered) EXPECT_EQ(texts_read(), ids.size());
    gate->release();
    EXPECT_EQ(answer.get(), warm);
    state.index_warmer().wait_until_done();
    EXPECT_EQ(texts_read(), ids.size());
    EXPECT_EQ(c.call(), warm);
    EXPECT_EQ(texts_read(), ids.size());
  }
}

// Notes behind the logins, some in the logins' last part: the warming reads
// the logins first, and a page lookup needs no note.
class WarmingWithNotes : public WarmingHeldHalfWay {
 protected:
  static constexpr std::size_t notes = 130;

  void SetUp() override {
    WarmingHeldHalfWay::SetUp();
    auto& h = handle("default");
    auto written = h.manager.run_batch(h.keys, [&]() -> vault_core::VaultResult<void> {
      for (std::size_t i = 0; i < notes; ++i) {
        vault_core::ItemPayload payload;
        payload.title = vault_core::Text("Note " + std::to_string(i));
        payload.body = vault_core::SecureNoteBody{vault_core::Text("About the house, number " + std::to_string(i))};
        auto created = h.manager.edits().create_item(h.keys, std::move(payload));
        if (!created) return std::unexpected(created.error());
      }
      return {};
    });
    ASSERT_TRUE(written) << written.error().describe();
    wait_until_files_settled();
  }
};

TEST_F(WarmingWithNotes, APageLookupReadsTheLoginsAlone) {
  const std::string page = "https://www.site3.example/login";
  unlock_again();
  state.index_warmer().wait_until_done();
  const Titles warm_page = for_url(page);
  const Titles warm_note = deep("number 117");
  ASSERT_EQ(warm_note, Titles{"Note 117"});

  // Held half-way through the logins: the lookup reads the other logins, no note.
  unlock_held();
  auto lookup = std::async(std::launch::async, [&] { return for_url(page); });
  ASSERT_TRUE(answered_while_held(lookup));
  EXPECT_EQ(lookup.get(), warm_page);
  EXPECT_EQ(texts_read(), ids.size());
  gate->release();
  state.index_warmer().wait_until_done();

  // The worker read every login and stops before the first part of the rest.
  unlock_held(0, session::IndexRound::the_rest);
  EXPECT_EQ(texts_read(), ids.size());
  EXPECT_EQ(for_url(page), warm_page);
  EXPECT_EQ(texts_read(), ids.size());
  // A deep search reads the notes itself, each once.
  auto answer = std::async(std::launch::async, [&] { return deep("number 117"); });
  ASSERT_TRUE(answered_while_held(answer));
  EXPECT_EQ(answer.get(), warm_note);
  EXPECT_EQ(texts_read(), ids.size() + notes);
  gate->release();
  state.index_warmer().wait_until_done();
  EXPECT_EQ(texts_read(), ids.size() + notes);
  EXPECT_EQ(for_url(page), warm_page);
  EXPECT_EQ(texts_read(), ids.size() + notes);
}

// A lock while a call reads for itself, between two of its parts, ends it locked.
TEST_F(WarmingHeldHalfWay, ALockWhileACallReadsEndsItLocked) {
  gate = std::make_shared<PartGate>(held_at);
  auto call_gate = std::make_shared<PartGate>(0, session::IndexRound::every_item, true);
  state.index_warmer().set_part_hook([gate = gate, call_gate](session::IndexPart part) {
    (*gate)(part);
    (*call_gate)(part);
  });
  unlock_again();
  gate->wait_until_reached();
  auto answer = std::async(std::launch::async,
                           [&] { return items::search_items(state, "user250", items::SearchDepth::content); });
  call_gate->wait_until_reached();
  ASSERT_TRUE(api::vault::lock_vault(state));
  call_gate->release();
  EXPECT_EQ(error_of(answer.get()), FfiError(FfiError::NotUnlocked{}));
}

// Locking and unlocking through the real core: what the index read is kept
// across the lock, sealed, and the next warming reads only the item files
// changed meanwhile.
class WarmingAcrossALock : public ::testing::Test, public DataDirFixture {
 protected:
  static constexpr int logins = 40;

  void SetUp() override {
    create();
    state.index_warmer().set_enabled(true);
    for (int i = 0; i < logins; ++i) {
      auto made = state.with_session("default", [&](session::Session& session) {
        vault_core::ItemPayload payload;
        payload.title = vault_core::Text("Login " + std::to_string(i));
        vault_core::LoginBody body;
        body.username = vault_core::Text("person" + std::to_string(i) + "@example.com");
        body.urls.push_back(vault_core::LoginUrl{vault_core::Text("https://site" + std::to_string(i % 3) + ".example/"),
                                                 vault_core::UrlMatchMode::BaseDomain});
        payload.body = std::move(body);
        return session.manager.edits().create_item(session.keys, std::move(payload));
      });
      ASSERT_TRUE(made);
      ids.push_back(made->id);
    }
    root = value_of(
        state.with_session("default", [](session::Session& session) -> vault_core::VaultResult<std::filesystem::path> {
          return session.manager.root();
        }));
    auto cloned = state.with_session("default", [this](session::Session& session) -> vault_core::VaultResult<bool> {
      keys = std::make_unique<crypto_core::VaultKeys>(session.keys->clone());
      return true;
    });
    ASSERT_TRUE(cloned);
    // Texts read within the file clock's tick of a write are read again at each look.
    wait_until_settled();
  }
  void TearDown() override {
    if (restarted) restarted->stop_background_work();
    state.stop_background_work();
  }
  void wait_until_settled() { wait_until_item_files_settled(root); }
  void lock_and_unlock(const std::function<void()>& while_locked = nullptr) {
    ASSERT_TRUE(api::vault::lock_vault(state));
    if (while_locked) while_locked();
    ASSERT_TRUE(api::vault::unlock(state, base::SecretString(test_password), std::string("default")));
    state.index_warmer().wait_until_done();
  }
  // The program ended (its lock) and started again: a process state of its
  // own unlocks the same data folder, which it finds as the last lock left it.
  void restart(const std::function<void()>& while_ended = nullptr) {
    ASSERT_TRUE(api::vault::lock_vault(*core));
    if (while_ended) while_ended();
    core = &start_again(restarted, true);
  }
  static std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::uint64_t texts_read() {
    return value_of(core->with_session(
        "default", [](session::Session& session) { return session.manager.listing().index_texts_read(session.keys); }));
  }
  std::uint64_t stamps_taken() {
    return value_of(core->with_session("default", [](session::Session& session) {
      return session.manager.listing().index_stamps_taken(session.keys);
    }));
  }
  std::uint64_t host_builds() {
    return value_of(core->with_session("default", [](session::Session& session) {
      return session.manager.listing().index_host_builds(session.keys);
    }));
  }
  Titles deep(std::string_view query) {
    Titles out;
    for (const auto& item : value_of(items::search_items(*core, query, items::SearchDepth::content)))
      out.push_back(item.title);
    std::ranges::sort(out);
    return out;
  }
  std::size_t for_url(std::string_view url) { return value_of(items::find_items_for_url(*core, url)).size(); }
  // Another program's handle on the vault's folder renames one login's user.
  void rename_user_elsewhere(std::size_t at, std::string_view name) {
    auto other = session::vault_folder_handle(root);
    ASSERT_TRUE(other);
    auto payload = other->get_item(*keys, ids[at]);
    ASSERT_TRUE(payload);
    payload->body.get_if<vault_core::LoginBody>()->username = vault_core::Text(name);
    ASSERT_TRUE(other->edits().update_item(*keys, ids[at], std::move(*payload), 1));
  }

  std::vector<base::Uuid> ids;
  std::filesystem::path root;
  std::unique_ptr<crypto_core::VaultKeys> keys;
  std::unique_ptr<session::CoreState> restarted;
  session::CoreState* core = &state;  // the program's state now: after a restart, the new one's
};

TEST_F(WarmingAcrossALock, AnUnlockReadsOnlyTheItemFilesChangedSinceTheLock) {
  lock_and_unlock();
  EXPECT_EQ(deep("person7@"), Titles{"Login 7"});
  const std::size_t site_1 = for_url("https://www.site1.example/");
  ASSERT_EQ(site_1, 13u);

  // Nothing changed: no item file is read again, nor even looked at (the
  // folders' watches saw nothing while locked), the host index is the one
  // kept, and every call answers as before.
  lock_and_unlock();
  EXPECT_EQ(texts_read(), 0u);
  EXPECT_EQ(stamps_taken(), 0u);
  EXPECT_EQ(host_builds(), 0u);
  EXPECT_EQ(deep("person7@"), Titles{"Login 7"});
  EXPECT_EQ(for_url("https://www.site1.example/"), site_1);
  EXPECT_EQ(for_url("https://site2.example/"), 13u);
  EXPECT_EQ(for_url("https://elsewhere.example/"), 0u);
  EXPECT_EQ(texts_read(), 0u);
  EXPECT_EQ(stamps_taken(), 0u);
  EXPECT_EQ(host_builds(), 0u);

  // One login changed by another program while locked: only it is read
  // (once, its change being past the file clock's tick).
  lock_and_unlock([&] {
    rename_user_elsewhere(4, "someone.else@example.com");
    wait_until_settled();
  });
  EXPECT_EQ(texts_read(), 1u);
  EXPECT_EQ(deep("person4@"), Titles{});
  EXPECT_EQ(deep("someone.else@"), Titles{"Login 4"});
  EXPECT_EQ(deep("person7@"), Titles{"Login 7"});
  EXPECT_EQ(texts_read(), 1u);
  // The manifest changed meanwhile: the host index kept is of another one, and is built again.
  EXPECT_EQ(host_builds(), 1u);
  EXPECT_EQ(for_url("https://www.site1.example/"), site_1);
}

// A file put back behind the manifest's back while locked (a restore of
// an item's older file): its entry says nothing changed, but the folders'
// watches saw the change, so every kept text is compared with its files
// and the one replaced is read again.
TEST_F(WarmingAcrossALock, AFileReplacedWhileLockedIsReadAgainThoughItsEntryStands) {
  const auto file = vault_core::item_path(root, ids[4]);
  std::string saved;
  {
    std::ifstream in(file, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(saved.empty());
  // The login renamed by this session itself: the index reads it then.
  auto renamed = state.with_session("default", [&](session::Session& session) -> vault_core::VaultResult<bool> {
    auto payload = session.manager.get_item(session.keys, ids[4]);
    if (!payload) return std::unexpected(payload.error());
    payload->body.get_if<vault_core::LoginBody>()->username = vault_core::Text("renamed@example.com");
    auto updated = session.manager.edits().update_item(session.keys, ids[4], std::move(*payload), 1);
    if (!updated) return std::unexpected(updated.error());
    return true;
  });
  ASSERT_TRUE(renamed);
  wait_until_settled();
  lock_and_unlock();
  EXPECT_EQ(deep("renamed@"), Titles{"Login 4"});

  // Its older file put back in place while locked: the entry no longer matches its file.
  lock_and_unlock([&] {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << saved;
    wait_until_settled();
  });
  EXPECT_EQ(stamps_taken(), ids.size());
  EXPECT_EQ(texts_read(), 1u);
  EXPECT_EQ(deep("renamed@"), Titles{});
  EXPECT_EQ(deep("person7@"), Titles{"Login 7"});
  // The manifest is the same, but the folders' watches saw a change: the host index is built again.
  EXPECT_EQ(host_builds(), 1u);
  EXPECT_EQ(for_url("https://site1.example/"), 12u);  // Login 4's file no longer opens as its entry
}

// The program ended and started again: its first unlock finds the texts
// the last lock wrote beside the vault's files, compares each with its
// files, and reads again only the one changed while it was not running. A
// file that does not open under the vault's keys (damaged, cut short, of
// another vault) is passed over and every item read, as from nothing.
TEST_F(WarmingAcrossALock, AStartAfterTheProgramEndedReadsOnlyTheItemFilesChangedMeanwhile) {
  lock_and_unlock();
  const std::size_t site_1 = for_url("https://www.site1.example/");
  ASSERT_EQ(site_1, 13u);
  const auto kept_file = root / "kept" / "index.enc";
  restart([&] {
    ASSERT_TRUE(std::filesystem::exists(kept_file));
    rename_user_elsewhere(4, "someone.else@example.com");
    wait_until_settled();
  });
  EXPECT_EQ(texts_read(), 1u);
  EXPECT_EQ(stamps_taken(), ids.size());
  EXPECT_EQ(deep("person4@"), Titles{});
  EXPECT_EQ(deep("someone.else@"), Titles{"Login 4"});
  EXPECT_EQ(deep("person7@"), Titles{"Login 7"});
  EXPECT_EQ(for_url("https://www.site1.example/"), site_1);
  EXPECT_EQ(texts_read(), 1u);

  // Restarted again with nothing changed: none is read.
  restart();
  EXPECT_EQ(texts_read(), 0u);
  EXPECT_EQ(deep("someone.else@"), Titles{"Login 4"});
  // Nothing of an item in clear: titles, user names, addresses.
  for (const std::string clear : {"Login 7", "person7@example.com", "someone.else", "site1.example"})
    EXPECT_EQ(read_bytes(kept_file).find(clear), std::string::npos) << clear;

  // A file that opens, but not as this vault's index: the same texts sealed
  // under another vault's keys, the scan's file in its place.
  const auto sealed_here = vault_core::manager::read_kept_file(root, vault_core::manager::kept_index_file_name);
  ASSERT_TRUE(sealed_here);
  const auto texts = crypto_core::open_kept(*keys, crypto_core::kept_index_labels, *sealed_here);
  ASSERT_TRUE(texts);
  crypto_core::VaultKeys other = keys->clone();
  other.vmk.mutable_bytes()[0] ^= 1;
  const auto sealed_elsewhere = crypto_core::seal_kept(other, crypto_core::kept_index_labels, *texts);
  ASSERT_TRUE(sealed_elsewhere);
  const auto as_scan = crypto_core::seal_kept(*keys, crypto_core::kept_scan_labels, *texts);
  ASSERT_TRUE(as_scan);
  for (const crypto_core::SealedBlob* foreign : {&*sealed_elsewhere, &*as_scan}) {
    restart([&] {
      ASSERT_TRUE(vault_core::manager::write_kept_file(root, vault_core::manager::kept_index_file_name, *foreign));
    });
    EXPECT_EQ(texts_read(), ids.size());
    EXPECT_EQ(deep("someone.else@"), Titles{"Login 4"});
    EXPECT_EQ(for_url("https://www.site1.example/"), site_1);
  }

  const std::vector<std::function<void(std::string&)>> spoilt = {
      [](std::string& bytes) { bytes[bytes.size() / 2] ^= 1; },
      [](std::string& bytes) { bytes.resize(bytes.size() - 20); },
      [](std::string& bytes) { bytes = "ORBKEPT2"; },
  };
  for (std::size_t i = 0; i < spoilt.size(); ++i) {
    SCOPED_TRACE(i);
    restart([&] {
      std::string bytes = read_bytes(kept_file);
      ASSERT_GT(bytes.size(), 100u);
      spoilt[i](bytes);
      std::ofstream(kept_file, std::ios::binary | std::ios::trunc) << bytes;
    });
    EXPECT_EQ(texts_read(), ids.size());
    EXPECT_EQ(deep("someone.else@"), Titles{"Login 4"});
    EXPECT_EQ(deep("person7@"), Titles{"Login 7"});
    EXPECT_EQ(for_url("https://www.site1.example/"), site_1);
  }

  // A warming that read items writes its file when it ends, before any
  // lock: a program ended without one (killed) leaves the next start that.
  const auto warmed = read_bytes(kept_file);
  restart([&] { std::ofstream(kept_file, std::ios::binary | std::ios::trunc) << warmed; });
  EXPECT_EQ(texts_read(), 0u);
  EXPECT_EQ(deep("someone.else@"), Titles{"Login 4"});
}

}  // namespace index_warmer_test
}  // namespace safecore::test
