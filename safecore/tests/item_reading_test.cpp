// Reading whole items: detail, batches (their reuse digests and their parts),
// history and conflict copies.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <thread>
#include <vector>

#include "safecore/items/body_dto.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace item_reading_test {

// Every test starts from a freshly built standard vault whose items are found by title through
// ids; at() throws on a title the vault does not have.
class ItemReading : public ItemVaults {
 protected:
  void SetUp() override { build_standard_vault(); }
};

// Takes unsigned char because toupper is undefined for the negative values a plain char can have.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

TEST_F(ItemReading, TheDetailCarriesBodyFieldsFlagsAndCustomFieldsInStoredOrder) {
  const auto detail = value_of(items::get_item(state, ids.at("GitHub"), std::nullopt));
  EXPECT_EQ(detail.summary.title, "GitHub");
  // The third version, so two earlier ones exist; the history tests below rely on the same item.
  EXPECT_EQ(detail.summary.version, 3u);
  const auto* login = detail.body.get_if<dto::ItemBodyDto::Login>();
  // Must stop the test here, as the pointer is used on the next lines.
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->username, "user");
  EXPECT_EQ(login->password, base::SecretString("pw"));  // secrets are sent in clear
  ASSERT_EQ(login->urls.size(), 1u);
  EXPECT_EQ(login->urls[0].url, "https://github.com/login");
  ASSERT_EQ(detail.custom_fields.size(), 2u);
  EXPECT_EQ(detail.custom_fields[0].label, "gist");
  EXPECT_EQ(detail.custom_fields[0].field_type, "url");
  EXPECT_EQ(detail.custom_fields[1].field_type, "concealed");
  EXPECT_EQ(detail.custom_fields[1].value, base::SecretString("s3cret-recovery"));
  EXPECT_FALSE(detail.reminder);
  // Compared with a default record, so every security setting has to be at its default.
  EXPECT_EQ(detail.security, dto::SecurityDto{});
  // The same item read again lists the fields in the same order.
  EXPECT_EQ(value_of(items::get_item(state, ids.at("GitHub"), std::nullopt)).custom_fields, detail.custom_fields);

  const auto key = value_of(items::get_item(state, ids.at("Deploy key"), std::nullopt));
  const auto* ssh = key.body.get_if<dto::ItemBodyDto::SshKey>();
  ASSERT_NE(ssh, nullptr);
  EXPECT_EQ(ssh->key_type, "ssh-ed25519");  // completed when it was created
}

TEST_F(ItemReading, ATrashedItemIsReadWithItsDeletionTime) {
  const auto detail = value_of(items::get_item(state, ids.at("Gone login"), std::nullopt));
  // No flag or separate call is needed to read from the trash; the deletion time is what marks the
  // item.
  EXPECT_TRUE(detail.summary.deleted_at);
}

TEST_F(ItemReading, EveryStandardIdFormIsAcceptedAndAMalformedOneFailsFirst) {
  std::string plain = ids.at("Diary");
  // Removes all hyphens, leaving the 32 bare hex digits, another accepted form.
  plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
  // Upper case, bare digits, braces and the urn prefix must all lead to the same item, whose id
  // comes back in its usual form.
  for (const std::string& form :
       {upper(ids.at("Diary")), plain, "{" + ids.at("Diary") + "}", "urn:uuid:" + ids.at("Diary")})
    EXPECT_EQ(value_of(items::get_item(state, form, std::nullopt)).summary.id, ids.at("Diary")) << form;
  // With the vault locked both calls fail, and the errors show the order: a malformed id is
  // reported as such, while a good one gets as far as the missing session.
  lock_vault("default");
  const auto bad = error_of(items::get_item(state, "not-a-uuid", std::nullopt));
  ASSERT_TRUE(bad.is<FfiError::InvalidInput>());
  EXPECT_TRUE(bad.get_if<FfiError::InvalidInput>()->text.starts_with("invalid uuid: ")) << bad.display();
  EXPECT_EQ(error_of(items::get_item(state, ids.at("Diary"), std::nullopt)), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ItemReading, MissingAndDamagedItemsFailWithTheVaultLayersError) {
  EXPECT_EQ(error_of(items::get_item(state, "01900000-0000-7000-8000-000000000000", std::nullopt)),
            FfiError(FfiError::NotFound{}));
  // Damage has its own error and is not reported as a missing item.
  EXPECT_TRUE(error_of(items::get_item(state, ids.at("Damaged"), std::nullopt)).is<FfiError::Corrupted>());
}

TEST_F(ItemReading, BatchesSkipBadUnknownAndUnreadableIdsKeepingRequestOrder) {
  // Has to exist before the call, so that it catches what the call logs.
  LogCapture log;
  // Six ids with three that give no detail: one malformed, one unknown and one damaged. "Misc"
  // comes twice and is answered twice, so the result is Misc, Diary, Misc.
  const std::vector<std::string> request = {"nonsense",        ids.at("Misc"),  "01900000-0000-7000-8000-000000000000",
                                            ids.at("Damaged"), ids.at("Diary"), ids.at("Misc")};
  const auto details = value_of(items::get_items(state, request, std::nullopt));
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(details[0].summary.id, ids.at("Misc"));
  EXPECT_EQ(details[1].summary.id, ids.at("Diary"));
  EXPECT_EQ(details[2].summary.id, ids.at("Misc"));
  const auto lines = log.lines();
  // Only the damaged item is worth a log line; the malformed and the unknown id are passed over
  // silently.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[Orbalen] get_items: skipped " + ids.at("Damaged") + ": ")) << lines[0];

  EXPECT_TRUE(value_of(items::get_items(state, {}, std::nullopt)).empty());
  lock_vault("default");
  // Even an empty request needs an unlocked vault, although there is nothing to read.
  EXPECT_EQ(error_of(items::get_items(state, {}, std::nullopt)), FfiError(FfiError::NotUnlocked{}));
}

// The reuse digests of a batch: equal secrets of any kind give equal
// digests, keyed by the account (no plain hash of the password), the same
// after a lock and unlock, none without an unlocked account or a secret.
TEST_F(ItemReading, BatchDetailsCarryAnAccountKeyedReuseDigestThatOutlivesALock) {
  // The same password as the GitHub login under another user name, so only the secret can make the
  // digests equal.
  const std::string twin = create(input_of("Twin", login_body({}, "other", "pw")));
  const std::string same_kind = create(input_of("Plain", dto::ItemBodyDto::Password{base::SecretString("pw"), {}}));
  const std::vector<std::string> request = {ids.at("GitHub"), twin, same_kind, ids.at("Bank PIN"), ids.at("Diary")};
  // Reads the whole batch again on each call, so every result reflects the account that is set at
  // that moment.
  const auto digests = [&] {
    std::vector<std::optional<std::vector<std::uint8_t>>> out;
    for (const auto& detail : value_of(items::get_items(state, request, std::nullopt)))
      out.push_back(detail.reuse_digest);
    return out;
  };
  for (const auto& digest : digests()) EXPECT_FALSE(digest);  // no account unlocked: no key

  // Hands over a copy, because the fixture's account is needed again after the lock and for the
  // altered key.
  ASSERT_TRUE(state.set_account(account.unlocked.clone()));
  const auto first = digests();
  ASSERT_EQ(first.size(), 5u);
  ASSERT_TRUE(first[0]);
  EXPECT_EQ(first[0]->size(), 16u);
  EXPECT_EQ(first[1], first[0]);  // the same password in another login
  EXPECT_EQ(first[2], first[0]);  // and in another kind
  // The PIN is a secret too and gets a digest, but a different one, as its value differs.
  ASSERT_TRUE(first[3]);
  EXPECT_NE(first[3], first[0]);
  EXPECT_FALSE(first[4]);  // a note has no password
  // Hashes the same two bytes without a key and to the same length of 16, so the comparison cannot
  // differ merely by size.
  std::vector<std::uint8_t> plain(16);
  crypto_generichash(plain.data(), plain.size(), reinterpret_cast<const unsigned char*>("pw"), 2, nullptr, 0);
  EXPECT_NE(*first[0], plain);

  ASSERT_TRUE(state.drop_account());
  lock_vault("default");
  EXPECT_EQ(error_of(items::get_items(state, request, std::nullopt)), FfiError(FfiError::NotUnlocked{}));
  // A new folder handle and a copy of the keys make a new session, and the account is set again;
  // the digests must then equal the first ones for all five items.
  auto reopened = session::vault_folder_handle(folder());
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(state.insert_session("default", session::Session{std::move(*reopened), handle().keys.clone()}));
  ASSERT_TRUE(state.set_account(account.unlocked.clone()));
  EXPECT_EQ(digests(), first);

  // Another account's key gives other digests of the same passwords.
  auto other = account.unlocked.clone();
  // One flipped bit is enough to make this a different key.
  other.ark.mutable_bytes()[0] ^= 1;
  ASSERT_TRUE(state.set_account(std::move(other)));
  const auto theirs = digests();
  ASSERT_TRUE(theirs[0]);
  EXPECT_NE(theirs[0], first[0]);
}

// A batch is read a part at a time: between two parts the sessions lock is
// free, so the detail the user asks for meanwhile is answered before the
// batch's remaining parts are read.
TEST_F(ItemReading, ADetailAskedWhileABatchIsReadIsAnsweredBetweenItsParts) {
  std::vector<std::string> request;
  // Even places ask for GitHub and odd ones for Diary, 75 each: long enough to be read in more
  // than one part.
  for (int i = 0; i < 150; ++i) request.push_back(ids.at(i % 2 == 0 ? "GitHub" : "Diary"));
  std::vector<std::size_t> parts_read;
  std::optional<std::string> answered;
  // Called with the number of items read so far. The detail is asked for only at the first call;
  // later calls just record the number.
  const auto between = [&](std::size_t read) {
    parts_read.push_back(read);
    if (answered) return;
    // The read runs on a thread of its own, so it has to take the lock like any other caller. The
    // join waits for it: if the batch still held the lock, the test would hang here.
    std::thread([&] {
      answered = value_of(items::get_item(state, ids.at("Misc"), std::nullopt)).summary.title;
    }).join();
  };
  const auto details = value_of(items::get_items(state, request, std::nullopt, between));
  EXPECT_EQ(details.size(), 150u);
  EXPECT_EQ(answered, std::optional<std::string>("Misc"));
  ASSERT_FALSE(parts_read.empty());
  // The first number reported is below 150, so items were still unread when the detail came back.
  EXPECT_LT(parts_read.front(), request.size());  // answered with the batch's later parts still to read
}

// Converts records only, so it needs neither a vault nor a session.
TEST(ItemBodyRecord, AProjectReferenceBecomesAReferenceWithALowerCaseId) {
  vault_core::ProjectBody project;
  vault_core::ProjectVariable variable;
  variable.key = vault_core::Text("DIARY");
  // Parsed from upper case on purpose, to show that the record writes the id in lower case.
  const auto target = base::parse_uuid("0190A0B0-C0D0-7E0F-8A1B-2C3D4E5F6071").value();
  // The first value is a reference without a stage, the second a literal for the stage "dev";
  // together they cover both sources and both stage cases.
  variable.values.push_back({std::nullopt, vault_core::RefSource{target, "content"}});
  variable.values.push_back({vault_core::Text("dev"), vault_core::LiteralSource{"plain"}});
  project.variables.push_back(variable);
  const auto record = items::body_to_dto(vault_core::ItemBody(project));
  const auto& values = record.get_if<dto::ItemBodyDto::Project>()->variables.at(0).values;
  ASSERT_EQ(values.size(), 2u);
  // A value carries either a literal or a reference: the field that does not apply stays unset
  // instead of being filled with empty text.
  EXPECT_FALSE(values[0].literal);
  EXPECT_EQ(values[0].ref_item_id, "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071");
  EXPECT_EQ(values[0].ref_field, "content");
  EXPECT_EQ(values[1].literal, base::SecretString("plain"));
  EXPECT_EQ(values[1].stage, "dev");
  EXPECT_FALSE(values[1].ref_item_id);
  // And back: the same body.
  EXPECT_EQ(items::body_from_dto(record).value(), vault_core::ItemBody(project));
}

TEST_F(ItemReading, HistoryListsEarlierVersionsOldestFirst) {
  // An item that was never edited has an empty history, which is a success and not an error.
  EXPECT_TRUE(value_of(items::list_item_history(state, ids.at("Diary"), std::nullopt)).empty());
  const auto history = value_of(items::list_item_history(state, ids.at("GitHub"), std::nullopt));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].version, 1u);
  EXPECT_EQ(history[1].version, 2u);
  // Equal times are allowed, because two quick edits can fall within the same millisecond.
  EXPECT_LE(history[0].saved_at, history[1].saved_at);
  EXPECT_EQ(history[0].item_id, ids.at("GitHub"));
  // A numbered copy has no label; only labelled copies carry a snapshot.
  EXPECT_FALSE(history[0].snapshot);
}

TEST_F(ItemReading, AnOldVersionShowsItsOwnTitleAndKindWithTheCurrentFlags) {
  const auto old = value_of(items::get_item_history(state, ids.at("GitHub"), 1, std::nullopt, std::nullopt));
  EXPECT_EQ(old.summary.title, "GitHub v1");
  EXPECT_EQ(old.summary.version, 1u);
  // Tags, favourite flag and update time are those of the item today, although title and version
  // are those of version 1.
  EXPECT_EQ(old.summary.tags, (std::vector<std::string>{"Work", "dev"}));
  EXPECT_TRUE(old.summary.favorite);
  EXPECT_EQ(old.summary.updated_at, summary(ids.at("GitHub")).updated_at);

  // An item whose kind changed: the old version keeps the old kind.
  const std::string id = create(input_of("Shape", note_body("was a note")));
  // The edit replaces a note by a login, so version 1 and the current version differ in kind.
  value_of(items::update_item(state, id, 1, input_of("Shape", login_at("https://shape.example")), std::nullopt));
  const auto note = value_of(items::get_item_history(state, id, 1, std::nullopt, std::nullopt));
  EXPECT_EQ(note.summary.kind, "secure_note");
  EXPECT_TRUE(note.body.is<dto::ItemBodyDto::SecureNote>());
  EXPECT_EQ(value_of(items::get_item(state, id, std::nullopt)).summary.kind, "login");

  // The item has only reached version 3, so there is no version 7 to read.
  EXPECT_EQ(error_of(items::get_item_history(state, ids.at("GitHub"), 7, std::nullopt, std::nullopt)),
            FfiError(FfiError::NotFound{}));
}

TEST_F(ItemReading, ALabelledCopyAndANumberedOneOfTheSameVersionAreReadApart) {
  // Listing the history takes the conflict copy in as a labelled copy of version 1.
  const auto history = value_of(items::list_item_history(state, ids.at("Mail"), std::nullopt));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].version, 1u);
  EXPECT_EQ(history[1].version, 1u);
  // Found by its label, because both entries say version 1 and the number cannot tell them apart.
  const auto labelled = std::find_if(history.begin(), history.end(), [](const auto& e) { return e.snapshot; });
  ASSERT_NE(labelled, history.end());
  // The version number is the same in both calls; passing or leaving out the label decides which
  // copy is read.
  const auto copy = value_of(items::get_item_history(state, ids.at("Mail"), 1, labelled->snapshot, std::nullopt));
  const auto numbered = value_of(items::get_item_history(state, ids.at("Mail"), 1, std::nullopt, std::nullopt));
  EXPECT_EQ(copy.body, numbered.body);
  EXPECT_TRUE(
      error_of(items::get_item_history(state, ids.at("Mail"), 1, "../x", std::nullopt)).is<FfiError::InvalidInput>());
}

TEST_F(ItemReading, AStoredVersionWithoutAManifestEntryIsNotFound) {
  auto& h = handle();
  auto manifest = h.manager.load_manifest(h.keys).value();
  const auto github = base::parse_uuid(ids.at("GitHub")).value();
  // Takes out only the manifest entry. The stored versions stay in their folder, so the failure
  // below comes from the missing entry and not from a missing file.
  std::erase_if(manifest.items, [&](const auto& entry) { return entry.id == github; });
  ASSERT_TRUE(h.manager.write_manifest(h.keys, manifest));
  EXPECT_EQ(error_of(items::get_item_history(state, ids.at("GitHub"), 1, std::nullopt, std::nullopt)),
            FfiError(FfiError::NotFound{}));
}

TEST_F(ItemReading, ConflictCopiesAreListedInNumericOrderAndReadAsDetails) {
  const auto mail = base::parse_uuid(ids.at("Mail")).value();
  // The text of the real copy 1 is written under other names, giving files that can be opened
  // without making new conflicts.
  const auto copy = read_text(vault_core::conflict_copy_path(folder(), mail, 1));
  const auto conflicts = vault_core::item_conflicts_dir(folder(), mail);
  // 12 and 9 tell the orders apart: sorted as text, 12 would come before 9.
  write_text(conflicts / "12.item", copy);
  write_text(conflicts / "9.item", copy);
  // This name and the next are not a plain number followed by .item, so both are left out of the
  // list.
  write_text(conflicts / "3.item.bak", copy);
  write_text(conflicts / "-4.item", copy);
  EXPECT_EQ(value_of(items::list_item_conflicts(state, ids.at("Mail"), std::nullopt)),
            (std::vector<std::uint32_t>{1, 9, 12}));
  EXPECT_TRUE(value_of(items::list_item_conflicts(state, ids.at("Diary"), std::nullopt)).empty());

  const auto detail = value_of(items::get_item_conflict_version(state, ids.at("Mail"), 9, std::nullopt));
  // The number comes from the file name: the content is that of copy 1, yet the detail says
  // version 9.
  EXPECT_EQ(detail.summary.version, 9u);
  EXPECT_EQ(detail.summary.tags, std::vector<std::string>{"work"});  // the current entry's
  EXPECT_TRUE(detail.body.is<dto::ItemBodyDto::EmailAccount>());
  EXPECT_EQ(error_of(items::get_item_conflict_version(state, ids.at("Mail"), 2, std::nullopt)),
            FfiError(FfiError::NotFound{}));

  // As with plain reads, the id is checked before the session, so a malformed one is reported even
  // while the vault is locked.
  lock_vault("default");
  EXPECT_TRUE(error_of(items::get_item_conflict_version(state, "12", 1, std::nullopt)).is<FfiError::InvalidInput>());
  EXPECT_TRUE(error_of(items::list_item_conflicts(state, "", std::nullopt)).is<FfiError::InvalidInput>());
}

}  // namespace item_reading_test
}  // namespace safecore::test
