// The membership step before a shared vault's sync, seen from a member's
// computer: which list changes lead to nothing more than a new cache, which
// stop the sync, and which remove this computer's copy. The owner's side
// changes the list with the core's own list operations.
#include <gtest/gtest.h>

#include <functional>

#include "base/tests/temp_dir.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/membership.hpp"
#include "safecore/api/shared_vault/pins.hpp"
#include "safecore/api/shared_vault/refresh.hpp"
#include "safecore/files.hpp"
#include "safecore/tests/shared_vault_users.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace shared_vault_refresh_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;
using shared_vault_users::invalid_text;
using shared_vault_users::path_exists;
using shared_vault_users::removal_titles;
using shared_vault_users::User;

// An unreadable file yields "<missing>" in place of an error, so comparing the text before and
// after also notices a file that vanished.
std::string file_text(const fs::path& path) { return safecore::read_file(path).value_or("<missing>"); }

// Ann owns "Family"; Bob has joined it and synced once.
class SharedVaultRefresh : public ::testing::Test {
 protected:
  // The order matters: both users share their identities before Ann fetches Bob's, her item is
  // uploaded before he joins, and he joins only once the list names him. The list is then at
  // version 2, which the tests count on. Failures are reported with EXPECT because ASSERT cannot
  // return from a constructor.
  SharedVaultRefresh() {
    env.emplace("ORBALEN_DATA_DIR", "");
    b.share_on(storage());
    a.share_on(storage());
    const auto created = a.create("Family");
    shared_id = created.shared_vault_id;
    a_vault = created.local_vault_id.value_or("");
    a.add_item(a_vault, "Router");
    a.sync(a_vault);
    EXPECT_TRUE(a.add(shared_id, a.fetch(b.id)));
    b.invites();  // pins Ann, as the accept dialog does first
    auto joined = b.join(shared_id);
    EXPECT_TRUE(joined) << joined.error().describe();
    if (joined) b_vault = joined->local_vault_id.value_or("");
  }

  fs::path storage() const { return dir.path() / "shared"; }
  base::Uuid uuid() const { return base::parse_uuid(shared_id).value(); }
  // Bob's bookkeeping for the shared vault (list cache, signature, last seen version) lies here,
  // apart from the vault folder itself, so a removal has to clear both places.
  fs::path b_shared_dir() { return api::shared_dir(b.home(), uuid()); }
  fs::path b_folder() const { return b.device.vault(b_vault); }

  // A new list published by Ann, as her list operations would.
  void publish_as_owner(const std::function<void(sv::SharedVaultAccess&)>& change) {
    auto identity = a.identity();
    auto folder = api::resolve_identity_vault(a.state()).value().folder;
    auto store = api::shared_storage_store(a.state()).value();
    auto access =
        api::open_membership(folder, *store, identity.x25519_secret, a.id, uuid(), api::FirstContact::Trusted);
    ASSERT_TRUE(access) << access.error().display();
    // Edits only the opened copy in memory; other users see nothing until the list is signed and
    // published below.
    change(*access);
    auto published = api::publish_member_list(folder, *store, identity.signing_key, *access);
    ASSERT_TRUE(published) << published.error().display();
  }
  // Bob's sealed key replaced by a new envelope of the same key.
  void reseal_for_b() {
    publish_as_owner([&](sv::SharedVaultAccess& access) {
      // Dereferenced without a check, so Bob has to be in the list when this runs.
      auto& entry = *std::ranges::find_if(access.members.entries, [&](auto& e) { return e.user_id == b.id; });
      auto x25519 = sv::decode_key_text(entry.x25519_pk_b64).value();
      crypto_core::X25519PublicKey public_key{};
      std::ranges::copy(x25519, public_key.begin());
      // Seals the same vault key to the same public key again. The envelope's text changes while
      // the key inside does not, which is the case a refresh has to tell apart from a new key.
      entry.wrapped_vault_key_b64 = sv::key_text(crypto_core::seal_key_to_member(access.vault_key, public_key).value());
      // Nothing else in this change raises the version: it goes from 2 after the set-up to 3, and
      // readers compare it with the last version they saw.
      access.members.members_version += 1;
    });
  }
  safecore::CoreResult<sync_core::engine::SyncReport> b_refresh() {
    return api::refresh_memberships(b.state(), b_vault, {});
  }
  // Bob's identity secret out of reach: a refresh that needs it fails.
  void hide_b_identity_secret() { fs::rename(b.home() / "identity.secret.enc", dir.path() / "b-identity.secret.enc"); }

  // Members are destroyed in reverse order, so the users go before the accounts they were made
  // from, and the environment is restored last.
  std::optional<safecore::test::ScopedEnv> env;
  safecore::test::TempDir dir;
  safecore::test::TestAccount account_a = safecore::test::member_account(0);
  safecore::test::TestAccount account_b = safecore::test::member_account(1);
  User a{"ann@example.com", account_a};
  User b{"bob@example.com", account_b};
  std::string shared_id, a_vault, b_vault;
};

TEST_F(SharedVaultRefresh, AnUnchangedListNeedsNoIdentityAndRewritesTheCacheAndAnchor) {
  // From here on, a step that needs Bob's identity fails, so the successful refresh shows that an
  // unchanged list is handled without it.
  hide_b_identity_secret();
  // Takes away the cached signature and the last seen version but leaves the cached list, so both
  // files found afterwards were written by this refresh.
  fs::remove(b_shared_dir() / "members.cache.json.sig");
  fs::remove(b_shared_dir() / "last_seen_members_version.json");
  const std::string marker = file_text(b_folder() / "shared_vault.json");

  // Gives the sync after the membership step one item to fetch, so the count of 1 below shows that
  // the refresh went on to the items.
  a.add_item(a_vault, "Printer");
  a.sync(a_vault);
  auto refreshed = b_refresh();
  ASSERT_TRUE(refreshed) << refreshed.error().describe();
  EXPECT_EQ(refreshed->items_downloaded, 1u);
  EXPECT_TRUE(path_exists(b_shared_dir() / "members.cache.json.sig"));
  EXPECT_EQ(sync_core::read_last_seen_members_version(b.home(), uuid()).value(), 2u);
  EXPECT_EQ(file_text(b_folder() / "shared_vault.json"), marker);
}

TEST_F(SharedVaultRefresh, ANewMemberOnlyShowsInTheMembersWithoutOpeningTheKey) {
  safecore::test::TestAccount account_c = safecore::test::member_account(2);
  User c("carl@example.com", account_c);
  c.share_on(storage());
  // The list changes and gets a new version, but Bob's own sealed key in it stays as it was.
  ASSERT_TRUE(a.add(shared_id, a.fetch(c.id)));
  // Hidden only after the list has changed, so the refresh meets a new list and still has to
  // manage without opening a key.
  hide_b_identity_secret();

  auto refreshed = b_refresh();
  ASSERT_TRUE(refreshed) << refreshed.error().describe();
  auto members = api::list_shared_members(b.state(), shared_id);
  ASSERT_TRUE(members) << members.error().describe();
  // Ann, Bob and Carl: the new list reached Bob's side although his identity was out of reach.
  EXPECT_EQ(members->size(), 3u);
  EXPECT_EQ(b.titles(b_vault), std::vector<std::string>{"Router"});
}

TEST_F(SharedVaultRefresh, AResealedUnchangedKeyIsOpenedButNotRebuilt) {
  reseal_for_b();
  const std::string marker = file_text(b_folder() / "shared_vault.json");
  auto refreshed = b_refresh();
  ASSERT_TRUE(refreshed) << refreshed.error().describe();
  // The marker holds the check value of the vault's key, so an unchanged marker means the envelope
  // was opened, found to hold the same key, and no rebuild followed.
  EXPECT_EQ(file_text(b_folder() / "shared_vault.json"), marker);
  EXPECT_EQ(sync_core::read_last_seen_members_version(b.home(), uuid()).value(), 3u);
  // The new envelope is cached: the next refresh needs no identity.
  hide_b_identity_secret();
  EXPECT_TRUE(b_refresh());
}

TEST_F(SharedVaultRefresh, ALostCacheIsTrustedOnlyThroughThePinnedSigner) {
  // The cached list is gone, but the pin Bob made of Ann while reading his invitations remains,
  // and her signature on the stored list can be checked against it.
  fs::remove(b_shared_dir() / "members.cache.json");
  auto pinned = b_refresh();
  ASSERT_TRUE(pinned) << pinned.error().describe();
  EXPECT_TRUE(path_exists(b_shared_dir() / "members.cache.json"));

  fs::remove(b_shared_dir() / "members.cache.json");
  // Now neither a cached list nor a pinned signer is left, so nothing on Bob's computer vouches
  // for the list in the storage.
  ASSERT_TRUE(api::clear_identity_pin(b.state(), a.id));
  auto unpinned = b_refresh();
  ASSERT_FALSE(unpinned);
  EXPECT_TRUE(unpinned.error().ffi_error()->get_if<FfiError::Corrupted>()) << unpinned.error().describe();
  // The refusal costs Bob nothing: his copy and its items stay, and the unverified list is not
  // written to the cache.
  EXPECT_TRUE(path_exists(b_folder() / "shared_vault.json"));
  EXPECT_FALSE(path_exists(b_shared_dir() / "members.cache.json"));
  EXPECT_EQ(b.titles(b_vault), std::vector<std::string>{"Router"});
}

TEST_F(SharedVaultRefresh, AListOlderThanTheAnchorStopsTheSyncAndChangesNothing) {
  // Keeps the list at version 2 together with its signature, before the reseal publishes version
  // 3.
  const std::string old_list = file_text(storage() / shared_id / "members.json");
  const std::string old_sig = file_text(storage() / shared_id / "members.json.sig");
  reseal_for_b();
  // Moves Bob's last seen version to 3; without this refresh the old list would not count as older
  // for him.
  ASSERT_TRUE(b_refresh());
  const std::string cache = file_text(b_shared_dir() / "members.cache.json");
  // Puts an item on the storage that Bob lacks. His titles at the end still show only "Router", so
  // the sync stopped before it reached the items.
  a.add_item(a_vault, "Printer");
  a.sync(a_vault);
  // List and signature are put back as a pair, so the old list still verifies and its version is
  // the only ground for refusing it.
  safecore::write_file_atomic(storage() / shared_id / "members.json", old_list).value();
  safecore::write_file_atomic(storage() / shared_id / "members.json.sig", old_sig).value();

  auto regressed = b_refresh();
  ASSERT_FALSE(regressed);
  EXPECT_NE(regressed.error().describe().find("regressed below local-seen"), std::string::npos)
      << regressed.error().describe();
  EXPECT_EQ(file_text(b_shared_dir() / "members.cache.json"), cache);
  EXPECT_EQ(sync_core::read_last_seen_members_version(b.home(), uuid()).value(), 3u);
  EXPECT_EQ(b.titles(b_vault), std::vector<std::string>{"Router"});
}

TEST_F(SharedVaultRefresh, ARemovedMemberLosesTheCopyAndItsBookkeeping) {
  // Makes the vault about to vanish the active one, so the removal also has to move Bob to
  // "default".
  ASSERT_TRUE(b.state().set_active_vault_id(b_vault));
  // Read in advance because the folder and its key slot are gone after the removal, while the
  // account check below needs the vault id.
  const auto slot = safecore::account_store::load_key_slot(b_folder()).value();
  // Only the list changes here: no new key is made and nothing is uploaded again, so the test
  // covers just what Bob's computer does on finding himself gone.
  publish_as_owner([&](sv::SharedVaultAccess& access) { ASSERT_TRUE(sv::hard_revoke(access, b.id)); });

  // Uses the ordinary sync call, not the refresh directly, to show that the membership step runs
  // inside it.
  auto removed = safecore::api::sync::sync_now_with_decisions(b.state(), b_vault, {});
  ASSERT_FALSE(removed);
  // A removal is reported as an error that carries the titles of items never synced. Bob has none,
  // so the list is present but empty, which is not the same as no removal notice.
  EXPECT_EQ(removal_titles(removed.error()), std::optional(std::vector<std::string>{})) << removed.error().describe();
  EXPECT_FALSE(path_exists(b_folder()));
  EXPECT_FALSE(path_exists(b_shared_dir()));
  EXPECT_EQ(b.state().current_vault_id().value(), "default");
  const auto account = safecore::account_store::load_account(b.device.data()).value();
  // The vault's entry has to leave the account as well, or the account would go on naming a folder
  // that no longer exists.
  EXPECT_TRUE(std::ranges::none_of(account.vaults, [&](const auto& entry) { return entry.vault_id == slot.vault_id; }));
  auto listed = api::list_my_shared_vaults(b.state());
  ASSERT_TRUE(listed) << listed.error().describe();
  EXPECT_TRUE(listed->empty());
  // The items stay on the shared storage for the others.
  a.sync(a_vault);
  EXPECT_EQ(a.titles(a_vault), std::vector<std::string>{"Router"});
}

TEST_F(SharedVaultRefresh, ANonSharedVaultSyncsWithoutAMembershipStep) {
  auto refreshed = api::refresh_memberships(b.state(), std::string("default"), {});
  ASSERT_FALSE(refreshed);
  // The message comes from the plain sync, which has no storage set up for this vault: the call
  // passed the membership step without looking for a member list.
  EXPECT_EQ(invalid_text(refreshed.error()), "sync not configured");
  EXPECT_FALSE(api::vault_is_shared("default"));
  EXPECT_TRUE(api::vault_is_shared(b_vault));
}

}  // namespace shared_vault_refresh_test
