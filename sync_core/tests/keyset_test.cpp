// The keyset bundle, its tags, publishing and the anti-rollback anchor, alone
// and inside sync rounds between two vault folders sharing one store.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/encoding.hpp"
#include "sync_core/keyset_anchor.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "sync_core/keyset_publish.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"

namespace keyset_test {

using sync_core::KeysetBundle;
using sync_core::SyncError;
using sync_fixture::HookedStore;
using sync_fixture::item_id;
using sync_fixture::Op;
using sync_fixture::read_text;
using sync_fixture::vault_id;
using sync_fixture::World;
namespace fs = std::filesystem;

// Seals under a numbered key: only the same key opens, as the vault's own
// keys do; `key` changes when a test rotates the vault's keys.
class KeyedSealer final : public sync_core::SyncSealer {
 public:
  explicit KeyedSealer(int number) : key(number) {}
  int key;
  // The sealed form is the prefix followed by the unchanged plain bytes. Tests rely on this to
  // read a sealed file by cutting off "key1:" and to write one by hand.
  sync_core::SyncResult<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) const override {
    const std::string head = prefix();
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), plain.begin(), plain.end());
    return out;
  }
  sync_core::SyncResult<base::SecretBytes> open(std::span<const std::uint8_t> sealed) const override {
    const std::string head = prefix();
    // The length is compared first, because std::equal would otherwise read past the end of a
    // short input. The error text reappears word for word in a round test below, after the prefix
    // that display puts before it.
    if (sealed.size() < head.size() || !std::equal(head.begin(), head.end(), sealed.begin()))
      return std::unexpected(SyncError::Unavailable{
          .text = "manifest decrypt: wrong key", .lasting = false, .unreachable = false, .manifest_unopened = true});
    base::SecretBytes plain;
    plain.assign(sealed.begin() + static_cast<std::ptrdiff_t>(head.size()), sealed.end());
    return plain;
  }

 private:
  // The colon ends the number, so data sealed under key 12 does not start with the prefix of key
  // 1.
  std::string prefix() const { return "key" + std::to_string(key) + ":"; }
};

// Ids made of one repeated byte are equal exactly when their fill is equal, so a test can make a
// foreign id by picking another byte.
std::array<std::uint8_t, 16> raw_id(std::uint8_t fill) {
  std::array<std::uint8_t, 16> id{};
  id.fill(fill);
  return id;
}

// The bytes are filler and not real ciphertext. Different fill values let a test see which side's
// wrap ended up in a merged bundle.
crypto_core::WrappedKey wrapped(std::uint8_t fill) {
  crypto_core::WrappedKey key;
  key.nonce.fill(fill);
  key.ciphertext.assign(48, fill);
  return key;
}

// An account of a test user holding this vault and one more.
crypto_core::AccountKeySet test_account() {
  crypto_core::AccountKeySet account;
  account.account_id = raw_id(0xa1);
  account.created_at = 1'700'000'000'000;
  account.kdf.memory_kib = 19456;
  account.kdf.time_cost = 2;
  account.kdf.parallelism = 1;
  account.kdf.salt.fill(7);
  account.wrapped_ark = wrapped(1);
  // The order matters to the tests: erasing the first element drops this vault from the account,
  // while pop_back drops the other one.
  account.vaults = {{vault_id.bytes, wrapped(2)}, {raw_id(0x33), wrapped(3)}};
  return account;
}

crypto_core::VaultKeySlot test_keyslot() {
  crypto_core::VaultKeySlot slot;
  // This has to equal the account id in test_account, and the vault id below has to be the tested
  // vault's. Fetching and publishing both refuse a bundle whose ids disagree.
  slot.account_id = raw_id(0xa1);
  slot.vault_id = vault_id.bytes;
  slot.wrapped_vmk = wrapped(4);
  slot.wrapped_ikek = wrapped(5);
  return slot;
}

// Carries the required fields alone, with no tags and no rotation or password time, and leaves
// schema_version at its default. The push time is a constant, so it does not follow the test
// clock.
KeysetBundle untagged_bundle(std::uint64_t version) {
  KeysetBundle bundle;
  bundle.vault_id = vault_id;
  bundle.bundle_version = version;
  bundle.pushed_at = 1'700'000'000'123;
  bundle.pushed_by = sync_fixture::uuid("00000000-0000-4000-8000-000000000009");
  bundle.account = test_account();
  bundle.keyslot = test_keyslot();
  return bundle;
}

KeysetBundle tagged_bundle(std::uint64_t version, const sync_core::SyncSealer& sealer) {
  KeysetBundle bundle = untagged_bundle(version);
  // The sealed text names the vault, the version and the push time, so the tag must be made after
  // those are settled. Changing either number afterwards breaks it. The dereference needs a sealer
  // that succeeds, as KeyedSealer does.
  bundle.version_tag =
      *sync_core::make_keyset_tag(sync_core::version_tag_text(vault_id, version, bundle.pushed_at), sealer);
  return bundle;
}

// Writes straight to the store, without the version counting and anchor checks of a publish. This
// lets a test place an older or an untagged bundle that publishing would not produce.
void put_bundle(const sync_core::RemoteStore& store, const KeysetBundle& bundle) {
  ASSERT_TRUE(store.put(sync_core::keyset_bundle_path(vault_id), *sync_core::encode_keyset_bundle(bundle)));
}

// Takes any text, so a test can store malformed JSON or put back the saved bytes of an earlier
// bundle.
void put_text(const sync_core::RemoteStore& store, std::string_view text) {
  ASSERT_TRUE(store.put(sync_core::keyset_bundle_path(vault_id),
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

KeysetBundle remote_bundle(const sync_core::RemoteStore& store) {
  // The id is given twice: once to find the bundle and once as the vault it is expected to name.
  auto bundle = sync_core::fetch_keyset_bundle(store, vault_id, vault_id);
  EXPECT_TRUE(bundle) << (bundle ? "" : bundle.error().display());
  // ASSERT macros need a void function, so a failed fetch is recorded as a test failure and an
  // empty bundle is returned for the test to go on with.
  return bundle ? *bundle : KeysetBundle{};
}

std::string error_text(const SyncError& error) { return error.display(); }

// The publish inputs of one device; the account and key slot live as long.
struct Publisher {
  // The store, sealer and clock are held by reference and must outlive the publisher, while the
  // folder, account and key slot are its own copies. Tests initialise the first four members by
  // position and change the rest afterwards.
  const sync_core::RemoteStore& store;
  fs::path folder;
  const sync_core::SyncSealer& sealer;
  const base::Clock& clock;
  crypto_core::AccountKeySet account = test_account();
  crypto_core::VaultKeySlot keyslot = test_keyslot();
  // Zero stands for no known password change. A publish then writes neither password_changed_at
  // nor account_tag.
  std::int64_t password_changed_at = 0;
  base::Uuid device = sync_fixture::uuid("00000000-0000-4000-8000-000000000001");

  // Built anew for each call, so a field changed between two publishes takes effect in the second.
  sync_core::KeysetPublish inputs() const {
    return {store, vault_id, device, account, keyslot, folder, sealer, password_changed_at, clock};
  }
  sync_core::SyncResult<std::uint64_t> update() const { return sync_core::publish_keyset_bundle_update(inputs()); }
  // The given time becomes the bundle's rekeyed_at, which later plain updates carry along.
  sync_core::SyncResult<std::uint64_t> rekeyed(std::int64_t at) const {
    return sync_core::publish_keyset_bundle_rekeyed(inputs(), at);
  }
};

sync_core::KeysetCheck check_of(const World& world, const fs::path& folder, const sync_core::SyncSealer& sealer) {
  // The world's clock is passed on so that last_seen_at in a rewritten anchor can be predicted.
  return {world.store(), vault_id, folder, sealer, world.clock};
}

std::optional<sync_core::KeysetAnchor> anchor_of(const fs::path& folder, const sync_core::SyncSealer& sealer) {
  auto anchor = sync_core::read_keyset_anchor(folder, sealer);
  EXPECT_TRUE(anchor) << (anchor ? "" : anchor.error().display());
  // An absent anchor and a failed read both return nullopt, but the failed read has already been
  // marked as a test failure above.
  return anchor ? *anchor : std::nullopt;
}

// Runs one whole sync round for a folder under the given keys. The folder and sealer tell the
// devices apart; the device id is the same for each call. A null store means the world's own.
sync_core::SyncResult<sync_core::engine::SyncReport> round(const World& world, const fs::path& folder,
                                                           const sync_core::SyncSealer& sealer,
                                                           const sync_core::RemoteStore* store = nullptr) {
  sync_core::engine::SyncContext context{.vault_folder = folder,
                                         .store = store ? *store : world.store(),
                                         .sealer = sealer,
                                         .device_id = sync_fixture::uuid("00000000-0000-4000-8000-000000000001"),
                                         .vault_id = vault_id,
                                         .clock = world.clock};
  return sync_core::engine::sync_vault(context);
}

// ---------------------------------------------------------------------------
// The bundle's JSON form.

TEST(KeysetBundleForm, EncoderLeavesOutAbsentFieldsButWritesTheRecoveryWrapAsNull) {
  const auto bytes = *sync_core::encode_keyset_bundle(untagged_bundle(3));
  const std::string text(bytes.begin(), bytes.end());
  // The ordered variant keeps keys in the order they were written. The plain json type would sort
  // them, and the key order compared below would mean nothing.
  const auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "vault_id", "bundle_version", "pushed_at", "pushed_by",
                                            "account", "keyslot"}));
  EXPECT_EQ(json["schema_version"], 2);
  EXPECT_EQ(json["vault_id"], vault_id.to_string());
  EXPECT_TRUE(json["account"]["wrapped_ark_recovery"].is_null());
  // The salt is an array with one number per byte, not an encoded string.
  EXPECT_EQ(json["account"]["kdf"]["salt"].size(), 32u);
  // The encoding is compact. A search for blanks works as a check because no string in this bundle
  // contains one.
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);

  KeysetBundle full = untagged_bundle(3);
  // The encoder and decoder treat the tags as plain strings and do not verify them, so any text
  // will do.
  full.version_tag = "dGFn";
  full.rekeyed_at = 5;
  full.password_changed_at = 6;
  full.account_tag = "YQ==";
  const auto full_bytes = *sync_core::encode_keyset_bundle(full);
  const auto full_json = nlohmann::ordered_json::parse(full_bytes.begin(), full_bytes.end());
  keys.clear();
  for (const auto& [key, value] : full_json.items()) keys.push_back(key);
  // The first seven keys are the required ones compared above, so this looks at the optional ones
  // that follow and at their order.
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 7, keys.end()),
            (std::vector<std::string>{"version_tag", "rekeyed_at", "password_changed_at", "account_tag"}));
  EXPECT_EQ(*sync_core::decode_keyset_bundle({reinterpret_cast<const char*>(full_bytes.data()), full_bytes.size()}),
            full);
}

TEST(KeysetBundleForm, ReaderRulesForRequiredUnknownNullAndRepeatedKeys) {
  const auto bytes = *sync_core::encode_keyset_bundle(untagged_bundle(3));
  const std::string text(bytes.begin(), bytes.end());
  auto json = nlohmann::ordered_json::parse(text);

  auto with_unknown = json;
  with_unknown["future_field"] = {1, 2};
  // An explicit null in an optional field reads as if the field were absent.
  with_unknown["rekeyed_at"] = nullptr;
  auto read = sync_core::decode_keyset_bundle(with_unknown.dump());
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_FALSE(read->rekeyed_at.has_value());

  for (const char* field :
       {"schema_version", "vault_id", "bundle_version", "pushed_at", "pushed_by", "account", "keyslot"}) {
    auto without = json;
    without.erase(field);
    auto refused = sync_core::decode_keyset_bundle(without.dump());
    ASSERT_FALSE(refused) << field;
    EXPECT_TRUE(refused.error().is<SyncError::Serialization>());
    // The error has to name the missing field, which also shows that the refusal came from that
    // field and not from another.
    EXPECT_NE(error_text(refused.error()).find(field), std::string::npos) << error_text(refused.error());
  }

  // A JSON object in the library cannot hold a key twice, so the repetition is spliced into the
  // text: the opening brace is cut off and a new start put in front, giving bundle_version first
  // as 1 and then as 3.
  const std::string repeated = "{\"bundle_version\":1," + text.substr(1);
  EXPECT_FALSE(sync_core::decode_keyset_bundle(repeated));

  struct Broken {
    const char* what;
    nlohmann::ordered_json bundle;
    const char* message;
  };
  auto short_salt = json;
  // Removing one element leaves each array valid JSON but one byte short: 31 for the salt, 11 for
  // the nonce, 15 for the id. The length checks alone can catch these.
  short_salt["account"]["kdf"]["salt"].erase(0);
  auto short_nonce = json;
  short_nonce["keyslot"]["wrapped_vmk"]["nonce"].erase(0);
  auto short_id = json;
  short_id["keyslot"]["account_id"].erase(0);
  auto other_kdf = json;
  // Still a string, so the type is right; the reader refuses it because of the algorithm it names.
  other_kdf["account"]["kdf"]["algorithm"] = "scrypt";
  for (const auto& broken :
       {Broken{"salt", short_salt, "salt must be 32 bytes"}, Broken{"nonce", short_nonce, "expected 12 bytes, got 11"},
        Broken{"id", short_id, "id must be 16 bytes"}, Broken{"kdf", other_kdf, ""}}) {
    auto refused = sync_core::decode_keyset_bundle(broken.bundle.dump());
    ASSERT_FALSE(refused) << broken.what;
    EXPECT_NE(error_text(refused.error()).find(broken.message), std::string::npos) << error_text(refused.error());
  }
}

TEST(KeysetBundleFetch, SchemaAndVaultChecks) {
  World world;
  // An empty store gives its own kind of error, which keeps "nothing published yet" apart from a
  // bundle that cannot be used.
  EXPECT_TRUE(sync_core::fetch_keyset_bundle(world.store(), vault_id).error().is<SyncError::RemoteNotFound>());

  // Schema numbers up to the current 2 are accepted, including 0.
  for (std::uint16_t schema : {0, 1, 2}) {
    KeysetBundle bundle = untagged_bundle(1);
    bundle.schema_version = schema;
    put_bundle(world.store(), bundle);
    EXPECT_TRUE(sync_core::fetch_keyset_bundle(world.store(), vault_id, vault_id)) << schema;
  }
  KeysetBundle future = untagged_bundle(1);
  future.schema_version = 3;
  // The bundle is wrong in two ways, and the schema message must win. A newer schema may have
  // changed the meaning of the other fields, so it is judged before the ids.
  future.vault_id = sync_fixture::uuid("11111111-1111-4111-8111-111111111111");
  put_bundle(world.store(), future);
  auto refused = sync_core::fetch_keyset_bundle(world.store(), vault_id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "unsupported sync manifest schema: 3");

  const base::Uuid other = sync_fixture::uuid("11111111-1111-4111-8111-111111111111");
  struct Case {
    const char* what;
    std::function<void(KeysetBundle&)> change;
    std::optional<base::Uuid> expected;
  };
  // In the first three cases the caller states no expected vault, so the mismatch must be found
  // from the bundle's own ids and the vault it was fetched for. In the last one the bundle is
  // consistent and just the caller's expectation differs.
  const Case cases[] = {
      {"bundle names another vault", [&](KeysetBundle& b) { b.vault_id = other; }, std::nullopt},
      {"key slot names another vault", [&](KeysetBundle& b) { b.keyslot.vault_id = other.bytes; }, std::nullopt},
      {"account and key slot differ", [](KeysetBundle& b) { b.keyslot.account_id = raw_id(0xbb); }, std::nullopt},
      {"another expected vault", [](KeysetBundle&) {}, other},
  };
  for (const auto& c : cases) {
    KeysetBundle bundle = untagged_bundle(1);
    c.change(bundle);
    put_bundle(world.store(), bundle);
    auto fetched = sync_core::fetch_keyset_bundle(world.store(), vault_id, c.expected);
    ASSERT_FALSE(fetched) << c.what;
    EXPECT_TRUE(fetched.error().is<SyncError::VaultIdMismatch>()) << c.what;
  }

  // Text that does not parse is a serialization error, not a vault mismatch.
  put_text(world.store(), "{not json");
  EXPECT_TRUE(sync_core::fetch_keyset_bundle(world.store(), vault_id).error().is<SyncError::Serialization>());
}

// ---------------------------------------------------------------------------
// The two tags.

TEST(KeysetBundleTags, VersionTagBindsVersionAndTimeOnly) {
  const KeyedSealer sealer(1);
  // Verification has three outcomes: false for a bundle without a tag, true for a matching one,
  // and an error for a tag that is there but does not fit. Callers must not treat false as a
  // failed check.
  EXPECT_EQ(*sync_core::verify_keyset_version_tag(untagged_bundle(4), sealer), false);
  const KeysetBundle tagged = tagged_bundle(4, sealer);
  EXPECT_EQ(*sync_core::verify_keyset_version_tag(tagged, sealer), true);

  const std::string altered = "keyset bundle version tag does not match \u2014 remote bundle was altered";
  struct Case {
    const char* what;
    std::function<void(KeysetBundle&)> change;
    bool still_verifies;
  };
  // The last three changes touch the key slot and the account, which the version tag does not
  // cover, so verification still returns true. A tag that is not even Base64 gives the same
  // message as one that does not match.
  const Case cases[] = {
      {"pushed_at", [](KeysetBundle& b) { b.pushed_at += 1; }, false},
      {"bundle_version", [](KeysetBundle& b) { b.bundle_version += 1; }, false},
      {"not Base64", [](KeysetBundle& b) { b.version_tag = "***"; }, false},
      {"key slot", [](KeysetBundle& b) { b.keyslot.wrapped_vmk = wrapped(9); }, true},
      {"vault list", [](KeysetBundle& b) { b.account.vaults.pop_back(); }, true},
      {"recovery wrap", [](KeysetBundle& b) { b.account.wrapped_ark_recovery = wrapped(8); }, true},
  };
  for (const auto& c : cases) {
    KeysetBundle bundle = tagged;
    c.change(bundle);
    auto verified = sync_core::verify_keyset_version_tag(bundle, sealer);
    if (c.still_verifies) {
      EXPECT_TRUE(verified && *verified) << c.what;
    } else {
      ASSERT_FALSE(verified) << c.what;
      EXPECT_EQ(error_text(verified.error()), "data corrupted: " + altered) << c.what;
    }
  }
  // Made under the vault's earlier keys.
  EXPECT_FALSE(sync_core::verify_keyset_version_tag(tagged, KeyedSealer(2)));
}

TEST(KeysetBundleTags, NegativePushTimeKeepsItsSign) {
  // The parts are separated by bars, and a negative time keeps its minus sign, so -5 and 5 seal to
  // different texts.
  EXPECT_EQ(sync_core::version_tag_text(vault_id, 12, -5), "orbalen.keyset.version:" + vault_id.to_string() + "|12|-5");
}

// The digest against b3sum over the same two compact objects, written by an
// independent JSON library.
TEST(KeysetBundleTags, AccountDigestMatchesB3sumOfThePasswordMaterial) {
  const crypto_core::AccountKeySet account = test_account();
  // The digest is taken over bytes, so the key order set here is part of the format. Reordering
  // these assignments would change the expected digest.
  nlohmann::ordered_json kdf;
  kdf["algorithm"] = "argon2id";
  kdf["memory_kib"] = account.kdf.memory_kib;
  kdf["time_cost"] = account.kdf.time_cost;
  kdf["parallelism"] = account.kdf.parallelism;
  kdf["salt"] = account.kdf.salt;
  nlohmann::ordered_json ark;
  ark["nonce"] = account.wrapped_ark.nonce;
  ark["ciphertext"] = account.wrapped_ark.ciphertext;
  World world;
  const fs::path file = world.store_root() / "material";
  // The two objects follow each other with nothing between them.
  sync_fixture::write_text(file, kdf.dump() + ark.dump());
  // Needs the b3sum program on the search path. If it is missing, the pipe delivers no digest and
  // the read of 64 characters below fails the test. The quotes keep a path with blanks in one
  // piece.
  const std::string command = "b3sum --no-names '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // Room for 64 hex digits and a terminator, which the zero initialisation supplies because fread
  // adds none.
  char digest[65] = {};
  ASSERT_EQ(std::fread(digest, 1, 64, pipe), 64u);
  ::pclose(pipe);
  EXPECT_EQ(sync_core::account_digest(account), std::string(digest));
  // The tag text binds the digest to the vault, the bundle version and the time of the password
  // change, in that order.
  EXPECT_EQ(sync_core::account_tag_text(vault_id, 3, 99, account),
            "orbalen.account.password:" + vault_id.to_string() + "|3|99|" + std::string(digest));
}

TEST(KeysetBundleTags, AccountTagCoversThePasswordMaterial) {
  const KeyedSealer sealer(1);
  KeysetBundle bundle = untagged_bundle(4);
  bundle.password_changed_at = 1234;
  // The version and time sealed here must equal the bundle's own fields, since verification
  // rebuilds the text from them.
  bundle.account_tag =
      *sync_core::make_keyset_tag(sync_core::account_tag_text(vault_id, 4, 1234, bundle.account), sealer);
  const auto check = sync_core::verify_account_tag(bundle, sealer);
  EXPECT_TRUE(check.verified);
  EXPECT_EQ(check.password_changed_at, 1234);

  struct Case {
    const char* what;
    std::function<void(KeysetBundle&)> change;
    bool same_material;
  };
  // The last column checks a second function on the same changes. The salt and the wrapped key are
  // password material; the time and the tag are not, so those three cases still count as the same
  // material although the tag no longer verifies.
  const Case cases[] = {
      {"salt", [](KeysetBundle& b) { b.account.kdf.salt[0] ^= 1; }, false},
      {"ciphertext byte", [](KeysetBundle& b) { b.account.wrapped_ark.ciphertext[10] ^= 1; }, false},
      {"time", [](KeysetBundle& b) { b.password_changed_at = 1235; }, true},
      {"no tag", [](KeysetBundle& b) { b.account_tag.reset(); }, true},
      {"no time", [](KeysetBundle& b) { b.password_changed_at.reset(); }, true},
  };
  for (const auto& c : cases) {
    KeysetBundle changed = bundle;
    c.change(changed);
    EXPECT_FALSE(sync_core::verify_account_tag(changed, sealer).verified) << c.what;
    EXPECT_EQ(sync_core::same_password_material(changed.account, bundle.account), c.same_material) << c.what;
  }
  // A tag sealed under other keys is reported as unverified through the flag, not as an error like
  // the version tag.
  EXPECT_FALSE(sync_core::verify_account_tag(bundle, KeyedSealer(2)).verified);
  KeysetBundle other_vaults = bundle;
  // The vault list and the recovery wrap lie outside the tag, so each device can keep its own
  // without invalidating it.
  other_vaults.account.vaults.clear();
  other_vaults.account.wrapped_ark_recovery = wrapped(8);
  EXPECT_TRUE(sync_core::verify_account_tag(other_vaults, sealer).verified);
}

// ---------------------------------------------------------------------------
// The anchor and the round's keyset check.

TEST(KeysetAnchor, NoAnchorAndNoBundle) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  // With nothing seen and nothing published the check passes and leaves no anchor file, as there
  // is no version to remember.
  EXPECT_TRUE(sync_core::check_keyset_against_anchor(check_of(world, folder, sealer)));
  EXPECT_FALSE(fs::exists(folder / sync_core::keyset_anchor_file_name));

  const Publisher publisher{world.store(), folder, sealer, world.clock};
  // A first publish gives version 1 and does not write the anchor. The check that follows does,
  // taking both the version and the tagged state from the remote bundle.
  EXPECT_EQ(*publisher.update(), 1u);
  EXPECT_FALSE(fs::exists(folder / sync_core::keyset_anchor_file_name));
  EXPECT_TRUE(sync_core::check_keyset_against_anchor(check_of(world, folder, sealer)));
  EXPECT_EQ(anchor_of(folder, sealer), (sync_core::KeysetAnchor{1, true}));
}

TEST(KeysetAnchor, EqualVersionRewritesTheAnchorAndALowerOneIsRefused) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  // The anchor starts at version 7 without a tag, sealed at the current test time.
  ASSERT_TRUE(sync_core::write_keyset_anchor(folder, 7, false, sealer, world.clock));
  const std::string before = read_text(folder / sync_core::keyset_anchor_file_name);

  put_bundle(world.store(), untagged_bundle(7));
  // The version stays at 7, so the later time is what makes the rewritten anchor differ from the
  // saved text.
  world.clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(sync_core::check_keyset_against_anchor(check_of(world, folder, sealer)));
  const std::string after = read_text(folder / sync_core::keyset_anchor_file_name);
  EXPECT_NE(after, before);
  // Cutting off the sealer's prefix leaves the anchor's plain JSON.
  const auto plain = nlohmann::json::parse(after.substr(std::string("key1:").size()));
  EXPECT_EQ(plain["last_seen_version"], 7);
  EXPECT_EQ(plain["last_seen_at"], world.clock.unix_ms());
  EXPECT_EQ(plain["tagged"], false);

  put_bundle(world.store(), untagged_bundle(6));
  auto refused = sync_core::check_keyset_against_anchor(check_of(world, folder, sealer));
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "data corrupted: remote keyset bundle_version 6 regressed below local-seen 7");
  // A refused check must not lower the anchor. If it did, the next round would accept version 6.
  EXPECT_EQ(anchor_of(folder, sealer)->last_seen_version, 7u);
}

TEST(KeysetAnchor, OnceTaggedAnUntaggedBundleIsRefused) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  ASSERT_TRUE(sync_core::write_keyset_anchor(folder, 2, false, sealer));
  // The tag verifies under this sealer, so the check raises the anchor to 3 and turns its tagged
  // state on.
  put_bundle(world.store(), tagged_bundle(3, sealer));
  ASSERT_TRUE(sync_core::check_keyset_against_anchor(check_of(world, folder, sealer)));
  EXPECT_EQ(anchor_of(folder, sealer), (sync_core::KeysetAnchor{3, true}));

  // Version 4 is above the anchor's 3, so the version comparison passes and the missing tag is the
  // sole reason to refuse. The anchor keeps both of its values.
  put_bundle(world.store(), untagged_bundle(4));
  auto refused = sync_core::check_keyset_against_anchor(check_of(world, folder, sealer));
  ASSERT_FALSE(refused);
  EXPECT_NE(error_text(refused.error()).find("keyset bundle lost its version tag"), std::string::npos);
  EXPECT_EQ(anchor_of(folder, sealer), (sync_core::KeysetAnchor{3, true}));

  // A join records its version and keeps the anchor's own tagged state.
  ASSERT_TRUE(sync_core::record_keyset_anchor(folder, 9, sealer));
  EXPECT_EQ(anchor_of(folder, sealer), (sync_core::KeysetAnchor{9, true}));
  const fs::path fresh = world.store_root().parent_path() / "device-2";
  // A folder with no anchor has no tagged state to keep, so the new one starts untagged.
  ASSERT_TRUE(sync_core::record_keyset_anchor(fresh, 9, sealer));
  EXPECT_EQ(anchor_of(fresh, sealer), (sync_core::KeysetAnchor{9, false}));
}

TEST(KeysetAnchor, MissingBundleAfterOneWasSeenIsRefusedByCheckAndPublish) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  // The anchor remembers version 5 while the store is empty, which looks the same as a store that
  // is temporarily not there.
  ASSERT_TRUE(sync_core::write_keyset_anchor(folder, 5, true, sealer));
  auto check = sync_core::check_keyset_against_anchor(check_of(world, folder, sealer));
  ASSERT_FALSE(check);
  EXPECT_EQ(error_text(check.error()),
            "backend unavailable: keyset bundle missing on remote but local has seen version 5 \u2014 remote may be "
            "temporarily unreachable rather than empty");

  // The wrapper counts calls, so zero puts shows that the publish stopped before it wrote.
  // Starting again at version 1 would have undone the rollback check for devices that had seen 5.
  HookedStore hooked(world.store());
  const Publisher publisher{hooked, folder, sealer, world.clock};
  auto published = publisher.update();
  ASSERT_FALSE(published);
  EXPECT_EQ(error_text(published.error()),
            "backend unavailable: refusing to reset keyset bundle: local has seen version 5 but remote returned "
            "not-found \u2014 remote may be temporarily unreachable (unmounted volume / iCloud placeholder) rather "
            "than empty");
  EXPECT_EQ(hooked.puts.load(), 0);
  EXPECT_FALSE(fs::exists(world.store_root() / sync_core::keyset_bundle_path(vault_id)));
}

TEST(KeysetAnchor, AnchorSealedUnderEarlierKeysStopsChecksAndPublishesUntilDeleted) {
  World world;
  const KeyedSealer old_keys(1), new_keys(2);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  ASSERT_TRUE(sync_core::write_keyset_anchor(folder, 1, true, old_keys));
  // The bundle is tagged under the new keys and its version equals the anchor's, so the anchor
  // that will not open is the one thing in the way.
  put_bundle(world.store(), tagged_bundle(1, new_keys));

  const Publisher publisher{world.store(), folder, new_keys, world.clock};
  // The second pass shows that a refusal does not delete or replace the anchor: both calls fail
  // again in the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto check = sync_core::check_keyset_against_anchor(check_of(world, folder, new_keys));
    ASSERT_FALSE(check);
    EXPECT_TRUE(error_text(check.error()).starts_with("data corrupted: anti-rollback anchor unreadable ("))
        << error_text(check.error());
    EXPECT_NE(error_text(check.error()).find(") \u2014 sync.keyset.version.json "), std::string::npos);
    auto published = publisher.update();
    ASSERT_FALSE(published);
    EXPECT_TRUE(error_text(published.error()).starts_with("data corrupted: anti-rollback anchor unreadable ("));
  }
  // Without the anchor the folder counts as never having seen a bundle. The check accepts version
  // 1 and records it under the new keys, and the next publish gives 2.
  fs::remove(folder / sync_core::keyset_anchor_file_name);
  EXPECT_TRUE(sync_core::check_keyset_against_anchor(check_of(world, folder, new_keys)));
  EXPECT_EQ(*publisher.update(), 2u);
}

TEST(KeysetAnchor, AnchorThatOpensToNoRecordIsASerializationError) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  // The prefix makes it open, but last_seen_at is missing and is required. The error differs from
  // that of an anchor sealed under other keys.
  sync_fixture::write_text(folder / sync_core::keyset_anchor_file_name, "key1:{\"last_seen_version\":3}");
  EXPECT_TRUE(sync_core::read_keyset_anchor(folder, sealer).error().is<SyncError::Serialization>());
  // Blanks around the object and unknown keys are tolerated, and a missing tagged field reads as
  // false.
  sync_fixture::write_text(folder / sync_core::keyset_anchor_file_name,
                           "key1: {\"last_seen_version\":3,\"last_seen_at\":1,\"extra\":0} ");
  EXPECT_EQ(anchor_of(folder, sealer), (sync_core::KeysetAnchor{3, false}));
}

// Only an anchor that is not there counts as none: one that cannot be looked
// at must not switch the rollback check off.
TEST(KeysetAnchor, AnchorThatCannotBeLookedAtIsAnError) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  fs::create_directories(folder);
  // The link points to its own name, so following it never ends and the lookup fails with an error
  // other than "not found".
  fs::create_symlink(sync_core::keyset_anchor_file_name, folder / sync_core::keyset_anchor_file_name);
  auto anchor = sync_core::read_keyset_anchor(folder, sealer);
  ASSERT_FALSE(anchor);
  EXPECT_TRUE(anchor.error().is<SyncError::Io>()) << anchor.error().display();
}

// ---------------------------------------------------------------------------
// Publishing.

TEST(KeysetPublishing, VersionsRiseAndTheRotationTimeIsCarried) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  const Publisher publisher{world.store(), folder, sealer, world.clock};
  EXPECT_EQ(*publisher.update(), 1u);
  KeysetBundle first = remote_bundle(world.store());
  EXPECT_EQ(first.pushed_by, publisher.device);
  EXPECT_EQ(first.pushed_at, world.clock.unix_ms());
  EXPECT_EQ(first.keyslot, publisher.keyslot);
  EXPECT_EQ(first.account, publisher.account);
  EXPECT_EQ(*sync_core::verify_keyset_version_tag(first, sealer), true);
  // The publisher's password time is zero and nothing was rotated, so none of the optional account
  // and rotation fields appear.
  EXPECT_FALSE(first.rekeyed_at || first.password_changed_at || first.account_tag);

  EXPECT_EQ(*publisher.rekeyed(777), 2u);
  EXPECT_EQ(remote_bundle(world.store()).rekeyed_at, 777);
  // The first two publishes share one clock reading. Moving it makes sure that the third bundle's
  // push time is its own.
  world.clock.advance(std::chrono::milliseconds(3));
  EXPECT_EQ(*publisher.update(), 3u);
  const KeysetBundle third = remote_bundle(world.store());
  // The publisher does not hold the rotation time, so a plain update must have taken it from the
  // bundle it replaces. Losing it would leave devices with old keys without the request to rejoin.
  EXPECT_EQ(third.rekeyed_at, 777);
  EXPECT_EQ(third.pushed_at, world.clock.unix_ms());
  EXPECT_EQ(*sync_core::verify_keyset_version_tag(third, sealer), true);
}

TEST(KeysetPublishing, NewerVerifiedRemotePasswordIsAdopted) {
  World world;
  const KeyedSealer sealer(1);
  const fs::path folder = world.store_root().parent_path() / "device-1";
  // Another device changed the master password at 5000 and published it.
  Publisher other{world.store(), world.store_root().parent_path() / "device-2", sealer, world.clock};
  other.account.kdf.salt.fill(9);
  other.account.wrapped_ark = wrapped(0x66);
  // A shorter vault list than this device's, so the result shows whose list was kept.
  other.account.vaults.pop_back();
  other.password_changed_at = 5000;
  ASSERT_EQ(*other.update(), 1u);

  // This device still holds the old password, changed at 1000, and its own
  // vault list and recovery wrap.
  Publisher self{world.store(), folder, sealer, world.clock};
  self.password_changed_at = 1000;
  self.account.wrapped_ark_recovery = wrapped(0x44);
  // The remote time 5000 is later than the local 1000 and its tag verifies, so the key derivation
  // settings, the wrapped key and the time come from the remote bundle. The vault list and the
  // recovery wrap stay this device's own.
  ASSERT_EQ(*self.update(), 2u);
  const KeysetBundle written = remote_bundle(world.store());
  EXPECT_EQ(written.account.kdf, other.account.kdf);
  EXPECT_EQ(written.account.wrapped_ark, other.account.wrapped_ark);
  EXPECT_EQ(written.password_changed_at, 5000);
  EXPECT_EQ(written.account.vaults, self.account.vaults);
  EXPECT_EQ(written.account.wrapped_ark_recovery, self.account.wrapped_ark_recovery);
  // The tag text contains the version, so the tag made for version 1 would not fit version 2. This
  // shows that the publish sealed a new one along with the adopted password.
  EXPECT_TRUE(sync_core::verify_account_tag(written, sealer).verified);

  // A newer local change wins instead.
  self.password_changed_at = 9000;
  ASSERT_EQ(*self.update(), 3u);
  const KeysetBundle newer = remote_bundle(world.store());
  EXPECT_EQ(newer.account.wrapped_ark, self.account.wrapped_ark);
  EXPECT_EQ(newer.password_changed_at, 9000);
}

TEST(KeysetPublishing, UnverifiedRemotePasswordIsNotAdopted) {
  World world;
  const KeyedSealer sealer(1);
  // A bundle whose account tag was not sealed with this vault's keys.
  const KeyedSealer foreign(3);
  Publisher tampering{world.store(), world.store_root().parent_path() / "device-2", foreign, world.clock};
  tampering.account.wrapped_ark = wrapped(0x77);
  // 5000 is later than this device's 1000, so by time alone the remote password would be adopted.
  // The tag sealed under key 3 does not verify under key 1, and that decides it.
  tampering.password_changed_at = 5000;
  ASSERT_TRUE(tampering.update());

  Publisher self{world.store(), world.store_root().parent_path() / "device-1", sealer, world.clock};
  self.password_changed_at = 1000;
  ASSERT_TRUE(self.update());
  const KeysetBundle written = remote_bundle(world.store());
  EXPECT_EQ(written.account.wrapped_ark, self.account.wrapped_ark);
  EXPECT_EQ(written.password_changed_at, 1000);
}

TEST(KeysetPublishing, NoPasswordChangeTimeWritesNeitherAccountField) {
  World world;
  const KeyedSealer sealer(1);
  Publisher before{world.store(), world.store_root().parent_path() / "device-2", sealer, world.clock};
  // Gives the stored bundle both account fields, so their absence afterwards shows that they were
  // dropped and not just never there.
  before.password_changed_at = 4000;
  ASSERT_TRUE(before.update());
  ASSERT_TRUE(remote_bundle(world.store()).account_tag);
  const Publisher self{world.store(), world.store_root().parent_path() / "device-1", sealer, world.clock};
  ASSERT_TRUE(self.update());
  const KeysetBundle written = remote_bundle(world.store());
  // Unlike the rotation time, the password time and its tag are not carried over from the replaced
  // bundle.
  EXPECT_FALSE(written.password_changed_at);
  EXPECT_FALSE(written.account_tag);
}

TEST(KeysetPublishing, LargestVersionStaysAndBrokenOrForeignInputsStop) {
  World world;
  const KeyedSealer sealer(1);
  const Publisher self{world.store(), world.store_root().parent_path() / "device-1", sealer, world.clock};
  // Adding one to the largest 64-bit value would wrap round to 0 and look like a rollback to each
  // device, so the version stays where it is.
  put_bundle(world.store(), untagged_bundle(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(*self.update(), std::numeric_limits<std::uint64_t>::max());

  put_text(world.store(), "{\"schema_version\":2}");
  auto broken = self.update();
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().is<SyncError::Serialization>());
  // A remote bundle that cannot be read is left byte for byte as it was, not replaced by a fresh
  // one.
  EXPECT_EQ(read_text(world.store_root() / sync_core::keyset_bundle_path(vault_id)), "{\"schema_version\":2}");

  HookedStore hooked(world.store());
  struct Case {
    const char* what;
    std::function<void(Publisher&)> change;
  };
  const Case cases[] = {
      {"key slot of another vault", [](Publisher& p) { p.keyslot.vault_id = raw_id(0x33); }},
      {"key slot of another account", [](Publisher& p) { p.keyslot.account_id = raw_id(0x99); }},
      {"account without the vault", [](Publisher& p) { p.account.vaults.erase(p.account.vaults.begin()); }},
  };
  for (const auto& c : cases) {
    Publisher foreign{hooked, self.folder, sealer, world.clock};
    c.change(foreign);
    auto refused = foreign.update();
    ASSERT_FALSE(refused) << c.what;
    EXPECT_TRUE(refused.error().is<SyncError::VaultIdMismatch>()) << c.what;
  }
  // Counting calls of any sort, not just puts, shows that the inputs are checked before the store
  // is touched.
  EXPECT_EQ(hooked.calls.load(), 0);
}

// ---------------------------------------------------------------------------
// The keyset inside sync rounds.

TEST(KeysetInRounds, RoundsMoveTheAnchorAndRefuseARolledBackBundle) {
  World world;
  const KeyedSealer sealer(1);
  const auto a = world.device(1);
  a.write(item_id(1), "one");
  const Publisher publisher{world.store(), a.folder, sealer, world.clock};
  ASSERT_EQ(*publisher.update(), 1u);
  // The exact bytes of version 1 are kept so that they can be put back later with their genuine
  // tag.
  const std::string first = read_text(world.store_root() / sync_core::keyset_bundle_path(vault_id));
  ASSERT_TRUE(round(world, a.folder, sealer));
  EXPECT_EQ(anchor_of(a.folder, sealer), (sync_core::KeysetAnchor{1, true}));
  ASSERT_EQ(*publisher.update(), 2u);
  ASSERT_TRUE(round(world, a.folder, sealer));
  EXPECT_EQ(anchor_of(a.folder, sealer)->last_seen_version, 2u);

  // The old bundle's tag still verifies, since it was sealed under the same keys. The anchor,
  // which has reached 2, is what exposes it.
  put_text(world.store(), first);
  // The edit gives the round something to upload, so an unchanged remote manifest afterwards shows
  // that the round stopped before publishing.
  a.write(item_id(1), "one, edited");
  // The first star unwraps the result and the second the optional manifest, so this needs the
  // earlier rounds to have written one.
  const auto before = **sync_core::manifest::fetch_remote_manifest(world.store(), sealer, vault_id);
  auto refused = round(world, a.folder, sealer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "data corrupted: remote keyset bundle_version 1 regressed below local-seen 2");
  EXPECT_TRUE(**sync_core::manifest::fetch_remote_manifest(world.store(), sealer, vault_id) == before);
}

TEST(KeysetInRounds, KeysRotatedElsewhereAsksToRejoinWithOrWithoutAReadableManifest) {
  World world;
  const KeyedSealer old_keys(1), new_keys(2);
  const auto a = world.device(1), b = world.device(2);
  a.write(item_id(1), "one");
  const Publisher on_a{world.store(), a.folder, old_keys, world.clock};
  ASSERT_TRUE(on_a.update());
  ASSERT_TRUE(round(world, a.folder, old_keys));
  ASSERT_TRUE(round(world, b.folder, old_keys));

  // Device a rotates the vault's keys: its rekeyed bundle lands first, the
  // manifest is still the one sealed under the old keys.
  fs::remove(a.folder / sync_core::keyset_anchor_file_name);
  const Publisher rotated{world.store(), a.folder, new_keys, world.clock};
  ASSERT_TRUE(rotated.rekeyed(world.clock.unix_ms()));
  const std::string rejoin =
      "data corrupted: vault_rekeyed: this vault's keys were changed on another device \u2014 rejoin with the master "
      "password";
  // The manifest still opens on b, but the bundle's version tag does not. Because the bundle also
  // carries a rotation time, the round asks to rejoin instead of calling the bundle altered.
  auto readable = round(world, b.folder, old_keys);
  ASSERT_FALSE(readable);
  EXPECT_EQ(error_text(readable.error()), rejoin);

  // Then the rotation seals the manifest under the new keys: it no longer
  // opens on b either.
  const auto manifest = **sync_core::manifest::fetch_remote_manifest(world.store(), old_keys, vault_id);
  ASSERT_TRUE(sync_core::manifest::encode_remote_manifest(world.store(), new_keys, vault_id, manifest));
  // Confirms the starting point of the second half: from here the manifest fails on b, and the
  // same request to rejoin must come out and not the decrypt error.
  ASSERT_FALSE(sync_core::manifest::fetch_remote_manifest(world.store(), old_keys, vault_id));
  auto unreadable = round(world, b.folder, old_keys);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(error_text(unreadable.error()), rejoin);
  // Device a holds the new keys, so bundle and manifest both open, and with its old anchor removed
  // the round can record a new one.
  EXPECT_TRUE(round(world, a.folder, new_keys));
}

TEST(KeysetInRounds, WithoutARotationTheRoundReportsTheUnderlyingError) {
  World world;
  const KeyedSealer old_keys(1), new_keys(2);
  const auto a = world.device(1);
  a.write(item_id(1), "one");
  // A plain update, not a rekeyed one, so the bundle has no rotation time even though a second set
  // of keys comes into play below.
  ASSERT_TRUE((Publisher{world.store(), a.folder, new_keys, world.clock}.update()));
  // The manifest does not open under the old keys and the bundle has no
  // rotation: the manifest's own error.
  ASSERT_TRUE(round(world, a.folder, new_keys));
  auto manifest_error = round(world, a.folder, old_keys);
  ASSERT_FALSE(manifest_error);
  EXPECT_EQ(error_text(manifest_error.error()), "backend unavailable: manifest decrypt: wrong key");

  // A readable manifest with a bundle whose tag does not open: the tag error.
  KeysetBundle altered = remote_bundle(world.store());
  // The tag still opens under the new keys, but the text inside names the earlier push time. The
  // version is unchanged, so the rollback comparison has nothing to object to and the tag error
  // comes through.
  altered.pushed_at += 1;
  put_bundle(world.store(), altered);
  auto tag_error = round(world, a.folder, new_keys);
  ASSERT_FALSE(tag_error);
  EXPECT_EQ(error_text(tag_error.error()),
            "data corrupted: keyset bundle version tag does not match \u2014 remote bundle was altered");
}

}  // namespace keyset_test
