// The CSV reader against Python's csv module (the excel dialect, which reads
// quotes the same way) over a generated corpus, and the header columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"
#include "vault_core/import/csv/reader.hpp"
#include "vault_core/import/text_language.hpp"

namespace import_csv_reader_test {

namespace csv = vault_core::import::csv;
using Rows = std::vector<std::vector<std::string>>;

Rows read_all(std::string_view text) {
  Rows rows;
  csv::Reader reader(text);
  while (auto record = reader.next()) {
    std::vector<std::string> fields;
    for (const auto& field : *record) fields.emplace_back(field.view());
    rows.push_back(std::move(fields));
  }
  return rows;
}

// Texts made of the pieces that matter: separators, quotes (paired,
// doubled, stray), every line ending, a byte-order mark, empty lines, rows
// of differing lengths and a header naming a column twice.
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

TEST(CsvColumns, FindsNamesExactlyAndFailsOnlyWhenATwiceNamedColumnIsFilledTwice) {
  vault_core::set_text_language(false);
  constexpr std::string_view names[] = {"name", "url", "missing"};
  csv::Reader reader("url,Name, name,name,x,name\n");
  const csv::Columns columns(*reader.next(), names);
  EXPECT_TRUE(columns.has(0));
  EXPECT_FALSE(columns.has(2));

  auto record = [](std::vector<std::string_view> fields) {
    csv::Record r;
    for (auto f : fields) r.emplace_back(f);
    return r;
  };
  auto short_row = columns.pick(record({"u", "N", "n"}));
  ASSERT_TRUE(short_row) << short_row.error();
  EXPECT_EQ((*short_row)[0].view(), "");  // "Name" and " name" are other columns
  EXPECT_EQ((*short_row)[1].view(), "u");
  EXPECT_EQ((*short_row)[2].view(), "");

  auto first_only = columns.pick(record({"u", "N", "n", "first"}));
  ASSERT_TRUE(first_only);
  EXPECT_EQ((*first_only)[0].view(), "first");

  auto both = columns.pick(record({"u", "N", "n", "first", "x", "second", "beyond the header"}));
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), "the header names the column \"name\" more than once");
  vault_core::set_text_language(true);
}

}  // namespace import_csv_reader_test
