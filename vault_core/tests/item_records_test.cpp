/*
 * Checks how item records, metadata entries, manifests and vault documents are read from JSON and
 * written back. The small tests build JSON by hand from the text helpers, vary one thing, and look
 * at the error or the value read. The larger manifest tests compare two routes to one result:
 * reading by entries against the general JSON reader, and writing through a cache or in stretches
 * against a fresh serialisation. Where written text needs an independent measure, it is parsed and
 * dumped by nlohmann's ordered JSON or compared with a literal.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crypto_core/signing.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/files.hpp"

namespace item_records_test {

using namespace vault_core;

const std::string id_text = "0190b5d2-7f00-7000-8000-0000000000aa";
const std::string vault_text = "0190b5d2-7f00-7000-8000-0000000000bb";

// Pads n with zeros to the twelve digits of the last group, so fmt_id(600) ends in 000000000600.
// Decimal digits are also valid hex digits, which makes the result a readable id; n must not be
// negative, or the minus sign would spoil it.
std::string fmt_id(int n) {
  std::string digits = std::to_string(n);
  return "0190b5d2-7f00-7000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

std::string byte_list(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(i);
  return out;
}

std::string blob_text() {
  return R"({"version":3,"wrapped_item_key":{"nonce":[)" + byte_list(12) + R"(],"ciphertext":[1]},"blob":{"nonce":[)" +
         byte_list(24) + R"(],"ciphertext":[2]}})";
}

// The id, the version and the extra members go in as raw JSON, so a string must bring its own
// quotes and extra must begin with a comma. This is what lets a test insert malformed or repeated
// members.
std::string record_text(std::string id = "\"" + id_text + "\"", std::string version = "1", std::string extra = "") {
  return R"({"schema_version":4,"id":)" + id + R"(,"vault_id":")" + vault_text + R"(","version":)" + version +
         R"(,"created_at":10,"updated_at":20)" + extra + R"(,"encrypted_blob":)" + blob_text() + "}";
}

std::string metadata_text(std::string members) {
  return R"({"id":")" + id_text + R"(","item_type":"login","title":"T")" + members + "}";
}

TEST(ItemRecords, MissingOptionalTimesReadAbsentAndAreWrittenAsNull) {
  auto record = ItemRecord::deserialize(record_text());
  ASSERT_TRUE(record) << record.error().to_string();
  EXPECT_FALSE(record->last_used_at);
  EXPECT_FALSE(record->archived_at);
  EXPECT_FALSE(record->deleted_at);
  const std::string compact = record->serialize_compact();
  for (std::string key : {"last_used_at", "archived_at", "deleted_at"})
    EXPECT_NE(compact.find("\"" + key + "\":null"), std::string::npos) << key;
}

TEST(ItemRecords, PrettyAndCompactFormsAgreeWithAnIndependentWriter) {
  auto record = ItemRecord::deserialize(record_text("\"" + id_text + "\"", "7", R"(,"deleted_at":-5)"));
  ASSERT_TRUE(record);
  const std::string pretty = record->serialize();
  const std::string compact = record->serialize_compact();
  // An ordered parse keeps the keys as they were written. Dumping it again with an indent of 2, or
  // with none, must give both forms byte for byte, and the keys can then be checked for order.
  const auto oracle = nlohmann::ordered_json::parse(compact);
  EXPECT_EQ(oracle.dump(2), pretty);
  EXPECT_EQ(oracle.dump(), compact);
  std::vector<std::string> keys;
  for (const auto& [k, v] : oracle.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "id", "vault_id", "version", "created_at", "updated_at",
                                            "last_used_at", "archived_at", "deleted_at", "encrypted_blob"}));
  EXPECT_EQ(pretty.back(), '}');
  auto from_pretty = ItemRecord::deserialize(pretty);
  ASSERT_TRUE(from_pretty);
  EXPECT_EQ(*from_pretty, *record);
}

TEST(ItemRecords, VersionsOutOfRangeFail) {
  // Versions are 32-bit: 4294967296 is one past the largest. 1.0 and 1e2 are whole numbers in
  // value but are refused for how they are written.
  for (std::string version : {"4294967296", "-1", "1.0", "1e2"})
    EXPECT_FALSE(ItemRecord::deserialize(record_text("\"" + id_text + "\"", version))) << version;
  EXPECT_TRUE(ItemRecord::deserialize(record_text("\"" + id_text + "\"", "4294967295")));
}

TEST(ItemRecords, IdsInOtherFormsAreWrittenBackCanonically) {
  // Upper case without hyphens, braces and the urn prefix all name the same id, and writing brings
  // each back to lower case with hyphens.
  for (std::string form :
       {"\"0190B5D27F0070008000"
        "0000000000AA\"",
        "\"{0190b5d2-7f00-7000-8000-0000000000aa}\"", "\"urn:uuid:0190b5d2-7f00-7000-8000-0000000000aa\""}) {
    auto record = ItemRecord::deserialize(record_text(form));
    ASSERT_TRUE(record) << form;
    EXPECT_NE(record->serialize_compact().find("\"id\":\"" + id_text + "\""), std::string::npos);
  }
  EXPECT_FALSE(ItemRecord::deserialize(record_text("\"0190b5d2-7f00\"")));
}

TEST(ItemRecords, ReadingRulesForKeysAndTrailingText) {
  // A known key given twice fails even when both values are the same, while an unlisted key is
  // skipped together with its nested value.
  auto duplicate = ItemRecord::deserialize(record_text("\"" + id_text + "\"", "1", R"(,"id":")" + id_text + "\""));
  ASSERT_FALSE(duplicate);
  EXPECT_NE(duplicate.error().message.find("`id`"), std::string::npos);
  EXPECT_TRUE(ItemRecord::deserialize(record_text("\"" + id_text + "\"", "1", R"(,"unlisted":{"a":[1,2]})")));
  EXPECT_TRUE(ItemRecord::deserialize(record_text() + " \n\t"));
  EXPECT_FALSE(ItemRecord::deserialize(record_text() + " {}"));
  std::string base64 = record_text();
  // The closing bracket in the search text picks the 12-number nonce, since the 24-number one goes
  // on after 11. Bytes are read from arrays of numbers, so a string in that place must fail.
  base64.replace(base64.find("[0,1,2,3,4,5,6,7,8,9,10,11]"), 27, "\"AAECAwQFBgcICQoL\"");
  EXPECT_FALSE(ItemRecord::deserialize(base64));
  std::string big_byte = record_text();
  big_byte.replace(big_byte.find("\"ciphertext\":[1]"), 16, "\"ciphertext\":[256]");
  EXPECT_FALSE(ItemRecord::deserialize(big_byte));
}

TEST(ItemRecords, MetadataDefaultsAndRequiredKeys) {
  auto plain = ItemMetadata::deserialize(metadata_text(R"(,"version":2,"updated_at":5)"));
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_EQ(plain->created_at, 0);
  EXPECT_TRUE(plain->tags.empty());
  EXPECT_FALSE(plain->favorite);
  EXPECT_FALSE(plain->host);

  auto no_updated = ItemMetadata::deserialize(metadata_text(R"(,"version":2)"));
  ASSERT_FALSE(no_updated);
  EXPECT_EQ(no_updated.error().kind, base::json::ErrorKind::missing_field);
  EXPECT_NE(no_updated.error().message.find("updated_at"), std::string::npos);

  // A missing favorite reads as false, but an explicit null is an error: the default covers
  // absence only.
  EXPECT_FALSE(ItemMetadata::deserialize(metadata_text(R"(,"version":2,"updated_at":5,"favorite":null)")));
  EXPECT_FALSE(ItemMetadata::deserialize(metadata_text(R"(,"version":2,"updated_at":5,"item_type":"car")")));
}

TEST(ItemRecords, ManifestVaultKind) {
  const std::string head = R"({"schema_version":4,"vault_id":")" + vault_text + "\"";
  auto defaulted = ManifestPayload::deserialize(head + R"(,"items":[],"updated_at":1})");
  ASSERT_TRUE(defaulted);
  EXPECT_EQ(defaulted->vault_kind, VaultKind::Individual);
  // A kind may also be written as an object with the name as its key and null as its value.
  auto member =
      ManifestPayload::deserialize(head + R"(,"vault_kind":{"shared_member":null},"items":[],"updated_at":1})");
  ASSERT_TRUE(member);
  EXPECT_EQ(member->vault_kind, VaultKind::SharedMember);
  auto shared = ManifestPayload::deserialize(head + R"(,"vault_kind":"shared","items":[],"updated_at":1})");
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().kind, base::json::ErrorKind::unknown_variant);
  for (std::string name : {"individual", "shared_owned", "shared_member"})
    EXPECT_NE(shared.error().message.find("`" + name + "`"), std::string::npos) << name;
}

TEST(ItemRecords, ManifestCompactFormHasEveryKeyInOrder) {
  ManifestPayload manifest;
  manifest.vault_id = *base::parse_uuid(vault_text);
  manifest.vault_kind = VaultKind::SharedOwned;
  manifest.updated_at = 99;
  ItemMetadata entry;
  entry.id = *base::parse_uuid(id_text);
  entry.item_type = ItemKind::BankAccount;
  entry.title = Text("Bank");
  entry.tags = {Text("a")};
  entry.reminder_lead_days = 30;
  manifest.items.push_back(entry);
  const std::string text(manifest.serialize().view());
  // The literal pins the key order, the defaults and the nulls for absent values, so a change to
  // any of them in the writer shows up here.
  EXPECT_EQ(text, R"({"schema_version":4,"vault_id":")" + vault_text +
                      R"(","vault_kind":"shared_owned","items":[{"id":")" + id_text +
                      R"(","item_type":"bank_account","title":"Bank","subtitle":null,"favorite":false,)"
                      R"("watchtower_ignored":false,"ai_readable":false,"ai_use_only":false,"tags":["a"],"version":1,)"
                      R"("created_at":0,"updated_at":0,"last_used_at":null,"archived_at":null,"deleted_at":null,)"
                      R"("reminder_due_at":null,"reminder_lead_days":30,"host":null}],"updated_at":99})");
  auto back = ManifestPayload::deserialize(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, manifest);
}

// A large manifest's entries are read on several threads, each as its
// writer wrote it where it can be: the manifest is exactly what the general
// reader gives for the whole text, whatever its texts hold and however an
// entry is written, and a fault anywhere is reported exactly as that
// reader reports it.
TEST(ItemRecords, ALargeManifestReadsAsInOneGo) {
  ManifestPayload manifest;
  manifest.vault_id = *base::parse_uuid(vault_text);
  manifest.updated_at = 7;
  // Titles and tags hold brackets, quotes and even what looks like the start of an entry, so a
  // reader that splits the text between entries is caught if it mistakes string contents for
  // structure.
  const std::vector<std::string> awkward = {
      "a, b",          "[x]",         "{y}",     "say \"hi\"",  "back\\slash",
      "\u00e9t\u00e9", "line\nbreak", "\"],{\"", R"(,{"id":")", "\xf0\x9f\x94\x91 key"};
  for (int n = 0; n < 800; ++n) {
    ItemMetadata entry;
    entry.id = *base::parse_uuid(fmt_id(n));
    entry.title = Text(awkward[n % awkward.size()] + std::to_string(n));
    entry.tags = {Text(awkward[(n + 3) % awkward.size()])};
    // Version is n + 1, so the entry with id 600 carries version 601, which the swapped-keys case
    // below relies on. The deletion time for n = 0 is a present zero, not an absent value.
    entry.version = static_cast<std::uint32_t>(n + 1);
    if (n % 7 == 0) entry.deleted_at = -n;
    manifest.items.push_back(entry);
  }
  const std::string text(manifest.serialize().view());
  ASSERT_GT(text.size(), 256u * 1024);
  auto read = ManifestPayload::deserialize(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, manifest);

  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string changed = text;
    // Past the middle, so that it lies in a later thread's share.
    const std::size_t at = changed.find(from, changed.size() / 2);
    // Without this failure, a search text that no longer occurs would leave the JSON unchanged,
    // and the case would pass without testing anything. Only the first match past the middle is
    // replaced.
    if (at == std::string::npos) ADD_FAILURE() << from;
    if (at != std::string::npos) changed.replace(at, from.size(), to);
    return changed;
  };
  const std::string entry_start = R"({"id":")" + fmt_id(600) + R"(",)";
  std::string many_marks;
  // These 20,000 objects add 220,000 bytes that look like entry starts but belong to another
  // member, far more of them than the 800 real entries.
  for (int n = 0; n < 20'000; ++n) many_marks += R"(,{"id":"y"})";
  const std::string wrong_order = R"("version":601,"created_at":0)";
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"the writer's own text", text},
      {"an entry spread over lines", replaced(entry_start, "{\n  \"id\" : \"" + fmt_id(600) + "\",\n  ")},
      {"spaces between entries", replaced("},{", "} ,\n {")},
      {"keys in another order", replaced(wrong_order, R"("created_at":0,"version":601)")},
      {"an escaped id", replaced(entry_start, R"({"id":"\u0030)" + fmt_id(600).substr(1) + R"(",)")},
      {"a version in quotes", replaced(R"("version":500,)", R"("version":"500",)")},
      {"a version past 32 bits", replaced(R"("version":500,)", R"("version":4294967296,)")},
      {"a time past 64 bits", replaced(R"("created_at":0,)", R"("created_at":9223372036854775808,)")},
      {"a time of 19 digits", replaced(R"("created_at":0,)", R"("created_at":1234567890123456789,)")},
      {"a leading zero", replaced(R"("created_at":0,)", R"("created_at":01,)")},
      {"minus zero", replaced(R"("created_at":0,)", R"("created_at":-0,)")},
      {"a fraction", replaced(R"("created_at":0,)", R"("created_at":0.5,)")},
      {"a title not UTF-8", replaced(R"("title":"a, b)", "\"title\":\"a\xc0\xaf")},
      {"a control character", replaced(R"("title":"a, b)", "\"title\":\"a\x01")},
      {"an unknown kind", replaced(R"("item_type":"login")", R"("item_type":"log_in")")},
      {"a key twice", replaced(R"("host":null})", R"("host":null,"host":null})")},
      {"a missing comma", replaced(R"(},{"id")", R"(}{"id")")},
      {"a comma before the bracket", replaced(R"(}],"updated_at")", R"(},],"updated_at")")},
      {"an object after the items",
       replaced(R"(}],"updated_at":7})", R"(}],"more":[{"x":1},{"id":"y"}],"updated_at":7})")},
      {"small objects after the items",
       replaced(R"(}],"updated_at":7})", R"(}],"more":[{"id":"y"})" + many_marks + R"(],"updated_at":7})")},
      {"items twice", replaced(R"(}],"updated_at":7})", R"(}],"items":[],"updated_at":7})")},
      {"nothing after the object", text.substr(0, text.size() - 1)},
  };
  for (const auto& [name, changed] : texts) {
    auto in_one_go = base::json::read<ManifestPayload>(changed);
    // Read alone, and into the room an unlock makes for it.
    for (const bool with_room : {false, true}) {
      auto by_entries =
          with_room ? ManifestPayload::deserialize(as_bytes(changed), ManifestPayload::entries_room(changed.size()))
                    : ManifestPayload::deserialize(changed);
      // This must be a fatal check: below, either both values or both errors are taken, and after
      // a disagreement one of the two would not exist.
      ASSERT_EQ(by_entries.has_value(), in_one_go.has_value()) << name << with_room;
      if (in_one_go)
        EXPECT_EQ(*by_entries, *in_one_go) << name << with_room;
      else
        EXPECT_EQ(by_entries.error().message, in_one_go.error().message) << name << with_room;
    }
  }
}

// The room made ahead of a read holds every entry of the shortest kind this
// program writes, and the read makes its entries there; a room with fewer
// places than the text has entries is left, and the read is the same.
TEST(ItemRecords, AManifestsEntriesAreMadeInTheRoomMadeForThem) {
  ManifestPayload manifest;
  manifest.vault_id = *base::parse_uuid(vault_text);
  for (int n = 0; n < 1'000; ++n) {
    // With no title, tags or optional times these entries are short, so the text holds many for
    // its size and tests whether entries_room makes enough places.
    ItemMetadata shortest;
    shortest.id = *base::parse_uuid(fmt_id(n));
    shortest.item_type = ItemKind::Wifi;
    manifest.items.push_back(shortest);
  }
  const std::string text(manifest.serialize().view());
  ASSERT_GT(text.size(), 256u * 1024);
  struct Case {
    std::string name;
    List<ItemMetadata> room;
    bool used;
  };
  std::vector<Case> cases;
  cases.push_back({"the room made for the text", ManifestPayload::entries_room(text.size()), true});
  cases.push_back({"a place too few", List<ItemMetadata>(manifest.items.size() - 1), false});
  cases.push_back({"no room", {}, false});
  for (auto& c : cases) {
    // The address is taken before the list is moved away. Finding it again in the result means the
    // entries were made in the given room; a different one means they were put elsewhere.
    const ItemMetadata* places = c.room.data();
    auto read = ManifestPayload::deserialize(as_bytes(text), std::move(c.room));
    ASSERT_TRUE(read) << c.name;
    // Equality also requires that places beyond the last entry are gone from the result.
    EXPECT_EQ(*read, manifest) << c.name;
    EXPECT_EQ(read->items.data() == places, c.used) << c.name;
  }
}

ItemMetadata text_cache_entry(int n) {
  ItemMetadata e;
  e.id = *base::parse_uuid(fmt_id(n));
  // The quotes in the title need escaping, and only odd n carry a tag, so entries differ in length
  // and a text left over from another entry would show.
  e.title = Text("Entry \"" + std::to_string(n) + "\"");
  if (n % 2) e.tags = {Text("t" + std::to_string(n))};
  return e;
}

// Changes to a manifest between its serialisations through one cache:
// entries added, changed, removed in the middle, reordered, all gone, and
// the frame's own fields.
std::vector<std::pair<std::string, std::function<void(ManifestPayload&)>>> text_cache_steps() {
  // The steps build on one another, so their order matters. Entry 1 is removed just after its
  // title was lengthened, the swap then leaves entries 5, 2, 3, 4, 0, and the last removal drops
  // entry 0.
  return {
      {"first text",
       [](ManifestPayload& m) {
         for (int n = 0; n < 5; ++n) m.items.push_back(text_cache_entry(n));
       }},
      {"nothing changed", [](ManifestPayload&) {}},
      {"one added", [](ManifestPayload& m) { m.items.push_back(text_cache_entry(5)); }},
      {"one changed", [](ManifestPayload& m) { m.items[2].favorite = true; }},
      {"one title longer", [](ManifestPayload& m) { m.items[1].title = Text("a much longer title than before"); }},
      {"middle removed", [](ManifestPayload& m) { m.items.erase(m.items.begin() + 1); }},
      {"reordered", [](ManifestPayload& m) { std::swap(m.items.front(), m.items.back()); }},
      {"frame fields",
       [](ManifestPayload& m) {
         // vault_kind is written before the items and updated_at after them, and both values get
         // longer, so the text changes size on both sides of entries that have not changed.
         m.updated_at = 1234567;
         m.vault_kind = VaultKind::SharedMember;
       }},
      {"last removed", [](ManifestPayload& m) { m.items.pop_back(); }},
      {"all removed", [](ManifestPayload& m) { m.items.clear(); }},
      {"added again", [](ManifestPayload& m) { m.items.push_back(text_cache_entry(9)); }},
  };
}

ManifestPayload text_cache_manifest() {
  ManifestPayload manifest;
  manifest.vault_id = *base::parse_uuid(vault_text);
  manifest.updated_at = 1;
  return manifest;
}

// A manifest serialised through the cache of its last text is exactly what
// serialising it afresh gives, whatever changed since.
TEST(ItemRecords, ManifestTextThroughTheCacheIsTheFreshText) {
  ManifestPayload manifest = text_cache_manifest();
  ManifestTextCache cache;
  for (const auto& [name, change] : text_cache_steps()) {
    change(manifest);
    const base::SecretString& cached = manifest.serialize_cached(cache);
    EXPECT_EQ(cached.view(), manifest.serialize().view()) << name;
  }
  cache.clear();
  EXPECT_EQ(manifest.serialize_cached(cache).view(), manifest.serialize().view()) << "after clear";
}

// Made a few bytes at a time, every prefix is the fresh text's, its size is
// known before any of it is made, and a maker dropped halfway leaves a cache
// that still gives the right text next time.
TEST(ItemRecords, ManifestTextMadeInStretchesIsTheFreshTextAtEveryPoint) {
  ManifestPayload manifest = text_cache_manifest();
  ManifestTextCache cache;
  // Stretches grow as 1, 4, 13, 40 and so on, one size per step. Once a stretch exceeds the text,
  // up_to is asked for 0 bytes alone and finish() makes the whole text.
  std::size_t stretch = 1;
  bool drop_one = false;
  for (const auto& [name, change] : text_cache_steps()) {
    change(manifest);
    const base::SecretString fresh = manifest.serialize();
    // Every other step, the cache was dropped halfway through before.
    drop_one = !drop_one;
    if (drop_one) {
      // The inner scope ends this maker before the next one starts on the same cache, with only
      // half of the text asked for.
      ManifestTextMaker dropped(manifest, cache);
      ASSERT_EQ(dropped.size(), fresh.size()) << name;
      (void)dropped.up_to(fresh.size() / 2);
    }
    ManifestTextMaker maker(manifest, cache);
    ASSERT_EQ(maker.size(), fresh.size()) << name;
    // up_to takes the total length wanted, not an increment, and gives everything made so far, so
    // earlier bytes are checked again each time. The loop stops short of the end, which is left to
    // finish().
    for (std::size_t end = 0; end < maker.size(); end += stretch) {
      const auto made = maker.up_to(end);
      ASSERT_EQ(as_text(made), fresh.view().substr(0, end)) << name << " at " << end;
    }
    EXPECT_EQ(maker.finish().view(), fresh.view()) << name;
    stretch = stretch * 3 + 1;
  }
}

std::string doc_text(std::string pubkey) {
  return R"({"schema_version":4,"vault_id":")" + vault_text + R"(","created_at":1,"updated_at":2,"signing_pubkey":)" +
         pubkey + "}";
}

TEST(ItemRecords, VaultDocSigningPublicKey) {
  auto absent = VaultDoc::deserialize(doc_text("null"));
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->signing_pubkey);
  EXPECT_FALSE(absent->display_name);
  EXPECT_FALSE(absent->wrapped_signing_seed);

  auto short_key = VaultDoc::deserialize(doc_text("[" + byte_list(31) + "]"));
  ASSERT_FALSE(short_key);
  EXPECT_EQ(short_key.error().message, "verifying key must be 32 bytes");

  // A y coordinate for which no x exists on the curve.
  std::array<std::uint8_t, 32> candidate{};
  bool found = false;
  // Small y values are tried in the first byte. When one is refused the loop ends before the body
  // runs again, so candidate keeps the failing value; below 200 the cast loses nothing.
  for (int y = 2; y < 200 && !found; ++y) {
    candidate[0] = static_cast<std::uint8_t>(y);
    found = !crypto_core::parse_verifying_key(candidate);
  }
  ASSERT_TRUE(found);
  // Thirty-one zeros follow the first byte, 32 numbers in all, so the length check passes and the
  // curve check is what fails.
  std::string not_a_point = "[" + std::to_string(candidate[0]);
  for (int i = 0; i < 31; ++i) not_a_point += ",0";
  not_a_point += "]";
  auto bad_point = VaultDoc::deserialize(doc_text(not_a_point));
  ASSERT_FALSE(bad_point);
  EXPECT_EQ(bad_point.error().message, "invalid ed25519 verifying key");

  auto key = crypto_core::generate_signing_seed();
  ASSERT_TRUE(key);
  VaultDoc doc;
  doc.vault_id = *base::parse_uuid(vault_text);
  doc.display_name = "Personal";
  doc.signing_pubkey = key->verifying_key();
  doc.wrapped_signing_seed = crypto_core::WrappedKey{{}, {1, 2, 3}};
  const std::string pretty = doc.serialize();
  EXPECT_EQ(nlohmann::ordered_json::parse(pretty).dump(2), pretty);
  auto back = VaultDoc::deserialize(pretty);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, doc);
}

}  // namespace item_records_test
