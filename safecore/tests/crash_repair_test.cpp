// A core killed (SIGKILL, in a forked child) at any file operation of an
// item change: the next unlock lists and reads only what the repair of what
// the kill left has reached. The first listing and every read of it agree
// with each other and with what the full check behind the first rows makes
// of the vault later, so nothing the window shows changes after it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "base/io_fault.hpp"
#include "base/secret.hpp"
#include "base/tests/log_capture.hpp"
#include "base/tests/sweep.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vault/import.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace safecore::test {
namespace crash_repair_test {

namespace fs = std::filesystem;
namespace vault = safecore::api::vault;
using base::testing::ScopedIoFault;

struct Change {
  const char* name;
  std::function<CoreResult<void>(session::CoreState&, const std::map<std::string, std::string>& ids)> run;
};

CoreResult<void> done(CoreResult<dto::ItemSummary> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

constexpr int imported_count = 3;

const Change changes[] = {
    {"create", [](auto& state, auto&) { return done(items::create_item(state, input_of("New", note_body("n")), {})); }},
    {"edit",
     [](auto& state, auto& ids) {
       return done(items::update_item(state, ids.at("Bank"), 1, input_of("Bank card", note_body("new")), {}));
     }},
    {"trash", [](auto& state, auto& ids) { return items::delete_item(state, ids.at("Mail"), {}); }},
    {"restore", [](auto& state, auto& ids) { return items::restore_item(state, ids.at("Old"), {}); }},
    {"purge", [](auto& state, auto& ids) { return items::permanently_delete_item(state, ids.at("Old"), {}); }},
    // A batch the next unlock takes back whole when it was cut short, after the repair.
    {"import",
     [](auto& state, auto&) -> CoreResult<void> {
       std::string json = R"({"items":[)";
       for (int i = 0; i < imported_count; ++i)
         json += fmt::format(R"({}{{"name":"Imported {}","type":2,"notes":"n"}})", i == 0 ? "" : ",", i);
       auto imported = vault::import_bitwarden_json(state, base::SecretString(json + "]}"));
       if (!imported) return std::unexpected(std::move(imported.error()));
       return {};
     }},
};

// What the window shows of an item: its listing row, or its read.
using Shown = std::tuple<std::string, std::uint32_t, bool>;  // title, version, trashed

class KilledChange : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_state();
    value_of(vault::create_vault(*state_, base::SecretString(test_password), std::nullopt, fast_kdf));
    for (const char* title : {"Bank", "Mail", "Note", "Old"})
      ids_[title] = value_of(items::create_item(*state_, input_of(title, note_body(title)), {})).id;
    value_of(items::delete_item(*state_, ids_.at("Old"), {}));
    value_of(vault::lock_vault(*state_));
    fs::copy(data(), pristine_, fs::copy_options::recursive);
  }

  fs::path data() const { return dir_.path() / "orbalen"; }

  // A core as a program starts it: the checks behind the first rows, which
  // wait for them here as long as the test needs.
  void fresh_state() {
    state_.reset();
    state_.emplace(clock_);
    state_->background_upkeep().set_enabled(true);
    state_->background_upkeep().set_longest_wait(std::chrono::hours(1));
  }

  void fresh_copy() {
    fs::remove_all(data());
    fs::copy(pristine_, data(), fs::copy_options::recursive);
    fresh_state();
  }

  void unlock() { ASSERT_TRUE(vault::unlock(*state_, base::SecretString(test_password), std::nullopt)); }

  std::uint64_t operations_of(const Change& change) {
    fresh_copy();
    unlock();
    ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(change.run(*state_, ids_)) << change.name;
    return counter.operations();
  }

  // The change in a child killed right before its nth file operation; false
  // when the change never got there.
  bool kill_at(const Change& change, std::uint64_t nth) {
    fresh_copy();
    const pid_t child = ::fork();
    if (child == 0) {
      if (!vault::unlock(*state_, base::SecretString(test_password), std::nullopt)) ::_exit(2);
      ScopedIoFault fault(nth, ScopedIoFault::Action::kill);
      (void)change.run(*state_, ids_);
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the child's unlock";
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  std::map<std::string, Shown> listed() {
    dto::ItemFilter filter;
    filter.include_trashed = true;
    filter.include_archived = true;
    std::map<std::string, Shown> rows;
    for (const auto& row : value_of(items::list_items(*state_, filter)))
      rows[row.id] = Shown{row.title, row.version, row.deleted_at.has_value()};
    return rows;
  }

  // Every row reads, as it is listed.
  void expect_reads_agree(const std::map<std::string, Shown>& rows, const std::string& where) {
    for (const auto& [id, shown] : rows) {
      auto detail = items::get_item(*state_, id, {});
      ASSERT_TRUE(detail) << where << ": " << std::get<0>(shown) << " does not read: " << detail.error().describe();
      EXPECT_EQ((Shown{detail->summary.title, detail->summary.version, detail->summary.deleted_at.has_value()}), shown)
          << where << ": " << std::get<0>(shown);
    }
  }

  void kill_everywhere(base::testing::Sweep sweep) {
    for (const Change& change : changes) {
      const std::uint64_t operations = operations_of(change);
      ASSERT_GT(operations, 0u) << change.name;
      for (const std::uint64_t nth : base::testing::sweep_points(1, operations, sweep, 4, 4)) {
        const std::string where = std::string(change.name) + " killed at operation " + std::to_string(nth);
        if (!kill_at(change, nth)) continue;
        {
          base::testing::LogCapture log;
          unlock();
          for (const auto& line : log.lines())
            EXPECT_EQ(line.find("taking back an unfinished import failed"), std::string::npos) << where << ": " << line;
        }
        // The first rows and reads, before the checks behind them ran.
        const auto first = listed();
        expect_reads_agree(first, where);
        int imported = 0;
        for (const auto& [id, shown] : first) imported += std::get<0>(shown).starts_with("Imported ") ? 1 : 0;
        EXPECT_TRUE(imported == 0 || imported == imported_count) << where << ": " << imported << " imported";
        for (const char* kept : {"Note"}) EXPECT_EQ(first.count(ids_.at(kept)), 1u) << where << ": " << kept;
        state_->first_rows_shown();
        state_->background_upkeep().wait_until_done();
        EXPECT_EQ(listed(), first) << where << ": the full check changed what was shown";
        if (HasFailure()) return;
      }
    }
  }

  TempDir dir_;
  ScopedEnv env_{"ORBALEN_DATA_DIR", dir_.path().c_str()};
  fs::path pristine_ = dir_.path() / "pristine";
  FakeClock clock_;
  std::optional<session::CoreState> state_;
  std::map<std::string, std::string> ids_;  // by title
};
class KilledChangeLong : public KilledChange {};

TEST_F(KilledChange, TheFirstRowsAndReadsAfterTheKillAreThoseTheFullCheckGives) {
  kill_everywhere(base::testing::Sweep::subset);
}
TEST_F(KilledChangeLong, TheFirstRowsAndReadsAfterTheKillAreThoseTheFullCheckGives) {
  kill_everywhere(base::testing::Sweep::exhaustive);
}

}  // namespace crash_repair_test
}  // namespace safecore::test
