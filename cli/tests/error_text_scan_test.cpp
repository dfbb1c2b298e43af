// No source of the command-line program, its browser host or the records
// they share with the core chooses what to do by searching an error's or a
// reply's text: replies carry their kind as a code, read in one place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/error_text_scan.hpp"

namespace cli_error_text_scan_test {

using base::testing::AllowedSearch;

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

constexpr const char* roots[] = {"cli", "native_host", "pipe_records"};

constexpr AllowedSearch allowed[] = {
    {"pipe_records/reply_code.hpp",
     "the one reading of a reply's code from its error text: the socket's envelope carries the kind only so"},
};

TEST(ErrorTextScan, NoSourceDecidesByAnErrorsText) {
  std::size_t scanned = 0;
  for (const auto& finding : base::testing::scan_for_text_decisions(source_dir, roots, allowed, scanned))
    ADD_FAILURE() << finding.file << "\n" << testing::PrintToString(finding.lines);
  EXPECT_GT(scanned, 120u);
}

TEST(ErrorTextScan, EveryAllowedPlaceStillSearches) {
  EXPECT_EQ(base::testing::stale_allowances(source_dir, allowed), std::vector<std::string>{});
}

// The scan sees the forms the decisions used to take, and not the lookups
// that read no text.
TEST(ErrorTextScan, RecognisesTheOldForms) {
  for (const char* line : {R"(if (error->find("vault_locked") != std::string::npos))",
                           R"(const bool opening = written.error().message.starts_with("create ");)",
                           R"(if (has("notUnlocked")))", R"(return page_holds(error, "rate_limited");)",
                           R"(error.text() == vault_core::project::ambiguous_project_name)"})
    EXPECT_TRUE(base::testing::searches_an_error_text(line)) << line;
  for (const char* line : {"const auto at = text.find('\\n');", R"(Cli cli{matches.has("json")};)"})
    EXPECT_FALSE(base::testing::searches_an_error_text(line)) << line;
}

}  // namespace cli_error_text_scan_test
