// The manifest's change log: single changes append to it and leave the
// sealed manifest alone, every reader (a fresh handle, another process, a
// rekey) sees the log's changes, a log that passed its bounds is folded
// into a whole manifest, and a log whose records were dropped, moved,
// replayed or edited is refused or not applied.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vault_core/manager/rekey.hpp"
#include "vault_core/store/manifest_log.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_fixture.hpp"

namespace manifest_log_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;

constexpr std::size_t header_bytes = 72;

// The log's header and its records, as bytes.
struct LogParts {
  std::string header;
  std::vector<std::string> records;
  std::string join() const {
    std::string out = header;
    for (const auto& record : records) out += record;
    return out;
  }
};

LogParts split_log(const std::string& bytes) {
  LogParts parts{bytes.substr(0, header_bytes), {}};
  for (std::size_t at = header_bytes; at + 4 <= bytes.size();) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
      length |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    const std::size_t size = 4 + length + 64;
    parts.records.push_back(bytes.substr(at, size));
    at += size;
  }
  return parts;
}

class ManifestLog : public VaultTest {
 protected:
  std::string log_bytes() const { return read_text(manifest_log_path(root_)); }
  std::string pair_bytes() const { return read_text(manifest_path(root_)) + read_text(manifest_sig_path(root_)); }

  // What a handle lists, by title with its state, in listing order.
  std::vector<std::string> state_of(manager::VaultManager& handle) {
    std::vector<std::string> out;
    auto listed = handle.listing().list_items(keys_, manager::ItemListFilter::everything());
    EXPECT_TRUE(listed) << error_text(listed);
    if (!listed) return out;
    for (const auto& entry : *listed)
      out.push_back(std::string(entry.title.view()) + " v" + std::to_string(entry.version) +
                    (entry.favorite ? " favorite" : "") + (entry.is_trashed() ? " trashed" : "") +
                    (entry.last_used_at ? " used" : ""));
    return out;
  }
  std::vector<std::string> state_on_disk() {
    auto fresh = reopen();
    return state_of(fresh);
  }
};

TEST_F(ManifestLog, EachSingleChangeAppendsOneRecordAndEveryFreshReaderSeesIt) {
  auto kept = create(note_payload("Kept"));
  auto changed = create(note_payload("Changed"));
  auto purged = create(note_payload("Purged"));
  const std::string pair = pair_bytes();
  const std::vector<std::pair<const char*, std::function<bool()>>> changes{
      {"update",
       [&] { return vault().edits().update_item(keys_, changed.id, note_payload("Changed v2"), 1).has_value(); }},
      {"favorite", [&] { return vault().edits().set_favorite(keys_, changed.id, true, 2).has_value(); }},
      {"use", [&] { return vault().edits().record_item_use(keys_, kept.id).has_value(); }},
      {"trash", [&] { return vault().edits().trash_item(keys_, purged.id).has_value(); }},
      {"restore", [&] { return vault().edits().restore_item(keys_, purged.id).has_value(); }},
      {"trash again", [&] { return vault().edits().trash_item(keys_, purged.id).has_value(); }},
      {"purge", [&] { return vault().edits().purge_item(keys_, purged.id).has_value(); }},
  };
  std::size_t records = split_log(log_bytes()).records.size();
  EXPECT_EQ(records, 3u);
  for (const auto& [name, change] : changes) {
    ASSERT_TRUE(change()) << name;
    EXPECT_EQ(split_log(log_bytes()).records.size(), ++records) << name;
    EXPECT_EQ(pair_bytes(), pair) << name << ": the sealed manifest was written whole";
    EXPECT_EQ(state_on_disk(), state_of(vault())) << name;
  }
  EXPECT_EQ(state_of(vault()), (std::vector<std::string>{"Changed v2 v3 favorite", "Kept v1 used"}));
  EXPECT_TRUE(*reopen().manifest_matches_disk(keys_));
}

TEST_F(ManifestLog, ALogPastItsBoundIsFoldedIntoAWholeManifestAndTheNextChangeStartsAnew) {
  auto item = create(note_payload("Used"));
  const std::string pair = pair_bytes();
  for (std::uint32_t i = 1; i < manager::VaultManager::max_log_records; ++i)
    ASSERT_TRUE(vault().edits().record_item_use(keys_, item.id)) << i;
  EXPECT_EQ(split_log(log_bytes()).records.size(), manager::VaultManager::max_log_records);
  EXPECT_EQ(pair_bytes(), pair);

  ASSERT_TRUE(vault().edits().update_item(keys_, item.id, note_payload("Folded"), 1));
  EXPECT_NE(pair_bytes(), pair);
  // The old log is stale now: beside the new manifest nothing of it applies.
  EXPECT_EQ(state_on_disk(), std::vector<std::string>{"Folded v2 used"});
  ASSERT_TRUE(vault().edits().set_favorite(keys_, item.id, true, 2));
  EXPECT_EQ(split_log(log_bytes()).records.size(), 1u);
  EXPECT_EQ(state_on_disk(), std::vector<std::string>{"Folded v3 favorite used"});
}

TEST_F(ManifestLog, ARecordDroppedMovedEditedOrCopiedIsRefusedOrNeverApplied) {
  // Four records, each a change that applied twice or out of place shows.
  auto one = create(note_payload("One"));
  create(note_payload("Two"));
  ASSERT_TRUE(vault().edits().update_item(keys_, one.id, note_payload("One b"), 1));
  const std::vector<std::string> three = state_on_disk();
  ASSERT_TRUE(vault().edits().update_item(keys_, one.id, note_payload("One c"), 2));
  const std::vector<std::string> four = state_on_disk();
  ASSERT_EQ(four, (std::vector<std::string>{"One c v3", "Two v1"}));
  ASSERT_EQ(three, (std::vector<std::string>{"One b v2", "Two v1"}));
  const LogParts log = split_log(log_bytes());
  ASSERT_EQ(log.records.size(), 4u);

  // A record of another vault's log, with the same keys and the same kind of change.
  std::string foreign_record;
  {
    auto other = *manager::VaultManager::create(base_ / "other", keys_, std::string("Other"));
    ASSERT_TRUE(other.edits().create_item(keys_, note_payload("Foreign")));
    ASSERT_TRUE(other.edits().create_item(keys_, note_payload("Foreign 2")));
    foreign_record = split_log(read_text(manifest_log_path(base_ / "other"))).records[1];
  }

  struct Case {
    const char* name;
    std::function<std::string()> log_bytes;
    std::optional<Kind> refused;  // none: reads, as `state`
    std::vector<std::string> state{};
  };
  auto with = [&](auto edit) {
    return [&log, edit] {
      LogParts parts = log;
      edit(parts);
      return parts.join();
    };
  };
  const std::vector<Case> cases{
      {"a record dropped from the middle", with([](LogParts& p) { p.records.erase(p.records.begin() + 1); }),
       Kind::SignatureInvalid},
      {"two records swapped", with([](LogParts& p) { std::swap(p.records[1], p.records[2]); }), Kind::SignatureInvalid},
      {"a byte of a record's body changed", with([](LogParts& p) { p.records[1][40] ^= 1; }), Kind::SignatureInvalid},
      {"an earlier record replayed at the end", with([](LogParts& p) { p.records.push_back(p.records[2]); }),
       std::nullopt, four},
      {"another vault's record appended", with([&](LogParts& p) { p.records.push_back(foreign_record); }), std::nullopt,
       four},
      {"the last record torn", with([](LogParts& p) { p.records.back().resize(p.records.back().size() / 2); }),
       std::nullopt, three},
      {"the last record's signature torn", with([](LogParts& p) { p.records.back().back() ^= 1; }), std::nullopt,
       three},
      {"the first record moved to another base", with([](LogParts& p) { p.header[20] ^= 1; }), std::nullopt,
       std::vector<std::string>{}},
  };
  for (const Case& c : cases) {
    write_text(manifest_log_path(root_), c.log_bytes());
    auto fresh = reopen();
    auto listed = fresh.listing().list_items(keys_, manager::ItemListFilter::everything());
    if (c.refused) {
      ASSERT_FALSE(listed) << c.name;
      EXPECT_EQ(listed.error().kind(), *c.refused) << c.name << ": " << listed.error().describe();
      continue;
    }
    ASSERT_TRUE(listed) << c.name << ": " << error_text(listed);
    EXPECT_EQ(state_of(fresh), c.state) << c.name;
    // The next change goes on from what verified, over whatever did not.
    ASSERT_TRUE(fresh.edits().record_item_use(keys_, one.id).has_value() || c.state.empty()) << c.name;
    if (!c.state.empty()) {
      EXPECT_EQ(state_on_disk(), state_of(fresh)) << c.name;
    }
  }
  // A rebuild writes the whole manifest from the item files again.
  write_text(manifest_log_path(root_), with([](LogParts& p) { std::swap(p.records[0], p.records[3]); })());
  auto fresh = reopen();
  ASSERT_TRUE(fresh.rebuild_manifest(keys_));
  EXPECT_EQ(state_on_disk(), four);
}

// The by-id table follows each logged change without being sorted again.
TEST_F(ManifestLog, EveryEntryIsFoundByIdAfterEachLoggedChange) {
  std::vector<base::Uuid> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(create(note_payload("Item " + std::to_string(i))).id);
  auto expect_found = [&](const std::string& where) {
    auto manifest = reopen().load_manifest(keys_);
    ASSERT_TRUE(manifest) << where << ": " << error_text(manifest);
    for (const auto& entry : manifest->items) {
      auto found = vault().listing().find_entry(keys_, entry.id);
      ASSERT_TRUE(found && *found) << where;
      EXPECT_EQ(**found, entry) << where;
    }
    EXPECT_FALSE(*vault().listing().find_entry(keys_, base::generate_uuid_v7().value())) << where;
  };
  expect_found("created");
  ASSERT_TRUE(vault().edits().update_item(keys_, ids[2], note_payload("Renamed"), 1));
  expect_found("updated");
  create(note_payload("Late"));
  expect_found("created after a lookup");
  base::Uuid early{};
  early.bytes[0] = 0x01;
  ASSERT_TRUE(vault().edits().create_item_with_id(keys_, early, note_payload("Early id")));
  expect_found("created with an id that sorts first");
  ASSERT_TRUE(vault().edits().trash_item(keys_, ids[0]));
  ASSERT_TRUE(vault().edits().purge_item(keys_, ids[0]));
  expect_found("purged");
  create(note_payload("After purge"));
  expect_found("created after a purge");
}

// A fold writes the manifest whole; the by-id table stays with it, so the
// changes after it still land on their own entries.
TEST_F(ManifestLog, ChangesAfterAFoldStillLandOnTheirOwnEntries) {
  auto used = create(note_payload("Used"));
  auto kept = create(note_payload("Kept"));
  auto favorite = create(note_payload("Favorite"));
  ASSERT_TRUE(*vault().listing().find_entry(keys_, kept.id));  // the table is sorted from here on
  for (std::uint32_t i = 3; i < manager::VaultManager::max_log_records; ++i)
    ASSERT_TRUE(vault().edits().record_item_use(keys_, used.id)) << i;
  const std::string pair = pair_bytes();
  auto folded = create(note_payload("Folded in"));
  ASSERT_NE(pair_bytes(), pair);
  ASSERT_TRUE(vault().edits().update_item(keys_, folded.id, note_payload("Folded in v2"), 1));
  ASSERT_TRUE(vault().edits().set_favorite(keys_, favorite.id, true, 1));
  ASSERT_TRUE(vault().edits().trash_item(keys_, used.id));
  auto sorted = [](std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const std::vector<std::string> expected{"Favorite v2 favorite", "Folded in v2 v2", "Kept v1", "Used v1 trashed used"};
  EXPECT_EQ(sorted(state_of(vault())), expected);
  EXPECT_EQ(sorted(state_on_disk()), expected);
  for (const auto& id : {used.id, kept.id, favorite.id, folded.id}) {
    auto found = vault().listing().find_entry(keys_, id);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->id, id);
  }
}

// A handle that already holds the vault sees what another process changed.
TEST_F(ManifestLog, AChangeMadeByAnotherProcessIsSeenByARunningHandle) {
  auto item = create(note_payload("Before"));
  EXPECT_EQ(state_of(vault()), std::vector<std::string>{"Before v1"});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto other = manager::VaultManager::open(root_);
    const bool ok = other && other->edits().update_item(keys_, item.id, note_payload("After"), 1) &&
                    other->edits().create_item(keys_, note_payload("Added"));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(state_of(vault()), (std::vector<std::string>{"Added v1", "After v2"}));
  // And goes on appending after the other process's records.
  ASSERT_TRUE(vault().edits().set_favorite(keys_, item.id, true, 2));
  EXPECT_EQ(state_on_disk(), (std::vector<std::string>{"After v3 favorite", "Added v1"}));
}

TEST_F(ManifestLog, ARekeyFoldsTheLogIntoTheManifestUnderTheNewKeys) {
  auto item = create(note_payload("Before"));
  ASSERT_TRUE(vault().edits().update_item(keys_, item.id, note_payload("Logged"), 1));
  create(note_payload("Also logged"));
  auto new_keys = random_vault_keys();
  new_keys.vault_id = keys_.vault_id;
  ASSERT_TRUE(manager::rekey_vault(root_, keys_, new_keys, {}));
  auto rekeyed = reopen();
  auto listed = rekeyed.listing().list_items(new_keys, manager::ItemListFilter::everything());
  ASSERT_TRUE(listed) << error_text(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].title.view(), "Also logged");
  EXPECT_EQ((*listed)[1].title.view(), "Logged");
  ASSERT_TRUE(rekeyed.edits().set_favorite(new_keys, item.id, true, 2));
  EXPECT_EQ(reopen().listing().list_items(new_keys, manager::ItemListFilter::everything())->size(), 2u);
}

// A batch taken back puts the manifest as it found it, its log included.
TEST_F(ManifestLog, ABatchTakenBackLeavesTheLoggedChangesStanding) {
  auto item = create(note_payload("Logged"));
  ASSERT_TRUE(vault().edits().set_favorite(keys_, item.id, true, 1));
  const auto before = state_on_disk();
  {
    auto batch = vault().begin_batch(keys_);
    ASSERT_TRUE(batch && *batch);
    ASSERT_TRUE(vault().edits().create_item(keys_, note_payload("In the batch")));
    ASSERT_TRUE((*batch)->write());
    EXPECT_EQ(state_on_disk().size(), 2u);
  }
  EXPECT_EQ(state_on_disk(), before);
  EXPECT_EQ(state_of(vault()), before);
}

// The manifest's text is its entries a second time: after a whole write
// outside a batch none of it stays; a batch keeps it between its parts,
// for each part to copy the unchanged entries from, and lets it go at its end.
TEST_F(ManifestLog, NoTextOfTheManifestStaysAfterAWholeWriteOutsideABatch) {
  for (const char* title : {"One", "Two", "Three"}) create(note_payload(title));
  auto manifest = vault().load_manifest(keys_);
  ASSERT_TRUE(manifest) << error_text(manifest);
  ASSERT_TRUE(vault().write_manifest(keys_, *manifest));
  EXPECT_EQ(vault().listing().manifest_text_bytes_kept(), 0u);
  {
    auto batch = vault().begin_batch(keys_);
    ASSERT_TRUE(batch && *batch);
    ASSERT_TRUE(vault().edits().create_item(keys_, note_payload("Four")));
    ASSERT_TRUE((*batch)->write());
    EXPECT_GT(vault().listing().manifest_text_bytes_kept(), 0u);
    ASSERT_TRUE(vault().edits().create_item(keys_, note_payload("Five")));
    ASSERT_TRUE((*batch)->write_and_keep());
  }
  EXPECT_EQ(vault().listing().manifest_text_bytes_kept(), 0u);
  EXPECT_EQ(state_on_disk().size(), 5u);
  // A whole write after all that still makes the text the disk reads back.
  auto again = vault().load_manifest(keys_);
  ASSERT_TRUE(again) << error_text(again);
  ASSERT_TRUE(vault().write_manifest(keys_, *again));
  EXPECT_EQ(state_on_disk(), state_of(vault()));
  EXPECT_TRUE(*reopen().manifest_matches_disk(keys_));
}

}  // namespace manifest_log_test
