// The shared-vault records: their bytes against Python's own encoder, and
// what the readers accept and refuse.
#include "vault_core/shared_vault/records.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/tests/temp_dir.hpp"

namespace shared_vault_records_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;

const base::Uuid shared_id = *base::parse_uuid("5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d");
// Controls, a slash, U+007F, quotes and non-ASCII letters: every escaping rule at once.
const std::string awkward_user = "ann/\x01\x1f\x7f\"\\\b\t\n\f\r\xC3\xA9\xE4\xB8\xAD@x";

std::string python_dump(const std::string& text, bool pretty) {
  base::testing::TempDir dir;
  const fs::path file = dir.path() / "in.json";
  std::ofstream(file, std::ios::binary) << text;
  const std::string options = pretty ? "indent=2, ensure_ascii=False" : "separators=(',', ':'), ensure_ascii=False";
  const std::string command =
      "/usr/bin/python3 -c \"import json,sys; v=json.load(open(sys.argv[1],encoding='utf-8')); "
      "sys.stdout.buffer.write(json.dumps(v, " +
      options + ").encode('utf-8'))\" " + file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? out : "python failed";
}

sv::MemberList sample_list() {
  sv::MemberList list;
  list.shared_vault_id = shared_id;
  list.members_version = 18446744073709551615ULL;
  list.updated_at = -7;
  list.updated_by = awkward_user;
  list.entries = {{awkward_user, "eA", "ed", "wk", sv::MemberRole::Owner, 10, awkward_user},
                  {"bob", "x2", "e2", "w2", sv::MemberRole::Admin, 11, awkward_user},
                  {"carol", "x3", "e3", "w3", sv::MemberRole::Member, 12, "bob"}};
  return list;
}

TEST(SharedVaultRecords, EveryWrittenFormIsWhatPythonWritesForTheSameValue) {
  const std::vector<sv::PinnedIdentity> pins = {{awkward_user, "e", "x", "AAAA BBBB", -1}, {"bob", "e2", "x2", "F", 2}};
  const sv::IdentityDoc doc{1, awkward_user, std::nullopt, "ed", "x", 1700000000000, "hint/\x7f"};
  const std::vector<std::pair<std::string, bool>> texts = {
      {sv::compact_text(sample_list()), false},
      {sv::pretty_text(sample_list()), true},
      {sv::pretty_text(doc), true},
      {sv::pretty_text(pins), true},
      {sv::pretty_text(std::vector<sv::PinnedIdentity>{}), true},
      {sv::pretty_text(sv::SharedVaultConfig{shared_id, awkward_user, "owner"}), true},
      {sv::pretty_text(sv::Marker{shared_id, std::string(32, 'a')}), true},
  };
  for (const auto& [text, pretty] : texts) EXPECT_EQ(python_dump(text, pretty), text);
  EXPECT_EQ(sv::pretty_text(std::vector<sv::PinnedIdentity>{}), "[]");
  EXPECT_NE(sv::pretty_text(doc).find("\"display_name\": null"), std::string::npos);
}

TEST(SharedVaultRecords, ReadingGivesBackWhatWasWritten) {
  EXPECT_EQ(sv::read_member_list(sv::compact_text(sample_list())).value(), sample_list());
  EXPECT_EQ(sv::read_member_list(sv::pretty_text(sample_list())).value(), sample_list());
  const sv::IdentityDoc doc{1, awkward_user, "Ann", "ed", "x", 5, std::nullopt};
  EXPECT_EQ(sv::read_identity_doc(sv::pretty_text(doc)).value(), doc);
}

std::string list_with_role(std::string_view role) {
  return R"({"schema_version":1,"shared_vault_id":"5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d","members_version":1,)"
         R"("updated_at":0,"updated_by":"a","cipher_suite_version":1,"entries":[{"user_id":"a","x25519_pk_b64":"x",)"
         R"("ed25519_pk_b64":"e","wrapped_vault_key_b64":"w","role":")" +
         std::string(role) + R"(","granted_at":0,"granted_by":"a"}]})";
}

std::string list_with_version(std::string_view version) {
  std::string text = list_with_role("owner");
  text.replace(text.find("\"members_version\":1"), 19, "\"members_version\":" + std::string(version));
  return text;
}

TEST(SharedVaultRecords, MemberListsReadOnlyInTheirExactForm) {
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"owner", list_with_role("owner"), true},
      {"admin", list_with_role("admin"), true},
      {"member", list_with_role("member"), true},
      {"capital role", list_with_role("Owner"), false},
      {"other role", list_with_role("guest"), false},
      {"largest version", list_with_version("18446744073709551615"), true},
      {"negative version", list_with_version("-1"), false},
      {"fraction", list_with_version("1.5"), false},
      {"too large", list_with_version("18446744073709551616"), false},
      {"trailing newline", list_with_role("owner") + "\n  ", true},
      {"second object", list_with_role("owner") + "{}", false},
      {"stray text", list_with_role("owner") + "x", false},
      {"extra member", "{\"extra\":[1,{\"a\":null}]," + list_with_role("owner").substr(1), true},
      {"repeated field", "{\"updated_by\":\"b\"," + list_with_role("owner").substr(1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(sv::read_member_list(c.text).has_value(), c.reads) << c.name;
  // An extra member is lost when the list is written again.
  const auto extra = sv::read_member_list(cases[12].text);
  ASSERT_TRUE(extra);
  EXPECT_EQ(sv::compact_text(*extra), list_with_role("owner"));
}

TEST(SharedVaultRecords, IdentityDocumentsPinsNotesAndMarkers) {
  const std::string doc_text =
      R"({"schema_version":1,"user_id":"a","ed25519_pk_b64":"e","x25519_pk_b64":"x","created_at":3})";
  auto doc = sv::read_identity_doc(doc_text);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->display_name);
  EXPECT_FALSE(doc->device_hint);
  EXPECT_EQ(*sv::read_identity_doc(sv::pretty_text(*doc)), *doc);
  EXPECT_FALSE(sv::read_identity_doc(R"({"schema_version":1,"user_id":"a","user_id":"b","ed25519_pk_b64":"e",)"
                                     R"("x25519_pk_b64":"x","created_at":3})"));

  EXPECT_TRUE(sv::read_identity_pins("[]").value().empty());
  EXPECT_FALSE(sv::read_identity_pins("{}"));

  for (const char* id : {"5B1F0C9E-2D4A-4E6B-8C7D-9E0F1A2B3C4D", "{5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d}",
                         "5b1f0c9e2d4a4e6b8c7d9e0f1a2b3c4d", "urn:uuid:5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d"}) {
    auto config =
        sv::read_shared_config(R"({"shared_vault_id":")" + std::string(id) + R"(","name":"n","my_role":"anything"})");
    ASSERT_TRUE(config) << id;
    EXPECT_EQ(config->shared_vault_id, shared_id);
    EXPECT_NE(sv::pretty_text(*config).find("\"5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d\""), std::string::npos);
    auto marker = sv::read_marker(R"({"shared_vault_id":")" + std::string(id) + R"(","key_check":"k"})");
    ASSERT_TRUE(marker) << id;
    EXPECT_EQ(marker->shared_vault_id, shared_id);
  }
  EXPECT_FALSE(sv::read_marker(R"({"shared_vault_id":"not-a-uuid","key_check":"k"})"));
}

}  // namespace shared_vault_records_test
