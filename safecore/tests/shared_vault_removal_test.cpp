// Removing a member from a shared vault between three people over a shared
// local folder: the new key reaches the members who stay, each rebuilds once
// and keeps its own changes, the removed member's copy goes, and every
// refusal or early failure leaves all of it as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "base/encoding.hpp"
#include "base/io_fault.hpp"
#include "crypto_core/key_check.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/refresh.hpp"
#include "safecore/api/shared_vault/removal.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/files.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/shared_vault_users.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace shared_vault_removal_test {

namespace fs = std::filesystem;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;
using shared_vault_users::invalid_text;
using shared_vault_users::path_exists;
using shared_vault_users::removal_titles;
using shared_vault_users::User;

std::string file_text(const fs::path& path) { return safecore::read_file(path).value_or("<missing>"); }

// Every file below the folder, relative to it.
std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) out.insert(it->path().lexically_relative(folder).string());
  return out;
}

bool has_rebuild_folder(const fs::path& data) {
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".sv-new.") != std::string::npos || name.find(".sv-old.") != std::string::npos) return true;
  }
  return false;
}

// Ann owns "Family"; Bob and Carl have joined it; all three have synced.
class SharedVaultRemoval : public ::testing::Test {
 protected:
  SharedVaultRemoval() {
    env.emplace("ORBALEN_DATA_DIR", "");
    for (User* user : {&b, &c, &a}) user->share_on(storage());
    const auto created = a.create("Family");
    shared_id = created.shared_vault_id;
    vaults[&a] = created.local_vault_id.value_or("");
    a.add_item(vaults[&a], "Router");
    a.sync(vaults[&a]);
    for (User* user : {&b, &c}) {
      EXPECT_TRUE(a.add(shared_id, a.fetch(user->id)));
      user->invites();
      auto joined = user->join(shared_id);
      EXPECT_TRUE(joined) << joined.error().describe();
      if (joined) vaults[user] = joined->local_vault_id.value_or("");
    }
  }

  fs::path storage() const { return dir.path() / "shared"; }
  base::Uuid uuid() const { return base::parse_uuid(shared_id).value(); }
  fs::path folder(User& user) { return user.device.vault(vaults[&user]); }
  std::string key_check(User& user) { return api::read_marker(folder(user))->key_check; }
  safecore::CoreResult<void> remove(User& by, const std::string& who, std::string_view pw = password) {
    return api::remove_shared_member(by.state(), pw, shared_id, who);
  }
  safecore::CoreResult<sync_core::engine::SyncReport> refresh(User& user) {
    return api::refresh_memberships(user.state(), vaults[&user], {});
  }
  // What a refusal must leave alone.
  struct Snapshot {
    std::string list, marker;
    std::set<std::string> remote;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot snapshot() {
    return {file_text(storage() / shared_id / "members.json"), file_text(folder(a) / "shared_vault.json"),
            files_under(storage())};
  }

  static constexpr std::string_view password = shared_vault_users::password;
  std::optional<safecore::test::ScopedEnv> env;
  safecore::test::TempDir dir;
  safecore::test::TestAccount account_a = safecore::test::member_account(0);
  safecore::test::TestAccount account_b = safecore::test::member_account(1);
  safecore::test::TestAccount account_c = safecore::test::member_account(2);
  User a{"ann@example.com", account_a};
  User b{"bob@example.com", account_b};
  User c{"carl@example.com", account_c};
  std::map<User*, std::string> vaults;
  std::string shared_id;
};

TEST_F(SharedVaultRemoval, RemovingCarlRekeysEveryoneLeftAndKeepsBobsChanges) {
  b.add_item(vaults[&b], "Printer");
  b.sync(vaults[&b]);  // after Ann's last sync: only Bob's copy and the old remote hold it
  a.add_item(vaults[&a], "Laptop");
  const std::string old_check = key_check(a);

  ASSERT_TRUE(remove(a, c.id)) << "removal failed";
  EXPECT_NE(key_check(a), old_check);
  EXPECT_FALSE(has_rebuild_folder(a.device.data()));
  EXPECT_FALSE(path_exists(api::shared_dir(a.home(), uuid()) / "rekey.pending"));
  // Only the list, its signature and the re-encrypted upload stay under the vault's folder.
  for (const auto& path : files_under(storage() / shared_id))
    EXPECT_TRUE(path == "members.json" || path == "members.json.sig" || path.find("items") != std::string::npos ||
                path.find("manifest") != std::string::npos || path.find("vault") != std::string::npos ||
                path.find("device") != std::string::npos || path.find("ai_access") != std::string::npos)
        << path;
  EXPECT_FALSE(path_exists(storage() / "invites" / "carl@example.com.json") &&
               file_text(storage() / "invites" / "carl@example.com.json").find(shared_id) != std::string::npos);
  EXPECT_NE(file_text(storage() / "invites" / "bob@example.com.json").find(shared_id), std::string::npos);

  b.add_item(vaults[&b], "Scanner");  // never synced before the rebuild
  auto rebuilt = refresh(b);
  ASSERT_TRUE(rebuilt) << rebuilt.error().describe();
  EXPECT_EQ(key_check(b), key_check(a));
  EXPECT_FALSE(has_rebuild_folder(b.device.data()));
  EXPECT_EQ(b.titles(vaults[&b]), (std::vector<std::string>{"Laptop", "Printer", "Router", "Scanner"}));
  // Once rebuilt, the next refresh needs no identity and changes nothing.
  const fs::path secret = b.home() / "identity.secret.enc";
  fs::rename(secret, dir.path() / "b.secret");
  ASSERT_TRUE(refresh(b));
  fs::rename(dir.path() / "b.secret", secret);
  a.sync(vaults[&a]);
  EXPECT_EQ(a.titles(vaults[&a]), (std::vector<std::string>{"Laptop", "Printer", "Router", "Scanner"}));

  // Carl's edit and new item here never synced: the notice names them.
  ASSERT_TRUE(c.state().set_active_vault_id(vaults[&c]));
  c.add_item(vaults[&c], "Carl's draft");
  auto removed = safecore::api::sync::sync_now_with_decisions(c.state(), vaults[&c], {});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removal_titles(removed.error()), std::optional(std::vector<std::string>{"Carl's draft"}))
      << removed.error().describe();
  EXPECT_FALSE(path_exists(folder(c)));
  EXPECT_FALSE(path_exists(api::shared_dir(c.home(), uuid())));
  EXPECT_EQ(c.state().current_vault_id().value(), "default");
}

TEST_F(SharedVaultRemoval, RefusalsAndAFailedSyncFirstChangeNothing) {
  const Snapshot before = snapshot();
  EXPECT_FALSE(remove(a, a.id));  // oneself
  EXPECT_FALSE(remove(b, a.id));  // the owner
  EXPECT_FALSE(remove(b, c.id));  // as a plain member
  EXPECT_FALSE(remove(a, c.id, "wrong password"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(has_rebuild_folder(a.device.data()));

  // The store gone for the sync before the removal: nothing happens.
  fs::rename(storage(), dir.path() / "away");
  EXPECT_FALSE(remove(a, c.id));
  fs::rename(dir.path() / "away", storage());
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(has_rebuild_folder(a.device.data()));
}

// What Bob's rebuild carries back keeps its id, on his computer and, once
// pushed, on Ann's; an item Ann deleted before the removal stays deleted.
TEST_F(SharedVaultRemoval, TheRebuildKeepsCarriedIdsAndLeavesDeletionsAlone) {
  const std::string old_router = a.add_item(vaults[&a], "Old router");
  a.sync(vaults[&a]);
  b.sync(vaults[&b]);
  ASSERT_TRUE(a.state().with_session(vaults[&a], [&](safecore::session::Session& s) {
    return s.manager.edits().trash_item(s.keys, base::parse_uuid(old_router).value());
  }));
  const std::string scanner = b.add_item(vaults[&b], "Scanner");  // never synced before the rebuild
  ASSERT_TRUE(remove(a, c.id));
  auto rebuilt = refresh(b);
  ASSERT_TRUE(rebuilt) << rebuilt.error().describe();
  a.sync(vaults[&a]);
  for (User* user : {&b, &a}) {
    EXPECT_EQ(user->titles(vaults[user]), (std::vector<std::string>{"Router", "Scanner"})) << user->id;
    auto carried = user->state().with_session(vaults[user], [&](safecore::session::Session& s) {
      return s.manager.get_item(s.keys, base::parse_uuid(scanner).value());
    });
    ASSERT_TRUE(carried) << user->id;
    EXPECT_EQ(carried->title.view(), "Scanner");
  }
}

// A removal cut short after its list went out: the next refresh finishes it,
// withdrawing the invitation of the member the record names. A record from
// before the member was recorded still settles; the invitation then stays.
// Cut between the list and its signature, the store holds a list nobody can
// verify until the remover uploads the signature its record keeps.
TEST_F(SharedVaultRemoval, ARefreshFinishesACutShortRemovalWithItsInvitation) {
  const fs::path invite = storage() / "invites" / "carl@example.com.json";
  const fs::path signature = storage() / shared_id / "members.json.sig";
  const std::string carl_invite = file_text(invite);
  const std::string old_signature = file_text(signature);
  ASSERT_NE(carl_invite.find(shared_id), std::string::npos);
  ASSERT_TRUE(remove(a, c.id));
  const std::string new_signature = file_text(signature);
  const fs::path pending = api::shared_dir(a.home(), uuid()) / api::rekey_pending_file_name;
  const std::string signature_line =
      base::hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(new_signature.data()), new_signature.size()));
  struct Case {
    std::string record;
    bool signature_missing;
    bool withdrawn;
  };
  for (const auto& [record, signature_missing, withdrawn] :
       {Case{key_check(a) + "\ncarl@example.com\n", false, true}, Case{key_check(a) + "\n", false, false},
        Case{key_check(a) + "\ncarl@example.com\n" + signature_line + "\n", true, true}}) {
    ASSERT_TRUE(safecore::write_file_atomic(invite, carl_invite));
    ASSERT_TRUE(safecore::write_file_atomic(pending, record));
    if (signature_missing) {
      ASSERT_TRUE(safecore::write_file_atomic(signature, old_signature));
      EXPECT_FALSE(refresh(b));  // the list does not verify
    }
    auto settled = refresh(a);
    ASSERT_TRUE(settled) << settled.error().describe();
    EXPECT_FALSE(path_exists(pending));
    EXPECT_EQ(file_text(signature), new_signature);
    EXPECT_EQ(file_text(invite).find(shared_id) == std::string::npos, withdrawn) << record;
    auto synced = refresh(b);
    ASSERT_TRUE(synced) << synced.error().describe();
    EXPECT_EQ(b.titles(vaults[&b]), std::vector<std::string>{"Router"});
  }
}

TEST_F(SharedVaultRemoval, APasswordRotationKeepsTheSharedVaultKeysAndRenewsItsWrap) {
  const std::string slot = file_text(folder(a) / "keyslot.json");
  const std::string account = file_text(a.device.data() / "account.json");
  const std::string check = key_check(a);
  auto rotated = safecore::api::rekey::change_master_password_and_rotate_keys(
      a.state(), base::SecretString(password), base::SecretString("a new password"), safecore::test::fast_kdf);
  ASSERT_TRUE(rotated) << rotated.error().describe();
  EXPECT_EQ(file_text(folder(a) / "keyslot.json"), slot);
  EXPECT_NE(file_text(a.device.data() / "account.json"), account);
  EXPECT_EQ(key_check(a), check);

  a.add_item(vaults[&a], "After rotation");
  a.sync(vaults[&a]);
  b.sync(vaults[&b]);
  EXPECT_EQ(b.titles(vaults[&b]), (std::vector<std::string>{"After rotation", "Router"}));
}

// A removal whose nth file operation fails; then the remover restarts
// (lock, unlock, sync) and the members sync. Either Carl is removed on every
// computer or on none, and Ann and Bob use one key whatever happened.
class SharedVaultRemovalFault : public SharedVaultRemoval, public ::testing::WithParamInterface<int> {
 protected:
  void fail_and_check(int nth) {
    {
      base::testing::ScopedIoFault failing(static_cast<std::uint64_t>(nth));
      (void)remove(a, c.id);
    }
    expect_one_outcome();
  }
  // The remover restarts (lock, unlock) and syncs, then Bob, then the
  // remover again: both hold `titles` under one key, and Carl is removed
  // or still reads the vault under that key.
  void expect_one_outcome(const std::vector<std::string>& titles = {"Router"}) {
    ASSERT_TRUE(safecore::api::vault::lock_vault(a.state()));
    auto unlocked = safecore::api::vault::unlock(a.state(), base::SecretString(password), vaults[&a],
                                                 safecore::session::default_vault_upkeep());
    ASSERT_TRUE(unlocked) << unlocked.error().describe();
    for (User* user : {&a, &b, &a}) {
      auto synced = refresh(*user);
      ASSERT_TRUE(synced) << user->id << ": " << synced.error().describe();
    }
    // A failed deletion of the old folder is only ignored, never a second key.
    EXPECT_FALSE(has_rebuild_folder(a.device.data()) &&
                 path_exists(api::shared_dir(a.home(), uuid()) / api::rekey_pending_file_name));
    const auto cache = api::read_members_cache(a.home(), uuid());
    ASSERT_TRUE(cache);
    const bool removed = !vault_core::shared_vault::has_member(*cache, c.id);
    EXPECT_EQ(key_check(a), key_check(b));
    EXPECT_EQ(a.titles(vaults[&a]), titles);
    EXPECT_EQ(b.titles(vaults[&b]), titles);
    auto c_synced = refresh(c);
    if (removed) {
      ASSERT_FALSE(c_synced);
      EXPECT_TRUE(removal_titles(c_synced.error())) << c_synced.error().describe();
      EXPECT_EQ(file_text(storage() / "invites" / "carl@example.com.json").find(shared_id), std::string::npos);
    } else {
      ASSERT_TRUE(c_synced) << c_synced.error().describe();
      EXPECT_EQ(key_check(c), key_check(a));
      EXPECT_EQ(c.titles(vaults[&c]), titles);
    }
  }
};

TEST_P(SharedVaultRemovalFault, FailingOneFileOperationLeavesOneKey) { fail_and_check(GetParam()); }

// A removal makes about 70 file operations here; the default run takes a few
// spread over them, the long run every one.
INSTANTIATE_TEST_SUITE_P(Spread, SharedVaultRemovalFault, ::testing::Values(1, 15, 30, 45, 55, 65));
using SharedVaultRemovalFaultLong = SharedVaultRemovalFault;
TEST_P(SharedVaultRemovalFaultLong, FailingOneFileOperationLeavesOneKey) { fail_and_check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Every, SharedVaultRemovalFaultLong, ::testing::Range(1, 76));

// The remover's process killed right before its nth file operation, so
// at every step boundary of the removal in turn: the next unlock and syncs
// end with Carl removed everywhere or nowhere, one key in use, and nothing
// lost: Ann's change that only her computer held, Bob's pushed after Ann's
// last sync and Bob's never synced.
class SharedVaultRemovalKill : public SharedVaultRemovalFault {
 protected:
  // False when the removal ended before the nth operation.
  bool kill_at(int nth) {
    a.add_item(vaults[&a], "Laptop");
    b.add_item(vaults[&b], "Printer");
    b.sync(vaults[&b]);
    b.add_item(vaults[&b], "Scanner");
    const pid_t child = ::fork();
    if (child == 0) {
      base::testing::ScopedIoFault kill(static_cast<std::uint64_t>(nth), base::testing::ScopedIoFault::Action::kill);
      (void)remove(a, c.id);
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  void kill_and_check(int nth, bool must_reach) {
    const bool killed = kill_at(nth);
    if (must_reach) {
      EXPECT_TRUE(killed) << "the removal ended before operation " << nth;
    }
    expect_one_outcome({"Laptop", "Printer", "Router", "Scanner"});
    EXPECT_FALSE(has_rebuild_folder(a.device.data()));
  }
};

TEST_P(SharedVaultRemovalKill, KillingTheRemoverLeavesOneOutcome) { kill_and_check(GetParam(), true); }

// The default run kills at a few boundaries spread over the removal, the
// long run before every file operation it makes.
INSTANTIATE_TEST_SUITE_P(Spread, SharedVaultRemovalKill, ::testing::Values(10, 40, 60));
using SharedVaultRemovalKillLong = SharedVaultRemovalKill;
TEST_P(SharedVaultRemovalKillLong, KillingTheRemoverLeavesOneOutcome) { kill_and_check(GetParam(), false); }
INSTANTIATE_TEST_SUITE_P(Every, SharedVaultRemovalKillLong, ::testing::Range(1, 100));

}  // namespace shared_vault_removal_test
