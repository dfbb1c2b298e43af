/*
 * Pins the manifest's JSON text, its reader, its sealed form in a folder store, the lineage a
 * publication writes, the device id file and the progress counters. The fixed ids and
 * sample_manifest feed the encoding tests, while manifest_text and item_text build input texts
 * that the reading table alters one detail at a time. Storage tests go through a real temporary
 * folder, so they can compare what a call returned with the bytes it left on disk. Expected texts
 * are spelled out in full because key order, spacing and nulls are part of what is checked.
 */
#include "sync_core/manifest/manifest.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/encoding.hpp"
#include "base/tests/temp_dir.hpp"
#include "sync_core/engine/progress.hpp"
#include "sync_core/local_folder_store.hpp"
#include "sync_core/manifest/device_id.hpp"

namespace manifest_test {

namespace fs = std::filesystem;
using sync_core::LocalFolderStore;
using sync_core::SyncError;
using sync_core::manifest::BlobHash;
using sync_core::manifest::ManifestStamp;
using sync_core::manifest::SyncManifest;
using sync_core::manifest::SyncManifestItem;

// The parse result is dereferenced unchecked, so pass only well-formed literals. The constants
// below call this during static initialisation, before any test could report a failure.
base::Uuid uuid(std::string_view text) { return *base::parse_uuid(text); }

const base::Uuid vault = uuid("6f1c2b7e-0d3a-4c5e-9f10-2a3b4c5d6e7f");
const base::Uuid device_a = uuid("00000000-0000-4000-8000-00000000000a");
const base::Uuid device_b = uuid("00000000-0000-4000-8000-00000000000b");
const base::Uuid item_1 = uuid("01890a5d-ac96-774b-bcce-b302099a8057");

// Views the characters as bytes without copying them; the view only has to last for the call, so a
// temporary string is fine as an argument.
BlobHash hash_of(std::string_view text) {
  return sync_core::manifest::hash_blob({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Binary mode keeps line endings as they are on disk, which the byte comparisons need. A file that
// cannot be opened reads as an empty string rather than failing here.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Seals by prefixing a marker, so a test sees that the store holds sealed bytes.
class MarkingSealer final : public sync_core::SyncSealer {
 public:
  // Output is the marker followed by the unchanged plain bytes, so an empty input still seals to
  // the seven bytes of "sealed:".
  sync_core::SyncResult<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) const override {
    std::vector<std::uint8_t> out(marker.begin(), marker.end());
    out.insert(out.end(), plain.begin(), plain.end());
    return out;
  }
  sync_core::SyncResult<base::SecretBytes> open(std::span<const std::uint8_t> sealed) const override {
    // The length is tested first because std::equal walks the whole marker and would read past the
    // end of a shorter input. Failure sets manifest_unopened, so a caller can recognise it without
    // reading the message.
    if (sealed.size() < marker.size() || !std::equal(marker.begin(), marker.end(), sealed.begin()))
      return std::unexpected(SyncError::Unavailable{
          .text = "manifest decrypt: not sealed", .lasting = false, .unreachable = false, .manifest_unopened = true});
    base::SecretBytes plain;
    // Skips exactly the marker, so open undoes seal byte for byte. The cast gives the iterator its
    // signed offset type.
    plain.assign(sealed.begin() + static_cast<std::ptrdiff_t>(marker.size()), sealed.end());
    return plain;
  }
  static constexpr std::string_view marker = "sealed:";
};

// Covers both forms of the optional times: the first item has neither, the second has been deleted
// and purged and carries a negative updated_at. last_sweep_at is left unset so that its null is
// encoded too. Several tests spell out these values, so a change here must be carried into them.
SyncManifest sample_manifest() {
  SyncManifest m = sync_core::manifest::new_manifest(vault, device_a, 1700000000123);
  m.manifest_version = 7;
  // The entry is filled by position: id, version, hash, updated_at, deleted_at, last_modifier,
  // purged_at. Three of these are times, so a swapped pair could still compile.
  m.items.push_back({item_1, 3, hash_of("item one"), 1700000000100, std::nullopt, device_b, std::nullopt});
  m.items.push_back(
      {uuid("01890a5d-ac96-774b-bcce-b302099a8058"), 1, hash_of(""), -5, 1700000000050, device_a, 1700000000060});
  m.lineage.push_back({6, device_b, 1690000000000});
  return m;
}

// Computed with the function under test, so it shows only that the encoder writes the hash it was
// given. The literal below is what ties the hash function itself to a known result.
const std::string sample_hash_one = base::hex_encode(hash_of("item one").bytes);
const std::string empty_hash = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

TEST(SyncManifest, HashBlobIsUnkeyedBlake3) { EXPECT_EQ(base::hex_encode(hash_of("").bytes), empty_hash); }

// Compares the whole string, so a reordered key, an added space or an omitted null fails. Absent
// times are expected as null instead of being left out.
TEST(SyncManifest, CompactFormByteForByte) {
  const std::string expected =
      R"({"schema_version":1,"vault_id":"6f1c2b7e-0d3a-4c5e-9f10-2a3b4c5d6e7f",)"
      R"("last_writer":"00000000-0000-4000-8000-00000000000a","manifest_version":7,"updated_at":1700000000123,)"
      R"("items":[{"id":"01890a5d-ac96-774b-bcce-b302099a8057","version":3,"blob_hash":")" +
      sample_hash_one +
      R"(","updated_at":1700000000100,"deleted_at":null,"last_modifier":"00000000-0000-4000-8000-00000000000b",)"
      R"("purged_at":null},{"id":"01890a5d-ac96-774b-bcce-b302099a8058","version":1,"blob_hash":")" +
      empty_hash +
      R"(","updated_at":-5,"deleted_at":1700000000050,"last_modifier":"00000000-0000-4000-8000-00000000000a",)"
      R"("purged_at":1700000000060}],"last_sweep_at":null,)"
      R"("lineage":[{"version":6,"writer":"00000000-0000-4000-8000-00000000000b","at":1690000000000}]})";
  EXPECT_EQ(sync_core::manifest::encode_manifest_compact(sample_manifest()), expected);
}

// The local copy is indented by two spaces, writes an empty lineage as [] and ends without a
// newline. Decoding the same text must give back an equal manifest.
TEST(SyncManifest, BaseIsWrittenPrettyAndReadBack) {
  base::testing::TempDir dir;
  SyncManifest m = sync_core::manifest::new_manifest(vault, device_a, 5);
  m.items.push_back({item_1, 1, hash_of(""), 4, std::nullopt, device_b, std::nullopt});
  // Nothing here creates the "vault" folder first, so the write has to make it.
  ASSERT_TRUE(sync_core::manifest::write_local_manifest(dir / "vault", m).has_value());
  const std::string expected =
      "{\n"
      "  \"schema_version\": 1,\n"
      "  \"vault_id\": \"6f1c2b7e-0d3a-4c5e-9f10-2a3b4c5d6e7f\",\n"
      "  \"last_writer\": \"00000000-0000-4000-8000-00000000000a\",\n"
      "  \"manifest_version\": 0,\n"
      "  \"updated_at\": 5,\n"
      "  \"items\": [\n"
      "    {\n"
      "      \"id\": \"01890a5d-ac96-774b-bcce-b302099a8057\",\n"
      "      \"version\": 1,\n"
      "      \"blob_hash\": \"" +
      empty_hash +
      "\",\n"
      "      \"updated_at\": 4,\n"
      "      \"deleted_at\": null,\n"
      "      \"last_modifier\": \"00000000-0000-4000-8000-00000000000b\",\n"
      "      \"purged_at\": null\n"
      "    }\n"
      "  ],\n"
      "  \"last_sweep_at\": null,\n"
      "  \"lineage\": []\n"
      "}";
  const std::string written = read_text(dir / "vault" / "sync.manifest.local.json");
  EXPECT_EQ(written, expected);
  EXPECT_EQ(*sync_core::manifest::decode_sync_manifest(written), m);
}

// Parses with a separate JSON library. A mistake made alike by this code's encoder and decoder
// would pass a round trip but fails here, in both the compact and the pretty form.
TEST(SyncManifest, IndependentReaderSeesTheSameValues) {
  const SyncManifest m = sample_manifest();
  for (const std::string& text :
       {sync_core::manifest::encode_manifest_compact(m), sync_core::manifest::encode_manifest_pretty(m)}) {
    const auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["schema_version"], 1);
    EXPECT_EQ(j["vault_id"], vault.to_string());
    EXPECT_EQ(j["manifest_version"], 7);
    EXPECT_TRUE(j["last_sweep_at"].is_null());
    ASSERT_EQ(j["items"].size(), 2u);
    EXPECT_EQ(j["items"][0]["blob_hash"], sample_hash_one);
    EXPECT_TRUE(j["items"][0]["deleted_at"].is_null());
    // A negative time must survive as a signed number and not wrap to a large unsigned one.
    EXPECT_EQ(j["items"][1]["updated_at"], -5);
    EXPECT_EQ(j["items"][1]["purged_at"], 1700000000060);
    EXPECT_EQ(j["lineage"][0]["writer"], device_b.to_string());
    EXPECT_EQ(j["lineage"][0]["at"], 1690000000000);
  }
}

// One manifest text with the item entry given, and the top-level keys after "items".
std::string manifest_text(std::string_view item, std::string_view tail = "", std::string_view schema = "1") {
  // Doubled braces are fmt's escape for literal ones. The tail follows the items array directly,
  // so a tail that adds a key must start with its own comma.
  return fmt::format(
      R"({{"schema_version":{},"vault_id":"{}","last_writer":"{}","manifest_version":3,"updated_at":9,"items":[{}]{}}})",
      schema, vault.to_string(), device_a.to_string(), item, tail);
}
std::string item_text(std::string_view hash, std::string_view extra = R"(,"last_modifier":"{B}")") {
  std::string text =
      fmt::format(R"({{"id":"{}","version":2,"blob_hash":"{}","updated_at":8{}}})", item_1.to_string(), hash, extra);
  // The extra text is an argument and not part of the format string, so fmt leaves its {B} alone
  // and it is filled in here. An extra without {B} is kept as given; an empty one yields an item
  // with no last_modifier.
  const auto at = text.find("{B}");
  if (at != std::string::npos) text.replace(at, 3, device_b.to_string());
  return text;
}

// Changes the first occurrence only. The searched text must be present: otherwise find returns
// npos and replace throws std::out_of_range.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

struct ReadCase {
  std::string name;
  std::string text;
  std::optional<std::string> error;  // a part of the reader's message; none: it reads
  // The default does nothing, so a case with neither error nor check, such as the unknown key,
  // asserts just that the text is read.
  std::function<void(const SyncManifest&)> check = [](const SyncManifest&) {};
};

TEST(SyncManifest, ReadingEdgeCases) {
  const std::string good = item_text(empty_hash);
  // Each text differs from a readable one in a single detail. A missing lineage reads as empty but
  // an explicit null is refused; 4294967296 is 2^32, one more than an unsigned 32-bit version can
  // hold; and the duplicate case adds a second updated_at to the one manifest_text already writes.
  // Ids are read more leniently than hashes: braces, a urn prefix, upper case and missing hyphens
  // are all accepted.
  const std::vector<ReadCase> cases = {
      {"no sweep time and no lineage", manifest_text(good), std::nullopt,
       [](const SyncManifest& m) {
         EXPECT_FALSE(m.last_sweep_at.has_value());
         EXPECT_TRUE(m.lineage.empty());
         EXPECT_FALSE(m.items[0].deleted_at.has_value());
         EXPECT_FALSE(m.items[0].purged_at.has_value());
       }},
      {"lineage null", manifest_text(good, R"(,"lineage":null)"), "invalid type: null"},
      {"sweep time given", manifest_text(good, R"(,"last_sweep_at":77)"), std::nullopt,
       [](const SyncManifest& m) { EXPECT_EQ(m.last_sweep_at, 77); }},
      {"no last_modifier", manifest_text(item_text(empty_hash, "")), "missing field `last_modifier`"},
      {"hash of 63", manifest_text(item_text(empty_hash.substr(1))), "blob hash hex must be 64 chars"},
      {"hash of 65", manifest_text(item_text(empty_hash + "0")), "blob hash hex must be 64 chars"},
      {"hash with a non-hex pair", manifest_text(item_text("zz" + empty_hash.substr(2))), "not hexadecimal"},
      {"upper-case hash", manifest_text(item_text("AF1349B9F5F9A1A6A0404DEA36DCC9499BCB25C9ADC112B7CC9A93CAE41F3262")),
       std::nullopt,
       [](const SyncManifest& m) {
         // Upper-case digits are accepted on reading but written back in lower case, so one hash
         // has one spelling in the output.
         EXPECT_NE(sync_core::manifest::encode_manifest_compact(m).find(empty_hash), std::string::npos);
       }},
      {"duplicate key", manifest_text(good, R"(,"updated_at":10)"), "duplicate field `updated_at`"},
      {"trailing text", manifest_text(good) + " x", "trailing"},
      {"unknown key", manifest_text(good, R"(,"extra":[1,{"a":2}])"), std::nullopt},
      {"version beyond 32 bits", manifest_text(replaced(good, "\"version\":2", "\"version\":4294967296")), "u32"},
      {"braced vault id", replaced(manifest_text(good), vault.to_string(), "{" + vault.to_string() + "}"), std::nullopt,
       [](const SyncManifest& m) { EXPECT_EQ(m.vault_id, vault); }},
      {"urn item id", manifest_text(replaced(good, item_1.to_string(), "urn:uuid:" + item_1.to_string())), std::nullopt,
       [](const SyncManifest& m) { EXPECT_EQ(m.items[0].id, item_1); }},
      {"upper-case digits-only writer",
       replaced(manifest_text(good), device_a.to_string(), "0000000000004000800000000000000A"), std::nullopt,
       [](const SyncManifest& m) { EXPECT_EQ(m.last_writer, device_a); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = sync_core::manifest::decode_sync_manifest(c.text);
    if (c.error) {
      // The ASSERT checks leave the whole test, so cases after a failing one do not run. They are
      // needed because the lines after them use the error or the value.
      ASSERT_FALSE(m.has_value());
      ASSERT_TRUE(m.error().is<SyncError::Serialization>());
      EXPECT_NE(m.error().display().find(*c.error), std::string::npos) << m.error().display();
      continue;
    }
    ASSERT_TRUE(m.has_value()) << m.error().display();
    c.check(*m);
  }
}

TEST(SyncManifest, FetchJudgesTheSchemaAndReportsAbsence) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  const MarkingSealer sealer;
  // A store without a manifest is a success holding an empty optional, not an error. That lets a
  // caller tell a first publication from a failed read.
  auto none = sync_core::manifest::fetch_remote_manifest(store, sealer, vault);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // Schemas 0 and 1 are read and 2 is refused. Each turn writes over the manifest left by the
  // previous one, so the fetch must see the new file.
  for (const auto& [schema, accepted] : std::vector<std::pair<std::uint16_t, bool>>{{0, true}, {1, true}, {2, false}}) {
    SCOPED_TRACE(schema);
    SyncManifest m = sample_manifest();
    m.schema_version = schema;
    ASSERT_TRUE(sync_core::manifest::encode_remote_manifest(store, sealer, vault, m).has_value());
    // Reads the file directly, bypassing the store and sealer, to see the bytes as they lie in the
    // folder.
    const auto stored = read_text(dir.path() / vault.to_string() / "sync.manifest.enc");
    EXPECT_TRUE(stored.starts_with(MarkingSealer::marker));
    auto fetched = sync_core::manifest::fetch_remote_manifest(store, sealer, vault);
    if (accepted) {
      ASSERT_TRUE(fetched.has_value());
      // The first dereference opens the result, the second the optional inside it. The equality
      // also shows that schema 0 comes back as 0 and is not raised to 1.
      EXPECT_EQ(**fetched, m);
    } else {
      ASSERT_FALSE(fetched.has_value());
      EXPECT_EQ(fetched.error().display(), "unsupported sync manifest schema: 2");
    }
  }
}

// Publishing raises the version by one and records the replaced manifest in the lineage.
TEST(SyncManifest, LineageRules) {
  base::testing::TestClock clock;
  const std::int64_t now = clock.unix_ms();
  const auto publication = sync_core::manifest::Publication{device_a};

  // A new manifest has version 0, which stands for never published, so it leaves no stamp: the
  // result is version 1 with an empty lineage.
  SyncManifest never = sync_core::manifest::new_manifest(vault, device_b, 1);
  auto first = sync_core::manifest::next_published_manifest(never, {}, publication, clock);
  EXPECT_EQ(first.manifest_version, 1u);
  EXPECT_TRUE(first.lineage.empty());
  EXPECT_EQ(first.last_writer, device_a);
  EXPECT_EQ(first.updated_at, now);

  SyncManifest seven = sync_core::manifest::new_manifest(vault, device_b, 1234);
  seven.manifest_version = 7;
  seven.last_sweep_at = 99;
  auto eight = sync_core::manifest::next_published_manifest(seven, {}, publication, clock);
  EXPECT_EQ(eight.manifest_version, 8u);
  // The stamp is taken from the replaced manifest: its version 7, its writer device_b and its
  // updated_at 1234. The publishing device appears only as last_writer.
  EXPECT_EQ(eight.lineage, (std::vector<ManifestStamp>{{7, device_b, 1234}}));
  EXPECT_EQ(eight.last_sweep_at, 99);

  SyncManifest full = seven;
  full.manifest_version = 100;
  // Adds versions 36 to 99, which are 64 stamps. Publishing over version 100 would make 65, so the
  // oldest goes and 37 to 100 remain.
  for (std::uint64_t v = 36; v < 100; ++v) full.lineage.push_back({v, device_b, static_cast<std::int64_t>(v)});
  auto next = sync_core::manifest::next_published_manifest(full, {}, publication, clock);
  ASSERT_EQ(next.lineage.size(), 64u);
  EXPECT_EQ(next.lineage.front().version, 37u);
  EXPECT_EQ(next.lineage.back().version, 100u);
}

// The remote is at version 3 although this device's base had reached 9, so the next version is one
// above the larger, 10, not 4. The two lineages are merged in version order without repeats:
// version 2 is in both, and version 3 comes from the base's list as well as from the replaced
// remote, yet each appears once.
TEST(SyncManifest, RegressedRemoteJoinsTheBaseLineageAndVersion) {
  base::testing::TestClock clock;
  SyncManifest remote = sync_core::manifest::new_manifest(vault, device_b, 50);
  remote.manifest_version = 3;
  remote.lineage = {{1, device_b, 10}, {2, device_b, 20}};
  SyncManifest base = remote;
  base.manifest_version = 9;
  base.lineage = {{2, device_b, 20}, {8, device_a, 80}, {3, device_b, 50}};
  auto next = sync_core::manifest::next_published_manifest(remote, {}, {device_a, &base}, clock);
  EXPECT_EQ(next.manifest_version, 10u);
  EXPECT_EQ(next.lineage,
            (std::vector<ManifestStamp>{{1, device_b, 10}, {2, device_b, 20}, {3, device_b, 50}, {8, device_a, 80}}));
}

TEST(SyncDeviceId, CreatedOnceThenRead) {
  base::testing::TempDir dir;
  const fs::path path = dir / "vault" / "device_id";
  auto created = sync_core::manifest::load_or_create_device_id(path);
  ASSERT_TRUE(created.has_value()) << created.error().display();
  EXPECT_EQ(created->version(), 4);
  // The file holds the id's text alone, with no newline after it. The second call must return that
  // same id, since a fresh one would make the device look like another writer.
  EXPECT_EQ(read_text(path), created->to_string());
  EXPECT_EQ(*sync_core::manifest::load_or_create_device_id(path), *created);
}

TEST(SyncDeviceId, ReadingEdgeCases) {
  // Surrounding white space is ignored, including the no-break and ideographic spaces written here
  // as UTF-8 bytes. An id with only some of its hyphens is refused.
  const std::vector<std::pair<std::string, std::optional<base::Uuid>>> cases = {
      {device_b.to_string() + "\n", device_b},
      {"  " + device_b.to_string() + "\r\n\t", device_b},
      {"\xC2\xA0" + device_b.to_string() + "\xE3\x80\x80", device_b},
      {"00000000000040008000-00000000000b", std::nullopt},
      {"", std::nullopt},
      {"not a uuid", std::nullopt},
  };
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(content);
    base::testing::TempDir dir;
    // The stream is a temporary, destroyed at the end of this statement, so the content is flushed
    // and closed before the id is loaded.
    std::ofstream(dir / "device_id", std::ios::binary) << content;
    auto id = sync_core::manifest::load_or_create_device_id(dir / "device_id");
    if (expected) {
      ASSERT_TRUE(id.has_value()) << id.error().display();
      EXPECT_EQ(*id, *expected);
    } else {
      ASSERT_FALSE(id.has_value());
      EXPECT_TRUE(id.error().is<SyncError::InvalidInput>());
      // An unreadable id is reported and the file stays as it was. An empty file counts as
      // unreadable too, not as a missing one to be filled.
      EXPECT_EQ(read_text(dir / "device_id"), content);
    }
  }
}

// The counters are shared by the whole process. Four threads take ten steps each, so a lost update
// would leave fewer than 40; the joins must come before the snapshot, and the reset brings both
// numbers back to zero.
TEST(SyncProgress, CountersFollowThePhase) {
  sync_core::engine::progress_start(40);
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([] {
      for (int k = 0; k < 10; ++k) sync_core::engine::progress_step();
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(sync_core::engine::progress_snapshot(), (sync_core::engine::ProgressSnapshot{40, 40}));
  sync_core::engine::progress_reset();
  EXPECT_EQ(sync_core::engine::progress_snapshot(), (sync_core::engine::ProgressSnapshot{0, 0}));
}

}  // namespace manifest_test
