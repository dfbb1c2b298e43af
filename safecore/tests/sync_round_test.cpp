// Sync rounds through the core: the edge cases of one round, then two
// computers of one account syncing one vault through a local folder and
// through `rclone serve webdav`, with sync_now's health record and status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/tests/pipe_feed.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "sync_core/health.hpp"
#include "sync_core/local_folder_store.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_round_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using safecore::FfiError;
using sync_device_support::Device;
using sync_device_support::password_of;
using sync_device_support::username_of;

std::string describe(const safecore::CoreFailure& failure) { return failure.describe(); }

// ---- The decision list

struct DecisionCase {
  const char* name;
  sync::ConflictDecisions decisions;
  std::map<std::string, bool> expected;  // id text -> remote wins
};

constexpr const char* id_a = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b";
constexpr const char* id_b = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5c";

TEST(SyncDecisions, OnlyExactWordsForRealIdsCountAndTheLastOneWins) {
  const std::vector<DecisionCase> cases = {
      {"empty", {}, {}},
      {"both words", {{id_a, "remote"}, {id_b, "local"}}, {{id_a, true}, {id_b, false}}},
      {"bad id", {{"not-a-uuid", "remote"}, {"", "local"}}, {}},
      {"letter case", {{id_a, "Remote"}, {id_b, "LOCAL"}}, {}},
      {"spaces", {{id_a, " remote"}, {id_b, "local "}}, {}},
      {"other word", {{id_a, "theirs"}}, {}},
      {"last wins", {{id_a, "remote"}, {id_a, "local"}}, {{id_a, false}}},
      {"bad after good keeps good", {{id_a, "remote"}, {id_a, "both"}}, {{id_a, true}}},
  };
  for (const auto& c : cases) {
    std::map<std::string, bool> got;
    for (const auto& [id, remote] : sync::parse_decisions(c.decisions)) got[id.to_string()] = remote;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// ---- One computer

class SyncRound : public ::testing::Test {
 protected:
  SyncRound() { account_env.emplace("ORBALEN_DATA_DIR", ""); }

  void configure_local(Device& device, const fs::path& folder) {
    auto configured = sync::configure_local_folder(device.state(), folder.string(), {});
    ASSERT_TRUE(configured) << describe(configured.error());
  }
  safecore::CoreResult<sync_core::engine::SyncReport> round(Device& device, sync::ConflictDecisions decisions = {},
                                                            bool retry = true) {
    return sync::run_vault_sync(device.state(), std::nullopt, decisions, retry);
  }
  safecore::CoreResult<safecore::api::sync::SyncLogDto> sync_now(Device& device,
                                                                 sync::ConflictDecisions decisions = {}) {
    return sync::sync_now_with_decisions(device.state(), std::nullopt, decisions);
  }
  std::string manifest_bytes(Device& device) {
    return safecore::test::read_text(device.vault() / vault_core::manifest_file_name);
  }

  std::optional<safecore::test::ScopedEnv> account_env;
  safecore::test::TestAccount account = safecore::test::shared_account();
  base::testing::TempDir remote{"orbalen-sync-remote"};
  fs::path folder() const { return remote.path() / "Orbalen"; }
};

TEST_F(SyncRound, WithoutAConfigurationNothingIsReadOrWritten) {
  Device a(account);
  a.lock();  // no session is asked for before the configuration
  auto outcome = round(a);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(*outcome.error().ffi_error(), FfiError(FfiError::InvalidInput{"sync not configured"}));
  auto logged = sync_now(a);
  ASSERT_FALSE(logged);
  EXPECT_FALSE(fs::exists(a.vault() / "sync.health.json"));
}

TEST_F(SyncRound, ALockedVaultContactsNoStoreAndKeepsItsHealthRecord) {
  Device a(account);
  configure_local(a, folder());
  ASSERT_TRUE(sync_now(a));
  const std::string health = safecore::test::read_text(a.vault() / "sync.health.json");
  fs::remove_all(folder());  // a store contacted now would answer Unavailable
  a.lock();
  auto outcome = sync_now(a);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(*outcome.error().ffi_error(), FfiError(FfiError::NotUnlocked{}));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(safecore::test::read_text(a.vault() / "sync.health.json"), health);
}

TEST_F(SyncRound, AnEmptyRoundDoesNotRebuildTheManifest) {
  Device a(account);
  configure_local(a, folder());
  a.create("Mail");
  ASSERT_TRUE(round(a));
  const std::string before = manifest_bytes(a);
  auto again = round(a);
  ASSERT_TRUE(again) << describe(again.error());
  EXPECT_EQ(again->items_uploaded + again->items_downloaded, 0u);
  EXPECT_EQ(manifest_bytes(a), before);
}

TEST_F(SyncRound, AReplacedBaseCopyIsNotMerged) {
  Device a(account);
  const std::string id = a.create("Mail");
  const auto uuid = base::parse_uuid(id).value();
  const fs::path base = vault_core::sync_base_item_path(a.vault(), uuid);
  fs::create_directories(base.parent_path());
  safecore::test::write_text(base, "replaced since the round");
  safecore::test::LogCapture log;
  const std::vector<sync_core::engine::MergeCandidate> candidates = {{{}, uuid, 1}};
  EXPECT_EQ(sync::auto_merge_conflicts(a.state(), "default", a.vault(), candidates), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SyncRound, AnEngineErrorIsReturnedAfterTheVaultIsReconciled) {
  Device a(account);
  configure_local(a, folder());
  const std::string id = a.create("Mail");
  // A round cut short left an item file without its signature.
  const fs::path signature = vault_core::item_sig_path(a.vault(), base::parse_uuid(id).value());
  ASSERT_TRUE(fs::remove(signature));
  fs::remove_all(folder());
  auto outcome = round(a);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().ffi_error()->get_if<FfiError::Unavailable>()) << describe(outcome.error());
  EXPECT_TRUE(fs::exists(signature));
  EXPECT_EQ(a.item(id).title.view(), "Mail");
}

// Its storage holds the other members' accounts, and its keys come from the
// member list: no account key set goes up, none is checked or taken.
TEST_F(SyncRound, ASharedVaultSyncsWithoutTheAccountKeySet) {
  Device a(account);
  configure_local(a, folder());
  safecore::test::write_text(a.vault() / "shared_vault.json", "{}");
  a.create("Mail");
  auto outcome = round(a);
  ASSERT_TRUE(outcome) << describe(outcome.error());
  EXPECT_EQ(outcome->items_uploaded, 1u);
  EXPECT_FALSE(fs::exists(folder() / a.vault_uuid().to_string() / "keyset.bundle"));
  EXPECT_TRUE(fs::exists(folder() / a.vault_uuid().to_string()));
}

TEST_F(SyncRound, TheStatusShowsBothColumns) {
  Device a(account);
  safecore::test::write_text(a.vault() / "sync.health.json", R"({"last_attempt_at":5,"pending_conflicts":3})");
  auto unconfigured = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(unconfigured) << describe(unconfigured.error());
  EXPECT_FALSE(unconfigured->enabled);
  EXPECT_EQ(unconfigured->device_id.size(), 36u);
  EXPECT_EQ(unconfigured->provider, std::nullopt);
  EXPECT_EQ(unconfigured->last_attempt_at, std::nullopt);
  EXPECT_EQ(unconfigured->pending_conflicts, 0u);

  configure_local(a, folder());
  fs::remove_all(folder());
  ASSERT_FALSE(sync_now(a));
  auto failed = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->enabled);
  EXPECT_EQ(failed->provider, std::optional<std::string>("local_folder"));
  EXPECT_EQ(failed->folder_path, std::optional<std::string>(folder().string()));
  EXPECT_EQ(failed->device_id, unconfigured->device_id);
  EXPECT_EQ(failed->last_success_at, std::nullopt);
  EXPECT_TRUE(failed->last_attempt_at);
  ASSERT_TRUE(failed->last_error);
  EXPECT_TRUE(failed->last_error->starts_with("backend unavailable: ")) << *failed->last_error;

  fs::create_directories(folder());
  a.create("Mail");
  a.clock().advance(std::chrono::seconds(5));
  auto synced = sync_now(a);
  ASSERT_TRUE(synced) << describe(synced.error());
  EXPECT_EQ(synced->uploaded, 1u);
  EXPECT_FALSE(synced->no_changes);
  auto succeeded = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(succeeded);
  EXPECT_EQ(succeeded->last_success_at, std::optional<std::int64_t>(a.clock().unix_ms()));
  EXPECT_EQ(succeeded->last_error, std::nullopt);
  EXPECT_EQ(succeeded->pending_conflicts, 0u);
}

// ---- Two computers

enum class Remote { local_folder, rclone };

class TwoComputers : public SyncRound, public ::testing::WithParamInterface<Remote> {
 protected:
  void SetUp() override {
    if (GetParam() == Remote::rclone) {
      dav.emplace(dav_servers::DavKind::rclone, remote.path());
      if (const auto missing = dav->missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
      ASSERT_TRUE(dav->running()) << dav->log();
    }
    configure(a);
    configure(b);
  }
  void configure(Device& device) {
    if (GetParam() == Remote::local_folder) return configure_local(device, folder());
    auto configured = sync::configure_webdav(device.state(),
                                             {dav->origin() + "/vaults", std::string(dav_servers::user),
                                              base::SecretString(std::string(dav_servers::password)), std::nullopt},
                                             {});
    ASSERT_TRUE(configured) << describe(configured.error());
  }
  sync::SyncLogDto synced(Device& device, sync::ConflictDecisions decisions = {}) {
    auto log = sync_now(device, std::move(decisions));
    EXPECT_TRUE(log) << describe(log.error());
    return log ? *log : sync::SyncLogDto{};
  }

  std::optional<dav_servers::DavServer> dav;
  Device a{account};
  Device b{a, account};
};

TEST_P(TwoComputers, EditsTravelBothWays) {
  const std::string mail = a.create("Mail");
  EXPECT_EQ(synced(a).uploaded, 1u);
  EXPECT_EQ(synced(b).downloaded, 1u);
  EXPECT_EQ(b.item(mail).title.view(), "Mail");

  b.edit(mail, [](auto& p) { p.title = base::SecretString("Mail at work"); });
  const std::string bank = b.create("Bank");
  EXPECT_EQ(synced(b).uploaded, 2u);
  const auto back = synced(a);
  EXPECT_EQ(back.downloaded, 2u);
  EXPECT_EQ(a.item(mail).title.view(), "Mail at work");
  EXPECT_EQ(a.item(bank).title.view(), "Bank");
  EXPECT_TRUE(synced(a).no_changes);
  EXPECT_TRUE(synced(b).no_changes);
}

TEST_P(TwoComputers, EditsOfDifferentFieldsAreMergedAndUploadedInTheSameCall) {
  const std::string mail = a.create("Mail", "anna", "pw");
  synced(a);
  synced(b);
  a.edit(mail, [](auto& p) { std::get<vault_core::LoginBody>(p.body.value).username = base::SecretString("anna2"); });
  synced(a);
  b.edit(mail, [](auto& p) { std::get<vault_core::LoginBody>(p.body.value).password = base::SecretString("pw2"); });
  const auto merged = synced(b);
  EXPECT_TRUE(merged.conflicts.empty());
  EXPECT_EQ(username_of(b.item(mail)), "anna2");
  EXPECT_EQ(password_of(b.item(mail)), "pw2");
  // The second round of the same call uploaded the merged item.
  EXPECT_GE(merged.uploaded, 1u);
  synced(a);
  EXPECT_EQ(username_of(a.item(mail)), "anna2");
  EXPECT_EQ(password_of(a.item(mail)), "pw2");
}

TEST_P(TwoComputers, TheUsersLocalAnswerBeatsTheNewerRemoteEdit) {
  const std::string mail = a.create("Mail");
  synced(a);
  synced(b);
  b.edit(mail, [](auto& p) { p.title = base::SecretString("B's title"); });
  a.clock().advance(std::chrono::seconds(30));
  a.edit(mail, [](auto& p) { p.title = base::SecretString("A's newer title"); });
  synced(a);
  synced(b, {{mail, "local"}});
  EXPECT_EQ(b.item(mail).title.view(), "B's title");
  synced(a);
  EXPECT_EQ(a.item(mail).title.view(), "B's title");
}

TEST_P(TwoComputers, WithoutAnAnswerTheNewerEditWins) {
  const std::string mail = a.create("Mail");
  synced(a);
  synced(b);
  b.edit(mail, [](auto& p) { p.title = base::SecretString("B's title"); });
  a.clock().advance(std::chrono::seconds(30));
  a.edit(mail, [](auto& p) { p.title = base::SecretString("A's newer title"); });
  synced(a);
  synced(b, {{mail, "Local"}, {"no-uuid", "local"}});
  EXPECT_EQ(b.item(mail).title.view(), "A's newer title");
}

TEST_P(TwoComputers, TwoSyncsOfOneVaultAtOnceBothSucceed) {
  for (int i = 0; i < 5; ++i) a.create("Item " + std::to_string(i));
  a.use();
  std::atomic<int> failures = 0;
  auto run = [&] {
    if (!sync::sync_now_with_decisions(a.state(), std::string("default"), {})) ++failures;
  };
  std::thread first(run), second(run);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(synced(a).no_changes);
  synced(b);
  EXPECT_EQ(b.item_count(), 5u);
}

// Two items merged field by field after the round kept B's versions: with
// the retry on, the same call's second round uploads the merged ones; with
// it off, they wait for the next round.
TEST_P(TwoComputers, MergedItemsGoUpInOneSecondRoundOnlyWhenAsked) {
  const std::string mail = a.create("Mail", "anna", "pw");
  const std::string bank = a.create("Bank", "saver", "pin");
  synced(a);
  synced(b);
  const auto edit_both = [&](const std::string& value) {
    for (const auto& id : {mail, bank})
      a.edit(id, [&](auto& p) { std::get<vault_core::LoginBody>(p.body.value).username = base::SecretString(value); });
    synced(a);
    for (const auto& id : {mail, bank})
      b.edit(id, [&](auto& p) { std::get<vault_core::LoginBody>(p.body.value).password = base::SecretString(value); });
  };
  edit_both("first");
  auto retried = round(b, {}, true);
  ASSERT_TRUE(retried) << describe(retried.error());
  EXPECT_EQ(retried->items_uploaded, 2u + 2u);
  EXPECT_TRUE(retried->warnings.empty());
  EXPECT_TRUE(synced(b).no_changes);

  synced(a);
  edit_both("second");
  auto once = round(b, {}, false);
  ASSERT_TRUE(once) << describe(once.error());
  EXPECT_EQ(once->items_uploaded, 2u);
  EXPECT_EQ(username_of(b.item(mail)), "second");
  EXPECT_EQ(synced(b).uploaded, 2u);
  synced(a);
  EXPECT_EQ(username_of(a.item(bank)), "second");
  EXPECT_EQ(password_of(a.item(bank)), "second");
}

INSTANTIATE_TEST_SUITE_P(Local, TwoComputers, ::testing::Values(Remote::local_folder));
INSTANTIATE_TEST_SUITE_P(Real, TwoComputers, ::testing::Values(Remote::rclone));

// ---- The AI access log

void log_access(Device& device, std::string client) {
  vault_core::AiAccessEntry entry;
  entry.at = device.clock().unix_ms();
  entry.client = std::move(client);
  entry.item_id = base::parse_uuid(id_a).value();
  entry.action = "get";
  ASSERT_TRUE(vault_core::ai_access_log::append(device.vault(), device.keys(), entry, entry.at));
}

std::vector<std::string> clients(Device& device) {
  std::vector<std::string> names;
  for (const auto& entry : vault_core::ai_access_log::read(device.vault(), device.keys()).entries)
    names.push_back(entry.client);
  return names;
}

TEST_F(SyncRound, TheAiAccessLogIsMergedBothWaysAndAForeignRemoteLogIsLeftAlone) {
  Device a(account);
  Device b(a, account);
  configure_local(a, folder());
  configure_local(b, folder());
  log_access(a, "claude");
  ASSERT_TRUE(sync_now(a));
  b.clock().advance(std::chrono::seconds(10));
  log_access(b, "codex");
  ASSERT_TRUE(sync_now(b));
  EXPECT_EQ(clients(b), (std::vector<std::string>{"claude", "codex"}));
  ASSERT_TRUE(sync_now(a));
  EXPECT_EQ(clients(a), (std::vector<std::string>{"claude", "codex"}));

  const fs::path remote_log = folder() / a.vault_uuid().to_string() / "ai_access.enc";
  safecore::test::write_text(remote_log, "not a log this computer can open");
  a.clock().advance(std::chrono::seconds(10));
  log_access(a, "gemini");
  safecore::test::LogCapture log;
  ASSERT_TRUE(sync_now(a));
  EXPECT_EQ(safecore::test::read_text(remote_log), "not a log this computer can open");
  EXPECT_EQ(clients(a), (std::vector<std::string>{"claude", "codex", "gemini"}));
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Orbalen] ai access remote log does not open; left as it is"),
            lines.end());
}

// ---- Progress

// The download of one item is held back by a named pipe in the place of its
// file on the remote folder: the round waits on it until the test writes the
// file's bytes, so the progress is read while the round is surely running.
TEST_F(SyncRound, TheProgressMovesDuringARoundAndReadsNoneOfNoneOutsideOne) {
  Device a(account);
  Device b(a, account);
  configure_local(a, folder());
  configure_local(b, folder());
  for (int i = 0; i < 4; ++i) a.create("Item " + std::to_string(i));
  ASSERT_TRUE(sync_now(a));
  EXPECT_EQ(sync::sync_progress(), (sync::SyncProgressDto{0, 0}));

  fs::path held;
  for (const auto& entry : fs::directory_iterator(folder() / a.vault_uuid().to_string() / "items"))
    if (entry.path().extension() == ".blob") held = entry.path();
  ASSERT_FALSE(held.empty());
  const std::string bytes = safecore::test::read_text(held);
  ASSERT_TRUE(fs::remove(held));
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);

  std::optional<safecore::CoreResult<sync::SyncLogDto>> outcome;
  std::atomic<bool> finished = false;
  b.use();
  std::thread running([&] {
    outcome.emplace(sync::sync_now_with_decisions(b.state(), std::nullopt, {}));
    finished = true;
  });
  sync::SyncProgressDto during = sync::sync_progress();
  // The bound only keeps a broken round from hanging the test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (during.total == 0 && !finished.load() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    during = sync::sync_progress();
  }
  EXPECT_EQ(during.total, 4u);
  EXPECT_LT(during.done, 4u);
  EXPECT_TRUE(base::testing::feed_pipe(held, bytes, [&] { return finished.load(); }));
  running.join();
  ASSERT_TRUE(*outcome) << describe(outcome->error());
  EXPECT_EQ((*outcome)->downloaded, 4u);
  EXPECT_EQ(sync::sync_progress(), (sync::SyncProgressDto{0, 0}));
  EXPECT_EQ(b.item_count(), 4u);
}

TEST(SyncLog, ARoundThatSkippedAttachmentsIsNotShownAsNoChanges) {
  sync_core::engine::SyncReport report;
  EXPECT_TRUE(sync::sync_log_of(report).no_changes);
  report.attachments_not_synced = 1;
  report.warnings.push_back("attachments: upload x failed");
  const auto log = sync::sync_log_of(report);
  EXPECT_FALSE(log.no_changes);
  EXPECT_EQ(log.warnings.size(), 1u);
}

}  // namespace sync_round_test
