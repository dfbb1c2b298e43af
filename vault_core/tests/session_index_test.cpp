// The handle's in-memory index follows the disk: whatever another handle, a
// copied file or a restore changes is seen at the next call, the handle's own
// writes at once, and what the disk check refuses stays refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "vault_core/backup/backup.hpp"
#include "vault_core/manager/manifest_io.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/store/manifest_log.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_fixture.hpp"

namespace session_index_test {

using namespace vault_core;
using namespace vault_core::testing;
using manager::LoginAddresses;
using manager::VaultManager;
using V = std::vector<std::string>;

// Files each login under its addresses as written.
void addresses_as_keys(const LoginAddresses& addresses, TextList& keys) {
  for (const auto& url : addresses.urls) keys.push_back(url.url);
}
constexpr manager::HostKeyRules addresses_as_key_rules{&addresses_as_keys, 1};

// A file's bytes, kept to be put back in place later, as a restore would.
// A file as it was (or that it was not there), to be put back in place.
struct SavedFile {
  fs::path path;
  bool existed;
  std::string bytes;
  explicit SavedFile(fs::path p)
      : path(std::move(p)), existed(fs::exists(path)), bytes(existed ? read_text(path) : "") {}
  void put_back() const {
    if (existed)
      write_text(path, bytes);
    else
      fs::remove(path);
  }
};

class IndexFollowsDisk : public VaultTest {
 protected:
  V titles(const VaultResult<std::vector<ItemMetadata>>& result) {
    EXPECT_TRUE(result) << error_text(result);
    V out;
    if (result)
      for (const auto& e : *result) out.emplace_back(e.title.view());
    return out;
  }
  V list(VaultManager& handle) { return titles(handle.listing().list_items(keys_, {})); }
  // The titles alphabetically: items made within one millisecond keep no
  // newest-first order, and these tests are about what is seen, not its order.
  V listed(VaultManager& handle) {
    V out = list(handle);
    std::ranges::sort(out);
    return out;
  }
  V search(std::string_view q) { return titles(vault().listing().search_items(keys_, q)); }
  V deep(std::string_view q) { return titles(vault().listing().search_items_deep(keys_, q)); }
  // Titles and first addresses of the candidates filed under the address.
  V candidates(std::string_view address) {
    const TextList keys{Text(address)};
    auto found = vault().listing().login_candidates(keys_, keys, &addresses_as_key_rules);
    EXPECT_TRUE(found) << error_text(found);
    V out;
    if (found)
      for (const auto& c : *found)
        out.push_back(std::string(c.entry.title.view()) + " " + std::string(c.addresses.urls.at(0).url.view()));
    return out;
  }
  std::vector<SavedFile> manifest_files() const {
    return {SavedFile(manifest_path(root_)), SavedFile(manifest_sig_path(root_)), SavedFile(manifest_log_path(root_))};
  }
  std::vector<SavedFile> item_files(const base::Uuid& id) const {
    return {SavedFile(item_path(root_, id)), SavedFile(item_sig_path(root_, id))};
  }
};

TEST_F(IndexFollowsDisk, ChangesThroughASecondHandleShowAtTheNextCall) {
  create(login_payload("First"));
  EXPECT_EQ(list(vault()), V{"First"});
  EXPECT_EQ(deep("second.example"), V{});

  VaultManager other = reopen();
  auto second = other.edits().create_item(keys_, login_payload("Second", "bob", "pw", "https://second.example/"));
  ASSERT_TRUE(second) << error_text(second);
  EXPECT_EQ(listed(vault()), (V{"First", "Second"}));
  EXPECT_EQ(deep("second.example"), V{"Second"});
  EXPECT_EQ(candidates("https://second.example/"), V{"Second https://second.example/"});

  ASSERT_TRUE(
      other.edits().update_item(keys_, second->id, login_payload("Renamed", "bob", "pw", "https://third.example/"), 1));
  EXPECT_EQ(search("renamed"), V{"Renamed"});
  EXPECT_EQ(deep("second.example"), V{});
  EXPECT_EQ(deep("third.example"), V{"Renamed"});
  EXPECT_EQ(candidates("https://second.example/"), V{});
  EXPECT_EQ(candidates("https://third.example/"), V{"Renamed https://third.example/"});

  ASSERT_TRUE(other.edits().trash_item(keys_, second->id));
  EXPECT_EQ(list(vault()), V{"First"});
  EXPECT_EQ(candidates("https://third.example/"), V{});
}

TEST_F(IndexFollowsDisk, AnOlderManifestCopiedBackInPlaceIsSeen) {
  create(note_payload("Kept"));
  const auto older = manifest_files();
  create(note_payload("Later"));
  EXPECT_EQ(listed(vault()), (V{"Kept", "Later"}));
  for (const auto& file : older) file.put_back();
  EXPECT_EQ(list(vault()), V{"Kept"});
}

// Same length, same file, rewritten within the same clock tick: the
// identity alone may not move, the content check still catches it.
TEST_F(IndexFollowsDisk, ASameSizeRewriteRightAfterLoadingIsSeen) {
  auto record = create(note_payload("AAAA"));
  const auto older = manifest_files();
  ASSERT_TRUE(vault().edits().update_item(keys_, record.id, note_payload("BBBB"), 1));
  EXPECT_EQ(search("bbbb"), V{"BBBB"});
  for (const auto& file : older) file.put_back();
  EXPECT_EQ(search("aaaa"), V{"AAAA"});
  EXPECT_EQ(search("bbbb"), V{});
}

TEST_F(IndexFollowsDisk, ARestoredItemFileIsSeenByDeepSearchAndTheHostIndex) {
  auto record = create(login_payload("Site", "alice", "pw", "https://old.example/"));
  const auto older = item_files(record.id);
  ASSERT_TRUE(
      vault().edits().update_item(keys_, record.id, login_payload("Site", "alice", "pw", "https://new.example/"), 1));
  EXPECT_EQ(deep("old.example"), V{});
  EXPECT_EQ(deep("new.example"), V{"Site"});
  EXPECT_EQ(candidates("https://new.example/"), V{"Site https://new.example/"});
  EXPECT_EQ(candidates("https://old.example/"), V{});

  // The restore writes in place: neither the manifest nor the folder moves.
  for (const auto& file : older) file.put_back();
  EXPECT_EQ(candidates("https://old.example/"), V{"Site https://old.example/"});
  EXPECT_EQ(deep("old.example"), V{"Site"});
  EXPECT_EQ(deep("new.example"), V{});
}

// A handle whose first load takes a preread also takes the item folders'
// watches the preread started: a file put back in place after that load is
// still seen.
TEST_F(IndexFollowsDisk, AnItemFileRestoredAfterALoadFromAPrereadIsSeen) {
  auto record = create(login_payload("Site", "alice", "pw", "https://old.example/"));
  const auto older = item_files(record.id);
  ASSERT_TRUE(
      vault().edits().update_item(keys_, record.id, login_payload("Site", "alice", "pw", "https://new.example/"), 1));
  auto preread = manager::preread_manifest(root_);
  ASSERT_TRUE(preread);
  VaultManager fresh = reopen();
  fresh.adopt_manifest_preread(std::move(*preread));
  const auto deep_in_fresh = [&](std::string_view q) { return titles(fresh.listing().search_items_deep(keys_, q)); };
  EXPECT_EQ(deep_in_fresh("new.example"), V{"Site"});
  EXPECT_EQ(deep_in_fresh("old.example"), V{});

  for (const auto& file : older) file.put_back();
  EXPECT_EQ(deep_in_fresh("old.example"), V{"Site"});
  EXPECT_EQ(deep_in_fresh("new.example"), V{});
}

// Texts another reader made of an item it read (the security scan reads
// every item) are taken only while the look at its files they were made
// after still stands: not after an event in the item folders since, not
// from a look too fresh to show the next change, not for an entry replaced
// since. What is taken answers a deep search with no read of its own.
TEST_F(IndexFollowsDisk, TextsReadElsewhereAreTakenOnlyWhileTheirLookStands) {
  const ItemRecord first = create(login_payload("First", "alice", "pw", "https://first.example/"));
  const ItemRecord second = create(login_payload("Second", "bob", "pw", "https://second.example/"));
  struct Case {
    const char* name;
    bool settled;
    bool folder_changed;
    bool entry_replaced;
    bool taken;
  };
  const Case cases[] = {
      {"as looked at", true, false, false, true},
      {"an event since", true, true, false, false},
      {"a look too fresh", false, false, false, false},
      {"the entry replaced", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VaultManager handle = reopen();
    const auto epoch = handle.listing().files_epoch(keys_);
    ASSERT_TRUE(epoch) << error_text(epoch);
    const auto entry = handle.listing().find_entry(keys_, first.id);
    ASSERT_TRUE(entry && *entry);
    const auto stamp = manager::current_item_stamp(root_, **entry);
    ASSERT_TRUE(stamp);
    const auto payload = handle.get_item(keys_, first.id);
    ASSERT_TRUE(payload) << error_text(payload);
    std::vector<manager::ItemTexts> texts{manager::texts_read_from(*payload, *stamp, c.settled, *epoch)};
    if (c.entry_replaced) ++texts[0].stamp.version;
    if (c.folder_changed) {
      VaultManager other = reopen();
      ASSERT_TRUE(other.edits().update_item(keys_, second.id, login_payload("Second", "bob", "pw2"), 1));
    }
    const ItemMetadata* entries[] = {&**entry};
    const auto taken = handle.listing().take_texts_read(keys_, entries, texts);
    ASSERT_TRUE(taken) << error_text(taken);
    EXPECT_EQ(*taken, c.taken ? 1u : 0u);
    EXPECT_EQ(titles(handle.listing().search_items_deep(keys_, "first.example")), V{"First"});
    // The other item is read in every case; the first only when nothing was taken.
    EXPECT_EQ(*handle.listing().index_texts_read(keys_), c.taken ? 1u : 2u);
    EXPECT_EQ(*handle.listing().index_texts_taken(keys_), c.taken ? 1u : 0u);
  }
}

TEST_F(IndexFollowsDisk, OwnWritesShowAtOnce) {
  auto record = create(login_payload("Mail", "alice", "pw", "https://mail.example/"));
  EXPECT_EQ(list(vault()), V{"Mail"});
  EXPECT_EQ(candidates("https://mail.example/"), V{"Mail https://mail.example/"});
  ASSERT_TRUE(
      vault().edits().update_item(keys_, record.id, login_payload("Post", "carol", "pw", "https://post.example/"), 1));
  EXPECT_EQ(search("post"), V{"Post"});
  EXPECT_EQ(deep("carol"), V{"Post"});
  EXPECT_EQ(candidates("https://mail.example/"), V{});
  EXPECT_EQ(candidates("https://post.example/"), V{"Post https://post.example/"});
  ASSERT_TRUE(vault().edits().set_archived(keys_, record.id, true, 2));
  EXPECT_EQ(list(vault()), V{});
  EXPECT_EQ(candidates("https://post.example/"), V{});
}

// A backup read in by another handle, as another process would: its items
// are listed, searched and offered for their page at the next call.
TEST_F(IndexFollowsDisk, ABackupReadThroughAnotherHandleIsSeen) {
  const ItemRecord shop = create(login_payload("Shop", "dave", "pw", "https://shop.example/"));
  const fs::path file = base_ / "backup.json";
  backup::BackupOptions options;
  options.kdf_cost = crypto_core::client_minimum_kdf_cost;
  ASSERT_TRUE(backup::write_backup(vault(), keys_, "backup pass", file, options));
  EXPECT_EQ(candidates("https://shop.example/"), V{"Shop https://shop.example/"});
  // Changed since the backup: the restore brings the backed-up version in beside it.
  ASSERT_TRUE(
      vault().edits().update_item(keys_, shop.id, login_payload("Shop", "dave", "pw", "https://shop.example/"), 1));

  VaultManager other = reopen();
  auto read = backup::read_backup(other, keys_, file, "backup pass");
  ASSERT_TRUE(read) << error_text(read);
  EXPECT_EQ(read->items, 1u);
  EXPECT_EQ(list(vault()), (V{"Shop", "Shop"}));
  EXPECT_EQ(deep("dave"), (V{"Shop", "Shop"}));
  EXPECT_EQ(candidates("https://shop.example/"), (V{"Shop https://shop.example/", "Shop https://shop.example/"}));
}

// A whole vault folder copied back from a backup: every file is a new one,
// the vault goes back to what the copy held.
TEST_F(IndexFollowsDisk, AVaultFolderRestoredFromACopyIsSeen) {
  auto record = create(login_payload("Bank", "erin", "pw", "https://bank.example/"));
  const fs::path copy = base_ / "copy";
  fs::copy(root_, copy, fs::copy_options::recursive);
  ASSERT_TRUE(
      vault().edits().update_item(keys_, record.id, login_payload("Bank", "frank", "pw", "https://new.example/"), 1));
  create(note_payload("Later"));
  EXPECT_EQ(listed(vault()), (V{"Bank", "Later"}));
  EXPECT_EQ(deep("frank"), V{"Bank"});
  EXPECT_EQ(candidates("https://new.example/"), V{"Bank https://new.example/"});

  fs::remove_all(root_);
  fs::copy(copy, root_, fs::copy_options::recursive);
  EXPECT_EQ(list(vault()), V{"Bank"});
  EXPECT_EQ(deep("frank"), V{});
  EXPECT_EQ(deep("erin"), V{"Bank"});
  EXPECT_EQ(candidates("https://new.example/"), V{});
  EXPECT_EQ(candidates("https://bank.example/"), V{"Bank https://bank.example/"});
  auto item = vault().get_item(keys_, record.id);
  ASSERT_TRUE(item) << error_text(item);
  EXPECT_EQ(item->title.view(), "Bank");
}

// The lookup by id answers from the index's table: it must follow every
// change of the manifest, the handle's own and another's.
TEST_F(IndexFollowsDisk, TheLookupByIdFollowsEveryChange) {
  auto state_of = [&](VaultManager& handle, const base::Uuid& id) -> std::string {
    auto found = handle.listing().find_entry(keys_, id);
    EXPECT_TRUE(found) << error_text(found);
    if (!found || !*found) return "none";
    return std::string((*found)->title.view()) + ((*found)->is_trashed() ? " trashed" : "");
  };
  auto first = create(note_payload("First"));
  auto second = create(note_payload("Second"));
  EXPECT_EQ(state_of(vault(), first.id), "First");
  EXPECT_EQ(state_of(vault(), second.id), "Second");
  EXPECT_EQ(state_of(vault(), base::generate_uuid_v7().value()), "none");

  const auto older = manifest_files();
  ASSERT_TRUE(vault().edits().update_item(keys_, first.id, note_payload("Renamed"), 1));
  EXPECT_EQ(state_of(vault(), first.id), "Renamed");
  ASSERT_TRUE(vault().edits().trash_item(keys_, first.id));
  EXPECT_EQ(state_of(vault(), first.id), "Renamed trashed");
  ASSERT_TRUE(vault().edits().restore_item(keys_, first.id));
  EXPECT_EQ(state_of(vault(), first.id), "Renamed");
  ASSERT_TRUE(vault().edits().trash_item(keys_, second.id));
  ASSERT_TRUE(vault().edits().purge_item(keys_, second.id));
  EXPECT_EQ(state_of(vault(), second.id), "none");
  EXPECT_EQ(state_of(vault(), first.id), "Renamed");

  VaultManager other = reopen();
  auto third = other.edits().create_item(keys_, note_payload("Third"));
  ASSERT_TRUE(third) << error_text(third);
  EXPECT_EQ(state_of(vault(), third->id), "Third");
  for (const auto& file : older) file.put_back();
  EXPECT_EQ(state_of(vault(), third->id), "none");
  EXPECT_EQ(state_of(vault(), second.id), "Second");
  EXPECT_EQ(state_of(vault(), first.id), "First");
}

// Titles are matched on the index's lower-cased copies, in listing order.
TEST_F(IndexFollowsDisk, EntriesByTitleFollowRenamesAndTheFilter) {
  auto mail = create(note_payload("Mail Box"));
  create(note_payload("MAILER"));
  create(note_payload("Bank"));
  auto titled = [&](std::string_view lowered, const manager::ItemListFilter& filter) {
    V out = titles(vault().listing().entries_titled(keys_, filter, lowered));
    std::ranges::sort(out);
    return out;
  };
  EXPECT_EQ(titled("mail", {}), (V{"MAILER", "Mail Box"}));
  ASSERT_TRUE(vault().edits().update_item(keys_, mail.id, note_payload("Mail Post"), 1));
  ASSERT_TRUE(vault().edits().set_archived(keys_, mail.id, true, 2));
  EXPECT_EQ(titled("mail", {}), V{"MAILER"});
  EXPECT_EQ(titled("mail p", manager::ItemListFilter::live_and_archived()), V{"Mail Post"});
  EXPECT_EQ(titled("mail box", manager::ItemListFilter::live_and_archived()), V{});

  // Named in full, through the table by title.
  auto exactly = [&](std::string_view lowered, const manager::ItemListFilter& filter) {
    V out = titles(vault().listing().entries_titled_exactly(keys_, filter, lowered));
    std::ranges::sort(out);
    return out;
  };
  EXPECT_EQ(exactly("mailer", {}), V{"MAILER"});
  EXPECT_EQ(exactly("mail", {}), V{}) << "a part of a title is no title";
  EXPECT_EQ(exactly("mail post", {}), V{}) << "archived";
  EXPECT_EQ(exactly("mail post", manager::ItemListFilter::live_and_archived()), V{"Mail Post"});
  EXPECT_EQ(exactly("mail box", manager::ItemListFilter::live_and_archived()), V{}) << "renamed";
  create(note_payload("mailer"));
  EXPECT_EQ(exactly("mailer", {}), (V{"MAILER", "mailer"}));
}

// The index keeps only the lowered listing texts and a digest of the texts
// they came from: a change of the subtitle or the tags alone, with the title
// as it was, still shows in the next search.
TEST_F(IndexFollowsDisk, AChangedSubtitleOrTagShowsInTheNextSearch) {
  auto payload = note_payload("Router");
  payload.subtitle = Text("Attic");
  payload.tags = {Text("home")};
  auto made = create(payload);
  EXPECT_EQ(search("attic"), V{"Router"});
  EXPECT_EQ(search("home"), V{"Router"});
  payload.subtitle = Text("Cellar");
  payload.tags = {Text("office")};
  ASSERT_TRUE(vault().edits().update_item(keys_, made.id, payload, 1));
  EXPECT_EQ(search("attic"), V{});
  EXPECT_EQ(search("home"), V{});
  EXPECT_EQ(search("cellar"), V{"Router"});
  EXPECT_EQ(search("office"), V{"Router"});
}

TEST(ListingDigest, TellsApartEveryChangeOfTheListedTexts) {
  auto entry = [](std::string_view title, std::optional<std::string_view> subtitle, std::vector<std::string> tags) {
    ItemMetadata made;
    made.title = Text(title);
    if (subtitle) made.subtitle = Text(*subtitle);
    for (const auto& tag : tags) made.tags.push_back(Text(tag));
    return made;
  };
  const std::vector<ItemMetadata> entries = {
      entry("ab", std::nullopt, {}),
      entry("a", "b", {}),
      entry("ab", "", {}),
      entry("ab", std::nullopt, {""}),
      entry("a", std::nullopt, {"b"}),
      entry("ab", std::nullopt, {"c"}),
      entry("ab", std::nullopt, {"c", ""}),
      entry("ab", std::nullopt, {"", "c"}),
      entry("AB", std::nullopt, {}),
  };
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t j = i + 1; j < entries.size(); ++j)
      EXPECT_NE(manager::listing_digest(entries[i]), manager::listing_digest(entries[j])) << i << " and " << j;
  // Whatever else an entry holds does not count.
  ItemMetadata other = entries[0];
  other.favorite = true;
  other.version = 7;
  other.host = Text("example.com");
  EXPECT_EQ(manager::listing_digest(other), manager::listing_digest(entries[0]));
}

// The item of an id and every item of a kind, each once, under the filter.
TEST_F(IndexFollowsDisk, AnItemAndTheItemsOfAKindAreVisitedWithoutTheRest) {
  auto note = create(note_payload("Note"));
  create(note_payload("Other note"));
  auto login = create(login_payload("Login", "u", "pw", "https://a.example/"));
  create(login_payload("Second login", "u", "pw", "https://b.example/"));
  auto gone = create(login_payload("Gone login", "u", "pw", "https://c.example/"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, gone.id));
  auto visited = [&](const auto& item, ItemKind kind) {
    V out;
    auto walked =
        vault().listing().visit_item_and_kind(keys_, manager::ItemListFilter::live_and_archived(), item.id, kind,
                                              [&](const ItemMetadata& entry) { out.emplace_back(entry.title.view()); });
    EXPECT_TRUE(walked) << error_text(walked);
    std::ranges::sort(out);
    return out;
  };
  EXPECT_EQ(visited(note, ItemKind::Login), (V{"Login", "Note", "Second login"}));
  EXPECT_EQ(visited(login, ItemKind::Login), (V{"Login", "Second login"})) << "the item once, though of the kind";
  EXPECT_EQ(visited(gone, ItemKind::SecureNote), (V{"Note", "Other note"})) << "a trashed item is not listed";
}

// The one-pass search of a query and its words gives what separate deep
// searches give: the whole query's hits, and those every word finds.
TEST_F(IndexFollowsDisk, OnePassOverAQueryAndItsWordsMatchesSeparateSearches) {
  create(login_payload("GitHub", "octo", "pw", "https://github.com/"));
  create(login_payload("GitHub work", "octo", "pw", "https://github.com/"));
  create(note_payload("Work notes", "github tokens rotate monthly"));
  auto archived = create(note_payload("Old work", "git history"));
  ASSERT_TRUE(vault().edits().set_archived(keys_, archived.id, true, 1));
  auto trashed = create(note_payload("Gone work", "github"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  auto ids = [](const std::vector<ItemMetadata>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id.to_string());
    return out;
  };
  const std::vector<std::vector<std::string_view>> cases = {
      {"github", "work"}, {"git", "work"}, {"WORK", "monthly"}, {"octo", "octo"}, {"nothing", "work"}};
  for (const auto& words : cases) {
    const std::string query = std::string(words[0]) + " " + std::string(words[1]);
    auto hits = vault().listing().search_items_deep_words(keys_, query, words);
    ASSERT_TRUE(hits) << error_text(hits);
    auto whole = vault().listing().search_items_deep(keys_, query);
    ASSERT_TRUE(whole);
    EXPECT_EQ(ids(hits->whole), ids(*whole)) << query;
    std::vector<std::string> every = ids(*vault().listing().search_items_deep(keys_, words[0]));
    const auto second = ids(*vault().listing().search_items_deep(keys_, words[1]));
    std::erase_if(every, [&](const std::string& id) { return std::ranges::find(second, id) == second.end(); });
    EXPECT_EQ(ids(hits->every_word), every) << query;
  }
}

// What a fresh handle refuses, the loaded one refuses as well.
TEST_F(IndexFollowsDisk, ASpoiledManifestSignatureIsRefusedAsOnDisk) {
  create(note_payload("Note"));
  EXPECT_EQ(list(vault()), V{"Note"});
  write_text(manifest_sig_path(root_), std::string(64, 'x'));
  auto cached = vault().listing().list_items(keys_, {});
  auto fresh = reopen().listing().list_items(keys_, {});
  ASSERT_FALSE(fresh);
  ASSERT_FALSE(cached);
  EXPECT_EQ(cached.error().kind(), fresh.error().kind());
  EXPECT_EQ(cached.error().kind(), VaultError::Kind::SignatureInvalid);
  EXPECT_FALSE(vault().listing().search_items_deep(keys_, "note"));
}

TEST_F(IndexFollowsDisk, ASpoiledItemSignatureStopsItsMatches) {
  auto record = create(login_payload("Bank", "alice", "pw", "https://bank.example/"));
  EXPECT_EQ(deep("bank.example"), V{"Bank"});
  EXPECT_EQ(candidates("https://bank.example/"), V{"Bank https://bank.example/"});
  write_text(item_sig_path(root_, record.id), std::string(64, 'x'));
  EXPECT_EQ(deep("bank.example"), V{});
  EXPECT_EQ(candidates("https://bank.example/"), V{});
  EXPECT_EQ(titles(reopen().listing().search_items_deep(keys_, "bank.example")), V{});
}

TEST_F(IndexFollowsDisk, OtherKeysAreNeverServedWhatTheseKeysOpened) {
  create(note_payload("Note"));
  EXPECT_EQ(list(vault()), V{"Note"});
  auto other_keys = random_vault_keys();
  other_keys.vault_id = keys_.vault_id;
  EXPECT_FALSE(vault().listing().list_items(other_keys, {}));
  EXPECT_EQ(list(vault()), V{"Note"});
}

}  // namespace session_index_test
