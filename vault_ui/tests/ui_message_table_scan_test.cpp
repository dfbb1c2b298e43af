// The desktop program reads its texts from one table
// (app_core/l10n/messages.tsv): no source of any of its layers (the
// services, the widgets, the host, the screens, the captcha, the program's entry) writes
// a text inline, every row of the table is read, and every English text is
// in English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/tests/message_table_check.hpp"

namespace ui_message_table_scan_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};
const std::filesystem::path table = source_dir / "app_core/l10n/messages.tsv";

// The program's sources that hold Chinese for what it is, not as a text
// they show.
struct NotAMessage {
  const char* file;
  const char* why;
};

constexpr NotAMessage chinese_not_messages[] = {
    {"app_core/services/smart_paste.cpp", "the Chinese field names and punctuation recognised in pasted text"},
    {"app_core/services/smart_paste_typed.cpp",
     "the Chinese field names, full-width separators and date marks recognised in pasted text"},
    {"app_core/services/mcp_setup_service.cpp", "the Chinese client names older AI clients send, matched"},
    {"app_core/services/launch_at_login_service.cpp", "log lines"},
    {"app_core/services/vault_info_service.hpp", "a stand-in's refusal, for developers: the program binds the core's"},
};

// The rows whose English is Chinese punctuation on purpose: the list
// separator between names is the ideographic comma in both languages.
const std::set<std::string> chinese_in_english_on_purpose{"post_update_rules_name_separator",
                                                          "history_label_separator"};

// Rows no screen shows yet. A row joins this list only while the screen
// that will show it is being built.
const std::set<std::string> rows_not_shown_yet{};

std::vector<std::filesystem::path> program_roots() {
  return {source_dir / "app_core", source_dir / "design_system", source_dir / "desktop_host",
          source_dir / "vault_ui", source_dir / "apps/orbalen",  source_dir / "captcha"};
}

bool holds_no_message(const std::filesystem::path& file) {
  return std::ranges::any_of(chinese_not_messages,
                             [&](const NotAMessage& known) { return file == source_dir / known.file; });
}

std::vector<std::string> unread_rows() {
  const auto through_the_table = base::testing::plural_rows_named_in(table);
  auto unread = base::testing::unread_message_keys(base::testing::message_keys(table), program_roots());
  std::erase_if(unread, [&](const std::string& key) { return through_the_table.contains(key); });
  return unread;
}

TEST(UiMessageTable, SourcesWriteNoTextInline) {
  std::size_t scanned = 0;
  for (const auto& root : program_roots()) {
    const auto sources = base::testing::program_sources(root);
    EXPECT_GT(sources.size(), 10u) << root;
    for (const auto& file : sources) {
      ++scanned;
      if (holds_no_message(file)) continue;
      EXPECT_EQ(base::testing::chinese_lines(file), std::vector<std::string>{});
    }
  }
  EXPECT_GT(scanned, 600u);
}

// Each listed exception still holds Chinese, so the list can't outlive
// its reasons.
TEST(UiMessageTable, EveryExceptionStillHoldsChinese) {
  for (const NotAMessage& known : chinese_not_messages)
    EXPECT_FALSE(base::testing::chinese_lines(source_dir / known.file).empty()) << known.file << ": " << known.why;
}

TEST(UiMessageTable, EveryEnglishTextIsInEnglish) {
  const auto found = base::testing::rows_with_chinese_in_english(table);
  const std::set<std::string> in_chinese(found.begin(), found.end());
  EXPECT_EQ(in_chinese, chinese_in_english_on_purpose);
}

TEST(UiMessageTable, EveryRowIsReadButThoseNoScreenShowsYet) {
  // One scan of every source serves both checks: it is most of the suite's time.
  const auto unread = unread_rows();
  std::vector<std::string> unexpected;
  for (const auto& key : unread)
    if (!rows_not_shown_yet.contains(key)) unexpected.push_back(key);
  EXPECT_EQ(unexpected, std::vector<std::string>{});
  // A row that a screen has started to read leaves the list.
  for (const auto& key : rows_not_shown_yet)
    EXPECT_NE(std::ranges::find(unread, key), unread.end()) << key << " is read now";
}

}  // namespace ui_message_table_scan_test
