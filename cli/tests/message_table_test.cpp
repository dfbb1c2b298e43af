// The command-line program reads its texts from one table
// (cli/l10n/messages.tsv): no source writes a text inline, and every row of
// the table is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/message_table_check.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/l10n/texts.hpp"

namespace message_table_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

// Every source of the program (tests aside) reads its texts from the table,
// so no inline pair comes back in any of them.
TEST(MessageTable, ProgramWritesNoTextInline) {
  const auto sources = base::testing::program_sources(source_dir / "cli");
  ASSERT_FALSE(sources.empty());
  for (const auto& file : sources) EXPECT_EQ(base::testing::chinese_lines(file), std::vector<std::string>{});
}

TEST(MessageTable, EveryRowIsRead) {
  EXPECT_EQ(base::testing::unread_message_keys(base::testing::message_keys(source_dir / "cli/l10n/messages.tsv"),
                                               {source_dir / "cli"}),
            std::vector<std::string>{});
}

// The scan finds a Chinese text wherever it stands, so the test above can
// fail.
TEST(MessageTable, ScanFindsAnInlineText) {
  const base::testing::TempDir dir;
  {
    std::ofstream(dir.path() / "a.cpp") << "int a;  // café, 1–2 …\n"
                                        << "auto t = pick(t, {\"Done\", \"完成\"});\n"
                                        << "auto u = \"x\uFF1Ay\";\n";
  }
  const auto lines = base::testing::chinese_lines(dir.path() / "a.cpp");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(":2: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(":3: "), std::string::npos) << lines[1];
}

TEST(MessageTable, TextsDifferByLanguage) {
  const auto& en = cli::l10n::texts(cli::ipc::Lang::en);
  const auto& zh = cli::l10n::texts(cli::ipc::Lang::zh);
  EXPECT_EQ(en.root_about(), "Orbalen command-line client");
  EXPECT_EQ(zh.root_about(), "Orbalen 命令行");
  EXPECT_EQ(cli::l10n::CliLocalizations::message_count,
            base::testing::message_keys(source_dir / "cli/l10n/messages.tsv").size());
}

}  // namespace message_table_test
