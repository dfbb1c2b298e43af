// Removing a member from a shared vault between three people over a shared
// local folder: the new key reaches the members who stay, each rebuilds once
// and keeps its own changes, the removed member's copy goes, and every
// refusal or early failure leaves all of it as it was.
#include <gtest/gtest.h>

#include <set>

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
using shared_vault_users::User;

std::string file_text(const fs::path& path) { return safecore::read_file(path).value_or("<missing>"); }

// Every file below the folder, relative to it.
std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) out.insert(fs::relative(it->path(), folder).string());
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
  safecore::test::TestAccount account_a = safecore::test::make_account();
  safecore::test::TestAccount account_b = safecore::test::make_account();
  safecore::test::TestAccount account_c = safecore::test::make_account();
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

  ASSERT_TRUE(c.state().set_active_vault_id(vaults[&c]));
  auto removed = safecore::api::sync::sync_now_with_decisions(c.state(), vaults[&c], {});
  ASSERT_FALSE(removed);
  EXPECT_EQ(invalid_text(removed.error()), "shared_vault_removed");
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
    return s.manager.trash_item(s.keys, base::parse_uuid(old_router).value());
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
TEST_F(SharedVaultRemoval, ARefreshFinishesACutShortRemovalWithItsInvitation) {
  const fs::path invite = storage() / "invites" / "carl@example.com.json";
  const std::string carl_invite = file_text(invite);
  ASSERT_NE(carl_invite.find(shared_id), std::string::npos);
  ASSERT_TRUE(remove(a, c.id));
  const fs::path pending = api::shared_dir(a.home(), uuid()) / api::rekey_pending_file_name;
  struct Case {
    std::string record;
    bool withdrawn;
  };
  for (const auto& [record, withdrawn] :
       {Case{key_check(a) + "\ncarl@example.com\n", true}, Case{key_check(a) + "\n", false}}) {
    ASSERT_TRUE(safecore::write_file_atomic(invite, carl_invite));
    ASSERT_TRUE(safecore::write_file_atomic(pending, record));
    auto settled = refresh(a);
    ASSERT_TRUE(settled) << settled.error().describe();
    EXPECT_FALSE(path_exists(pending));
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
  void expect_one_outcome() {
    ASSERT_TRUE(safecore::api::vault::lock_vault(a.state()));
    auto unlocked = safecore::api::vault::unlock(a.state(), base::SecretString(password), vaults[&a],
                                                 safecore::session::default_vault_upkeep());
    ASSERT_TRUE(unlocked) << unlocked.error().describe();
    for (User* user : {&a, &b}) {
      auto synced = refresh(*user);
      ASSERT_TRUE(synced) << user->id << ": " << synced.error().describe();
    }
    EXPECT_FALSE(has_rebuild_folder(a.device.data()) &&
                 path_exists(api::shared_dir(a.home(), uuid()) / api::rekey_pending_file_name));
    const auto cache = api::read_members_cache(a.home(), uuid());
    ASSERT_TRUE(cache);
    const bool removed = !vault_core::shared_vault::has_member(*cache, c.id);
    EXPECT_EQ(key_check(a), key_check(b));
    EXPECT_EQ(a.titles(vaults[&a]), std::vector<std::string>{"Router"});
    EXPECT_EQ(b.titles(vaults[&b]), std::vector<std::string>{"Router"});
    auto c_synced = refresh(c);
    if (removed) {
      ASSERT_FALSE(c_synced);
      EXPECT_EQ(invalid_text(c_synced.error()), "shared_vault_removed");
    } else {
      ASSERT_TRUE(c_synced) << c_synced.error().describe();
      EXPECT_EQ(key_check(c), key_check(a));
      EXPECT_EQ(c.titles(vaults[&c]), std::vector<std::string>{"Router"});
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

}  // namespace shared_vault_removal_test
