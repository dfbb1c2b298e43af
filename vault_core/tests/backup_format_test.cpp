/*
 * Tests the backup file format: a JSON object with a magic string, the key derivation parameters,
 * a sealed document and an array of separately sealed attachment parts. The helpers build such a
 * file in memory, and the tests read it back in two independent passes, one for the header and one
 * that steps through the parts. A header is opened by deriving the key from the password and the
 * parameters stored in the file, then decrypting, then parsing the document. Malformed text must
 * fail while parsing, whereas well-formed but altered content must fail at decryption.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "crypto_core/backup.hpp"
#include "crypto_core/kdf.hpp"
#include "vault_core/backup/backup_format.hpp"
#include "vault_core/store/files.hpp"

namespace backup_format_test {

using namespace vault_core;
namespace json = base::json;

struct Part {
  base::Uuid id;
  std::string plaintext;
};

// Each call gives a different key even though the password is the same, and a later test relies on
// that. EXPECT is used because ASSERT cannot return from a function that has a result.
crypto_core::BackupKey test_key() {
  auto key = crypto_core::new_backup_key("backup password", crypto_core::client_minimum_kdf_cost);
  EXPECT_TRUE(key);
  return std::move(*key);
}

// The attachment id starting with 7 and the size 3 fit the part "abc" that the round trip test
// adds. Other tests combine this document with different parts, or with none.
ExportInner sample_inner() {
  ExportInner inner;
  inner.exported_at = 1700000000123;
  ItemPayload item;
  item.title = Text("Bank");
  item.body = SecureNoteBody{Text("secret note")};
  item.attachments.push_back(AttachmentRef{base::Uuid{{7}}, Text("a.txt"), Text("text/plain"), 3, 5});
  inner.items.push_back(std::move(item));
  return inner;
}

// The file as the exporter lays it out: the header without its brace, the
// parts, then the closing of the array and the object.
std::string backup_file(const crypto_core::BackupKey& key, const ExportInner& inner, const std::vector<Part>& parts) {
  const base::SecretString document = inner.serialize();
  auto bundle = crypto_core::seal_backup_header(key, document.as_bytes());
  EXPECT_TRUE(bundle);
  std::string file = serialize_backup_header(*bundle);
  // The serialized header is a complete object; taking off its last character, the closing brace,
  // lets the attachments follow as one more member.
  file.pop_back();
  file += ",\"attachments\":[";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The part's id goes into the sealing, so the same id must be given again to open it.
    auto sealed = crypto_core::seal_backup_part(key, parts[i].id.bytes, as_bytes(parts[i].plaintext));
    EXPECT_TRUE(sealed);
    if (i > 0) file += ",";
    // Leaves the data string open, so the base64 text can be appended directly; the quote and
    // brace after it close the string and the part.
    write_backup_part(file, parts[i].id, sealed->nonce);
    base::append_base64(file, sealed->ciphertext, base::Base64Form::standard_padded);
    file += "\"}";
  }
  file += "]}";
  return file;
}

// The reader has three outcomes: an error, an empty optional at the end of the array, or a part.
// An error is reported as a test failure and ends the list early.
std::vector<BackupPartText> all_parts(std::string_view file) {
  BackupPartReader reader(file);
  std::vector<BackupPartText> parts;
  for (;;) {
    auto part = reader.next();
    EXPECT_TRUE(part) << part.error().to_string();
    if (!part || !*part) return parts;
    parts.push_back(std::move(**part));
  }
}

// The two markers tell which stage failed: decoding the base64 text, or decrypting with the key
// and the part's id.
std::string part_text(const BackupPartText& part, const crypto_core::BackupKey& key) {
  auto sealed = decode_backup_part(part);
  if (!sealed) return "<undecodable>";
  auto plain = crypto_core::open_backup_part(key, part.id.bytes, *sealed);
  if (!plain) return "<unopenable>";
  return std::string(as_text(*plain));
}

TEST(BackupFormat, LayoutIsCompactWithMembersInOrder) {
  const auto key = test_key();
  const std::string empty = backup_file(key, ExportInner{}, {});
  EXPECT_TRUE(empty.ends_with("\"attachments\":[]}"));
  EXPECT_TRUE(
      empty.starts_with("{\"magic\":\"ORBALEN_VAULT_BACKUP_V1\",\"kdf\":{\"algorithm\":\"argon2id\","
                        "\"memory_kib\":19456,\"time_cost\":2,\"parallelism\":1,\"salt\":["));
  EXPECT_EQ(empty.find_first_of(" \n"), std::string::npos);

  const base::Uuid id{{0x01, 0x90, 0xb5, 0xd2}};
  const std::string file = backup_file(key, ExportInner{}, {{id, "abc"}});
  // An independent parser sees the four members in order and a part of three strings.
  const auto doc = nlohmann::ordered_json::parse(file);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  // The ordered variant of the JSON type keeps members as they stand in the text; the default one
  // sorts them by key and would hide a wrong order.
  EXPECT_EQ(keys, (std::vector<std::string>{"magic", "kdf", "blob", "attachments"}));
  const auto& part = doc["attachments"][0];
  EXPECT_EQ(part["id"], id.to_string());
  // A nonce of 24 bytes makes 8 groups of 3, so 32 characters without padding. The data has 19
  // bytes, which need 7 groups, so 28 characters of which the last two are padding.
  EXPECT_EQ(part["nonce"].get<std::string>().size(), 32u);
  EXPECT_EQ(part["data"].get<std::string>().size(), 28u);  // 3 + 16 bytes
  std::vector<std::string> part_keys;
  for (const auto& [k, v] : part.items()) part_keys.push_back(k);
  EXPECT_EQ(part_keys, (std::vector<std::string>{"id", "nonce", "data"}));
}

TEST(BackupFormat, HeaderAndDocumentRoundTrip) {
  const auto key = test_key();
  const std::string file = backup_file(key, sample_inner(), {{base::Uuid{{7}}, "abc"}});
  auto bundle = read_backup_header(file);
  ASSERT_TRUE(bundle) << bundle.error().to_string();
  EXPECT_EQ(bundle->kdf, key.kdf);
  // Uses only the password and what was read from the file, not the key that sealed it, so it also
  // shows that the stored parameters are enough.
  auto opened_key = crypto_core::backup_key_from_password("backup password", *bundle);
  ASSERT_TRUE(opened_key);
  auto plaintext = crypto_core::open_backup_header(opened_key->key, *bundle);
  ASSERT_TRUE(plaintext);
  auto inner = ExportInner::deserialize(*plaintext);
  ASSERT_TRUE(inner) << inner.error().to_string();
  EXPECT_EQ(inner->schema, 4);
  EXPECT_EQ(inner->exported_at, 1700000000123);
  ASSERT_EQ(inner->items.size(), 1u);
  EXPECT_EQ(inner->items[0], sample_inner().items[0]);
}

TEST(BackupFormat, HeaderMembersInAnyOrderWithExtrasAndWhiteSpace) {
  const auto key = test_key();
  const std::string file = backup_file(key, sample_inner(), {});
  const auto doc = nlohmann::ordered_json::parse(file);
  nlohmann::ordered_json reordered;
  reordered["attachments"] = doc["attachments"];
  reordered["extra"] = {{"x", 1}};
  reordered["blob"] = doc["blob"];
  reordered["kdf"] = doc["kdf"];
  reordered["magic"] = doc["magic"];
  // White space after the closing brace is accepted, unlike the stray "x" in the malformed cases.
  const std::string pretty = reordered.dump(2) + "\n\n";
  auto bundle = read_backup_header(pretty);
  ASSERT_TRUE(bundle) << bundle.error().to_string();
  // The attachments and the extra member do not count in this comparison; only what the header
  // reader keeps has to match.
  EXPECT_EQ(*bundle, *read_backup_header(file));
}

TEST(BackupFormat, MalformedHeadersAreJsonErrors) {
  const auto key = test_key();
  const std::string file = backup_file(key, sample_inner(), {});
  auto doc = nlohmann::ordered_json::parse(file);
  nlohmann::ordered_json no_blob = doc;
  no_blob.erase("blob");
  nlohmann::ordered_json bad_kdf = doc;
  // A salt of 31 numbers has the right type but not the right length, hence invalid_length.
  bad_kdf["kdf"]["salt"] = std::vector<int>(31, 1);
  // One case for each kind of error. The second gives the header's values as an array, which is
  // refused for the header although a single part may take that form.
  const std::vector<std::pair<std::string, json::ErrorKind>> cases = {
      {file + "x", json::ErrorKind::trailing_characters},
      {"[" + doc["magic"].dump() + "," + doc["kdf"].dump() + "," + doc["blob"].dump() + "]",
       json::ErrorKind::invalid_type},
      {no_blob.dump(), json::ErrorKind::missing_field},
      {bad_kdf.dump(), json::ErrorKind::invalid_length},
      {file.substr(0, file.size() / 2), json::ErrorKind::end_of_input},
  };
  for (const auto& [text, kind] : cases) {
    auto bundle = read_backup_header(text);
    ASSERT_FALSE(bundle) << text.substr(0, 40);
    EXPECT_EQ(bundle.error().kind, kind) << bundle.error().to_string();
    // A nonzero line means the error carries a position in the text.
    EXPECT_NE(bundle.error().line, 0u);
  }
}

TEST(BackupFormat, EditedKdfParametersFailToOpen) {
  const auto key = test_key();
  const std::string file = backup_file(key, sample_inner(), {});
  // Both edits keep the header well formed, so reading it and deriving a key still succeed. The
  // derived key is a different one, so the failure appears only when the header is opened. The
  // modulo keeps the salt number a byte: 255 becomes 0.
  for (const char* edit : {"time_cost", "salt"}) {
    auto doc = nlohmann::ordered_json::parse(file);
    if (std::string(edit) == "time_cost")
      doc["kdf"]["time_cost"] = 3;
    else
      doc["kdf"]["salt"][0] = (doc["kdf"]["salt"][0].get<int>() + 1) % 256;
    auto bundle = read_backup_header(doc.dump());
    ASSERT_TRUE(bundle);
    auto derived = crypto_core::backup_key_from_password("backup password", *bundle);
    ASSERT_TRUE(derived);
    auto opened = crypto_core::open_backup_header(derived->key, *bundle);
    ASSERT_FALSE(opened) << edit;
    EXPECT_EQ(opened.error().kind(), crypto_core::CryptoError::Kind::Decrypt);
  }
}

TEST(BackupFormat, PartsReadInFileOrderAndOpenUnderTheirIds) {
  const auto key = test_key();
  const base::Uuid a{{0xaa}}, b{{0xbb}};
  const std::string file = backup_file(key, sample_inner(), {{a, "first"}, {b, ""}});
  const auto parts = all_parts(file);
  // The second part has empty content but is still reported, and it opens to an empty text.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].id, a);
  EXPECT_EQ(parts[1].id, b);
  EXPECT_EQ(part_text(parts[0], key), "first");
  EXPECT_EQ(part_text(parts[1], key), "");

  // A part whose id was changed, or moved into another backup, does not open.
  BackupPartText moved = parts[0];
  moved.id = b;
  EXPECT_EQ(part_text(moved, key), "<unopenable>");
  // Same password but a newly made key, which stands for another backup.
  EXPECT_EQ(part_text(parts[0], test_key()), "<unopenable>");
}

TEST(BackupFormat, PartsInArrayFormWithExtraKeysAndOtherMembers) {
  const auto key = test_key();
  const base::Uuid a{{0xaa}};
  const std::string file = backup_file(key, sample_inner(), {{a, "payload"}});
  auto doc = nlohmann::ordered_json::parse(file);
  const auto part = doc["attachments"][0];
  nlohmann::ordered_json edited;
  // The same sealed part twice: first as a plain array in the order id, nonce, data, then as an
  // object with shuffled members, an unknown key and the id in braces.
  edited["attachments"] = nlohmann::ordered_json::array(
      {nlohmann::ordered_json::array({part["id"], part["nonce"], part["data"]}),
       {{"extra", 1}, {"data", part["data"]}, {"nonce", part["nonce"]}, {"id", "{" + a.to_string() + "}"}}});
  // An unknown member after the array is skipped. The edited file has no magic, kdf or blob
  // either, so the part reader does not depend on the header members.
  edited["later"] = {1, 2, 3};
  const auto parts = all_parts(edited.dump(1));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(part_text(parts[0], key), "payload");
  EXPECT_EQ(part_text(parts[1], key), "payload");
}

TEST(BackupFormat, MalformedPartSectionsAreJsonErrors) {
  // In turn: attachments that are no array, no attachments at all, a part without data, an invalid
  // id, the member given twice, text after the object, and an outer value that is no object.
  const std::vector<std::string> files = {
      R"({"magic":"x","attachments":{}})",
      R"({"magic":"x"})",
      R"({"attachments":[{"id":"0190b5d2-7f00-7000-8000-0000000000c1","nonce":"AA=="}]})",
      R"({"attachments":[{"id":"not a uuid","nonce":"","data":""}]})",
      R"({"attachments":[],"attachments":[]})",
      R"({"attachments":[]} x)",
      R"([])",
  };
  for (const auto& file : files) {
    BackupPartReader reader(file);
    bool failed = false;
    // The error may come only after the array has been read, as with the text after the object, so
    // the loop goes on until an error or the end. Five calls bound it should the reader report
    // neither.
    for (int i = 0; i < 5 && !failed; ++i) {
      auto part = reader.next();
      if (!part)
        failed = true;
      else if (!*part)
        break;
    }
    EXPECT_TRUE(failed) << file;
  }
}

TEST(BackupFormat, UndecodablePartsAreUnusable) {
  // 24 bytes divide evenly by 3, so this text has no padding, and the last case can swap its final
  // character for a space without changing the length.
  const std::string nonce24 = base::base64_encode(std::vector<std::uint8_t>(24, 1), base::Base64Form::standard_padded);
  const std::string nonce31 = base::base64_encode(std::vector<std::uint8_t>(31, 1), base::Base64Form::standard_padded);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {nonce31, "AAAA"},  // nonce of 31 bytes
      {nonce24, "AB=="},  // non-zero unused bits: not canonical
      {nonce24, "AAA"},   // data without its padding
      {nonce24, "AA-_"},  // URL alphabet
      {nonce24.substr(0, nonce24.size() - 1) + " ", "AAAA"},
  };
  for (const auto& [nonce, data] : cases)
    EXPECT_FALSE(decode_backup_part(BackupPartText{base::Uuid{}, nonce, data})) << nonce << " / " << data;
  // Four times "A" is 24 zero bits, so three zero bytes. Decoding checks only the form: this is
  // shorter than the 16 bytes that sealing adds, and it is still accepted here.
  auto good = decode_backup_part(BackupPartText{base::Uuid{}, nonce24, "AAAA"});
  ASSERT_TRUE(good);
  EXPECT_EQ(good->ciphertext, (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(ExportDocument, ReadsAnySchemaNumberAndSkipsUnknownKeys) {
  // The number is handed back as read, without judging whether it is supported; that is left to
  // the caller. The negative time is kept as well.
  for (int schema : {0, 4, 5}) {
    const std::string text =
        "{\"extra\":[1],\"items\":[],\"exported_at\":-5,\"schema\":" + std::to_string(schema) + "}";
    auto inner = ExportInner::deserialize(as_bytes(text));
    ASSERT_TRUE(inner) << inner.error().to_string();
    EXPECT_EQ(inner->schema, schema);
    EXPECT_EQ(inner->exported_at, -5);
  }
  // A missing schema, an item without its fields, and items that are an object instead of an
  // array.
  for (const char* text : {R"({"items":[],"exported_at":1})", R"({"schema":4,"exported_at":1,"items":[{}]})",
                           R"({"schema":4,"exported_at":1,"items":{}})"})
    EXPECT_FALSE(ExportInner::deserialize(as_bytes(text))) << text;
}

TEST(ExportDocument, SerializesCompactInFieldOrder) {
  ExportInner inner;
  // Only the time is set, so the 4 in the text is the default schema of a new document.
  inner.exported_at = 42;
  EXPECT_EQ(inner.serialize().view(), R"({"schema":4,"exported_at":42,"items":[]})");
}

}  // namespace backup_format_test
