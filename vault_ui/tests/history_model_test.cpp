/*
 * Checks how the saved versions of an item become a timeline, newest first, and what is worked out
 * from it: the row another is compared with, the row a save went back to, the changes between two
 * items, the runs of one field's value, and an item with one field put back. Most tests build
 * items with item_at and rows with node and call the history functions directly; the last one
 * loads through a vault service and waits for its task. A row with an alt label is an alternative
 * beside the main line of the same version. Rows that are found come back as pointers into the
 * timeline passed in, so tests compare addresses and the timeline must outlive them.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "vault_ui/vault/history/history_model.hpp"

namespace history_model_test {

namespace history = vault_ui::vault::history;
namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using history::HistoryChangeKind;
using history::HistoryNode;
using history::Timeline;
using models::CustomField;
using models::CustomFieldType;
using models::ItemKind;
using models::VaultItem;

const AppLocalizations& en = AppLocalizations::en();

// The update time follows from the version, so version 3 has 3000, the time the history entries
// below use for it. An empty password leaves the field unset instead of storing a blank secret.
VaultItem item_at(std::int64_t version, std::string password = "p1") {
  VaultItem item;
  item.id = "i1";
  item.kind = ItemKind::Login;
  item.title = "Mail";
  item.version = version;
  item.updated_at = version * 1000;
  if (!password.empty()) item.password = base::SecretString(password);
  return item;
}

// Builds a row that is not marked as current; a test that needs the mark sets it afterwards.
HistoryNode node(std::int64_t version, models::TimeMs time, std::optional<std::string> alt = std::nullopt,
                 VaultItem item = item_at(1)) {
  // Row and item must agree on the version, whatever version the item passed in had.
  item.version = version;
  return {version, time, models::share(std::move(item)), false, std::move(alt)};
}

// Writes a row as version, alt and time, so node(3, 9, "a") reads "3a@9" and a whole order can be
// compared at once.
std::vector<std::string> order_of(const Timeline& timeline) {
  std::vector<std::string> out;
  for (const auto& n : timeline)
    out.push_back(std::to_string(n.version) + (n.alt ? *n.alt : "") + "@" + std::to_string(n.time));
  return out;
}

TEST(HistoryTimeline, SortsByVersionThenMainLineThenTime) {
  // Versions fall from 3 to 1. Within version 3 the main line comes first, newest time first (7,
  // then 4), and the alternatives follow, so "3@4" stands before "3a@9" although it is older.
  Timeline timeline = {node(2, 10), node(3, 5, "b"), node(3, 7), node(3, 9, "a"), node(3, 4), node(1, 99)};
  history::sort_timeline(timeline);
  EXPECT_EQ(order_of(timeline), (std::vector<std::string>{"3@7", "3@4", "3a@9", "3b@5", "2@10", "1@99"}));
}

TEST(HistoryTimeline, BuildSkipsUnreadSnapshotsAndTheDuplicateCurrent) {
  const auto current = models::share(item_at(3));
  // Entries and snapshots belong together by index: the null third snapshot is the one for version
  // 2, so that row drops out.
  const std::vector<models::ItemHistoryEntry> entries = {{3, 3000, {}}, {3, 2900, "alt"}, {2, 2000, {}}, {1, 1000, {}}};
  const std::vector<models::VaultItemPtr> snapshots = {models::share(item_at(3)), models::share(item_at(3)), nullptr,
                                                       models::share(item_at(1))};
  // The current item is version 3 and the first entry is version 3 on the main line, so they make
  // one row. The alternative of version 3 is a save of its own and stays.
  const auto timeline = history::build_timeline(current, entries, snapshots);
  EXPECT_EQ(order_of(timeline), (std::vector<std::string>{"3@3000", "3alt@2900", "1@1000"}));
  EXPECT_TRUE(timeline[0].is_current);
  EXPECT_FALSE(timeline[1].is_current);
  // Without a current item the same rows come from the entries alone.
  EXPECT_EQ(order_of(history::build_timeline(nullptr, entries, snapshots)),
            (std::vector<std::string>{"3@3000", "3alt@2900", "1@1000"}));
}

TEST(HistoryTimeline, BasesFollowTheMainLine) {
  const Timeline timeline = {node(8, 80), node(7, 75, "x"), node(7, 70), node(5, 50, "y"), node(4, 40)};
  struct Case {
    std::size_t at;
    std::optional<std::size_t> base;
  };
  // A main-line row takes the nearest lower main-line row, even across a gap: 8 skips the
  // alternative 7 and takes main 7, and 7 takes 4. An alternative takes the main-line version
  // right below its own: 5 takes 4, but the alternative 7 finds no 6 and has no base. The oldest
  // row has none either.
  for (const auto& [at, base] : std::vector<Case>{{0, 2}, {1, std::nullopt}, {2, 4}, {3, 4}, {4, std::nullopt}}) {
    const auto* found = history::history_base_of(timeline, timeline[at]);
    if (!base) {
      EXPECT_EQ(found, nullptr) << at;
    } else {
      // Compares addresses, so an equal copy of the row would not pass.
      EXPECT_EQ(found, &timeline[*base]) << at;
    }
  }
  // An alternative 7 compares with main-line 6 once it is kept.
  const Timeline kept = {node(7, 75, "x"), node(7, 70), node(6, 60)};
  EXPECT_EQ(history::history_base_of(kept, kept[0]), &kept[2]);
}

models::AttachmentMeta file_named(std::string id) { return {id, id + ".txt", "text/plain"}; }

// Files are told apart by id: a file added since, one removed since, and one
// both hold (even renamed) that is no change.
TEST(HistoryFiles, AddedSinceThenRemovedSince) {
  VaultItem then = item_at(2);
  then.attachments = {file_named("kept"), file_named("gone")};
  VaultItem now = item_at(5);
  // The kept file stands between the two new ones, which shows that added files keep the order of
  // the newer item and that removed files come after them.
  now.attachments = {file_named("new"), file_named("kept"), file_named("newer")};
  // Same id, new name: matching by name would report one file added and one removed.
  now.attachments[1].name = "renamed.txt";
  using K = history::HistoryFileChangeKind;
  EXPECT_EQ(history::history_file_changes(then, now),
            (std::vector<history::HistoryFileChange>{{K::added_since, "new", "new.txt"},
                                                     {K::added_since, "newer", "newer.txt"},
                                                     {K::removed_since, "gone", "gone.txt"}}));
  EXPECT_TRUE(history::history_file_changes(now, now).empty());
  // Files are no content: a save that only added one changes nothing.
  EXPECT_TRUE(history::diff_history(en, then, now).empty());
}

// A save that went back to an older content names the oldest save of that
// content (the one its row shows); a save to new content, an alternative
// and one whose base is gone name none.
TEST(HistoryRestoredFrom, NamesTheRowOfTheContentGoneBackTo) {
  // The rows differ in user name, version and time. Version and time are not content, so two rows
  // have the same content exactly when their user names match.
  auto with_user = [](std::int64_t version, std::string user) {
    VaultItem item = item_at(version);
    item.username = std::move(user);
    return node(version, version * 10, std::nullopt, std::move(item));
  };
  const Timeline timeline = {with_user(6, "rita"), with_user(5, "rita.new"), with_user(4, "rita"),
                             with_user(3, "rita"), with_user(2, "ann"),      with_user(1, "rita")};
  struct Case {
    std::size_t at;
    std::optional<std::size_t> from;
  };
  // Row 0 (version 6) follows "rita.new" and goes back to "rita". The nearest run of that content
  // is versions 4 and 3, so it names row 3, the older of the two, and not version 1 beyond "ann".
  // Row 2 repeats the save before it, so it went back to nothing. Row 3 follows "ann" and names
  // row 5.
  for (const auto& [at, from] :
       std::vector<Case>{{0, 3}, {1, std::nullopt}, {2, std::nullopt}, {3, 5}, {4, std::nullopt}, {5, std::nullopt}}) {
    const auto* found = history::history_restored_from(en, timeline, timeline[at]);
    if (!from) {
      EXPECT_EQ(found, nullptr) << at;
    } else {
      EXPECT_EQ(found, &timeline[*from]) << at;
    }
  }
  Timeline alternative = timeline;
  // The same row named row 3 above; the alt label alone takes that away.
  alternative[0].alt = "peer";
  EXPECT_EQ(history::history_restored_from(en, alternative, alternative[0]), nullptr);
}

TEST(HistoryFields, ListsComparableFieldsInOrder) {
  VaultItem item = item_at(2);
  item.kind = ItemKind::CreditCard;
  // A blank value counts as no value, so username is missing from the expected keys, and so is the
  // custom field "Blank".
  item.username = " ";
  item.totp = base::SecretString("SEED");
  item.urls = {"https://a.example", "https://b.example"};
  // Month and year become a single field under the month's key, with the spaces trimmed: " 03 "
  // and "2027" give "03/2027". The key that starts with "passkey_" is left out.
  item.extra = {{"passkey_x", "skip"},    {"expiry_year", "2027"}, {"color", "blue"},
                {"expiry_month", " 03 "}, {"port", "22"},          {"api_secret", "s"}};
  // The last number is the position. "Code" has 0 and "Hint" has 1, so "Code" is listed first
  // although it is stored second.
  item.custom_fields = {{"Hint", CustomFieldType::Text, base::SecretString("h"), 1},
                        {"Code", CustomFieldType::Otp, base::SecretString("otp"), 0},
                        {"Blank", CustomFieldType::Text, base::SecretString("  "), 2}};
  item.notes = "n";
  std::vector<std::string> keys;
  for (const auto& field : history::history_fields(en, item)) keys.push_back(field.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "password", "totp", "url", "extra:expiry_month", "extra:color",
                                            "extra:port", "extra:api_secret", "custom:Code", "custom:Hint", "notes"}));
  const auto fields = history::history_fields(en, item);
  // Dereferences the result of the search without a check, so the key asked for must be in the
  // list.
  auto field = [&](std::string_view key) {
    return *std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.key == key; });
  };
  EXPECT_EQ(field("extra:expiry_month").value.view(), "03/2027");
  // The item has two addresses, and the field shows the first.
  EXPECT_EQ(field("url").value.view(), "https://a.example");
  EXPECT_TRUE(field("extra:port").monospace);
  EXPECT_FALSE(field("extra:color").monospace);
  EXPECT_TRUE(field("extra:api_secret").secret);
  EXPECT_TRUE(field("custom:Code").monospace);
  // Monospace and secret are separate marks: the custom one-time code has the first without the
  // second, the password has both.
  EXPECT_FALSE(field("custom:Code").secret);
  EXPECT_TRUE(field("password").secret && field("password").monospace);
}

TEST(HistoryDiff, AddedChangedThenRemoved) {
  VaultItem older = item_at(1);
  older.notes = "old";
  older.username = "ann";
  // The label is part of a custom field's key, so the same value "v" under a new label counts as
  // one field added and one removed.
  older.custom_fields = {{"Old label", CustomFieldType::Text, base::SecretString("v"), 0}};
  VaultItem newer = item_at(2, "p2");
  newer.notes = "old";
  newer.urls = {"https://x.example"};
  newer.username = "   ";  // cleared to blank: removed
  newer.custom_fields = {{"New label", CustomFieldType::Text, base::SecretString("v"), 0}};
  // Changes come grouped as changed, added, removed: the password, then url and "New label", then
  // username and "Old label". The equal notes and the differing version give no entry.
  const auto changes = history::diff_history(en, older, newer);
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0].kind, HistoryChangeKind::changed);
  EXPECT_EQ(changes[0].key, "password");
  EXPECT_EQ(changes[0].old_value->view(), "p1");
  EXPECT_EQ(changes[0].new_value->view(), "p2");
  EXPECT_TRUE(changes[0].secret);
  EXPECT_EQ(changes[1].kind, HistoryChangeKind::added);
  EXPECT_EQ(changes[1].key, "url");
  // An added field has no old value and a removed one no new value, so both sides must be checked
  // before they are read.
  EXPECT_FALSE(changes[1].old_value);
  EXPECT_EQ(changes[2].kind, HistoryChangeKind::added);
  EXPECT_EQ(changes[2].key, "custom:New label");
  EXPECT_EQ(changes[3].kind, HistoryChangeKind::removed);
  EXPECT_EQ(changes[3].key, "username");
  EXPECT_EQ(changes[4].key, "custom:Old label");
  EXPECT_FALSE(changes[4].new_value);
  EXPECT_TRUE(history::diff_history(en, older, older).empty());
}

TEST(HistoryDiff, TagsFavouriteAndCaseCountAsExpected) {
  VaultItem older = item_at(1);
  VaultItem newer = older;
  // Tags and the favourite mark are not compared, so changing both leaves the diff empty.
  newer.tags = {"work"};
  newer.favorite = true;
  EXPECT_TRUE(history::diff_history(en, older, newer).empty());
  // Text is compared with its case: "Mail" to "mail" is one change.
  newer.title = "mail";
  EXPECT_EQ(history::diff_history(en, older, newer).size(), 1u);
}

TEST(HistoryDiff, RepeatedLabelsEachShowTheirValue) {
  VaultItem older = item_at(1);
  older.custom_fields = {{"PIN", CustomFieldType::Text, base::SecretString("1111"), 0},
                         {"PIN", CustomFieldType::Text, base::SecretString("2222"), 1}};
  VaultItem newer = older;
  newer.custom_fields[1].value = base::SecretString("3333");
  const auto changes = history::diff_history(en, older, newer);
  ASSERT_EQ(changes.size(), 1u);
  // The second field with the same label gets "#2" in its key, while the label shown stays "PIN".
  // With one key for both, the change from 2222 to 3333 could not be tied to its field.
  EXPECT_EQ(changes[0].key, "custom:PIN#2");
  EXPECT_EQ(changes[0].label, "PIN");
  EXPECT_EQ(changes[0].old_value->view(), "2222");
}

TEST(FieldHistory, RunsOfEqualValuesNewestFirst) {
  Timeline timeline;
  const std::vector<std::string> values = {"A", "A", "B", "A"};  // versions 4, 3, 2, 1
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The index runs from 0 to 3, so the versions run from 4 to 1 and the unsigned subtraction
    // cannot wrap.
    const auto version = static_cast<std::int64_t>(4 - i);
    timeline.push_back(node(version, version * 100, std::nullopt, item_at(version, values[i])));
  }
  timeline[0].is_current = true;
  // An alternative placed between two equal main-line values. It must neither split their run nor
  // add a run for "Z".
  timeline.insert(timeline.begin() + 1, node(4, 390, "alt", item_at(4, "Z")));
  const auto runs = history::field_history(en, timeline, "password");
  // Versions 4 and 3 share the first run, then B, then the A of version 1. Equal values with
  // another one between them stay separate runs.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].value->view(), "A");
  // A run is dated by its oldest save, when the value came in (300), but carries the item of its
  // newest save (version 4).
  EXPECT_EQ(runs[0].time, 300);
  EXPECT_TRUE(runs[0].is_current);
  EXPECT_EQ(runs[0].item->version, 4);
  EXPECT_EQ(runs[1].value->view(), "B");
  EXPECT_EQ(runs[1].time, 200);
  EXPECT_FALSE(runs[1].is_current);
  EXPECT_EQ(runs[2].time, 100);
  const auto absent = history::field_history(en, timeline, "notes");
  // A field that no row has still gives one run, without a value and dated by the oldest row.
  ASSERT_EQ(absent.size(), 1u);
  EXPECT_FALSE(absent[0].value);
  EXPECT_EQ(absent[0].time, 100);
}

TEST(ApplyHistoryField, TakesOneFieldFromTheSource) {
  // The calls below share this item. The function returns a changed copy, so one call's result
  // does not leak into the next.
  VaultItem current = item_at(5, "now");
  current.username = "ann";
  current.urls = {"https://now.example"};
  current.extra = {{"expiry_month", "01"}, {"expiry_year", "2030"}, {"cvv", "999"}};
  current.custom_fields = {{"Keep", CustomFieldType::Text, base::SecretString("k"), 0},
                           {"Gone", CustomFieldType::Text, base::SecretString("g"), 1}};
  VaultItem source = item_at(2, "then");
  source.username.reset();
  source.urls = {"https://a.example", "https://b.example"};
  source.extra = {{"expiry_month", "07"}, {"expiry_year", "  "}};
  source.custom_fields = {{"Keep", CustomFieldType::Password, base::SecretString("old"), 4}};

  EXPECT_EQ(history::apply_history_field(current, source, "password").password->view(), "then");
  // The source has no user name, and the result holds an empty string, not an unset value.
  EXPECT_EQ(history::apply_history_field(current, source, "username").username, "");
  const auto urls = history::apply_history_field(current, source, "url");
  // Although the field shows one address, the whole list is taken over. The version stays that of
  // the current item.
  EXPECT_EQ(urls.urls, source.urls);
  EXPECT_EQ(urls.version, 5);

  const auto expiry = history::apply_history_field(current, source, "extra:expiry_month");
  // Month and year move together under the month's key: 07 comes in, and since the source's year
  // is blank, the current 2030 goes out too. The unrelated cvv stays.
  EXPECT_EQ(expiry.extra, (models::ExtraFields{{"expiry_month", "07"}, {"cvv", "999"}}));
  const auto cvv = history::apply_history_field(current, source, "extra:cvv");
  // A field that the source lacks is removed from the result.
  EXPECT_EQ(cvv.extra, (models::ExtraFields{{"expiry_month", "01"}, {"expiry_year", "2030"}}));

  const auto kept = history::apply_history_field(current, source, "custom:Keep");
  ASSERT_EQ(kept.custom_fields.size(), 2u);
  // Type and value come from the source, but the field keeps its current position 0, not the
  // source's 4.
  EXPECT_EQ(kept.custom_fields[0], (CustomField{"Keep", CustomFieldType::Password, base::SecretString("old"), 0}));
  const auto gone = history::apply_history_field(current, source, "custom:Gone");
  ASSERT_EQ(gone.custom_fields.size(), 1u);
  EXPECT_EQ(gone.custom_fields[0].label, "Keep");
  // The roles are swapped here: the item that lost "Gone" takes it back from the one that still
  // has it. The field is appended with the source's position, 1.
  const auto added = history::apply_history_field(gone, current, "custom:Gone");
  EXPECT_EQ(added.custom_fields.back(), (CustomField{"Gone", CustomFieldType::Text, base::SecretString("g"), 1}));

  // A key that names no restorable field changes nothing, so the password is still the current
  // one.
  EXPECT_EQ(history::apply_history_field(current, source, "tags").password->view(), "now");
}

TEST(ApplyHistoryField, RepeatedLabelRestoresOnlyThatField) {
  VaultItem current = item_at(3);
  current.custom_fields = {{"PIN", CustomFieldType::Text, base::SecretString("a-now"), 0},
                           {"PIN", CustomFieldType::Text, base::SecretString("b-now"), 1},
                           {"PIN", CustomFieldType::Text, base::SecretString("c-now"), 2}};
  // Starts as a copy, so the second PIN is the one difference. A restore that matched by label
  // alone could hit the first or third field instead.
  VaultItem source = current;
  source.custom_fields[1].value = base::SecretString("b-then");
  const auto restored = history::apply_history_field(current, source, "custom:PIN#2");
  ASSERT_EQ(restored.custom_fields.size(), 3u);
  EXPECT_EQ(restored.custom_fields[0].value.view(), "a-now");
  EXPECT_EQ(restored.custom_fields[1].value.view(), "b-then");
  EXPECT_EQ(restored.custom_fields[2].value.view(), "c-now");
  // The undo puts back exactly the value the field had.
  const auto undone = history::apply_history_field(restored, current, "custom:PIN#2");
  EXPECT_EQ(undone.custom_fields, current.custom_fields);
}

// A vault whose history is set by the test. Its tasks are ready at once, and the item id is
// ignored.
class HistoryVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit HistoryVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string&) override {
    return svc::Task<models::VaultItemPtr>::ready(current);
  }
  svc::Task<std::vector<models::ItemHistoryEntry>> list_history(const std::string&) override {
    return svc::Task<std::vector<models::ItemHistoryEntry>>::ready(entries);
  }
  svc::Task<models::VaultItemPtr> get_history_detail(const std::string&, std::int64_t version,
                                                     const std::optional<std::string>&) override {
    // Version 2 stands for a snapshot that cannot be read. Other versions give a generated item,
    // whatever alt is asked for.
    if (version == 2) return svc::refused_task<models::VaultItemPtr>("unreadable");
    return svc::Task<models::VaultItemPtr>::ready(models::share(item_at(version)));
  }
  models::VaultItemPtr current;
  std::vector<models::ItemHistoryEntry> entries;
};

TEST(HistoryTimeline, LoadLeavesOutWhatCannotBeRead) {
  app_core::testing::ensure_application();
  base::testing::TestClock clock;
  auto vault = std::make_shared<HistoryVault>(clock);
  vault->current = models::share(item_at(4));
  vault->entries = {{4, 4000, {}}, {3, 3000, {}}, {2, 2000, {}}, {4, 3900, "alt"}};
  const auto loaded = app_core::testing::wait_for(history::load_history_timeline(vault, "i1"));
  // The first check is for a result from the wait, the second for a timeline inside it; the double
  // dereference below needs both.
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(order_of(**loaded), (std::vector<std::string>{"4@4000", "4alt@3900", "3@3000"}));
}

}  // namespace history_model_test
