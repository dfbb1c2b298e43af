// No source of the desktop program (the services, the screens, the
// program's entry) chooses what to do by searching an error's or a
// message's text: errors carry their kind and cause. The few places that
// still read such a text are listed, each with its reason, and the list
// cannot outlive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/tests/message_table_check.hpp"

namespace error_text_scan_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

struct Allowed {
  const char* file;
  const char* why;
};

constexpr Allowed allowed[] = {
    {"app_core/services/service_error.cpp",
     "the one reading of the core's codes in a variant's text, where the error crosses the bridge (the wire carries "
     "no more)"},
    {"app_core/services/sync_health.cpp",
     "the sync status record carries its warnings and last error only as the core's texts"},
    {"vault_ui/auth/bootstrap_controller.cpp", "the platform's failure code \"cancelled\" of a sign-in it ended"},
    {"vault_ui/vault/remote_approval_rules.cpp", "the relay's HTTP status inside its reply's text"},
    {"vault_ui/settings/settings_model.cpp", "spacing a message for display; nothing is chosen by it"},
};

// A search over a text an error or a message produced: a receiver named
// for one, or a substring helper over one.
const std::regex search_over_error_text{
    R"((\w*(error|message|failure|warning)\w*(\(\))?(\.|->)(find|starts_with|ends_with|contains)\()|)"
    R"((\bhas(_any)?\(")|(\b\w*_(holds|contains|names)\(\s*\w*(error|message|warning|detail)))",
    std::regex::icase};

std::vector<std::filesystem::path> program_roots() {
  return {source_dir / "app_core", source_dir / "vault_ui", source_dir / "apps/orbalen"};
}

std::vector<std::string> searching_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> found;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (std::regex_search(line, search_over_error_text)) found.push_back(std::to_string(number) + ": " + line);
  return found;
}

bool is_allowed(const std::filesystem::path& file) {
  return std::ranges::any_of(allowed, [&](const Allowed& a) { return file == source_dir / a.file; });
}

TEST(ErrorTextScan, NoSourceDecidesByAnErrorsText) {
  std::size_t scanned = 0;
  for (const auto& root : program_roots())
    for (const auto& file : base::testing::program_sources(root)) {
      ++scanned;
      if (is_allowed(file)) continue;
      EXPECT_EQ(searching_lines(file), std::vector<std::string>{}) << file;
    }
  EXPECT_GT(scanned, 600u);
}

TEST(ErrorTextScan, EveryAllowedPlaceStillSearches) {
  for (const auto& a : allowed) {
    SCOPED_TRACE(a.why);
    EXPECT_FALSE(searching_lines(source_dir / a.file).empty()) << a.file;
  }
}

// The scan sees the forms the decisions used to take.
TEST(ErrorTextScan, RecognisesTheOldForms) {
  for (const char* line : {R"(if (error.message.starts_with("FfiError.notFound")))", R"(if (has("notUnlocked")))",
                           R"(return page_holds(error, "rate_limited");)", R"(error->find("relay_"))"})
    EXPECT_TRUE(std::regex_search(std::string(line), search_over_error_text)) << line;
  EXPECT_FALSE(std::regex_search(std::string("const auto at = text.find('\\n');"), search_over_error_text));
}

}  // namespace error_text_scan_test
