// A KeePass database that pykeepass writes at test time, with SSH keys that
// ssh-keygen makes, kept for an SSH agent as KeeAgent and KeePassXC keep
// them, and entries whose attachment or protected text the file has
// damaged (vault_core/tests/kdbx/make_agent_fixture.py says which). An
// agent's key must become an SSH key item that shows what ssh-keygen reads
// of the key; whatever cannot become one, and whatever the file lost, stays
// as much as it can and is named in the import's lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/ssh_keygen_reading.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_kdbx_ssh_agent_external_test {

using namespace vault_core;
using namespace vault_core::testing;
using Bytes = std::vector<std::uint8_t>;

// The database opens only with the password it was written with, so this must stay the same as the
// one make_agent_fixture.py uses.
constexpr std::string_view database_password = "agent fixture";

// Made once per process: each run has keys of its own. The folder goes when
// the process ends.
const fs::path& fixture_dir() {
  // Function-local statics are built in order on the first call: the folder must exist before the
  // lambda below runs the script into it.
  static const base::testing::TempDir folder{"orbalen-kdbx-agent"};
  static const fs::path made = [] {
    const fs::path& dir = folder.path();
    const std::string command = std::string("/usr/bin/python3 ") + ORBALEN_SOURCE_DIR +
                                "/vault_core/tests/kdbx/make_agent_fixture.py '" + dir.string() + "'";
    // The empty path marks failure, and being static it is kept: every later test then stops in
    // SetUp without running the script again.
    if (std::system(command.c_str()) != 0) return fs::path();
    return dir;
  }();
  return made;
}

// An absent text and an empty one both come out as "", so a comparison with "" accepts either.
std::string opt(const OptionalText& text) { return text ? std::string(text->view()) : std::string(); }

// An imported item as the test compares it.
struct Seen {
  ItemKind kind{};
  // The custom fields keep the item's order, so comparing them checks order as well; the
  // attachments below are keyed by name and compare whatever order the item holds them in.
  std::vector<std::tuple<std::string, std::string, bool>> custom;  // label, value, concealed
  std::map<std::string, std::string> attachments;                  // name → bytes
  std::vector<std::string> tags;
};

// The tests share one database file, while the vault and its keys come from the base fixture.
class KdbxSshAgent : public EnglishVaultTest {
 protected:
  void SetUp() override {
    EnglishVaultTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to read files
    // that were never made.
    ASSERT_FALSE(fixture_dir().empty()) << "make_agent_fixture.py failed (scripts/setup installs pykeepass)";
  }

  static std::string fixture_text(const std::string& name) { return read_text(fixture_dir() / name); }

  // The import language is read at each call, so a test can switch it and import the same file
  // again.
  VaultResult<ImportResultDto> import_fixture() {
    const std::string file = fixture_text("agent.kdbx");
    return manager::import_kdbx_batch(vault(), keys_, Bytes(file.begin(), file.end()), database_password, std::nullopt,
                                      vault_core::testing::import_language());
  }

  // Keyed by title, and emplace keeps the first of two equal titles, so the entries of the fixture
  // need distinct titles to be seen here.
  std::map<std::string, std::pair<ItemPayload, Seen>> imported() {
    std::map<std::string, std::pair<ItemPayload, Seen>> out;
    for (auto& [meta, payload] : every_item()) {
      Seen seen{payload.body.kind(), {}, {}, {}};
      for (const auto& c : payload.custom_fields)
        seen.custom.emplace_back(std::string(c.label.view()), std::string(c.value.view()),
                                 c.field_type == CustomFieldType::Concealed);
      for (const auto& a : payload.attachments) {
        // The payload holds only a reference to each attachment; the bytes are read back through
        // the vault, so what is compared is what was stored.
        auto data = vault().attachments().read_attachment(keys_, meta.id, a.id);
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. A failed
        // read leaves the name out of the map, and the tests' comparisons show it missing.
        EXPECT_TRUE(data) << error_text(data);
        if (data) seen.attachments[std::string(a.filename.view())] = std::string(data->begin(), data->end());
      }
      for (const auto& t : payload.tags) seen.tags.emplace_back(t.view());
      // The title is copied out before the payload is moved into the map.
      std::string title(payload.title.view());
      out.emplace(std::move(title), std::pair{std::move(payload), std::move(seen)});
    }
    return out;
  }
};

TEST_F(KdbxSshAgent, AnAgentsKeyBecomesAnSshKeyItemShowingWhatSshKeygenReads) {
  auto result = import_fixture();
  ASSERT_TRUE(result) << error_text(result);
  // Eight is the three keys checked below plus the five entries of the next test: Key elsewhere,
  // Key on disk, PuTTY key, Lost scan and Damaged secret.
  EXPECT_EQ(result->imported, 8u);
  EXPECT_EQ(result->skipped, 0u);
  const auto items = imported();
  // key_file names the private key in the fixture folder; the same name with ".pub" is its public
  // half.
  struct Want {
    std::string title, key_file, passphrase, notes;
    std::vector<std::tuple<std::string, std::string, bool>> custom;
    std::map<std::string, std::string> attachments;
  };
  const Want wanted[] = {
      // The public key attached beside the private one stays an attachment.
      {"Deploy key",
       "id_ed25519",
       "",
       "for the CI",
       {{"UserName", "deploy", false}, {"URL", "ssh://git.example.com", false}},
       {{"id_ed25519.pub", fixture_text("id_ed25519.pub")}}},
      {"Build server", "build.pem", "", "", {}, {}},
      // Encrypted: the entry's password is the key's passphrase.
      {"Signing key", "id_ecdsa", "key passphrase", "", {{"Host", "sign.example.com", false}}, {}},
  };
  for (const Want& want : wanted) {
    SCOPED_TRACE(want.title);
    ASSERT_TRUE(items.contains(want.title));
    const auto& [payload, seen] = items.at(want.title);
    const auto* key = payload.body.get_if<SshKeyBody>();
    ASSERT_NE(key, nullptr);
    // A public key file is one line of type, Base64 key and comment. The type is its first word,
    // and the comment is cut from both sides below because only the key itself has to agree.
    const std::string public_line = without_line_end(fixture_text(want.key_file + ".pub"));
    // The private key must survive byte for byte, its final line end included, so nothing is
    // trimmed here.
    EXPECT_EQ(key->private_key.view(), fixture_text(want.key_file));
    EXPECT_EQ(opt(key->key_type), first_word(public_line));
    EXPECT_EQ(without_comment(opt(key->public_key)), without_comment(public_line));
    // The expected fingerprint comes from ssh-keygen run on the public file, not from the
    // importer's own code.
    EXPECT_EQ(opt(key->fingerprint), ssh_keygen_fingerprint(fixture_dir() / (want.key_file + ".pub")));
    EXPECT_TRUE(opt(key->fingerprint).starts_with("SHA256:"));
    EXPECT_EQ(opt(key->passphrase), want.passphrase);
    EXPECT_EQ(opt(key->notes), want.notes);
    EXPECT_EQ(seen.custom, want.custom);
    // The maps must be equal, so this also proves what is gone: neither the private key nor
    // KeeAgent.settings remains as an attachment once the entry is a key item. For "Build server"
    // nothing remains.
    EXPECT_EQ(seen.attachments, want.attachments);
    EXPECT_EQ(seen.tags.front(), "Keys");
  }
  // The order counts: "Keys" comes first and the tag "ci" after it.
  EXPECT_EQ(items.at("Deploy key").second.tags, (std::vector<std::string>{"Keys", "ci"}));
}

TEST_F(KdbxSshAgent, WhatCannotBecomeAnSshKeyOrWasLostStaysAsMuchAsItCanAndIsNamed) {
  auto result = import_fixture();
  ASSERT_TRUE(result) << error_text(result);
  const auto items = imported();
  // Logins still, with every attachment they hold, the settings included.
  for (const auto& [title, attachments] : std::map<std::string, std::vector<std::string>>{
           {"Key elsewhere", {"KeeAgent.settings", "notes.txt"}},
           {"Key on disk", {"KeeAgent.settings"}},
           {"PuTTY key", {"KeeAgent.settings", "work.ppk"}},
           {"Lost scan", {"kept.txt"}},
       }) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(items.contains(title));
    EXPECT_EQ(items.at(title).second.kind, ItemKind::Login);
    std::vector<std::string> names;
    // The map yields names in byte order, so the lists above are written that way:
    // "KeeAgent.settings" comes before "notes.txt" because a capital K sorts before a small n.
    for (const auto& [name, bytes] : items.at(title).second.attachments) {
      names.push_back(name);
      EXPECT_FALSE(bytes.empty()) << name;
    }
    // For "Lost scan" this means that only kept.txt is there: the lost scan.pdf leaves no empty
    // attachment behind.
    EXPECT_EQ(names, attachments);
  }
  EXPECT_EQ(items.at("Key elsewhere").second.attachments.at("notes.txt"), "where the key went\n");
  EXPECT_EQ(opt(items.at("Key on disk").first.body.get_if<LoginBody>()->password), "pw two");
  EXPECT_EQ(items.at("Lost scan").second.attachments.at("kept.txt"), "this one is here\n");

  // The byte 0xFF of each protected value shows as U+FFFD; the rest is kept.
  const auto& damaged = items.at("Damaged secret");
  // One damaged byte becomes the three bytes EF BF BD, with "pw" before and "x" after it
  // unchanged.
  EXPECT_EQ(opt(damaged.first.body.get_if<LoginBody>()->password), "pw\xEF\xBF\xBDx");
  // The literal is split because a hex escape takes every hex digit that follows: written
  // together, \xBD34 would be one escape too large for a char. The true at the end checks that the
  // field is still concealed.
  EXPECT_EQ(damaged.second.custom, (std::vector<std::tuple<std::string, std::string, bool>>{{"PIN",
                                                                                             "12\xEF\xBF\xBD"
                                                                                             "34",
                                                                                             true}}));

  const std::vector<std::string> english{
      "“Key elsewhere”: its SSH agent settings name the key attachment “id_gone”, which the entry does not hold; it "
      "was imported as a login with its attachments",
      "“Key on disk”: its SSH key is the file “/home/ann/.ssh/id_work” outside the database, which an import of the "
      "database cannot bring in; it was imported as a login. Add the key from that file",
      "“PuTTY key”: its SSH key attachment “work.ppk” is not an OpenSSH or PEM private key that can be read here; it "
      "was imported as a login with the key as an attachment",
      "“Lost scan”: its attachment “scan.pdf” is not in the database file, so it could not be imported",
      "“Damaged secret”: some of its text was not valid UTF-8; each damaged byte shows as �. Check it, its password "
      "above all",
  };
  // The whole list is compared, so the order of the lines counts, and so does the absence of any
  // line about the keys that imported well.
  EXPECT_EQ(result->messages, english);

  // The second import needs an empty vault, so the folder is cleared and a new vault made in its
  // place before the language changes.
  fs::remove_all(root_);
  auto made = manager::VaultManager::create(root_, keys_, std::string("Personal"));
  ASSERT_TRUE(made);
  vault_.emplace(std::move(*made));
  vault_core::testing::set_import_language(true);
  result = import_fixture();
  ASSERT_TRUE(result) << error_text(result);
  const std::vector<std::string> chinese{
      "“Key elsewhere”:SSH 代理设置所指的密钥附件「id_gone」不在该条目中,已作为登录项连同附件导入",
      "“Key on disk”:SSH 密钥是数据库之外的文件「/home/ann/.ssh/id_work」,无法随数据库导入;已作为登录项导入,"
      "请从该文件添加密钥",
      "“PuTTY key”:SSH 密钥附件「work.ppk」不是可读取的 OpenSSH 或 PEM 私钥,已作为登录项导入,密钥保留为附件",
      "“Lost scan”:附件「scan.pdf」不在数据库文件中,无法导入",
      "“Damaged secret”:部分文字不是有效的 UTF-8,损坏的字节显示为 �,请核对(尤其是密码)",
  };
  EXPECT_EQ(result->messages, chinese);
  // The language changes the lines, not the outcome: the count is the same as in English.
  EXPECT_EQ(result->imported, 8u);
}

}  // namespace import_kdbx_ssh_agent_external_test
