// The settings screen and the sync settings page read their texts from the
// UI's message table: neither writes a text inline, and every row of their
// sections in vault_ui/l10n/messages.tsv is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/message_table_check.hpp"

namespace settings_message_table_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

TEST(SettingsMessageTable, NoInlineTextAndEveryRowRead) {
  for (const char* file : {"vault_ui/settings/settings_model.cpp", "vault_ui/settings/sync_settings_page.cpp"})
    EXPECT_EQ(base::testing::chinese_lines(source_dir / file), std::vector<std::string>{}) << file;
  for (const char* section : {"Settings screen", "Sync settings page"}) {
    const auto keys = base::testing::message_keys(source_dir / "vault_ui/l10n/messages.tsv", section);
    EXPECT_FALSE(keys.empty()) << section;
    EXPECT_EQ(base::testing::unread_message_keys(keys, {source_dir / "vault_ui"}), std::vector<std::string>{})
        << section;
  }
}

}  // namespace settings_message_table_test
