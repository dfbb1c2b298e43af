// The 1PUX importer on archives built here with Info-ZIP's zip and Python's
// zipfile, stored and deflated.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "vault_core/import/one_pux/import.hpp"
#include "vault_core/manager/attachment_limit.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/memory_peak.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace one_pux_import_test {

using namespace vault_core;
using namespace vault_core::testing;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the text that read_text returns byte for byte into the form the importer takes. Both zip
// builders hand back their archive through it.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return {text.begin(), text.end()};
}

// Python's zipfile, entries in the given order (names may repeat).
std::vector<std::uint8_t> python_zip(const fs::path& dir, const Entries& entries, bool deflated) {
  // py.zip, make.py and the entryN files have fixed names, so a second call with the same folder
  // overwrites the first one's. That is harmless because the archive is read into memory before
  // returning.
  const fs::path out = dir / "py.zip";
  // The archive's path reaches the script as an argument, but entry names and content paths are
  // pasted between single quotes. They must therefore hold no quote or backslash.
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_" +
                       std::string(deflated ? "DEFLATED" : "STORED") + ")\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Content files are numbered by position, not named after their entry. With "files/u1" listed
    // twice, as entries 1 and 2, "old" goes to entry1 and "new" to entry2, and neither overwrites
    // the other.
    const fs::path content = dir / ("entry" + std::to_string(i));
    write_text(content, entries[i].second);
    script += "z.write(" + ("'" + content.string() + "'") + ", " + "'" + entries[i].first + "')\n";
  }
  script += "z.close()\n";
  write_text(dir / "make.py", script);
  // zipfile warns when a name is added twice. The repeats here are wanted, so the warning is
  // silenced.
  const std::string command = "python3 -W ignore " + (dir / "make.py").string() + " " + out.string();
  // EXPECT and not ASSERT, since gtest's ASSERT macros can't be used in a function that returns a
  // value.
  EXPECT_EQ(std::system(command.c_str()), 0);
  return read_bytes(out);
}

// Info-ZIP's zip over a folder tree.
std::vector<std::uint8_t> info_zip(const fs::path& dir, const Entries& entries, bool deflated) {
  // The entries become real files, so a name can occur once here and a later duplicate would
  // overwrite it. Archives with repeated names have to come from python_zip.
  const fs::path tree_root = dir / "tree";
  for (const auto& [name, content] : entries) {
    fs::create_directories((tree_root / name).parent_path());
    write_text(tree_root / name, content);
  }
  const fs::path out = dir / "info.zip";
  // Running zip from inside the tree keeps the entry names relative to it, so "export.data" ends
  // up at the archive's root. The whole tree goes in, including files left by an earlier call, and
  // zip updates an info.zip that already exists instead of starting anew. Calls with different
  // entries thus need different folders.
  const std::string command =
      "cd " + tree_root.string() + " && zip -q -r -X " + (deflated ? "-9 " : "-0 ") + out.string() + " .";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return read_bytes(out);
}

// Sets the uncompressed size that the central directory states for `name`.
void claim_size(std::vector<std::uint8_t>& zip, std::string_view name, std::uint32_t size) {
  // A copy to search in, because string has find and compare. The change itself is made in `zip`,
  // at the same offsets.
  const std::string bytes(zip.begin(), zip.end());
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    // The length is little-endian. The casts matter where char is signed: a byte of 0x80 or more
    // would otherwise become negative and spoil the sum.
    const std::size_t name_length =
        static_cast<std::uint8_t>(bytes[at + 28]) | (static_cast<std::uint8_t>(bytes[at + 29]) << 8);
    // The comparison covers the entry's whole name, so "files/u1" does not match an entry called
    // "files/u10".
    if (bytes.compare(at + 46, name_length, name) != 0) continue;
    // Written lowest byte first: 200u << 20 is 0x0C800000 and becomes 00 00 80 0C. The local
    // header, the compressed size and the data keep their true values, so the archive contradicts
    // itself in this one field.
    for (int i = 0; i < 4; ++i) zip[at + 24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return;
  }
  // Without this a misspelt name would leave the archive unchanged, and the test would run on an
  // ordinary one.
  ADD_FAILURE() << "no entry " << name;
}

// Puts the vaults into a single account. The argument is pasted in as JSON, so several vaults must
// already be joined by commas.
std::string document(std::string_view vaults) {
  return std::string(R"({"accounts":[{"vaults":[)") + std::string(vaults) + "]}]}";
}

// `extra` follows the closing brace of "overview" directly, so it must be empty or start with a
// comma, as in ,"trashed":"Y". The title is not escaped and must need no escaping in JSON.
std::string note_item(std::string_view title, std::string_view extra = "") {
  return std::string(R"({"categoryUuid":"003","overview":{"title":")") + std::string(title) + "\"}" +
         std::string(extra) + "}";
}

class OnePuxImport : public EnglishVaultTest {
 protected:
  // The language is asked for anew on each run, so a call to set_import_language takes effect from
  // the next run on.
  VaultResult<ImportResultDto> run(const std::vector<std::uint8_t>& zip) {
    return manager::import_1pux_batch(vault(), keys_, zip, vault_core::testing::import_language());
  }
  // filename → MIME type of every attachment of every item.
  std::map<std::string, std::string> attachments() {
    // Keyed by file name alone: attachments of the same name on different items fall together into
    // one entry, so the map tells which names exist but not how often.
    std::map<std::string, std::string> found;
    const auto items = vault().listing().list_items(keys_, {});
    EXPECT_TRUE(items);
    if (!items) return found;
    for (const auto& entry : *items) {
      const auto payload = vault().get_item(keys_, entry.id);
      EXPECT_TRUE(payload);
      if (!payload) continue;
      for (const auto& a : payload->attachments)
        found[std::string(a.filename.view())] = std::string(a.mime_type.view());
    }
    return found;
  }
  fs::path dir() { return base_; }
};

TEST_F(OnePuxImport, AttachmentsInEveryNamingFormAndMimeType) {
  // Seven references, of which five have a file. Among those, u1 and u4 are stored as uuid__name,
  // u2 as uuid/name, u3 and u6 under the bare uuid. The reference without a uuid and u5, whose
  // file is absent, must each give a message. u6 has no name and ends up as "attachment.bin".
  const std::string refs =
      R"(,"filesRefs":[{"uuid":"u1","name":"a.JPEG"},{"uuid":"u2","name":"b.md"},{"uuid":"u3","name":"c.pdf"},)"
      R"({"uuid":"u4","documentAttributes":{"fileName":"d.txt"}},{"name":"no-uuid.png"},)"
      R"({"uuid":"u5","documentAttributes":{"fileName":"gone.txt"}},{"uuid":"u6"}])";
  const Entries entries{{"export.data", document(R"({"attrs":{"name":"V"},"items":[)" + note_item("N", refs) + "]}")},
                        {"files/u1__a.JPEG", "jpeg"},
                        {"files/u2/b.md", "md"},
                        {"files/u3", "pdf"},
                        {"files/u4__d.txt", "txt"},
                        {"files/u6", "bin"}};
  for (const bool deflated : {false, true})
    for (const bool python : {false, true}) {
      SCOPED_TRACE(std::string(python ? "python" : "info-zip") + (deflated ? " deflated" : " stored"));
      // Each of the four rounds starts with a new vault. attachments() looks through the entire
      // vault, so files from an earlier round would hide ones that this round failed to import.
      fs::remove_all(root_);
      auto fresh = manager::VaultManager::create(root_, keys_, std::string("Personal"));
      ASSERT_TRUE(fresh);
      vault_.emplace(std::move(*fresh));
      auto zip = python ? python_zip(dir(), entries, deflated) : info_zip(dir(), entries, deflated);
      auto result = run(zip);
      ASSERT_TRUE(result) << error_text(result);
      EXPECT_EQ(result->imported, 1u);
      // The two messages come in the order of the references, and a missing file does not cost the
      // item itself.
      EXPECT_EQ(result->messages,
                (std::vector<std::string>{"Item 1 \"N\" in \"V\": attachment \"no-uuid.png\" isn't in the zip",
                                          "Item 1 \"N\" in \"V\": attachment \"gone.txt\" isn't in the zip"}));
      // The type follows the extension whatever its case, so "a.JPEG" is image/jpeg. The .md and
      // .bin files fall back to the general octet-stream type.
      EXPECT_EQ(attachments(), (std::map<std::string, std::string>{{"a.JPEG", "image/jpeg"},
                                                                   {"b.md", "application/octet-stream"},
                                                                   {"c.pdf", "application/pdf"},
                                                                   {"d.txt", "text/plain"},
                                                                   {"attachment.bin", "application/octet-stream"}}));
      fs::remove_all(dir() / "tree");
    }
}

// A "file" section field names its document as a document item does; it
// becomes the item's attachment, not a custom field, and a document that
// was not exported is named.
TEST_F(OnePuxImport, FileSectionFieldBecomesAnAttachment) {
  // Three fields for three outcomes: a file that is in the archive, a plain text, and a file whose
  // document d2 is absent from it. The decryptedSize of 9 is the true length of "%PDF-scan".
  const std::string sections =
      R"(,"details":{"sections":[{"title":"Papers","fields":[)"
      R"({"title":"Scan","id":"f1","value":{"file":{"fileName":"scan.pdf","documentId":"d1","decryptedSize":9}}},)"
      R"({"title":"Kept","id":"t1","value":{"string":"plain"}},)"
      R"({"title":"Lost","id":"f2","value":{"file":{"fileName":"lost.txt","documentId":"d2"}}}]}]})";
  const Entries entries{
      {"export.data", document(R"({"attrs":{"name":"V"},"items":[)" + note_item("N", sections) + "]}")},
      {"files/d1__scan.pdf", "%PDF-scan"}};
  auto result = run(python_zip(dir(), entries, true));
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 1u);
  EXPECT_EQ(result->messages,
            std::vector<std::string>{"Item 1 \"N\" in \"V\": attachment \"lost.txt\" isn't in the zip"});
  const auto items = vault().listing().list_items(keys_, {});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  const auto payload = vault().get_item(keys_, items->front().id);
  ASSERT_TRUE(payload);
  ASSERT_EQ(payload->attachments.size(), 1u);
  const auto& attachment = payload->attachments.front();
  EXPECT_EQ(attachment.filename.view(), "scan.pdf");
  EXPECT_EQ(attachment.mime_type.view(), "application/pdf");
  const auto content = vault().attachments().read_attachment(keys_, items->front().id, attachment.id);
  ASSERT_TRUE(content) << error_text(content);
  EXPECT_EQ(std::string(content->begin(), content->end()), "%PDF-scan");
  // "Kept" alone remains a custom field. "Scan" became the attachment, and "Lost" left nothing but
  // its message.
  ASSERT_EQ(payload->custom_fields.size(), 1u);
  EXPECT_EQ(payload->custom_fields.front().label.view(), "Kept");
  EXPECT_EQ(payload->custom_fields.front().value.view(), "plain");
}

TEST_F(OnePuxImport, NumbersRunAcrossVaultsAndOnlyYIsTrashed) {
  // These are items 1 to 3. The lower-case "y" on c does not count as trashed, so only b is left
  // out.
  const std::string first = R"({"attrs":{"name":"Work"},"items":[)" + note_item("a") + "," +
                            note_item("b", R"(,"trashed":"Y")") + "," + note_item("c", R"(,"trashed":"y")") + "]}";
  // Numbering goes on with 4 to 6 and does not restart for the second vault. Item 5 has a blank
  // title and is skipped, which leaves a, c, d and f as the four imported.
  const std::string second = R"({"attrs":{"name":" "},"items":[)" + note_item("d", R"(,"trashed":"N")") + "," +
                             note_item(" ") + "," + note_item("f") + "]}";
  auto result = run(python_zip(dir(), {{"export.data", document(first + "," + second)}}, true));
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 4u);
  EXPECT_EQ(result->skipped, 2u);
  EXPECT_EQ(result->messages,
            (std::vector<std::string>{"Item 2 \"b\" in \"Work\": skipped (in 1Password's trash)", "Item 5: no title"}));
  std::size_t tagged = 0;
  const auto items = vault().listing().list_items(keys_, {});
  ASSERT_TRUE(items);
  for (const auto& entry : *items) tagged += entry.tags.size();
  EXPECT_EQ(tagged, 2u);  // "Work" on a and c; the blank vault name adds nothing
}

TEST_F(OnePuxImport, EmptyDocumentSucceedsWithNothing) {
  // No items is a success and not an error: the result equals a default one, with zero counts and
  // no messages.
  auto result = run(python_zip(dir(), {{"export.data", R"({"accounts":[{"vaults":[]}]})"}}, false));
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(*result, ImportResultDto{});
}

TEST_F(OnePuxImport, DamagedArchivesFailBeforeAnythingIsCreated) {
  const std::string doc = document(R"({"attrs":{},"items":[)" + note_item("abc") + "]}");
  // Stored and not deflated, so that the title "abc" can be found as plain bytes in the archive.
  std::vector<std::uint8_t> flipped = python_zip(dir(), {{"export.data", doc}}, false);
  const std::string as_text(flipped.begin(), flipped.end());
  // The title turns into "xbc", which is still valid JSON, so nothing but the checksum can reveal
  // the change.
  flipped[as_text.find("abc")] = 'x';  // the stored CRC no longer matches
  // An empty `error` marks the row whose message is checked by its kind and beginning only; the
  // others must match in full.
  struct Row {
    std::string name;
    std::vector<std::uint8_t> zip;
    std::string error;
  };
  // The first row shows that export.data counts only at the archive's root. The second gives the
  // same message, since an entry failing its checksum is treated as absent.
  const std::vector<Row> rows{
      {"subfolder", info_zip(dir(), {{"sub/export.data", doc}}, true), "1pux: export.data is missing"},
      {"crc", flipped, "1pux: export.data is missing"},
      {"no zip", {'n', 'o', 't', ' ', 'z', 'i', 'p'}, "1pux: couldn't unzip it: Not a zip archive"},
      {"json", python_zip(dir(), {{"export.data", "{\"accounts\":7}"}}, true), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = run(row.zip);
    ASSERT_FALSE(result);
    if (row.error.empty()) {
      EXPECT_EQ(result.error().kind(), VaultError::Kind::Serialization);
      EXPECT_TRUE(result.error().text().starts_with("1pux export.data: ")) << result.error().text();
    } else {
      EXPECT_EQ(result.error().kind(), VaultError::Kind::InvalidData);
      EXPECT_EQ(result.error().text(), row.error);
    }
  }
  // A document that is not UTF-8 is named by its first bad byte, not called missing.
  auto not_utf8 = run(python_zip(dir(), {{"export.data", "{\"accounts\":[\"\xff\"]}"}}, true));
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind(), VaultError::Kind::InvalidArgument);
  // The bytes {"accounts":[" number 14, so the bad byte is the 15th.
  EXPECT_EQ(not_utf8.error().text(), "the file is not valid UTF-8 (line 1, column 15)");
  // Checked once after all the failed runs: none of them may have left an item behind.
  EXPECT_TRUE(vault().listing().list_items(keys_, {})->empty());
  vault_core::testing::set_import_language(true);
  EXPECT_EQ(run(rows[0].zip).error().text(), "1pux: 缺少 export.data");
}

TEST_F(OnePuxImport, OversizedEntriesAreRefusedUninflated) {
  const std::string refs = R"(,"filesRefs":[{"uuid":"big","name":"big.bin"},{"uuid":"huge","name":"huge.bin"}])";
  const std::string doc = document(R"({"attrs":{},"items":[)" + note_item("N", refs) + "]}");
  // big.bin truly holds 60 MiB of zeros, which deflate to very little, while huge.bin holds one
  // byte and merely claims more.
  auto zip =
      python_zip(dir(), {{"export.data", doc}, {"files/big", std::string(60u << 20, '\0')}, {"files/huge", "x"}}, true);
  // Just under 4 GiB. One more would be 0xFFFFFFFF, the value that sends a ZIP reader to the Zip64
  // size instead.
  claim_size(zip, "files/huge", 0xFFFF'FFFEu);
  write_text("/proc/self/clear_refs", "5");  // restarts the peak count
  const std::size_t before = peak_kib();
  auto result = run(zip);
  ASSERT_TRUE(result) << error_text(result);
  // Filling a buffer of the size huge.bin claims would go far past this bound.
  EXPECT_LT(peak_growth_kib(before), 100u * 1024);
  EXPECT_EQ(result->imported, 1u);
  // Taken from the manager's own error, so the test follows its wording and limit.
  const std::string too_large = manager::attachment_too_large().describe();
  EXPECT_EQ(result->messages,
            (std::vector<std::string>{"Item 1 \"N\": couldn't save attachment \"big.bin\": " + too_large,
                                      "Item 1 \"N\": couldn't save attachment \"huge.bin\": " + too_large}));

  auto claimed = python_zip(dir(), {{"export.data", doc}}, true);
  // 300 MiB is above the 256 MiB named in the message. For export.data this refuses the whole
  // import, where an oversized attachment costs only itself.
  claim_size(claimed, "export.data", 300u << 20);
  auto refused = run(claimed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "1pux: couldn't unzip it: export.data is larger than 256 MiB");
}

TEST_F(OnePuxImport, AClaimedSizeBeyondTheEntrysDataCostsNoMemory) {
  const std::string doc = document(R"({"attrs":{},"items":[)" + note_item("N", "") + "]}");
  for (const bool deflated : {false, true}) {
    SCOPED_TRACE(deflated ? "deflated" : "stored");
    auto zip = python_zip(dir(), {{"export.data", doc}}, deflated);
    // 200 MiB is below the 256 MiB limit on export.data, so the claim isn't refused for its size
    // and the entry has to be read, though it holds only a short document.
    claim_size(zip, "export.data", 200u << 20);
    write_text("/proc/self/clear_refs", "5");
    // Taken after the reset in each round, so the second round is not measured against the first
    // one's peak.
    const std::size_t before = peak_kib();
    auto refused = run(zip);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "1pux: export.data is missing");
    EXPECT_LT(peak_growth_kib(before), 16u * 1024);
  }
}

TEST_F(OnePuxImport, LaterEntryOfTheSameNameWins) {
  const std::string refs = R"(,"filesRefs":[{"uuid":"u1","name":"a.txt"}])";
  const std::string doc = document(R"({"attrs":{},"items":[)" + note_item("N", refs) + "]}");
  // The two entries differ in content alone, so the text read back tells which one was used.
  auto result = run(python_zip(dir(), {{"export.data", doc}, {"files/u1", "old"}, {"files/u1", "new"}}, false));
  ASSERT_TRUE(result) << error_text(result);
  const auto entry = vault().listing().list_items(keys_, {})->front();
  const auto payload = vault().get_item(keys_, entry.id);
  ASSERT_EQ(payload->attachments.size(), 1u);
  auto content = vault().attachments().read_attachment(keys_, entry.id, payload->attachments[0].id);
  ASSERT_TRUE(content);
  EXPECT_EQ(std::string(content->begin(), content->end()), "new");
}

TEST_F(OnePuxImport, DamagedAttachmentFailsThatEntryOnly) {
  const std::string refs = R"(,"filesRefs":[{"uuid":"u1","name":"a.txt"},{"uuid":"u2","name":"b.txt"}])";
  struct Row {
    const char* name;
    bool deflated;
    bool info_zip;
  };
  // Both rows are stored archives, because the marker text has to be found in the raw bytes.
  for (const Row& row : {Row{"python_stored", false, false}, Row{"info_zip_stored", false, true}}) {
    SCOPED_TRACE(row.name);
    // A note of its own each time: the vault holds the first run's already.
    const std::string doc = document(R"({"attrs":{},"items":[)" + note_item(row.name, refs) + "]}");
    const Entries entries{{"export.data", doc}, {"files/u1", "qqqqqqqq"}, {"files/u2", "intact"}};
    // Info-ZIP gets a folder named after the row, apart from the files that python_zip leaves in
    // the base folder.
    auto zip =
        row.info_zip ? info_zip(dir() / row.name, entries, row.deflated) : python_zip(dir(), entries, row.deflated);
    const std::string as_text(zip.begin(), zip.end());
    zip[as_text.find("qqqqqqqq")] = 'z';  // the stored CRC no longer matches
    auto result = run(zip);
    ASSERT_TRUE(result) << error_text(result);
    // The item counts as imported and not as skipped: a damaged file costs a message, not its
    // item.
    EXPECT_EQ(result->imported, 1u);
    EXPECT_EQ(result->skipped, 0u);
    ASSERT_EQ(result->messages.size(), 1u);
    EXPECT_EQ(result->messages[0],
              fmt::format("Item 1 \"{}\": couldn't save attachment \"a.txt\": invalid data: 1pux: couldn't unzip it: "
                          "CRC error",
                          row.name));
  }
  // Both runs stored the intact attachment and not the damaged one.
  EXPECT_EQ(attachments(), (std::map<std::string, std::string>{{"b.txt", "text/plain"}}));
}

TEST_F(OnePuxImport, EntryInflatingPastItsStatedSizeFails) {
  const std::string refs = R"(,"filesRefs":[{"uuid":"u1","name":"a.txt"}])";
  const std::string doc = document(R"({"attrs":{},"items":[)" + note_item("N", refs) + "]}");
  auto zip = python_zip(dir(), {{"export.data", doc}, {"files/u1", std::string(4096, 'a')}}, true);
  claim_size(zip, "files/u1", 16);  // the central directory understates the content
  auto result = run(zip);
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 1u);
  ASSERT_EQ(result->messages.size(), 1u);
  // Only the beginning is compared; the reason after "1pux: " is left open.
  EXPECT_TRUE(result->messages[0].starts_with("Item 1 \"N\": couldn't save attachment \"a.txt\": invalid data: 1pux: "))
      << result->messages[0];
  // The content that fits the stated 16 bytes must not be kept as a shortened file.
  EXPECT_TRUE(attachments().empty());
}

}  // namespace one_pux_import_test
