// The shared-vault identity and pin functions end to end on the core side:
// argument bytes as the UI writes them through the real dispatcher over the
// generated wire table, on the process's own core state.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "safecore/account_store/account_lock.hpp"
#include "safecore/api/shared_vault/removal.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/account_wire_test.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/shared_vault_users.hpp"

namespace shared_vault_functions_test {

namespace fs = std::filesystem;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using bridgegen_test::written;
namespace api = safecore::api::shared_vault;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using Encode = std::function<void(Writer&)>;

// Two fixtures drive the shared-vault functions by number. The first works on one account and
// compares replies while it is locked, before sharing is on, after a wrong password and after
// success, decoding identities with read_identity. The second builds three users on one shared
// folder through direct calls, then switches the process's core state to the removed member's
// device and goes on through the wire. Core state is shared by the whole process, so that fixture
// locks the vault before and after each test.
constexpr std::int32_t clear_identity_pin = 17;
constexpr std::int32_t enable_sharing = 48;
constexpr std::int32_t get_self_identity = 62;
constexpr std::int32_t list_pinned_identities = 95;
constexpr std::int32_t rotate_self_identity = 166;
constexpr std::int32_t lock_vault = 99;
constexpr std::int32_t disconnect_shared_storage = 41;
constexpr std::int32_t get_shared_storage = 63;
constexpr std::int32_t list_my_shared_vaults = 94;
constexpr std::int32_t list_shared_invites = 96;
constexpr std::int32_t list_shared_members = 97;
constexpr std::int32_t remove_shared_member = 150;
const Bytes unit_reply = {0};
// One byte for the error kind, four for the tag and one for the cause. The tag is little-endian:
// tag 1 gives 1, 1, 0, 0, 0, 0 in the tests below.
const Bytes not_unlocked = {1, 0, 0, 0, 0, 0};  // NotUnlocked, no cause

struct Identity {
  std::string user_id, x25519, ed25519, fingerprint;
  std::optional<std::string> display_name, device_hint, pin_state;
};

// An optional is a presence flag, followed by the text only when the flag is set. Reading a text
// after a cleared flag would consume the next field.
std::optional<std::string> optional_text(Reader& r) {
  if (!r.read_presence()) return std::nullopt;
  return r.read_text();
}
// The reads must stay in the order of the wire record, since nothing in the bytes names a field.
Identity read_identity(Reader& r) {
  Identity out;
  out.user_id = r.read_text();
  out.x25519 = r.read_text();
  out.ed25519 = r.read_text();
  out.fingerprint = r.read_text();
  out.display_name = optional_text(r);
  out.device_hint = optional_text(r);
  out.pin_state = optional_text(r);
  return out;
}

class SharedVaultFunctions : public bridgegen_test::AccountWireTest {
 protected:
  SharedVaultFunctions() : AccountWireTest(9600) {}

  // optional says whether the reply wraps the identity in a presence flag. get_self_identity does,
  // as there may be none yet; enabling and rotating always return one and have no flag. The check
  // for leftover bytes catches a wrong choice.
  Identity identity_reply(const Bytes& reply, bool optional) {
    Reader r(reply, OnMalformed::Error);
    EXPECT_EQ(r.read_u8(), 0) << hex(reply);
    if (optional) {
      EXPECT_TRUE(r.read_presence());
    }
    Identity out = read_identity(r);
    EXPECT_EQ(r.remaining(), 0u);
    return out;
  }
};

TEST_F(SharedVaultFunctions, LockedEveryFunctionRepliesNotUnlocked) {
  EXPECT_EQ(call(get_self_identity), not_unlocked);
  EXPECT_EQ(call(list_pinned_identities), not_unlocked);
  EXPECT_EQ(call(clear_identity_pin, [](Writer& w) { w.write_text("bob@x"); }), not_unlocked);
  for (std::int32_t number :
       {disconnect_shared_storage, get_shared_storage, list_my_shared_vaults, list_shared_invites})
    EXPECT_EQ(call(number), not_unlocked) << number;
  // The vault id is well-formed, so the reply is about the lock and not about the argument.
  EXPECT_EQ(call(list_shared_members, [](Writer& w) { w.write_text("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b"); }),
            not_unlocked);
}

TEST_F(SharedVaultFunctions, TurningSharingOnReadingRotatingAndPins) {
  create_default_vault();
  EXPECT_EQ(call(get_self_identity), (Bytes{0, 0}));  // absent before sharing is on
  // An empty list: the success kind, then a count of 0 in four bytes.
  EXPECT_EQ(call(list_pinned_identities), (Bytes{0, 0, 0, 0, 0}));

  const Bytes wrong = call(enable_sharing, [](Writer& w) {
    w.write_text("ann@example.com");
    w.write_text("wrong password");
    w.write_presence(false);
    w.write_presence(false);
  });
  EXPECT_EQ(wrong, (Bytes{1, 1, 0, 0, 0, 0}));  // InvalidCredentials
  // The failed attempt must leave no identity behind, so sharing still reads as off.
  EXPECT_EQ(call(get_self_identity), (Bytes{0, 0}));

  // The two optionals come last. The display name is given, so its text follows the flag, and the
  // other one is a lone cleared flag.
  const Identity enabled = identity_reply(call(enable_sharing,
                                               [](Writer& w) {
                                                 w.write_text("ann@example.com");
                                                 w.write_text(safecore::test::test_password);
                                                 w.write_presence(true);
                                                 w.write_text("Ann");
                                                 w.write_presence(false);
                                               }),
                                          false);
  EXPECT_EQ(enabled.user_id, "ann@example.com");
  EXPECT_EQ(enabled.display_name, "Ann");
  EXPECT_EQ(enabled.fingerprint.size(), 39u);
  EXPECT_FALSE(enabled.pin_state);
  const Identity read = identity_reply(call(get_self_identity), true);
  // Reading back must return the identity that was just created and not make a new one.
  EXPECT_EQ(read.fingerprint, enabled.fingerprint);
  EXPECT_EQ(read.x25519, enabled.x25519);

  const Identity rotated =
      identity_reply(call(rotate_self_identity, [](Writer& w) { w.write_text(safecore::test::test_password); }), false);
  EXPECT_EQ(rotated.user_id, enabled.user_id);
  // Rotation keeps the user id but replaces the keys, so the fingerprint changes. The next check
  // makes sure the new identity was stored and not just returned.
  EXPECT_NE(rotated.fingerprint, enabled.fingerprint);
  EXPECT_EQ(identity_reply(call(get_self_identity), true).fingerprint, rotated.fingerprint);

  // No pin for this user exists, and clearing it still succeeds. It also writes the pin file,
  // which then holds an empty list.
  EXPECT_EQ(call(clear_identity_pin, [](Writer& w) { w.write_text("Bob@X"); }), unit_reply);
  EXPECT_EQ(safecore::test::read_text(data() / "default" / "identity_pins.json"), "[]");
  EXPECT_EQ(call(list_pinned_identities), (Bytes{0, 0, 0, 0, 0}));
}

Encode removal(std::string password, std::string vault) {
  // The strings are moved into the returned lambda, which therefore owns them after the parameters
  // are gone.
  return [password = std::move(password), vault = std::move(vault)](Writer& w) {
    w.write_text(password);
    w.write_text(vault);
    w.write_text("bob@example.com");
  };
}

TEST_F(SharedVaultFunctions, RemovingAMemberChecksThePasswordAfterTheLock) {
  const std::string vault = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b";
  // The correct password does not help while locked, so the lock is checked first.
  EXPECT_EQ(call(remove_shared_member, removal(std::string(safecore::test::test_password), vault)), not_unlocked);
  create_default_vault();
  // This account never joined a shared vault with that id. The reply is InvalidCredentials all the
  // same, so the password is checked before the vault is looked up.
  EXPECT_EQ(call(remove_shared_member, removal("wrong password", vault)), (Bytes{1, 1, 0, 0, 0, 0}));
}

// Ann owns "Family" with Bob and Carl in it and removes Carl; Carl's own
// computer then syncs through the wire as its UI would.
class RemovedMemberSync : public ::testing::Test {
 protected:
  static constexpr std::int32_t set_active_vault = 172;
  static constexpr std::int32_t sync_now = 187;
  static constexpr std::int32_t unlock = 197;

  void SetUp() override {
    bridgegen_test::collect_replies();
    // Starts from a locked core, whatever an earlier test in this process left unlocked.
    ASSERT_EQ(call(lock_vault), unit_reply);
    for (auto* user : {&b, &c, &a}) user->share_on(dir.path() / "shared");
    const auto created = a.create("Family");
    shared_id = created.shared_vault_id;
    for (auto* user : {&b, &c}) {
      // The order matters for each member: Ann fetches the identity and adds it, then the member
      // looks for invites, and only then can the member join.
      ASSERT_TRUE(a.add(shared_id, a.fetch(user->id)));
      user->invites();
      auto joined = user->join(shared_id);
      ASSERT_TRUE(joined) << joined.error().describe();
      // Each computer has its own local id for the shared vault. Carl's is kept because the calls
      // made on his computer need it and not the shared id.
      if (user == &c) carl_vault = joined->local_vault_id.value_or("");
    }
  }
  void TearDown() override { ASSERT_EQ(call(lock_vault), unit_reply); }

  Bytes call(
      std::int32_t number, const Encode& encode = [](Writer&) {}) {
    return bridgegen_test::call_on_port(number, next_port++, encode);
  }

  // Declared first, so the data directory variable is already set when the users below are built
  // and is released after they are gone.
  std::optional<safecore::test::ScopedEnv> env{std::in_place, "ORBALEN_DATA_DIR", ""};
  safecore::test::TempDir dir;
  safecore::test::TestAccount account_a = safecore::test::member_account(0);
  safecore::test::TestAccount account_b = safecore::test::member_account(1);
  safecore::test::TestAccount account_c = safecore::test::member_account(2);
  // The users are built from the accounts above, which must therefore be declared before them.
  shared_vault_users::User a{"ann@example.com", account_a};
  shared_vault_users::User b{"bob@example.com", account_b};
  shared_vault_users::User c{"carl@example.com", account_c};
  std::string shared_id, carl_vault;
  std::int64_t next_port = 9700;
};

TEST_F(RemovedMemberSync, SyncNowOnTheRemovedMembersComputerRepliesSharedVaultRemoved) {
  // Ann's side calls the function directly on her own state, since just Carl's side is being
  // tested through the wire.
  ASSERT_TRUE(api::remove_shared_member(a.state(), shared_vault_users::password, shared_id, c.id));
  // Locks Carl's device before switching to it, so that the unlock below is a real one made
  // through the dispatcher.
  c.device.lock();
  c.device.use();  // this process's core state is Carl's computer from here on
  ASSERT_EQ(call(unlock,
                 [](Writer& w) {
                   w.write_text(safecore::test::test_password);
                   w.write_presence(false);
                 }),
            unit_reply);
  ASSERT_EQ(call(set_active_vault, [this](Writer& w) { w.write_text(carl_vault); }), unit_reply);

  // Carl had synced everything: the removal names no change of his.
  const Bytes removed = written([](Writer& w) {
    // The expected error is kind 1, tag 18, a list with a count of 0 and a cause byte of 0.
    // Changes that Carl had not yet synced would appear in that list.
    w.write_u8(1);
    w.write_i32(18);  // SharedVaultRemoved
    w.write_count(0);
    w.write_u8(0);  // no cause
  });
  EXPECT_EQ(call(sync_now, [](Writer& w) { w.write_presence(false); }), removed);
  // The sync also removes the local copy from Carl's computer. As that was the active vault, the
  // core has to fall back to the default one.
  EXPECT_FALSE(shared_vault_users::path_exists(c.device.vault(carl_vault)));
  EXPECT_EQ(safecore::session::core_state().current_vault_id().value(), "default");
}

}  // namespace shared_vault_functions_test
