// The shared-vault files on this device: what each reader gives for a
// missing, unreadable or damaged file, and where the writers put theirs.
#include "safecore/api/shared_vault/local_files.hpp"

#include <gtest/gtest.h>

#include "safecore/tests/core_test_support.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace shared_vault_local_files_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;

// The marker test writes this same id in capitals and braces, so lookups have to compare the
// parsed value and not the text.
const base::Uuid shared_id = *base::parse_uuid("5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d");

// The identity readers tell a missing file (success, nothing in it) from a damaged one
// (Corrupted). The readers of the shared config, the member cache and the marker have no error to
// give: they return nothing.
TEST(SharedVaultLocalFiles, ReadersOfMissingAndDamagedFiles) {
  safecore::test::TempDir dir;
  const fs::path folder = dir.path();
  EXPECT_FALSE(api::read_identity_doc(folder).value());
  EXPECT_TRUE(api::read_identity_pins(folder).value().empty());
  EXPECT_FALSE(api::read_wrapped_identity(folder).value());
  EXPECT_FALSE(api::read_shared_config(folder, shared_id));
  EXPECT_FALSE(api::read_members_cache(folder, shared_id));
  EXPECT_FALSE(api::is_shared_vault(folder));

  // Valid JSON without the required fields is damage, not absence. Treating it as missing would
  // look like sharing never having been turned on.
  safecore::test::write_text(folder / "identity.json", "{\"schema_version\":1}");
  EXPECT_TRUE(api::read_identity_doc(folder).error().is<FfiError::Corrupted>());
  safecore::test::write_text(folder / "identity_pins.json", "[]");
  EXPECT_TRUE(api::read_identity_pins(folder).value().empty());
  // The pins file must be a list: "[]" is a valid file without pins, while an object is refused
  // instead of being read as no pins.
  safecore::test::write_text(folder / "identity_pins.json", "{}");
  EXPECT_TRUE(api::read_identity_pins(folder).error().is<FfiError::Corrupted>());
  safecore::test::write_text(folder / "identity.secret.enc", "{\"schema_version\":2}");
  EXPECT_TRUE(api::read_wrapped_identity(folder).error().is<FfiError::Corrupted>());
  fs::create_directories(api::shared_dir(folder, shared_id));
  // Unlike the identity files, a config that does not parse gives the same empty result as a
  // missing one.
  safecore::test::write_text(api::shared_dir(folder, shared_id) / "shared.config.json", "{");
  EXPECT_FALSE(api::read_shared_config(folder, shared_id));

  // An empty marker still marks a shared vault; it just names none.
  safecore::test::write_text(folder / "shared_vault.json", "");
  EXPECT_TRUE(api::is_shared_vault(folder));
  EXPECT_FALSE(api::read_marker(folder));
}

TEST(SharedVaultLocalFiles, TheCacheWriterMakesItsFoldersAndTheAnchor) {
  safecore::test::TempDir dir;
  sv::MemberList list;
  list.shared_vault_id = shared_id;
  list.members_version = 9;
  // Any 64 bytes will do, because the writer stores the signature as given; the file is later
  // compared with 64 bytes of value 7.
  crypto_core::Ed25519Signature signature{};
  signature.fill(7);
  ASSERT_TRUE(api::write_members_cache(dir.path(), list, signature));
  const fs::path folder = dir.path() / "shared_vaults" / "5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d";
  EXPECT_EQ(api::shared_dir(dir.path(), shared_id), folder);
  EXPECT_EQ(safecore::test::read_text(folder / "members.cache.json"), sv::pretty_text(list));
  EXPECT_EQ(safecore::test::read_text(folder / "members.cache.json.sig"), std::string(64, '\x07'));
  // Writing the cache also records the list's version, here 9, as the last one seen, which later
  // fetches use to refuse older lists.
  EXPECT_EQ(sync_core::read_last_seen_members_version(dir.path(), shared_id).value(), 9u);
  EXPECT_EQ(api::read_members_cache(dir.path(), shared_id), list);
  EXPECT_FALSE(api::parse_members_cache("{}"));
}

TEST(SharedVaultLocalFiles, ALocalCopyIsFoundByItsMarkerInAnyUuidForm) {
  safecore::test::TempDir dir;
  safecore::test::ScopedEnv env("ORBALEN_DATA_DIR", dir.path().c_str());
  const fs::path data = dir.path() / "orbalen";
  // Both folders get the same key slot file, so the marker is all that tells them apart.
  for (const char* name : {"v_00000000000000000000000000000001", "v_00000000000000000000000000000002"}) {
    fs::create_directories(data / name);
    safecore::test::write_text(data / name / "keyslot.json", "{}");
  }
  safecore::test::write_text(data / "v_00000000000000000000000000000002" / "shared_vault.json",
                             R"({"shared_vault_id":"{5B1F0C9E-2D4A-4E6B-8C7D-9E0F1A2B3C4D}","key_check":"k"})");
  EXPECT_EQ(api::find_vault_by_shared_id(shared_id), "v_00000000000000000000000000000002");
  const sv::Marker marker = *api::read_marker(data / "v_00000000000000000000000000000002");
  // Writing a marker that was read from the braced capital form puts the id down in plain lower
  // case, as the search below confirms.
  ASSERT_TRUE(api::write_marker(data / "v_00000000000000000000000000000001", marker));
  EXPECT_NE(safecore::test::read_text(data / "v_00000000000000000000000000000001" / "shared_vault.json")
                .find("\"5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4d\""),
            std::string::npos);
  // Both folders now name the same id, and the one with the lower number is given.
  EXPECT_EQ(api::find_vault_by_shared_id(shared_id), "v_00000000000000000000000000000001");
  // Differs from shared_id in the last digit only, so a near match must not count.
  EXPECT_FALSE(api::find_vault_by_shared_id(*base::parse_uuid("5b1f0c9e-2d4a-4e6b-8c7d-9e0f1a2b3c4e")));
}

}  // namespace shared_vault_local_files_test
