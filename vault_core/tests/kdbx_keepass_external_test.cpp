// The KDBX reader and the KeePass importer on databases made at test time by
// keepassxc-cli (KDBX 3.1, key files of every form, a key file alone) and
// pykeepass (KDBX 4, Argon2d and Argon2id, ChaCha20, inner-header
// attachments). What each database must import as is what keepassxc-cli's
// own XML export of it says, read by Python's xml.etree; a code kept in the
// older one-time-code fields must give oathtool's codes for keepassxc-cli's
// reading of it.
#include <gcrypt.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "base/tests/temp_dir.hpp"
#include "vault_core/import/kdbx/format.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace kdbx_keepass_external_test {

using namespace vault_core;
using namespace vault_core::testing;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// What make_fixtures.py left behind: its folder, and expected.json keyed by database name, each
// entry holding the password, key file, items and skipped numbers. `expected` stays a null Json
// when the script fails, and SetUp tests for that.
struct Fixtures {
  fs::path dir;
  Json expected;
};

// Made once per process: keepassxc-cli's key derivation takes a second per
// database. The folder goes when the process ends.
const Fixtures& fixtures() {
  // Declared before `made`, whose initialiser uses its path. Statics are destroyed in reverse
  // order, so the folder outlives the Fixtures that points into it.
  static const base::testing::TempDir folder{"orbalen-kdbx"};
  static const Fixtures made = [] {
    Fixtures f;
    f.dir = folder.path();
    const std::string command = std::string("/usr/bin/python3 ") + ORBALEN_SOURCE_DIR +
                                "/vault_core/tests/kdbx/make_fixtures.py " + f.dir.string();
    // A failing script leaves `expected` null instead of parsing a file that may not be there.
    // Each test then stops in SetUp with a clear message.
    if (std::system(command.c_str()) != 0) return f;
    std::ifstream in(f.dir / "expected.json");
    f.expected = Json::parse(in);
    return f;
  }();
  return made;
}

// A path that cannot be opened gives an empty vector, not an error, so a misspelt fixture name
// shows up later as a failed read of the database.
Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes 8 to 11 follow the two 4-byte signatures and hold the minor, then the major version, each
// little-endian. 3.1 therefore reads 01000300 and 4.0 reads 00000400. The file must have at least
// 12 bytes.
std::string version_hex(const Bytes& file) {
  return base::hex_encode(std::span<const std::uint8_t>(file).subspan(8, 4));
}

// Tells whether an error text hints at a wrong password or key. It looks for substrings regardless
// of case, so "mac" also matches inside a longer word.
bool holds_credential_word(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("incorrect") != std::string::npos || lower.find("mac") != std::string::npos ||
         lower.find("checksum") != std::string::npos;
}

// oathtool's code at `time` for a stored one-time code: a bare Base32
// secret (30 s, 6 digits, SHA-1) or an otpauth link.
std::string oathtool_code(std::string_view stored, std::int64_t time) {
  // These defaults hold for a bare secret and for whatever an otpauth link leaves out; parameters
  // in the link overwrite them.
  std::map<std::string, std::string> query{{"period", "30"}, {"digits", "6"}, {"algorithm", "SHA1"}};
  if (const auto mark = stored.find('?'); stored.starts_with("otpauth://") && mark != std::string_view::npos) {
    std::string_view rest = stored.substr(mark + 1);
    while (!rest.empty()) {
      const std::string_view pair = rest.substr(0, rest.find('&'));
      // The last pair has no '&' after it, so size + 1 would run past the end, hence the min. For
      // "digits=8&period=60" the first turn removes 9 characters, and the second removes min(9,
      // 10) = 9 and ends the loop.
      rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
      const auto equals = pair.find('=');
      if (equals != std::string_view::npos) query[std::string(pair.substr(0, equals))] = pair.substr(equals + 1);
    }
  } else {
    query["secret"] = stored;
  }
  // Links write the algorithm in capitals, as in SHA1, while oathtool's --totp option takes the
  // lower-case name.
  std::string mode = query["algorithm"];
  std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string command = "oathtool --totp=" + mode + " -b -d " + query["digits"] + " -s " + query["period"] +
                              "s -N @" + std::to_string(time) + " '" + query["secret"] + "'";
  std::string out;
  // If the pipe cannot be opened the result is an empty string, which then fails the comparison
  // with the expected code.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Runs each test against the vault VaultTest sets up, with import messages in English. The helpers
// build on each other: run imports raw bytes, run_fixture adds the recorded credentials, and
// expect_import_equals_export compares the whole result with the export.
class KdbxKeepass : public VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    // The language is state that outlives a test, so it is set here and put back in TearDown. The
    // expected messages, such as "Item 3: no title", are the English ones.
    vault_core::testing::set_import_language(false);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test indexes into a null
    // `expected`.
    ASSERT_TRUE(fixtures().expected.is_object()) << "fixtures were not made";
  }
  void TearDown() override {
    vault_core::testing::set_import_language(true);
    VaultTest::TearDown();
  }

  // Replaces the vault with an empty one in the same folder. Needed between imports within one
  // test, since item counts and titles are compared for the vault as a whole.
  void fresh_vault() {
    fs::remove_all(root_);
    auto made = manager::VaultManager::create(root_, keys_, std::string("Personal"));
    ASSERT_TRUE(made);
    vault_.emplace(std::move(*made));
  }

  static Bytes fixture(std::string_view name) { return file_bytes(fixtures().dir / std::string(name)); }

  VaultResult<ImportResultDto> run(const Bytes& database, std::string_view password,
                                   const std::optional<Bytes>& key_file) {
    std::optional<std::span<const std::uint8_t>> key;
    // An absent key file and an empty one are different inputs: nullopt passes no key at all,
    // while an empty vector passes a present span of length 0. The span borrows from key_file,
    // which outlives the call.
    if (key_file) key = std::span<const std::uint8_t>(*key_file);
    return manager::import_kdbx_batch(vault(), keys_, database, password, key, vault_core::testing::import_language());
  }

  // `name` picks the file and `info` the credentials, and the two need not belong together: the
  // Twofish test passes its own file with the 3.1 fixture's info.
  VaultResult<ImportResultDto> run_fixture(const std::string& name, const Json& info) {
    std::optional<Bytes> key;
    // `info` is const, so [] cannot add a missing key and the entry has to be there. A database
    // without a key file records null.
    if (!info["key_file"].is_null()) key = fixture(info["key_file"].get<std::string>());
    return run(fixture(name), info["password"].get<std::string>(), key);
  }

  // emplace keeps the first item of a title and drops later ones, so a duplicate makes the map
  // smaller than the expected list and the size check of the caller fails.
  std::map<std::string, ItemPayload> items_by_title() {
    std::map<std::string, ItemPayload> out;
    for (StoredItem& item : every_item()) {
      // The title is copied out before the payload is moved, because view() refers to text the
      // payload holds.
      std::string title(item.payload.title.view());
      out.emplace(std::move(title), std::move(item.payload));
    }
    return out;
  }

  // Compares one imported login with its entry in the export. The id is needed because attachment
  // bytes are read from the vault by item, not from the payload. A failed ASSERT leaves this
  // helper only, so the caller goes on to the next item.
  void expect_item(const Json& want, const ItemPayload& got, const base::Uuid& id) {
    SCOPED_TRACE(want["title"].get<std::string>());
    const auto* login = got.body.get_if<LoginBody>();
    ASSERT_NE(login, nullptr);
    // Maps an absent text to "", so an absent field and an empty one compare equal to an empty
    // string in the export.
    auto opt = [](const OptionalText& t) { return t ? std::string(t->view()) : std::string(); };
    EXPECT_EQ(opt(login->username), want["username"].get<std::string>());
    EXPECT_EQ(opt(login->password), want["password"].get<std::string>());
    EXPECT_EQ(opt(login->notes), want["notes"].get<std::string>());
    const std::string url = want["url"].get<std::string>();
    if (url.empty()) {
      EXPECT_TRUE(login->urls.empty());
    } else {
      // Fatal on purpose: the next line reads urls[0], which must exist.
      ASSERT_EQ(login->urls.size(), 1u);
      EXPECT_EQ(login->urls[0].url.view(), url);
    }
    // Three cases: an `otp_codes` list of [time, code] pairs compares the generated codes, since
    // the stored form may differ from the export's; a null `totp` demands no code; any other value
    // must match the stored text exactly.
    if (want.contains("otp_codes")) {
      // Kept in the older fields: the codes must be those keepassxc-cli's reading gives.
      ASSERT_TRUE(login->totp);
      for (const auto& at : want["otp_codes"])
        EXPECT_EQ(oathtool_code(login->totp->view(), at[0].get<std::int64_t>()), at[1].get<std::string>())
            << "at " << at[0] << " from " << login->totp->view();
    } else if (want["totp"].is_null())
      EXPECT_FALSE(login->totp);
    else
      EXPECT_EQ(opt(login->totp), want["totp"].get<std::string>());
    // Tags are compared without sorting, so their order counts: A then B is not the same as B then
    // A.
    std::vector<std::string> tags;
    for (const auto& t : got.tags) tags.emplace_back(t.view());
    EXPECT_EQ(tags, want["tags"].get<std::vector<std::string>>());
    // Label, value and whether the field is concealed. Both lists are sorted before comparing, so
    // order is ignored but a repeated field still counts.
    std::vector<std::tuple<std::string, std::string, bool>> customs, wanted_customs;
    for (const auto& c : got.custom_fields) {
      EXPECT_EQ(c.order, 0u);
      customs.emplace_back(std::string(c.label.view()), std::string(c.value.view()),
                           c.field_type == CustomFieldType::Concealed);
      // The bool in the tuple only separates Concealed from everything else, so this check keeps a
      // third field type from passing as plain text.
      EXPECT_TRUE(c.field_type == CustomFieldType::Concealed || c.field_type == CustomFieldType::Text);
    }
    for (const auto& c : want["custom"])
      wanted_customs.emplace_back(c["label"].get<std::string>(), c["value"].get<std::string>(),
                                  c["concealed"].get<bool>());
    std::sort(customs.begin(), customs.end());
    std::sort(wanted_customs.begin(), wanted_customs.end());
    EXPECT_EQ(customs, wanted_customs);
    // File name mapped to MIME type and content. The content is compared as padded standard
    // Base64, the form in which the JSON carries it.
    std::map<std::string, std::pair<std::string, std::string>> attachments, wanted_attachments;
    for (const auto& a : got.attachments) {
      auto data = vault().attachments().read_attachment(keys_, id, a.id);
      ASSERT_TRUE(data);
      attachments[std::string(a.filename.view())] = {std::string(a.mime_type.view()),
                                                     base::base64_encode(*data, base::Base64Form::standard_padded)};
    }
    for (const auto& a : want["attachments"])
      wanted_attachments[a["name"].get<std::string>()] = {a["mime"].get<std::string>(), a["data"].get<std::string>()};
    EXPECT_EQ(attachments, wanted_attachments);
  }

  // Imports one database into an empty vault and checks counts, messages, every item and its trash
  // state. Titles must be unique within a database, because items are matched by title.
  void expect_import_equals_export(const std::string& name, const Json& info) {
    SCOPED_TRACE(name);
    fresh_vault();
    auto result = run_fixture(name, info);
    ASSERT_TRUE(result) << error_text(result);
    const Json& want = info["items"];
    // Entries that land in the trash count as imported too; untitled ones that are skipped do not.
    EXPECT_EQ(result->imported, want.size());
    std::vector<std::string> messages;
    // `skipped` holds entry numbers, each giving one message, compared in order: 4 becomes "Item
    // 4: no title".
    for (const auto& n : info["skipped"]) messages.push_back("Item " + std::to_string(n.get<int>()) + ": no title");
    EXPECT_EQ(result->skipped, messages.size());
    EXPECT_EQ(result->messages, messages);
    const auto items = items_by_title();
    // Equal sizes, together with finding each wanted title below, also rule out surplus items.
    ASSERT_EQ(items.size(), want.size());
    auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
    ASSERT_TRUE(listed);
    for (const auto& w : want) {
      const auto found = items.find(w["title"].get<std::string>());
      ASSERT_NE(found, items.end()) << w["title"];
      // The title map has dropped ids, so the listing is searched for the item whose stored title
      // matches. It supplies the id for reading attachments and the trash flag, which the payload
      // comparison does not cover.
      const auto meta = std::find_if(listed->begin(), listed->end(), [&](const auto& m) {
        return vault().get_item(keys_, m.id)->title == found->second.title;
      });
      expect_item(w, found->second, meta->id);
      EXPECT_EQ(meta->is_trashed(), w["trashed"].get<bool>()) << w["title"];
    }
  }
};

// Guards a premise of the other tests: should the tools begin writing another version, the 3.1 and
// 4.0 readers would no longer both be exercised, and this test says so.
TEST_F(KdbxKeepass, FixturesCarryBothContainerVersions) {
  EXPECT_EQ(version_hex(fixture("kx31_crafted.kdbx")), "01000300");
  EXPECT_EQ(version_hex(fixture("kf_only.kdbx")), "01000300");
  EXPECT_EQ(version_hex(fixture("p4_argon2d.kdbx")), "00000400");
  EXPECT_EQ(version_hex(fixture("p4_argon2id.kdbx")), "00000400");
}

TEST_F(KdbxKeepass, EveryFixtureImportsAsItsExportSays) {
  // A fatal failure inside the helper returns from the helper alone, so the remaining databases
  // are still checked, each in its own new vault.
  for (const auto& [name, info] : fixtures().expected.items()) expect_import_equals_export(name, info);
}

// Here the rules are written out as literals, so they are checked apart from the export's reading
// of the same database.
TEST_F(KdbxKeepass, CraftedDatabaseKeepsTheImportersRules) {
  ASSERT_TRUE(run_fixture("kx31_crafted.kdbx", fixtures().expected["kx31_crafted.kdbx"]));
  const auto items = items_by_title();
  // The top group's name is never a tag; "Root" adds none, "root" does; the
  // recycle bin's own name is none (its entries go to the trash); B inside
  // A gives A then B, once each; a blank title takes the user name.
  EXPECT_EQ(items.at("In root subgroup").tags.size(), 0u);
  EXPECT_EQ(items.at("In lower root").tags, TextList{Text("root")});
  EXPECT_EQ(items.at("Deleted one").tags, TextList{});
  EXPECT_EQ(items.count("nobody"), 1u);
  EXPECT_EQ(items.at("Nested").tags, (TextList{Text("A"), Text("B")}));
  EXPECT_EQ(items.count("Nested old"), 0u);
  // The older code fields become the item's code and leave no custom field.
  ASSERT_EQ(items.count("Legacy code"), 1u);
  EXPECT_TRUE(items.at("Legacy code").body.get_if<LoginBody>()->totp);
  EXPECT_TRUE(items.at("Legacy code").custom_fields.empty());
  // Subtitle: the user name, else the URL's host.
  EXPECT_EQ(items.at("Nested").subtitle, OptionalText(Text("bob")));
  EXPECT_EQ(items.at("In root subgroup").subtitle, OptionalText(Text("only.example.org")));

  const Json& info = fixtures().expected["kx31_crafted.kdbx"];
  // Exactly one skipped entry is required, since [0] is read below and the expected message list
  // has a single string.
  ASSERT_EQ(info["skipped"].size(), 1u);
  // A second import into the same vault would mix with the items of the first.
  fresh_vault();
  vault_core::testing::set_import_language(true);
  auto chinese = run_fixture("kx31_crafted.kdbx", info);
  ASSERT_TRUE(chinese) << error_text(chinese);
  EXPECT_EQ(chinese->messages,
            std::vector<std::string>{"第 " + std::to_string(info["skipped"][0].get<int>()) + " 项：空标题"});
}

TEST_F(KdbxKeepass, WrongPasswordOrKeyFileIsInvalidCredentials) {
  struct Case {
    std::string database;
    std::string password;
    std::optional<std::string> key_file;
  };
  // Covers a wrong password for each version, an empty password, a key file that does not fit, a
  // missing key file, and a wrong key file with no password.
  const std::vector<Case> cases{{"kx31_crafted.kdbx", "wrong", std::nullopt},
                                {"p4_argon2d.kdbx", "wrong", std::nullopt},
                                {"p4_argon2id.kdbx", "", std::nullopt},
                                {"kf_key_raw.kdbx", "pw-\u00e9t\u00e9 1", "key_hex.key"},
                                {"kf_key_v2.kdbx", "pw-\u00e9t\u00e9 1", std::nullopt},
                                {"kf_only.kdbx", "", "key_raw.key"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    std::optional<Bytes> key;
    if (c.key_file) key = fixture(*c.key_file);
    auto result = run(fixture(c.database), c.password, key);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), VaultError::Kind::Crypto);
    EXPECT_EQ(result.error().crypto_error().kind(), crypto_core::CryptoError::Kind::Decrypt);
  }
  // The cases share one vault, so this shows that none of the refused imports left an item behind.
  EXPECT_TRUE(items_by_title().empty());
}

// A key file that cannot be read is InvalidData with its own prefix, unlike the Crypto error for a
// key file that reads well but does not open the database. Only the prefix is fixed; the reason
// after it may vary.
TEST_F(KdbxKeepass, UnreadableKeyFileIsNamedSo) {
  const std::string bad_hash =
      "<?xml version=\"1.0\"?><KeyFile><Meta><Version>2.0</Version></Meta><Key><Data Hash=\"00000000\">"
      "0000000000000000000000000000000000000000000000000000000000000000</Data></Key></KeyFile>";
  for (const std::string& key_text : {std::string(), bad_hash}) {
    auto result = run(fixture("kx31_crafted.kdbx"), "pw", Bytes(key_text.begin(), key_text.end()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), VaultError::Kind::InvalidData);
    EXPECT_TRUE(result.error().text().starts_with("keyfile invalid: ")) << result.error().text();
  }
}

// Every damaged form fails as damage, never as a wrong key.
TEST_F(KdbxKeepass, DamagedFilesAreParseFailures) {
  const Bytes v3 = fixture("kx31_crafted.kdbx");
  const Bytes v4 = fixture("p4_argon2id.kdbx");
  // The intact headers are read first because the offsets of the damage below are computed from
  // where each header ends.
  const auto header4 = import::kdbx::format::read_outer_header(v4);
  ASSERT_TRUE(header4);
  const auto header3 = import::kdbx::format::read_outer_header(v3);
  ASSERT_TRUE(header3);
  // A version 4 block is 32 bytes of HMAC, 4 of size, then data. Offset +5 therefore falls in the
  // HMAC, +33 in the second byte of the size and +40 in the fifth byte of the data.
  const std::size_t first_block = header4->size + 64;  // after the header's digest and HMAC
  // Takes its copy by value, so the original stays intact for the next case. XOR with 0x40 is sure
  // to change the byte, and at() throws if the offset lies outside the file.
  auto flipped = [](Bytes b, std::size_t at) {
    b.at(at) ^= 0x40;
    return b;
  };
  // Keeps the first `size` bytes. Dropping 7 leaves a length that is no multiple of the 16-byte
  // cipher block, while dropping 32 removes two whole blocks and still looks well-formed to the
  // cipher.
  auto cut = [](const Bytes& b, std::size_t size) { return Bytes(b.begin(), b.begin() + static_cast<long>(size)); };
  Bytes kdb = v3;
  kdb[4] = 0x65;  // KeePass 1's second signature
  Bytes kdbx2 = v3;
  // Bytes 8 and 9 are the minor version and 10 and 11 the major one, so this turns 3.1 into 2.1.
  kdbx2[10] = 2;
  const std::vector<std::pair<std::string, Bytes>> cases{
      {"3.1 cut in the header", cut(v3, 40)},
      {"3.1 cut in the payload", cut(v3, v3.size() - 7)},
      {"3.1 cut at a block boundary", cut(v3, v3.size() - 32)},
      {"3.1 payload byte", flipped(v3, header3->size + (v3.size() - header3->size) / 2)},
      {"3.1 last payload byte", flipped(v3, v3.size() - 1)},
      // Neither the key nor the cipher reads it: only the hash the document records sees it.
      {"3.1 header byte", flipped(v3, static_cast<std::size_t>(header3->protected_stream_key.data() - v3.data()))},
      {"4 cut in the header", cut(v4, 60)},
      {"4 cut in a block", cut(v4, v4.size() - 20)},
      {"4 header byte", flipped(v4, 20)},
      {"4 header digest", flipped(v4, header4->size + 3)},
      {"4 block HMAC", flipped(v4, first_block + 5)},
      {"4 block size", flipped(v4, first_block + 33)},
      {"4 payload byte", flipped(v4, first_block + 40)},
      {"KDB 1.x", kdb},
      {"KDBX 2", kdbx2},
      {"not KeePass", Bytes{'h', 'e', 'l', 'l', 'o'}},
  };
  // The password has to be the right one for both files: with a wrong one, the payload cases would
  // end as Crypto errors and say nothing about damage.
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    auto result = run(bytes, "pw-\u00e9t\u00e9 1", std::nullopt);
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().kind(), VaultError::Kind::InvalidData) << result.error().describe();
    const std::string_view text = result.error().text();
    // The reader's own reason, with no lead-in.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("parse failed"), std::string_view::npos) << text;
    EXPECT_FALSE(holds_credential_word(text)) << text;
  }
}

// Compresses or inflates a whole buffer. Adding 16 to MAX_WBITS makes zlib use the gzip wrapper
// instead of its own.
Bytes gzip_with(const Bytes& in, bool compress) {
  z_stream z{};
  if (compress)
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  else
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  Bytes out;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  // Z_OK means more output is pending; Z_STREAM_END or an error ends the loop. Each turn appends
  // the filled part of the chunk, so 5000 bytes of output come as 4096 and then 904. An error is
  // not reported: the caller gets what was produced so far.
  for (int status = Z_OK; status == Z_OK;) {
    std::array<std::uint8_t, 4096> chunk{};
    z.next_out = chunk.data();
    z.avail_out = chunk.size();
    status = compress ? deflate(&z, Z_FINISH) : inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk.begin(), chunk.end() - z.avail_out);
  }
  compress ? deflateEnd(&z) : inflateEnd(&z);
  return out;
}

// A 3.1 payload (start bytes, hashed blocks) whose document records the
// SHA-256 of `header`, as a writer of that header would have made it.
Bytes with_header_hash(const Bytes& plain, bool gzip, const Bytes& header) {
  namespace format = import::kdbx::format;
  Bytes joined;
  // The first 32 bytes are the start bytes. Each block then has a 4-byte index, a 32-byte hash and
  // a 4-byte size, 40 bytes before its data. With one block of 100 bytes, `at` goes 32, 172, 212:
  // the closing block of size 0 adds nothing and the loop ends.
  for (std::size_t at = 32; at + 40 <= plain.size();) {
    const std::uint32_t size = format::load_u32(std::span(plain).subspan(at + 36, 4));
    joined.insert(joined.end(), plain.begin() + static_cast<long>(at + 40),
                  plain.begin() + static_cast<long>(at + 40 + size));
    at += 40 + size;
  }
  Bytes xml = gzip ? gzip_with(joined, false) : joined;
  std::string text(xml.begin(), xml.end());
  const std::size_t open = text.find("<HeaderHash>");
  const std::size_t close = text.find("</HeaderHash>");
  EXPECT_NE(open, std::string::npos) << "the document records no header hash";
  // Without the element there is nothing to replace, so the payload is returned unchanged after
  // the failure is recorded.
  if (open == std::string::npos || close == std::string::npos) return plain;
  const auto digest = format::sha256({header});
  // 12 is the length of "<HeaderHash>", so the replaced range is exactly the text between the
  // tags.
  text.replace(open + 12, close - open - 12, base::base64_encode(digest.bytes(), base::Base64Form::standard_padded));
  xml.assign(text.begin(), text.end());
  const Bytes data = gzip ? gzip_with(xml, true) : xml;
  // The start bytes are kept as they were, because the header holds the same 32 bytes for the
  // reader to compare after decrypting.
  Bytes out(plain.begin(), plain.begin() + 32);
  auto put_u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The whole document goes into one block with index 0, however many blocks it came in. Its hash
  // covers the data as stored, after compression. The closing block has index 1, a zero hash and
  // size 0.
  put_u32(0);
  const auto block_hash = format::sha256({data});
  out.insert(out.end(), block_hash.bytes().begin(), block_hash.bytes().end());
  put_u32(static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  put_u32(1);
  out.insert(out.end(), 32, 0);
  put_u32(0);
  return out;
}

// A test-only writer: the 3.1 fixture's payload decrypted with AES-256-CBC
// and encrypted again with libgcrypt's Twofish-CBC under Twofish's cipher id.
Bytes as_twofish(const Bytes& v3, std::string_view password) {
  namespace format = import::kdbx::format;
  auto header = format::read_outer_header(v3);
  EXPECT_TRUE(header);
  import::kdbx::DatabaseKey key;
  key.set_password(password);
  auto transformed = format::transform_key(header->kdf, key.composite());
  EXPECT_TRUE(transformed);
  // The master key is the SHA-256 of the seed followed by the transformed key. Both ciphers take
  // 32-byte keys, so the same one decrypts the AES payload and encrypts the Twofish one.
  const base::SecretKey32 master = format::sha256({header->master_seed, transformed->bytes()});
  Bytes payload(v3.begin() + static_cast<long>(header->size), v3.end());
  // OpenSSL may write up to one cipher block more than its input during decryption, hence the 16
  // spare bytes. The resize below cuts the buffer to the real length without padding.
  Bytes plain(payload.size() + 16);
  int n1 = 0, n2 = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, master.data(), header->encryption_iv.data());
  EVP_DecryptUpdate(ctx, plain.data(), &n1, payload.data(), static_cast<int>(payload.size()));
  EXPECT_EQ(EVP_DecryptFinal_ex(ctx, plain.data() + n1, &n2), 1);
  EVP_CIPHER_CTX_free(ctx);
  plain.resize(static_cast<std::size_t>(n1 + n2));
  Bytes out(v3.begin(), v3.begin() + static_cast<long>(header->size));
  constexpr std::array<std::uint8_t, 16> twofish{0xad, 0x68, 0xf2, 0x9f, 0x57, 0x6f, 0x4b, 0xb9,
                                                 0xa3, 0x6a, 0xd4, 0x7a, 0xf9, 0x65, 0x34, 0x6c};
  // The cipher field follows the 12 bytes of signatures and version: id, 2-byte length, UUID.
  EXPECT_EQ(out[12], 2);
  // The UUID starts at 12 + 1 + 2 = 15. The new id is also 16 bytes long, so the header keeps its
  // size and later fields stay in place.
  std::copy(twofish.begin(), twofish.end(), out.begin() + 15);
  // Must come after the cipher id is replaced: the recorded hash has to cover the header as it
  // will be written, or the reader would take the file for damaged.
  plain = with_header_hash(plain, header->gzip, out);
  // libgcrypt's CBC mode does not pad, so PKCS#7 padding is added by hand: 100 bytes get 12 bytes
  // of value 12, and 96 bytes get a full block of 16.
  const std::uint8_t pad = static_cast<std::uint8_t>(16 - plain.size() % 16);
  plain.insert(plain.end(), pad, pad);
  gcry_cipher_hd_t handle = nullptr;
  EXPECT_EQ(gcry_cipher_open(&handle, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CBC, 0), 0u);
  gcry_cipher_setkey(handle, master.data(), 32);
  gcry_cipher_setiv(handle, header->encryption_iv.data(), 16);
  // With a null input of length 0, libgcrypt encrypts the buffer in place.
  EXPECT_EQ(gcry_cipher_encrypt(handle, plain.data(), plain.size(), nullptr, 0), 0u);
  gcry_cipher_close(handle);
  out.insert(out.end(), plain.begin(), plain.end());
  return out;
}

TEST_F(KdbxKeepass, TwofishPayloadImportsLikeTheOriginal) {
  const Json& info = fixtures().expected["kx31_crafted.kdbx"];
  const Bytes twofish = as_twofish(fixture("kx31_crafted.kdbx"), info["password"].get<std::string>());
  ASSERT_TRUE(import::kdbx::format::read_outer_header(twofish));
  EXPECT_EQ(import::kdbx::format::read_outer_header(twofish)->cipher, import::kdbx::format::Cipher::twofish_cbc);
  // Saved beside the fixtures so that run_fixture can load it by name. It has no entry in
  // `expected`, so the test that walks over all fixtures does not pick it up.
  write_text(fixtures().dir / "kx31_twofish.kdbx", std::string(twofish.begin(), twofish.end()));
  expect_import_equals_export("kx31_twofish.kdbx", info);
  // A wrong password must be told from damage under this cipher as well.
  auto wrong = run(twofish, "wrong", std::nullopt);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), VaultError::Kind::Crypto);
}

}  // namespace kdbx_keepass_external_test
