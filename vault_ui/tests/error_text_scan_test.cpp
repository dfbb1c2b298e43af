// No source of the desktop program (the services, the screens, the
// program's entry) chooses what to do by searching an error's or a
// message's text: errors carry their kind and cause. The few places that
// still read such a text are listed, each with its reason, and the list
// cannot outlive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/error_text_scan.hpp"

namespace error_text_scan_test {

using base::testing::AllowedSearch;

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

constexpr const char* roots[] = {"app_core", "vault_ui", "apps/orbalen"};

constexpr AllowedSearch allowed[] = {
    {"app_core/services/service_error.cpp",
     "the one reading of the display form a sync status record carries, split into kind and detail for the "
     "wording of its message; what the screens offer comes from the record's kind and cause"},
    {"vault_ui/settings/settings_model.cpp", "spacing a message for display; nothing is chosen by it"},
};

TEST(ErrorTextScan, NoSourceDecidesByAnErrorsText) {
  std::size_t scanned = 0;
  for (const auto& finding : base::testing::scan_for_text_decisions(source_dir, roots, allowed, scanned))
    ADD_FAILURE() << finding.file << "\n" << testing::PrintToString(finding.lines);
  EXPECT_GT(scanned, 600u);
}

TEST(ErrorTextScan, EveryAllowedPlaceStillSearches) {
  EXPECT_EQ(base::testing::stale_allowances(source_dir, allowed), std::vector<std::string>{});
}

// The scan sees the forms the decisions used to take.
TEST(ErrorTextScan, RecognisesTheOldForms) {
  for (const char* line : {R"(if (error.message.starts_with("FfiError.notFound")))", R"(if (has("notUnlocked")))",
                           R"(return page_holds(error, "rate_limited");)", R"(error->find("relay_"))",
                           // A cause read from the core's words, and the sync card's fix chosen from its display text.
                           R"(    {ErrorCause::KeysetTagLost, "lost its version tag"},)",
                           R"(  return detail.find(code) != std::string_view::npos;)",
                           R"(  const auto typed = core::error_of_display_text(*error);)"})
    EXPECT_TRUE(base::testing::searches_an_error_text(line)) << line;
  EXPECT_FALSE(base::testing::searches_an_error_text("const auto at = text.find('\\n');"));
}

}  // namespace error_text_scan_test
