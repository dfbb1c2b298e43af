// Creating, updating, trashing and purging items; the one-property setters.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "safecore/items/attachments.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::test {
namespace item_writes_test {

// Milliseconds in a day, as a 64-bit value: 31 days are 2,678,400,000, more than a 32-bit signed
// integer can hold.
constexpr std::int64_t day_ms = 86'400'000;

// Wall clock time in milliseconds since the Unix epoch, the scale of due_at and deleted_at. Tests
// use it where the code under test compares a stored time with the present.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Opens "default" before each test, which is the vault meant wherever a test passes std::nullopt
// as the last argument.
class ItemWrites : public ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }
};

// The summary returned by the call must equal the one read back later, so a caller can show it
// without loading the item again.
TEST_F(ItemWrites, CreatingWithoutAVaultWritesIntoDefault) {
  const auto created = value_of(items::create_item(state, input_of("First", note_body()), std::nullopt));
  EXPECT_EQ(created.version, 1u);
  EXPECT_EQ(created.title, "First");
  EXPECT_EQ(created.kind, "secure_note");
  EXPECT_EQ(summary(created.id), created);
  // The time is set at creation even for a note, which has no password.
  EXPECT_GT(stored_payload(created.id).password_changed_at, 0);
}

// The checks run in a fixed order: content first, then the vault. The locked vault makes the order
// visible, since a blank title still reports InvalidInput.
TEST_F(ItemWrites, InvalidContentIsRefusedBeforeTheVaultIsLookedAt) {
  lock_vault("default");
  EXPECT_EQ(error_of(items::create_item(state, input_of(" ", note_body()), std::nullopt)),
            FfiError(FfiError::InvalidInput{"title is empty"}));
  // No item with this id was created, yet the title is what gets reported, because the item is not
  // looked up until the content has passed.
  EXPECT_EQ(error_of(items::update_item(state, "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071", 1, input_of(" ", note_body()),
                                        std::nullopt)),
            FfiError(FfiError::InvalidInput{"title is empty"}));
  // With valid content the same call gets as far as the lock.
  EXPECT_EQ(error_of(items::create_item(state, input_of("x", note_body()), std::nullopt)),
            FfiError(FfiError::NotUnlocked{}));
  // A vault id that was never opened gives the same error as a locked vault, not NotFound.
  EXPECT_EQ(error_of(items::create_item(state, input_of("x", note_body()), "v_unknown")),
            FfiError(FfiError::NotUnlocked{}));
}

// Every update names the version it was based on, and only the current one is accepted. In the
// error the stored version comes first and the caller's second.
TEST_F(ItemWrites, AStaleVersionIsAConflictCarryingBothNumbersAndChangesNothing) {
  const std::string id = create(input_of("One", note_body()));
  EXPECT_EQ(error_of(items::update_item(state, id, 0, input_of("Two", note_body()), std::nullopt)),
            FfiError(FfiError::VersionConflict{1, 0}));
  // The refused update left the title alone, and the version too, since the next call still
  // succeeds with 1.
  EXPECT_EQ(summary(id).title, "One");
  EXPECT_EQ(value_of(items::update_item(state, id, 1, input_of("Two", note_body()), std::nullopt)).version, 2u);
  // The save before raised the item to 2, so a second save based on 1 would overwrite it unseen.
  EXPECT_EQ(error_of(items::update_item(state, id, 1, input_of("Three", note_body()), std::nullopt)),
            FfiError(FfiError::VersionConflict{2, 1}));
  EXPECT_EQ(value_of(items::update_item(state, id, 2, input_of("Three", note_body()), std::nullopt)).title, "Three");
}

// An edit replaces the content from the input but has to carry over what is managed by calls of
// its own.
TEST_F(ItemWrites, AnUpdateKeepsAttachmentsAiFlagsAndTheReminder) {
  // Each step below writes the item once and raises its version: created at 1, attachment 2, AI
  // access 3, reminder 4. The numbers passed in have to follow that chain, or a call ends in a
  // VersionConflict.
  const std::string id = create(input_of("Keeps", note_body()));
  const base::SecretBytes bytes = {1, 2, 3};
  const auto attachment =
      value_of(items::add_attachment(state, id, "a.bin", "application/octet-stream", bytes, std::nullopt));
  value_of(items::set_ai_access(state, id, true, true, 2, std::nullopt));
  dto::ReminderDto reminder;
  reminder.kind = dto::ReminderKindDto::expiry;
  reminder.due_at = now_ms() + 10 * day_ms;
  reminder.lead_days = 3;
  value_of(items::set_reminder(state, id, reminder, 3, std::nullopt));

  // The input holds a title and a note and mentions none of the three, so whatever is there
  // afterwards was taken from the stored item.
  const auto updated = value_of(items::update_item(state, id, 4, input_of("Kept", note_body("new")), std::nullopt));
  EXPECT_EQ(updated.version, 5u);
  EXPECT_TRUE(updated.ai_readable);
  EXPECT_TRUE(updated.ai_use_only);
  EXPECT_EQ(updated.reminder_due_at, reminder.due_at);
  // The summary shows the flags and the due time. The attachment is checked in the stored payload,
  // where its id must be the one handed out when it was added.
  const auto payload = stored_payload(id);
  ASSERT_EQ(payload.attachments.size(), 1u);
  EXPECT_EQ(payload.attachments[0].id.to_string(), attachment.id);
  ASSERT_TRUE(payload.reminder);
}

// A rename with the same password must not make the password look newer than it is.
TEST_F(ItemWrites, ThePasswordChangeTimeMovesOnlyWithThePassword) {
  const std::string id = create(input_of("Login", login_body({{"https://a.example", {}}}, "me", "old")));
  const std::int64_t first = stored_payload(id).password_changed_at;
  // The stamp counts milliseconds. Without the pause both updates could fall into the millisecond
  // of the creation, and neither a wrongly moved stamp nor a rightly moved one would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  // Only the title differs, so the stamp has to stay exactly as it was.
  value_of(items::update_item(state, id, 1, input_of("Renamed", login_body({{"https://a.example", {}}}, "me", "old")),
                              std::nullopt));
  EXPECT_EQ(stored_payload(id).password_changed_at, first);
  value_of(items::update_item(state, id, 2, input_of("Renamed", login_body({{"https://a.example", {}}}, "me", "new")),
                              std::nullopt));
  EXPECT_GT(stored_payload(id).password_changed_at, first);
}

// The stored bodies have fields with no place in the dto records. An update built from a record
// must keep them, or each edit would silently erase them.
TEST_F(ItemWrites, AnEditKeepsTheBodyFieldsTheRecordCannotCarry) {
  using B = dto::ItemBodyDto;
  B::Identity identity;
  identity.first_name = "Ada";
  const std::string person = create(input_of("Me", identity));
  const std::string wifi = create(input_of("Net", B::Wifi{"ssid", {}, {}, {}, false}));
  const std::string db = create(input_of("DB", B::Database{"h", {}, {}, {}, {}, {}, {}, {}}));
  const std::string licence =
      create(input_of("Lic", B::SoftwareLicense{"p", base::SecretString("k"), {}, {}, {}, {}, {}, {}, {}}));
  // The full bodies, as an import or another device would have stored them.
  auto& h = handle();
  // Writes straight through the vault manager, past the items layer, since a dto record could not
  // set these fields. It expects version 1 and leaves 2, which is why the updates further down
  // pass 2.
  auto rewrite = [&](const std::string& id, auto&& change) {
    auto payload = stored_payload(id);
    change(payload.body);
    ASSERT_TRUE(h.manager.edits().update_item(h.keys, base::parse_uuid(id).value(), payload, 1));
  };
  rewrite(person, [](vault_core::ItemBody& body) {
    // get_if gives a null pointer for another kind of body, so each change must be paired with an
    // item of its kind.
    auto& b = *body.get_if<vault_core::IdentityBody>();
    b.address = vault_core::Text("1 Main Street");
    b.gender = vault_core::Text("f");
    b.date_of_birth = vault_core::Text("1815-12-10");
    b.nationality = vault_core::Text("British");
  });
  rewrite(wifi, [](vault_core::ItemBody& body) {
    body.get_if<vault_core::WifiBody>()->security = vault_core::Text("WPA3");
    body.get_if<vault_core::WifiBody>()->hidden = true;
  });
  rewrite(db, [](vault_core::ItemBody& body) {
    body.get_if<vault_core::DatabaseBody>()->db_type = vault_core::Text("postgres");
    body.get_if<vault_core::DatabaseBody>()->connection_string = vault_core::Text("postgres://h/db");
  });
  rewrite(licence, [](vault_core::ItemBody& body) {
    auto& b = *body.get_if<vault_core::SoftwareLicenseBody>();
    b.version = vault_core::Text("3");
    b.license_type = vault_core::Text("site");
    b.registered_email = vault_core::Text("me@example.com");
    b.purchased_at = vault_core::Text("2024-01-01");
  });

  // One field changes in the record. The new name must arrive while the four fields written above
  // stay.
  identity.first_name = "Augusta";
  value_of(items::update_item(state, person, 2, input_of("Me", identity), std::nullopt));
  const auto edited = stored_payload(person);
  const auto& kept = *edited.body.get_if<vault_core::IdentityBody>();
  EXPECT_EQ(kept.first_name, vault_core::Text("Augusta"));
  EXPECT_EQ(kept.address, vault_core::Text("1 Main Street"));
  EXPECT_EQ(kept.gender, vault_core::Text("f"));
  EXPECT_EQ(kept.date_of_birth, vault_core::Text("1815-12-10"));
  EXPECT_EQ(kept.nationality, vault_core::Text("British"));

  // The network name changes, and the hidden flag and the security type are still those from the
  // rewrite.
  value_of(items::update_item(state, wifi, 2, input_of("Net", B::Wifi{"ssid2", {}, {}, {}, false}), std::nullopt));
  EXPECT_TRUE(stored_payload(wifi).body.get_if<vault_core::WifiBody>()->hidden);
  EXPECT_EQ(stored_payload(wifi).body.get_if<vault_core::WifiBody>()->security, vault_core::Text("WPA3"));
  value_of(
      items::update_item(state, db, 2, input_of("DB", B::Database{"h2", {}, {}, {}, {}, {}, {}, {}}), std::nullopt));
  EXPECT_EQ(stored_payload(db).body.get_if<vault_core::DatabaseBody>()->connection_string,
            vault_core::Text("postgres://h/db"));
  // A new licence key replaces the old one without touching the e-mail address stored beside it.
  value_of(items::update_item(
      state, licence, 2, input_of("Lic", B::SoftwareLicense{"p", base::SecretString("k2"), {}, {}, {}, {}, {}, {}, {}}),
      std::nullopt));
  EXPECT_EQ(stored_payload(licence).body.get_if<vault_core::SoftwareLicenseBody>()->registered_email,
            vault_core::Text("me@example.com"));

  // A change of kind starts from the new record alone.
  value_of(items::update_item(state, person, 3, input_of("Me", note_body()), std::nullopt));
  // A pointer that is not null proves that the body now is a note. Nothing is merged across kinds,
  // so the identity's extra fields are gone with it.
  EXPECT_TRUE(stored_payload(person).body.get_if<vault_core::SecureNoteBody>());
}

// An item is live, in the trash or gone, and each call works from one of these places only. From
// any other it reports NotFound, even though the item may still exist.
TEST_F(ItemWrites, TrashRestoreAndPurgeMoveItemsBetweenTheirPlaces) {
  const std::string id = create(input_of("Item", note_body()));
  // Restoring and purging need an item in the trash, so a live one cannot be destroyed without
  // being deleted first.
  EXPECT_EQ(error_of(items::restore_item(state, id, std::nullopt)), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(items::permanently_delete_item(state, id, std::nullopt)), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(summary(id).version, 1u);  // untouched

  value_of(items::delete_item(state, id, std::nullopt));
  EXPECT_TRUE(summary(id).deleted_at);
  // Deleting twice fails, and a trashed item cannot be edited even with its correct version.
  EXPECT_EQ(error_of(items::delete_item(state, id, std::nullopt)), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(items::update_item(state, id, 1, input_of("Again", note_body()), std::nullopt)),
            FfiError(FfiError::NotFound{}));
  value_of(items::restore_item(state, id, std::nullopt));
  EXPECT_FALSE(summary(id).deleted_at);
  // Version 1 is still accepted, so neither the way into the trash nor the way back counted as a
  // change.
  EXPECT_EQ(value_of(items::update_item(state, id, 1, input_of("Again", note_body()), std::nullopt)).version, 2u);

  value_of(items::delete_item(state, id, std::nullopt));
  value_of(items::permanently_delete_item(state, id, std::nullopt));
  // The manifest is loaded afresh to show that the entry itself is gone and not merely marked as
  // deleted.
  auto manifest = handle().manager.load_manifest(handle().keys).value();
  EXPECT_EQ(manifest.find(base::parse_uuid(id).value()), nullptr);
  EXPECT_EQ(error_of(items::permanently_delete_item(state, id, std::nullopt)), FfiError(FfiError::NotFound{}));
}

// The age is measured from deleted_at to now, and the call returns how many items it purged.
TEST_F(ItemWrites, EmptyingTheTrashPurgesItemsTrashedAtLeastThatManyDaysAgo) {
  const std::string recent = create(input_of("29 days", note_body()));
  const std::string old = create(input_of("31 days", note_body()));
  const std::string live = create(input_of("Live", note_body()));
  for (const auto& id : {recent, old}) value_of(items::delete_item(state, id, std::nullopt));
  // Deleting stamps the current time, so the entries are aged afterwards. In the other order the
  // deletion would overwrite the patched time.
  patch_entry(recent, [](auto& e) { e.deleted_at = now_ms() - 29 * day_ms; });
  patch_entry(old, [](auto& e) { e.deleted_at = now_ms() - 31 * day_ms; });

  // With a limit of 30 days the item of 31 days goes and the one of 29 stays.
  EXPECT_EQ(value_of(items::purge_expired_trash(state, 30)), 1u);
  auto manifest = handle().manager.load_manifest(handle().keys).value();
  EXPECT_EQ(manifest.find(base::parse_uuid(old).value()), nullptr);
  EXPECT_NE(manifest.find(base::parse_uuid(recent).value()), nullptr);
  // A second run finds nothing more to do.
  EXPECT_EQ(value_of(items::purge_expired_trash(state, 30)), 0u);
  // A limit of 0 takes whatever is in the trash, here the item of 29 days. The live item has no
  // deletion time and is not affected.
  EXPECT_EQ(value_of(items::purge_expired_trash(state, 0)), 1u);
  EXPECT_EQ(summary(live).title, "Live");
}

// Both backfills return the number of entries they filled, so running them again on complete data
// gives 0.
TEST_F(ItemWrites, BackfillsFillOnlyWhatIsMissing) {
  const std::string login = create(input_of("Login", login_at("https://www.example.com/a")));
  create(input_of("Note", note_body()));
  EXPECT_EQ(value_of(items::backfill_item_hosts(state)), 0u);  // the note has no host to give
  EXPECT_EQ(value_of(items::backfill_item_created_at(state)), 0u);
  const auto created = summary(login).created_at;
  // Makes the entry look incomplete: an empty host and a created_at of 0 are what the backfills
  // treat as missing.
  patch_entry(login, [](auto& e) {
    e.host.reset();
    e.created_at = 0;
  });
  EXPECT_EQ(value_of(items::backfill_item_hosts(state)), 1u);
  EXPECT_EQ(summary(login).host, "www.example.com");
  EXPECT_EQ(value_of(items::backfill_item_created_at(state)), 1u);
  // The original creation time has to come back, not the time of the backfill.
  EXPECT_EQ(summary(login).created_at, created);
}

// A setter compares before it writes. Setting the value already there returns the current version
// unchanged, so repeating a call causes no conflicts elsewhere.
TEST_F(ItemWrites, SettersWriteNothingWhenTheValueIsAlreadyThere) {
  dto::ItemInput input = input_of("Flags", note_body());
  input.favorite = true;
  input.tags = {"a", "b"};
  const std::string id = create(input);
  EXPECT_EQ(value_of(items::set_favorite(state, id, true, 1, std::nullopt)).version, 1u);
  EXPECT_EQ(value_of(items::set_favorite(state, id, false, 1, std::nullopt)).version, 2u);
  // The flag starts out false, so this is no change and the version stays at 2.
  EXPECT_EQ(value_of(items::set_watchtower_ignored(state, id, false, 2, std::nullopt)).version, 2u);
  EXPECT_TRUE(value_of(items::set_watchtower_ignored(state, id, true, 2, std::nullopt)).watchtower_ignored);
  EXPECT_EQ(value_of(items::set_tags(state, id, {"a", "b"}, 3, std::nullopt)).version, 3u);
  // Tags are compared and stored as a plain list. A new order counts as a change, and the repeated
  // "b" and the blank tag are kept as given.
  const auto reordered = value_of(items::set_tags(state, id, {"b", "a", "b", " "}, 3, std::nullopt));
  EXPECT_EQ(reordered.version, 4u);
  EXPECT_EQ(reordered.tags, (std::vector<std::string>{"b", "a", "b", " "}));
  EXPECT_EQ(value_of(items::set_archived(state, id, false, 4, std::nullopt)).version, 4u);
  const auto archived = value_of(items::set_archived(state, id, true, 4, std::nullopt));
  EXPECT_EQ(archived.version, 5u);
  // The version is checked even though the item is archived already, so a stale caller hears of
  // the conflict and gets no silent success.
  EXPECT_EQ(error_of(items::set_archived(state, id, true, 4, std::nullopt)), FfiError(FfiError::VersionConflict{5, 4}));
  // Archiving again stamps the time anew, which within the same millisecond
  // is the stamp already there: the clock first passes it.
  while (vault_core::time::now_ms() <= *archived.archived_at) std::this_thread::yield();
  // Unlike the other setters this one writes again for the same value, because the time of
  // archiving is part of what it stores: version 5 becomes 6.
  const auto again = value_of(items::set_archived(state, id, true, 5, std::nullopt));
  EXPECT_EQ(again.version, 6u);
  EXPECT_GE(*again.archived_at, *archived.archived_at);
  // Taking the item out of the archive clears the time altogether.
  EXPECT_FALSE(value_of(items::set_archived(state, id, false, 6, std::nullopt)).archived_at);
}

// Version 1 is the item's current one, since deleting does not raise it. NotFound therefore comes
// from the trash and not from a stale number.
TEST_F(ItemWrites, EverySetterRefusesATrashedItemUntilItIsRestored) {
  const std::string id = create(input_of("Trashed", note_body()));
  value_of(items::delete_item(state, id, std::nullopt));
  const FfiError not_found = FfiError::NotFound{};
  EXPECT_EQ(error_of(items::set_archived(state, id, true, 1, std::nullopt)), not_found);
  EXPECT_EQ(error_of(items::set_favorite(state, id, true, 1, std::nullopt)), not_found);
  EXPECT_EQ(error_of(items::set_watchtower_ignored(state, id, true, 1, std::nullopt)), not_found);
  EXPECT_EQ(error_of(items::set_tags(state, id, {"x"}, 1, std::nullopt)), not_found);
  // Removing a reminder that does not exist is harmless on a live item but refused here, so the
  // trash is checked before the shortcut for unchanged values.
  EXPECT_EQ(error_of(items::set_reminder(state, id, std::nullopt, 1, std::nullopt)), not_found);
  EXPECT_EQ(error_of(items::mark_reminder_done(state, id, 1, std::nullopt)), not_found);
  EXPECT_EQ(error_of(items::record_item_use(state, id, std::nullopt)), not_found);
  EXPECT_EQ(error_of(items::set_ai_access(state, id, true, false, 1, std::nullopt)), not_found);
  value_of(items::restore_item(state, id, std::nullopt));
  // The same call with the same version succeeds once the item is back.
  EXPECT_TRUE(value_of(items::set_favorite(state, id, true, 1, std::nullopt)).favorite);
}

// A use changes last_used_at alone. An edit begun before it can still be saved with the version it
// read, and the item does not move up as recently changed.
TEST_F(ItemWrites, RecordingUseTouchesNeitherVersionNorChangeTime) {
  const std::string id = create(input_of("Used", note_body()));
  const auto before = summary(id);
  value_of(items::record_item_use(state, id, std::nullopt));
  const auto after = summary(id);
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(after.updated_at, before.updated_at);
  EXPECT_TRUE(after.last_used_at);
  EXPECT_EQ(error_of(items::record_item_use(state, "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071", std::nullopt)),
            FfiError(FfiError::NotFound{}));
}

// Builds a recurring reminder from the pick lists, weekdays or days, and the single picks, weekday
// or day. The values go in unchecked, so a test can pass ones that are out of range.
dto::ReminderDto anchored(dto::AnchorUnitDto unit, std::vector<std::uint8_t> weekdays, std::vector<std::uint8_t> days,
                          std::optional<std::uint8_t> weekday = std::nullopt,
                          std::optional<std::uint8_t> day = std::nullopt) {
  dto::ReminderDto reminder;
  reminder.kind = dto::ReminderKindDto::recurring;
  reminder.lead_days = 1;
  dto::ReminderAnchorDto anchor;
  anchor.unit = unit;
  anchor.weekdays = std::move(weekdays);
  anchor.days = std::move(days);
  anchor.weekday = weekday;
  anchor.day = day;
  reminder.anchor = anchor;
  return reminder;
}

// The lists are stored sorted, without repeats and without values out of range, and the single
// pick is brought into line with them.
TEST_F(ItemWrites, ReminderPickListsAreCleanedUpBeforeStoring) {
  using U = dto::AnchorUnitDto;
  struct Case {
    dto::ReminderDto reminder;
    std::vector<std::uint8_t> weekdays, days;
    std::optional<std::uint8_t> weekday, day;
  };
  // Week {3, 0, 9, 3} loses 0, 9 and the repeat; the one day left is stored as the single pick
  // with an empty list. {5, 1, 5} becomes {1, 5}, and the single pick takes the first, 1. For a
  // month, 31 is valid and 32 is not, leaving {15, 31} and 15. Where nothing usable is in the
  // list, the single pick given stays: 4 and 9.
  const std::vector<Case> cases = {
      {anchored(U::week, {3, 0, 9, 3}, {}), {}, {}, 3, std::nullopt},
      {anchored(U::week, {5, 1, 5}, {}), {1, 5}, {}, 1, std::nullopt},
      {anchored(U::week, {}, {}, 4), {}, {}, 4, std::nullopt},
      {anchored(U::month, {}, {31, 32, 15}), {}, {15, 31}, std::nullopt, 15},
      {anchored(U::month, {}, {0, 40}, std::nullopt, 9), {}, {}, std::nullopt, 9},
  };
  for (const auto& c : cases) {
    // A new item for each row, so every reminder is set against version 1.
    const std::string id = create(input_of("Reminder", note_body()));
    value_of(items::set_reminder(state, id, c.reminder, 1, std::nullopt));
    const auto stored = stored_payload(id).reminder;
    // Stops here if either is missing, because the lines below reach through both.
    ASSERT_TRUE(stored && stored->anchor);
    // Copied into a vector so that the comparison does not depend on the container used by the
    // stored anchor.
    EXPECT_EQ(std::vector<std::uint8_t>(stored->anchor->weekdays.begin(), stored->anchor->weekdays.end()), c.weekdays);
    EXPECT_EQ(std::vector<std::uint8_t>(stored->anchor->days.begin(), stored->anchor->days.end()), c.days);
    EXPECT_EQ(stored->anchor->weekday, c.weekday);
    EXPECT_EQ(stored->anchor->day, c.day);
  }
}

TEST_F(ItemWrites, RemindersAreCompletedRemovedAndMarkedDone) {
  const std::string id = create(input_of("Reminder", note_body()));
  // No reminder to remove: nothing written.
  EXPECT_EQ(value_of(items::set_reminder(state, id, std::nullopt, 1, std::nullopt)).version, 1u);
  // Checked before the version: the item has no reminder.
  EXPECT_EQ(error_of(items::mark_reminder_done(state, id, 99, std::nullopt)),
            FfiError(FfiError::InvalidInput{"item has no reminder"}));

  // Starts from a recurring reminder on purpose: the weekly anchor stays in the input after the
  // kind is switched, and storing it has to drop the anchor.
  auto expiry = anchored(dto::AnchorUnitDto::week, {2}, {});
  expiry.kind = dto::ReminderKindDto::expiry;
  expiry.due_at = now_ms() + 5 * day_ms;
  EXPECT_EQ(value_of(items::set_reminder(state, id, expiry, 1, std::nullopt)).reminder_due_at, expiry.due_at);
  EXPECT_FALSE(stored_payload(id).reminder->anchor);  // an expiry has no anchor

  // Setting the expiry raised the version to 2, and marking it done makes it 3. The reminder stays
  // in place and only gains the time it was done.
  const auto done = value_of(items::mark_reminder_done(state, id, 2, std::nullopt));
  EXPECT_EQ(done.version, 3u);
  EXPECT_TRUE(stored_payload(id).reminder->last_done_at);
  // An empty reminder removes the stored one, and the due time leaves the summary with it.
  EXPECT_FALSE(value_of(items::set_reminder(state, id, std::nullopt, 3, std::nullopt)).reminder_due_at);
  EXPECT_FALSE(stored_payload(id).reminder);
}

}  // namespace item_writes_test
}  // namespace safecore::test
