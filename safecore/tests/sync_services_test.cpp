// The session services of sync, adoption and rebuilding: exports with
// attachment contents, the two writers, the import of adopted items, the
// clean-up after a round, and NotUnlocked for a locked vault.
#include <gtest/gtest.h>

#include <filesystem>

#include "safecore/session/sync_services.hpp"
#include "safecore/tests/sync_api_support.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_services_test {

namespace fs = std::filesystem;
namespace session = safecore::session;
using safecore::FfiError;

// Runs the session services against real vaults: items are made through the vault manager, a
// service is called on the shared `state`, and the vault is read back to see what it did. Exports
// read from "default"; copies and imports write to a second vault, "v_t". The helpers all reach a
// vault through `in`, which opens one session per call, so a test holds none while the service
// under test runs. Item versions link the steps: exports compare them with what the caller already
// knows.
class SyncServices : public sync_api_support::SyncVaultTest {
 protected:
  SyncServices() { target_keys = add_unlocked_vault("v_t"); }

  // Runs one operation inside the vault's session and unwraps its result, so a failure is reported
  // here with its description. The return type follows the operation: void when it yields no
  // value, otherwise the value moved out of the result.
  template <class Operation>
  auto in(std::string_view id, Operation&& operation) {
    auto result = state.with_session(id, std::forward<Operation>(operation));
    EXPECT_TRUE(result) << (result ? "" : result.error().describe());
    if constexpr (!std::is_void_v<typename decltype(result)::value_type>) return std::move(*result);
  }
  base::Uuid create(std::string title, std::string_view id = "default") {
    return in(id,
              [&](session::Session& s) {
                return s.manager.edits().create_item(s.keys, sync_device_support::login(title, "u", "p"));
              })
        .id;
  }
  base::Uuid attach(const base::Uuid& item, std::string name, std::string_view id = "default") {
    // Must be a named local: the manager is handed a pointer and a length into this string, which
    // has to live until `in` returns.
    const std::string bytes = "contents of " + name;
    return in(id,
              [&](session::Session& s) {
                return s.manager.attachments().add_attachment(
                    s.keys, item, name, "text/plain",
                    {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
              })
        .id;
  }
  std::vector<vault_core::ItemMetadata> listing(std::string_view id = "default") {
    return in(id, [](session::Session& s) {
      return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::everything());
    });
  }
  // Scans the whole listing for the item. An id that is not listed gives 0.
  std::uint32_t version_of(const base::Uuid& item, std::string_view id = "default") {
    for (const auto& entry : listing(id))
      if (entry.id == item) return entry.version;
    return 0;
  }
  void archive(const base::Uuid& item) {
    // Read before the session below is opened, since `version_of` opens one of its own.
    // `set_archived` wants the item's current version beside its id.
    const std::uint32_t version = version_of(item);
    in("default", [&](session::Session& s) { return s.manager.edits().set_archived(s.keys, item, true, version); });
  }
  void trash(const base::Uuid& item, std::string_view id = "default") {
    in(id, [&](session::Session& s) { return s.manager.edits().trash_item(s.keys, item); });
  }
  std::vector<std::string> titles(const std::vector<session::ExportedItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.emplace_back(item.payload.title.view());
    return out;
  }

  crypto_core::VaultKeys target_keys;
};

TEST_F(SyncServices, ExportsTakeEveryLiveAndArchivedItemNotKnownAtItsVersion) {
  const auto mail = create("Mail");
  const auto bank = create("Bank");
  const auto old = create("Old");
  archive(bank);
  trash(old);
  auto all = session::export_vault_items(state, "default", {});
  ASSERT_TRUE(all);
  // Three items were made; the trashed "Old" is left out and the archived "Bank" stays in, which
  // makes two.
  EXPECT_EQ(all->size(), 2u);

  // "Mail" is known at its current version and is skipped. "Bank" is known at 1, but archiving it
  // moved its version on, so it counts as changed and is exported again.
  auto changed = session::export_vault_items(state, "default", {{mail, version_of(mail)}, {bank, 1}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(titles(*changed), std::vector<std::string>{"Bank"});

  // The adoption export takes no known versions, so both items come back, each with its archived
  // flag.
  auto adopted = session::export_vault_for_adopt(state, "default");
  ASSERT_TRUE(adopted);
  ASSERT_EQ(adopted->size(), 2u);
  for (const auto& item : *adopted) EXPECT_EQ(item.archived, item.payload.title.view() == "Bank");
}

// One lost blob must not yield an export that silently lacks a file: the first attachment still
// reads, yet both exports have to fail as a whole.
TEST_F(SyncServices, AnUnreadableSecondAttachmentFailsTheWholeExport) {
  const auto mail = create("Mail");
  attach(mail, "one.txt");
  const auto second = attach(mail, "two.txt");
  auto whole = session::export_vault_items(state, "default", {});
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->at(0).attachments.size(), 2u);
  EXPECT_EQ(whole->at(0).attachments[1].filename, "two.txt");
  // `remove` returns false when there was no such file, so the assertion also proves that this
  // path is where the attachment's contents were.
  ASSERT_TRUE(fs::remove(vault_core::attachment_blob_path(vault(), second)));
  EXPECT_FALSE(session::export_vault_items(state, "default", {}));
  EXPECT_FALSE(session::export_vault_for_adopt(state, "default"));
}

// One record carries an id the target already has, the other an id it has never seen. Both bring a
// file, which shows how the two paths differ: an update takes the payload but keeps the target's
// own attachments, while a created item receives the carried ones.
TEST_F(SyncServices, CopiesUpdateWhatTheTargetHasAndCreateTheRest) {
  const auto shared = create("Shared", "v_t");
  attach(shared, "target.txt", "v_t");
  auto record = [&](const base::Uuid& id, std::string title, bool with_file) {
    session::ExportedItem item{id, sync_device_support::login(title, "u", "p"), {}};
    if (with_file) item.attachments.push_back({"carried.txt", "text/plain", base::SecretBytes{1, 2, 3}});
    return item;
  };
  std::vector<session::ExportedItem> items;
  items.push_back(record(shared, "Shared, changed", true));
  const auto fresh = base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b").value();
  items.push_back(record(fresh, "New", true));
  auto written = session::copy_items_into_vault_counted(state, "v_t", std::move(items));
  ASSERT_TRUE(written) << written.error().describe();
  EXPECT_EQ(*written, 2u);
  const auto updated = in("v_t", [&](session::Session& s) { return s.manager.get_item(s.keys, shared); });
  EXPECT_EQ(updated.title.view(), "Shared, changed");
  ASSERT_EQ(updated.attachments.size(), 1u);
  EXPECT_EQ(updated.attachments[0].filename.view(), "target.txt");
  // Stays 0 if no item titled "New" is found, so the check after the loop fails in that case too.
  std::size_t with_carried = 0;
  for (const auto& entry : listing("v_t")) {
    const auto payload = in("v_t", [&](session::Session& s) { return s.manager.get_item(s.keys, entry.id); });
    if (payload.title.view() == "New") {
      EXPECT_NE(entry.id, fresh);  // a new item gets a new id
      with_carried = payload.attachments.size();
    }
  }
  EXPECT_EQ(with_carried, 1u);
}

TEST_F(SyncServices, ACopyOntoATrashedItemRestoresItAndWritesTheRest) {
  const auto gone = create("Gone", "v_t");
  attach(gone, "target.txt", "v_t");
  trash(gone, "v_t");
  std::vector<session::ExportedItem> items;
  items.push_back({base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b").value(),
                   sync_device_support::login("First", "u", "p"),
                   {}});
  // Placed between two new items on purpose: if the trashed one stopped the copy, "Third" would be
  // missing and the count would be below 3.
  items.push_back({gone, sync_device_support::login("Gone, changed", "u", "p"), {}});
  items.push_back({base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5c").value(),
                   sync_device_support::login("Third", "u", "p"),
                   {}});
  auto written = session::copy_items_into_vault_counted(state, "v_t", std::move(items));
  ASSERT_TRUE(written) << written.error().describe();
  EXPECT_EQ(*written, 3u);
  const auto entries = listing("v_t");
  // Three entries rather than four: the trashed item was restored under its own id, not
  // duplicated.
  EXPECT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) EXPECT_FALSE(entry.is_trashed());
  const auto back = in("v_t", [&](session::Session& s) { return s.manager.get_item(s.keys, gone); });
  EXPECT_EQ(back.title.view(), "Gone, changed");
  ASSERT_EQ(back.attachments.size(), 1u);
  EXPECT_EQ(back.attachments[0].filename.view(), "target.txt");
}

TEST_F(SyncServices, ImportedItemsAreNewArchivedAsRecordedWithTheirAttachmentsCounted) {
  std::vector<session::AdoptedItem> items;
  items.push_back({sync_device_support::login("Kept", "u", "p"), true, {}});
  // `back()` is still "Kept" here, because "Live" is pushed only afterwards; both files belong to
  // the archived item.
  items.back().attachments.push_back({"a.txt", "text/plain", base::SecretBytes{1}});
  items.back().attachments.push_back({"b.txt", "text/plain", base::SecretBytes{2}});
  items.push_back({sync_device_support::login("Live", "u", "p"), false, {}});
  auto imported = session::import_items_into_vault(state, "v_t", std::move(items));
  ASSERT_TRUE(imported) << imported.error().describe();
  // Two items and two attachments. The second item has no files, so attachments are counted one by
  // one, not per item.
  EXPECT_EQ(*imported, (session::ImportCounts{2, 2}));
  std::size_t archived = 0;
  for (const auto& entry : listing("v_t")) archived += entry.is_archived() ? 1 : 0;
  EXPECT_EQ(archived, 1u);
}

TEST_F(SyncServices, TheCleanUpAfterARoundRebuildsTheManifest) {
  create("Mail");
  // A well-formed id that no item in the vault has: the rebuild must accept it and leave "Mail"
  // listed. No round has run, so absorbing the staging must also succeed without one.
  const auto unknown = base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b").value();
  EXPECT_TRUE(session::rebuild_after_sync(state, "default", std::vector<base::Uuid>{unknown}));
  EXPECT_TRUE(session::absorb_sync_staging(state, "default"));
  EXPECT_EQ(listing().size(), 1u);
}

// Apart from the vault's id the arguments are empty, so a service that looked at its work first
// could report success for having nothing to do. Each must report the lock instead.
TEST_F(SyncServices, EveryServiceOfALockedVaultIsNotUnlocked) {
  add_locked_vault("v_locked");
  const FfiError locked = FfiError::NotUnlocked{};
  auto error_of = [](const auto& result) { return *result.error().ffi_error(); };
  EXPECT_EQ(error_of(session::seal_with_vault_keys(state, "v_locked", {})), locked);
  EXPECT_EQ(error_of(session::rebuild_after_sync(state, "v_locked", {})), locked);
  EXPECT_EQ(error_of(session::absorb_sync_staging(state, "v_locked")), locked);
  EXPECT_EQ(error_of(session::export_vault_items(state, "v_locked", {})), locked);
  EXPECT_EQ(error_of(session::export_vault_for_adopt(state, "v_locked")), locked);
  EXPECT_EQ(error_of(session::copy_items_into_vault(state, "v_locked", {})), locked);
  EXPECT_EQ(error_of(session::copy_items_into_vault_counted(state, "v_locked", {})), locked);
  EXPECT_EQ(error_of(session::import_items_into_vault(state, "v_locked", {})), locked);
}

}  // namespace sync_services_test
