// No source of the core or of the libraries below it chooses what to do by
// searching an error's or a reply's text: errors carry their kind (typed
// values, a reader's fault, a reply's code).
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "base/tests/error_text_scan.hpp"

namespace safecore_error_text_scan_test {

using base::testing::AllowedSearch;

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

constexpr const char* roots[] = {"safecore", "vault_core", "watchtower_core", "sync_core", "platform"};

// None: every decision below the program reads a kind.
constexpr std::span<const AllowedSearch> allowed{};

TEST(ErrorTextScan, NoSourceDecidesByAnErrorsText) {
  std::size_t scanned = 0;
  for (const auto& finding : base::testing::scan_for_text_decisions(source_dir, roots, allowed, scanned))
    ADD_FAILURE() << finding.file << "\n" << testing::PrintToString(finding.lines);
  EXPECT_GT(scanned, 800u);
}

// The scan sees the forms these decisions used to take: a status read from a
// text's start, a display form or body searched, a field of a variant
// searched, an error compared whole with a text.
TEST(ErrorTextScan, RecognisesTheOldForms) {
  for (const char* line : {R"(return checked.error().text.starts_with("404");)",
                           R"(back.error().display().find("manifest decrypt") != std::string::npos;)",
                           R"(if (error.status == 409 && error.body.find("not_found") != std::string::npos))",
                           R"(return unavailable != nullptr && unavailable->text.find("not_found") != npos;)",
                           R"(if (bytes.error() == "too large") {)",
                           R"(  return error == FfiError(FfiError::Corrupted{std::string(vault_rekeyed_text)});)"})
    EXPECT_TRUE(base::testing::searches_an_error_text(line)) << line;
  for (const char* line : {"const std::size_t end = text.find(close, start);", "if (error.status == 404) return {};"})
    EXPECT_FALSE(base::testing::searches_an_error_text(line)) << line;
}

}  // namespace safecore_error_text_scan_test
