// The rows of testdata/pinyin/titles.tsv: titles with their pinyin as an
// outside converter reads them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace app_core::testing::pinyin_fixture {

struct Row {
  std::string title;
  std::string form;  // "simplified" or "traditional"
  std::string full;
  std::string initials;
  std::string polyphonic;  // characters with more than one reading
};

inline std::vector<Row> read_rows() {
  std::ifstream in(std::string(ORBALEN_TESTDATA_DIR) + "/pinyin/titles.tsv");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    std::getline(fields, row.title, '\t');
    std::getline(fields, row.form, '\t');
    std::getline(fields, row.full, '\t');
    std::getline(fields, row.initials, '\t');
    std::getline(fields, row.polyphonic, '\t');
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace app_core::testing::pinyin_fixture
