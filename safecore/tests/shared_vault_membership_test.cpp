// Fetching a shared vault's member list from a store: the signer rules with
// and without a cache, the transition rules against lists an admin forged
// with PyNaCl, the anchor against rollback, and opening one's own key.
#include "safecore/api/shared_vault/membership.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/encoding.hpp"
#include "crypto_core/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "sync_core/local_folder_store.hpp"
#include "sync_core/shared_docs.hpp"

namespace shared_vault_membership_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
namespace api = safecore::api::shared_vault;
using api::FirstContact;
using safecore::FfiError;

// Each Person gets fresh random keys when built, so two with the same id are still different key
// holders; the signer test uses that for a changed key.
struct Person {
  std::string id;
  crypto_core::IdentityKeys keys = crypto_core::generate_identity().value();
  // Returns a reference into keys, so it is valid only as long as the Person lives.
  const sv::Ed25519PublicKey& ed() const { return keys.signing_key.verifying_key().bytes(); }
  // PyNaCl's SigningKey is built from the 32-byte seed, passed to the script as hex.
  std::string seed_hex() const { return base::hex_encode(keys.signing_key.seed().bytes()); }
};

std::string error_text(const FfiError& error) { return error.debug(); }

// Ann is the owner, Bob an admin and Cid a plain member, at entries 0, 1 and 2. The tests index by
// that order, so keep it when adding people.
class SharedVaultMembership : public ::testing::Test {
 protected:
  // Two additions bring the new list to version 3, the number later tests count from. EXPECT is
  // used because a gtest ASSERT can't return from a constructor.
  SharedVaultMembership() {
    owner_ = sv::create_with_owner(ann.id, ann.keys.x25519_public, ann.ed()).value();
    EXPECT_TRUE(sv::add_member(owner_, bob.id, bob.keys.x25519_public, bob.ed(), sv::MemberRole::Admin));
    EXPECT_TRUE(sv::add_member(owner_, cid.id, cid.keys.x25519_public, cid.ed(), sv::MemberRole::Member));
  }

  fs::path device() const { return dir.path() / "device"; }
  const base::Uuid& id() const { return owner_.shared_vault_id; }

  // Uploads `list` signed by `signer` the way an attacker holding that key
  // would: PyNaCl signs the compact bytes.
  void upload_signed_by(const sv::MemberList& list, const Person& signer) {
    const fs::path text = dir.path() / "forged.json";
    const fs::path sig = dir.path() / "forged.sig";
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before Python reads it.
    std::ofstream(text, std::ios::binary) << sv::canonical_bytes(list);
    const std::string script =
        "/usr/bin/python3 -c \"import nacl.signing,sys; d=open(sys.argv[2],'rb').read(); "
        "open(sys.argv[3],'wb').write(nacl.signing.SigningKey(bytes.fromhex(sys.argv[1])).sign(d).signature)\" ";
    // The arguments are the seed, the file to sign and the file for the signature, in the order
    // the script reads them as argv 1 to 3.
    safecore::test::run_command(script + signer.seed_hex() + " " + text.string() + " " + sig.string());
    const std::string signature = safecore::test::read_text(sig);
    ASSERT_EQ(signature.size(), 64u);
    // Uploads the very bytes that were signed. Serialising the list again here could hide a
    // difference between the two forms.
    const std::string body = safecore::test::read_text(text);
    ASSERT_TRUE(store.put(sync_core::members_doc_path(id()),
                          std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())));
    ASSERT_TRUE(store.put(sync_core::members_sig_path(id()),
                          std::span(reinterpret_cast<const std::uint8_t*>(signature.data()), 64)));
  }
  // The owner's current list published: on the store and as this device's cache.
  void publish_as_owner() { ASSERT_TRUE(api::publish_member_list(device(), store, ann.keys.signing_key, owner_)); }
  // Removes only the cached list. The last seen version stays, so a fetch after this is a first
  // contact as to signers but still can't go back to an older version.
  void forget_cache() { fs::remove(api::shared_dir(device(), id()) / api::members_cache_file_name); }

  std::expected<api::VerifiedMemberList, FfiError> fetch(FirstContact mode = FirstContact::Listing) {
    return api::fetch_verified_member_list(device(), store, id(), mode);
  }
  void expect_corrupted(const std::string& text, FirstContact mode = FirstContact::Listing) {
    // Compares the full text, since many different refusals are Corrupted and the kind alone would
    // not show which rule applied.
    auto fetched = fetch(mode);
    ASSERT_FALSE(fetched) << text;
    EXPECT_EQ(fetched.error(), FfiError(FfiError::Corrupted{text})) << error_text(fetched.error());
  }

  // store takes its path from dir, so dir has to be declared before it.
  safecore::test::TempDir dir;
  sync_core::LocalFolderStore store{dir.path() / "store"};
  Person ann{"ann@x"};
  Person bob{"bob@x"};
  Person cid{"cid@x"};
  sv::SharedVaultAccess owner_;
};

TEST_F(SharedVaultMembership, PublishingWritesStoreCacheSignatureAndAnchor) {
  publish_as_owner();
  const fs::path folder = api::shared_dir(device(), id());
  EXPECT_EQ(safecore::test::read_text(dir.path() / "store" / sync_core::members_doc_path(id())),
            sv::canonical_bytes(owner_.members));
  EXPECT_EQ(api::read_members_cache(device(), id()), owner_.members);
  EXPECT_EQ(safecore::test::read_text(folder / api::members_cache_sig_file_name).size(), 64u);
  // The anchor takes the list's version: one for the new vault plus one for each of the two added
  // members.
  EXPECT_EQ(sync_core::read_last_seen_members_version(device(), id()).value(), 3u);
  auto fetched = fetch();
  ASSERT_TRUE(fetched) << error_text(fetched.error());
  EXPECT_EQ(fetched->list, owner_.members);
}

TEST_F(SharedVaultMembership, SignerRulesWithAndWithoutACache) {
  // Signed by the member: fine on first contact, refused once the cache knows better.
  sv::SharedVaultAccess as_cid = sv::open_as_member(owner_.members, cid.id, cid.keys.x25519_secret).value();
  // The list names its own signer in updated_by, and that name decides whose key and role are
  // looked up.
  as_cid.members.updated_by = cid.id;
  upload_signed_by(as_cid.members, cid);
  EXPECT_TRUE(fetch());
  // From here on the signer's role comes from the cached list, where Cid is a plain member, and
  // the same upload that just passed is refused.
  ASSERT_TRUE(api::write_members_cache(device(), owner_.members, {}));
  expect_corrupted("members list signed by a non-admin");

  // Bob's key changed in the fetched list, signed with the new key.
  Person new_bob{"bob@x"};
  sv::MemberList changed = owner_.members;
  changed.updated_by = bob.id;
  // Entry 1 is Bob. The list is consistent in itself, as it is signed with the key it names, so
  // only the cached key can expose the change. The higher version keeps the version rules out of
  // it.
  changed.entries[1].ed25519_pk_b64 = sv::key_text(new_bob.ed());
  changed.members_version += 1;
  upload_signed_by(changed, new_bob);
  expect_corrupted("members list signer key changed");

  // First contact: a signer that is not an entry of the list.
  forget_cache();
  // Without a cache the signer must at least be in the fetched list; "dan@x" has no entry, so
  // there is no key to check the signature with.
  sv::MemberList stranger = owner_.members;
  stranger.updated_by = "dan@x";
  upload_signed_by(stranger, bob);
  expect_corrupted("members list signer not listed");
}

TEST_F(SharedVaultMembership, TamperedAndReorderedListsFailTheSignature) {
  publish_as_owner();
  // With a cache, the transition rules could refuse the changed list as well; removing it leaves
  // the signature as the check under test.
  forget_cache();
  const fs::path remote = dir.path() / "store" / sync_core::members_doc_path(id());
  std::string text = safecore::test::read_text(remote);
  // Turns Cid's role into admin inside the stored text. The quotes are part of the match, which
  // makes it 8 characters, and the JSON stays valid.
  text.replace(text.find("\"member\""), 8, "\"admin\"");
  safecore::test::write_text(remote, text);
  expect_corrupted("vault signature invalid");

  sv::MemberList reordered = owner_.members;
  // The same people at the same version in another order: the signature covers the exact bytes, so
  // order counts too.
  std::swap(reordered.entries[1], reordered.entries[2]);
  const auto signature = sv::sign_member_list(owner_, ann.keys.signing_key).value();
  ASSERT_TRUE(sync_core::encode_member_list(store, id(), reordered, signature));
  expect_corrupted("vault signature invalid");
}

TEST_F(SharedVaultMembership, TheAnchorRefusesOnlyOlderVersions) {
  // Sets the last seen version without a cache, so the result depends on the version alone.
  ASSERT_TRUE(sync_core::write_last_seen_members_version(device(), id(), 5));
  // One below, equal and one above. The equal version has to pass, or fetching an unchanged list
  // twice would fail.
  for (std::uint64_t version : {4u, 5u, 6u}) {
    sv::MemberList list = owner_.members;
    list.members_version = version;
    upload_signed_by(list, ann);
    auto fetched = fetch();
    if (version < 5) {
      ASSERT_FALSE(fetched);
      EXPECT_EQ(fetched.error(),
                FfiError(FfiError::Corrupted{"remote members_version 4 regressed below local-seen 5"}));
    } else {
      EXPECT_TRUE(fetched) << version << " " << error_text(fetched.error());
    }
  }
}

TEST_F(SharedVaultMembership, ListsAnAdminForgedAreRefusedAgainstTheCache) {
  publish_as_owner();
  // Each forge function changes a copy of the owner's list after the signer and version are set,
  // so it can also undo the version step.
  struct Case {
    const char* name;
    std::function<void(sv::MemberList&)> forge;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a second owner", [](sv::MemberList& l) { l.entries[1].role = sv::MemberRole::Owner; },
       "members list transition refused: the list must have exactly one owner"},
      {"the owner gone", [](sv::MemberList& l) { l.entries.erase(l.entries.begin()); },
       "members list transition refused: the list must have exactly one owner"},
      {"a member's keys swapped",
       [&](sv::MemberList& l) { l.entries[2].x25519_pk_b64 = sv::key_text(bob.keys.x25519_public); },
       "members list transition refused: a member's keys changed"},
      {"other bytes at the same version",
       [](sv::MemberList& l) {
         l.entries[2].role = sv::MemberRole::Admin;
         // Takes back the step made in the loop: 3 + 1 - 1 = 3, the cached version, but with Cid
         // as admin.
         l.members_version -= 1;
       },
       "members list transition refused: other content at the same members_version"},
  };
  for (const auto& c : cases) {
    sv::MemberList forged = owner_.members;
    // Bob is an admin in the cached list and signs with his real key, so the signer rules pass and
    // only the transition rules can refuse.
    forged.updated_by = bob.id;
    forged.members_version += 1;
    c.forge(forged);
    upload_signed_by(forged, bob);
    SCOPED_TRACE(c.name);
    // Every case is judged against the published list at version 3, so a refused list must not
    // reach the cache, or the next case would be compared with it.
    expect_corrupted(c.text);
  }
}

TEST_F(SharedVaultMembership, TrustedFirstContactNeedsThisUserOrAPinWithBothKeys) {
  publish_as_owner();
  forget_cache();
  const std::string unpinned = "members list signer is neither you nor a pinned identity";
  expect_corrupted(unpinned, FirstContact::Trusted);
  // Listing accepts the same list but does not make it trusted: the Trusted fetch after it is
  // still refused.
  EXPECT_TRUE(fetch(FirstContact::Listing));

  // A pin of the Ed25519 key alone is not enough.
  std::vector<sv::PinnedIdentity> pins = {
      {"ann@x", sv::key_text(ann.ed()), sv::key_text(bob.keys.x25519_public), "F", 1}};
  ASSERT_TRUE(api::write_identity_pins(device(), pins));
  expect_corrupted(unpinned, FirstContact::Trusted);
  pins[0].x25519_pk_b64 = sv::key_text(ann.keys.x25519_public);
  // The id differs in case from "ann@x" and the pin still matches, while the X25519 key corrected
  // above was enough to make it count.
  pins[0].user_id = "ANN@x";
  ASSERT_TRUE(api::write_identity_pins(device(), pins));
  EXPECT_TRUE(fetch(FirstContact::Trusted));

  // This user's own identity signs too.
  ASSERT_TRUE(api::write_identity_pins(device(), {}));
  const sv::IdentityDoc own{1, "ann@x",     std::nullopt, sv::key_text(ann.ed()), sv::key_text(ann.keys.x25519_public),
                            1, std::nullopt};
  safecore::test::write_text(device() / api::identity_doc_file_name, sv::pretty_text(own));
  EXPECT_TRUE(fetch(FirstContact::Trusted));
}

TEST_F(SharedVaultMembership, OpeningNamesWhatIsWrongWithoutBlamingThePassword) {
  publish_as_owner();
  // Bob is found although his id is given in capitals, and his secret opens the very vault key the
  // owner holds.
  auto mine = api::open_membership(device(), store, bob.keys.x25519_secret, "BOB@x", id(), FirstContact::Listing);
  ASSERT_TRUE(mine) << error_text(mine.error());
  EXPECT_TRUE(mine->vault_key == owner_.vault_key);

  Person dan{"dan@x"};
  // Dan has valid keys but no entry, which is a matter of input and not of damage, hence
  // InvalidInput.
  auto stranger = api::open_membership(device(), store, dan.keys.x25519_secret, dan.id, id(), FirstContact::Listing);
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error(), FfiError(FfiError::InvalidInput{"members list does not include you"}));
  // Bob's entry is found, but its key was sealed to Bob's public key, so Dan's secret can't open
  // it. The error speaks of the sealed key and must not read like a wrong password.
  auto wrong_key = api::open_membership(device(), store, dan.keys.x25519_secret, bob.id, id(), FirstContact::Listing);
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error(), FfiError(FfiError::Corrupted{"members list: your sealed key does not open"}));
}

}  // namespace shared_vault_membership_test
