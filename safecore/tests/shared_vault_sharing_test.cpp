// Shared vaults between users, each a computer with its own data folder and
// account: creating, listing, adding members, invitations and joining over a
// shared local folder, with the stored files checked by Python's json and
// openssl, and lists forged by a PyNaCl script with access to the storage.
#include <gtest/gtest.h>

#include <fstream>

#include "base/encoding.hpp"
#include "base/io_fault.hpp"
#include "base/tests/log_capture.hpp"
#include "crypto_core/key_check.hpp"
#include "crypto_core/random.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/invites.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/members.hpp"
#include "safecore/api/shared_vault/membership.hpp"
#include "safecore/api/shared_vault/pins.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/shared_vault/vaults.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/shared_vault_users.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "sync_core/local_folder_store.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace shared_vault_sharing_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;
using sync_device_support::Device;
constexpr std::string_view password = safecore::test::test_password;

using shared_vault_users::ffi;
using shared_vault_users::invalid_text;
using shared_vault_users::path_exists;
using shared_vault_users::User;

// Puts the text in single quotes so the shell passes it on literally. Nothing inside is escaped,
// so the text itself must hold no single quote; the paths, ids and hex strings passed here have
// none.
std::string shell_quote(const std::string& text) { return "'" + text + "'"; }

// Each test gets a new fixture, so a new temporary folder and an empty storage. Users are locals
// of the test body and are destroyed before these members, so the folders they work in outlive
// them.
class SharedVaults : public ::testing::Test {
 protected:
  SharedVaults() { env.emplace("ORBALEN_DATA_DIR", ""); }

  // Only names the folder and does not create it. The users and the scripts of forge() take the
  // same path, which is how a forged file reaches a user's next call.
  fs::path storage() const { return dir.path() / "shared"; }

  // A PyNaCl script run against the storage folder; its standard output.
  std::string forge(std::string_view script, const std::vector<std::string>& arguments) {
    // The same file name is used for each call; opening it for writing truncates it, so the
    // previous script is gone.
    const fs::path file = dir.path() / "forge.py";
    {
      // The inner block closes the stream, which flushes it, before Python opens the file. Without
      // it the interpreter could read a cut-off script.
      std::ofstream out(file);
      out << forge_prelude << script;
    }
    // The storage path becomes sys.argv[1], which the prelude reads as its root, so a test's own
    // arguments start at sys.argv[2].
    std::string command = "/usr/bin/python3 " + shell_quote(file.string()) + " " + shell_quote(storage().string());
    for (const auto& argument : arguments) command += " " + shell_quote(argument);
    // Standard error is merged in, so a Python traceback lands in the returned text instead of an
    // id or a key. Callers that cut a fixed length from the result would then hold a piece of the
    // traceback.
    return safecore::test::run_command(command + " 2>&1");
  }

  // Helpers put before each script. Keys are URL-safe base64 without padding, so 32 bytes give 43
  // characters and unb64 adds back one '='. seal puts a 0x01 byte before the sealed box. publish
  // signs the very bytes it writes, and invite replaces an entry for the same vault but keeps the
  // others. The forger's keys are generated anew in each run, so a script that must sign as an
  // earlier one has to store the signer. The raw string leaves '\x01' for Python to interpret.
  static constexpr std::string_view forge_prelude = R"PY(
import base64, json, os, sys, time, uuid
from nacl.public import PrivateKey, PublicKey, SealedBox
from nacl.signing import SigningKey
root = sys.argv[1]
def b64(b): return base64.urlsafe_b64encode(b).rstrip(b'=').decode()
def unb64(t): return base64.urlsafe_b64decode(t + '=' * (-len(t) % 4))
def seal(data, pk): return b'\x01' + SealedBox(PublicKey(pk)).encrypt(data)
def safe(user): return ''.join(c if c.isascii() and (c.isalnum() or c in '+-.@_') else '_' for c in user)
def identity(user):
    return json.load(open(os.path.join(root, 'identities', safe(user) + '.json')))
def write(path, data):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, 'wb').write(data)
def entry(user, x_text, ed_text, wrapped, role, by):
    return {'user_id': user, 'x25519_pk_b64': x_text, 'ed25519_pk_b64': ed_text, 'wrapped_vault_key_b64': b64(wrapped),
            'role': role, 'granted_at': 1, 'granted_by': by}
def publish(vault, version, by, entries, signer):
    doc = {'schema_version': 1, 'shared_vault_id': vault, 'members_version': version, 'updated_at': 2,
           'updated_by': by, 'cipher_suite_version': 1, 'entries': entries}
    text = json.dumps(doc, separators=(',', ':'), ensure_ascii=False).encode()
    write(vault + '/members.json', text)
    write(vault + '/members.json.sig', signer.sign(text).signature)
def invite(invitee, vault, by, name):
    path = os.path.join(root, 'invites', safe(invitee) + '.json')
    listed = json.load(open(path)) if os.path.exists(path) else []
    listed = [e for e in listed if e['shared_vault_id'] != vault]
    x = unb64(identity(invitee)['x25519_pk_b64'])
    listed.append({'shared_vault_id': vault, 'invited_by': by, 'name_sealed_b64': b64(seal(name.encode(), x)),
                   'invited_at': 3})
    write('invites/' + safe(invitee) + '.json', json.dumps(listed, indent=2).encode())
forger_box = PrivateKey.generate()
forger_sign = SigningKey.generate()
forger_x = b64(bytes(forger_box.public_key))
forger_ed = b64(bytes(forger_sign.verify_key))
)PY";

  // Declared before the other members, so it is destroyed after them.
  std::optional<safecore::test::ScopedEnv> env;
  safecore::test::TempDir dir;
  // Two separate accounts: the first is Ann's on both of her computers, the second is Bob's.
  safecore::test::TestAccount account_a = safecore::test::member_account(0);
  safecore::test::TestAccount account_b = safecore::test::member_account(1);
};

// The whole path in one run: create, pin, add, invite, join, then sync in both directions. The
// order matters, as each step reads what an earlier one left in the storage.
TEST_F(SharedVaults, CreateAddJoinAndSyncBetweenTwoPeopleAndASecondComputer) {
  User b("bob@example.com", account_b);
  // Sharing puts Bob's identity into the storage, where Ann's fetch looks for it later, so it has
  // to come before that fetch.
  b.share_on(storage());
  User a("ann@example.com", account_a);
  a.share_on(storage());
  User a2(a, account_a);  // Ann's second computer, before the vault exists

  // The name is trimmed before it is stored. A new vault has its creator as the only member and
  // starts at list version 1.
  const api::SharedVaultSummary vault = a.create("  Family  ");
  EXPECT_EQ(vault.name, "Family");
  EXPECT_EQ(vault.role, "owner");
  EXPECT_EQ(vault.member_count, 1u);
  EXPECT_EQ(vault.members_version, 1u);
  ASSERT_TRUE(vault.local_vault_id);
  const std::string a_vault = *vault.local_vault_id;

  // Fetching also pins the keys on Ann's side, and "first_seen" reports that there was no earlier
  // pin to compare with. The add below depends on this pin.
  const api::IdentityInfo bob = a.fetch(b.id);
  EXPECT_EQ(bob.pin_state, "first_seen");
  // The role is accepted in any letter case and comes back in lower case.
  auto added = a.add(vault.shared_vault_id, bob, "Admin");
  ASSERT_TRUE(added) << added.error().describe();
  EXPECT_EQ(added->role, "admin");
  EXPECT_EQ(added->fingerprint, bob.fingerprint);
  EXPECT_EQ(added->granted_by, a.id);
  // Synced before Bob joins, because his copy is expected to hold the item right after joining,
  // with no sync of his own in between.
  a.add_item(a_vault, "Router");
  a.sync(a_vault);

  const auto invites = b.invites();
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].shared_vault_id, vault.shared_vault_id);
  EXPECT_EQ(invites[0].name, "Family");
  EXPECT_EQ(invites[0].invited_by, a.id);
  // Bob sees the same fingerprint that Ann sees for herself, which is what lets the two compare it
  // before he confirms.
  EXPECT_EQ(invites[0].inviter_fingerprint, api::get_self_identity(a.state()).value()->fingerprint);
  EXPECT_EQ(invites[0].pin_state, "first_seen");
  EXPECT_FALSE(invites[0].self_created);

  // A refused join must leave nothing on disk; a leftover folder could make the vault look held
  // already.
  auto unconfirmed = b.join(vault.shared_vault_id, false);
  EXPECT_EQ(invalid_text(unconfirmed.error()), "fingerprint must be confirmed before joining");
  EXPECT_FALSE(path_exists(api::shared_dir(b.home(), base::parse_uuid(vault.shared_vault_id).value())));
  // A name of blanks counts as no name. The local default is used then, not the "Family" from the
  // invitation.
  auto joined = b.join(vault.shared_vault_id, true, "  ");
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_EQ(joined->name, "共享保险库");
  EXPECT_EQ(joined->role, "admin");
  EXPECT_EQ(joined->member_count, 2u);
  // Creating gave version 1 and adding Bob gave version 2; joining itself does not change the
  // list.
  EXPECT_EQ(joined->members_version, 2u);
  ASSERT_TRUE(joined->local_vault_id);
  EXPECT_EQ(b.titles(*joined->local_vault_id), std::vector<std::string>{"Router"});
  EXPECT_TRUE(b.invites().empty());  // held locally now
  EXPECT_EQ(ffi(b.join(vault.shared_vault_id).error()), FfiError(FfiError::AlreadyExists{}));

  // Both ways: Bob's item reaches Ann.
  b.add_item(*joined->local_vault_id, "Printer");
  // Bob has to sync first to put his item into the storage, and only then can Ann's sync pick it
  // up.
  b.sync(*joined->local_vault_id);
  a.sync(a_vault);
  EXPECT_EQ(a.titles(a_vault), (std::vector<std::string>{"Printer", "Router"}));

  // Ann's other computer: her own invitation, joined without confirmation.
  const auto own = a2.invites();
  // Creating the vault also wrote an invitation for Ann herself. This computer holds her identity
  // but no copy of the vault, so the invitation shows up here, with no pin state, since her own
  // keys need no pin.
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].self_created);
  EXPECT_FALSE(own[0].pin_state);
  auto rejoined = a2.join(vault.shared_vault_id, false, "Family");
  ASSERT_TRUE(rejoined) << rejoined.error().describe();
  EXPECT_EQ(rejoined->role, "owner");
  EXPECT_EQ(a2.titles(*rejoined->local_vault_id), (std::vector<std::string>{"Printer", "Router"}));

  auto listed = api::list_my_shared_vaults(b.state());
  ASSERT_TRUE(listed) << listed.error().describe();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].local_vault_id, joined->local_vault_id);
  auto members = api::list_shared_members(a.state(), vault.shared_vault_id);
  ASSERT_TRUE(members) << members.error().describe();
  ASSERT_EQ(members->size(), 2u);
  // The owner's entry names the owner as its own granter. Entries keep the order in which they
  // were added, so Bob follows.
  EXPECT_EQ((*members)[0].role, "owner");
  EXPECT_EQ((*members)[0].granted_by, a.id);
  EXPECT_EQ((*members)[1].user_id, b.id);
}

// A list naming Bob's user id with a forger's keys, its key sealed to Bob.
TEST_F(SharedVaults, ForgedListsAreNotTakenForOwnOrForPinned) {
  User b("bob@example.com", account_b);
  b.share_on(storage());
  User a("ann@example.com", account_a);
  a.share_on(storage());
  const api::SharedVaultSummary vault = a.create("Family");
  ASSERT_TRUE(a.add(vault.shared_vault_id, a.fetch(b.id)));

  // The first list claims Bob's user id and seals its key to his real X25519 key, so matching the
  // id or opening the key is not enough to call it his own: the signing key is the forger's. The
  // second list has a signer whose key text cannot be decoded.
  const std::string forged = forge(R"PY(
vault = str(uuid.uuid4())
me = sys.argv[2]
x = unb64(identity(me)['x25519_pk_b64'])
publish(vault, 1, me, [entry(me, forger_x, forger_ed, seal(os.urandom(32), x), 'owner', me)], forger_sign)
invite(me, vault, me, 'Mine')
# A list whose signer's X25519 key does not decode.
broken = str(uuid.uuid4())
publish(broken, 1, 'eve@example.com',
        [entry('eve@example.com', '@@@', forger_ed, seal(os.urandom(32), forger_box.public_key.encode()), 'owner', 'eve'),
         entry(me, identity(me)['x25519_pk_b64'], identity(me)['ed25519_pk_b64'], seal(os.urandom(32), x), 'member', 'eve')],
        forger_sign)
invite(me, broken, 'eve@example.com', 'Broken')
print(vault)
)PY",
                                   {b.id});
  // The script prints the vault id first, and a UUID in hyphenated form is 36 characters long.
  const std::string fake = forged.substr(0, 36);
  auto invites = b.invites();
  // Bob's invitation file has three entries: Ann's, the forged one and the broken one. The broken
  // one is left out without failing the listing, so two remain.
  ASSERT_EQ(invites.size(), 2u) << forged;
  const auto listed = std::ranges::find(invites, fake, &api::SharedInvite::shared_vault_id);
  ASSERT_NE(listed, invites.end());
  // Not being marked as his own means that Bob has to confirm the fingerprint, unlike Ann on her
  // second computer. The fingerprint shown belongs to the forger's keys and differs from his.
  EXPECT_FALSE(listed->self_created);
  EXPECT_EQ(listed->pin_state, "first_seen");
  EXPECT_EQ(listed->name, "Mine");
  EXPECT_NE(listed->inviter_fingerprint, api::get_self_identity(b.state()).value()->fingerprint);
  EXPECT_EQ(invalid_text(b.join(fake, false).error()), "fingerprint must be confirmed before joining");
  EXPECT_TRUE(std::ranges::find(invites, vault.shared_vault_id, &api::SharedInvite::shared_vault_id) != invites.end());

  // Ann's list re-signed by an unpinned key after Bob looked at it.
  forge(R"PY(
vault, ann = sys.argv[2], sys.argv[3]
doc = json.load(open(os.path.join(root, vault, 'members.json')))
for e in doc['entries']:
    if e['user_id'] == ann:
        e['x25519_pk_b64'], e['ed25519_pk_b64'] = forger_x, forger_ed
publish(vault, doc['members_version'] + 1, ann, doc['entries'], forger_sign)
)PY",
        {vault.shared_vault_id, a.id});
  // Listing the invitations has pinned Ann's real keys by now. The new list is correctly signed
  // and has a higher version, but its signer does not match that pin, so even a confirmed join is
  // refused.
  auto replaced = b.join(vault.shared_vault_id, true);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(ffi(replaced.error()),
            FfiError(FfiError::Corrupted{"members list signer is neither you nor a pinned identity"}));
  // The lookup takes no user, so it has to follow a call on Bob's side: Ann's computer does hold
  // this vault.
  EXPECT_FALSE(api::find_vault_by_shared_id(base::parse_uuid(vault.shared_vault_id).value()));
}

TEST_F(SharedVaults, AddingChecksTheKeysAgainstThePinAndCanReinvite) {
  User b("bob@example.com", account_b);
  b.share_on(storage());
  User a("ann@example.com", account_a);
  a.share_on(storage());
  const api::SharedVaultSummary vault = a.create("Family");
  // Bob fetches his own keys here, so they are genuine, but Ann's computer has not pinned them.
  // Correct keys alone are not enough for adding.
  api::IdentityInfo bob = b.fetch(b.id);  // Bob's keys, not pinned on Ann's side yet
  bob.pin_state.reset();
  EXPECT_EQ(invalid_text(a.add(vault.shared_vault_id, bob).error()), "member identity not confirmed; fetch it again");

  // Prints two keys of 43 characters, each followed by a newline. The first takes positions 0 to
  // 42, the newline is at 43 and the second starts at 44.
  const std::string keys = forge("print(forger_x); print(forger_ed)\n", {});
  // This fetch pins Bob's real keys. The forger's keys are then put in their place, so the pin
  // exists but does not match.
  api::IdentityInfo other = a.fetch(b.id);
  other.x25519_public_key = keys.substr(0, 43);
  other.ed25519_public_key = keys.substr(44, 43);
  EXPECT_EQ(invalid_text(a.add(vault.shared_vault_id, other).error()), "member identity not confirmed; fetch it again");
  // Neither refusal changed the list, which still has only Ann.
  EXPECT_EQ(api::list_shared_members(a.state(), vault.shared_vault_id)->size(), 1u);

  // The invitation write fails once: adding again writes it and lists Bob once.
  const fs::path invites = storage() / "invites";
  fs::create_directories(invites);
  fs::create_directories(invites / "bob@example.com.json");  // a folder where the file goes
  {
    // Captures only this add. The member list is written before the invitation, so a failed
    // invitation is logged in one line and the add still succeeds.
    safecore::test::LogCapture log;
    auto added = a.add(vault.shared_vault_id, a.fetch(b.id));
    ASSERT_TRUE(added) << added.error().describe();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("[Orbalen] shared vault: write invite for bob@example.com failed: "));
  }
  // With the folder gone the file can be written again, but nothing retries by itself: Bob sees no
  // invitation until Ann adds him once more.
  fs::remove_all(invites / "bob@example.com.json");
  EXPECT_TRUE(b.invites().empty());
  // For a member listed with the same keys, adding only writes the invitation again. The "admin"
  // asked for here is ignored and no second entry appears.
  auto again = a.add(vault.shared_vault_id, a.fetch(b.id), "admin");
  ASSERT_TRUE(again) << again.error().describe();
  EXPECT_EQ(again->role, "member");  // as listed: nothing was changed
  EXPECT_EQ(api::list_shared_members(a.state(), vault.shared_vault_id)->size(), 2u);
  EXPECT_EQ(b.invites().size(), 1u);

  // Other keys for a listed user are still refused, pinned or not.
  ASSERT_TRUE(api::clear_identity_pin(a.state(), b.id));
  // Bob now has new keys, and since Ann's pin was cleared, her next fetch pins them as first seen.
  // The pin check therefore passes, and it is the old keys in the member list that cause the
  // refusal.
  ASSERT_TRUE(api::rotate_self_identity(b.state(), password));
  auto rotated = a.add(vault.shared_vault_id, a.fetch(b.id));
  ASSERT_FALSE(rotated);
  EXPECT_EQ(ffi(rotated.error()), FfiError(FfiError::AlreadyExists{}));
}

// Each refusal comes before the list is fetched: a store without one is never read.
TEST_F(SharedVaults, AddArgumentsAreCheckedInOrderBeforeAnyFetch) {
  User a("ann@example.com", account_a);
  a.share_on(storage());
  const api::IdentityInfo self = a.fetch(a.id);
  // A well-formed id with no folder in the storage, so a call that went as far as fetching the
  // list could not give the errors expected below.
  const std::string absent = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b";
  // Both texts decode without error but to 31 and 33 bytes, so they pass the decoding and reach
  // the length check.
  const std::string key31 = sv::key_text(std::vector<std::uint8_t>(31, 7));
  const std::string key33 = sv::key_text(std::vector<std::uint8_t>(33, 7));
  struct Case {
    std::string vault, role, x25519, ed25519;
    bool confirmed;
    std::string expected;
  };
  // Each row spoils one argument and keeps the others valid, so the error can be traced to it.
  // "OwNeR" shows that the owner role is refused in any letter case, the added "=" that padding is
  // refused, and "+/" that the standard base64 alphabet is refused.
  const std::vector<Case> cases = {
      {"not-a-uuid", "member", self.x25519_public_key, self.ed25519_public_key, true, "invalid uuid: "},
      {absent, "member", self.x25519_public_key, self.ed25519_public_key, false,
       "fingerprint must be confirmed before adding member"},
      {absent, "OwNeR", self.x25519_public_key, self.ed25519_public_key, true, "cannot grant owner role"},
      {absent, "guest", self.x25519_public_key, self.ed25519_public_key, true, "unknown role: guest"},
      {absent, "member", self.x25519_public_key + "=", self.ed25519_public_key, true, "invalid x25519_pk_b64: "},
      {absent, "member", self.x25519_public_key, "+/" + self.ed25519_public_key.substr(2), true,
       "invalid ed25519_pk_b64: "},
      {absent, "member", key31, self.ed25519_public_key, true, "pubkey lengths must be 32 bytes"},
      {absent, "member", self.x25519_public_key, key33, true, "pubkey lengths must be 32 bytes"},
  };
  for (const auto& c : cases) {
    auto refused =
        api::add_shared_member(a.state(), password, c.vault, {a.id, c.x25519, c.ed25519, c.role, c.confirmed});
    ASSERT_FALSE(refused) << c.expected;
    // Only the start is compared, because some messages go on with details from the parser.
    EXPECT_TRUE(invalid_text(refused.error()).starts_with(c.expected)) << invalid_text(refused.error());
  }
  // All the arguments are valid here, so only the password can be the reason, and it too is
  // checked before the list is looked for.
  auto wrong = api::add_shared_member(a.state(), "wrong password", absent,
                                      {a.id, self.x25519_public_key, self.ed25519_public_key, "member", true});
  EXPECT_EQ(ffi(wrong.error()), FfiError(FfiError::InvalidCredentials{}));
  // None of the refused calls created a folder for the vault in the storage.
  EXPECT_FALSE(path_exists(storage() / absent));
}

// A list signed by a PyNaCl owner makes Bob an admin; the listing shows it
// though "shared.config.json" still says member.
TEST_F(SharedVaults, TheListedRoleFollowsTheCachedList) {
  User b("bob@example.com", account_b);
  b.share_on(storage());
  // Carol exists only in this script. Her signing key is saved in the storage folder because the
  // next script generates a new forger key, and version 2 has to carry the same signature key as
  // version 1.
  const std::string vault = forge(R"PY(
vault, bob = str(uuid.uuid4()), sys.argv[2]
key = os.urandom(32)
open(os.path.join(root, 'key'), 'w').write(key.hex())
bob_id = identity(bob)
owner = entry('carol@example.com', forger_x, forger_ed, seal(key, bytes(forger_box.public_key)), 'owner', 'carol@example.com')
member = entry(bob, bob_id['x25519_pk_b64'], bob_id['ed25519_pk_b64'], seal(key, unb64(bob_id['x25519_pk_b64'])), 'member', 'carol@example.com')
publish(vault, 1, 'carol@example.com', [owner, member], forger_sign)
invite(bob, vault, 'carol@example.com', 'Carol')
open(os.path.join(root, 'signer'), 'wb').write(bytes(forger_sign))
print(vault)
)PY",
                                  {b.id})
                                .substr(0, 36);
  // Listing comes before joining so that Carol's keys, which Bob has never met, are seen and
  // pinned first.
  const auto invites = b.invites();
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].invited_by, "carol@example.com");
  auto joined = b.join(vault);
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_EQ(joined->role, "member");

  // Raises Bob to admin and publishes version 2, signed with the stored key so that it matches the
  // signer Bob already knows.
  forge(R"PY(
vault = sys.argv[2]
signer = SigningKey(open(os.path.join(root, 'signer'), 'rb').read())
doc = json.load(open(os.path.join(root, vault, 'members.json')))
for e in doc['entries']:
    if e['role'] == 'member': e['role'] = 'admin'
publish(vault, 2, 'carol@example.com', doc['entries'], signer)
)PY",
        {vault});
  const auto id = base::parse_uuid(vault).value();
  sync_core::LocalFolderStore store(storage());
  auto fetched = api::fetch_verified_member_list(b.home(), store, id, api::FirstContact::Trusted);
  ASSERT_TRUE(fetched) << fetched.error().debug();
  // Replaces only the cached list. The config that joining wrote is left alone, so from here on
  // the two files disagree about Bob's role.
  ASSERT_TRUE(api::write_members_cache(b.home(), fetched->list, fetched->signature));
  auto listed = api::list_my_shared_vaults(b.state());
  ASSERT_TRUE(listed) << listed.error().describe();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].role, "admin");
  EXPECT_EQ((*listed)[0].members_version, 2u);
  // Confirms that the disagreement is real: the listing above took "admin" from the cache while
  // this file still says "member".
  EXPECT_EQ(api::read_shared_config(b.home(), id)->my_role, "member");
}

// The stored files are read with tools that share no code with the program, so a mistake made in
// both its writer and its reader would still show.
TEST_F(SharedVaults, CreatedFilesCheckOutWithPythonJsonOpensslAndPyNaCl) {
  User a("ann@example.com", account_a);
  a.share_on(storage());
  const api::SharedVaultSummary vault = a.create("Family");
  const fs::path list = storage() / vault.shared_vault_id / "members.json";
  // Prints a summary of the member list, then parses each remaining file. The script stops at the
  // first file that is not valid JSON, so "ok" appears only if all of them parse. It sits in
  // double quotes for the shell and therefore uses single quotes inside.
  const std::string checked = safecore::test::run_command(
      "/usr/bin/python3 -c \"import json, sys\n"
      "m = json.load(open(sys.argv[1]))\n"
      "print(m['members_version'], m['updated_by'], len(m['entries']), m['entries'][0]['role'])\n"
      "for f in sys.argv[2:]: json.load(open(f))\n"
      "print('ok')\" " +
      shell_quote(list.string()) + " " +
      shell_quote((api::shared_dir(a.home(), base::parse_uuid(vault.shared_vault_id).value()) / "shared.config.json")
                      .string()) +
      " " +
      shell_quote((api::shared_dir(a.home(), base::parse_uuid(vault.shared_vault_id).value()) /
                   "last_seen_members_version.json")
                      .string()) +
      " " + shell_quote((a.device.vault(*vault.local_vault_id) / "shared_vault.json").string()) + " " +
      shell_quote((a.device.vault(*vault.local_vault_id) / "sync.config.json").string()) + " " +
      shell_quote((storage() / "invites" / "ann@example.com.json").string()) + " 2>&1");
  EXPECT_EQ(checked, "1 ann@example.com 1 owner\nok\n");

  // The detached signature verifies with openssl under the owner's published key.
  const auto ed25519 = api::key_bytes(api::get_self_identity(a.state()).value()->ed25519_public_key).value();
  std::vector<std::uint8_t> der = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  // openssl cannot take the bare key, so the 32 key bytes follow the 12 bytes above, which makes a
  // DER file of 44 bytes.
  der.insert(der.end(), ed25519.begin(), ed25519.end());
  safecore::test::write_text(dir.path() / "owner.der", std::string(der.begin(), der.end()));
  // Ed25519 signs the message itself and not a digest of it, hence -rawin. The signature covers
  // the exact bytes of the file, so even a change of whitespace in the list would break it.
  EXPECT_EQ(safecore::test::run_command("openssl pkeyutl -verify -pubin -keyform DER -inkey " +
                                        shell_quote((dir.path() / "owner.der").string()) + " -rawin -in " +
                                        shell_quote(list.string()) + " -sigfile " +
                                        shell_quote(list.string() + ".sig") + " 2>&1"),
            "Signature Verified Successfully\n");

  // The invitation's name opens with PyNaCl under the invitee's X25519 key.
  const auto keys = a.identity();
  // The first byte is cut off before decrypting because it stands before the sealed box and is not
  // part of it. The newline in the expected text comes from print.
  const std::string name = forge(R"PY(
secret = bytes.fromhex(sys.argv[2])
entry = json.load(open(os.path.join(root, 'invites', 'ann@example.com.json')))[0]
print(SealedBox(PrivateKey(secret)).decrypt(unb64(entry['name_sealed_b64'])[1:]).decode())
)PY",
                                 {base::hex_encode(std::span(keys.x25519_secret.data(), 32))});
  EXPECT_EQ(name, "Family\n");
}

TEST_F(SharedVaults, ListingsReadOnlyLocalFiles) {
  User a("ann@example.com", account_a);
  a.share_on(storage());
  const api::SharedVaultSummary real = a.create("beta");
  const fs::path root = a.home() / "shared_vaults";
  // The names differ only in letter case or length, and the ids run against the expected order:
  // "alpha" has the lowest of the three ids but comes last among them.
  const std::vector<std::pair<std::string, std::string>> notes = {
      {"0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a51", "alpha"},
      {"0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a52", "Alpha"},
      {"0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a53", "Alph"},
  };
  // Writes only the config, with no member list and no local vault, which is the least a folder
  // needs to be listed.
  for (const auto& [id, name] : notes)
    ASSERT_TRUE(api::write_shared_config(a.home(), {base::parse_uuid(id).value(), name, "member"}));
  fs::rename(root / notes[0].first, root / "elsewhere");  // listed under its note's id
  // A folder without a config, a plain file and a link to a folder must all be skipped without
  // failing the listing.
  fs::create_directories(root / "no-note");
  safecore::test::write_text(root / "a-file", "{}");
  fs::create_directories(dir.path() / "linked");
  // The link's target has a valid config named "Z", so if links were followed, that name would
  // turn up in the result.
  ASSERT_TRUE(api::write_shared_config(dir.path() / "linked", {base::parse_uuid(notes[1].first).value(), "Z", "m"}));
  fs::create_directory_symlink(dir.path() / "linked" / "shared_vaults" / notes[1].first, root / "link");

  auto listed = api::list_my_shared_vaults(a.state());
  ASSERT_TRUE(listed) << listed.error().describe();
  std::vector<std::string> names;
  for (const auto& summary : *listed) names.push_back(summary.name);
  // Sorted by name, not by id or folder: "Alph" comes before the longer "Alpha", and the capital
  // letter before the small one.
  EXPECT_EQ(names, (std::vector<std::string>{"Alph", "Alpha", "alpha", "beta"}));
  EXPECT_EQ((*listed)[2].shared_vault_id, notes[0].first);
  // Without a cached member list the counts are 0 and the local vault is empty; this is not an
  // error.
  EXPECT_EQ((*listed)[0].member_count, 0u);
  EXPECT_EQ((*listed)[0].members_version, 0u);
  EXPECT_FALSE((*listed)[0].local_vault_id);
  EXPECT_EQ((*listed)[3].local_vault_id, real.local_vault_id);
  EXPECT_EQ((*listed)[3].member_count, 1u);

  // The vault is known here but has no cached list, so asking for its members gives NotFound,
  // although the listing above showed it.
  EXPECT_EQ(ffi(api::list_shared_members(a.state(), notes[2].first).error()), FfiError(FfiError::NotFound{}));
  EXPECT_TRUE(invalid_text(api::list_shared_members(a.state(), "nope").error()).starts_with("invalid uuid: "));
  // Ids are parsed before use, so upper case and the 32 digits without hyphens name the same
  // vault.
  std::string upper = real.shared_vault_id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string bare = real.shared_vault_id;
  std::erase(bare, '-');
  for (const std::string& form : {upper, bare}) {
    auto members = api::list_shared_members(a.state(), form);
    ASSERT_TRUE(members) << members.error().describe();
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ((*members)[0].user_id, a.id);
  }

  // One bad key in a cache fails that listing whole.
  const fs::path cache =
      api::shared_dir(a.home(), base::parse_uuid(real.shared_vault_id).value()) / "members.cache.json";
  // The key is replaced by one that decodes to 31 bytes, so the text is well formed and only its
  // length is wrong.
  auto list = api::parse_members_cache(safecore::test::read_text(cache)).value();
  list.entries[0].ed25519_pk_b64 = sv::key_text(std::vector<std::uint8_t>(31, 1));
  safecore::test::write_text(cache, sv::pretty_text(list));
  EXPECT_EQ(ffi(api::list_shared_members(a.state(), real.shared_vault_id).error()),
            FfiError(FfiError::Corrupted{"member pubkey length must be 32 bytes"}));
  // Unlike a missing cache, one that cannot be parsed fails the listing of all vaults, including
  // those that are intact.
  safecore::test::write_text(cache, "{");
  EXPECT_NE(ffi(api::list_my_shared_vaults(a.state()).error()).get_if<FfiError::Corrupted>(), nullptr);
  // With no folder at all the answer is an empty list, as for a user who has never shared
  // anything.
  fs::remove_all(root);
  EXPECT_TRUE(api::list_my_shared_vaults(a.state()).value().empty());
}

// Each file operation of building the local copy fails in turn: no folder and
// no account entry stay behind, until the build goes through.
TEST_F(SharedVaults, AFailedLocalCopyLeavesNoFolderAndNoAccountEntry) {
  User a("ann@example.com", account_a);
  safecore::api::sync::SyncConfig config;
  config.provider = "local_folder";
  config.folder_path = storage().string();
  config.conflict_policy = "lww";
  const safecore::api::sync::SyncSecrets secrets;
  const auto key = crypto_core::random_key32().value();
  const base::Uuid shared = base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b").value();
  // "v_" followed by the 32 hex digits of the shared id without its hyphens.
  const std::string id = "v_0190a6b27c1d7e3f8a9b0c1d2e3f4a5b";
  // Takes the key, the config and the secrets by address, so they have to live as long as this
  // object is used.
  const api::LocalSharedVault local{id, "Family", shared, &key, &config, &secrets};
  // Loads the account from disk on each call, so it sees what was really stored and not a state
  // kept in memory.
  auto has_entry = [&] {
    const auto account = safecore::account_store::load_account(a.device.data()).value();
    return std::ranges::any_of(account.vaults, [&](const auto& entry) { return entry.vault_id == shared.bytes; });
  };
  bool done = false;
  std::uint64_t failed = 0;
  // The nth file operation fails in round nth. If a build had 12 operations, rounds 1 to 12 would
  // fail and round 13 would go through. The limit of 200 only keeps the loop finite, and done
  // tells afterwards whether a build succeeded.
  for (std::uint64_t nth = 1; nth < 200 && !done; ++nth) {
    // Has to run before the fault is armed, or its own file operations would be counted as part of
    // the build.
    a.state();  // the data folder
    base::testing::ScopedIoFault fault(nth);
    auto created = api::create_local_shared_vault(a.state(), local);
    // The fault did not fire, so the build used fewer than nth operations and has to succeed;
    // every one of them has failed once in an earlier round.
    if (!fault.fired()) {
      ASSERT_TRUE(created) << created.error().describe();
      done = true;
      break;
    }
    ASSERT_FALSE(created) << nth;
    ++failed;
    // Each round uses the same id, so a leftover folder or entry would also spoil the next round.
    EXPECT_FALSE(path_exists(a.device.vault(id))) << nth;
    EXPECT_FALSE(has_entry()) << nth;
  }
  ASSERT_TRUE(done);
  // Guards against a loop that passes without testing anything: if the faults never reached the
  // build, the first round would succeed and this count would be 0.
  EXPECT_GT(failed, 8u);  // folders, the vault's files, key slot, meta, marker, sync files, account
  EXPECT_TRUE(has_entry());
  // The marker holds a check value derived from the vault key, which ties the finished folder to
  // this key.
  EXPECT_EQ(api::read_marker(a.device.vault(id))->key_check, crypto_core::shared_vault_key_check(key));
  // A complete copy is not overwritten; building it a second time is refused.
  EXPECT_EQ(ffi(api::create_local_shared_vault(a.state(), local).error()), FfiError(FfiError::AlreadyExists{}));
}

}  // namespace shared_vault_sharing_test
