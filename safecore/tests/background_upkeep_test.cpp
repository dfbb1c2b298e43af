// The upkeep an unlock leaves for after the first rows: it waits for them,
// the first rows never wait for it, a damaged file is refused before and
// after it, a lock stops it, and locking and unlocking again and again while
// a security scan runs always ends unlocked, with nothing left at work once
// locked.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/secret.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/watchtower/scan.hpp"
#include "safecore/attention/user_attention.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace background_upkeep_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

base::SecretString password() { return base::SecretString(test_password); }

// Waits on a state another thread changes, never on the clock.
template <class Condition>
void wait_for(Condition&& condition) {
  while (!condition()) std::this_thread::yield();
}

std::atomic<int> repairs{0};
std::atomic<bool> hold_default{false};
std::atomic<bool> in_default{false};
// The nice value of the thread that ran the last repair.
std::atomic<int> repair_nice{0};

vault_core::VaultResult<std::uint32_t> counted_repair(const session::VaultUpkeep::Manager& manager,
                                                      const session::VaultUpkeep::Keys&, session::VaultUpkeep::Run&) {
  if (manager.root().filename() == "default") {
    in_default = true;
    wait_for([] { return !hold_default.load(); });
  }
  repair_nice = ::getpriority(PRIO_PROCESS, 0);
  ++repairs;
  return 1u;
}

session::VaultUpkeep counting_upkeep() {
  session::VaultUpkeep upkeep;
  upkeep.repair_signatures = counted_repair;
  return upkeep;
}

class BackgroundUpkeep : public ::testing::Test, public DataDirFixture {
 protected:
  void SetUp() override {
    repairs = 0;
    hold_default = false;
    in_default = false;
    repair_nice = 0;
    create();
    create("v_b");
    ASSERT_TRUE(api::vault::lock_vault(state));
    state.background_upkeep().set_enabled(true);
    // Only the first listing lets the checks go.
    state.background_upkeep().set_longest_wait(1h);
  }
  void TearDown() override { state.stop_background_work(); }

  bool unlocked() { return api::vault::is_unlocked(state).value_or(false); }
  void list() { ASSERT_TRUE(items::list_items(state, api::vault::ItemFilter{})); }
};

// A repair re-lists the vault: the window is told to list again.
TEST_F(BackgroundUpkeep, TheChecksWaitForTheFirstRowsAndTheRowsNeverWaitForThem) {
  auto& relist = attention::outside_changes();
  (void)relist.take();
  LogCapture log;
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt, counting_upkeep()));
  EXPECT_TRUE(unlocked());
  EXPECT_EQ(repairs.load(), 0) << "the unlock waited for the checks";
  list();
  state.background_upkeep().wait_until_done();
  EXPECT_EQ(repairs.load(), 2);
  EXPECT_TRUE(relist.take());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Orbalen] default: repaired 1 stale item signature(s)",
                                                   "[Orbalen] v_b: repaired 1 stale item signature(s)"}));
}

// The checks read every item file behind the user's back: they give way to
// the window's thread, the unlock's own thread keeping its priority.
TEST_F(BackgroundUpkeep, TheChecksRunAtTheLowestPriorityAndTheUnlockAtItsOwn) {
  const int before = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt, counting_upkeep()));
  list();
  state.background_upkeep().wait_until_done();
  EXPECT_EQ(repairs.load(), 2);
  EXPECT_EQ(repair_nice.load(), 19);
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), before);
}

TEST_F(BackgroundUpkeep, WithoutAListingTheChecksStillRunAfterAWhile) {
  state.background_upkeep().set_longest_wait(0ms);
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt, counting_upkeep()));
  state.background_upkeep().wait_until_done();
  EXPECT_EQ(repairs.load(), 2);
}

// The checks run well after the unlock looked at the files: what the user
// wrote meanwhile (a new item, an edit, a move to the trash) is neither
// taken for a stray nor lost, and stays after the next unlock.
TEST_F(BackgroundUpkeep, WhatIsWrittenBeforeTheChecksRunStaysAfterThem) {
  ASSERT_TRUE(api::vault::unlock(state, password(), std::string("default")));
  const auto with_default = [&](auto&& write) { return state.with_session("default", write); };
  const auto make = [&](std::string title) {
    auto made = with_default([&](session::Session& session) {
      vault_core::ItemPayload payload;
      payload.title = vault_core::Text(std::move(title));
      payload.body = vault_core::SecureNoteBody{};
      return session.manager.edits().create_item(session.keys, std::move(payload));
    });
    EXPECT_TRUE(made);
    return made ? made->id : base::Uuid{};
  };
  const auto kept = make("Kept");
  const auto trashed = make("Trashed");
  ASSERT_TRUE(api::vault::lock_vault(state));

  ASSERT_TRUE(api::vault::unlock(state, password(), std::string("default")));
  const auto written = make("Written before the checks");
  ASSERT_TRUE(with_default(
      [&](session::Session& session) { return session.manager.edits().trash_item(session.keys, trashed); }));
  list();
  state.background_upkeep().wait_until_done();
  const auto titles = [&] {
    std::vector<std::string> found;
    auto listed = items::list_items(state, api::vault::ItemFilter{});
    EXPECT_TRUE(listed);
    if (listed)
      for (const auto& item : *listed) found.push_back(item.title);
    std::ranges::sort(found);
    return found;
  };
  const std::vector<std::string> expected{"Kept", "Written before the checks"};
  EXPECT_EQ(titles(), expected);
  EXPECT_TRUE(items::get_item(state, written.to_string(), std::nullopt));
  ASSERT_TRUE(api::vault::lock_vault(state));
  ASSERT_TRUE(api::vault::unlock(state, password(), std::string("default")));
  list();
  state.background_upkeep().wait_until_done();
  EXPECT_EQ(titles(), expected);
  (void)kept;
}

// A file whose signature is gone is repaired only by the checks; a file
// altered on disk is refused before them and after them, never re-signed.
TEST_F(BackgroundUpkeep, AFileIsTrustedOnlyWhenItsOwnCheckPassesBeforeOrAfterTheUpkeep) {
  ASSERT_TRUE(api::vault::unlock(state, password(), std::string("default")));
  auto make = [&](std::string title) {
    auto made = state.with_session("default", [&](session::Session& session) {
      vault_core::ItemPayload payload;
      payload.title = vault_core::Text(std::move(title));
      payload.body = vault_core::SecureNoteBody{};
      return session.manager.edits().create_item(session.keys, std::move(payload));
    });
    EXPECT_TRUE(made);
    return made ? made->id.to_string() : std::string();
  };
  const std::string unsigned_id = make("Unsigned");
  const std::string altered_id = make("Altered");
  ASSERT_TRUE(api::vault::lock_vault(state));
  const fs::path folder = *this / "default";
  const auto uuid = [](const std::string& id) { return *base::parse_uuid(id); };
  fs::remove(vault_core::item_sig_path(folder, uuid(unsigned_id)));
  {
    const fs::path file = vault_core::item_path(folder, uuid(altered_id));
    std::string bytes = read_text(file);
    const auto at = bytes.find("\"updated_at\"");
    ASSERT_NE(at, std::string::npos);
    bytes[bytes.find_first_of("0123456789", at)] ^= 1;
    write_text(file, bytes);
  }

  LogCapture log;
  ASSERT_TRUE(api::vault::unlock(state, password(), std::string("default")));
  EXPECT_FALSE(items::get_item(state, unsigned_id, std::nullopt)) << "read before the checks vouched for it";
  EXPECT_FALSE(items::get_item(state, altered_id, std::nullopt));
  list();
  state.background_upkeep().wait_until_done();
  EXPECT_TRUE(items::get_item(state, unsigned_id, std::nullopt));
  EXPECT_FALSE(items::get_item(state, altered_id, std::nullopt)) << "an altered file was blessed";
  bool refused = false;
  for (const auto& line : log.lines())
    refused = refused || line.starts_with("[Orbalen] default: item " + altered_id + " refused: ");
  EXPECT_TRUE(refused);
}

TEST_F(BackgroundUpkeep, ALockStopsTheChecksBetweenTwoVaults) {
  hold_default = true;
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt, counting_upkeep()));
  list();
  wait_for([] { return in_default.load(); });
  std::jthread locking([&] { EXPECT_TRUE(api::vault::lock_vault(state)); });
  wait_for([&] { return state.background_upkeep().cancelling(); });
  hold_default = false;
  locking.join();
  EXPECT_FALSE(state.background_upkeep().running());
  EXPECT_EQ(repairs.load(), 1) << "the checks went on after the lock";
  EXPECT_FALSE(unlocked());
}

std::atomic<bool> rating{false};
std::atomic<bool> lock_returned{false};
std::atomic<int> rated_after_lock{0};

std::uint8_t noting_rating(const base::SecretString&) {
  rating = true;
  if (lock_returned) ++rated_after_lock;
  return 2;
}

// Lock and unlock again and again while the security scan of the vault runs
// (locked at once, or while it rates): every unlock ends unlocked, and once
// the lock has returned no background work of the locked session is left
// running, nor does the scan rate more than the passwords in hand.
class LockAndUnlockWithAScanInFlight : public BackgroundUpkeep {
 protected:
  // Items made through the core in one batch, not typed.
  void fill(int items) {
    ASSERT_TRUE(api::vault::unlock(state, password(), std::string("default")));
    auto written = state.with_session("default", [&](session::Session& session) {
      return session.manager.run_batch(session.keys, [&]() -> vault_core::VaultResult<void> {
        for (int i = 0; i < items; ++i) {
          vault_core::ItemPayload payload;
          payload.title = vault_core::Text("Login " + std::to_string(i));
          vault_core::LoginBody body;
          body.username = vault_core::Text("user" + std::to_string(i));
          body.password = vault_core::Text("pw-" + std::to_string(i % 97));
          payload.body = std::move(body);
          if (auto created = session.manager.edits().create_item(session.keys, std::move(payload)); !created)
            return std::unexpected(created.error());
        }
        return {};
      });
    });
    ASSERT_TRUE(written);
    ASSERT_TRUE(api::vault::lock_vault(state));
  }

  void lock_and_unlock(int items) {
    fill(items);
    auto& audit = api::watchtower::audit_state();
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(api::vault::unlock(state, password(), std::string("default")));
      ASSERT_TRUE(unlocked());
      list();
      rating = lock_returned = false;
      rated_after_lock = 0;
      // Scores and entries kept from an earlier round (across its lock too)
      // would spare the rating: each scan rates every item.
      (void)audit.take_ratings();
      audit.clear_scan_cache();
      (void)audit.take_sealed_scan("default");
      std::jthread scanning([&] {
        (void)api::watchtower::security_scan(state, audit, api::watchtower::ScanRequest{std::nullopt, false, 0},
                                             &noting_rating);
      });
      if (round % 2 == 1) wait_for([] { return rating.load(); });
      ASSERT_TRUE(api::vault::lock_vault(state));
      lock_returned = true;
      EXPECT_FALSE(state.background_upkeep().running());
      scanning.join();
      // One password in hand on each rating thread at most.
      EXPECT_LE(rated_after_lock.load(), 2) << "the scan went on rating after the lock";
      EXPECT_FALSE(unlocked());
    }
  }
};

TEST_F(LockAndUnlockWithAScanInFlight, EveryUnlockEndsUnlockedAndEveryLockStopsTheWork) { lock_and_unlock(400); }

using LockAndUnlockWithAScanInFlightLong = LockAndUnlockWithAScanInFlight;
TEST_F(LockAndUnlockWithAScanInFlightLong, EveryUnlockEndsUnlockedAndEveryLockStopsTheWork) { lock_and_unlock(10'000); }

}  // namespace background_upkeep_test
}  // namespace safecore::test
