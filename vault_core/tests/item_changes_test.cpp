/*
 * Runs item edits against a vault on disk and checks each outcome in the call's result, in the
 * manifest entry or in the files themselves. Most edits take the version the caller last saw and
 * store the next one, so the literal versions in a test count up from 1 and adding an edit in the
 * middle shifts the numbers after it. Trashing, restoring and purging take no version: they move
 * an item out of the live ones, back again, or out of the vault. The later tests cover the log of
 * purged ids, expiry under a test clock, and project references that are resolved on saving.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_fixture.hpp"

namespace item_changes_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;

class ItemChanges : public VaultTest {
 protected:
  // Needs an id the manifest lists, trashed ones included, because find gives null for others. The
  // entry is copied out before the temporary manifest it points into is destroyed.
  ItemMetadata entry(const base::Uuid& id) { return *vault().load_manifest(keys_)->find(id); }
  // Reads trashed items too, so a title that comes back does not show that the item is live.
  ItemPayload payload(const base::Uuid& id) { return *vault().get_item(keys_, id); }
  std::string manifest_bytes() { return read_text(manifest_path(root_)); }
};

// The log sink is a plain function with no state of its own, so the lines it gets are kept at
// namespace scope. A test clears them before it installs the sink.
std::vector<std::string> log_lines;
void capture(std::string_view line) { log_lines.emplace_back(line); }

TEST_F(ItemChanges, CreateStampsTimesVersionAndAppendsTheEntry) {
  ItemPayload p = login_payload("Mail");
  // A value that creating must not keep: the stored payload is expected to carry the creation time
  // instead of 42.
  p.password_changed_at = 42;
  const ItemRecord first = create(std::move(p));
  const ItemRecord second = create(note_payload("Note"));
  EXPECT_EQ(first.version, 1u);
  EXPECT_EQ(first.created_at, first.updated_at);
  // Version 7 ids begin with a millisecond timestamp, so later ones sort after earlier ones. Two
  // made within the same millisecond must get their order from the remaining bits.
  EXPECT_EQ(first.id.version(), 7);
  EXPECT_LT(first.id, second.id);
  EXPECT_EQ(payload(first.id).password_changed_at, first.created_at);
  const auto manifest = *vault().load_manifest(keys_);
  ASSERT_EQ(manifest.items.size(), 2u);
  EXPECT_EQ(manifest.items[0].id, first.id);
  EXPECT_EQ(manifest.items[0].host, std::optional<Text>("example.com"));
  EXPECT_EQ(manifest.items[1].item_type, ItemKind::SecureNote);
}

TEST_F(ItemChanges, CreateWithAGivenIdKeepsItAndRefusesOneTheVaultHolds) {
  const auto id = base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b").value();
  auto made = vault().edits().create_item_with_id(keys_, id, login_payload("Back"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->id, id);
  EXPECT_EQ(made->version, 1u);
  EXPECT_EQ(payload(id).title.view(), "Back");
  EXPECT_EQ(entry(id).title.view(), "Back");
  EXPECT_EQ(vault().edits().create_item_with_id(keys_, id, note_payload("Again")).error().kind(), Kind::AlreadyExists);
  // A trashed item keeps its manifest entry, so its id stays taken and creating with it is refused
  // just as for a live item.
  const ItemRecord trashed = create(note_payload("Trashed"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  EXPECT_EQ(vault().edits().create_item_with_id(keys_, trashed.id, note_payload("Again")).error().kind(),
            Kind::AlreadyExists);
  EXPECT_EQ(payload(id).title.view(), "Back");
  // The two entries are the item made with the given id and the trashed note; the refused creates
  // added none.
  EXPECT_EQ(vault().load_manifest(keys_)->items.size(), 2u);
}

TEST_F(ItemChanges, UpdateChecksTheVersionAndKeepsHistory) {
  const ItemRecord r = create(login_payload("A"));
  // Creating stored version 1, so this update expects 1 and stores 2, and the next expects 2 and
  // stores 3. The third then still expects 2 and meets the conflict.
  ASSERT_TRUE(vault().edits().update_item(keys_, r.id, login_payload("B"), 1));
  ASSERT_TRUE(vault().edits().update_item(keys_, r.id, login_payload("C"), 2));
  const std::string before = read_text(item_path(root_, r.id));
  EXPECT_EQ(error_text(vault().edits().update_item(keys_, r.id, login_payload("D"), 2)),
            "version conflict: stored=3, expected=2");
  // Comparing the raw file shows that a refused update did not write the item again, even with
  // equal content.
  EXPECT_EQ(read_text(item_path(root_, r.id)), before);
  // History holds the versions that were replaced, 1 and 2. The current version 3 is in the item
  // file and not in this list.
  EXPECT_EQ(*vault().history().list_history_versions(r.id), (std::vector<std::uint32_t>{1, 2}));
  auto old = vault().history().read_history_version(keys_, r.id, 1);
  ASSERT_TRUE(old);
  EXPECT_EQ(decrypt_item_record(*old, keys_)->title.view(), "A");
  EXPECT_EQ(entry(r.id).title.view(), "C");
  EXPECT_EQ(entry(r.id).version, 3u);

  ASSERT_TRUE(vault().edits().trash_item(keys_, r.id));
  // Version 3 is still the right one, as trashing does not raise it, so this refusal comes from
  // the item being in the trash.
  EXPECT_EQ(error_text(vault().edits().update_item(keys_, r.id, login_payload("E"), 3)), "item not found");
}

TEST_F(ItemChanges, HistoryIsPrunedToItsLimitLowestFirst) {
  const ItemRecord r = create(note_payload("v1"));
  // Eleven updates take the note from version 1 to 12: v = 1 stores "v2" as version 2, and v = 11
  // stores "v12" as version 12. They replace versions 1 to 11, one more than the ten that are
  // kept, so version 1 goes.
  for (std::uint32_t v = 1; v <= 11; ++v)
    ASSERT_TRUE(vault().edits().update_item(keys_, r.id, note_payload("v" + std::to_string(v + 1)), v));
  auto versions = *vault().history().list_history_versions(r.id);
  EXPECT_EQ(versions, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // The signature of a pruned version must go along with its record.
  EXPECT_FALSE(fs::exists(history_sig_path(root_, r.id, 1)));
}

TEST_F(ItemChanges, UpdatePreservesFlagsReminderAndPasswordTime) {
  const ItemRecord r = create(login_payload("A", "alice", "pw1"));
  // Three setters raise the version from 1 to 4, which is why the update below expects 4.
  ASSERT_TRUE(vault().edits().set_ai_readable(keys_, r.id, true, true, 1));
  ASSERT_TRUE(vault().edits().set_watchtower_ignored(keys_, r.id, true, 2));
  ASSERT_TRUE(
      vault().edits().set_reminder(keys_, r.id, Reminder{.kind = ReminderKind::Recurring, .interval_days = 30}, 3));
  const ItemPayload stored = payload(r.id);

  // The caller's payload disagrees with the stored item on purpose. Title and favorite are taken
  // from it, while the AI flags, the watchtower flag and the reminder stay as stored, so an
  // ordinary edit cannot reset them.
  ItemPayload renamed = login_payload("Renamed", "alice", "pw1");
  renamed.ai_readable = false;
  renamed.reminder.reset();
  renamed.favorite = true;
  ASSERT_TRUE(vault().edits().update_item(keys_, r.id, std::move(renamed), 4));
  const ItemPayload after_rename = payload(r.id);
  EXPECT_EQ(after_rename.title.view(), "Renamed");
  EXPECT_TRUE(after_rename.favorite);
  EXPECT_TRUE(after_rename.ai_readable && after_rename.ai_use_only && after_rename.watchtower_ignored);
  EXPECT_EQ(after_rename.reminder, stored.reminder);
  // The password is still "pw1", so its change time stays; the update to "pw2" below must move it
  // forward.
  EXPECT_EQ(after_rename.password_changed_at, stored.password_changed_at);

  // Lets the clock move on, since the check below wants a strictly later time and two quick
  // updates could share a millisecond.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(vault().edits().update_item(keys_, r.id, login_payload("Renamed", "alice", "pw2"), 5));
  EXPECT_GT(payload(r.id).password_changed_at, stored.password_changed_at);
}

TEST_F(ItemChanges, SettersSkipUnchangedValuesButNotStaleVersions) {
  const ItemRecord r = create(note_payload("N"));
  const std::string before = manifest_bytes();
  // The note is not a favorite yet, so this asks for the value already stored: the call succeeds,
  // the version stays 1 and the manifest is not rewritten.
  auto same = vault().edits().set_favorite(keys_, r.id, false, 1);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->version, 1u);
  EXPECT_EQ(manifest_bytes(), before);
  auto changed = vault().edits().set_favorite(keys_, r.id, true, 1);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->version, 2u);
  EXPECT_TRUE(changed->favorite);
  EXPECT_TRUE(payload(r.id).favorite);
  // True is already stored, yet the stale version 1 is refused, so the version is checked before
  // the value is compared.
  EXPECT_EQ(error_text(vault().edits().set_favorite(keys_, r.id, true, 1)), "version conflict: stored=2, expected=1");
  EXPECT_TRUE(vault().history().list_history_versions(r.id)->empty());  // setters keep no history
}

TEST_F(ItemChanges, ArchivingStampsAgainAndUnarchivingALiveItemIsNoChange) {
  const ItemRecord r = create(note_payload("N"));
  auto unarchive = vault().edits().set_archived(keys_, r.id, false, 1);
  ASSERT_TRUE(unarchive);
  EXPECT_EQ(unarchive->version, 1u);
  auto archived = vault().edits().set_archived(keys_, r.id, true, 1);
  ASSERT_TRUE(archived && archived->archived_at);
  EXPECT_EQ(archived->version, 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Archiving an archived item counts as a change, unlike repeating a value in set_favorite: it
  // gets a new time and goes from version 2 to 3.
  auto again = vault().edits().set_archived(keys_, r.id, true, 2);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->version, 3u);
  EXPECT_GT(*again->archived_at, *archived->archived_at);
  EXPECT_EQ(vault().read_item_record(keys_, r.id)->archived_at, again->archived_at);
}

TEST_F(ItemChanges, AiFlagsTagsAndReminders) {
  const ItemRecord r = create(note_payload("N"));
  // Use-only has no meaning without readable, so false with true is stored as false with false.
  // That equals the current state and the version stays 1.
  auto ai = vault().edits().set_ai_readable(keys_, r.id, false, true, 1);
  ASSERT_TRUE(ai);
  EXPECT_FALSE(ai->ai_readable || ai->ai_use_only);
  EXPECT_EQ(ai->version, 1u);  // both stored as false already
  ai = vault().edits().set_ai_readable(keys_, r.id, true, true, 1);
  ASSERT_TRUE(ai && ai->ai_readable && ai->ai_use_only);
  // Readable is already true and use-only is kept as it was, so nothing changes and the version
  // stays 2.
  ai = vault().edits().set_ai_readable_keep_use_only(keys_, r.id, true, 2);
  ASSERT_TRUE(ai);
  EXPECT_EQ(ai->version, 2u);
  // Turning readable off clears use-only as well, even through the call that otherwise keeps it.
  // This stores version 3, which the tag change below expects.
  ai = vault().edits().set_ai_readable_keep_use_only(keys_, r.id, false, 2);
  ASSERT_TRUE(ai && !ai->ai_use_only);

  auto tags = vault().edits().set_tags(keys_, r.id, {Text("b"), Text("a")}, 3);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->version, 4u);
  tags = vault().edits().set_tags(keys_, r.id, {Text("a"), Text("b")}, 4);  // another order is a change
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->version, 5u);
  EXPECT_EQ(tags->tags, (TextList{Text("a"), Text("b")}));

  // Version 5 is current here, so the error is about the missing reminder and not about a
  // conflict.
  EXPECT_EQ(error_text(manager::update_item_reminder(vault(), keys_, r.id, 5)),
            "invalid argument: item has no reminder");
  const std::int64_t far = 4'102'444'800'000;  // 2100-01-01
  auto reminded = vault().edits().set_reminder(keys_, r.id, Reminder{.kind = ReminderKind::Expiry, .due_at = far}, 5);
  ASSERT_TRUE(reminded);
  EXPECT_EQ(reminded->reminder_due_at, payload(r.id).reminder->due());
  // The reminder above was given no lead days, so 30 is what applies when none are named.
  EXPECT_EQ(reminded->reminder_lead_days, std::optional<std::uint32_t>(30));
  // Marking the reminder done is a versioned change like the others, from 6 to 7, and leaves the
  // time it was done in the payload.
  auto done = manager::update_item_reminder(vault(), keys_, r.id, 6);
  ASSERT_TRUE(done) << error_text(done);
  EXPECT_EQ(done->version, 7u);
  EXPECT_TRUE(payload(r.id).reminder->last_done_at);
  auto cleared = vault().edits().set_reminder(keys_, r.id, std::nullopt, 7);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->reminder_due_at || cleared->reminder_lead_days);
}

TEST_F(ItemChanges, TrashedItemsRefuseChangesWithTheirMessages) {
  const ItemRecord r = create(note_payload("N"));
  // A record that carries deleted_at but still sits in "items" (as a sync round may leave it).
  ItemRecord marked = r;
  marked.deleted_at = 5;
  // The marked record is written directly because an item moved by trash_item answers "item not
  // found" and would not reach the messages below.
  ASSERT_TRUE(vault().write_item_signed(keys_, marked));
  // The calls run in order while this list is built, and all can pass version 1 because each is
  // refused. The reminder call asks for no change, as the note has none, and is still refused, so
  // the trashed check comes before the comparison of values.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {error_text(vault().edits().update_item(keys_, r.id, note_payload("x"), 1)),
       "cannot update a trashed item; restore first"},
      {error_text(vault().edits().set_archived(keys_, r.id, true, 1)), "cannot archive a trashed item; restore first"},
      {error_text(vault().edits().set_favorite(keys_, r.id, true, 1)), "cannot favorite a trashed item; restore first"},
      {error_text(vault().edits().set_watchtower_ignored(keys_, r.id, true, 1)),
       "cannot change watchtower flag on a trashed item; restore first"},
      {error_text(vault().edits().set_ai_readable(keys_, r.id, true, false, 1)),
       "cannot change ai_readable on a trashed item; restore first"},
      {error_text(vault().edits().set_tags(keys_, r.id, {}, 1)), "cannot tag a trashed item; restore first"},
      {error_text(vault().edits().set_reminder(keys_, r.id, std::nullopt, 1)),
       "cannot set a reminder on a trashed item; restore first"},
  };
  for (const auto& [got, message] : cases) EXPECT_EQ(got, "invalid argument: " + message);
}

TEST_F(ItemChanges, TrashAndRestoreKeepVersionAndUpdateTime) {
  const ItemRecord r = create(note_payload("N"));
  // Archived first, at version 2, so that restoring can be seen to bring back the archived state
  // and not just a live item.
  ASSERT_TRUE(vault().edits().set_archived(keys_, r.id, true, 1));
  const ItemMetadata archived = entry(r.id);
  ASSERT_TRUE(vault().edits().trash_item(keys_, r.id));
  EXPECT_FALSE(fs::exists(item_path(root_, r.id)));
  EXPECT_TRUE(fs::exists(trash_sig_path(root_, r.id)));
  const ItemMetadata trashed = entry(r.id);
  EXPECT_TRUE(trashed.deleted_at);
  EXPECT_EQ(trashed.version, archived.version);
  EXPECT_EQ(trashed.updated_at, archived.updated_at);
  EXPECT_EQ(error_text(vault().edits().trash_item(keys_, r.id)), "item not found");
  // Version 2 is the current one, so the refusal is due to the trash and not to a conflict.
  EXPECT_EQ(error_text(vault().edits().set_favorite(keys_, r.id, true, 2)), "item not found");
  EXPECT_EQ(error_text(vault().edits().record_item_use(keys_, r.id)), "item not found");
  EXPECT_EQ(payload(r.id).title.view(), "N");  // still readable

  ASSERT_TRUE(vault().edits().restore_item(keys_, r.id));
  const ItemMetadata restored = entry(r.id);
  EXPECT_FALSE(restored.deleted_at);
  EXPECT_EQ(restored.archived_at, archived.archived_at);  // back to archived
  EXPECT_EQ(restored.version, archived.version);
  EXPECT_EQ(restored.updated_at, archived.updated_at);
  // The deletion time must be gone from the item record as well as from the manifest entry checked
  // above.
  EXPECT_FALSE(vault().read_item_record(keys_, r.id)->deleted_at);
  EXPECT_EQ(error_text(vault().edits().restore_item(keys_, r.id)), "item not found");
}

TEST_F(ItemChanges, RecordingUseTouchesOnlyTheManifest) {
  const ItemRecord r = create(note_payload("N"));
  const std::string file = read_text(item_path(root_, r.id));
  // The use is noted in the manifest alone. The item file keeps its bytes and its version, so the
  // update below can still expect version 1.
  ASSERT_TRUE(vault().edits().record_item_use(keys_, r.id));
  const ItemMetadata used = entry(r.id);
  EXPECT_TRUE(used.last_used_at);
  EXPECT_EQ(used.version, 1u);
  EXPECT_EQ(used.updated_at, r.updated_at);
  EXPECT_EQ(read_text(item_path(root_, r.id)), file);
  // An update keeps the later last use of the manifest.
  ASSERT_TRUE(vault().edits().update_item(keys_, r.id, note_payload("M"), 1));
  EXPECT_EQ(entry(r.id).last_used_at, used.last_used_at);
}

TEST_F(ItemChanges, PurgeRemovesTrashedItemsOnly) {
  const ItemRecord live = create(note_payload("live"));
  const ItemRecord gone = create(note_payload("gone"));
  // Gives the item a history folder; without it, the check below that the folder is gone would
  // pass with nothing to remove.
  ASSERT_TRUE(vault().edits().update_item(keys_, gone.id, note_payload("gone2"), 1));
  EXPECT_EQ(error_text(vault().edits().purge_item(keys_, live.id)), "item not found");
  EXPECT_TRUE(fs::exists(item_path(root_, live.id)));

  ASSERT_TRUE(vault().edits().trash_item(keys_, gone.id));
  // Plants a conflict copy by hand, with text that is no real record, so that the purge has a
  // conflicts folder to clear.
  fs::create_directories(item_conflicts_dir(root_, gone.id));
  write_text(conflict_copy_path(root_, gone.id, 1), "x");
  ASSERT_TRUE(vault().edits().purge_item(keys_, gone.id));
  EXPECT_FALSE(fs::exists(trash_item_path(root_, gone.id)));
  EXPECT_FALSE(fs::exists(trash_sig_path(root_, gone.id)));
  EXPECT_FALSE(fs::exists(item_history_dir(root_, gone.id)));
  EXPECT_FALSE(fs::exists(item_conflicts_dir(root_, gone.id)));
  EXPECT_EQ(vault().load_manifest(keys_)->find(gone.id), nullptr);
  // The purge log keeps the id after the files and the manifest entry are gone, as the one record
  // here that the item was purged.
  const auto log = purge_log::PurgeLog::deserialize(root_);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].id, gone.id);
  EXPECT_EQ(error_text(vault().get_item(keys_, gone.id)), "item not found");
}

TEST_F(ItemChanges, PurgeSucceedsWhenThePurgeLogCannotBeWritten) {
  const ItemRecord r = create(note_payload("N"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, r.id));
  // A folder at that path makes the write fail whatever rights the test runs with, where a
  // read-only file would not stop root.
  fs::create_directories(root_ / "sync.purged.json" / "blocked");  // a folder where the log should be
  log_lines.clear();
  base::testing::set_log_sink(capture);
  auto purged = vault().edits().purge_item(keys_, r.id);
  // The sink is taken out before the checks, because a failed ASSERT returns at once and would
  // leave it installed for later tests.
  base::testing::set_log_sink(nullptr);
  ASSERT_TRUE(purged) << error_text(purged);
  ASSERT_EQ(log_lines.size(), 1u);
  // The purge reports success, so this line is where the failed log write shows; it must name the
  // item and carry the io error.
  EXPECT_TRUE(log_lines[0].starts_with("[Orbalen] 记录永久删除失败(远端密文可能残留): " + r.id.to_string() + ": io: "))
      << log_lines[0];
}

TEST_F(ItemChanges, PurgeLogListsEachIdOnce) {
  const base::Uuid id = *base::parse_uuid("0190b5d2-7f00-7000-8000-0000000000aa");
  // The log starts with schema version 2 and no entries, and must read back as version 1 after a
  // purge is recorded.
  write_text(root_ / "sync.purged.json", R"({"schema_version":2,"entries":[]})");
  ASSERT_TRUE(purge_log::record_purge(root_, id, 1'700'000'000'000));
  // The same id recorded 500 ms later adds no second entry and does not move the time of the
  // first.
  ASSERT_TRUE(purge_log::record_purge(root_, id, 1'700'000'000'500));
  const auto log = purge_log::PurgeLog::deserialize(root_);
  EXPECT_EQ(log.schema_version, 1u);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].purged_at, 1'700'000'000'000);
}

TEST_F(ItemChanges, PurgeExpiredTrashTakesItemsTrashedByTheCutoff) {
  const ItemRecord a = create(note_payload("A"));
  const ItemRecord b = create(note_payload("B"));
  const ItemRecord c = create(note_payload("C"));
  // The items are made through the fixture's vault, then the same folder is opened with a clock
  // the test moves by hand, so thirty days pass without waiting.
  base::testing::TestClock clock(std::chrono::system_clock::now());
  auto timed = manager::VaultManager::open(root_, clock);
  ASSERT_TRUE(timed);
  ASSERT_TRUE(timed->edits().trash_item(keys_, a.id));
  ASSERT_TRUE(timed->edits().trash_item(keys_, b.id));
  auto none = timed->edits().purge_expired_trash(keys_, 30);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // The manifest still lists b as trashed, but its file is gone. One item that fails must not fail
  // the whole call or keep a from being purged.
  fs::remove(trash_item_path(root_, b.id));  // b fails to purge and is left out
  // Tests the edge of the cutoff. One millisecond short of 30 days, the cutoff lies just before
  // the trashing time and nothing goes; one millisecond later the two are equal and a is purged.
  clock.advance(std::chrono::days(30) - std::chrono::milliseconds(1));
  auto early = timed->edits().purge_expired_trash(keys_, 30);
  ASSERT_TRUE(early);
  EXPECT_TRUE(early->empty());
  clock.advance(std::chrono::milliseconds(1));
  auto purged = timed->edits().purge_expired_trash(keys_, 30);
  ASSERT_TRUE(purged);
  EXPECT_EQ(*purged, std::vector<base::Uuid>{a.id});
  EXPECT_TRUE(fs::exists(item_path(root_, c.id)));
  EXPECT_TRUE(timed->edits().purge_expired_trash(keys_, 4'000'000'000u));  // the cutoff saturates
}

TEST_F(ItemChanges, ProjectReferencesBecomeCurrentValuesWhenSaved) {
  const ItemRecord db = create(login_payload("DB", "dbuser", "s3cret"));
  const ItemRecord trashed = create(login_payload("Old", "old", "old"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  ProjectBody project;
  ProjectVariable user{.key = Text("DB_USER")};
  // Of the five values added here, two are kept: the reference to db becomes the literal "dbuser",
  // and the plain literal stays. The references to a trashed item, to an id the vault does not
  // hold and to a missing field are dropped, with no error for the save.
  user.values.push_back(VariableValue{Text("prod"), RefSource{db.id, Text("username")}});
  user.values.push_back(VariableValue{std::nullopt, LiteralSource{Text("fallback")}});
  user.values.push_back(VariableValue{Text("old"), RefSource{trashed.id, Text("username")}});
  user.values.push_back(VariableValue{Text("gone"), RefSource{base::Uuid{}, Text("username")}});
  user.values.push_back(VariableValue{Text("nofield"), RefSource{db.id, Text("no such field")}});
  project.variables.push_back(std::move(user));
  ItemPayload p;
  p.title = Text("App");
  p.body = std::move(project);
  const ItemRecord app = create(std::move(p));
  const ItemPayload saved = payload(app.id);
  const auto* stored = saved.body.get_if<ProjectBody>();
  ASSERT_NE(stored, nullptr);
  // Must stop the test on a mismatch, since the lines below index both values.
  ASSERT_EQ(stored->variables[0].values.size(), 2u);
  EXPECT_EQ(stored->variables[0].values[0].stage, std::optional<Text>("prod"));
  // std::get throws if the value is still a reference, so this also checks that a literal was
  // stored.
  EXPECT_EQ(std::get<LiteralSource>(stored->variables[0].values[0].value).value.view(), "dbuser");
  EXPECT_EQ(std::get<LiteralSource>(stored->variables[0].values[1].value).value.view(), "fallback");
}

}  // namespace item_changes_test
