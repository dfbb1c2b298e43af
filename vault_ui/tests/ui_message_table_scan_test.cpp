// The desktop program's screens read their texts from one table
// (vault_ui/l10n/messages.tsv): no source of the UI or of the program's
// entry writes a text inline, and every row of the table is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/tests/message_table_check.hpp"

namespace ui_message_table_scan_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};
const std::filesystem::path table = source_dir / "vault_ui/l10n/messages.tsv";

// Rows no screen shows yet: the backup's result toasts (the backup page
// writes the core's own summary), biometric enabling on the settings page
// and in onboarding (the system prompt takes the platform's own reason),
// the update sheet's checking and download states, and the narrow vault
// menu's title.
const std::set<std::string> rows_not_shown_yet{
    "backup_import_done",
    "backup_export_done_saved",
    "settings_biometric_enable_reason",
    "biometric_enable_action",
    "biometric_subtitle",
    "onboard_bio_reason",
    "macos_setup_biometric_not_enrolled",
    "update_checking",
    "update_downloading_percent",
    "vault_menu_sheet_title",
};

std::vector<std::filesystem::path> ui_roots() { return {source_dir / "vault_ui", source_dir / "apps/orbalen"}; }

std::vector<std::string> unread_rows() {
  const auto through_the_table = base::testing::plural_rows_named_in(table);
  auto unread = base::testing::unread_message_keys(base::testing::message_keys(table), ui_roots());
  std::erase_if(unread, [&](const std::string& key) { return through_the_table.contains(key); });
  return unread;
}

TEST(UiMessageTable, SourcesWriteNoTextInline) {
  std::size_t scanned = 0;
  for (const auto& root : ui_roots()) {
    for (const auto& file : base::testing::program_sources(root)) {
      EXPECT_EQ(base::testing::chinese_lines(file), std::vector<std::string>{});
      ++scanned;
    }
  }
  EXPECT_GT(scanned, 300u);
}

TEST(UiMessageTable, EveryRowIsReadButThoseNoScreenShowsYet) {
  std::vector<std::string> unexpected;
  for (const auto& key : unread_rows())
    if (!rows_not_shown_yet.contains(key)) unexpected.push_back(key);
  EXPECT_EQ(unexpected, std::vector<std::string>{});
  // A row that a screen has started to read leaves the list.
  const auto unread = unread_rows();
  for (const auto& key : rows_not_shown_yet)
    EXPECT_NE(std::ranges::find(unread, key), unread.end()) << key << " is read now";
}

}  // namespace ui_message_table_scan_test
