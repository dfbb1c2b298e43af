// The desktop program's screens read their texts from one table
// (vault_ui/l10n/messages.tsv): no source of the UI or of the program's
// entry writes a text inline, and every row of the table is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/message_table_check.hpp"

namespace ui_message_table_scan_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

// The UI's sources that hold Chinese for what it is, not as a message.
struct NotAMessage {
  const char* file;
  const char* why;
};

constexpr NotAMessage chinese_not_messages[] = {
    {"vault_ui/l10n/labels.cpp", "placeholder"},
};

bool holds_no_message(const std::filesystem::path& file) {
  for (const NotAMessage& known : chinese_not_messages)
    if (file == source_dir / known.file) return true;
  return false;
}

std::vector<std::filesystem::path> ui_sources() {
  auto sources = base::testing::program_sources(source_dir / "vault_ui");
  for (auto& file : base::testing::program_sources(source_dir / "apps/orbalen")) sources.push_back(std::move(file));
  return sources;
}

TEST(UiMessageTable, SourcesWriteNoTextInlineAndEveryRowIsRead) {
  const auto sources = ui_sources();
  ASSERT_FALSE(sources.empty());
  for (const auto& file : sources) {
    if (holds_no_message(file)) continue;
    EXPECT_EQ(base::testing::chinese_lines(file), std::vector<std::string>{});
  }
  EXPECT_EQ(base::testing::unread_message_keys(base::testing::message_keys(source_dir / "vault_ui/l10n/messages.tsv"),
                                               {source_dir / "vault_ui", source_dir / "apps/orbalen"}),
            std::vector<std::string>{});
}

// Each listed exception still holds Chinese, so the list can't outlive
// its reasons.
TEST(UiMessageTable, EveryExceptionStillHoldsChinese) {
  for (const NotAMessage& known : chinese_not_messages)
    EXPECT_FALSE(base::testing::chinese_lines(source_dir / known.file).empty()) << known.file << ": " << known.why;
}

}  // namespace ui_message_table_scan_test
