// The CSV reader against Python's csv module (the excel dialect, which reads
// quotes the same way) over a generated corpus, and the record-end dialects.
#include "base/csv.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"

namespace csv_test {

namespace csv = base::csv;
using Rows = std::vector<std::vector<std::string>>;

Rows read_all(std::string_view text, csv::Dialect dialect = {}) {
  Rows rows;
  csv::Reader reader(text, dialect);
  while (auto record = reader.next()) {
    std::vector<std::string> fields;
    for (const auto& field : *record) fields.emplace_back(field.view());
    rows.push_back(std::move(fields));
  }
  return rows;
}

std::vector<std::string> corpus() {
  const std::vector<std::string> pieces = {
      "a",  "name", "pw d", ",",  ",",        "\"", "\"\"", "\"x,y\"", "\"q\"\"q\"",    "\n", "\r\n",        "\r",
      "\n", "\n\n", " ",    "\t", "\"a\nb\"", "é",  "名",   "\"\"\"",  "url,name,name", "\\", "\xEF\xBB\xBF"};
  std::mt19937 random(20261216);
  std::vector<std::string> texts = {"",
                                    "\n",
                                    "\xEF\xBB\xBF",
                                    "\xEF\xBB\xBF"
                                    "a,b\r\n1,2",
                                    "\"open",
                                    "a,\"b",
                                    ",",
                                    "\"\"",
                                    "a\"b,c",
                                    "\"ab\"c,d",
                                    "\"a\" ,b\n\n\r\n,\n"};
  for (int i = 0; i < 400; ++i) {
    std::string text = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t count = 1 + random() % 24;
    for (std::size_t p = 0; p < count; ++p) text += pieces[random() % pieces.size()];
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(CsvReader, GivesPythonCsvFieldListsOverACorpus) {
  const std::vector<std::string> texts = corpus();
  base::testing::TempDir dir("orbalen-csv");
  {
    std::ofstream script(dir.path() / "read.py");
    script << "import csv, io, json, sys\n"
              "for n in range(int(sys.argv[2])):\n"
              "    text = open(f'{sys.argv[1]}/{n}.csv', encoding='utf-8-sig', newline='').read()\n"
              "    rows = [r for r in csv.reader(io.StringIO(text, newline='')) if r]\n"
              "    print(json.dumps(rows))\n";
    for (std::size_t n = 0; n < texts.size(); ++n) {
      std::ofstream out(dir.path() / (std::to_string(n) + ".csv"), std::ios::binary);
      out << texts[n];
    }
  }
  const std::string command = "python3 '" + (dir.path() / "read.py").string() + "' '" + dir.path().string() + "' " +
                              std::to_string(texts.size());
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, got);
  ASSERT_EQ(::pclose(pipe), 0) << "python3 is needed (scripts/setup installs it)";

  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::size_t end = output.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const Rows expected = nlohmann::json::parse(output.substr(at, end - at)).get<Rows>();
    EXPECT_EQ(read_all(text), expected) << nlohmann::json(text).dump();
    // Resyncing changes only what it marks as damaged.
    csv::Reader resync(text, {.resync_unbalanced_quotes = true});
    Rows resynced;
    bool damaged = false;
    while (auto record = resync.next()) {
      damaged = damaged || resync.last_damaged();
      resynced.emplace_back();
      for (const auto& field : *record) resynced.back().emplace_back(field.view());
    }
    if (!damaged) {
      EXPECT_EQ(resynced, expected) << nlohmann::json(text).dump();
    }
    at = end + 1;
  }
}

TEST(CsvReader, QuotingLineEndsAndEmptyLines) {
  struct Row {
    std::string_view text;
    Rows rows;
  };
  const Row rows[] = {
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"\n\r\n\r", {}},
      {"a,b\r\n\r\nc", {{"a", "b"}, {"c"}}},
      {"\"x,\"\"y\"\"\r\nz\",w", {{"x,\"y\"\r\nz", "w"}}},
      {" a , b ", {{" a ", " b "}}},
      {"a,,\n", {{"a", "", ""}}},
      {"\"\"", {{""}}},
      {"\"unclosed\nline", {{"unclosed\nline"}}},
      {"a\xEF\xBB\xBF,b", {{"a\xEF\xBB\xBF", "b"}}},  // only a leading mark is skipped
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", {{"\xEF\xBB\xBFx"}}},
  };
  for (const Row& row : rows) EXPECT_EQ(read_all(row.text), row.rows) << nlohmann::json(std::string(row.text)).dump();
}

TEST(CsvReader, LineFeedDialectKeepsCarriageReturnsAndEmptyLines) {
  struct Row {
    std::string_view text;
    Rows rows;
  };
  const csv::Dialect line_feed{.record_end = csv::RecordEnd::LineFeed, .skip_empty_lines = false};
  const Row rows[] = {
      {"", {}},
      {"a,b\n", {{"a", "b"}}},  // a final record end starts no record
      {"a\n\nb", {{"a"}, {""}, {"b"}}},
      {"a\rb,c\n", {{"a\rb", "c"}}},
      {"\"x,\ny\",\"q\"\"q\"\n", {{"x,\ny", "q\"q"}}},
      {"a\"b,c", {{"a\"b", "c"}}},
      {"\"open,\nrest", {{"open,\nrest"}}},
      {"\"ab\"cd,e", {{"abcd", "e"}}},
      {"a,\n\n", {{"a", ""}, {""}}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(read_all(row.text, line_feed), row.rows) << nlohmann::json(std::string(row.text)).dump();
}

// A stray quote costs its own line only: the rows after it read as they are,
// and a well-formed quoted field keeps its line breaks.
TEST(CsvReader, ResyncCutsAnUnbalancedQuoteAtItsLineEnd) {
  struct Row {
    std::string_view text;
    Rows rows;
    std::vector<bool> damaged;
  };
  const csv::Dialect resync{.resync_unbalanced_quotes = true};
  const Row rows[] = {
      {"a,\"b\nc,d\ne,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}, {true, false, false}},
      {"a,\"b\nc,\"d\",e\n", {{"a", "b"}, {"c", "d", "e"}}, {true, false}},
      {"a,\"b\nc\",d\ne", {{"a", "b\nc", "d"}, {"e"}}, {false, false}},
      {"a,\"b\"x\nc", {{"a", "bx"}, {"c"}}, {false, false}},
      {"a,\"open", {{"a", "open"}}, {true}},
      {"x;\"y;z\"\n1;2", {{"x;\"y;z\""}, {"1;2"}}, {false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(nlohmann::json(std::string(row.text)).dump());
    csv::Reader reader(row.text, resync);
    Rows got;
    std::vector<bool> damaged;
    while (auto record = reader.next()) {
      got.emplace_back();
      for (const auto& field : *record) got.back().emplace_back(field.view());
      damaged.push_back(reader.last_damaged());
    }
    EXPECT_EQ(got, row.rows);
    EXPECT_EQ(damaged, row.damaged);
  }
}

TEST(CsvReader, DetectsTheSeparatorOfTheFirstRecord) {
  EXPECT_EQ(csv::detect_separator("url,username,password\n"), ',');
  EXPECT_EQ(csv::detect_separator("\xEF\xBB\xBFurl;username;password\na,b,c,d\n"), ';');
  EXPECT_EQ(csv::detect_separator("\"a;b;c\",d\n"), ',');
  EXPECT_EQ(csv::detect_separator("name\turl\n"), '\t');
  EXPECT_EQ(csv::detect_separator("{\"items\": []}"), ',');
  const Rows rows = read_all("url;name\n\"x;y\";z", {.separator = ';'});
  EXPECT_EQ(rows, (Rows{{"url", "name"}, {"x;y", "z"}}));
}

}  // namespace csv_test
