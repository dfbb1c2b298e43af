// The backup entry points: the active vault's export and import, their
// refusals, and an earlier file surviving a failed export.
#include "safecore/backup/encrypted_backup.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/items/attachments.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/vaults/meta.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace encrypted_backup_test {

namespace fs = std::filesystem;
constexpr std::string_view password = "backup pass";
// The lowest cost a client may use keeps the tests quick. Only export takes a cost; import is
// given just the file and the password.
constexpr crypto_core::KdfCost fast = crypto_core::client_minimum_kdf_cost;
const std::string other_vault = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";

// Holds two open vaults and one backup path. Export and import work on the active vault and are
// not told which one, so a test calls make_active between them; "default" is active at the start.
class EncryptedBackup : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    open_vault(other_vault);
    // Only a path: no file is there until an export has succeeded.
    file = (dir / "backup.json").string();
  }

  CoreResult<dto::BackupStatsDto> export_backup(std::string_view with = password) {
    return backup::export_encrypted_backup(state, file, with, fast);
  }
  CoreResult<dto::BackupStatsDto> import_backup(std::string_view with = password) {
    return backup::import_encrypted_backup(state, file, with);
  }
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
  // test that called it.
  void make_active(const std::string& vault_id) { ASSERT_TRUE(state.set_active_vault_id(vault_id)); }

  // Goes through the named vault's own handle, so a test can look at either vault whichever is
  // active. It throws on failure because ASSERT macros cannot be used in a function that returns a
  // value.
  std::vector<std::string> titles(const std::string& vault_id) {
    auto& h = handle(vault_id);
    auto listed = h.manager.listing().list_items(h.keys, {});
    if (!listed) throw std::runtime_error("list_items failed");
    std::vector<std::string> out;
    for (const auto& entry : *listed) out.emplace_back(entry.title.view());
    std::sort(out.begin(), out.end());
    return out;
  }

  // An attachment whose contents are on this device.
  std::string attach(const std::string& item_id) {
    const base::SecretBytes bytes{'p', 'd', 'f'};
    return value_of(items::add_attachment(state, item_id, "scan.pdf", "application/pdf", bytes, std::nullopt)).id;
  }

  std::string file;
};

// Fields not set here keep their defaults, so comparing with the result also checks already_here
// and vault_name. Tests that expect something else there set it afterwards.
dto::BackupStatsDto stats(std::uint32_t items, std::uint32_t attachments, std::uint32_t failed) {
  dto::BackupStatsDto s;
  s.items = items;
  s.attachments = attachments;
  s.attachments_failed = failed;
  return s;
}

TEST_F(EncryptedBackup, TheActiveVaultExportsAndImportsIntoAnother) {
  attach(create(input_of("Mail", login_at("https://mail.example"))));
  create(input_of("Diary", note_body()));
  // Two items, one attachment belonging to "Mail", and none left out.
  EXPECT_EQ(value_of(export_backup()), stats(2, 1, 0));
  // The target must be empty before the import, or the titles found afterwards would prove
  // nothing.
  EXPECT_TRUE(titles(other_vault).empty());

  make_active(other_vault);
  EXPECT_EQ(value_of(import_backup()), stats(2, 1, 0));
  EXPECT_EQ(titles(other_vault), (std::vector<std::string>{"Diary", "Mail"}));
  EXPECT_EQ(titles("default"), (std::vector<std::string>{"Diary", "Mail"}));

  // Importing again finds every item there at the same version and adds none.
  auto again = stats(0, 0, 0);
  again.already_here = 2;
  EXPECT_EQ(value_of(import_backup()), again);
  EXPECT_EQ(titles(other_vault).size(), 2u);
}

// Two named vaults, each exported and restored into an empty vault (as
// after the data folder was lost): the items come back with their ids,
// versions and times, a second restore adds nothing, and the results name
// the vault the backup holds.
TEST_F(EncryptedBackup, ARestoreGivesBackTheVaultThatWasBackedUpAndASecondOneAddsNothing) {
  const std::string fresh = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60799";
  open_vault(fresh);
  // The names written here must come back as vault_name in the results of both export and import.
  ASSERT_TRUE(vaults::write_vault_meta(folder("default"), {"default", "My Vault", 1}));
  ASSERT_TRUE(vaults::write_vault_meta(folder(other_vault), {other_vault, "Work", 2}));
  const std::string mail = create(input_of("Mail", login_at("https://mail.example")));
  attach(mail);
  // Moves the clock so that the update falls an hour after the creation; with equal times, a
  // restore that mixed up created_at and updated_at would go unnoticed.
  clock.advance(std::chrono::hours(1));
  value_of(items::update_item(state, mail, version(mail), input_of("Mail", login_at("https://mail.example/inbox")),
                              std::nullopt));
  create(input_of("Diary", note_body()));
  create(input_of("Payroll", note_body()), other_vault);

  struct Expected {
    std::string vault_id;
    std::string name;
    std::uint32_t items;
    std::uint32_t attachments;
  };
  // Both backups are restored into the same fresh vault, one after the other, so it ends with 2 +
  // 1 = 3 items.
  for (const Expected& source : {Expected{"default", "My Vault", 2, 1}, Expected{other_vault, "Work", 1, 0}}) {
    SCOPED_TRACE(source.name);
    make_active(source.vault_id);
    auto exported = stats(source.items, source.attachments, 0);
    exported.vault_name = source.name;
    EXPECT_EQ(value_of(export_backup()), exported);

    // Another hour passes before the restore, so an import that stamped items with the current
    // time would fail the comparisons below.
    clock.advance(std::chrono::hours(1));
    make_active(fresh);
    EXPECT_EQ(value_of(import_backup()), exported);
    auto& from = handle(source.vault_id);
    auto& to = handle(fresh);
    for (const auto& entry : *from.manager.listing().list_items(from.keys, {})) {
      auto restored = to.manager.listing().list_items(to.keys, {});
      ASSERT_TRUE(restored);
      // Matched by id, since a restore under new ids would still show the same titles.
      auto found = std::ranges::find_if(*restored, [&](const auto& e) { return e.id == entry.id; });
      // Has to be an ASSERT: the lines below dereference found, which is not allowed at the end of
      // the list.
      ASSERT_NE(found, restored->end()) << entry.title.view();
      EXPECT_EQ(found->version, entry.version);
      EXPECT_EQ(found->created_at, entry.created_at);
      EXPECT_EQ(found->updated_at, entry.updated_at);
    }

    // Only items in the backup are counted. In the second pass fresh already holds three, yet
    // "Work" gives 0 new and 1 already here.
    auto second = stats(0, 0, 0);
    second.already_here = source.items;
    second.vault_name = source.name;
    EXPECT_EQ(value_of(import_backup()), second);
  }
  EXPECT_EQ(titles(fresh), (std::vector<std::string>{"Diary", "Mail", "Payroll"}));
  // The backup holds no earlier versions: the restored item has none.
  EXPECT_TRUE(value_of(items::list_item_history(state, mail, fresh)).empty());
  // The source does have history, from the update above, so the empty list in the restored vault
  // means something.
  EXPECT_FALSE(value_of(items::list_item_history(state, mail, std::string("default"))).empty());
}

TEST_F(EncryptedBackup, AttachmentsNotOnThisDeviceAreCountedAsLeftOut) {
  const std::string item = create(input_of("Mail", login_at("https://mail.example")));
  const std::string attachment = attach(item);
  // Deletes only the file with the contents; the item stays in the vault and still lists the
  // attachment, which is what makes it count as left out.
  fs::remove(vault_core::attachment_blob_path(folder(), *base::parse_uuid(attachment)));
  EXPECT_EQ(value_of(export_backup()), stats(1, 0, 1));
  make_active(other_vault);
  // The import reports the same left-out attachment as the export did, with the item itself
  // restored.
  EXPECT_EQ(value_of(import_backup()), stats(1, 0, 1));
}

TEST_F(EncryptedBackup, APasswordOfSpacesIsTakenAsItIs) {
  create(input_of("Diary", note_body()));
  EXPECT_EQ(value_of(export_backup("   ")), stats(1, 0, 0));
  make_active(other_vault);
  // Two blanks against the three used for the export: if either side trimmed its password, both
  // would be empty and this error would not appear.
  EXPECT_EQ(error_of(import_backup("  ")), FfiError(FfiError::InvalidCredentials{}));
  // A wrong password must leave the target untouched, which also lets the next import count its
  // item as new.
  EXPECT_TRUE(titles(other_vault).empty());
  EXPECT_EQ(value_of(import_backup("   ")), stats(1, 0, 0));
}

TEST_F(EncryptedBackup, AnEmptyPasswordIsRefusedBeforeTheVaultIsLookedAt) {
  // With the vault locked, both refusals could apply to an empty password. Getting InvalidInput
  // shows which check comes first, and the calls with a proper password then reach NotUnlocked.
  lock_vault("default");
  EXPECT_EQ(error_of(export_backup("")), FfiError(FfiError::InvalidInput{"export password is empty"}));
  EXPECT_EQ(error_of(import_backup("")), FfiError(FfiError::InvalidInput{"import password is empty"}));
  EXPECT_EQ(error_of(export_backup()), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(import_backup()), FfiError(FfiError::NotUnlocked{}));
  // None of the refused exports may leave a file behind.
  EXPECT_FALSE(fs::exists(file));
}

// These functions take no state argument, so they do not see the vaults the fixture opened in its
// own state; that is why a proper password still gives NotUnlocked.
TEST_F(EncryptedBackup, TheApiEndsRefuseAnEmptyPasswordThenALockedCore) {
  EXPECT_EQ(api::vault::export_encrypted_backup(file, base::SecretString("")),
            std::unexpected(FfiError(FfiError::InvalidInput{"export password is empty"})));
  EXPECT_EQ(api::vault::import_encrypted_backup(file, base::SecretString("")),
            std::unexpected(FfiError(FfiError::InvalidInput{"import password is empty"})));
  EXPECT_EQ(api::vault::export_encrypted_backup(file, base::SecretString(password)),
            std::unexpected(FfiError(FfiError::NotUnlocked{})));
  EXPECT_EQ(api::vault::import_encrypted_backup(file, base::SecretString(password)),
            std::unexpected(FfiError(FfiError::NotUnlocked{})));
}

TEST_F(EncryptedBackup, AFailedExportLeavesTheEarlierFileAsItWas) {
  create(input_of("Diary", note_body()));
  ASSERT_TRUE(export_backup());
  // Taken while the vault is still intact, as the text to compare with after each failed export.
  const std::string earlier = read_text(file);
  // The vault now has two items and one of them is unreadable, hence "1 of 2" in the message. The
  // export has to fail as a whole and not write the one good item.
  damage_item_file(create(input_of("Broken", note_body())));

  for (bool chinese : {false, true}) {
    // The language is switched on the same state between the two exports, so the message must be
    // put together at the time of the failure.
    state.reply_language().set_chinese(chinese);
    const FfiError error = error_of(export_backup());
    const auto* corrupted = std::get_if<FfiError::Corrupted>(&error.value());
    ASSERT_NE(corrupted, nullptr) << error.display();
    // The vault layer's message, in the core's language.
    EXPECT_TRUE(corrupted->text.starts_with(chinese ? "1/2 个条目无法解密" : "1 of 2 items couldn't be decrypted"))
        << corrupted->text;
    EXPECT_EQ(read_text(file), earlier);
  }
  // Gathers leftovers of the failed exports beside the target. The backup itself is not caught,
  // because "backup.json" lacks the leading dot.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with(".backup.json")) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty());
}

// The vaults are open and the password is not empty, so the missing file is the only thing left to
// refuse.
TEST_F(EncryptedBackup, ImportingAMissingFileIsNotFound) {
  EXPECT_EQ(error_of(import_backup()), FfiError(FfiError::NotFound{}));
}

}  // namespace encrypted_backup_test
}  // namespace safecore::test
