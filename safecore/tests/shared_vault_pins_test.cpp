// Other users' identities: the self-signature, the pin made on first use and
// its status afterwards, and two users meeting on one shared folder.
#include "safecore/api/shared_vault/pins.hpp"

#include <gtest/gtest.h>

#include "crypto_core/identity.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "sync_core/local_folder_store.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace shared_vault_pins_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;

// Makes the record that publish() signs and a fetch later checks, with both public keys taken from
// the same identity. The number 1700000000000 is fixed so that a test can find its digits in the
// stored text and alter them.
sv::IdentityDoc document(std::string user, const crypto_core::IdentityKeys& keys) {
  return {1,
          std::move(user),
          std::nullopt,
          sv::key_text(keys.signing_key.verifying_key().bytes()),
          sv::key_text(keys.x25519_public),
          1700000000000,
          std::nullopt};
}

// Signs the exact bytes of the record's pretty text, then stores the record and signature
// together. The signing key is passed separately from the record, so a test can publish a record
// whose own key field does not fit the signer. ASSERT_TRUE ends only this helper on failure; the
// calling test carries on.
void publish(const sync_core::RemoteStore& store, const sv::IdentityDoc& doc, const crypto_core::SigningKey& key) {
  const std::string text = sv::pretty_text(doc);
  const auto signature =
      crypto_core::sign(key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(sync_core::publish_identity_doc(store, doc, signature));
}

// The pin folder and the store are neighbours in one temporary directory, so each test starts with
// no pins and no published records. `dir` has to stay declared before `store`, whose path is built
// from it during initialisation.
class IdentityPins : public ::testing::Test {
 protected:
  // `now` becomes the pin's first_seen_at when this call is the one that makes the pin.
  std::expected<api::IdentityInfo, FfiError> fetch(std::string_view user, std::int64_t now = 10) {
    return api::fetch_checked_identity(folder(), store, user, now);
  }
  // Folds the outcomes into one text: the pin state, "none" for a success without a state, or the
  // error's debug text, so that a failed comparison prints the cause. It is a real fetch, so
  // asking about a user with no pin makes one.
  std::string status(std::string_view user) {
    auto info = fetch(user);
    return info ? info->pin_state.value_or("none") : info.error().debug();
  }
  // Reads the file again on each call, so a test sees what was stored. value() throws when the
  // read fails, which ends the test as failed.
  std::vector<sv::PinnedIdentity> pins() { return api::read_identity_pins(folder()).value(); }
  fs::path folder() const { return dir.path() / "identity"; }
  fs::path remote(std::string_view name) const { return dir.path() / "store" / "identities" / name; }

  safecore::test::TempDir dir;
  sync_core::LocalFolderStore store{dir.path() / "store"};
  crypto_core::IdentityKeys bob = crypto_core::generate_identity().value();
};

TEST_F(IdentityPins, FirstSeenThenMatchThenChangedUntilCleared) {
  publish(store, document("Bob@X", bob), bob.signing_key);
  // 42 differs from the default of 10, so the first_seen_at checked below can only have come from
  // this call.
  auto first = fetch("Bob@X", 42);
  ASSERT_TRUE(first) << first.error().debug();
  EXPECT_EQ(first->pin_state, "first_seen");
  ASSERT_EQ(pins().size(), 1u);
  // The record says "Bob@X", yet the pin holds the lower-case id; this is why "BOB@x" and "bob@X"
  // below reach the same pin.
  EXPECT_EQ(pins()[0].user_id, "bob@x");
  EXPECT_EQ(pins()[0].first_seen_at, 42);
  EXPECT_EQ(pins()[0].fingerprint, first->fingerprint);
  EXPECT_EQ(status("Bob@X"), "match");
  // A match adds no second pin.
  EXPECT_EQ(pins().size(), 1u);
  // The pin is found whatever the case of the id's ASCII letters.
  EXPECT_EQ(
      api::check_identity_pin(folder(), "BOB@x", first->ed25519_public_key, first->x25519_public_key, "", 1).value(),
      "match");

  // Only the X25519 key replaced, properly signed: no longer a match.
  auto swapped = document("Bob@X", bob);
  swapped.x25519_pk_b64 = sv::key_text(crypto_core::generate_identity().value().x25519_public);
  // Bob's unchanged Ed25519 key signs the altered record, so the self-signature holds and the
  // difference shows up as "changed", not as a Corrupted error.
  publish(store, swapped, bob.signing_key);
  EXPECT_EQ(status("Bob@X"), "changed");

  // Rotated keys: changed, and the pin keeps the old keys until cleared.
  auto rotated = crypto_core::generate_identity().value();
  // The new record is signed by the new key it carries. A self-signature proves only that record
  // and key belong together; the pin is what notices that the key is not the earlier one.
  publish(store, document("Bob@X", rotated), rotated.signing_key);
  EXPECT_EQ(status("Bob@X"), "changed");
  // Two fetches have reported "changed" by now and neither replaced the pin. If one had, the next
  // fetch would say "match" and the warning would be lost.
  EXPECT_EQ(pins()[0].x25519_pk_b64, first->x25519_public_key);
  ASSERT_TRUE(api::remove_identity_pin(folder(), "bob@X"));
  // With the pin gone the next fetch counts as a first contact, and pins the rotated keys.
  EXPECT_EQ(status("Bob@X"), "first_seen");
  EXPECT_EQ(pins()[0].ed25519_pk_b64, sv::key_text(rotated.signing_key.verifying_key().bytes()));
}

TEST_F(IdentityPins, TheSelfSignatureCoversEveryKnownField) {
  publish(store, document("bob@x", bob), bob.signing_key);
  // A member the record does not know, added after signing, is dropped before the check.
  std::string text = safecore::test::read_text(remote("bob@x.json"));
  // Position 1 is just after the opening brace, so the text stays valid JSON with one more member
  // in front.
  text.insert(1, "\n  \"extra\": [1, 2],");
  safecore::test::write_text(remote("bob@x.json"), text);
  // The signature still holds although the stored bytes differ from the signed ones, so it is
  // checked against the known fields written out again, not against the file's text.
  EXPECT_EQ(status("bob@x"), "first_seen");
  // Changes one digit of a known field and keeps the length. The extra member is still there, but
  // it was accepted above, so the digit alone causes the failure.
  text.replace(text.find("1700000000000"), 13, "1700000000001");
  safecore::test::write_text(remote("bob@x.json"), text);
  EXPECT_EQ(fetch("bob@x").error(), FfiError(FfiError::Corrupted{"identity self-signature invalid"}));

  auto bad_key = document("eve@x", bob);
  // "AAAA" is valid Base64 for three bytes, so decoding succeeds and the length check is what
  // refuses the key.
  bad_key.ed25519_pk_b64 = "AAAA";
  publish(store, bad_key, bob.signing_key);
  EXPECT_EQ(fetch("eve@x").error(), FfiError(FfiError::Corrupted{"remote ed25519_pk length must be 32 bytes"}));
}

TEST_F(IdentityPins, FileNamesKeepTheCaseAndShareReplacedCharacters) {
  publish(store, document("bob@x", bob), bob.signing_key);
  EXPECT_EQ(fetch("BOB@x").error(), FfiError(FfiError::NotFound{}));
  publish(store, document("a b@x", bob), bob.signing_key);
  EXPECT_EQ(fetch("a_b@x").error(),
            FfiError(FfiError::Corrupted{"identity doc user_id mismatch: requested=a_b@x got=a b@x"}));
  // Neither the missing record nor the mismatched one left a pin behind.
  EXPECT_TRUE(pins().empty());
}

TEST_F(IdentityPins, ClearingWritesThePinsBackAndADamagedFileStopsFetches) {
  // Clearing an id that has no pin succeeds and still writes the file, here as an empty list.
  ASSERT_TRUE(api::remove_identity_pin(folder(), "nobody@x"));
  EXPECT_EQ(safecore::test::read_text(folder() / "identity_pins.json"), "[]");
  // Valid JSON, but an object where a list of pins is expected.
  safecore::test::write_text(folder() / "identity_pins.json", "{}");
  publish(store, document("bob@x", bob), bob.signing_key);
  auto fetched = fetch("bob@x");
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().is<FfiError::Corrupted>());
  // The damaged file is left as found. Replacing it with a fresh list would turn each known user
  // into a first contact again.
  EXPECT_EQ(safecore::test::read_text(folder() / "identity_pins.json"), "{}");
  EXPECT_FALSE(api::remove_identity_pin(folder(), "bob@x"));
}

// Two users of their own accounts, each with the shared folder connected.
TEST(TwoIdentities, FetchRotateAndClearAgainstOneSharedFolder) {
  std::optional<safecore::test::ScopedEnv> env;
  env.emplace("ORBALEN_DATA_DIR", "");
  safecore::test::TempDir shared;
  auto ann_account = safecore::test::member_account(0);
  auto bob_account = safecore::test::member_account(1);
  sync_device_support::Device ann(ann_account);
  sync_device_support::Device bob(bob_account);
  // Both devices get the same folder as shared storage, which is the only link between the two
  // accounts.
  for (auto* device : {&ann, &bob}) {
    safecore::api::sync::SyncConfig config;
    config.provider = "local_folder";
    config.folder_path = shared.path().string();
    config.conflict_policy = "lww";
    ASSERT_TRUE(safecore::api::sync::write_sync_config(device->vault() / api::shared_storage_file_name, config));
  }
  const auto password = safecore::test::test_password;
  ASSERT_TRUE(api::enable_sharing(ann.state(), "ann@x", password, std::nullopt, std::nullopt));
  ASSERT_TRUE(api::enable_sharing(bob.state(), "bob@x", password, std::nullopt, std::nullopt));
  sync_core::LocalFolderStore store(shared.path());

  // Fetches as Ann, with her vault and her clock, so the states below come from her pins whatever
  // Bob did in between.
  const auto fetch_bob = [&] {
    ann.use();
    auto info = api::fetch_checked_identity(ann.vault(), store, "bob@x", ann.clock().unix_ms());
    return info ? info->pin_state.value_or("none") : info.error().debug();
  };
  EXPECT_EQ(fetch_bob(), "first_seen");
  EXPECT_EQ(fetch_bob(), "match");
  bob.clock().advance(std::chrono::seconds(1));
  ASSERT_TRUE(api::rotate_self_identity(bob.state(), password));  // published at once
  // No sync ran after the rotation: the fetch reads the record Bob's rotation had already put in
  // the shared folder.
  EXPECT_EQ(fetch_bob(), "changed");
  ASSERT_TRUE(api::clear_identity_pin(ann.state(), "BOB@x"));
  EXPECT_EQ(fetch_bob(), "first_seen");
  auto listed = api::list_pinned_identities(ann.state());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  // The pin Ann made after clearing carries the fingerprint Bob sees for himself, so the two could
  // compare them.
  EXPECT_EQ((*listed)[0].fingerprint, api::get_self_identity(bob.state()).value()->fingerprint);
}

}  // namespace shared_vault_pins_test
