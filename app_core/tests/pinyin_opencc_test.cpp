// Traditional titles and their simplified forms made by OpenCC give the
// same search hay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_core/services/pinyin.hpp"
#include "app_core/tests/pinyin_fixture.hpp"

namespace app_core::services {
namespace pinyin_opencc_test {

// Writes one title per line and reads one result per line, so results pair with titles by index.
// The process id in the file names keeps test processes running at the same time apart. A failed
// command gives an empty list, which the caller's size check catches.
std::vector<std::string> opencc_t2s(const std::vector<std::string>& lines) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto in_path = dir / ("orbalen-t2s-in-" + std::to_string(::getpid()));
  const auto out_path = dir / ("orbalen-t2s-out-" + std::to_string(::getpid()));
  {
    // The inner block closes the stream, so the whole input is on disk before opencc opens it.
    std::ofstream in(in_path);
    for (const auto& line : lines) in << line << '\n';
  }
  const std::string command = "opencc -c t2s -i '" + in_path.string() + "' -o '" + out_path.string() + "'";
  std::vector<std::string> out;
  if (std::system(command.c_str()) == 0) {
    std::ifstream result(out_path);
    std::string line;
    while (std::getline(result, line)) out.push_back(line);
  }
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  return out;
}

TEST(PinyinOpencc, TraditionalAndSimplifiedFormsGiveTheSameHay) {
  std::vector<std::string> traditional;
  for (const auto& row : testing::pinyin_fixture::read_rows())
    if (row.form == "traditional") traditional.push_back(row.title);
  // A missing fixture file reads as no rows; without this floor the loop below would pass having
  // compared nothing.
  ASSERT_GE(traditional.size(), 100u);
  const auto simplified = opencc_t2s(traditional);
  ASSERT_EQ(simplified.size(), traditional.size()) << "opencc is needed (scripts/setup installs it)";
  PinyinHay hay;
  int differing = 0;
  for (std::size_t i = 0; i < traditional.size(); ++i) {
    differing += simplified[i] != traditional[i] ? 1 : 0;
    EXPECT_EQ(std::string(hay.of_text(traditional[i], "")), hay.of_text(simplified[i], "")) << traditional[i];
  }
  // Each title must have been changed by the conversion, since a title compared with itself would
  // match whatever the hay does.
  EXPECT_EQ(differing, static_cast<int>(traditional.size()));
}

}  // namespace pinyin_opencc_test
}  // namespace app_core::services
