// The sync configuration functions from the UI: the generated wrappers of a
// bridge client call the test core (real dispatcher, worker pool and core
// functions) and the replies arrive on the GUI thread.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "base/tests/pipe_feed.hpp"
#include "generated/apps/orbalen/bridge/api/sync.hpp"
#include "generated/apps/orbalen/bridge/api/vault.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/sync.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace sync_functions_test {

namespace bridge = apps::orbalen::bridge;
using base::SecretString;
using bridge::BridgeClient;
using bridge::CallError;
using bridge::CallErrorKind;
using bridge::Fallible;
using bridge::Future;
using safecore::bridge::Reader;
using safecore::bridge::Writer;

using test_core_client::await;
using test_core_client::ensure_application;
using test_core_client::error_text;
using test_core_client::test_core;

// Drives the sync calls through a bound client and waits for each reply on the event loop. The
// fixture points the core at a fresh folder, locks it and seeds an account; each test then creates
// its own vault and, where it needs one, a sync folder beside the core's data. The core keeps its
// session between calls, so the order create, configure, sync matters. The last test also changes
// the vault's files directly, which it does only while the vault is locked.
constexpr const char* password = "correct horse battery staple";

class SyncBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_application();
    ASSERT_NE(test_core(), nullptr) << dlerror();
    ASSERT_TRUE(data_.isValid());
    // Comes before the first core call, so the account and the vault land in this test's folder.
    qputenv("ORBALEN_DATA_DIR", data_.path().toUtf8());
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    // The core stays loaded between tests, so a session from an earlier one has to end before the
    // account is seeded.
    ASSERT_TRUE(await(bridge::api::vault::lock_vault(client_)).has_value());
    const auto seed = reinterpret_cast<decltype(&orbalen_test_seed_account)>(
        dlsym(test_core(), bridge::testing::hook_names::seed_account));
    ASSERT_EQ(seed(password), 0);
  }
  void TearDown() override {
    // An EXPECT, not an ASSERT: a failure here must not return before the variable is unset.
    EXPECT_TRUE(await(bridge::api::vault::lock_vault(client_)).has_value());
    qunsetenv("ORBALEN_DATA_DIR");
  }

  // Function 34 has no UI wrapper: the call as the generated API would make it.
  Future<std::optional<std::string>> current_provider() {
    // The request carries one absent optional value. The reply is a presence flag, followed by the
    // text only when the flag is true, so the reader must not go on to read text after a false.
    return client_.call<std::optional<std::string>>(
        34, Fallible::Yes, [](Writer& w) { w.write_presence(false); },
        [](Reader& r) -> std::optional<std::string> {
          if (!r.read_bool()) return std::nullopt;
          return r.read_text();
        });
  }

  // Declared before the client, so the folder is removed only after the client is gone.
  QTemporaryDir data_;
  BridgeClient client_;
};

TEST_F(SyncBridge, ConfiguringALocalFolderNamesTheProviderUntilSyncIsTurnedOff) {
  // Blanks alone count as an empty path. No vault has been created yet, so this answer does not
  // depend on an open one.
  EXPECT_EQ(error_text(bridge::api::sync::configure_local_sync(client_, "  ", std::nullopt)),
            "FfiError.invalidInput(field0: folder_path is empty)");

  ASSERT_TRUE(await(bridge::api::vault::create_vault(client_, SecretString(password))).has_value());
  // Neither "Synced" nor the folder in it exists yet; the check below shows that configuring
  // creates the whole path.
  const std::string folder = data_.filePath("Synced/Orbalen").toStdString();
  auto configured = await(bridge::api::sync::configure_local_sync(client_, folder, std::nullopt));
  ASSERT_TRUE(configured.has_value()) << configured.error().message();
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());

  auto provider = await(current_provider());
  ASSERT_TRUE(provider.has_value()) << provider.error().message();
  EXPECT_EQ(*provider, std::optional<std::string>("local_folder"));

  ASSERT_TRUE(await(bridge::api::sync::disable_sync(client_)).has_value());
  // After the sync is turned off the call still succeeds, but with no provider: absence is a value
  // here, not an error.
  provider = await(current_provider());
  ASSERT_TRUE(provider.has_value());
  EXPECT_EQ(*provider, std::nullopt);
  // The configuration file itself is gone, so nothing of it is left for a later start to pick up.
  EXPECT_FALSE(QFileInfo::exists(data_.filePath("orbalen/default/sync.config.json")));
}

TEST_F(SyncBridge, SyncNowRepliesASyncLogAndTheStatusShowsIt) {
  ASSERT_TRUE(await(bridge::api::vault::create_vault(client_, SecretString(password))).has_value());
  const auto before = await(bridge::api::sync::sync_progress(client_));
  ASSERT_TRUE(before.has_value());
  // Zero of zero is the resting state, before the first round as well as after the last.
  EXPECT_EQ(before->done, 0u);
  EXPECT_EQ(before->total, 0u);

  bridge::ItemInput note;
  note.title = "Note";
  note.body = bridge::ItemBodyDto_SecureNote{SecretString("content")};
  ASSERT_TRUE(await(bridge::api::vault::create_item(client_, note, std::nullopt)).has_value());
  const std::string folder = data_.filePath("Synced/Orbalen").toStdString();
  ASSERT_TRUE(await(bridge::api::sync::configure_local_sync(client_, folder, std::nullopt)).has_value());

  auto first = await(bridge::api::sync::sync_now(client_));
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // One note was created, so one upload is expected.
  EXPECT_EQ(first->uploaded, 1u);
  EXPECT_FALSE(first->no_changes);
  EXPECT_TRUE(first->conflicts.empty());
  EXPECT_GT(first->finished_at, 0);

  // 188 with an empty list, and with decisions that name no real item or no real choice.
  auto empty = await(bridge::api::sync::sync_now_with_decisions(client_, {}));
  // The round before has already uploaded the note and nothing was edited since, so this round
  // runs through and reports no changes.
  ASSERT_TRUE(empty.has_value()) << empty.error().message();
  EXPECT_TRUE(empty->no_changes);
  auto ignored = await(bridge::api::sync::sync_now_with_decisions(
      client_, {{"not-a-uuid", "local"}, {"0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b", "mine"}}));
  ASSERT_TRUE(ignored.has_value()) << ignored.error().message();
  EXPECT_TRUE(ignored->no_changes);

  auto status = await(bridge::api::sync::get_sync_status(client_));
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_TRUE(status->enabled);
  EXPECT_EQ(status->provider, std::optional<std::string>("local_folder"));
  EXPECT_EQ(status->device_id.size(), 36u);
  EXPECT_TRUE(status->last_success_at.has_value());
  EXPECT_FALSE(status->last_error.has_value());

  const auto after = await(bridge::api::sync::sync_progress(client_));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->done, 0u);
  EXPECT_EQ(after->total, 0u);
}

TEST_F(SyncBridge, SyncNowWithoutAConfigurationIsInvalidInput) {
  ASSERT_TRUE(await(bridge::api::vault::create_vault(client_, SecretString(password))).has_value());
  EXPECT_EQ(error_text(bridge::api::sync::sync_now(client_)), "FfiError.invalidInput(field0: sync not configured)");
  // Asking for the status is no error without a configuration; it just says that sync is not
  // enabled.
  auto status = await(bridge::api::sync::get_sync_status(client_));
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->enabled);
}

// Writes `bytes` into the named pipe once a reader has it open; false when
// none came within a minute (the bound only keeps a broken round from
// hanging the test).
bool feed_pipe(const std::filesystem::path& pipe, const std::string& bytes) {
  // A steady clock, so a change of the system time neither shortens nor stretches the minute.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  return base::testing::feed_pipe(pipe, bytes, [&] { return std::chrono::steady_clock::now() >= give_up; });
}

// Returns the first .blob file whose direct parent is named "items", or an empty path when there
// is none. The iteration order is unspecified, so which item it names can differ from run to run;
// callers may rely only on its being one of them.
std::filesystem::path any_item_blob(const std::filesystem::path& remote) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(remote))
    if (entry.path().extension() == ".blob" && entry.path().parent_path().filename() == "items") return entry.path();
  return {};
}

// The vault goes back to its copy from before its items were synced, so the
// next round downloads them; one item's file on the remote folder is a named
// pipe that holds the round until the test writes the file's bytes, and the
// progress is read meanwhile.
TEST_F(SyncBridge, TheProgressMovesDuringARound) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(await(bridge::api::vault::create_vault(client_, SecretString(password))).has_value());
  const fs::path vault = data_.filePath("orbalen/default").toStdString();
  const fs::path earlier = data_.filePath("earlier").toStdString();
  // Taken after the vault is created but before any note or sync configuration, so this copy knows
  // of neither.
  fs::copy(vault, earlier, fs::copy_options::recursive);
  for (int n = 0; n < 4; ++n) {
    bridge::ItemInput note;
    note.title = "Note " + std::to_string(n);
    note.body = bridge::ItemBodyDto_SecureNote{SecretString("content")};
    ASSERT_TRUE(await(bridge::api::vault::create_item(client_, note, std::nullopt)).has_value());
  }
  const std::string folder = data_.filePath("Synced/Orbalen").toStdString();
  ASSERT_TRUE(await(bridge::api::sync::configure_local_sync(client_, folder, std::nullopt)).has_value());
  // All four notes must be on the remote folder, or the later round would have fewer than four to
  // download.
  ASSERT_EQ(await(bridge::api::sync::sync_now(client_)).value().uploaded, 4u);

  // Locked before its files are swapped, so no session is open on the folder that is removed; the
  // unlock afterwards reads the restored files.
  ASSERT_TRUE(await(bridge::api::vault::lock_vault(client_)).has_value());
  fs::remove_all(vault);
  fs::rename(earlier, vault);
  ASSERT_TRUE(await(bridge::api::vault::unlock(client_, SecretString(password))).has_value());
  // Needed a second time because the restored copy dates from before the first configuration.
  ASSERT_TRUE(await(bridge::api::sync::configure_local_sync(client_, folder, std::nullopt)).has_value());
  const fs::path held = any_item_blob(folder);
  ASSERT_FALSE(held.empty());
  // Read before the file is removed, since these bytes are what the test later feeds through the
  // pipe. A file that cannot be opened gives an empty string.
  const std::string bytes = [&] {
    QFile file(QString::fromStdString(held.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }();
  ASSERT_TRUE(fs::remove(held));
  // The pipe takes the same path as the removed file. Opening a named pipe for reading blocks
  // until a writer opens it, which is what stops the round at this item.
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);

  using LogResult = Future<bridge::SyncLogDto>::Result;
  // Shared with the callback, because a failing assertion below can leave the test while the round
  // is still running.
  auto round = std::make_shared<std::optional<LogResult>>();
  bridge::api::sync::sync_now(client_).then(nullptr, [round](LogResult log) { round->emplace(std::move(log)); });
  std::optional<bridge::SyncProgressDto> during;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Asks again while the total is 0, since the round may not have counted its items yet. It also
  // stops when the round ends early or after a minute, so a round that is never held fails the
  // checks below instead of looping on.
  while ((!during || during->total == 0) && !round->has_value() && std::chrono::steady_clock::now() < give_up) {
    auto progress = await(bridge::api::sync::sync_progress(client_));
    ASSERT_TRUE(progress.has_value());
    during = *progress;
  }
  ASSERT_TRUE(during);
  EXPECT_EQ(during->total, 4u);
  // The item behind the pipe cannot be finished before its bytes are written, so at most three of
  // the four are done here.
  EXPECT_LT(during->done, 4u);
  // Must come after the progress checks: once the bytes are through, the round can run to its end
  // and the counts change.
  EXPECT_TRUE(feed_pipe(held, bytes));
  ASSERT_TRUE(QTest::qWaitFor([&] { return round->has_value(); }, 60000));
  ASSERT_TRUE(round->value().has_value()) << round->value().error().message();
  // Four includes the held item, so content that came through the pipe counts like that of a
  // regular file.
  EXPECT_EQ(round->value()->downloaded, 4u);
  const auto after = await(bridge::api::sync::sync_progress(client_));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->done, 0u);
  EXPECT_EQ(after->total, 0u);
}

}  // namespace sync_functions_test
