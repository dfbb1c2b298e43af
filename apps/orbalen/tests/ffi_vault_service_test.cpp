// The core-backed item store over the scripted fake of the bridge: failure
// paths of saves, bulk saves and toggles, the order of one item's
// background mutations, stale derived refreshes, the core's reuse digests, the
// predicates, the AI views on a locked vault and the log lines.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/item_derived.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "base/log.hpp"
#include "base/time.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"

namespace ffi_vault_service_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
using app_core::services::EditSaveResult;
using app_core::services::Task;
using apps::orbalen::services::facts_of_detail;
using apps::orbalen::services::FfiVaultCallbacks;
using apps::orbalen::services::FfiVaultService;
using base::SecretString;
using bridge::CallError;
using bridge::FfiError;
using bridge::Future;
using bridge::ItemDetail;
using bridge::ItemFactsDto;
using bridge::ItemSummary;
using bridge::Promise;

constexpr std::int64_t now_ms = 1'750'000'000'000;

std::vector<std::string> log_lines;
void capture_log(std::string_view line) { log_lines.emplace_back(line); }

CallError ffi(FfiError error) { return CallError::ffi(std::move(error)); }

ItemSummary summary(std::string id, std::uint32_t version = 3, std::optional<std::string> vault = std::nullopt) {
  ItemSummary s;
  s.id = std::move(id);
  s.kind = "login";
  s.title = "Title " + s.id;
  s.updated_at = now_ms - 1000;
  s.created_at = now_ms - 2000;
  s.version = version;
  s.vault_id = std::move(vault);
  return s;
}

// The core's reuse digest of a password, as a test stands it in.
std::vector<std::uint8_t> digest_of(std::string_view password) {
  std::vector<std::uint8_t> digest(16, 0);
  for (std::size_t i = 0; i < password.size(); ++i) digest[i % 16] ^= static_cast<std::uint8_t>(password[i]);
  return digest;
}

ItemDetail login_detail(const ItemSummary& s, std::string password, std::optional<std::string> totp = {}) {
  ItemDetail d;
  d.summary = s;
  if (!password.empty()) d.reuse_digest = digest_of(password);
  bridge::ItemBodyDto_Login body{};
  body.username = "ann";
  if (!password.empty()) body.password = SecretString(password);
  if (totp) body.totp = SecretString(*totp);
  d.body = body;
  return d;
}

// Waits for a task's result on the event loop.
template <class T>
typename Task<T>::Result result_of(Task<T> task) {
  auto slot = std::make_shared<std::optional<typename Task<T>::Result>>();
  task.then(nullptr, [slot](typename Task<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(5));
  if (!slot->has_value()) return std::unexpected(app_core::services::ServiceError{"no result in time"});
  return std::move(**slot);
}

class FfiVaultServiceFake : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_application();
    log_lines.clear();
    base::testing::set_log_sink(capture_log);
    set_now(now_ms);
  }
  void TearDown() override { base::testing::set_log_sink(nullptr); }
  void set_now(std::int64_t ms) { clock_.advance_wall(std::chrono::milliseconds(ms - clock_.unix_ms())); }

  // Lists these summaries; each detail read answers from `details_` by id.
  void script_vault(std::vector<ItemSummary> listed) {
    listed_ = std::move(listed);
    fake_.script.list_items.answer([this] { return Future<std::vector<ItemSummary>>::ready(listed_); });
    fake_.script.get_items.answer([this](const std::vector<std::string>& ids, const std::optional<std::string>&) {
      std::vector<ItemDetail> found;
      for (const auto& id : ids)
        if (auto d = details_.find(id); d != details_.end()) found.push_back(d->second);
      return Future<std::vector<ItemDetail>>::ready(found);
    });
    fake_.script.zero_secret_item_facts.answer(
        [this](const std::vector<std::string>& ids, const std::optional<std::string>&) {
          std::vector<ItemFactsDto> found;
          for (const auto& id : ids)
            if (auto d = details_.find(id); d != details_.end()) found.push_back(facts_of_detail(d->second));
          return Future<std::vector<ItemFactsDto>>::ready(found);
        });
  }

  FfiVaultService& start(bool all_vaults = false) {
    FfiVaultCallbacks callbacks{.on_changed = [this] { ++changed_; },
                                .on_session_lost = [this] { ++sessions_lost_; },
                                .is_busy = [this] { return busy_; }};
    store_ = std::make_unique<FfiVaultService>(fake_, clock_, all_vaults, callbacks);
    return *store_;
  }

  bridge::FakeZelviBridgeApi fake_;
  base::testing::TestClock clock_;
  std::vector<ItemSummary> listed_;
  std::map<std::string, ItemDetail> details_;
  std::unique_ptr<FfiVaultService> store_;
  int changed_ = 0;
  int sessions_lost_ = 0;
  bool busy_ = false;
};

// ---------------------------------------------------------------- saves

TEST_F(FfiVaultServiceFake, FourVersionConflictsFailTheSaveAfterThreeReads) {
  script_vault({summary("a")});
  details_["a"] = login_detail(summary("a", 5), "pw");
  auto& store = start();
  fake_.script.update_item.fails(ffi(bridge::FfiError_VersionConflict{5, 3}));
  fake_.script.get_item.answer([this](const std::string& id, const std::optional<std::string>&) {
    return Future<ItemDetail>::ready(details_.at(id));
  });
  const auto base_item = *store.get("a");
  auto edited = base_item.copy_with({.title = std::string("Edited")});
  const auto result = result_of(store.update_and_wait(edited, base_item));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "FfiError.versionConflict(stored: 5, expected: 3)");
  EXPECT_EQ(fake_.script.update_item.calls().size(), 4u);
  EXPECT_EQ(fake_.script.get_item.calls().size(), 3u);
  EXPECT_EQ(changed_, 0);
  EXPECT_EQ(log_lines.back(), "[Orbalen] vault update failed: FfiError.versionConflict(stored: 5, expected: 3)");
}

TEST_F(FfiVaultServiceFake, ASaveOfATrashedItemRestoresMergesAndSaysSo) {
  script_vault({summary("a")});
  auto& store = start();
  auto theirs = login_detail(summary("a", 4), "changed elsewhere");
  fake_.script.get_item.answer(
      [&](const std::string&, const std::optional<std::string>&) { return Future<ItemDetail>::ready(theirs); });
  fake_.script.restore_item.returns();
  int attempts = 0;
  fake_.script.update_item.answer(
      [&](const std::string&, std::uint32_t, const bridge::ItemInput&, const std::optional<std::string>&) {
        if (attempts++ == 0) return Future<ItemSummary>::failed(ffi(bridge::FfiError_NotFound{}));
        return Future<ItemSummary>::ready(summary("a", 5));
      });
  const auto base_item = *store.get("a");
  auto edited = base_item.copy_with({.password = SecretString("mine")});
  const auto result = result_of(store.update_and_wait(edited, base_item));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(*result, EditSaveResult::RestoredFromTrash);  // even though both sides changed the password
  ASSERT_EQ(fake_.script.update_item.calls().size(), 2u);
  EXPECT_EQ(std::get<1>(fake_.script.update_item.calls()[1]), 4u);  // the current version, read back
  EXPECT_EQ(fake_.script.restore_item.calls().size(), 1u);
  EXPECT_EQ(changed_, 1);
}

TEST_F(FfiVaultServiceFake, AFailingRestoreEndsTheSaveWithItsErrorAfterAReload) {
  script_vault({summary("a")});
  auto& store = start();
  fake_.script.update_item.fails(ffi(bridge::FfiError_NotFound{}));
  fake_.script.restore_item.fails(ffi(bridge::FfiError_Io{"disk full"}));
  const auto loads_before = fake_.script.list_items.calls().size();
  const auto item = *store.get("a");
  const auto result = result_of(store.update_and_wait(item, item));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "FfiError.io(field0: disk full)");
  EXPECT_EQ(fake_.script.list_items.calls().size(), loads_before + 1);
  EXPECT_TRUE(fake_.script.get_item.calls().empty());
}

TEST_F(FfiVaultServiceFake, ABulkUpdateGoesOnPastAFailureAndReportsIt) {
  struct Case {
    const char* name;
    std::vector<bool> fails;
    std::vector<std::string> failed;
    int changed;
  };
  for (const Case& c : std::vector<Case>{{"second fails", {false, true, false}, {"b"}, 1},
                                         {"all fail", {true, true, true}, {"a", "b", "c"}, 0}}) {
    fake_ = {};
    changed_ = 0;
    script_vault({summary("a"), summary("b"), summary("c")});
    auto& store = start();
    std::size_t call = 0;
    fake_.script.update_item.answer(
        [&](const std::string& id, std::uint32_t, const bridge::ItemInput&, const std::optional<std::string>&) {
          if (c.fails[call++]) return Future<ItemSummary>::failed(ffi(bridge::FfiError_Io{"x"}));
          return Future<ItemSummary>::ready(summary(id, 4));
        });
    std::vector<int> progress;
    const auto failed =
        result_of(store.update_many_and_wait(*store.items(), [&](int done) { progress.push_back(done); }));
    ASSERT_TRUE(failed.has_value()) << c.name;
    EXPECT_EQ(*failed, c.failed) << c.name;
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3})) << c.name;
    EXPECT_EQ(changed_, c.changed) << c.name;
  }
}

TEST_F(FfiVaultServiceFake, ABulkUpdateOnALockedVaultEmptiesTheStoreOnce) {
  script_vault({summary("a"), summary("b")});
  auto& store = start();
  fake_.script.update_item.fails(ffi(bridge::FfiError_NotUnlocked{}));
  fake_.script.list_items.fails(ffi(bridge::FfiError_NotUnlocked{}));
  const auto failed = result_of(store.update_many_and_wait(*store.items(), nullptr));
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->size(), 2u);
  EXPECT_TRUE(store.items()->empty());
  EXPECT_GE(sessions_lost_, 1);
}

// ---------------------------------------------------------------- background mutations

TEST_F(FfiVaultServiceFake, TogglesOnAnUnlistedItemMakeNoCallButADeleteStillGoesOut) {
  script_vault({summary("a")});
  auto& store = start();
  fake_.script.delete_item.returns();
  store.toggle_favorite("missing");
  store.set_archived("missing", true);
  store.set_watchtower_ignored("missing", true);
  store.set_ai_access("missing", models::AiAccess::Read);
  store.set_reminder("missing", std::nullopt);
  store.delete_item("missing");
  EXPECT_TRUE(fake_.script.set_favorite.calls().empty());
  EXPECT_TRUE(fake_.script.set_archived.calls().empty());
  EXPECT_TRUE(fake_.script.set_watchtower_ignored.calls().empty());
  EXPECT_TRUE(fake_.script.set_ai_access.calls().empty());
  EXPECT_TRUE(fake_.script.set_reminder.calls().empty());
  ASSERT_EQ(fake_.script.delete_item.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(fake_.script.delete_item.calls()[0]), std::nullopt);
}

TEST_F(FfiVaultServiceFake, AWaitedAiAccessChangeSucceedsOnlyWhenTheCoreStoredIt) {
  script_vault({summary("a"), summary("b")});
  auto& store = start();
  fake_.script.set_ai_access.returns(summary("a", 4));
  EXPECT_TRUE(result_of(store.set_ai_access_and_wait("a", models::AiAccess::Read)).has_value());
  fake_.script.set_ai_access.fails(ffi(bridge::FfiError_NotUnlocked{}));
  EXPECT_FALSE(result_of(store.set_ai_access_and_wait("b", models::AiAccess::None)).has_value());
  EXPECT_FALSE(result_of(store.set_ai_access_and_wait("missing", models::AiAccess::None)).has_value());
  EXPECT_EQ(fake_.script.set_ai_access.calls().size(), 2u);
}

TEST_F(FfiVaultServiceFake, TwoQuickTogglesOfOneItemReachTheCoreWithSuccessiveVersions) {
  script_vault({summary("a", 3)});
  auto& store = start();
  std::vector<Promise<ItemSummary>> replies;
  fake_.script.set_favorite.answer([&](const std::string&, bool, std::uint32_t, const std::optional<std::string>&) {
    replies.emplace_back();
    return replies.back().future();
  });
  store.toggle_favorite("a");
  store.toggle_favorite("a");
  ASSERT_EQ(fake_.script.set_favorite.calls().size(), 1u);  // the second waits for the first
  EXPECT_TRUE(store.get("a")->favorite == false);           // flipped twice locally
  replies[0].complete(summary("a", 4));
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return fake_.script.set_favorite.calls().size() == 2; }));
  const auto& calls = fake_.script.set_favorite.calls();
  EXPECT_EQ(calls[0], std::make_tuple(std::string("a"), true, 3u, std::optional<std::string>()));
  EXPECT_EQ(calls[1], std::make_tuple(std::string("a"), false, 4u, std::optional<std::string>()));
  replies[1].complete(summary("a", 5));
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return changed_ == 2; }));
  EXPECT_TRUE(log_lines.empty());
}

TEST_F(FfiVaultServiceFake, MarkingAReminderDoneEndsAfterItsWriteAndTheReloadBehindIt) {
  script_vault({summary("a", 3)});
  auto& store = start();
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.get("a") != nullptr; }));
  std::vector<Promise<ItemSummary>> replies;
  fake_.script.mark_reminder_done.answer([&](const std::string&, std::uint32_t, const std::optional<std::string>&) {
    replies.emplace_back();
    return replies.back().future();
  });
  const auto lists_before = fake_.script.list_items.calls().size();
  auto done = store.mark_reminder_done("a");
  EXPECT_FALSE(done.is_ready());
  ASSERT_EQ(replies.size(), 1u);
  listed_ = {summary("a", 4)};
  replies[0].complete(summary("a", 4));
  ASSERT_TRUE(result_of(done).has_value());
  EXPECT_GT(fake_.script.list_items.calls().size(), lists_before);
  // The reload has landed: a write now names the version the mark-done left.
  EXPECT_EQ(store.get("a")->version, 4);

  // A failed write ends it too, after its reload.
  auto failed = store.mark_reminder_done("a");
  ASSERT_EQ(replies.size(), 2u);
  replies[1].complete(std::unexpected(ffi(bridge::FfiError_VersionConflict{5, 4})));
  EXPECT_TRUE(result_of(failed).has_value());
}

TEST_F(FfiVaultServiceFake, AFailedBackgroundMutationIsLoggedAndReloads) {
  script_vault({summary("a")});
  auto& store = start();
  fake_.script.set_watchtower_ignored.fails(ffi(bridge::FfiError_VersionConflict{4, 3}));
  const auto loads = fake_.script.list_items.calls().size();
  store.set_watchtower_ignored("a", true);
  EXPECT_EQ(fake_.script.list_items.calls().size(), loads + 1);
  EXPECT_FALSE(store.get("a")->watchtower_ignored);  // the reload took the optimistic change back
  ASSERT_EQ(log_lines.size(), 1u);
  EXPECT_EQ(log_lines[0], "[Orbalen] vault mutation failed: FfiError.versionConflict(stored: 4, expected: 3)");
  EXPECT_EQ(changed_, 0);
}

TEST_F(FfiVaultServiceFake, AnItemOfAnotherVaultIsChangedInItsVault) {
  fake_.script.list_items_all.returns(std::vector<ItemSummary>{summary("a", 3, "v_other"), summary("b", 3, "v_main")});
  fake_.script.zero_secret_item_facts.returns(std::vector<ItemFactsDto>{});
  fake_.script.permanently_delete_item.returns();
  fake_.script.set_archived.returns(summary("a", 4, "v_other"));
  auto& store = start(true);
  store.permanently_delete("a");
  store.set_archived("b", true);
  EXPECT_EQ(std::get<1>(fake_.script.permanently_delete_item.calls().at(0)), "v_other");
  EXPECT_EQ(std::get<3>(fake_.script.set_archived.calls().at(0)), "v_main");
}

// The active vault read on either side of one vault's list says which vault
// it is of; a switch between the two readings drops the list for one read
// after it.
TEST_F(FfiVaultServiceFake, AListReadAcrossAVaultSwitchGivesWayToTheNextOne) {
  std::vector<std::string> active{"v_home", "v_travel", "v_travel", "v_travel"};
  std::size_t read = 0;
  fake_.script.current_vault_id.answer([&] { return Future<std::string>::ready(active.at(read++)); });
  script_vault({summary("a")});
  fake_.script.get_item.returns(login_detail(summary("a"), "pw"));
  auto& store = start();
  EXPECT_EQ(fake_.script.list_items.calls().size(), 2u);
  ASSERT_EQ(store.items()->size(), 1u);
  EXPECT_EQ(store.get("a")->vault_id, std::optional<std::string>("v_travel"));
  ASSERT_TRUE(result_of(store.fetch_detail("a")).has_value());
  EXPECT_EQ(std::get<1>(fake_.script.get_item.calls().at(0)), std::optional<std::string>("v_travel"));
}

// The list holds the core's summaries: the panes judge nothing of what a
// summary lacks until the detail, which is the whole record, comes.
TEST_F(FfiVaultServiceFake, ListedItemsAreSummariesAndAFetchedDetailIsNot) {
  script_vault({summary("a")});
  fake_.script.get_item.returns(login_detail(summary("a"), "pw"));
  auto& store = start();
  ASSERT_TRUE(store.get("a"));
  EXPECT_TRUE(store.get("a")->summary_only);
  const auto fetched = result_of(store.fetch_detail("a"));
  ASSERT_TRUE(fetched.has_value() && *fetched);
  EXPECT_FALSE((*fetched)->summary_only);
}

// ---------------------------------------------------------------- loading and the derived facts

TEST_F(FfiVaultServiceFake, ALostUnlockEmptiesTheStoreUnlessTheAppIsBusy) {
  script_vault({summary("a")});
  auto& store = start();
  ASSERT_EQ(store.items()->size(), 1u);
  fake_.script.list_items.fails(ffi(bridge::FfiError_NotUnlocked{}));
  busy_ = true;
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_EQ(store.items()->size(), 1u);
  EXPECT_EQ(sessions_lost_, 0);
  busy_ = false;
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_TRUE(store.items()->empty());
  EXPECT_EQ(sessions_lost_, 1);
  EXPECT_TRUE(log_lines.empty());  // a locked vault is no failure to log

  fake_.script.list_items.fails(ffi(bridge::FfiError_Io{"gone"}));
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_EQ(log_lines.size(), 1u);
  EXPECT_EQ(log_lines[0], "[Orbalen] FfiVaultService load failed: FfiError.io(field0: gone)");
  fake_.script.list_items.fails(CallError::make(bridge::CallErrorKind::Range, "short reply"));
  EXPECT_FALSE(result_of(store.refresh()).has_value());  // not the core's error: the caller's
}

// A view that reads again at each new list (the list's AI log does) while
// the core refuses every call: once the store was emptied for the lost
// unlock, the view's refusals empty it no more. They did, and each emptied
// list had the view ask again, without end.
TEST_F(FfiVaultServiceFake, RefusalsOfCallsAskedOnceTheStoreWasEmptiedForALockEmptyItNoMore) {
  script_vault({summary("a")});
  auto& store = start();
  fake_.script.list_items.fails(ffi(bridge::FfiError_NotUnlocked{}));
  fake_.script.ai_access_list.fails(ffi(bridge::FfiError_NotUnlocked{}));
  constexpr int most_asks = 50;
  int published = 0;
  int asked = 0;
  int answered = 0;
  store.set_publisher([&](const models::ItemList&) {
    ++published;
    if (asked == most_asks) return;
    ++asked;
    store.ai_access_log().then(nullptr, [&](Task<std::vector<models::AiAccessEntry>>::Result) { ++answered; });
  });
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return answered == asked; }));
  EXPECT_TRUE(store.items()->empty());
  EXPECT_EQ(published, 1);
  EXPECT_EQ(sessions_lost_, 1);
}

TEST_F(FfiVaultServiceFake, AnOlderDerivedRefreshFinishingLastIsDropped) {
  script_vault({summary("a")});
  std::vector<Promise<std::vector<ItemFactsDto>>> batches;
  fake_.script.zero_secret_item_facts.answer([&](const std::vector<std::string>&, const std::optional<std::string>&) {
    batches.emplace_back();
    return batches.back().future();
  });
  // Each list's reads start once it was painted: the first list's are
  // running when the second comes.
  auto& store = start();
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return batches.size() == 1; }));
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return batches.size() == 2; }));
  batches[1].complete(std::vector<ItemFactsDto>{facts_of_detail(login_detail(summary("a"), "newer"))});
  batches[0].complete(std::vector<ItemFactsDto>{facts_of_detail(login_detail(summary("a"), "the older password"))});
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  ASSERT_EQ(store.derived().count("a"), 1u);
  EXPECT_EQ(store.derived().at("a").password_length, 5u);

  // One that a lock overtook installs nothing: the facts read before it
  // stay (the item changed, so the refresh reads it again).
  listed_ = {summary("a", 4)};
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return batches.size() == 3; }));
  store.clear_on_lock();
  batches.back().complete(std::vector<ItemFactsDto>{facts_of_detail(login_detail(summary("a"), "x"))});
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  ASSERT_EQ(store.derived().count("a"), 1u);
  EXPECT_EQ(store.derived().at("a").password_length, 5u);
}

// Two reloads answered in the other order: the list stays the newer one,
// so an item saved between them does not vanish again.
TEST_F(FfiVaultServiceFake, AnOlderListAnsweringLastIsDropped) {
  script_vault({summary("a")});
  auto& store = start();
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  std::vector<Promise<std::vector<ItemSummary>>> lists;
  fake_.script.list_items.answer([&] {
    lists.emplace_back();
    return lists.back().future();
  });
  auto older = store.refresh();
  auto newer = store.refresh();
  ASSERT_EQ(lists.size(), 2u);
  lists[1].complete(std::vector<ItemSummary>{summary("a"), summary("saved")});
  lists[0].complete(std::vector<ItemSummary>{summary("a")});
  EXPECT_TRUE(result_of(std::move(newer)).has_value());
  EXPECT_TRUE(result_of(std::move(older)).has_value());
  ASSERT_EQ(store.items()->size(), 2u);
  EXPECT_NE(store.get("saved"), nullptr);
}

TEST_F(FfiVaultServiceFake, AReloadReadsTheDetailsOfNewAndChangedItemsOnly) {
  script_vault({summary("a"), summary("b"), summary("c")});
  for (const char* id : {"a", "b", "c"}) details_[id] = login_detail(summary(id), std::string("pw-") + id);
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  const auto& calls = fake_.script.zero_secret_item_facts.calls();
  ASSERT_EQ(calls.size(), 1u);

  listed_ = {summary("a"), summary("b", 4), summary("d")};
  details_["b"] = login_detail(summary("b", 4), "a longer secret");
  details_["d"] = login_detail(summary("d"), "1234");
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::get<0>(calls[1]), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(store.derived().size(), 3u);  // "c" is no longer listed
  EXPECT_EQ(store.derived().at("a").password_length, 4u);
  EXPECT_EQ(store.derived().at("b").password_length, 15u);
  EXPECT_EQ(store.derived().at("d").password_length, 4u);

  // Nothing changed: nothing is read.
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  EXPECT_EQ(calls.size(), 2u);

  // One item gone, the rest as they were: its facts go, nothing is read.
  listed_ = {summary("a"), summary("b", 4)};
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(store.derived().size(), 2u);
  EXPECT_EQ(store.derived().count("d"), 0u);
  EXPECT_EQ(store.derived().at("b").password_length, 15u);
}

// The facts outlive a lock: the unlock after it reads only the items whose
// version or change time moved meanwhile (a sync, another device), and the
// reuse the core's digests showed is there at once, before any read.
TEST_F(FfiVaultServiceFake, AnUnlockAfterALockReadsOnlyTheItemsChangedMeanwhile) {
  script_vault({summary("a"), summary("b"), summary("c")});
  details_["a"] = login_detail(summary("a"), "shared secret");
  details_["b"] = login_detail(summary("b"), "shared secret");
  details_["c"] = login_detail(summary("c"), "own");
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  const auto& calls = fake_.script.zero_secret_item_facts.calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(store.is_reused(*store.get("a")));

  store.clear_on_lock();
  EXPECT_TRUE(store.items()->empty());
  listed_ = {summary("a"), summary("b"), summary("c", 4)};
  details_["c"] = login_detail(summary("c", 4), "shared secret");
  std::optional<bool> reused_when_listed;
  store.set_publisher([&](const models::ItemList& list) {
    if (!reused_when_listed && !list->empty()) reused_when_listed = store.is_reused(*store.get("b"));
  });
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_EQ(reused_when_listed, std::optional<bool>(true));
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::get<0>(calls[1]), (std::vector<std::string>{"c"}));
  EXPECT_EQ(store.derived().at("c").password_length, 13u);
  EXPECT_TRUE(store.is_reused(*store.get("c")));
  EXPECT_EQ(store.reused_with(*store.get("c")).size(), 2u);
}

// A lock lets every item the store listed go: nothing it made of the list
// (the prepared search texts, the lookups by id) holds one, with its title,
// user name and sites, while the vault is locked.
TEST_F(FfiVaultServiceFake, ALockLeavesNoListedItemAlive) {
  script_vault({summary("a"), summary("b")});
  details_["a"] = login_detail(summary("a"), "shared secret");
  details_["b"] = login_detail(summary("b"), "shared secret");
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  ASSERT_NE(store.get("a"), nullptr);
  store.prepare_search_texts();
  ASSERT_EQ(store.rank_by_search_match(store.items(), "a")->size(), 2u);
  std::vector<std::weak_ptr<const models::VaultItem>> listed(store.items()->begin(), store.items()->end());
  store.clear_on_lock();
  for (const auto& item : listed) EXPECT_TRUE(item.expired());
}

// Stands for a window asked to repaint: an event posted at the priority of
// the toolkit's paint requests.
class PaintRequest final : public QObject {
 public:
  explicit PaintRequest(std::function<void()> painted) : painted_(std::move(painted)) {}
  void request() { QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority); }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest) return QObject::event(event);
    painted_();
    return true;
  }

 private:
  std::function<void()> painted_;
};

// A published list is painted before the details behind the derived facts
// are read: the first rows never wait for them.
TEST_F(FfiVaultServiceFake, TheDetailsAreReadOnlyAfterThePublishedListIsPainted) {
  script_vault({summary("a"), summary("b")});
  for (const char* id : {"a", "b"}) details_[id] = login_detail(summary(id), "pw");
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  const auto& calls = fake_.script.zero_secret_item_facts.calls();
  ASSERT_EQ(calls.size(), 1u);

  listed_ = {summary("a"), summary("b", 4)};
  details_["b"] = login_detail(summary("b", 4), "a changed one");
  std::optional<std::size_t> read_when_painted;
  PaintRequest paint([&] { read_when_painted = calls.size(); });
  store.set_publisher([&](const models::ItemList&) { paint.request(); });
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  EXPECT_EQ(read_when_painted, std::optional<std::size_t>(1u));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::get<0>(calls[1]), (std::vector<std::string>{"b"}));
  EXPECT_EQ(store.derived().at("b").password_length, 13u);
}

TEST_F(FfiVaultServiceFake, TheStoreIsLoadingUntilItsFirstListAndAgainAfterALock) {
  Promise<std::vector<ItemSummary>> listing;
  fake_.script.list_items.answer([&] { return listing.future(); });
  fake_.script.zero_secret_item_facts.returns(std::vector<ItemFactsDto>{});
  auto& store = start();
  EXPECT_TRUE(store.still_loading());
  EXPECT_TRUE(store.items()->empty());
  listing.complete(std::vector<ItemSummary>{summary("a")});
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return !store.still_loading(); }));
  EXPECT_EQ(store.items()->size(), 1u);

  store.clear_on_lock();
  EXPECT_TRUE(store.still_loading());
  fake_.script.list_items.fails(ffi(bridge::FfiError_NotUnlocked{}));
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_TRUE(store.still_loading());  // still locked: nothing to say yet
  // Any other failure ends the wait with what there is.
  fake_.script.list_items.fails(ffi(bridge::FfiError_Internal{"boom"}));
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_FALSE(store.still_loading());
}

TEST_F(FfiVaultServiceFake, DetailsAreReadInBatchesOfFiveHundredPerVault) {
  std::vector<ItemSummary> listed;
  for (int i = 0; i < 1201; ++i) listed.push_back(summary("m" + std::to_string(i), 3, "v_main"));
  listed.push_back(summary("o1", 3, "v_other"));
  fake_.script.list_items_all.answer([&] { return Future<std::vector<ItemSummary>>::ready(listed); });
  fake_.script.zero_secret_item_facts.returns(std::vector<ItemFactsDto>{});
  auto& store = start(true);
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  const auto& calls = fake_.script.zero_secret_item_facts.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(std::get<0>(calls[0]).size(), 500u);
  EXPECT_EQ(std::get<0>(calls[1]).size(), 500u);
  EXPECT_EQ(std::get<0>(calls[2]).size(), 201u);
  EXPECT_EQ(std::get<1>(calls[2]), "v_main");
  EXPECT_EQ(std::get<0>(calls[3]), std::vector<std::string>{"o1"});
  EXPECT_EQ(std::get<1>(calls[3]), "v_other");
}

TEST_F(FfiVaultServiceFake, TheBackgroundRefreshWaitsForTheFetchesTheUserAskedFor) {
  std::vector<ItemSummary> listed;
  for (int i = 0; i < 600; ++i) listed.push_back(summary("i" + std::to_string(i)));
  script_vault({});
  std::vector<Promise<std::vector<ItemFactsDto>>> batches;
  fake_.script.zero_secret_item_facts.answer([&](const std::vector<std::string>&, const std::optional<std::string>&) {
    batches.emplace_back();
    return batches.back().future();
  });
  std::vector<Promise<std::vector<ItemDetail>>> fetches;
  fake_.script.get_items.answer([&](const std::vector<std::string>&, const std::optional<std::string>&) {
    fetches.emplace_back();
    return fetches.back().future();
  });
  auto& store = start();
  listed_ = listed;
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return batches.size() == 1; }));  // the refresh's first batch
  auto fetched = store.fetch_details_in_batches({store.get("i0")}, nullptr);
  ASSERT_EQ(fetches.size(), 1u);
  batches[0].complete(std::vector<ItemFactsDto>{});
  QCoreApplication::processEvents();
  EXPECT_EQ(batches.size(), 1u);  // the refresh waits while the user's fetch runs
  fetches[0].complete(std::vector<ItemDetail>{});
  ASSERT_TRUE(result_of(fetched).has_value());
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return batches.size() == 2; }));
}

// Reuse is read from the core's digests only: equal digests are reused,
// an equal password without one (a core that sent none) is not, and the
// store holds no key of its own to hash a password with.
TEST_F(FfiVaultServiceFake, ReuseComesFromTheCoresDigestsAlone) {
  const std::string password = "correct horse battery staple";
  script_vault({summary("a"), summary("b"), summary("c"), summary("d")});
  details_["a"] = login_detail(summary("a"), password);
  details_["b"] = login_detail(summary("b"), password);
  details_["c"] = login_detail(summary("c"), "something else");
  details_["d"] = login_detail(summary("d"), password);
  details_["d"].reuse_digest.reset();
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  ASSERT_EQ(store.derived().size(), 4u);
  EXPECT_TRUE(store.is_reused(*store.get("a")));
  EXPECT_TRUE(store.is_reused(*store.get("b")));
  EXPECT_FALSE(store.is_reused(*store.get("c")));
  EXPECT_FALSE(store.is_reused(*store.get("d")));
  EXPECT_FALSE(store.derived().at("d").reuse_digest.has_value());
  EXPECT_EQ(store.derived().at("d").password_length, password.size());
  ASSERT_EQ(store.reused_with(*store.get("a")).size(), 1u);
  EXPECT_EQ(store.reused_with(*store.get("a"))[0]->id, "b");
  // A password no other item has, and one without a digest, are reused with none.
  EXPECT_TRUE(store.reused_with(*store.get("c")).empty());
  EXPECT_TRUE(store.reused_with(*store.get("d")).empty());
  // A digest of another length is none.
  details_["c"].reuse_digest = std::vector<std::uint8_t>(32, 1);
  listed_[2] = summary("c", 4);
  details_["c"].summary = listed_[2];
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  EXPECT_FALSE(store.derived().at("c").reuse_digest.has_value());
}

TEST_F(FfiVaultServiceFake, PredicatesReadTheDerivedFactsAndTheReportFlags) {
  auto trashed = summary("trashed");
  trashed.deleted_at = now_ms - 10;
  auto ignored = summary("ignored");
  ignored.watchtower_ignored = true;
  auto two_factor = summary("otp");
  two_factor.supports_two_factor = true;
  auto soon = summary("soon");
  soon.kind = "passport";
  auto later = summary("later");
  later.kind = "passport";
  script_vault({summary("seven"), summary("eight"), summary("empty"), trashed, ignored, two_factor, soon, later});
  details_["seven"] = login_detail(summary("seven"), "1234567");
  details_["eight"] = login_detail(summary("eight"), "12345678");
  details_["empty"] = login_detail(summary("empty"), "");
  details_["trashed"] = login_detail(trashed, "123");
  details_["ignored"] = login_detail(ignored, "123");
  details_["otp"] = login_detail(two_factor, "12345678");
  auto passport = [](const ItemSummary& s, std::string expires) {
    ItemDetail d;
    d.summary = s;
    d.body = bridge::ItemBodyDto_Passport{{}, {}, "P1", {}, {}, std::move(expires), {}, {}};
    return d;
  };
  details_["soon"] = passport(soon, "2025-01-01");
  details_["later"] = passport(later, "2099-01-01");
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  const auto item = [&](const char* id) { return *store.get(id); };
  EXPECT_TRUE(store.is_weak(item("seven")));
  EXPECT_FALSE(store.is_weak(item("eight")));
  EXPECT_FALSE(store.is_weak(item("empty")));
  EXPECT_FALSE(store.is_weak(item("ignored")));
  EXPECT_FALSE(store.derived().contains("trashed"));
  EXPECT_TRUE(store.has_no_two_factor(item("otp")));
  EXPECT_FALSE(store.has_no_two_factor(item("eight")));  // its host is not in the directory

  const std::int64_t expires = store.derived().at("soon").expires_at_ms.value();
  set_now(expires - 2'592'000'000);
  EXPECT_TRUE(store.is_expiring(item("soon")));  // exactly thirty days ahead
  EXPECT_FALSE(store.is_expired(item("soon")));
  set_now(expires - 2'592'000'001);
  EXPECT_FALSE(store.is_expiring(item("soon")));
  set_now(expires);
  EXPECT_TRUE(store.is_expired(item("soon")));
  EXPECT_TRUE(store.is_expiring(item("soon")));
  EXPECT_FALSE(store.is_expiring(item("later")));

  app_core::services::WatchtowerFlagSets sets;
  sets.pwned = {"eight", "trashed", "ignored"};
  store.set_watchtower_flags(sets);
  EXPECT_TRUE(store.is_pwned(item("eight")));
  EXPECT_FALSE(store.is_pwned(item("trashed")));
  EXPECT_FALSE(store.is_pwned(item("ignored")));
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_TRUE(store.get("eight")->flags.pwned);  // the flags survive a reload

  store.clear_on_lock();
  EXPECT_TRUE(store.items()->empty());
  EXPECT_FALSE(store.is_weak(apps::orbalen::services::summary_to_item(summary("seven"), {})));
}

// A bulk read of details, and each security report (the last bulk work
// of an unlock), free much memory: it is given back once the new list is
// painted, not before, when the screens still hold what was replaced.
TEST_F(FfiVaultServiceFake, BulkChangesGiveTheFreedMemoryBackOnceThePaintIsOver) {
  std::vector<ItemSummary> listed;
  for (int i = 0; i < 600; ++i) listed.push_back(summary("m" + std::to_string(i)));
  script_vault(listed);
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  EXPECT_EQ(store.memory_release_requests(), 0u);
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.memory_release_requests() > 0; }));
  EXPECT_EQ(store.memory_release_requests(), 1u);

  app_core::services::WatchtowerFlagSets sets;
  for (int i = 0; i < 600; ++i) sets.weak.insert("m" + std::to_string(i));
  store.set_watchtower_flags(sets);
  EXPECT_EQ(store.memory_release_requests(), 1u);  // not before the paint
  EXPECT_TRUE(store.get("m599")->flags.weak);
  // A second report right after: the paint's calls run in order, one for each.
  sets.weak.erase("m0");
  store.set_watchtower_flags(sets);
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.memory_release_requests() >= 3; }));
  EXPECT_EQ(store.memory_release_requests(), 3u);
  EXPECT_FALSE(store.get("m0")->flags.weak);
}

// The first list since a lock comes in two: the core's first screen of
// rows, shown while the store still counts as loading, and then the whole
// list. A first screen that comes after the whole list, or is empty, or was
// asked for before a lock, shows nothing.
TEST_F(FfiVaultServiceFake, TheFirstListSinceALockShowsTheCoresFirstScreenUntilTheWholeComes) {
  std::vector<ItemSummary> listed;
  for (int i = 0; i < 100; ++i) listed.push_back(summary("m" + std::to_string(i)));
  std::optional<Promise<std::vector<ItemSummary>>> whole;
  fake_.script.list_items.answer([&] {
    whole.emplace();
    return whole->future();
  });
  std::vector<Promise<std::vector<ItemSummary>>> screens;
  fake_.script.top_items_by_title.answer([&](std::uint32_t) {
    screens.emplace_back();
    return screens.back().future();
  });
  fake_.script.current_vault_id.returns(std::string("v1"));
  auto& store = start();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(std::get<0>(fake_.script.top_items_by_title.calls().front()), 64u);
  // The core names the first screen's vault, as the whole list is named.
  std::vector<ItemSummary> first_screen;
  for (int i = 0; i < 3; ++i) first_screen.push_back(summary("m" + std::to_string(i), 3, "v1"));
  screens.back().complete(first_screen);
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.items()->size() == 3; }));
  EXPECT_TRUE(store.still_loading());
  const auto drawn = store.get("m1");
  ASSERT_TRUE(whole.has_value());
  whole->complete(listed);
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.items()->size() == 100; }));
  EXPECT_FALSE(store.still_loading());
  EXPECT_EQ(store.get("m1"), (*store.items())[1]) << "one object an item, whichever list brought it";
  EXPECT_EQ(store.get("m1"), drawn) << "the first screen's records stay, and what was drawn of them";

  // A refresh while unlocked asks for no first screen.
  auto again = store.refresh();
  whole->complete(listed);
  ASSERT_TRUE(result_of(std::move(again)).has_value());
  EXPECT_EQ(screens.size(), 1u);

  std::vector<std::size_t> published;
  store.set_publisher([&](const app_core::models::ItemList& items) { published.push_back(items->size()); });
  // Runs once what was delivered before it has been handled.
  const auto handled = [&] {
    bool ran = false;
    store.after_paint([&] { ran = true; });
    ASSERT_TRUE(bridge::testing::process_events_until([&] { return ran; }));
  };
  for (const bool whole_first : {true, false}) {
    SCOPED_TRACE(whole_first);
    store.clear_on_lock();
    whole.reset();
    published.clear();
    auto reloaded = store.refresh();
    ASSERT_EQ(screens.size(), whole_first ? 2u : 3u);
    if (whole_first) {
      whole->complete(listed);
      ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.items()->size() == 100; }));
      screens.back().complete(std::vector<ItemSummary>(listed.begin(), listed.begin() + 3));
    } else {
      screens.back().complete(std::vector<ItemSummary>{});
      handled();
      whole->complete(listed);
    }
    ASSERT_TRUE(result_of(std::move(reloaded)).has_value());
    handled();
    EXPECT_EQ(published, (std::vector<std::size_t>{100}));
  }

  // Asked before a lock: the lock's empty list stays.
  store.clear_on_lock();
  (void)store.refresh();
  store.clear_on_lock();
  published.clear();
  screens.back().complete(std::vector<ItemSummary>(listed.begin(), listed.begin() + 3));
  handled();
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(store.items()->empty());
}

// After every change of the list the reminders look at the items of every
// vault that have one, asked of the core as such (not every vault listed):
// those the store holds are the store's own objects, not a second copy.
TEST_F(FfiVaultServiceFake, TheItemsWithRemindersShareTheObjectsTheStoreHolds) {
  std::vector<ItemSummary> listed;
  for (int i = 0; i < 600; ++i) listed.push_back(summary("m" + std::to_string(i), 3, "v1"));
  script_vault(listed);
  const std::vector<ItemSummary> with_reminders{listed[7], summary("elsewhere", 3, "v2")};
  fake_.script.vault_items_with_reminders.answer(
      [&] { return Future<std::vector<ItemSummary>>::ready(with_reminders); });
  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());

  const auto found = result_of(store.vault_items_with_reminders());
  ASSERT_TRUE(found && *found);
  ASSERT_EQ((*found)->size(), 2u);
  EXPECT_EQ((**found)[0], store.get("m7"));
  EXPECT_EQ((**found)[1]->id, "elsewhere");
  EXPECT_EQ(store.get("elsewhere"), nullptr) << "the store's own list is left as it was";
  EXPECT_TRUE(fake_.script.list_items_all.calls().empty());
}

// The look over a large new list, before any detail is read, goes a slice
// at a time with the paint and input that came meanwhile between: in one go
// it held the first rows' entrance still for a tenth of a second at 50,000
// items. A lock during the look ends it, and nothing is read.
TEST_F(FfiVaultServiceFake, TheLookOverALargeListLetsTheWindowRunBetweenItsSlices) {
  std::vector<ItemSummary> listed;
  for (int i = 0; i < 20'000; ++i) listed.push_back(summary("m" + std::to_string(i)));
  script_vault(listed);
  int turns = 0;
  QTimer ticking;
  QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
  ticking.start(0);
  for (const bool locked_during_the_look : {true, false}) {
    SCOPED_TRACE(locked_during_the_look);
    auto& store = start();
    // A list this long is made off the window's thread.
    ASSERT_TRUE(bridge::testing::process_events_until([&] { return store.items()->size() == listed.size(); }));
    turns = 0;
    if (locked_during_the_look) {
      ASSERT_TRUE(bridge::testing::process_events_until([&] { return turns >= 2; }));
      store.clear_on_lock();
      ASSERT_TRUE(result_of(store.derived_settled()).has_value());
      EXPECT_TRUE(fake_.script.zero_secret_item_facts.calls().empty());
      continue;
    }
    ASSERT_TRUE(
        bridge::testing::process_events_until([&] { return !fake_.script.zero_secret_item_facts.calls().empty(); }));
    EXPECT_GE(turns, 5);
    ASSERT_TRUE(result_of(store.derived_settled()).has_value());
    EXPECT_EQ(fake_.script.zero_secret_item_facts.calls().size(), listed.size() / 500);
  }
}

TEST_F(FfiVaultServiceFake, ADeepSearchOfBlanksAsksNothing) {
  script_vault({summary("a")});
  auto& store = start();
  const auto ids = result_of(store.search_deep_ids("   "));
  ASSERT_TRUE(ids.has_value());
  EXPECT_TRUE(ids->empty());
  EXPECT_TRUE(fake_.script.search_items_deep.calls().empty());
  fake_.script.search_items_deep.returns(std::vector<ItemSummary>{summary("a")});
  EXPECT_EQ(*result_of(store.search_deep_ids(" a ")), std::set<std::string>{"a"});
  EXPECT_EQ(std::get<0>(fake_.script.search_items_deep.calls().at(0)), "a");
}

// ---------------------------------------------------------------- history and AI views

TEST_F(FfiVaultServiceFake, AiViewsOnALockedVault) {
  script_vault({summary("a")});
  auto& store = start();
  fake_.script.list_ai_temp_grants.fails(ffi(bridge::FfiError_NotUnlocked{}));
  const auto grants = result_of(store.ai_temp_grants());
  ASSERT_TRUE(grants.has_value());
  EXPECT_TRUE(grants->empty());
  EXPECT_EQ(store.items()->size(), 1u);  // the store is kept
  EXPECT_EQ(sessions_lost_, 0);

  fake_.script.resolve_project_stage.fails(ffi(bridge::FfiError_NotUnlocked{}));
  const auto stage = result_of(store.resolve_project_stage("a", "dev"));
  ASSERT_TRUE(stage.has_value());
  EXPECT_FALSE(stage->has_value());
  EXPECT_TRUE(store.items()->empty());  // the store is emptied
  EXPECT_EQ(sessions_lost_, 1);
}

TEST_F(FfiVaultServiceFake, AnAccessLogRecordOutOfTheDateRangeEmptiesTheLog) {
  script_vault({});
  auto& store = start();
  bridge::AiAccessEntryDto good{now_ms, "claude", "a", "read", "password", "dev", "mcp", false};
  auto bad = good;
  bad.at = 8'640'000'000'000'001;
  fake_.script.ai_access_list.returns(std::vector<bridge::AiAccessEntryDto>{good});
  const auto entries = result_of(store.ai_access_log());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].via, "dev");  // the first further text
  fake_.script.ai_access_list.returns(std::vector<bridge::AiAccessEntryDto>{good, bad});
  EXPECT_TRUE(result_of(store.ai_access_log())->empty());
}

TEST_F(FfiVaultServiceFake, ATemporaryGrantShowsWhetherTheClientMaySeeTheValue) {
  script_vault({});
  auto& store = start();
  fake_.script.list_ai_temp_grants.returns(
      std::vector<bridge::AiTempGrant>{{"a", "claude", true, 0}, {"b", "cursor", false, 0}});
  const auto grants = result_of(store.ai_temp_grants());
  ASSERT_EQ(grants->size(), 2u);
  EXPECT_FALSE((*grants)[0].can_view);  // use only
  EXPECT_TRUE((*grants)[1].can_view);
}

TEST_F(FfiVaultServiceFake, HistoryReadFailuresAreLoggedAndGiveNothing) {
  script_vault({summary("a", 3, "v_main")});
  auto& store = start();
  fake_.script.list_item_history.fails(ffi(bridge::FfiError_NotUnlocked{}));
  fake_.script.get_item_history.fails(ffi(bridge::FfiError_NotFound{}));
  EXPECT_TRUE(result_of(store.list_history("a"))->empty());
  EXPECT_EQ(*result_of(store.get_history_detail("a", 9, std::nullopt)), nullptr);
  EXPECT_EQ(store.items()->size(), 1u);  // these reads do not empty the store
  EXPECT_EQ(log_lines,
            (std::vector<std::string>{"[Orbalen] FfiVaultService listHistory failed: FfiError.notUnlocked()",
                                      "[Orbalen] FfiVaultService getHistoryDetail failed: FfiError.notFound()"}));
  EXPECT_EQ(std::get<1>(fake_.script.list_item_history.calls().at(0)), "v_main");
}

}  // namespace ffi_vault_service_test
