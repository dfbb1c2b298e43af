/*
 * Takes a password backup through its whole life: a password gives a key, the key seals a header
 * and parts, and the bundle with the same password gives the key back for opening them. The
 * fixture tests share two exports made once with one password, so a test copies a bundle or part
 * before it edits it. The failure tests then change the password, magic, KDF parameters, id or
 * sealed bytes and compare the exact error text. The last test needs no export and checks the byte
 * layout of the associated data.
 */
#include "crypto_core/backup.hpp"

#include <gtest/gtest.h>

#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace backup_test {

using test::decrypt_text;
using test::fast_cost;

// Copies the opened bytes into an ordinary vector, so they can be compared directly with the
// expected bytes.
std::vector<std::uint8_t> plain(const base::SecretBytes& b) { return {b.begin(), b.end()}; }

// Just the leading bytes are given. Written as text this id is
// a0010000-0000-0000-0000-000000000000, the form BindingTable tries in its place.
const RawId item_a{0xa0, 1};
const RawId item_b{0xb0, 2};

// One export made once: its key, bundle and two parts.
struct Export {
  BackupKey key;
  EncryptedBundle bundle;
  SealedBlob part_a;
  SealedBlob part_b;
};

// EXPECT is used because gtest's ASSERT macros work only in functions that return void. Header and
// parts are sealed with the same key, so they belong to one export.
Export make_export(std::string_view password) {
  auto key = new_backup_key(password, fast_cost);
  EXPECT_TRUE(key);
  auto bundle = seal_backup_header(*key, test::bytes_of(R"({"items":2})"));
  auto part_a = seal_backup_part(*key, item_a, test::bytes_of("item a"));
  auto part_b = seal_backup_part(*key, item_b, test::bytes_of("item b"));
  EXPECT_TRUE(bundle && part_a && part_b);
  return Export{std::move(*key), *bundle, *part_a, *part_b};
}

class Backup : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so keys are not derived again for each test.
  // Both exports use the same password on purpose: whatever differs between them comes from fresh
  // randomness.
  static void SetUpTestSuite() {
    first = new Export(make_export("export password"));
    second = new Export(make_export("export password"));
  }
  static void TearDownTestSuite() {
    delete first;
    delete second;
  }
  // gtest builds a new fixture object for each test, so shared state has to be static. Treat both
  // exports as read-only, since a change would leak into the tests that run later.
  static Export* first;
  static Export* second;
};
Export* Backup::first = nullptr;
Export* Backup::second = nullptr;

TEST_F(Backup, ExportThenImport) {
  EXPECT_EQ(first->bundle.magic, "ORBALEN_VAULT_BACKUP_V1");
  EXPECT_EQ(first->bundle.kdf, first->key.kdf);
  auto imported = backup_key_from_password("export password", first->bundle);
  ASSERT_TRUE(imported);
  // The password and the parameters carried in the bundle are enough to rebuild the same key.
  EXPECT_TRUE(imported->key == first->key.key);
  auto header = open_backup_header(imported->key, first->bundle);
  ASSERT_TRUE(header);
  EXPECT_EQ(plain(*header), test::bytes_of(R"({"items":2})"));
  // A part is opened with the whole BackupKey, while the header call takes the bare key and uses
  // the parameters in the bundle.
  auto a = open_backup_part(*imported, item_a, first->part_a);
  ASSERT_TRUE(a);
  EXPECT_EQ(plain(*a), test::bytes_of("item a"));
}

TEST_F(Backup, WrongPasswordShowsAtTheHeader) {
  auto imported = backup_key_from_password("wrong password", first->bundle);
  // Derivation cannot tell that a password is wrong. It succeeds with another key, and the
  // mismatch shows when the header fails authentication.
  ASSERT_TRUE(imported);
  EXPECT_CRYPTO_ERROR(open_backup_header(imported->key, first->bundle), decrypt_text);
  EXPECT_CRYPTO_ERROR(backup_key_from_password("", first->bundle), "invalid argument: password is empty");
  EXPECT_CRYPTO_ERROR(new_backup_key("", fast_cost), "invalid argument: password is empty");
}

TEST_F(Backup, MagicTable) {
  const std::string magic = "ORBALEN_VAULT_BACKUP_V1";
  // Near misses, so that a comparison by prefix or without regard to case would be caught: the row
  // with a trailing space begins with the full magic, and another differs in case alone.
  const std::string wrong[] = {"ORBALEN_VAULT_BACKUP_V2",
                               "ORBALEN_VAULT_BACKUP_",
                               "orbalen_vault_backup_v1",
                               "XRBALEN_VAULT_BACKUP_V1",
                               magic + " ",
                               ""};
  for (const auto& m : wrong) {
    EncryptedBundle bundle = first->bundle;
    bundle.magic = m;
    bundle.kdf.memory_kib = 4194305;  // the magic is refused before any parameter or password work
    EXPECT_CRYPTO_ERROR(backup_key_from_password("export password", bundle), "invalid argument: bundle magic mismatch")
        << m;
    // The right key is passed here, so the header call must check the magic itself and not rely on
    // the password step.
    EXPECT_CRYPTO_ERROR(open_backup_header(first->key.key, bundle), "invalid argument: bundle magic mismatch") << m;
  }
}

TEST_F(Backup, KdfTable) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this function pointer, so each row can carry its own
    // edit.
    void (*edit)(KdfParams&);
    const char* result;
  };
  // These must be refused before derivation starts: 1u << 30 KiB would be a request for 1 TiB of
  // memory.
  const Case cases[] = {
      {"memory below minimum", [](KdfParams& k) { k.memory_kib = 19455; },
       "invalid argument: kdf params below client minimum"},
      {"lanes above maximum", [](KdfParams& k) { k.parallelism = 1000000; },
       "invalid argument: kdf params above client maximum"},
      {"memory above maximum", [](KdfParams& k) { k.memory_kib = 1u << 30; },
       "invalid argument: kdf params above client maximum"},
      {"zero salt", [](KdfParams& k) { k.salt.fill(0); }, "invalid argument: kdf salt all-zero"},
  };
  for (const auto& c : cases) {
    EncryptedBundle bundle = first->bundle;
    c.edit(bundle.kdf);
    EXPECT_CRYPTO_ERROR(backup_key_from_password("export password", bundle), c.result) << c.what;
  }
  // A raised pass count derives another key, and the header no longer opens.
  EncryptedBundle raised = first->bundle;
  raised.kdf.time_cost += 1;
  auto key = backup_key_from_password("export password", raised);
  ASSERT_TRUE(key);
  EXPECT_CRYPTO_ERROR(open_backup_header(key->key, raised), decrypt_text);
  // Even the right key refuses a header whose parameters were edited.
  EXPECT_CRYPTO_ERROR(open_backup_header(first->key.key, raised), decrypt_text);
}

TEST_F(Backup, BindingTable) {
  const Export& e = *first;
  const RawId item_c{0xc0};
  // The references point into the two shared exports, which outlive the table, so no key is
  // copied.
  struct Case {
    const char* what;
    const BackupKey& key;
    RawId id;
    const SealedBlob& part;
  };
  // The last row has the right password, id and part. It fails because the second export's salt
  // gives another key.
  const Case cases[] = {
      {"part under another id", e.key, item_b, e.part_a},
      {"swapped ids (a)", e.key, item_a, e.part_b},
      {"unknown id", e.key, item_c, e.part_a},
      {"other export, same password", second->key, item_a, e.part_a},
  };
  for (const auto& c : cases) {
    EXPECT_CRYPTO_ERROR(open_backup_part(c.key, c.id, c.part), decrypt_text) << c.what;
  }
  // The id is bound as raw bytes: its text form is another id.
  const auto text_id = test::bytes_of("a0010000-0000-0000-0000-000000000000");
  // The text is 36 bytes long and is taken as an id like any other byte string, so it fails in
  // authentication and not as a bad argument.
  EXPECT_CRYPTO_ERROR(open_backup_part(e.key, text_id, e.part_a), decrypt_text);
  // A part is not a header and a header is not a part.
  EncryptedBundle part_as_header = e.bundle;
  part_as_header.blob = e.part_a;
  EXPECT_CRYPTO_ERROR(open_backup_header(e.key.key, part_as_header), decrypt_text);
  // An empty id adds no id bytes of its own, so the refusal must come from what separates a part
  // from a header.
  EXPECT_CRYPTO_ERROR(open_backup_part(e.key, {}, e.bundle.blob), decrypt_text);
  SealedBlob altered = e.part_a;
  altered.ciphertext.back() ^= 1;
  EXPECT_CRYPTO_ERROR(open_backup_part(e.key, item_a, altered), decrypt_text);
}

TEST_F(Backup, TwoExportsShareNothing) {
  // Password and contents are equal in both exports, so equal salts, nonces or ciphertexts would
  // mean that randomness was reused.
  EXPECT_NE(first->key.kdf.salt, second->key.kdf.salt);
  EXPECT_FALSE(first->key.key == second->key.key);
  EXPECT_NE(first->bundle.blob, second->bundle.blob);
  EXPECT_NE(first->part_a.nonce, second->part_a.nonce);
  EXPECT_NE(first->part_a.ciphertext, second->part_a.ciphertext);
}

TEST_F(Backup, EmptyPart) {
  auto sealed = seal_backup_part(first->key, item_a, {});
  ASSERT_TRUE(sealed);
  // Nothing is encrypted, so what remains is the 16-byte authentication tag.
  EXPECT_EQ(sealed->ciphertext.size(), 16u);
  auto opened = open_backup_part(first->key, item_a, *sealed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST(BackupAad, PrefixLayout) {
  KdfParams kdf;
  kdf.memory_kib = 131072;
  kdf.time_cost = 3;
  kdf.parallelism = 4;
  kdf.salt.fill(0x77);
  const auto prefix = backup_aad_prefix(kdf);
  EXPECT_EQ(std::string(prefix.begin(), prefix.begin() + 23), "ORBALEN_VAULT_BACKUP_V1");
  // After the 23 magic bytes come one byte 01 and three big-endian 32-bit numbers: 131072 is
  // 00020000, then 00000003 and 00000004. That makes 1 + 3 * 4 = 13 bytes and ends at offset 36.
  EXPECT_EQ(base::hex_encode(std::span(prefix).subspan(23, 13)), "01000200000000000300000004");
  // Offset 67 is the 32nd byte after those fields and still holds the salt's fill value.
  EXPECT_EQ(prefix[67], 0x77);
}

}  // namespace backup_test
}  // namespace crypto_core
