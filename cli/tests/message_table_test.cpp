// The command-line program reads its texts from one table
// (cli/l10n/messages.tsv): the files that read it write no text inline, and
// every row of the table is read.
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

// The files that read their texts from the table; each file joins the list
// when its texts move there, so that no inline pair comes back.
constexpr const char* files_reading_the_table[] = {
    "cli/command_tree.cpp",
    "cli/commands/command_utils.cpp",
    "cli/commands/copy_command.cpp",
    "cli/commands/installers.cpp",
    "cli/commands/item_words.cpp",
    "cli/commands/item_write_commands.cpp",
    "cli/commands/native_host_relay.cpp",
    "cli/commands/project_commands.cpp",
    "cli/commands/simple_commands.cpp",
    "cli/ipc/transport.cpp",
    "cli/localize.cpp",
    "cli/mcp/arguments.cpp",
    "cli/mcp/catalogue.cpp",
    "cli/mcp/catalogue_items.cpp",
    "cli/mcp/catalogue_projects.cpp",
    "cli/mcp/catalogue_schema.cpp",
    "cli/mcp/catalogue_schema.hpp",
    "cli/mcp/catalogue_writes.cpp",
    "cli/mcp/input_check.cpp",
    "cli/mcp/instructions.cpp",
    "cli/mcp/line_io.cpp",
    "cli/mcp/line_io.hpp",
    "cli/mcp/project_tools.cpp",
    "cli/mcp/results.cpp",
    "cli/mcp/tool_failures.cpp",
    "cli/mcp/tools.cpp",
    "cli/mcp/vault_tools.cpp",
    "cli/mcp/write_results.cpp",
    "cli/project_tree.cpp",
    "cli/run/collect.cpp",
    "cli/run/lock_watch.cpp",
    "cli/run/run_command.cpp",
};

TEST(MessageTable, ProgramWritesNoTextInline) {
  for (const char* file : files_reading_the_table)
    EXPECT_EQ(base::testing::chinese_lines(source_dir / file), std::vector<std::string>{}) << file;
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
