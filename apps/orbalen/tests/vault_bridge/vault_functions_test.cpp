// The vault, generator and one-time-code functions end to end from the UI:
// the generated API and wrappers of one engine's bridge client call a core
// built from the generated table (the real dispatcher, worker pool and core
// functions), and the results arrive on the GUI thread.
//
// The test core adds a few test-only entries (core_hooks/test_core_hooks.h):
// an account written with the client-minimum key derivation before the
// first call, so that creating and unlocking stay fast, and the unlock for a
// timed AI grant, which only the approval relay would make.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app_core/time/timers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_auth_service.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "base/time.hpp"
#include "generated/apps/orbalen/bridge/api/crypto.hpp"
#include "generated/apps/orbalen/bridge/api/rekey.hpp"
#include "generated/apps/orbalen/bridge/api/totp.hpp"
#include "generated/apps/orbalen/bridge/api/vault.hpp"
#include "generated/apps/orbalen/bridge/api/vaults.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/crypto.hpp"
#include "generated/apps/orbalen/bridge/records/rekey.hpp"
#include "generated/apps/orbalen/bridge/records/totp.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/records/vaults.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace vault_functions_test {

namespace bridge = apps::orbalen::bridge;
namespace vault = bridge::api::vault;
namespace hook_names = bridge::testing::hook_names;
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
using test_core_client::hook;
using test_core_client::test_core;

// The seeded account, the vault creation and the correct unlocks share this one string, so a case
// that needs a wrong password must pass a different literal.
constexpr const char* password = "correct horse battery staple";
// The target vault of the move calls in vault_calls. No case creates a vault with this id: those
// calls are expected to fail with notUnlocked, so the target does not have to exist.
constexpr const char* second_vault = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";

// Awaits a call that has to succeed. An error is recorded with its message and then thrown,
// because an ASSERT macro cannot be used in a function that returns a value; GoogleTest catches
// the exception, so the case ends there instead of running on without a value. Calls that are
// meant to fail go through await or error_text instead.
template <class T>
T value_of(Future<T> future) {
  auto result = await(std::move(future));
  if (!result) {
    ADD_FAILURE() << result.error().message();
    throw std::runtime_error("call failed");
  }
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

bridge::ItemInput note_input(std::string title) {
  bridge::ItemInput input;
  input.title = std::move(title);
  input.body = bridge::ItemBodyDto_SecureNote{SecretString("content")};
  return input;
}

// Keeps the order of the listing, so a caller that compares ids as a set sorts them first.
std::vector<std::string> ids_of(const std::vector<bridge::ItemSummary>& summaries) {
  std::vector<std::string> ids;
  for (const auto& summary : summaries) ids.push_back(summary.id);
  return ids;
}

// Gives each case its own data folder, a connected client and a seeded account, but no vault. A
// case calls create_vault itself, which leaves the vault unlocked; the 1PUX case relies on this to
// make its first calls before there is a vault to open.
class VaultBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_application();
    // A fatal failure in SetUp makes GoogleTest skip the case body, so no case runs without a
    // loaded core; dlerror adds the loader's reason.
    ASSERT_NE(test_core(), nullptr) << dlerror();
    ASSERT_TRUE(data_.isValid());
    // Must come before the seeding below: the hook takes a password but no path, so the variable
    // is what ties the account to this case's folder.
    qputenv("ORBALEN_DATA_DIR", data_.path().toUtf8());
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    // The core's state outlives a case: start locked, over a fresh account.
    value_of(vault::lock_vault(client_));
    // The hook reports success as 0. It runs after the lock call, so the account is never replaced
    // underneath a vault that the previous case left open.
    ASSERT_EQ(hook<decltype(&orbalen_test_seed_account)>(hook_names::seed_account)(password), 0);
  }

  void TearDown() override { qunsetenv("ORBALEN_DATA_DIR"); }

  void create_vault() { value_of(vault::create_vault(client_, SecretString(password))); }

  bridge::ItemSummary create_item(const std::string& title) {
    return value_of(vault::create_item(client_, note_input(title), std::nullopt));
  }

  // Every vault function the UI calls that needs an unlocked vault, as the
  // UI calls it, each giving the textual form of its error.
  std::vector<std::pair<std::string, std::function<std::string()>>> vault_calls(const std::string& item) {
    // An empty optional names no vault, which leaves the call on the active one.
    const std::optional<std::string> active;
    // No attachment is ever stored under this id. The refusal is expected before any lookup, so an
    // error about a missing attachment would show that the lock check came too late.
    const std::string attachment = "0190a4b2-0000-7000-8000-000000000001";
    // The lambdas run after this function has returned. With [=, &c] they copy the item id, the
    // empty vault id and the attachment id, which would otherwise dangle, and refer to the client
    // only, which lives as long as the fixture.
    auto& c = client_;
    return {
        {"find_items_for_url", [=, &c] { return error_text(vault::find_items_for_url(c, "https://example.com")); }},
        {"get_item", [=, &c] { return error_text(vault::get_item(c, item, active)); }},
        {"get_items", [=, &c] { return error_text(bridge::ZelviBridgeApiImpl(c).get_items({item}, active)); }},
        {"list_items", [&c] { return error_text(vault::list_items(c)); }},
        {"list_items_all", [&c] { return error_text(vault::list_items_all(c)); }},
        {"search_items_deep", [&c] { return error_text(vault::search_items_deep(c, "note")); }},
        {"search_items_deep_all", [&c] { return error_text(vault::search_items_deep_all(c, "note")); }},
        {"vault_item_count", [&c] { return error_text(vault::vault_item_count(c, "default")); }},
        {"create_item", [=, &c] { return error_text(vault::create_item(c, note_input("new"), active)); }},
        {"update_item",
         [=, &c] { return error_text(bridge::ZelviBridgeApiImpl(c).update_item(item, 1, note_input("x"), active)); }},
        {"delete_item", [=, &c] { return error_text(vault::delete_item(c, item, active)); }},
        {"restore_item", [=, &c] { return error_text(vault::restore_item(c, item, active)); }},
        {"permanently_delete_item", [=, &c] { return error_text(vault::permanently_delete_item(c, item, active)); }},
        {"record_item_use", [=, &c] { return error_text(vault::record_item_use(c, item, active)); }},
        {"set_archived", [=, &c] { return error_text(vault::set_archived(c, item, true, 1, active)); }},
        {"set_favorite", [=, &c] { return error_text(vault::set_favorite(c, item, true, 1, active)); }},
        {"set_ai_access", [=, &c] { return error_text(vault::set_ai_access(c, item, true, true, 1, active)); }},
        {"set_watchtower_ignored",
         [=, &c] { return error_text(vault::set_watchtower_ignored(c, item, true, 1, active)); }},
        {"set_reminder", [=, &c] { return error_text(vault::set_reminder(c, item, std::nullopt, 1, active)); }},
        {"mark_reminder_done", [=, &c] { return error_text(vault::mark_reminder_done(c, item, 1, active)); }},
        {"get_vault_info", [&c] { return error_text(vault::get_vault_info(c)); }},
        {"set_master_password_hint",
         [&c] { return error_text(vault::set_master_password_hint(c, std::string("hint"))); }},
        {"setup_recovery_key", [&c] { return error_text(vault::setup_recovery_key(c)); }},
        {"add_attachment",
         [=, &c] {
           return error_text(
               vault::add_attachment(c, item, "a.txt", "text/plain", base::SecretBytes({1, 2, 3}), active));
         }},
        {"read_attachment", [=, &c] { return error_text(vault::read_attachment(c, item, attachment, active)); }},
        {"remove_attachment", [=, &c] { return error_text(vault::remove_attachment(c, item, attachment, active)); }},
        {"list_item_history", [=, &c] { return error_text(vault::list_item_history(c, item, active)); }},
        {"get_item_history", [=, &c] { return error_text(vault::get_item_history(c, item, 1, std::nullopt, active)); }},
        {"restore_item_version",
         [=, &c] { return error_text(vault::restore_item_version(c, item, 1, std::nullopt, active)); }},
        {"backfill_item_created_at", [&c] { return error_text(vault::backfill_item_created_at(c)); }},
        {"backfill_item_hosts", [&c] { return error_text(vault::backfill_item_hosts(c)); }},
        {"migrate_ai_readable_tags", [&c] { return error_text(vault::migrate_ai_readable_tags(c)); }},
        {"purge_expired_trash", [&c] { return error_text(vault::purge_expired_trash(c)); }},
        {"create_share_envelope", [=, &c] { return error_text(vault::create_share_envelope(c, item, 60)); }},
        {"import_share_envelope_to_vault",
         [this, &c] {
           // The envelope is read through this when the call runs, not when the list is built, so
           // share_before_locking has to fill it before the list is run.
           return error_text(vault::import_share_envelope_to_vault(c, envelope_.share_blob, envelope_.share_key));
         }},
        {"export_encrypted_backup",
         [this, &c] { return error_text(vault::export_encrypted_backup(c, backup_path(), SecretString("pw"))); }},
        {"import_encrypted_backup",
         [this, &c] { return error_text(vault::import_encrypted_backup(c, backup_path(), SecretString("pw"))); }},
        {"move_item", [=, &c] { return error_text(vault::move_item(c, item, active, second_vault)); }},
        {"move_all_items", [&c] { return error_text(vault::move_all_items(c, "default", second_vault)); }},
        {"resolve_project_stage",
         [=, &c] { return error_text(vault::resolve_project_stage(c, item, "production", active)); }},
    };
  }

  // Export and import name the same path inside the case's folder. Both are expected to be
  // refused, so the import does not depend on a file being there.
  std::string backup_path() const { return data_.filePath("backup.obk").toStdString(); }

  // An envelope of the item, made while the vault is open, for the import
  // that must be refused once it is not.
  void share_before_locking(const std::string& item) {
    // Works only while the vault is unlocked: create_share_envelope is itself one of the calls
    // refused after locking, and value_of would then throw.
    envelope_ = value_of(vault::create_share_envelope(client_, item, 600));
  }

  // Runs the calls one after another and names the failing one in the message. The closing check
  // makes sure that none of them opened the vault, and in the timed grant case also that the grant
  // is not reported to the UI as an unlocked vault.
  void expect_every_vault_call_refused(const std::string& item) {
    for (const auto& [name, run] : vault_calls(item)) EXPECT_EQ(run(), "FfiError.notUnlocked()") << name;
    EXPECT_FALSE(value_of(vault::is_unlocked(client_)));
  }

  // Declared before the client, so it is destroyed after it: the folder is removed only once the
  // client is gone.
  QTemporaryDir data_;
  BridgeClient client_;
  QObject client_context_;  // the view that awaits the results
  bridge::ShareEnvelopeDto envelope_;
};

TEST_F(VaultBridge, CreateThenUnlockWithAWrongPasswordIsInvalidCredentials) {
  create_vault();
  EXPECT_TRUE(value_of(vault::is_unlocked(client_)));
  value_of(vault::lock_vault(client_));
  EXPECT_FALSE(value_of(vault::is_unlocked(client_)));

  // Uses await because the error is the expected result; value_of would record a failure and
  // throw.
  auto wrong = await(vault::unlock(client_, SecretString("not the password")));
  ASSERT_FALSE(wrong.has_value());
  // The kind is asserted first because the next lines dereference ffi_error().
  ASSERT_EQ(wrong.error().kind(), CallErrorKind::Ffi);
  EXPECT_NE(wrong.error().ffi_error()->get_if<bridge::FfiError_InvalidCredentials>(), nullptr);
  EXPECT_EQ(wrong.error().message(), "FfiError.invalidCredentials()");
  EXPECT_FALSE(value_of(vault::is_unlocked(client_)));

  // The wrong attempt must not have spoiled anything: the right password still opens the same
  // vault.
  value_of(vault::unlock(client_, SecretString(password)));
  EXPECT_TRUE(value_of(vault::is_unlocked(client_)));
  EXPECT_TRUE(value_of(vault::account_exists(client_)));
}

// Lock and unlock asked in one breath (the screen locking as Enter is
// pressed) end as the last one asked, in the core and on the screen, though
// the pool's threads take the two calls together.
TEST_F(VaultBridge, ALockAndAnUnlockAskedTogetherEndAsTheLastAsked) {
  create_vault();
  // The home must not open for an unlock that a lock asked after it undoes, not even for a moment.
  int home_opened = 0;
  bridge::ZelviBridgeApiImpl api(client_);
  platform::desktop::ChannelHub hub;
  // This case never advances the test clock, so no timer of the service comes due and changes the
  // state between the calls.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers(clock);
  apps::orbalen::services::FfiAuthService auth(api, hub, timers);
  // Waits until a task has ended, whether in success or failure, since an unlock overtaken by a
  // lock may end either way. The flag is shared with the callback, so a result that comes after
  // the 20 second limit still writes to live memory. Waiting also runs the event loop, through
  // which the results arrive.
  const auto finished = [](app_core::services::AuthTask<void> task) {
    auto done = std::make_shared<bool>(false);
    task.then(nullptr, [done](app_core::services::AuthTask<void>::Result) { *done = true; });
    return QTest::qWaitFor([&] { return *done; }, 20000);
  };
  // The service's state stands for the screen, while is_unlocked asks the core; each round checks
  // both, since they could disagree.
  const auto shows_unlocked = [&] { return std::holds_alternative<app_core::services::AuthUnlocked>(auth.state()); };
  // Counts each time the service announces an unlocked state, which catches a brief opening that
  // the final state no longer shows. The counter is declared before the service, so it outlives
  // the listener that refers to it.
  auth.add_listener([&](const app_core::services::AuthState& state) {
    if (std::holds_alternative<app_core::services::AuthUnlocked>(state)) ++home_opened;
  });
  // create_vault leaves the vault open, so it is locked here to let the first round start like the
  // later ones, which follow the lock at the end of the loop.
  value_of(vault::lock_vault(client_));
  // The order in which the pool's threads run the two calls can differ from run to run, so one
  // round could pass by luck. The outcomes are counted rather than asserted, so a failure shows
  // how often it happened, such as 3 of 20.
  constexpr int rounds = 20;
  int unlocked_after_a_lock = 0;
  int locked_after_an_unlock = 0;
  for (int round = 0; round < rounds; ++round) {
    auto unlock = auth.unlock(SecretString(password));
    auto lock = auth.lock();
    // Reset only after both calls have been issued, so what counts is an unlocked state announced
    // while their results are awaited, when the lock has already been asked for.
    home_opened = 0;
    ASSERT_TRUE(finished(std::move(unlock)));
    ASSERT_TRUE(finished(std::move(lock)));
    // A round fails if the core is open, if the service shows it open, or if the service showed it
    // open even once on the way.
    if (value_of(vault::is_unlocked(client_)) || shows_unlocked() || home_opened > 0) ++unlocked_after_a_lock;

    // The opposite order: now the unlock is the last one asked, so both the core and the service
    // must end unlocked.
    auto relock = auth.lock();
    auto reopen = auth.unlock(SecretString(password));
    ASSERT_TRUE(finished(std::move(relock)));
    ASSERT_TRUE(finished(std::move(reopen)));
    if (!value_of(vault::is_unlocked(client_)) || !shows_unlocked()) ++locked_after_an_unlock;
    value_of(vault::lock_vault(client_));
  }
  EXPECT_EQ(unlocked_after_a_lock, 0) << "of " << rounds;
  EXPECT_EQ(locked_after_an_unlock, 0) << "of " << rounds;
}

TEST_F(VaultBridge, ListingsBringArchivedAndTrashedItemsForTheUiToFilter) {
  create_vault();
  const auto plain = create_item("plain");
  const auto archived = create_item("archived");
  const auto trashed = create_item("trashed");
  // Archiving takes the version the caller last saw, here the one returned on creation; deleting
  // takes none.
  value_of(vault::set_archived(client_, archived.id, true, archived.version, std::nullopt));
  value_of(vault::delete_item(client_, trashed.id, std::nullopt));

  const auto listed = value_of(vault::list_items(client_));
  auto ids = ids_of(listed);
  // Both sides are sorted because the order of the listing is not what is tested here.
  std::ranges::sort(ids);
  std::vector<std::string> expected = {plain.id, archived.id, trashed.id};
  std::ranges::sort(expected);
  EXPECT_EQ(ids, expected);
  for (const auto& summary : listed) {
    EXPECT_FALSE(summary.vault_id.has_value()) << summary.title;
    // Comparing two booleans checks both directions: the archived item must carry the date and the
    // other two must not. The next line does the same for the trashed one.
    EXPECT_EQ(summary.archived_at.has_value(), summary.id == archived.id) << summary.title;
    EXPECT_EQ(summary.deleted_at.has_value(), summary.id == trashed.id) << summary.title;
  }
  // Only the listing across all vaults says which vault an item is in; list_items above leaves
  // vault_id empty.
  for (const auto& summary : value_of(vault::list_items_all(client_)))
    EXPECT_EQ(summary.vault_id, std::optional<std::string>("default")) << summary.title;
}

TEST_F(VaultBridge, AStaleVersionIsAVersionConflictWithBothNumbers) {
  create_vault();
  const auto created = create_item("favourite");
  const auto changed = value_of(vault::set_favorite(client_, created.id, true, created.version, std::nullopt));
  ASSERT_EQ(changed.version, created.version + 1);

  // Repeats the version from before the first change. If the item was created at version 1, the
  // first change stored 2, and this call still expects 1, so the conflict must report stored 2 and
  // expected 1.
  auto stale = await(vault::set_favorite(client_, created.id, false, created.version, std::nullopt));
  ASSERT_FALSE(stale.has_value());
  ASSERT_EQ(stale.error().kind(), CallErrorKind::Ffi);
  const auto* conflict = stale.error().ffi_error()->get_if<bridge::FfiError_VersionConflict>();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->stored, changed.version);
  EXPECT_EQ(conflict->expected, created.version);
  // The refused call asked for false, so a value that is still true shows that it wrote nothing.
  EXPECT_TRUE(value_of(vault::get_item(client_, created.id, std::nullopt)).summary.favorite);
}

TEST_F(VaultBridge, ItemsWithKeptConflictCopiesComeInIdOrder) {
  create_vault();
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(create_item("item " + std::to_string(i)).id);
  // Planted newest first, so that neither creation nor planting order is the answer's.
  auto keep = hook<decltype(&orbalen_test_keep_conflict_copy)>(hook_names::keep_conflict_copy);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) ASSERT_EQ(keep("default", it->c_str(), 1), 0);

  // The UI has no method for this number; the call is made as a method would.
  const auto listed = value_of(client_.call<std::vector<std::string>>(
      93, Fallible::Yes, [](Writer& args) { args.write_presence(false); },
      [](Reader& reply) { return safecore::bridge::read_list(reply, [](Reader& in) { return in.read_text(); }); }));
  // Only the expected ids are sorted. The reply is compared as it came, so the core itself has to
  // deliver it in id order.
  std::ranges::sort(ids);
  EXPECT_EQ(listed, ids);
}

TEST_F(VaultBridge, AfterLockingEveryVaultCallIsNotUnlocked) {
  create_vault();
  const auto item = create_item("kept");
  // Has to come before the lock, since making an envelope needs the open vault.
  share_before_locking(item.id);
  value_of(vault::lock_vault(client_));
  expect_every_vault_call_refused(item.id);
  // The account functions that need no unlocked vault still answer.
  EXPECT_TRUE(value_of(vault::account_exists(client_)));
  EXPECT_TRUE(value_of(vault::any_vault_exists(client_)));
}

TEST_F(VaultBridge, UnderATimedAiGrantEveryVaultCallIsNotUnlockedUntilTheUserUnlocks) {
  create_vault();
  const auto item = create_item("kept");
  share_before_locking(item.id);
  value_of(vault::lock_vault(client_));
  // Opens the core for the grant instead of for the user. The UI's calls must be refused just as
  // if the vault were locked.
  ASSERT_EQ(hook<decltype(&orbalen_test_unlock_for_ai_grant)>(hook_names::unlock_for_ai_grant)(password, 5), 0);
  expect_every_vault_call_refused(item.id);

  value_of(vault::unlock(client_, SecretString(password)));
  EXPECT_TRUE(value_of(vault::is_unlocked(client_)));
  const auto detail = value_of(vault::get_item(client_, item.id, std::nullopt));
  // The refused calls included changes, a deletion and a permanent deletion of this very item.
  // That it can still be read, at its original version and not in the trash, shows that none of
  // them took effect.
  EXPECT_EQ(detail.summary.version, item.version);
  EXPECT_FALSE(detail.summary.deleted_at.has_value());
}

TEST_F(VaultBridge, AGeneratedPasswordAndAOneTimeCodeArriveOnTheGuiThread) {
  QThread* const gui = QCoreApplication::instance()->thread();
  // The later comparisons mean something only if the case itself runs on the GUI thread.
  ASSERT_EQ(QThread::currentThread(), gui);

  bridge::PasswordGeneratorOptions options;
  options.length = 24;
  options.lowercase = options.uppercase = options.digits = options.symbols = true;
  // Two layers: the optional says whether a result has arrived, and the result inside it whether
  // the call succeeded.
  std::optional<Future<bridge::GeneratedPassword>::Result> generated;
  QThread* generated_on = nullptr;
  bridge::api::crypto::generate_password(client_, options).then(&client_context_, [&](auto result) {
    generated_on = QThread::currentThread();
    generated.emplace(std::move(result));
  });

  std::optional<Future<bridge::TotpCode>::Result> code;
  QThread* code_on = nullptr;
  bridge::api::totp::generate_totp(client_, SecretString("JBFHX9CSUMMI2IFV")).then(&client_context_, [&](auto result) {
    code_on = QThread::currentThread();
    code.emplace(std::move(result));
  });

  // Both calls are already under way here. Waiting with qWaitFor keeps the GUI thread's event loop
  // running, which a plain blocking wait would not, so that the results can be delivered on it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return generated.has_value() && code.has_value(); }, 20000));
  EXPECT_EQ(generated_on, gui);
  EXPECT_EQ(code_on, gui);
  ASSERT_TRUE(generated->has_value()) << generated->error().message();
  EXPECT_EQ((*generated)->password.view().size(), 24U);
  ASSERT_TRUE(code->has_value()) << code->error().message();
  // The code depends on the current time, so only its form is checked: six digits, a period of 30
  // seconds and a remainder from 1 to 30.
  EXPECT_EQ((*code)->code.view().size(), 6U);
  EXPECT_TRUE(std::ranges::all_of((*code)->code.view(), [](char c) { return c >= '0' && c <= '9'; }));
  EXPECT_EQ((*code)->period, 30U);
  EXPECT_GE((*code)->remaining_seconds, 1U);
  EXPECT_LE((*code)->remaining_seconds, 30U);
}

TEST_F(VaultBridge, AnItemSharedByEnvelopeOpensAndImportsAsANewItem) {
  create_vault();
  const auto item = create_item("shared note");
  const auto envelope = value_of(vault::create_share_envelope(client_, item.id, 3600));
  EXPECT_FALSE(envelope.share_blob.empty());
  const auto opened = value_of(vault::open_share_envelope(client_, envelope.share_blob, envelope.share_key));
  // Looks only for the title in the opened text, so the case does not depend on the rest of its
  // layout.
  EXPECT_NE(opened.view().find("shared note"), std::string_view::npos);

  const auto imported =
      value_of(vault::import_share_envelope_to_vault(client_, envelope.share_blob, envelope.share_key));
  // The import must add an item under a new id and not write over the original, which is still in
  // the same vault.
  EXPECT_NE(imported, item.id);
  EXPECT_EQ(value_of(vault::get_item(client_, imported, std::nullopt)).summary.title, "shared note");

  // A last argument of 0 is refused as invalid input even though the vault is open and the item
  // exists.
  const auto refused = await(vault::create_share_envelope(client_, item.id, 0));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().ffi_error()->get_if<bridge::FfiError_InvalidInput>(), nullptr) << refused.error().message();
}

TEST_F(VaultBridge, NamedVaultsAreCreatedSelectedDeletedRestoredAndItemsMoveBetweenThem) {
  namespace vaults = bridge::api::vaults;
  create_vault();
  const auto item = create_item("moving");
  // The core issues the id first and the caller passes it to the creation, so the later calls can
  // all use this same id.
  const std::string id = value_of(vaults::new_vault_id(client_));
  const auto named = value_of(vaults::create_named_vault(client_, id, "Work"));
  EXPECT_EQ(named.name, "Work");
  const auto listed = value_of(vaults::list_vaults(client_));
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[1].id, id);

  // The move below names no source vault and so takes the active one. That has to be the default
  // vault, where the item was created.
  value_of(vaults::set_active_vault(client_, "default"));
  const auto moved = value_of(vault::move_item(client_, item.id, std::nullopt, id));
  EXPECT_EQ(value_of(vault::vault_item_count(client_, id)), 1U);
  // Reads the item by the id that the move returned, and from the target vault, instead of
  // assuming that the old id still holds.
  EXPECT_EQ(value_of(vault::get_item(client_, moved, id)).summary.title, "moving");

  EXPECT_EQ(error_text(vaults::delete_vault(client_, "default")),
            "FfiError.invalidInput(field0: default vault cannot be deleted)");
  value_of(vaults::delete_vault(client_, id));
  const auto deleted = value_of(vaults::list_deleted_vaults(client_));
  ASSERT_EQ(deleted.size(), 1U);
  EXPECT_EQ(deleted[0].name, "Work");
  // The vault was deleted with the moved item still in it, and its entry among the deleted vaults
  // keeps that count.
  EXPECT_EQ(deleted[0].item_count, 1U);
  // A deleted vault is addressed by its deleted_id, but restoring it brings back the original
  // vault id.
  EXPECT_EQ(value_of(vaults::restore_deleted_vault(client_, deleted[0].deleted_id)), id);
  // Deleted a second time so that there is something to purge. The next line fetches the
  // deleted_id again, because the one read earlier belonged to the deletion that was restored.
  value_of(vaults::delete_vault(client_, id));
  value_of(vaults::purge_deleted_vault(client_, value_of(vaults::list_deleted_vaults(client_)).at(0).deleted_id));
  EXPECT_TRUE(value_of(vaults::list_deleted_vaults(client_)).empty());
  EXPECT_EQ(value_of(vaults::current_vault_id(client_)), "default");
}

TEST_F(VaultBridge, AKeyRotationWithAWrongCurrentPasswordIsInvalidCredentials) {
  create_vault();
  const auto refused = await(bridge::api::rekey::change_master_password_and_rotate_keys(
      client_, SecretString("not the password"), SecretString("next password")));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "FfiError.invalidCredentials()");
  // Locking and then unlocking with the old password shows that the refused rotation left it in
  // force.
  value_of(vault::lock_vault(client_));
  value_of(vault::unlock(client_, SecretString(password)));
}

// A 1PUX archive made by Python's zipfile: `count` notes, the last one in
// 1Password's trash.
base::SecretBytes one_pux_archive(const QTemporaryDir& dir, int count) {
  // The count must be at least 1, because the script marks items[-1] and Python raises an error on
  // an empty list. With 3 it writes Note 0, Note 1 and Note 2, the last of them trashed.
  const QString archive = dir.filePath("import.1pux");
  const QString script = QStringLiteral(
      "import json, sys, zipfile\n"
      "n = int(sys.argv[2])\n"
      "items = [{'categoryUuid': '003', 'overview': {'title': 'Note %d' % i}} for i in range(n)]\n"
      "items[-1]['trashed'] = 'Y'\n"
      "doc = {'accounts': [{'vaults': [{'attrs': {'name': 'Personal'}, 'items': items}]}]}\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('export.data', json.dumps(doc))\n");
  QProcess python;
  // After -c, Python puts the remaining arguments in sys.argv from index 1, so the script reads
  // the archive path as argv[1] and the count as argv[2].
  python.start("python3", {"-c", script, archive, QString::number(count)});
  EXPECT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0);
  QFile file(archive);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  return base::SecretBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
}

TEST_F(VaultBridge, A1puxImportChecksEmptyInputFirstAndRepliesItsCounts) {
  // Empty input is named before the lock; real input on a locked vault is not.
  auto empty = await(vault::import_1pux_bundle(client_, base::SecretBytes{}));
  ASSERT_FALSE(empty);
  ASSERT_EQ(empty.error().kind(), CallErrorKind::Ffi);
  const auto* invalid = empty.error().ffi_error()->get_if<bridge::FfiError_InvalidInput>();
  ASSERT_NE(invalid, nullptr) << empty.error().message();
  // The message comes in the core's language, so either wording is accepted.
  EXPECT_TRUE(invalid->field0 == "1pux 文件为空" || invalid->field0 == "The .1pux file is empty") << invalid->field0;
  // Two bytes are enough to get past the check for empty input but are no complete archive, so
  // this answer also shows that the lock is checked before the content is parsed.
  EXPECT_EQ(error_text(vault::import_1pux_bundle(client_, base::SecretBytes{'P', 'K'})), "FfiError.notUnlocked()");

  create_vault();
  const bridge::ImportResultDto small = value_of(vault::import_1pux_bundle(client_, one_pux_archive(data_, 3)));
  // Of the three notes two are imported, and the trashed one is skipped with one detail entry. The
  // listing then holds exactly those two.
  EXPECT_EQ(small.imported, 2u);
  EXPECT_EQ(small.skipped, 1u);
  EXPECT_EQ(small.skip_details.size(), 1u);
  EXPECT_EQ(value_of(vault::list_items(client_)).size(), 2u);
}

}  // namespace vault_functions_test
