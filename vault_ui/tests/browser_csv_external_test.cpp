// Python's csv module as the outside reader and writer of our CSV: it reads
// the plain export to the same values, and we read what it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "vault_ui/settings/browser_csv.hpp"
#include "vault_ui/tests/stored_saved_logins.hpp"

namespace browser_csv_external_test {

namespace svc = app_core::services;
using Rows = std::vector<std::vector<std::string>>;

// Each entry strains one part of CSV quoting: blanks at the ends, the separator, inner quotes, LF,
// CR, CR LF, and text outside ASCII. Both round-trip tests index this list by position, so a new
// entry is picked up by both.
const std::vector<std::string> tricky = {"plain",  " lead and trail ", "a,b",         "say \"hi\"",
                                         "l1\nl2", "cr\rhere",         "crlf\r\nend", "\"",
                                         ",",      "名字 é",           "x\"y,z\n"};

// Runs the script with the file as sys.argv[1] and returns what it prints. The shell gets both
// between single quotes, so neither may contain one; that is why the scripts quote their strings
// with double quotes. A failure is recorded without stopping the caller.
std::string run_python(const std::string& script, const std::filesystem::path& file) {
  const std::string command = std::string(ORBALEN_SYSTEM_PYTHON3) + " -c '" + script + "' '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buf[4096];
  for (std::size_t got; pipe && (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, got);
  // pclose waits for Python to end, so a file the script writes is complete once this returns. A
  // pipe that never opened counts as -1 and fails like a script that raised.
  EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0);
  return output;
}

using ListedVault = app_core::testing::ListedVaultService;

// The four text fields take neighbouring entries of the list, so over the whole loop each tricky
// value stands once as title, username, password and note.
TEST(BrowserCsvPython, ReadsOurExportToTheSameValues) {
  app_core::testing::ensure_application();
  base::testing::TestClock clock;
  std::vector<app_core::models::VaultItemPtr> items;
  // csv.reader treats the header as an ordinary row, so it has to lead the expected rows.
  Rows expected = {{"name", "url", "username", "password", "note"}};
  for (std::size_t at = 0; at < tricky.size(); ++at) {
    app_core::models::VaultItem item;
    item.id = "i" + std::to_string(at);
    item.title = tricky[at];
    item.urls = {"https://" + std::to_string(at) + ".test"};
    // The index wraps at the end: with 11 entries, item 10 takes title 10, username 0, password 1
    // and note 2.
    item.username = tricky[(at + 1) % tricky.size()];
    item.password = base::SecretString(tricky[(at + 2) % tricky.size()]);
    item.notes = tricky[(at + 3) % tricky.size()];
    // The export puts the most recently updated item first. Falling times, 100 then 99 and so on,
    // keep its rows in the order of expected.
    item.updated_at = static_cast<std::int64_t>(100 - at);
    // The values are copied here, before the item is moved away on the next step.
    expected.push_back({item.title, item.urls[0], *item.username, std::string(item.password->view()), *item.notes});
    items.push_back(app_core::models::share(std::move(item)));
  }
  ListedVault vault(clock, std::move(items));
  std::optional<vault_ui::settings::PlainCsvExport> csv;
  vault_ui::settings::export_plain_csv(vault).then(nullptr, [&](auto result) { csv = std::move(*result); });
  // The export answers through the event loop, and the callback writes to a local by reference, so
  // the test must wait here before it reads the text.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return csv.has_value(); }));
  base::testing::TempDir dir("orbalen-csv-python");
  // Binary mode keeps each CR and LF as exported. The temporary stream closes at the end of the
  // statement, so Python opens a finished file.
  std::ofstream(dir.path() / "export.csv", std::ios::binary) << csv->text.view();
  // newline="" hands line ends to the csv module untouched, so a CR inside a value survives. JSON
  // then carries the rows back with line breaks escaped.
  const std::string output = run_python(
      "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding=\"utf-8\", newline=\"\")))))",
      dir.path() / "export.csv");
  EXPECT_EQ(nlohmann::json::parse(output).get<Rows>(), expected);
}

TEST(BrowserCsvPython, WeReadWhatItWrites) {
  base::testing::TempDir dir("orbalen-csv-python");
  // The script cuts the last 11 characters, the length of "written.csv", to find rows.json in the
  // same directory. A name of another length would break that path.
  const auto path = dir.path() / "written.csv";
  {
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t at = 0; at < tricky.size(); ++at)
      rows.push_back({"name" + std::to_string(at), "https://h.test", "u", tricky[at], "n", "otp"});
    std::ofstream(dir.path() / "rows.json") << rows.dump();
  }
  // The utf-8-sig encoding puts a byte order mark before the header, and the headings are in mixed
  // case, so our reader has to cope with both besides the quoting.
  run_python(
      "import csv, json, sys; rows = json.load(open(sys.argv[1][:-11] + \"rows.json\", encoding=\"utf-8\"));"
      " w = csv.writer(open(sys.argv[1], \"w\", encoding=\"utf-8-sig\", newline=\"\"));"
      " w.writerow([\"Name\", \"URL\", \"Username\", \"Password\", \"Notes\", \"OTPAuth\"]); w.writerows(rows)",
      path);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto logins = vault_ui::settings::parse_browser_csv(text);
  // A line break or quote read wrongly would split or join records and change this count. Stopping
  // here also keeps the indexing below in range.
  ASSERT_EQ(logins.size(), tricky.size());
  for (std::size_t at = 0; at < tricky.size(); ++at) {
    EXPECT_EQ(logins[at].name.view(), "name" + std::to_string(at));
    // Inside quotes a CR LF is data; only the record ends become LF.
    std::string want = tricky[at];
    // "crlf\r\nend" is expected back as "crlf\nend", while "cr\rhere" has no pair and keeps its
    // CR.
    for (std::size_t crlf; (crlf = want.find("\r\n")) != std::string::npos;) want.replace(crlf, 2, "\n");
    EXPECT_EQ(logins[at].password.view(), want) << at;
    EXPECT_EQ(logins[at].totp.view(), "otp");
  }
}

// Real browser exports: every row Python's csv reads either becomes a login
// with the same values or is counted as skipped with a line naming its row.
TEST(BrowserCsvPython, RealExportsKeepOrCountEveryRow) {
  app_core::testing::ensure_application();
  base::testing::TestClock clock;
  for (const std::string_view name : {"chrome.csv", "firefox.csv"}) {
    SCOPED_TRACE(std::string(name));
    const std::filesystem::path file = std::filesystem::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name;
    // DictReader keys each row by the header. restval="" fills the columns a short row lacks with
    // empty text; the default None would become a JSON null, which does not convert to a string.
    const auto rows = nlohmann::json::parse(run_python("import csv, json, sys; print(json.dumps(list("
                                                       "csv.DictReader(open(sys.argv[1], encoding=\"utf-8\", "
                                                       "newline=\"\"), restval=\"\"))))",
                                                       file))
                          .get<std::vector<std::map<std::string, std::string>>>();
    ASSERT_FALSE(rows.empty());
    // A new vault for each file, so the final listing holds only that file's logins.
    ListedVault vault(clock, std::vector<app_core::models::VaultItemPtr>{});
    std::optional<std::expected<vault_ui::settings::ImportResult, svc::ServiceError>> answer;
    stored_saved_logins::StoringImporter importer(vault);
    vault_ui::settings::import_chrome_csv(app_core::l10n::AppLocalizations::en(), file, importer)
        .then(nullptr, [&](auto result) { answer = result; });
    ASSERT_TRUE(app_core::testing::process_events_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    const vault_ui::settings::ImportResult& result = **answer;

    // The expected messages are worked out from Python's rows alone. Numbers start at 1 and leave
    // out the header, so index 0 gives "Row 1: no password".
    std::vector<std::string> dropped;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < rows.size(); ++at) {
      if (rows[at].at("password").empty()) {
        dropped.push_back("Row " + std::to_string(at + 1) + ": no password");
        continue;
      }
      ++kept;
    }
    EXPECT_EQ(result.imported, static_cast<std::int64_t>(kept));
    EXPECT_EQ(result.skipped, static_cast<std::int64_t>(dropped.size()));
    // A last line names the file's columns that no login field takes.
    std::vector<std::string> messages = result.messages;
    std::set<std::string> named_columns;
    constexpr std::string_view columns_line = "Columns not imported: ";
    if (!messages.empty() && messages.back().starts_with(columns_line)) {
      std::string names = messages.back().substr(columns_line.size());
      // For "httpRealm, guid" the first comma is at 9 and the next name starts at 11. No comma
      // follows, so min gives the length, 15, and the start then moves to 17, which ends the loop.
      for (std::size_t at = 0; at <= names.size();) {
        const std::size_t comma = std::min(names.find(", ", at), names.size());
        named_columns.insert(names.substr(at, comma - at));
        at = comma + 2;
      }
      messages.pop_back();
    }
    // The first row is enough, since the rows share the header's keys. Sets are compared because
    // the map has lost the file's column order.
    std::set<std::string> unused_columns;
    for (const auto& [column, value] : rows.front())
      if (column != "url" && column != "username" && column != "password" && column != "name" && column != "note")
        unused_columns.insert(column);
    EXPECT_EQ(named_columns, unused_columns);
    EXPECT_EQ(messages, dropped);
    EXPECT_FALSE(dropped.empty());  // the files hold rows without a password

    // Multisets ignore the order of the vault's list but still count repeated logins, so losing
    // one of two equal rows would show.
    std::multiset<std::string> want, got;
    for (const auto& row : rows)
      if (!row.at("password").empty()) want.insert(row.at("username") + "\n" + row.at("password"));
    const auto listed = vault.list({});  // kept: the loop reads through it
    for (const auto& item : *listed)
      got.insert(item->username.value_or("") + "\n" + std::string(item->password ? item->password->view() : ""));
    EXPECT_EQ(got, want);
  }
}

}  // namespace browser_csv_external_test
