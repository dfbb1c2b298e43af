// Moving single items and whole vaults between unlocked vaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "base/io_fault.hpp"
#include "base/tests/file_text.hpp"
#include "base/tests/small_tmpfs.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/moves/item_moves.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace item_moves_test {

namespace fs = std::filesystem;

// Wall clock rather than steady clock, because the tests compare it with the stored created_at
// times.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Malformed text ends the test with an exception, since value() throws when parsing failed.
base::Uuid uuid(const std::string& text) { return base::parse_uuid(text).value(); }

// Two open vaults, "default" as the source and "v_b" as the target. Moves go through the sessions
// in state, while most checks read the same folders through handle(vault), so they see what is on
// disk and not only what a session remembers.
class ItemMoves : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    open_vault("v_b");
  }

  // Writes through the vault's handle and not through a session. The returned reference carries
  // the attachment id, which tests use to find the blob or to compare with the copy.
  vault_core::AttachmentRef attach(const std::string& item, std::string name, std::string mime,
                                   std::vector<std::uint8_t> bytes, const std::string& vault = "default") {
    auto& h = handle(vault);
    return h.manager.attachments().add_attachment(h.keys, uuid(item), name, mime, bytes).value();
  }
  // Copies the bytes into a plain vector so that they compare directly with literals; a failed
  // read throws.
  std::vector<std::uint8_t> content(const std::string& item, const base::Uuid& attachment, const std::string& vault) {
    auto& h = handle(vault);
    auto bytes = h.manager.attachments().read_attachment(h.keys, uuid(item), attachment).value();
    return {bytes.begin(), bytes.end()};
  }
  // Archived items are counted unless the caller passes false.
  std::set<std::string> live_ids(const std::string& vault, bool archived = true) {
    auto& h = handle(vault);
    vault_core::manager::ItemListFilter filter;
    filter.include_archived = archived;
    std::set<std::string> found;
    const auto listing = h.manager.listing().list_items(h.keys, filter);
    // A failed listing throws instead of giving an empty set, because several tests take an empty
    // set as proof that nothing is in the vault.
    if (!listing) throw std::runtime_error("listing " + vault + " failed: " + listing.error().describe());
    const auto& listed = *listing;
    for (const auto& entry : listed) found.insert(entry.id.to_string());
    return found;
  }
  std::set<std::string> trashed_ids(const std::string& vault) {
    std::set<std::string> found;
    const auto trashed = handle(vault).manager.upkeep().list_trashed_item_ids().value();
    for (const auto& id : trashed) found.insert(id.to_string());
    return found;
  }
  // Any read error counts as absence, an unreadable item as well as a missing one.
  bool exists_in(const std::string& item, const std::string& vault) {
    auto& h = handle(vault);
    return static_cast<bool>(h.manager.get_item(h.keys, uuid(item)));
  }
  // Purges every item of both vaults.
  void empty_vaults() {
    for (const char* vault : {"default", "v_b"}) {
      auto& h = handle(vault);
      // The ids are gathered in full before the first purge, so the loop does not walk a listing
      // that its own purges change. An id found both live and trashed is purged once.
      std::set<std::string> all = live_ids(vault);
      all.merge(trashed_ids(vault));
      for (const auto& id : all) {
        (void)h.manager.edits().trash_item(h.keys, uuid(id));
        // The result of trashing is ignored because an item may be in the trash already, but the
        // purge has to succeed. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(h.manager.edits().purge_item(h.keys, uuid(id)));
      }
    }
  }
  // Every file of a vault folder with its content, for "nothing changed".
  std::map<std::string, std::string> contents(const std::string& vault) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder(vault))) {
      // Indexing the map makes an entry for a folder too, with empty content, so a folder added or
      // removed counts as a change even when it holds no files.
      std::string& content = out[entry.path().lexically_relative(folder(vault)).string()];
      if (entry.is_regular_file()) content = base::testing::file_text(entry.path());
    }
    return out;
  }
  // Through the vault's running session: every item and attachment reads,
  // and an item can be created and edited.
  void expect_vault_works(const std::string& vault, const std::string& where) {
    // Uses the session and not handle(), since it is the session's own state that has to survive a
    // refused move. The first error ends the walk and becomes the result.
    auto read = state.with_session(vault, [](session::Session& s) -> vault_core::VaultResult<void> {
      auto listed = s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::everything());
      if (!listed) return std::unexpected(listed.error());
      for (const auto& entry : *listed) {
        auto item = s.manager.get_item(s.keys, entry.id);
        if (!item) return std::unexpected(item.error());
        for (const auto& ref : item->attachments)
          if (auto bytes = s.manager.attachments().read_attachment(s.keys, entry.id, ref.id); !bytes)
            return std::unexpected(bytes.error());
      }
      return {};
    });
    EXPECT_TRUE(read) << where << ": " << vault << " does not read";
    // Leaves one more item in the vault, at version 1 until the update below. Snapshots taken
    // before this call therefore no longer match after it.
    const std::string made = create(input_of("After", note_body()), vault);
    EXPECT_TRUE(items::update_item(state, made, 1, input_of("After, edited", note_body()), std::string_view(vault)))
        << where << ": " << vault << " does not change";
  }
  // Moves the item with the disk full from each file operation of a move
  // on: a refused move leaves both vaults' files as they were, and both work
  // through their running sessions at once; the last one moves it.
  void refuse_whole_until_moved(const std::string& id, const std::string& title, std::uint64_t operations) {
    // One round more than the counted operations: with a count of 5, rounds 1 to 5 can hit an
    // operation of the move, and round 6 starts the full disk only after the fifth, so that round
    // is expected to move the item.
    for (std::uint64_t nth = 1; nth <= operations + 1; ++nth) {
      const std::string where = "the disk full from operation " + std::to_string(nth);
      // Taken afresh in each round, because expect_vault_works added an item to both vaults at the
      // end of the round before.
      const auto source_before = contents("default");
      const auto target_before = contents("v_b");
      // Held outside the inner block so that the result outlives the fault. The fault has to be
      // gone before the checks, which read files and also write new items.
      std::optional<CoreResult<std::string>> moved;
      {
        base::testing::ScopedIoFault full(nth, base::testing::ScopedIoFault::Action::full);
        moved = moves::move_item(state, id, std::nullopt, "v_b");
      }
      // A move that succeeds in an earlier round also ends the loop, provided the item is whole in
      // the target and gone from the source.
      if (*moved) {
        EXPECT_FALSE(exists_in(id, "default")) << where;
        EXPECT_EQ(stored_payload(**moved, "v_b").title.view(), title) << where;
        EXPECT_EQ(stored_payload(**moved, "v_b").attachments.size(), 1u) << where;
        return;
      }
      // The exact error is compared, so a refusal for another reason fails the test even when
      // nothing changed.
      EXPECT_EQ(error_of(*moved), FfiError(FfiError::Io{"the disk is full"}))
          << where << ": " << error_of(*moved).debug();
      EXPECT_EQ(contents("default"), source_before) << where << ": the source changed";
      EXPECT_EQ(contents("v_b"), target_before) << where << ": the target changed";
      expect_vault_works("default", where);
      expect_vault_works("v_b", where);
      // Stops at the first bad round; later rounds would start from vaults that are already wrong
      // and bury the first message.
      if (HasFailure()) return;
    }
    // Reached only when every round was refused, the last one included.
    ADD_FAILURE() << "never moved";
  }

  // Every file of a vault folder, for "nothing changed".
  std::set<std::string> files(const std::string& vault) {
    // Paths only, so a file rewritten in place goes unnoticed here; contents() is the stricter
    // check.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder(vault)))
      out.insert(entry.path().lexically_relative(folder(vault)).string());
    return out;
  }
};

// The edit before the move gives the item a second version and a history folder, so the test can
// see both the payload carried over and the old folder removed.
TEST_F(ItemMoves, AMovedItemIsANewItemInTheTargetWithItsPayloadAndAttachmentsAndIsGoneFromTheSource) {
  const std::string id = create(input_of("Bank", login_at("https://bank.example")));
  auto updated = value_of(items::update_item(state, id, 1, input_of("Bank 2", login_at("https://bank.example")),
                                             std::string_view("default")));
  ASSERT_EQ(updated.version, 2u);
  const auto first = attach(id, "a.pdf", "application/pdf", {1, 2, 3});
  // An attachment of zero bytes is the edge case: it must arrive as an empty attachment and not be
  // dropped.
  const auto second = attach(id, "b.txt", "text/plain", {});
  // Payload and creation time are read now because the source item can no longer be read after the
  // move.
  const auto source_payload = stored_payload(id);
  const std::int64_t created_at = summary(id).created_at;
  // A lower bound for the copies' created_at: attachments get a new time in the target, while the
  // item itself keeps its old one.
  const std::int64_t before = now_ms();

  const std::string moved = value_of(moves::move_item(state, id, std::nullopt, "v_b"));

  EXPECT_NE(moved, id);
  // Parsing the id and printing it again gives the same text, so the call returns ids in the
  // standard written form.
  EXPECT_EQ(uuid(moved).to_string(), moved);
  EXPECT_FALSE(exists_in(id, "default"));
  EXPECT_FALSE(fs::exists(vault_core::item_history_dir(folder("default"), uuid(id))));
  // The source item is removed for good and not put in the trash.
  EXPECT_TRUE(trashed_ids("default").empty());

  auto target = stored_payload(moved, "v_b");
  ASSERT_EQ(target.attachments.size(), 2u);
  // Originals and copies are paired by index, so the loop also checks that the attachments keep
  // their order.
  const std::vector<vault_core::AttachmentRef> originals = {first, second};
  const std::vector<std::vector<std::uint8_t>> contents = {{1, 2, 3}, {}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& copy = target.attachments[i];
    EXPECT_NE(copy.id, originals[i].id);
    EXPECT_EQ(copy.filename, originals[i].filename);
    EXPECT_EQ(copy.mime_type, originals[i].mime_type);
    EXPECT_EQ(copy.size_bytes, originals[i].size_bytes);
    EXPECT_GE(copy.created_at, before);
    EXPECT_EQ(content(moved, copy.id, "v_b"), contents[i]);
  }
  // Attachments are taken from the target because their ids and times differ on purpose.
  // Everything else in the payload is then compared in one step, fields added later included.
  auto expected = source_payload;
  expected.attachments = target.attachments;
  EXPECT_EQ(target, expected);
  EXPECT_EQ(summary(moved, "v_b").created_at, created_at);
}

// A read by id finds the vault that holds the item through each vault's
// table by id: it must follow moves, deletions, writes by another handle,
// and a vault locked and unlocked again.
TEST_F(ItemMoves, AReadByIdFollowsTheItemThroughMovesDeletionsAndLocking) {
  // No vault is named, so each call has to find the holder by itself. Every failure reads as
  // "missing", whether the item is gone or its vault is locked.
  auto read = [&](const std::string& id) -> std::string {
    auto detail = socket_requests::render_item_text(state, id, std::nullopt);
    return detail ? detail->title : "missing";
  };
  const std::string kept = create(input_of("Kept", note_body()));
  const std::string travels = create(input_of("Travels", note_body()));
  const std::string other = create(input_of("Other", note_body()), "v_b");
  EXPECT_EQ(read(kept), "Kept");
  EXPECT_EQ(read(other), "Other");

  const std::string moved = value_of(moves::move_item(state, travels, std::string_view("default"), "v_b"));
  EXPECT_EQ(read(moved), "Travels");
  EXPECT_EQ(read(travels), "missing");

  // Written by another handle on the same folder, behind the session's back.
  auto& behind = handle("v_b");
  ASSERT_TRUE(behind.manager.edits().trash_item(behind.keys, uuid(other)));
  // Trashing does not hide an item from a read by id; only the purge below makes it missing.
  EXPECT_EQ(read(other), "Other");
  ASSERT_TRUE(behind.manager.edits().purge_item(behind.keys, uuid(other)));
  EXPECT_EQ(read(other), "missing");
  // Reuses the payload of an item in the other vault under a new title. The new item gets its own
  // id, so the original still reads as "Kept" later on.
  auto payload = stored_payload(kept, "default");
  payload.title = vault_core::Text("Added");
  auto added = behind.manager.edits().create_item(behind.keys, std::move(payload));
  ASSERT_TRUE(added) << added.error().describe();
  EXPECT_EQ(read(added->id.to_string()), "Added");

  // Locking one vault takes away only its own items; the other vault still answers.
  lock_vault("v_b");
  EXPECT_EQ(read(moved), "missing");
  EXPECT_EQ(read(kept), "Kept");
  // Builds the session again from the folder and a copy of the keys, as a fresh unlock would.
  // Nothing from the old session is left, so the item added by the other handle has to be found
  // from disk as well.
  auto reopened = session::vault_folder_handle(folder("v_b"));
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(state.insert_session("v_b", session::Session{std::move(*reopened), behind.keys.clone()}));
  EXPECT_EQ(read(moved), "Travels");
  EXPECT_EQ(read(added->id.to_string()), "Added");
}

// A move changes where the item is kept, not what it is: its age, its
// archived state and its earlier versions (numbered and labelled) come
// along, sealed for the new vault, and it goes on from its own version.
TEST_F(ItemMoves, AMovedItemKeepsItsVersionCreationTimeArchiveAndHistory) {
  const std::string id = create(input_of("Draft", note_body("first")));
  const std::int64_t created_at = summary(id).created_at;
  // Waits for the clock to pass the creation time. Otherwise the edit could carry the same
  // millisecond, and a move that took the wrong time for created_at could pass unseen.
  while (now_ms() <= created_at) {
  }
  value_of(items::update_item(state, id, 1, input_of("Final", note_body("second")), std::string_view("default")));
  // Gives the history its second, labelled entry, so both kinds of earlier copy take part in the
  // move.
  keep_conflict_copy(id, 1);
  auto& h = handle("default");
  // Passes the version as it stands now instead of a fixed number, so the call does not depend on
  // how the steps above count versions.
  ASSERT_TRUE(h.manager.edits().set_archived(h.keys, uuid(id), true, version(id)));
  const auto history = value_of(items::list_item_history(state, id, std::string_view("default")));
  ASSERT_EQ(history.size(), 2u);
  std::vector<std::string> titles;
  for (const auto& entry : history)
    titles.push_back(
        value_of(items::get_item_history(state, id, entry.version, entry.snapshot, "default")).summary.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Draft", "Final"}));  // the numbered copy, then the labelled one
  // Read after archiving, the last change in the source, so this is the version the target has to
  // continue from.
  const std::uint32_t source_version = version(id);

  const std::string moved = value_of(moves::move_item(state, id, std::string_view("default"), "v_b"));

  EXPECT_EQ(version(moved, "v_b"), source_version);
  const auto moved_summary = summary(moved, "v_b");
  EXPECT_EQ(moved_summary.created_at, created_at);
  EXPECT_TRUE(moved_summary.archived_at);
  const auto moved_history = value_of(items::list_item_history(state, moved, std::string_view("v_b")));
  // Has to hold before the loop, which indexes both lists with the same i.
  ASSERT_EQ(moved_history.size(), history.size());
  for (std::size_t i = 0; i < history.size(); ++i) {
    EXPECT_EQ(moved_history[i].version, history[i].version);
    EXPECT_EQ(moved_history[i].saved_at, history[i].saved_at);
    // Only the presence of a label is compared, not its text.
    EXPECT_EQ(moved_history[i].snapshot.has_value(), history[i].snapshot.has_value());
    // Each entry names the new item; the old id does not travel along in the history.
    EXPECT_EQ(moved_history[i].item_id, moved);
    const auto old =
        value_of(items::get_item_history(state, moved, moved_history[i].version, moved_history[i].snapshot, "v_b"));
    // Reading each old copy through the target's session shows that it opens there, and the title
    // shows that it is the right copy in the right place.
    EXPECT_EQ(old.summary.title, titles[i]);
  }
  EXPECT_FALSE(fs::exists(vault_core::item_history_dir(folder("default"), uuid(id))));

  // Edited in its new vault, it adds to that history rather than writing over it.
  value_of(
      items::update_item(state, moved, source_version, input_of("Later", note_body("third")), std::string_view("v_b")));
  // The edit turned the moved item's current version into one more numbered entry: with two
  // entries brought along, three are expected now.
  const auto grown = value_of(items::list_item_history(state, moved, std::string_view("v_b")));
  ASSERT_EQ(grown.size(), history.size() + 1);
  // That new entry holds the state at the time of the move, titled "Final", while "Later" is the
  // current version.
  EXPECT_EQ(value_of(items::get_item_history(state, moved, source_version, std::nullopt, "v_b")).summary.title,
            "Final");
}

// Each call breaks one rule, or two at once to show which is checked first: the id, then equal
// vaults, then whether the vault is unlocked, then whether the item exists.
TEST_F(ItemMoves, RefusalsComeInOrderAndChangeNothing) {
  const std::string id = create(input_of("Note", note_body()));
  const auto before = files("default");
  // The id is looked at before the vaults.
  const FfiError bad_id = error_of(moves::move_item(state, "not-a-uuid", std::string_view("v_b"), "v_b"));
  ASSERT_TRUE(bad_id.is<FfiError::InvalidInput>());
  EXPECT_TRUE(bad_id.get_if<FfiError::InvalidInput>()->text.starts_with("invalid uuid: "));
  const FfiError same = FfiError::InvalidInput{"source and target vault are the same"};
  // With no source named, the vault that holds the item counts as the source, and that is the
  // target itself.
  EXPECT_EQ(error_of(moves::move_item(state, id, std::nullopt, "default")), same);
  // The item is in "default" and not in "v_b", but equal vaults are refused before the item is
  // looked for.
  EXPECT_EQ(error_of(moves::move_item(state, id, std::string_view("v_b"), "v_b")), same);
  EXPECT_EQ(error_of(moves::move_all_items(state, "default", "default")), same);
  // A vault name that has no session gives the same error as a locked vault.
  EXPECT_EQ(error_of(moves::move_item(state, id, std::string_view("v_none"), "v_b")),
            FfiError(FfiError::NotUnlocked{}));
  // Well formed but held by no vault, so the search itself has to end in NotFound.
  EXPECT_EQ(error_of(moves::move_item(state, "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071", std::nullopt, "v_b")),
            FfiError(FfiError::NotFound{}));
  EXPECT_EQ(files("default"), before);
  EXPECT_TRUE(live_ids("v_b").empty());
}

TEST_F(ItemMoves, ALockedTargetChangesNeitherVault) {
  const std::string id = create(input_of("Note", note_body()));
  attach(id, "a.bin", "application/octet-stream", {7});
  // Both snapshots are taken while the vault is still unlocked; comparing them later needs no
  // keys, only the folders on disk.
  const auto source_before = files("default");
  const auto target_before = files("v_b");
  lock_vault("v_b");
  EXPECT_EQ(error_of(moves::move_item(state, id, std::nullopt, "v_b")), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(moves::move_all_items(state, "default", "v_b")), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(files("default"), source_before);
  EXPECT_EQ(files("v_b"), target_before);
}

TEST_F(ItemMoves, WhileAKeyRotationRefusesWritesNeitherVaultChanges) {
  const std::string id = create(input_of("Note", note_body()));
  const auto source_before = files("default");
  const auto target_before = files("v_b");
  ASSERT_TRUE(state.refuse_item_writes(true));
  // Compared with the session layer's own constant, so the wording can change in one place without
  // breaking this test.
  const FfiError refused = FfiError::Unavailable{std::string(session::rotation_in_progress_text)};
  EXPECT_EQ(error_of(moves::move_item(state, id, std::nullopt, "v_b")), refused);
  EXPECT_EQ(error_of(moves::move_all_items(state, "default", "v_b")), refused);
  ASSERT_TRUE(state.refuse_item_writes(false));
  EXPECT_EQ(files("default"), source_before);
  EXPECT_EQ(files("v_b"), target_before);
}

TEST_F(ItemMoves, AnItemInTheSourceTrashBecomesALiveItemInTheTarget) {
  const std::string id = create(input_of("Old", note_body()));
  auto& h = handle("default");
  ASSERT_TRUE(h.manager.edits().trash_item(h.keys, uuid(id)));
  // The source is left out, so the search for the item's vault has to look in the trash too.
  const std::string moved = value_of(moves::move_item(state, id, std::nullopt, "v_b"));
  // Compared with the returned id, so exactly one live item may exist in the target.
  EXPECT_EQ(live_ids("v_b"), std::set<std::string>{moved});
  EXPECT_TRUE(trashed_ids("v_b").empty());
  EXPECT_TRUE(trashed_ids("default").empty());
  EXPECT_FALSE(exists_in(id, "default"));
}

TEST_F(ItemMoves, AnAttachmentWhoseContentIsNotHereStopsTheMoveBeforeAnythingIsWritten) {
  const std::string id = create(input_of("Note", note_body()));
  const auto gone = attach(id, "a.bin", "application/octet-stream", {7});
  // Removes only the blob. The payload still lists the attachment, so the move finds out when it
  // needs the content.
  fs::remove(vault_core::attachment_blob_path(folder("default"), gone.id));
  const auto source_before = files("default");
  const auto target_before = files("v_b");
  // The same error as for an unknown item, although the item itself is there.
  EXPECT_EQ(error_of(moves::move_item(state, id, std::nullopt, "v_b")), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(files("default"), source_before);
  EXPECT_EQ(files("v_b"), target_before);
}

TEST_F(ItemMoves, AMoveThatFailsWhileCopyingAttachmentsChangesNeitherVault) {
  const std::string id = create(input_of("Note", note_body()));
  attach(id, "a.bin", "application/octet-stream", {7, 8});
  const auto source_before = contents("default");
  // Attachment blobs cannot be written into the target any more.
  fs::remove_all(vault_core::attachments_dir(folder("v_b")));
  // A plain file where the folder belongs makes every write below that path fail. Unlike removed
  // permissions, this also works when the tests run as root.
  write_text(vault_core::attachments_dir(folder("v_b")), "in the way");
  // Taken after the obstacle is in place, so the obstacle itself does not count as a change.
  const auto target_before = contents("v_b");

  // Only the failure is required here; which error comes back is left open.
  EXPECT_FALSE(moves::move_item(state, id, std::nullopt, "v_b"));

  EXPECT_EQ(contents("default"), source_before);
  EXPECT_EQ(stored_payload(id).attachments.size(), 1u);
  EXPECT_EQ(contents("v_b"), target_before);
  EXPECT_TRUE(live_ids("v_b").empty());
}

// Whichever file write fails, one whole copy of the item (payload and
// every attachment) is left in the source or in the target.
TEST_F(ItemMoves, AMoveStoppedAtAnyWriteLeavesAWholeCopy) {
  const std::vector<std::vector<std::uint8_t>> contents = {{1, 2, 3}};
  // Answers false for anything less than a whole copy and never fails the test itself, since a
  // missing copy on one side is allowed. Title, number of attachments and their bytes must all
  // match.
  auto whole_in = [&](const std::string& item, const std::string& vault, const std::string& title) {
    auto& h = handle(vault);
    auto payload = h.manager.get_item(h.keys, uuid(item));
    if (!payload || payload->title.view() != title || payload->attachments.size() != contents.size()) return false;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      auto bytes = h.manager.attachments().read_attachment(h.keys, uuid(item), payload->attachments[i].id);
      if (!bytes || std::vector<std::uint8_t>(bytes->begin(), bytes->end()) != contents[i]) return false;
    }
    return true;
  };
  // Has no fixed end: n grows until the fault does not fire. If a move made 5 operations, rounds 1
  // to 5 would be struck and round 6 would run through.
  for (std::uint64_t n = 1;; ++n) {
    // A title of its own for each round lets a copy be tied to its round, as its id in the target
    // is not known when the move fails.
    const std::string title = "Item " + std::to_string(n);
    const std::string id = create(input_of(title, note_body()));
    for (const auto& bytes : contents) attach(id, "f.bin", "application/octet-stream", bytes);
    std::optional<CoreResult<std::string>> moved;
    bool fired = false;
    {
      base::testing::ScopedIoFault fault(n);
      moved = moves::move_item(state, id, std::nullopt, "v_b");
      // Asked inside the block, because the fault object is gone after it.
      fired = fault.fired();
    }
    // A write torn between a file and its signature is mended at the next
    // unlock; mend it here the same way before looking.
    for (const char* vault : {"default", "v_b"}) {
      auto& h = handle(vault);
      ASSERT_TRUE(h.manager.upkeep().repair_item_signatures(h.keys)) << n;
      ASSERT_TRUE(h.manager.upkeep().repair_manifest_signature(h.keys)) << n;
    }
    bool whole_in_target = false;
    // Looks through every live item of the target, since a failed move returns no id to look up.
    for (const auto& copy : live_ids("v_b")) whole_in_target = whole_in_target || whole_in(copy, "v_b", title);
    if (!fired) {
      // With no fault fired, half results are not accepted: the move must have succeeded, with a
      // whole copy in the target and none in the source.
      ASSERT_TRUE(*moved);
      EXPECT_TRUE(whole_in(**moved, "v_b", title));
      EXPECT_FALSE(exists_in(id, "default"));
      break;
    }
    // Having both copies is allowed here; losing the item is not.
    EXPECT_TRUE(whole_in(id, "default", title) || whole_in_target) << "write " << n;
    // Clears what the failed round left on either side, so that the next round starts with two
    // vaults without items.
    empty_vaults();
  }
}

TEST_F(ItemMoves, AMoveRefusedOnAFullDiskChangesNeitherVaultAndBothWorkOnceThereIsRoom) {
  // A first item of the same shape, one note with one attachment, is moved only to count the file
  // operations of a move.
  const std::string probe = create(input_of("Probe", note_body()));
  attach(probe, "p.bin", "application/octet-stream", {1, 2});
  std::uint64_t operations = 0;
  {
    // A number that is never reached, so the fault only counts and the probe's move runs
    // undisturbed.
    base::testing::ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    value_of(moves::move_item(state, probe, std::nullopt, "v_b"));
    operations = counter.operations();
  }
  const std::string id = create(input_of("Moved", note_body()));
  attach(id, "f.bin", "application/octet-stream", {4, 5, 6});
  refuse_whole_until_moved(id, "Moved", operations);
}

// The vaults on a real small disk that fills up.
class ItemMovesOnTmpfs : public ItemMoves {
 protected:
  void SetUp() override {
    // The disk is mounted before the vaults are opened, so that their folders are made on it.
    // Mounted afterwards, it would hide the folders already there.
    disk_.emplace(data_root(), "4m");
    // Skipping in SetUp keeps the test body from running, but TearDown is still called.
    if (!disk_->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    ItemMoves::SetUp();
  }
  // Sessions and handles go first: a file they still held open could keep the disk busy when it is
  // taken down.
  void TearDown() override {
    state.drop_sessions();
    handles.clear();
    disk_.reset();
  }
  // Optional because the mount is made in SetUp and has to end in TearDown, before the fixture's
  // own members are destroyed.
  std::optional<base::testing::SmallTmpfs> disk_;
};

// With room for none, then a little more each time: every refused move
// leaves both vaults as they were and working, until one has room to finish.
TEST_F(ItemMovesOnTmpfs, AMoveWithRoomForOnlyPartOfItChangesNeitherVaultAndBothWorkOnceThereIsRoom) {
  const std::string id = create(input_of("Moved", note_body()));
  // 6000 bytes need more than one step of 4096, so the disk can also run full in the middle of
  // this attachment.
  attach(id, "f.bin", "application/octet-stream", std::vector<std::uint8_t>(6000, 7));
  ASSERT_TRUE(disk_->fill());
  // The filler's size on a full disk, from which each round works out how much to give back.
  const std::uintmax_t full = disk_->filled();
  std::uint32_t refusals = 0;
  // Grows by 4096 bytes a round up to 1 MiB, at most 257 rounds, and never asks for more room than
  // the filler takes up.
  for (std::uintmax_t room = 0; room <= std::min<std::uintmax_t>(full, 1u << 20); room += 4096) {
    const std::string where = std::to_string(room) + " bytes of room";
    disk_->leave_room(full, room);
    // The snapshots only read, so they do not use up the little room this round has.
    const auto source_before = contents("default");
    const auto target_before = contents("v_b");
    auto moved = moves::move_item(state, id, std::nullopt, "v_b");
    if (moved) {
      EXPECT_FALSE(exists_in(id, "default")) << where;
      EXPECT_EQ(stored_payload(*moved, "v_b").attachments.size(), 1u) << where;
      break;
    }
    ++refusals;
    // A disk that is really full gives the same error as the injected one in the test above.
    EXPECT_EQ(error_of(moved), FfiError(FfiError::Io{"the disk is full"})) << where;
    EXPECT_EQ(contents("default"), source_before) << where << ": the source changed";
    EXPECT_EQ(contents("v_b"), target_before) << where << ": the target changed";
    if (HasFailure()) return;
  }
  // Guards against a run that proves little: with three refusals or fewer, the move would hardly
  // have been cut at different points.
  EXPECT_GT(refusals, 3u) << "the disk was never full part way";
  // The working checks come only now because they create and edit items, which needs room and
  // would disturb the measured rounds.
  disk_->empty();
  expect_vault_works("default", "room again");
  expect_vault_works("v_b", "room again");
}

TEST_F(ItemMoves, MovingAllTakesLiveArchivedAndFavouriteItemsAndLeavesTheTrash) {
  const std::string plain = create(input_of("Plain", note_body()));
  const std::string archived = create(input_of("Archived", note_body()));
  const std::string favourite = create(input_of("Favourite", note_body()));
  const std::string trashed = create(input_of("Trashed", note_body()));
  auto& h = handle("default");
  // The 1 is the version of an item just created and not yet edited.
  ASSERT_TRUE(h.manager.edits().set_archived(h.keys, uuid(archived), true, 1));
  ASSERT_TRUE(h.manager.edits().set_favorite(h.keys, uuid(favourite), true, 1));
  ASSERT_TRUE(h.manager.edits().trash_item(h.keys, uuid(trashed)));

  // Three of the four items count; the trashed one is neither moved nor counted.
  EXPECT_EQ(value_of(moves::move_all_items(state, "default", "v_b")), 3u);

  EXPECT_TRUE(live_ids("default").empty());
  EXPECT_EQ(trashed_ids("default"), std::set<std::string>{trashed});
  // Moved items have new ids, so they are recognised by title. The multiset would also show an
  // item moved twice.
  std::multiset<std::string> titles;
  for (const auto& moved : live_ids("v_b")) titles.insert(std::string(stored_payload(moved, "v_b").title.view()));
  EXPECT_EQ(titles, (std::multiset<std::string>{"Archived", "Favourite", "Plain"}));
  for (const auto& moved : live_ids("v_b")) {
    const auto payload = stored_payload(moved, "v_b");
    // Checks both directions: the favourite kept its flag, and no other item gained one.
    EXPECT_EQ(payload.favorite, payload.title.view() == "Favourite");
  }
  // With only trash left, moving all is still a success, with a count of zero.
  EXPECT_EQ(value_of(moves::move_all_items(state, "default", "v_b")), 0u);
}

TEST_F(ItemMoves, MovingAllStopsAtTheFirstFailureKeepingWhatMoved) {
  const std::string older = create(input_of("Older", note_body()));
  const std::string newer = create(input_of("Newer", note_body()));
  // Fixed times one second apart settle the order; two items created in quick succession could
  // share a time.
  set_updated_at(older, t0);
  set_updated_at(newer, t0 + 1000);
  // The older item cannot be read: the newer one moves first, then the call stops.
  damage_item_file(older);
  // The call as a whole fails and gives no count, although one item has moved by then.
  EXPECT_FALSE(moves::move_all_items(state, "default", "v_b"));
  // The damaged item is still listed in the source: the move did not drop what it could not read.
  EXPECT_EQ(live_ids("default"), std::set<std::string>{older});
  ASSERT_EQ(live_ids("v_b").size(), 1u);
  EXPECT_EQ(stored_payload(*live_ids("v_b").begin(), "v_b").title.view(), "Newer");
}

}  // namespace item_moves_test
}  // namespace safecore::test
