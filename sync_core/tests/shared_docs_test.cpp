#include "sync_core/shared_docs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"
#include "sync_core/local_folder_store.hpp"

namespace shared_docs_test {

namespace fs = std::filesystem;
using sync_core::DocSignature;
using sync_core::IdentityDoc;
using sync_core::InviteEntry;
using sync_core::LocalFolderStore;
using sync_core::MemberEntry;
using sync_core::MemberList;
using sync_core::MemberRole;
using sync_core::SyncError;

const base::Uuid shared_id = *base::parse_uuid("5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d");
const base::Uuid other_id = *base::parse_uuid("5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4e");
// Controls, a slash, U+007F, quotes and non-ASCII letters: every escaping rule at once.
const std::string awkward_user = "ann/\x01\x1f\x7f\"\\\b\t\n\f\r\xC3\xA9\xE4\xB8\xAD@x";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

DocSignature signature_of(std::uint8_t fill) {
  DocSignature s{};
  s.fill(fill);
  return s;
}

MemberList sample_list() {
  MemberList list;
  list.shared_vault_id = shared_id;
  list.members_version = 3;
  list.updated_at = -7;
  list.updated_by = awkward_user;
  list.entries = {{awkward_user, "eA", "ed", "wk", MemberRole::Owner, 10, awkward_user},
                  {"bob", "x2", "e2", "w2", MemberRole::Member, 11, awkward_user}};
  return list;
}

IdentityDoc sample_identity(std::string user, std::optional<std::string> name) {
  return {1, std::move(user), std::move(name), "ed_b64", "x_b64", 1700000000000, std::nullopt};
}

// Python's own encoder, given the value our text holds, must give our bytes.
std::string python_dump(const fs::path& file, bool pretty) {
  const std::string options = pretty ? "indent=2, ensure_ascii=False" : "separators=(',', ':'), ensure_ascii=False";
  const std::string command =
      "python3 -c \"import json,sys; v=json.load(open(sys.argv[1],encoding='utf-8')); "
      "sys.stdout.buffer.write(json.dumps(v, " +
      options + ").encode('utf-8'))\" " + file.string();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : "python failed";
}

TEST(SharedDocs, DocumentsMatchPythonsEncoderByteForByte) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  ASSERT_TRUE(sync_core::encode_member_list(store, shared_id, sample_list(), signature_of(1)).has_value());
  ASSERT_TRUE(
      sync_core::publish_identity_doc(store, sample_identity(awkward_user, std::nullopt), signature_of(2)).has_value());
  InviteEntry invite{shared_id, awkward_user, "sealed", 42};
  ASSERT_TRUE(sync_core::record_invite(store, awkward_user, invite).has_value());
  ASSERT_TRUE(sync_core::write_last_seen_members_version(dir / "data", shared_id, 3).has_value());

  const std::string key = sync_core::safe_doc_key(awkward_user);
  const fs::path members = dir / shared_id.to_string() / "members.json";
  const fs::path identity = dir / "identities" / (key + ".json");
  const fs::path invites = dir / "invites" / (key + ".json");
  const fs::path anchor = dir / "data" / "shared_vaults" / shared_id.to_string() / "last_seen_members_version.json";
  EXPECT_EQ(read_text(members), sync_core::encode_member_list_compact(sample_list()));
  EXPECT_EQ(read_text(members).find_first_of(" \n"), std::string::npos);
  for (const auto& [file, pretty] :
       std::vector<std::pair<fs::path, bool>>{{members, false}, {identity, true}, {invites, true}, {anchor, true}}) {
    SCOPED_TRACE(file.filename().string());
    const std::string ours = read_text(file);
    EXPECT_EQ(python_dump(file, pretty), ours);
  }
  const auto list_json = nlohmann::json::parse(read_text(members));
  EXPECT_EQ(list_json["updated_by"], awkward_user);
  EXPECT_EQ(list_json["entries"][0]["role"], "owner");
  EXPECT_EQ(list_json["updated_at"], -7);
  const auto identity_json = nlohmann::json::parse(read_text(identity));
  EXPECT_EQ(identity_json["user_id"], awkward_user);
  EXPECT_TRUE(identity_json["display_name"].is_null());
  EXPECT_EQ(nlohmann::json::parse(read_text(invites))[0]["invited_at"], 42);
  EXPECT_EQ(nlohmann::json::parse(read_text(anchor))["last_seen_version"], 3);
  EXPECT_EQ(read_text(identity).find("\"user_id\": \"ann/\\u0001\\u001f\x7f\\\"\\\\\\b\\t\\n\\f\\r\xC3\xA9"),
            std::string("{\n  \"schema_version\": 1,\n  ").size());
}

TEST(SharedDocs, MemberListRoundTripAndMismatch) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  auto mismatch = sync_core::encode_member_list(store, other_id, sample_list(), signature_of(1));
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_TRUE(mismatch.error().is<SyncError::VaultIdMismatch>());
  EXPECT_TRUE(store.list()->empty());

  ASSERT_TRUE(sync_core::encode_member_list(store, shared_id, sample_list(), signature_of(9)).has_value());
  auto fetched = sync_core::fetch_member_list(store, shared_id);
  ASSERT_TRUE(fetched.has_value()) << fetched.error().display();
  EXPECT_EQ(fetched->doc, sample_list());
  EXPECT_EQ(fetched->signature, signature_of(9));
  EXPECT_TRUE(sync_core::fetch_member_list(store, other_id).error().is<SyncError::RemoteNotFound>());

  ASSERT_TRUE(store.put(sync_core::members_doc_path(other_id),
                        bytes_of(read_text(dir / shared_id.to_string() / "members.json"))));
  EXPECT_TRUE(sync_core::fetch_member_list(store, other_id).error().is<SyncError::VaultIdMismatch>());
}

TEST(SharedDocs, ReadingRefusals) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  const std::string doc_path = sync_core::members_doc_path(shared_id);
  const std::string good = sync_core::encode_member_list_compact(sample_list());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bad role", std::string(good).replace(good.find("\"owner\""), 7, "\"guest\"")},
      {"missing field", std::string(good).replace(good.find(",\"cipher_suite_version\":1"), 25, "")},
      {"repeated field", std::string(good).replace(good.find("\"members_version\""), 0, "\"updated_at\":1,")},
      {"width", std::string(good).replace(good.find("\"schema_version\":1"), 18, "\"schema_version\":65536")},
      {"trailing", good + "{}"},
  };
  ASSERT_TRUE(store.put(sync_core::members_sig_path(shared_id), signature_of(0)));
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(store.put(doc_path, bytes_of(text)));
    EXPECT_TRUE(sync_core::fetch_member_list(store, shared_id).error().is<SyncError::Serialization>());
  }
}

TEST(SharedDocs, SignatureLengthTexts) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  const std::vector<std::uint8_t> short_signature(63, 0);
  ASSERT_TRUE(sync_core::encode_member_list(store, shared_id, sample_list(), signature_of(1)).has_value());
  ASSERT_TRUE(store.put(sync_core::members_sig_path(shared_id), short_signature));
  EXPECT_EQ(sync_core::fetch_member_list(store, shared_id).error().display(),
            "data corrupted: members.json.sig length must be 64 bytes, got 63");
  ASSERT_TRUE(sync_core::publish_identity_doc(store, sample_identity("bob", "Bob"), signature_of(1)).has_value());
  ASSERT_TRUE(store.put("identities/bob.json.sig", short_signature));
  EXPECT_EQ(sync_core::fetch_identity_doc(store, "bob").error().display(),
            "data corrupted: identity sig length must be 64 bytes, got 63");
}

TEST(SharedDocs, SafeDocKey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Alice.B-c_d+e@x.org9", "Alice.B-c_d+e@x.org9"},
      {"\xC3\xA9t\xC3\xA9", "_t_"},
      {"\xE4\xB8\xAD", "_"},
      {"\xF0\x9F\x98\x80!", "__"},
      {"a/b c", "a_b_c"},
      {"..", ".."},
      {"", ""},
  };
  for (const auto& [user, key] : cases) EXPECT_EQ(sync_core::safe_doc_key(user), key) << user;
}

TEST(SharedDocs, IdentityFetchRules) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  const auto put_identity = [&](std::string_view file, std::string_view json) {
    ASSERT_TRUE(store.put("identities/" + std::string(file) + ".json", bytes_of(json)));
    ASSERT_TRUE(store.put("identities/" + std::string(file) + ".json.sig", signature_of(3)));
  };
  put_identity("ALICE", sync_core::encode_identity_doc_pretty(sample_identity("alice", std::nullopt)));
  auto fetched = sync_core::fetch_identity_doc(store, "ALICE");
  ASSERT_TRUE(fetched.has_value()) << fetched.error().display();
  EXPECT_EQ(fetched->doc.user_id, "alice");
  EXPECT_EQ(fetched->signature, signature_of(3));
  EXPECT_TRUE(sync_core::fetch_identity_doc(store, "alice").error().is<SyncError::RemoteNotFound>());

  put_identity("ALICE", sync_core::encode_identity_doc_pretty(sample_identity("alicf", std::nullopt)));
  EXPECT_EQ(sync_core::fetch_identity_doc(store, "ALICE").error().display(),
            "data corrupted: identity doc user_id mismatch: requested=ALICE got=alicf");

  IdentityDoc newer = sample_identity("ALICE", "A");
  newer.schema_version = 2;
  put_identity("ALICE", sync_core::encode_identity_doc_pretty(newer));
  EXPECT_EQ(sync_core::fetch_identity_doc(store, "ALICE").error().display(), "unsupported sync manifest schema: 2");

  put_identity("bo_b",
               R"({"schema_version":0,"user_id":"bo b","ed25519_pk_b64":"e","x25519_pk_b64":"x","created_at":1})");
  auto without_names = sync_core::fetch_identity_doc(store, "bo b");
  ASSERT_TRUE(without_names.has_value()) << without_names.error().display();
  EXPECT_FALSE(without_names->doc.display_name.has_value());
  EXPECT_FALSE(without_names->doc.device_hint.has_value());

  ASSERT_TRUE(sync_core::publish_identity_doc(store, sample_identity("", std::nullopt), signature_of(1)).has_value());
  EXPECT_TRUE(fs::exists(dir / "identities" / ".json"));
  EXPECT_TRUE(fs::exists(dir / "identities" / ".json.sig"));
}

TEST(SharedDocs, RollbackCheckAgainstTheAnchor) {
  base::testing::TempDir dir;
  auto none = sync_core::read_last_seen_members_version(dir.path(), shared_id);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_TRUE(sync_core::check_members_version(*none, 0).has_value());

  base::testing::TestClock clock;
  ASSERT_TRUE(sync_core::write_last_seen_members_version(dir.path(), shared_id, 5, clock).has_value());
  const fs::path anchor = dir / "shared_vaults" / shared_id.to_string() / "last_seen_members_version.json";
  EXPECT_EQ(read_text(anchor),
            fmt::format("{{\n  \"last_seen_version\": 5,\n  \"last_seen_at\": {}\n}}", clock.unix_ms()));
  auto seen = sync_core::read_last_seen_members_version(dir.path(), shared_id);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, 5u);
  EXPECT_EQ(sync_core::check_members_version(*seen, 4).error().display(),
            "data corrupted: remote members_version 4 regressed below local-seen 5");
  EXPECT_TRUE(sync_core::check_members_version(*seen, 5).has_value());
  EXPECT_TRUE(sync_core::check_members_version(*seen, 6).has_value());

  std::ofstream(anchor, std::ios::binary) << "{\"last_seen_version\":5";
  EXPECT_TRUE(sync_core::read_last_seen_members_version(dir.path(), shared_id).error().is<SyncError::Serialization>());
}

TEST(SharedDocs, InvitationRecordReplaceAndRemove) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  const InviteEntry first{shared_id, "ann", "s1", 1};
  const InviteEntry second{other_id, "ann", "s2", 2};
  const InviteEntry again{shared_id, "cy", "s3", 3};
  EXPECT_TRUE(sync_core::fetch_invites(store, "Bob")->empty());
  ASSERT_TRUE(sync_core::record_invite(store, "Bob", first).has_value());
  EXPECT_EQ(*sync_core::fetch_invites(store, "Bob"), std::vector<InviteEntry>{first});
  ASSERT_TRUE(sync_core::record_invite(store, "Bob", second).has_value());
  ASSERT_TRUE(sync_core::record_invite(store, "Bob", again).has_value());
  EXPECT_EQ(*sync_core::fetch_invites(store, "Bob"), (std::vector<InviteEntry>{second, again}));

  const fs::path file = dir / "invites" / "Bob.json";
  const ino_t before = inode_of(file);
  const base::Uuid absent = *base::parse_uuid("5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c40");
  ASSERT_TRUE(sync_core::remove_invite(store, "Bob", absent).has_value());
  EXPECT_EQ(inode_of(file), before);
  ASSERT_TRUE(sync_core::remove_invite(store, "Bob", shared_id).has_value());
  EXPECT_EQ(*sync_core::fetch_invites(store, "Bob"), std::vector<InviteEntry>{second});
  ASSERT_TRUE(sync_core::remove_invite(store, "Bob", other_id).has_value());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(sync_core::fetch_invites(store, "Bob")->empty());

  ASSERT_TRUE(store.put("invites/Bob.json", bytes_of("{}")));
  EXPECT_TRUE(sync_core::fetch_invites(store, "Bob").error().is<SyncError::Serialization>());
}

}  // namespace shared_docs_test
