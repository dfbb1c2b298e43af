// Files chosen under the wrong format, and damaged ones, through the import
// entry points the import page calls: the refusal carries its kind from the
// reader, and its text is the sentence of that kind (what to do), then the
// reader's own words unchanged, in either language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "safecore/api/vault/import.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/import/bitwarden/import.hpp"
#include "vault_core/import/cxf/import.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/import/lastpass/import.hpp"
#include "vault_core/import/one_pux/import.hpp"
#include "vault_core/import/texts.hpp"

namespace import_refusal_api_test {

using namespace safecore;
using namespace safecore::test;
namespace api = safecore::api::vault;
namespace fs = std::filesystem;
using vault_core::ImportRefusal;
using Bytes = std::vector<std::uint8_t>;
using Texts = l10n::CoreLocalizations;
using Sentence = std::string_view (Texts::*)() const noexcept;

// A path that can't be opened gives an empty vector, not an error.
Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads from the "real" folder, while testdata below reads from the folder above it.
Bytes real(std::string_view name) { return file_bytes(fs::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name); }
Bytes testdata(std::string_view name) { return file_bytes(fs::path(ORBALEN_TESTDATA_DIR) / "import" / name); }
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Creates parent folders first, so an entry name such as "export/export.data" works as a path. The
// stream is a temporary that closes at the end of the statement, so the content is on disk before
// another program reads it.
void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A KDBX 3 file with the value of one outer header field replaced
// (little-endian, the field's own size).
Bytes with_header_field(Bytes file, std::uint8_t id, std::uint64_t value) {
  // The fields start after 12 bytes: two four-byte signatures and a four-byte version. Each field
  // is one byte of id, two bytes of little-endian size, then the value.
  std::size_t at = 12;
  while (at + 3 <= file.size()) {
    const std::uint8_t field = file[at];
    const std::size_t size = file[at + 1] | (static_cast<std::size_t>(file[at + 2]) << 8);
    if (field == id) {
      // Writes the lowest byte first: 5898241 is 0x5A0001, so a four-byte field becomes 01 00 5A
      // 00. The size in the file stays as it was, which keeps the later fields in place. The field
      // must be at most eight bytes long, as the shift is limited to the 64 bits of value.
      for (std::size_t i = 0; i < size; ++i) file[at + 3 + i] = static_cast<std::uint8_t>(value >> (8 * i));
      return file;
    }
    // Id 0 ends the header; what follows is encrypted data and must not be walked as fields.
    if (field == 0) break;
    at += 3 + size;
  }
  // Marks the test as failed but doesn't stop it; the caller gets the file back unchanged.
  ADD_FAILURE() << "no header field " << int(id);
  return file;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Python's zipfile, entries stored uncompressed.
Bytes python_zip(const fs::path& dir, const Entries& entries) {
  // Storing without compression keeps the content readable inside the archive, which the case with
  // the broken CRC relies on to find and change one letter.
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const fs::path content = dir / ("entry" + std::to_string(i));
    write_file(content, entries[i].second);
    // The content lies on disk under a neutral name and gets its real name inside the archive.
    // Both are put between single quotes in the script, so neither may contain a quote or a
    // backslash.
    script += "z.write('" + content.string() + "', '" + entries[i].first + "')\n";
  }
  script += "z.close()\n";
  write_file(dir / "make.py", script);
  const fs::path out = dir / "py.zip";
  // The same output path serves several calls. Removing the old archive means that a failed run
  // yields empty bytes, not the archive of an earlier case.
  fs::remove(out);
  const std::string command = "python3 -W ignore " + (dir / "make.py").string() + " " + out.string();
  EXPECT_EQ(std::system(command.c_str()), 0);
  return file_bytes(out);
}

// Info-ZIP's zip over a folder tree, encrypted when a password is given.
Bytes info_zip(const fs::path& dir, const Entries& entries, std::string_view password = {}) {
  const fs::path tree = dir / "tree";
  // Cleared because zip takes in the whole folder, and files of an earlier call would end up in
  // this archive too.
  fs::remove_all(tree);
  for (const auto& [name, content] : entries) write_file(tree / name, content);
  const fs::path out = dir / "info.zip";
  // Needed for more than tidiness: zip adds to an archive that already exists instead of replacing
  // it.
  fs::remove(out);
  // Changing into the tree first makes the entry names relative to it, so "export.data" sits at
  // the top of the archive. The paths and the password go to the shell unquoted and must not hold
  // spaces or special characters.
  const std::string command = "cd " + tree.string() + " && zip -q -r -X " +
                              (password.empty() ? std::string() : "-P " + std::string(password) + " ") + out.string() +
                              " .";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return file_bytes(out);
}

// The format picked for the import, which in many cases is deliberately not the format of the
// file.
enum class Chosen { bitwarden, credential_exchange, lastpass, keepass, one_pux };

struct Case {
  std::string name;
  Chosen chosen;
  Bytes file;
  ImportRefusal kind;
  // A pointer to the member function, not its text, so that one case can be checked against the
  // English and the Chinese sentences alike.
  Sentence sentence;
  std::string_view reader_says = {};  // in English, where the reader's words are fixed
};

// The refusal as the reader gives it to the core, before any sentence.
vault_core::VaultError reader_refusal(Chosen chosen, const Bytes& file, bool chinese) {
  namespace import = vault_core::import;
  const import::Language language = chinese ? import::Language::Zh : import::Language::En;
  // Handed to the importers that create items as they read. A refused file must not leave any
  // behind, so a call here fails the test; returning success lets the reader carry on to its own
  // verdict.
  const auto never = [](vault_core::ItemPayload) -> vault_core::VaultResult<void> {
    ADD_FAILURE() << "an item was made of a refused file";
    return {};
  };
  // Stands for "the reader took the file". The test checks for this kind before it looks at the
  // refusal.
  vault_core::VaultError none = vault_core::VaultError::not_found();
  switch (chosen) {
    case Chosen::bitwarden:
      if (auto r = import::bitwarden::import_json(text_of(file), never, language); !r) return r.error();
      return none;
    case Chosen::credential_exchange:
      if (auto r = import::cxf::import_document(text_of(file), never, language); !r) return r.error();
      return none;
    case Chosen::lastpass:
      if (auto r = import::lastpass::import_csv(text_of(file), never, language); !r) return r.error();
      return none;
    case Chosen::keepass:
      // Opening is enough for this format and for 1PUX, as their refusals in the table arise
      // there. The password is the one the fixture's import passes, so both routes judge the same
      // input.
      if (auto r = import::kdbx::open_with_credentials(file, "pw", std::nullopt, language); !r) return r.error();
      return none;
    case Chosen::one_pux:
      if (auto r = import::one_pux::open_bundle(file, language); !r) return r.error();
      return none;
  }
  return none;
}

class ImportRefusals : public ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }
  void TearDown() override { state.reply_language().set_chinese(true); }
  void set_language(bool chinese) { state.reply_language().set_chinese(chinese); }

  // Sends the file through the entry point of the chosen format, as reader_refusal does with the
  // reader beneath it. Comparing the two shows what the entry point adds.
  std::expected<api::ImportResultDto, FfiError> import(Chosen chosen, const Bytes& file) {
    switch (chosen) {
      case Chosen::bitwarden: return api::import_bitwarden_json(state, base::SecretString(text_of(file)));
      case Chosen::credential_exchange: return api::import_cxf_json(state, base::SecretString(text_of(file)));
      case Chosen::lastpass: return api::import_lastpass_csv(state, base::SecretString(text_of(file)));
      case Chosen::keepass: return api::import_kdbx_database(state, file, base::SecretString("pw"), std::nullopt);
      case Chosen::one_pux: return api::import_1pux_bundle(state, base::to_secret_bytes(file));
    }
    // Not reached for the formats listed above. Its kind is neither Corrupted nor InvalidInput, so
    // the test would fail on it.
    return std::unexpected(FfiError(FfiError::Internal{"no such format"}));
  }

  // Builds the archives on every call, so python3 and zip must be installed where the tests run.
  // The helpers reuse one folder; that works because each returns the bytes of its archive before
  // the next starts.
  std::vector<Case> cases() {
    const fs::path work = dir.path() / "zips";
    // A well-formed document without items, so an archive holding it is refused for how it is
    // packed and not for what the document says.
    const std::string document = R"({"accounts":[{"vaults":[]}]})";
    Bytes crc_broken = python_zip(work, {{"export.data", document}});
    // Changing one letter leaves the archive's structure and the JSON syntax intact, so the
    // checksum is what gives the damage away.
    crc_broken[text_of(crc_broken).find("vaults")] = 'V';  // the stored CRC no longer matches
    const std::string bitwarden_csv =
        "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
        ",,login,Mail,,,0,https://mail.example.com,ann,s3cret,\n";
    // Four archive cases share the reader's words "export.data is missing" yet expect different
    // kinds: absent, in a folder, encrypted, failing its CRC. So the kind, not the text, must
    // choose the sentence. Columns count from 1: in {"items":[{"type":[1]}]} the inner list opens
    // at 19, and in {"accounts":7} the number stands at 13. Cases without reader_says still have
    // their words compared between the two routes.
    return {
        {"Bitwarden CSV as Bitwarden JSON", Chosen::bitwarden, bytes_of(bitwarden_csv),
         ImportRefusal::looks_like_bitwarden_csv, &Texts::import_refusal_bitwarden_csv,
         "invalid type: a boolean, expected struct BwExport at line 1 column 1"},
        {"a number's place holding a list", Chosen::bitwarden, bytes_of(R"({"items":[{"type":[1]}]})"),
         ImportRefusal::damaged_document, &Texts::import_refusal_damaged_document,
         "invalid type: an array, expected u32 at line 1 column 19"},
        {"Bitwarden CSV as LastPass CSV", Chosen::lastpass, bytes_of(bitwarden_csv),
         ImportRefusal::looks_like_bitwarden_csv, &Texts::import_refusal_bitwarden_csv,
         "This is not a LastPass CSV export: its first line has Bitwarden's CSV columns."},
        {"LastPass CSV as Bitwarden JSON", Chosen::bitwarden, real("lastpass.csv"),
         ImportRefusal::looks_like_lastpass_csv, &Texts::import_refusal_lastpass_csv},
        {"KeePass database as Bitwarden JSON", Chosen::bitwarden, real("keepass.kdbx"), ImportRefusal::looks_like_kdbx,
         &Texts::import_refusal_kdbx},
        {"1PUX as Bitwarden JSON", Chosen::bitwarden, real("1PasswordExport.1pux"), ImportRefusal::looks_like_zip,
         &Texts::import_refusal_zip},
        {"browser CSV as Credential Exchange", Chosen::credential_exchange, real("chrome.csv"),
         ImportRefusal::looks_like_csv, &Texts::import_refusal_csv},
        {"Bitwarden JSON as KeePass", Chosen::keepass, real("bitwarden_export.json"),
         ImportRefusal::looks_like_bitwarden_json, &Texts::import_refusal_bitwarden_json, "not a KeePass database"},
        {"Credential Exchange as KeePass", Chosen::keepass, testdata("cxf-published.json"),
         ImportRefusal::looks_like_credential_exchange, &Texts::import_refusal_credential_exchange},
        {"1PIF as KeePass", Chosen::keepass, real("1password.1pif"), ImportRefusal::looks_like_1pif,
         &Texts::import_refusal_1pif},
        {"text as KeePass", Chosen::keepass, bytes_of("not kdbx"), ImportRefusal::not_keepass,
         &Texts::import_refusal_not_keepass, "not a KeePass database"},
        {"KeePass compression damaged", Chosen::keepass, with_header_field(real("keepass.kdbx"), 3, 5898241),
         ImportRefusal::keepass_damaged, &Texts::import_refusal_keepass_damaged, "unknown compression 5898241"},
        {"KeePass key derivation too costly", Chosen::keepass,
         with_header_field(real("keepass.kdbx"), 6, std::uint64_t{1} << 31),
         ImportRefusal::keepass_key_derivation_too_costly, &Texts::import_refusal_keepass_key_derivation,
         "kdf params above client maximum"},
        {"text as 1PUX", Chosen::one_pux, bytes_of("not a zip"), ImportRefusal::pux_archive_damaged,
         &Texts::import_refusal_pux_archive, "1pux: couldn't unzip it: Not a zip archive"},
        {"KeePass database as 1PUX", Chosen::one_pux, real("keepass.kdbx"), ImportRefusal::looks_like_kdbx,
         &Texts::import_refusal_kdbx},
        {"archive without export.data", Chosen::one_pux, python_zip(work, {{"files/a", "x"}}),
         ImportRefusal::pux_document_missing, &Texts::import_refusal_pux_missing, "1pux: export.data is missing"},
        {"export.data in a folder", Chosen::one_pux, info_zip(work, {{"export/export.data", document}}),
         ImportRefusal::pux_document_in_folder, &Texts::import_refusal_pux_in_folder, "1pux: export.data is missing"},
        {"export.data encrypted", Chosen::one_pux, info_zip(work, {{"export.data", document}}, "secret"),
         ImportRefusal::pux_document_encrypted, &Texts::import_refusal_pux_encrypted, "1pux: export.data is missing"},
        {"export.data failing its CRC", Chosen::one_pux, crc_broken, ImportRefusal::pux_document_damaged,
         &Texts::import_refusal_pux_damaged, "1pux: export.data is missing"},
        {"export.data not UTF-8", Chosen::one_pux, python_zip(work, {{"export.data", "{\"accounts\":[\"\xff\"]}"}}),
         ImportRefusal::pux_document_not_utf8, &Texts::import_refusal_pux_not_utf8,
         "the file is not valid UTF-8 (line 1, column 15)"},
        {"export.data of the wrong shape", Chosen::one_pux, python_zip(work, {{"export.data", "{\"accounts\":7}"}}),
         ImportRefusal::damaged_document, &Texts::import_refusal_damaged_document,
         "1pux export.data: invalid type: a number, expected a sequence at line 1 column 13"},
    };
  }
};

TEST_F(ImportRefusals, LeadWithWhatToDoAndKeepTheReadersWords) {
  for (const Case& c : cases())
    for (const bool chinese : {false, true}) {
      SCOPED_TRACE(c.name + (chinese ? " (zh)" : " (en)"));
      set_language(chinese);
      // Asks the reader directly, in the same language, to get the words the entry point must hand
      // on unchanged.
      const vault_core::VaultError said = reader_refusal(c.chosen, c.file, chinese);
      ASSERT_NE(said.kind(), vault_core::VaultError::Kind::NotFound) << "the reader took the file";
      EXPECT_EQ(said.refusal(), c.kind) << said.describe();
      // The fixed words are English, so the Chinese round relies on the comparison with the
      // reader's own text at the end.
      if (!chinese && !c.reader_says.empty()) EXPECT_EQ(said.text(), c.reader_says);

      const auto imported = import(c.chosen, c.file);
      ASSERT_FALSE(imported) << "imported " << imported->imported;
      const FfiError& error = imported.error();
      const auto* corrupted = error.get_if<FfiError::Corrupted>();
      const auto* invalid = error.get_if<FfiError::InvalidInput>();
      // Either kind may carry the refusal, and both hold a text; any other kind fails here, before
      // the text is read.
      ASSERT_TRUE(corrupted != nullptr || invalid != nullptr) << error.debug();
      const std::string& text = corrupted != nullptr ? corrupted->text : invalid->text;
      const Texts& texts = chinese ? Texts::zh() : Texts::en();
      // The sentence is looked up in the texts of the current language, followed by one newline
      // and the reader's words. Comparing the whole string also rules out anything extra before,
      // between or after them.
      EXPECT_EQ(text, std::string((texts.*c.sentence)()) + "\n" + std::string(said.text()));
    }
}

// The sentences the issue's files meet, word for word, and a refusal the
// reader already words whole (an old KeePass format) with none before it.
TEST_F(ImportRefusals, NamedSentencesAndExplainedRefusals) {
  set_language(false);
  // Fewer columns than the CSV in the table: notes, fields, reprompt and login_totp are absent. It
  // must still be recognised, so the check can't depend on the full header.
  const std::string csv = "folder,favorite,type,name,login_uri,login_username,login_password\n,,login,A,,,\n";
  // Spelled out instead of taken from the localised texts, so a change to the sentence shows up
  // here; the table test would follow such a change unnoticed.
  EXPECT_EQ(error_of(api::import_bitwarden_json(state, base::SecretString(csv))),
            FfiError(FfiError::Corrupted{
                "This is Bitwarden's CSV export, which can't be imported. In Bitwarden, export again with the file "
                "format \".json\" and import that file with \"Bitwarden JSON\".\n"
                "invalid type: a boolean, expected struct BwExport at line 1 column 1"}));
  const auto old = error_of(api::import_kdbx_database(state, real("basic.kdb"), base::SecretString("a"), std::nullopt));
  ASSERT_TRUE(old.is<FfiError::Corrupted>()) << old.debug();
  // Checking the start is what proves that no general sentence was put in front, since the
  // reader's explanation already tells the user enough.
  EXPECT_TRUE(old.get_if<FfiError::Corrupted>()->text.starts_with("KeePass 1 databases (.kdb) are not supported"))
      << old.debug();
}

}  // namespace import_refusal_api_test
