// The LastPass CSV importer: rows to logins and secure notes, the messages
// of rows left out, and the batch on a real vault.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "vault_core/import/lastpass/import.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/import_test_items.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_lastpass_test {

namespace lastpass = vault_core::import::lastpass;
using import_test_items::CollectedItems;
using import_test_items::view_of;
using vault_core::ImportResultDto;
using vault_core::ItemPayload;
using vault_core::LoginBody;
using vault_core::SecureNoteBody;

// The line end is part of the constant, so tests append rows to it directly. Rows must follow this
// column order, as in "url,al,pw,,,Title,,0".
constexpr std::string_view header = "url,username,password,totp,extra,name,grouping,fav\n";

// These tests run the importer without a vault: it hands each item to the store's creator, and the
// tests read them back from store.items in the order they were saved.
class LastPassImport : public ::testing::Test {
 protected:
  void SetUp() override { vault_core::testing::set_import_language(false); }
  // The language is one static shared by the process, so it goes back to its Chinese default for
  // whatever test runs next.
  void TearDown() override { vault_core::testing::set_import_language(true); }
  // A failed import is reported here and gives an empty result, so the caller's own comparison
  // still runs instead of reading a value that is not there.
  ImportResultDto run(std::string_view text) {
    auto result = lastpass::import_csv(text, store.creator(), vault_core::testing::import_language());
    EXPECT_TRUE(result) << (result ? "" : result.error().describe());
    return result ? std::move(*result) : ImportResultDto{};
  }
  // The counterpart of run, for files that must fail. If the import succeeds it returns "", in
  // which none of the expected phrases can be found.
  std::string refusal(std::string_view text) {
    auto result = lastpass::import_csv(text, store.creator(), vault_core::testing::import_language());
    EXPECT_FALSE(result);
    return result ? std::string() : result.error().describe();
  }
  // The index counts stored items, not rows, as rows left out take no place; at() throws for one
  // too many. The static empty login lets the function return a reference even when the item is
  // not a login.
  const LoginBody& login(std::size_t i) {
    const auto* body = store.items.at(i).body.get_if<LoginBody>();
    EXPECT_NE(body, nullptr);
    static const LoginBody none;
    return body != nullptr ? *body : none;
  }
  CollectedItems store;
};

// A file that gives nothing says why instead of a silent 0 of 0.
TEST_F(LastPassImport, HeaderOnlyAndOtherFormatsAreRefusedByName) {
  struct Case {
    std::string_view text;
    std::string_view says;
  };
  // A byte-order mark in front must not hide what the file is, whether a header or JSON. The
  // KeePass case gives its length: 8 signature bytes and the 4 of "\n,,\n" make 12.
  const Case cases[] = {
      {header, "a header row but no entries"},
      {"\xEF\xBB\xBF"
       "url,name\r\n\r\n",
       "a header row but no entries"},
      {"url;name;password\n", "a header row but no entries"},
      {"", "The LastPass CSV is empty"},
      {"\xEF\xBB\xBF \n{\"encrypted\": false,\n \"items\": []}", "JSON"},
      {"\xEF\xBB\xBF{\n \"items\": [1,2]}", "JSON"},
      {"[\n1,2\n]", "JSON"},
      {std::string_view("\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5\n,,\n", 12), "KeePass database"},
      {"PK\x03\x04\n,,", "ZIP archive"},
      {"title,login\nA,b\n", "not a LastPass CSV export"},
  };
  // Only a telling part of each message is looked for, so the wording around it can change.
  for (const Case& c : cases) EXPECT_NE(refusal(c.text).find(c.says), std::string::npos) << c.text;
  EXPECT_TRUE(store.items.empty());
}

// A stray quote costs its own row, which says so; a semicolon file reads
// like a comma one.
TEST_F(LastPassImport, UnbalancedQuoteAndSemicolonSeparators) {
  // The quote before pw never closes on its line. Were it paired with the next quote in the text,
  // the one before p in the third row, it would swallow "Second" on the way. The third row shows
  // that a properly quoted field may still span lines, and that a doubled quote stands for one.
  const ImportResultDto result = run(std::string(header) +
                                     "https://a.example,al,\"pw,,,First,,0\n"
                                     "https://b.example,bo,pw2,,,Second,,0\n"
                                     "https://c.example,cy,\"p\"\"w\",,\"two\nlines\",Third,,0\n");
  EXPECT_EQ(result, (ImportResultDto{2, 1, {"Row 1: couldn't read the CSV: a quote on this line is not closed"}}));
  ASSERT_EQ(store.items.size(), 2u);
  EXPECT_EQ(store.items[0].title.view(), "Second");
  // "Third" is item 1 of the store although it is row 3, since the first row was never saved.
  EXPECT_EQ(store.items[1].title.view(), "Third");
  EXPECT_EQ(view_of(login(1).password), "p\"w");
  EXPECT_EQ(view_of(login(1).notes), "two\nlines");

  // A store of its own, so the items of the first import do not mix with these.
  CollectedItems semicolons;
  auto read = lastpass::import_csv(
      "url;username;password;extra;name;grouping;fav\n"
      "https://d.example;dee;\"p;w\";;Fourth;Work;1\n",
      semicolons.creator(), vault_core::testing::import_language());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (ImportResultDto{1, 0, {}}));
  ASSERT_EQ(semicolons.items.size(), 1u);
  EXPECT_EQ(semicolons.items[0].title.view(), "Fourth");
  EXPECT_EQ(semicolons.items[0].tags.at(0).view(), "Work");
  // Inside quotes the separator is plain text, in a semicolon file too.
  EXPECT_EQ(view_of(semicolons.items[0].body.get_if<LoginBody>()->password), "p;w");
}

TEST_F(LastPassImport, LoginRowTakesEveryColumnByHeaderName) {
  // Every field is padded with spaces to show which ones are trimmed: the address, user name,
  // title and the ends of the notes are, while the password and the one-time code come through as
  // written.
  const std::string text = std::string(header) +
                           "\" https://mail.example.com/login \", alice ,\" pass word \",\" JBSWY3DP \","
                           "\" line one\nline two \", Mail ,Work\\Mail,1\n";
  ASSERT_EQ(run(text), (ImportResultDto{1, 0, {}}));
  const ItemPayload& item = store.items.at(0);
  EXPECT_EQ(item.title.view(), "Mail");
  // With a user name present, the subtitle is the user name.
  EXPECT_EQ(view_of(item.subtitle), "alice");
  EXPECT_TRUE(item.favorite);
  ASSERT_EQ(item.tags.size(), 1u);
  // The grouping Work\Mail gives one tag, the last folder, not one for each level.
  EXPECT_EQ(item.tags[0].view(), "Mail");
  const LoginBody& body = login(0);
  ASSERT_EQ(body.urls.size(), 1u);
  EXPECT_EQ(body.urls[0].url.view(), "https://mail.example.com/login");
  EXPECT_EQ(body.urls[0].match_mode, vault_core::UrlMatchMode::BaseDomain);
  EXPECT_EQ(view_of(body.username), "alice");
  EXPECT_EQ(view_of(body.password), " pass word ");  // a password keeps its spaces
  EXPECT_EQ(view_of(body.totp), " JBSWY3DP ");
  EXPECT_EQ(view_of(body.notes), "line one\nline two");
  EXPECT_TRUE(item.custom_fields.empty());
}

TEST_F(LastPassImport, ColumnOrderShortAndLongRowsAndMissingColumns) {
  const std::string text =
      "name,extra,url\n"
      "Short\n"                               // the missing columns read as empty
      "Long,notes,https://a.example,x,y,z\n"  // fields past the header are ignored
      "Bare,,\n";
  ASSERT_EQ(run(text), (ImportResultDto{3, 0, {}}));
  // Equal to a default login means that nothing was made from the empty columns: no URL entry with
  // an empty address, and no text set to "".
  EXPECT_EQ(login(0), LoginBody{});
  // view_of shows an unset optional text as "(absent)", which tells it apart from one that is set
  // but empty.
  EXPECT_EQ(view_of(store.items[0].subtitle), "(absent)");
  EXPECT_EQ(view_of(login(1).notes), "notes");
  EXPECT_EQ(view_of(store.items[1].subtitle), "a.example");
  EXPECT_EQ(login(2), LoginBody{});
  EXPECT_FALSE(login(2).totp);
}

TEST_F(LastPassImport, SecureNotesAndTheirMarker) {
  const std::string text = std::string(header) +
                           " HTTP://SN ,user,pw,,\" note \",Note,,\n"
                           "http://sn,,,,  ,Blank note,,\n"
                           "http://sn/path,,,,text,Marker with path,,\n";
  const ImportResultDto result = run(text);
  // Notes of spaces alone are empty once trimmed, so the row is skipped. Its number counts rows,
  // which is why it is item 2 although only one item was saved before it.
  EXPECT_EQ(result, (ImportResultDto{2, 1, {"Item 2 \"Blank note\": the secure note is empty"}}));
  ASSERT_EQ(store.items.size(), 2u);
  const auto* note = store.items[0].body.get_if<SecureNoteBody>();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->content.view(), "note");
  // The row has a user name, yet a note takes no subtitle from it.
  EXPECT_FALSE(store.items[0].subtitle);
  ASSERT_EQ(login(1).urls.size(), 1u);
  EXPECT_EQ(login(1).urls[0].url.view(), "http://sn/path");
}

TEST_F(LastPassImport, GroupingGivesTheInnermostFolderAndFavNeedsAOne) {
  struct Row {
    std::string_view grouping;
    std::string_view fav;
    std::string_view tag;  // empty: no tag
    bool favorite;
  };
  const Row rows[] = {
      {"Work\\Mail", "1", "Mail", true}, {"Work\\", " 1 ", "Work", true}, {"(none)", "true", "", false},
      {" (none) ", "01", "", false},     {"  ", "0", "", false},          {"\\ \\", "", "", false},
      {"A\\ B \\  ", "yes", "B", false}, {"(None)", "", "(None)", false},
  };
  std::string text = "name,grouping,fav\n";
  for (const Row& row : rows) text += "t,\"" + std::string(row.grouping) + "\",\"" + std::string(row.fav) + "\"\n";
  // Asserted, because the loop below pairs store.items[i] with rows[i] and needs every row to have
  // been saved.
  ASSERT_EQ(run(text).imported, std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(std::string(rows[i].grouping));
    const ItemPayload& item = store.items[i];
    EXPECT_EQ(item.favorite, rows[i].favorite);
    if (rows[i].tag.empty()) {
      EXPECT_TRUE(item.tags.empty());
    } else {
      ASSERT_EQ(item.tags.size(), 1u);
      EXPECT_EQ(item.tags[0].view(), rows[i].tag);
    }
  }
}

TEST_F(LastPassImport, RowsLeftOutCountFromOneAndTheOthersAreStored) {
  // This counts attempts to save, from one, not rows. "One" is the first attempt; the rows without
  // a title and with two names never get that far, so "Three", the fourth row, is the second.
  store.failing_saves = {2};
  // The header has "name" twice, which costs only the row that fills both columns, "c,Two,Second".
  // Rows that stop after the first name are read as usual.
  const std::string text =
      "url,name,name\n"
      "a,One\n"
      "b,\n"
      "c,Two,Second\n"
      "d,Three\n"
      "e,Four\n";
  const ImportResultDto result = run(text);
  EXPECT_EQ(result.imported, 2u);
  // Rows refused by the reader, by the importer and by the store all count as skipped, so the two
  // counts add up to the five rows.
  EXPECT_EQ(result.skipped, 3u);
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{"Item 2: no title",
                                      "Row 3: couldn't read the CSV: the header names the column \"name\" "
                                      "more than once",
                                      "Item 4 \"Three\": couldn't save it: invalid data: disk full"}));
  ASSERT_EQ(store.items.size(), 2u);
  EXPECT_EQ(store.items[0].title.view(), "One");
  EXPECT_EQ(store.items[1].title.view(), "Four");
}

TEST_F(LastPassImport, BlankOneTimeCodeIsNone) {
  // A code of spaces alone counts as absent, although a code with content keeps the spaces around
  // it.
  ASSERT_EQ(run("name,totp\nA,\"  \"\nB,\n").imported, 2u);
  EXPECT_FALSE(login(0).totp);
  EXPECT_FALSE(login(1).totp);
}

TEST_F(LastPassImport, HeaderWithoutNameLeavesEveryRowUntitled) {
  // Column names match by exact case, so "Name" is not the title column. The file is still read,
  // and each row is reported instead of the whole file being refused.
  EXPECT_EQ(run("url,Name\na,b\nc,d\n"), (ImportResultDto{0, 2, {"Item 1: no title", "Item 2: no title"}}));
}

TEST_F(LastPassImport, ChineseMessages) {
  // Set here because SetUp has just chosen English; TearDown leaves Chinese in place.
  vault_core::testing::set_import_language(true);
  store.failing_saves = {1};
  // Each row meets one cause in turn: no title, an empty note, both name columns filled, and a
  // failed save. The last is the first attempt to save, hence the 1 above.
  const ImportResultDto result = run("url,name,name,extra\nx\nhttp://sn,n\nx,a,b\nx,t\n");
  EXPECT_EQ(result.messages, (std::vector<std::string>{"第 1 项：空标题", "第 2 项「n」：安全备注内容为空",
                                                       "第 3 行 CSV 解析失败:表头里“name”列出现了不止一次",
                                                       "第 4 项「t」：写入失败：invalid data: disk full"}));
}

class LastPassBatch : public vault_core::testing::VaultTest {};

TEST_F(LastPassBatch, RowsBecomeItemsInTheVault) {
  // The row of commas has no title, so it is skipped and the vault must list exactly one item.
  auto result = vault_core::manager::import_lastpass_batch(
      vault(), keys_, "url,username,password,name\nhttps://a,me, pw ,A\n,,,\n", vault_core::testing::import_language());
  ASSERT_TRUE(result) << vault_core::testing::error_text(result);
  EXPECT_EQ(result->imported, 1u);
  EXPECT_EQ(result->skipped, 1u);
  auto listed = vault().listing().list_items(keys_, {});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  // The item is fetched by its listed id, so the checks below see what the vault stored, the
  // spaces around the password included.
  auto stored = vault().get_item(keys_, listed->front().id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title.view(), "A");
  EXPECT_EQ(view_of(stored->body.get_if<LoginBody>()->password), " pw ");
}

TEST_F(LastPassBatch, AnItemWhosePasswordHeldBytesThatAreNotUtf8IsNamedAndTheOthersAreNot) {
  auto result = vault_core::manager::import_lastpass_batch(vault(), keys_, "name,password\nMail,p\xffw\nBank,fine\n",
                                                           vault_core::testing::import_language());
  ASSERT_TRUE(result) << vault_core::testing::error_text(result);
  // Damaged text does not cost the row: both items are imported, and the single message is about
  // "Mail" alone.
  EXPECT_EQ(result->imported, 2u);
  ASSERT_EQ(result->messages.size(), 1u);
  EXPECT_NE(result->messages[0].find("\u201cMail\u201d"), std::string::npos) << result->messages[0];
}

TEST_F(LastPassBatch, BytesThatAreNotUtf8BecomeReplacementsAndTheVaultStillLists) {
  // Each item whose text changed is named, so its user checks it.
  struct Case {
    std::string_view text;
    std::string_view named;
  };
  // Each byte that is not valid UTF-8 becomes one U+FFFD. \xff can never occur, \xc3 lacks the
  // byte that should follow it, and \xed\xa0\x80 encodes a surrogate, which UTF-8 forbids, so it
  // gives three.
  for (const Case& c :
       {Case{",name\n,\xff", "\xEF\xBF\xBD"}, Case{"name,extra\nA\xc3,x\xed\xa0\x80y\n", "A\xEF\xBF\xBD"}}) {
    auto result =
        vault_core::manager::import_lastpass_batch(vault(), keys_, c.text, vault_core::testing::import_language());
    ASSERT_TRUE(result) << vault_core::testing::error_text(result);
    EXPECT_EQ(result->imported, 1u);
    ASSERT_EQ(result->messages.size(), 1u);
    // The message quotes the title as stored, with its replacement characters, so it matches what
    // the user sees in the list.
    EXPECT_NE(result->messages[0].find(std::string("\u201c") + std::string(c.named) + "\u201d"), std::string::npos)
        << result->messages[0];
    EXPECT_NE(result->messages[0].find("UTF-8"), std::string::npos) << result->messages[0];
  }
  // The checks run twice, first on the open vault and then on one opened again, for which the null
  // pointer stands. The optional is declared inside the loop so that the reopened vault lives as
  // long as the checks that use it.
  for (auto* manager : {&vault(), static_cast<vault_core::manager::VaultManager*>(nullptr)}) {
    std::optional<vault_core::manager::VaultManager> reopened;
    if (manager == nullptr) manager = &reopened.emplace(reopen());
    auto listed = manager->listing().list_items(keys_, {});
    ASSERT_TRUE(listed) << vault_core::testing::error_text(listed);
    // Both cases above were imported into the same vault, one item each.
    ASSERT_EQ(listed->size(), 2u);
    std::vector<std::string> titles, notes;
    for (const auto& entry : *listed) {
      auto stored = manager->get_item(keys_, entry.id);
      ASSERT_TRUE(stored) << vault_core::testing::error_text(stored);
      titles.emplace_back(stored->title.view());
      notes.emplace_back(view_of(stored->body.get_if<LoginBody>()->notes));
    }
    // Sorted so that the listing's order does not matter; "A" comes before the byte EF.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"A\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
    // The three damaged bytes between x and y are still three replacements after storage.
    EXPECT_TRUE(std::count(notes.begin(), notes.end(), "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"));
  }
}

}  // namespace import_lastpass_test
