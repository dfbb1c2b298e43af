// The member list's rules, its signatures checked by OpenSSL and PyNaCl, its
// sealed keys opened by PyNaCl, and the changes a newer list may make.
#include "vault_core/shared_vault/member_list.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/encoding.hpp"
#include "base/tests/temp_dir.hpp"
#include "crypto_core/identity.hpp"

namespace shared_vault_member_list_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
using vault_core::VaultError;
using Kind = vault_core::VaultError::Kind;

std::string run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}
std::string hex(std::span<const std::uint8_t> bytes) { return base::hex_encode(bytes); }

struct Person {
  std::string id;
  crypto_core::IdentityKeys keys = crypto_core::generate_identity().value();
  const sv::Ed25519PublicKey& ed() const { return keys.signing_key.verifying_key().bytes(); }
};

template <class T>
Kind kind_of(const vault_core::VaultResult<T>& result) {
  EXPECT_FALSE(result.has_value());
  return result ? Kind::Corrupted : result.error().kind();
}

// Owner "ann", admin "bob", member "cid".
struct Vault {
  Person ann{"ann@x"};
  Person bob{"bob@x"};
  Person cid{"cid@x"};
  sv::SharedVaultAccess owner = sv::create_with_owner(ann.id, ann.keys.x25519_public, ann.ed()).value();

  Vault() {
    EXPECT_TRUE(sv::add_member(owner, bob.id, bob.keys.x25519_public, bob.ed(), sv::MemberRole::Admin));
    EXPECT_TRUE(sv::add_member(owner, cid.id, cid.keys.x25519_public, cid.ed(), sv::MemberRole::Member));
  }
  sv::SharedVaultAccess as(const Person& who) const {
    return sv::open_as_member(owner.members, who.id, who.keys.x25519_secret).value();
  }
};

TEST(SharedVaultMemberList, ANewListHasItsOwnerAndVersionOne) {
  base::testing::TestClock clock(base::WallTime(std::chrono::milliseconds(1700000000123)));
  Person ann{"Ann@X"};
  auto access = sv::create_with_owner(ann.id, ann.keys.x25519_public, ann.ed(), clock).value();
  const sv::MemberList& list = access.members;
  EXPECT_EQ(access.shared_vault_id.version(), 7);
  EXPECT_EQ(list.shared_vault_id, access.shared_vault_id);
  EXPECT_EQ(list.members_version, 1u);
  EXPECT_EQ(list.schema_version, 1);
  EXPECT_EQ(list.cipher_suite_version, 1);
  ASSERT_EQ(list.entries.size(), 1u);
  const sv::MemberEntry& owner = list.entries[0];
  EXPECT_EQ(owner.user_id, "Ann@X");
  EXPECT_EQ(owner.granted_by, "Ann@X");
  EXPECT_EQ(owner.role, sv::MemberRole::Owner);
  EXPECT_EQ(owner.granted_at, 1700000000123);
  EXPECT_EQ(list.updated_at, owner.granted_at);
  EXPECT_EQ(owner.x25519_pk_b64.size(), 43u);
  EXPECT_EQ(sv::decode_key_text(owner.wrapped_vault_key_b64).value().size(), 81u);
}

TEST(SharedVaultMemberList, WhoMayAddWhom) {
  struct Case {
    const char* actor;  // "ann" owner, "bob" admin, "cid" member, "dan" not listed
    sv::MemberRole role;
    std::optional<Kind> failure;
  };
  const std::vector<Case> cases = {
      {"ann", sv::MemberRole::Admin, std::nullopt},          {"ann", sv::MemberRole::Member, std::nullopt},
      {"bob", sv::MemberRole::Admin, std::nullopt},          {"bob", sv::MemberRole::Member, std::nullopt},
      {"ann", sv::MemberRole::Owner, Kind::InvalidArgument}, {"bob", sv::MemberRole::Owner, Kind::InvalidArgument},
      {"cid", sv::MemberRole::Member, Kind::Unauthorized},   {"dan", sv::MemberRole::Member, Kind::Unauthorized},
  };
  for (const auto& c : cases) {
    Vault vault;
    Person eve{"eve@x"};
    sv::SharedVaultAccess access = vault.as(vault.ann);
    access.user_id = std::string(c.actor) + "@x";
    auto added = sv::add_member(access, eve.id, eve.keys.x25519_public, eve.ed(), c.role);
    if (!c.failure) {
      ASSERT_TRUE(added) << c.actor;
      EXPECT_EQ(added->granted_by, access.user_id);
      EXPECT_EQ(access.members.members_version, 4u);
      EXPECT_EQ(access.members.updated_by, access.user_id);
      EXPECT_TRUE(sv::open_as_member(access.members, eve.id, eve.keys.x25519_secret));
    } else {
      EXPECT_EQ(kind_of(added), *c.failure) << c.actor;
      EXPECT_EQ(access.members.members_version, 3u) << c.actor;
    }
  }
  Vault vault;
  auto owner_again =
      sv::add_member(vault.owner, "eve@x", vault.cid.keys.x25519_public, vault.cid.ed(), sv::MemberRole::Owner);
  EXPECT_EQ(owner_again.error().text(), "cannot add another owner");
}

TEST(SharedVaultMemberList, UserIdsDifferOnlyOutsideAsciiLetterCase) {
  Vault vault;
  Person other{"BOB@X"};
  EXPECT_EQ(
      kind_of(sv::add_member(vault.owner, other.id, other.keys.x25519_public, other.ed(), sv::MemberRole::Member)),
      Kind::AlreadyExists);
  // A non-ASCII letter in another case is another user.
  Person accented{"\xC3\xA9lise@x"};
  Person accented_upper{"\xC3\x89lise@x"};
  ASSERT_TRUE(
      sv::add_member(vault.owner, accented.id, accented.keys.x25519_public, accented.ed(), sv::MemberRole::Member));
  EXPECT_TRUE(sv::add_member(vault.owner, accented_upper.id, accented_upper.keys.x25519_public, accented_upper.ed(),
                             sv::MemberRole::Member));
  ASSERT_TRUE(sv::hard_revoke(vault.owner, "CID@x"));
  EXPECT_FALSE(sv::has_member(vault.owner.members, "cid@x"));
}

TEST(SharedVaultMemberList, WhoMayRevokeWhom) {
  struct Case {
    const char* actor;
    const char* target;
    std::optional<Kind> failure;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"ann@x", "bob@x", std::nullopt, ""},
      {"ann@x", "cid@x", std::nullopt, ""},
      {"bob@x", "cid@x", std::nullopt, ""},
      {"bob@x", "ann@x", Kind::InvalidArgument, "cannot revoke owner"},
      {"ann@x", "ann@x", Kind::InvalidArgument, "cannot hard-revoke self"},
      {"bob@x", "bob@x", Kind::InvalidArgument, "cannot hard-revoke self"},
      {"cid@x", "bob@x", Kind::Unauthorized, ""},
      {"dan@x", "cid@x", Kind::Unauthorized, ""},
      {"ann@x", "dan@x", Kind::NotFound, ""},
  };
  for (const auto& c : cases) {
    Vault vault;
    sv::SharedVaultAccess access = vault.as(vault.ann);
    access.user_id = c.actor;
    auto revoked = sv::hard_revoke(access, c.target);
    if (!c.failure) {
      EXPECT_TRUE(revoked) << c.actor << " " << c.target;
      EXPECT_FALSE(sv::has_member(access.members, c.target));
    } else {
      EXPECT_EQ(kind_of(revoked), *c.failure) << c.actor << " " << c.target;
      EXPECT_EQ(revoked.error().text(), c.text);
    }
  }
}

TEST(SharedVaultMemberList, ARevocationSealsAFreshKeyToEveryoneLeft) {
  Vault vault;
  const sv::MemberList before = vault.owner.members;
  const base::SecretKey32 old_key = vault.owner.vault_key.clone();
  ASSERT_TRUE(sv::hard_revoke(vault.owner, vault.cid.id));
  const sv::MemberList& after = vault.owner.members;
  EXPECT_EQ(after.members_version, before.members_version + 1);
  EXPECT_FALSE(vault.owner.vault_key == old_key);
  ASSERT_EQ(after.entries.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(after.entries[i].wrapped_vault_key_b64, before.entries[i].wrapped_vault_key_b64);
    EXPECT_EQ(after.entries[i].granted_at, before.entries[i].granted_at);
    EXPECT_EQ(after.entries[i].granted_by, before.entries[i].granted_by);
  }
  EXPECT_TRUE(vault.as(vault.bob).vault_key == vault.owner.vault_key);
  // The revoked member's old entry opens only the old key.
  auto old_copy = sv::open_as_member(before, vault.cid.id, vault.cid.keys.x25519_secret);
  ASSERT_TRUE(old_copy);
  EXPECT_TRUE(old_copy->vault_key == old_key);
}

TEST(SharedVaultMemberList, OnlyTheRecordedKeySignsAndSignaturesVerifyElsewhere) {
  Vault vault;
  auto signature = sv::sign_member_list(vault.owner, vault.ann.keys.signing_key);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(sv::verify_member_list(vault.owner.members, *signature, vault.ann.keys.signing_key.verifying_key()));
  EXPECT_EQ(
      kind_of(sv::verify_member_list(vault.owner.members, *signature, vault.bob.keys.signing_key.verifying_key())),
      Kind::SignatureInvalid);
  // Another key than the recorded one, and recorded keys that are empty or short.
  EXPECT_EQ(kind_of(sv::sign_member_list(vault.owner, vault.bob.keys.signing_key)), Kind::Unauthorized);
  for (const char* recorded : {"", "AAAA"}) {
    sv::SharedVaultAccess copy = vault.as(vault.ann);
    copy.members.entries[0].ed25519_pk_b64 = recorded;
    EXPECT_EQ(kind_of(sv::sign_member_list(copy, vault.ann.keys.signing_key)), Kind::Unauthorized) << recorded;
  }

  base::testing::TempDir dir;
  const std::string text = sv::canonical_bytes(vault.owner.members);
  std::ofstream(dir.path() / "msg", std::ios::binary) << text;
  std::ofstream(dir.path() / "sig", std::ios::binary)
      .write(reinterpret_cast<const char*>(signature->data()), static_cast<std::streamsize>(signature->size()));
  const std::vector<std::uint8_t> der_prefix = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  std::ofstream der(dir.path() / "pub.der", std::ios::binary);
  der.write(reinterpret_cast<const char*>(der_prefix.data()), static_cast<std::streamsize>(der_prefix.size()));
  der.write(reinterpret_cast<const char*>(vault.ann.ed().data()), 32);
  der.close();
  EXPECT_NE(run("cd " + dir.path().string() +
                " && openssl pkeyutl -verify -pubin -keyform DER -inkey pub.der -rawin -in msg -sigfile sig 2>&1")
                .find("Signature Verified Successfully"),
            std::string::npos);
  const std::string nacl =
      "/usr/bin/python3 -c \"import nacl.signing,sys; "
      "nacl.signing.VerifyKey(bytes.fromhex(sys.argv[1])).verify("
      "open(sys.argv[2],'rb').read(), bytes.fromhex(sys.argv[3])); print('ok')\" ";
  EXPECT_EQ(run(nacl + hex(vault.ann.ed()) + " " + (dir.path() / "msg").string() + " " + hex(*signature) + " 2>&1"),
            "ok\n");
}

TEST(SharedVaultMemberList, SealedKeysOpenWithPyNaClAndRefuseOtherLengths) {
  Vault vault;
  const sv::MemberEntry& bob = *sv::find_member(vault.owner.members, vault.bob.id);
  const auto envelope = sv::decode_key_text(bob.wrapped_vault_key_b64).value();
  ASSERT_EQ(envelope.size(), 81u);
  const std::string opened =
      run("/usr/bin/python3 -c \"import nacl.public,sys; "
          "print(nacl.public.SealedBox(nacl.public.PrivateKey(bytes.fromhex(sys.argv[1])))"
          ".decrypt(bytes.fromhex(sys.argv[2])).hex())\" " +
          hex(vault.bob.keys.x25519_secret.bytes()) + " " + hex(std::span(envelope).subspan(1)));
  EXPECT_EQ(opened, hex(vault.owner.vault_key.bytes()) + "\n");

  struct Case {
    const char* name;
    std::string wrapped;
  };
  std::vector<std::uint8_t> shorter(envelope.begin(), envelope.end() - 1);
  std::vector<std::uint8_t> longer(envelope.begin(), envelope.end());
  longer.push_back(0);
  const std::vector<Case> cases = {
      {"80 bytes", sv::key_text(shorter)},
      {"82 bytes", sv::key_text(longer)},
      {"sealed to another key", sv::find_member(vault.owner.members, vault.cid.id)->wrapped_vault_key_b64},
      {"padded", bob.wrapped_vault_key_b64 + "="},
  };
  for (const auto& c : cases) {
    sv::MemberList list = vault.owner.members;
    list.entries[1].wrapped_vault_key_b64 = c.wrapped;
    auto access = sv::open_as_member(list, vault.bob.id, vault.bob.keys.x25519_secret);
    ASSERT_FALSE(access) << c.name;
    EXPECT_EQ(access.error().kind(), Kind::InvalidData) << c.name;
    EXPECT_EQ(access.error().text(), "members list: your sealed key does not open") << c.name;
  }
  auto stranger = sv::open_as_member(vault.owner.members, "dan@x", vault.bob.keys.x25519_secret);
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error().kind(), Kind::InvalidArgument);
  EXPECT_EQ(stranger.error().text(), "members list does not include you");
}

TEST(SharedVaultMemberList, TheOrderOfEntriesIsSigned) {
  Vault vault;
  sv::MemberList reordered = vault.owner.members;
  std::swap(reordered.entries[1], reordered.entries[2]);
  EXPECT_NE(sv::canonical_bytes(reordered), sv::canonical_bytes(vault.owner.members));
  const auto signature = sv::sign_member_list(vault.owner, vault.ann.keys.signing_key).value();
  EXPECT_FALSE(sv::verify_member_list(reordered, signature, vault.ann.keys.signing_key.verifying_key()));
}

TEST(SharedVaultMemberList, ANewerListKeepsTheOwnerAndEveryoneElsesKeys) {
  Vault vault;
  const sv::MemberList cached = vault.owner.members;
  struct Case {
    const char* name;
    std::function<void(sv::MemberList&)> change;
    const char* refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"same list", [](sv::MemberList&) {}, ""},
      {"a member added",
       [&](sv::MemberList& l) {
         l.entries.push_back({"dan@x", "x", "e", "w", sv::MemberRole::Member, 1, "ann@x"});
         l.members_version += 1;
       },
       ""},
      {"a member removed, keys rewrapped",
       [](sv::MemberList& l) {
         l.entries.pop_back();
         l.entries[0].wrapped_vault_key_b64 = "new";
         l.members_version += 1;
       },
       ""},
      {"a second owner",
       [](sv::MemberList& l) {
         l.entries[1].role = sv::MemberRole::Owner;
         l.members_version += 1;
       },
       "members list transition refused: the list must have exactly one owner"},
      {"the owner gone",
       [](sv::MemberList& l) {
         l.entries.erase(l.entries.begin());
         l.members_version += 1;
       },
       "members list transition refused: the list must have exactly one owner"},
      {"another owner",
       [](sv::MemberList& l) {
         l.entries[0].role = sv::MemberRole::Admin;
         l.entries[1].role = sv::MemberRole::Owner;
         l.members_version += 1;
       },
       "members list transition refused: the owner changed"},
      {"the owner's key swapped",
       [&](sv::MemberList& l) {
         l.entries[0].x25519_pk_b64 = l.entries[2].x25519_pk_b64;
         l.members_version += 1;
       },
       "members list transition refused: the owner changed"},
      {"a member's X25519 key swapped",
       [&](sv::MemberList& l) {
         l.entries[2].x25519_pk_b64 = l.entries[1].x25519_pk_b64;
         l.members_version += 1;
       },
       "members list transition refused: a member's keys changed"},
      {"a member's Ed25519 key swapped",
       [&](sv::MemberList& l) {
         l.entries[2].ed25519_pk_b64 = l.entries[1].ed25519_pk_b64;
         l.members_version += 1;
       },
       "members list transition refused: a member's keys changed"},
      {"other bytes at the same version", [](sv::MemberList& l) { l.entries[2].role = sv::MemberRole::Admin; },
       "members list transition refused: other content at the same members_version"},
  };
  for (const auto& c : cases) {
    sv::MemberList fetched = cached;
    c.change(fetched);
    auto checked = sv::check_transition(cached, fetched);
    if (std::string_view(c.refusal).empty()) {
      EXPECT_TRUE(checked) << c.name;
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().kind(), Kind::InvalidData) << c.name;
      EXPECT_EQ(checked.error().text(), c.refusal) << c.name;
    }
  }
}

}  // namespace shared_vault_member_list_test
