/*
 * Checks reading, importing and exporting of browser password CSV. The first tests call the
 * parser, the host finder and the item builder directly on literal text. The later ones write a
 * file or fill a vault, then start an import or export whose answer arrives through a callback.
 * The helpers run and exported turn that into a plain return value by processing events until the
 * callback has stored its answer, so a Qt application must exist before either waits.
 */
#include "vault_ui/settings/browser_csv.hpp"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "vault_ui/tests/stored_saved_logins.hpp"

namespace browser_csv_test {

namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using vault_ui::settings::BrowserCsvLogin;
using vault_ui::settings::ImportResult;
using vault_ui::settings::PlainCsvExport;

// A copy of a parsed login in plain strings, so whole rows can be compared at once. The braces in
// the tests follow this field order.
struct Login {
  std::string name, url, username, password, note, totp;
  friend bool operator==(const Login&, const Login&) = default;
};

// Returns only the rows that became logins. A test that needs the damaged row numbers calls
// read_browser_csv itself.
std::vector<Login> parsed(std::string_view text) {
  std::vector<Login> out;
  for (const BrowserCsvLogin& l : vault_ui::settings::parse_browser_csv(text))
    out.push_back({std::string(l.name.view()), std::string(l.url.view()), std::string(l.username.view()),
                   std::string(l.password.view()), std::string(l.note.view()), std::string(l.totp.view())});
  return out;
}

TEST(BrowserCsv, ReadsQuotingLineEndsAndMarks) {
  const std::vector<Login> one = {{"A", "", "", "p", "", ""}};
  EXPECT_EQ(parsed("name,password\nA,p"), one);
  EXPECT_EQ(parsed("\xEF\xBB\xBFname,password\r\nA,p\r\n"), one);
  EXPECT_EQ(parsed("name,password\nA\xEF\xBB\xBF,p\n"), one);  // the first U+FEFF, wherever it stands
  EXPECT_EQ(parsed("name,password,note\nA,p,\"x\r\ny\"")[0].note, "x\ny");
  EXPECT_EQ(parsed("name,password,note\nA,p,x\ry")[0].note, "x\ry");  // a lone CR is kept
  EXPECT_EQ(parsed("name,password,note\n\"A,B\",\"p\"\"q\",\"l1\nl2\"\n"),
            (std::vector<Login>{{"A,B", "", "", "p\"q", "l1\nl2", ""}}));
  // A quote counts as quoting only at the start of a value; in the middle it is plain text.
  EXPECT_EQ(parsed("name,password\na\"b,p")[0].name, "a\"b");
  // A quote never closed costs its own row, not the rows after it.
  const auto unclosed = vault_ui::settings::read_browser_csv("name,password\nA,\"unclosed, still\nhere,p\nB,\"q\"\n");
  // The next quote in the text, the one before q, is not taken as the end of the open one. Reading
  // resumes on the following line, so "here,p" becomes a login of its own and B is still read.
  EXPECT_EQ(unclosed.damaged, std::vector<std::size_t>{1});
  ASSERT_EQ(unclosed.logins.size(), 2u);
  EXPECT_EQ(unclosed.logins[0].name.view(), "here");
  EXPECT_EQ(unclosed.logins[1].password.view(), "q");
  // A header split by semicolons makes the semicolon the separator for the rows too, and a quoted
  // one stays part of the value.
  EXPECT_EQ(parsed("name;password;note\nA;\"p;q\";x\n"), (std::vector<Login>{{"A", "", "", "p;q", "x", ""}}));
  EXPECT_EQ(parsed("name,password\n\nA,p\n").size(), 1u);  // an empty line is one empty value: dropped
  EXPECT_TRUE(parsed("").empty());
}

TEST(BrowserCsv, FindsColumnsByAliasPreference) {
  EXPECT_EQ(parsed("Title,URL,Username,Password,Notes,OTPAuth\nT,https://a.com,u,p,n,otpauth://x\n"),
            (std::vector<Login>{{"T", "https://a.com", "u", "p", "n", "otpauth://x"}}));
  // With no name column the name comes from the address: its host, in lower case.
  EXPECT_EQ(parsed("url,username,password\nhttps://Login.Example.com/x,u,p\n")[0].name, "login.example.com");
  // The rank of the alias decides, not the position: url wins although website stands first. When
  // the same heading appears twice, the first column is used.
  EXPECT_EQ(parsed("website,url,password\nhttps://w.com,https://u.com,p\n")[0].url, "https://u.com");
  EXPECT_EQ(parsed("url,url,password\nhttps://first.com,https://second.com,p\n")[0].url, "https://first.com");
  // Headings are matched without regard to case or surrounding blanks.
  EXPECT_EQ(parsed("name, Password \nA,p\n").size(), 1u);
  EXPECT_EQ(parsed("name,PASSWORD\nA,p\n").size(), 1u);
  EXPECT_TRUE(parsed("name,secret\nA,p\n").empty());
  EXPECT_TRUE(parsed("username,password\nu,p\n").empty());  // neither name nor url
}

TEST(BrowserCsv, NamesPasswordsAndDroppedRows) {
  const auto rows = parsed(
      "name,url,password\n"
      ",www.example.com/login,p1\n"
      ",HTTPS://WWW.Example.com/login,p2\n"
      "www.kept.com,,p3\n"
      "spaces,, p q \n"
      "one space,, \n"
      "empty,,\n"
      ",,p4\n");
  // Seven rows go in and five come out: "empty" has no password, and the last row has neither name
  // nor address. A single blank is a password, because values are not trimmed.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].name, "example.com");
  EXPECT_EQ(rows[1].name, "example.com");
  EXPECT_EQ(rows[2].name, "www.kept.com");
  EXPECT_EQ(rows[3].password, " p q ");
  EXPECT_EQ(rows[4].password, " ");
}

// An address without a scheme is still read as a host, and "httpbin.org/get" must not be mistaken
// for one with a scheme because it begins with http. User part, port and path are cut away; an
// empty host or one with a blank gives nothing.
TEST(BrowserCsv, HostOf) {
  struct Case {
    std::string_view url;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"example.com", "example.com"},
      {"https://Mail.Example.COM:8443/x?y#z", "mail.example.com"},
      {"http://user:pw@host.test/", "host.test"},
      {"HTTP://Upper.Test", "upper.test"},
      {"httpbin.org/get", "httpbin.org"},
      {"https://", std::nullopt},
      {"https://exa mple.com", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vault_ui::settings::host_of(c.url), c.host) << c.url;
}

TEST(BrowserCsv, BuildsTheLoginItem) {
  BrowserCsvLogin login{"Name", "https://a.test/x", "", "pw", "", "otp"};
  const models::VaultItem item = vault_ui::settings::browser_login_item(login, 1'700'000'000'123'000, 4);
  // The id takes the time in full along with the number passed in, while created_at below holds a
  // thousandth of it: 1700000000123000 becomes 1700000000123.
  EXPECT_EQ(item.id, "import_1700000000123000_4");
  EXPECT_EQ(item.kind, models::ItemKind::Login);
  EXPECT_EQ(item.title, "Name");
  // An empty username or note becomes an absent value rather than an empty string.
  EXPECT_FALSE(item.username);
  EXPECT_EQ(item.password->view(), "pw");
  EXPECT_EQ(item.totp->view(), "otp");
  EXPECT_EQ(item.urls, std::vector<std::string>{"https://a.test/x"});
  EXPECT_FALSE(item.notes);
  EXPECT_EQ(item.host, "a.test");
  EXPECT_EQ(item.created_at, 1'700'000'000'123);
  EXPECT_EQ(item.updated_at, item.created_at);
  EXPECT_EQ(item.version, 1);
}

// A vault whose writes finish on a later turn of the loop, failing the ones asked for.
class SlowVault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  // Numbers of the create_and_wait calls that shall fail, counted from 1.
  std::set<std::size_t> failing_calls;
  // Runs on over the vault's whole life, so a second import continues the count of the first.
  std::size_t calls = 0;

  svc::Task<std::string> create_and_wait(models::VaultItemPtr item) override {
    app_core::async::Promise<std::string, svc::ServiceError> answer;
    // Decided when the call is made, not when the timer fires, since later calls may have raised
    // the counter by then.
    const bool fail = failing_calls.contains(++calls);
    // The lambda holds its own copies of item and promise because this function returns first. It
    // also uses the vault itself, which must therefore outlive the timer.
    QTimer::singleShot(0, [this, item, answer, fail]() mutable {
      // A failing call creates nothing, so total() counts just the stored items.
      if (fail) return answer.complete(std::unexpected(svc::ServiceError{"disk full"}));
      answer.complete(create(item)->id);
    });
    return answer.future();
  }
};

class BrowserCsvImport : public ::testing::Test {
 protected:
  void SetUp() override { app_core::testing::ensure_application(); }

  // The name is the same for each call, so a new file replaces the last one; an import must be
  // finished before the next write.
  std::filesystem::path write(std::string_view content) {
    const auto path = dir_.path() / "export.csv";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Imports one file and waits for the answer. The importer and the answer are locals that the
  // pending import uses, so they have to stay alive until the wait is over. If no answer comes,
  // the expectation fails and the caller gets an error instead of an empty optional.
  std::expected<ImportResult, svc::ServiceError> run(svc::VaultService& vault, const std::filesystem::path& path,
                                                     const AppLocalizations& texts = AppLocalizations::en()) {
    std::optional<std::expected<ImportResult, svc::ServiceError>> answer;
    stored_saved_logins::StoringImporter importer(vault);
    vault_ui::settings::import_chrome_csv(texts, path, importer).then(nullptr, [&](auto result) { answer = result; });
    EXPECT_TRUE(app_core::testing::process_events_until([&] { return answer.has_value(); }));
    return answer.value_or(std::unexpected(svc::ServiceError{"no answer"}));
  }

  base::testing::TestClock clock_;
  base::testing::TempDir dir_{"orbalen-browser-csv"};
};

TEST_F(BrowserCsvImport, CountsOnlyStoredRowsAndNamesTheFailedOne) {
  SlowVault vault(clock_);
  // The second call stores row B. Its failure must not stop the import: A and C are stored, which
  // gives 2 imported and 1 skipped.
  vault.failing_calls = {2};
  const auto result = run(vault, write("name,password\nA,1\nB,2\nC,3\n"));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (ImportResult{2, 1, {"Row 2: disk full"}}));
  EXPECT_EQ(vault.total(), 2);
  // This is the vault's fourth call, so the failure set for call 2 no longer matters.
  const auto zh = run(vault, write("name,password\nA,1\n"), AppLocalizations::zh());
  ASSERT_TRUE(zh);
  EXPECT_EQ(zh->imported, 1);
}

// Firefox's sign-in to its own sync is no website's login; Chrome's rows
// for Android apps are named by the app; the columns no field reads are
// named in the details, so nothing is dropped without a word.
TEST_F(BrowserCsvImport, FirefoxSyncRowsAndAppRowsAndUnusedColumnsAreSaidSo) {
  SlowVault vault(clock_);
  const auto firefox = run(vault, write("\"url\",\"username\",\"password\",\"httpRealm\",\"guid\"\n"
                                        "\"https://a.test\",\"u\",\"p\",,\"{1}\"\n"
                                        "\"chrome://FirefoxAccounts\",\"me@example.com\",\"{token}\","
                                        "\"Firefox Accounts credentials\",\"{2}\"\n"));
  ASSERT_TRUE(firefox);
  // The sync row is counted as skipped as well as explained. Unused columns come last, on one line
  // in file order, and do not add to the count.
  EXPECT_EQ(*firefox, (ImportResult{1,
                                    1,
                                    {"Row 2: Firefox’s own sign-in for its sync (chrome://FirefoxAccounts), not a "
                                     "website’s: left out",
                                     "Columns not imported: httpRealm, guid"}}));
  EXPECT_EQ(vault.total(), 1);

  // For an android address the title is the part between @ and the slash. It replaces the bare
  // "android" in the first row and fills the missing name in the second.
  const auto chrome = run(vault,
                          write("name,url,username,password,note\n"
                                "android,android://hash==@com.example.bank/,me,p1,\n"
                                ",android://x@org.example.chat/,me,p2,\n"),
                          AppLocalizations::zh());
  ASSERT_TRUE(chrome);
  EXPECT_EQ(*chrome, (ImportResult{2, 0, {}}));
  std::vector<std::string> titles;
  for (const auto& item : *vault.list({})) titles.push_back(item->title);
  // Sorted so that the check does not depend on the vault's order. "a.test" is still there from
  // the Firefox import into the same vault.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"a.test", "com.example.bank", "org.example.chat"}));

  const auto keepass = run(vault, write("Account,Login Name,Password,Web Site,Comments\nBank,me,p3,https://b.test,n\n"),
                           AppLocalizations::zh());
  ASSERT_TRUE(keepass);
  // Password and Web Site are recognised and so are not listed. The other three keep the file's
  // order and spelling even when the message is in Chinese.
  EXPECT_EQ(keepass->messages, (std::vector<std::string>{"未导入的列：Account, Login Name, Comments"}));
}

TEST_F(BrowserCsvImport, MissingColumnsAndUnreadableFiles) {
  app_core::testing::MemoryVaultService vault(clock_);
  // Both an empty file and one without a password column give a successful result with zero counts
  // and a message, not an error.
  for (std::string_view content : {"", "name,username\nA,u\n"}) {
    const auto result = run(vault, write(content));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (ImportResult{0, 0, {"The CSV is missing required columns (name and password)"}}));
  }
  EXPECT_EQ(run(vault, write("name,username\n"), AppLocalizations::zh())->messages[0],
            "CSV 缺少必需的列（name 与 password）");
  // A header alone says so, and rows left out are counted by row.
  EXPECT_EQ(*run(vault, write("name,password\n\n")),
            (ImportResult{0, 0, {"The CSV has a header row but no data rows"}}));
  // The open quote spoils row 3 only. The line after it, "C,,q", is read as row 4 and is the one
  // login imported.
  EXPECT_EQ(
      *run(vault, write("name,url,password\nA,,\n,,p\nB,\"x\nC,,q\n")),
      (ImportResult{
          1, 3, {"Row 1: no password", "Row 2: no name or address", "Row 3: a quote on this row is not closed"}}));
  // These bytes are not valid UTF-8. Such a file, like one that does not exist, ends in an error
  // rather than a result with messages.
  EXPECT_FALSE(run(vault, write("name,password\nA,\xFF\xFE\n")));
  EXPECT_FALSE(run(vault, dir_.path() / "missing.csv"));
}

// Username and password are the same for each item, so the expected lines differ only in title,
// address and note. The updated time sets the place in the export.
models::VaultItemPtr export_item(std::string id, std::int64_t updated, std::string title, std::vector<std::string> urls,
                                 std::optional<std::string> host, std::string notes) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.urls = std::move(urls);
  item.host = std::move(host);
  item.username = "user";
  item.password = base::SecretString("pw");
  item.notes = std::move(notes);
  item.updated_at = updated;
  return models::share(std::move(item));
}

using ListedVault = app_core::testing::ListedVaultService;

// Runs an export to its end. It creates the application itself because the export tests use no
// fixture that would do so.
std::expected<PlainCsvExport, svc::ServiceError> exported(svc::VaultService& vault) {
  app_core::testing::ensure_application();
  std::optional<std::expected<PlainCsvExport, svc::ServiceError>> answer;
  vault_ui::settings::export_plain_csv(vault).then(nullptr, [&](auto result) { answer = std::move(result); });
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return answer.has_value(); }));
  return std::move(*answer);
}

TEST(BrowserCsvExport, QuotesOnlyWhatNeedsItAndLeavesArchiveAndTrashOut) {
  base::testing::TestClock clock;
  // The shared item is copied into a new one so that its archive time can be set. Times 9 and 8
  // would put these two ahead of the others if the export let them through.
  auto archived = std::make_shared<models::VaultItem>(*export_item("x", 9, "archived", {}, {}, ""));
  archived->archived_at = 1;
  auto trashed = std::make_shared<models::VaultItem>(*export_item("y", 8, "trashed", {}, {}, ""));
  trashed->deleted_at = 1;
  ListedVault vault(clock, {export_item("a", 1, " lead", {"https://a.test", "https://b.test"}, "a.test", "x,y"),
                            export_item("b", 3, "say \"hi\"", {}, "host.test", "l1\nl2"),
                            export_item("c", 2, "cr", {}, {}, "a\rb"), archived, trashed});
  const auto csv = exported(vault);
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->count, 3);
  // Rows follow the update times 3, 2, 1. Without an address the host is written, and of two
  // addresses only the first. Quotes appear for a comma, a quote, an LF or a CR, but not for the
  // leading blank in " lead".
  EXPECT_EQ(csv->text.view(),
            "name,url,username,password,note\r\n"
            "\"say \"\"hi\"\"\",host.test,user,pw,\"l1\nl2\"\r\n"
            "cr,,user,pw,\"a\rb\"\r\n"
            " lead,https://a.test,user,pw,\"x,y\"");
}

TEST(BrowserCsvExport, AnEmptyVaultGivesTheHeaderAlone) {
  base::testing::TestClock clock;
  app_core::testing::MemoryVaultService vault(clock);
  const auto csv = exported(vault);
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->count, 0);
  // CR LF stands between records and not after the last, so a lone header has no line end.
  EXPECT_EQ(csv->text.view(), "name,url,username,password,note");
}

}  // namespace browser_csv_test
