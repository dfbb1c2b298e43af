// The core's socket replies read their texts from one table
// (safecore/l10n/messages.tsv), in the language each request asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/message_table_check.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/request_context.hpp"

namespace message_table_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

// Sources that read all their texts from the table.
const char* const table_readers[] = {
    "safecore/ai_open_request/access_request.cpp",
    "safecore/ai_open_request/decisions.cpp",
    "safecore/native_socket/ai_save_checks.cpp",
    "safecore/native_socket/credential_duplicates.cpp",
    "safecore/native_socket/device_fill/adb.cpp",
    "safecore/native_socket/dispatch.cpp",
    "safecore/native_socket/handle_request.cpp",
    "safecore/native_socket/item_selection.cpp",
    "safecore/native_socket/lookups.cpp",
    "safecore/native_socket/project_body_rules.cpp",
    "safecore/native_socket/project_operations.cpp",
    "safecore/native_socket/project_reads.cpp",
    "safecore/native_socket/project_rules.cpp",
    "safecore/native_socket/project_write_course.cpp",
    "safecore/native_socket/routing.cpp",
    "safecore/native_socket/secret_reference.cpp",
    "safecore/native_socket/use_only_mask.cpp",
    "safecore/native_socket/use_only_mask.hpp",
    "safecore/session/capture_services.cpp",
};

TEST(CoreMessageTable, SourcesWriteNoTextInlineAndEveryRowIsRead) {
  for (const char* reader : table_readers)
    EXPECT_EQ(base::testing::chinese_lines(source_dir / reader), std::vector<std::string>{});
  EXPECT_EQ(base::testing::unread_message_keys(base::testing::message_keys(source_dir / "safecore/l10n/messages.tsv"),
                                               {source_dir / "safecore"}),
            std::vector<std::string>{});
}

TEST(CoreMessageTable, FillsAPlaceholderAlikeInBothLanguages) {
  using safecore::l10n::CoreLocalizations;
  EXPECT_EQ(CoreLocalizations::en().grant_use_search("db"), "「db」");
  EXPECT_EQ(CoreLocalizations::zh().grant_use_search("db"), "「db」");
  EXPECT_EQ(CoreLocalizations::zh().fill_app_refusal(), "fill_app 只给 AI 用");
}

}  // namespace message_table_test
