// Project and environment lookups for pipe clients: the texts of a missing,
// hidden or ambiguous project or environment, and an AI caller's name
// matching over the projects it may see.
#include <gtest/gtest.h>

#include <string>

#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"

namespace pipe_lookup_test {

namespace socket_requests = safecore::socket_requests;

// The lookups of a hidden project, an unknown name, an ungranted id and an archived title are all
// compared with this one constant. A text that told an AI caller which of these it had hit would
// fail a test here.
constexpr const char* ai_project_missing =
    "not_found: No such project, or it isn't open to you. The vault may have projects that aren't open to AI: if you "
    "need one, call vault_request_access with what you need and why, and the user will pick it; don't create a "
    "project with the same name";

// Calls the project lookup directly inside an unlocked session, with no socket between. find keeps
// the result as it came, while error_of flattens it to a string so that a test can compare
// refusals in one line.
class ProjectLookup : public safecore::test::VisibilityVaults {
 protected:
  // The lookup in "default" as the request in `lang` would run it.
  std::expected<socket_requests::FoundProject, std::string> find(const std::string& name,
                                                                 const std::optional<std::string>& stage, bool for_ai,
                                                                 const std::string& lang = "en") {
    // find_project takes no language argument, so this scope carries it. It has to exist before
    // the lookup and outlive it, or the English and Chinese texts expected below would not follow
    // `lang`.
    socket_requests::RequestScope scope(
        {safecore::socket_requests::language_from(lang), std::nullopt, false, std::nullopt, std::nullopt});
    // Starts as an error, so a callback that doesn't run shows up as "no session" and not as an
    // empty project that looks found.
    std::expected<socket_requests::FoundProject, std::string> found = std::unexpected(std::string("no session"));
    auto ran = state.with_session("default",
                                  [&](safecore::session::Session& session) -> std::expected<void, safecore::FfiError> {
                                    // The lookup's own refusal goes out through the captured
                                    // variable while the callback reports success. That keeps
                                    // `ran` about the session alone.
                                    found = safecore::socket_requests::find_project(session, name, stage, for_ai, {});
                                    return {};
                                  });
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and can't be used
    // in a function that returns one.
    EXPECT_TRUE(ran);
    return found;
  }
  std::string error_of(const std::string& name, const std::optional<std::string>& stage, bool for_ai,
                       const std::string& lang = "en") {
    auto found = find(name, stage, for_ai, lang);
    // An unexpected success becomes "(found <id>)", so the failed comparison prints which project
    // was picked.
    return found ? "(found " + found->project.id.to_string() + ")" : found.error();
  }
};

TEST_F(ProjectLookup, AHiddenProjectNeitherWinsNorBlursAnAiCallersName) {
  // Two projects titled "Shop"; the newer one is not open to AI.
  auto terminal = find("shop", std::nullopt, false);
  ASSERT_TRUE(terminal);
  EXPECT_EQ(terminal->project.id.to_string(), ids.at("Hidden shop"));
  auto ai = find("shop", std::nullopt, true);
  ASSERT_TRUE(ai) << ai.error();
  // Visibility has to be applied before the winner is chosen. If the newest "Shop" were picked
  // first and then checked, the AI caller would be told that nothing exists although the older one
  // is open to it.
  EXPECT_EQ(ai->project.id.to_string(), ids.at("Shop"));
  auto partial = find("sho", std::nullopt, true);
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ(partial->project.id.to_string(), ids.at("Shop"));
  // The same fragment that gave the AI caller one project matches two for the terminal. Had the AI
  // caller been told "ambiguous", it would have learned of the hidden one.
  EXPECT_EQ(error_of("sho", std::nullopt, false), "ambiguous: several projects match; use the full project name");
  EXPECT_EQ(error_of("sho", std::nullopt, false, "zh"), "ambiguous: 多个项目匹配,请用完整项目名");
}

TEST_F(ProjectLookup, MissingAndHiddenProjectsReadAlike) {
  // An id that exists but is hidden and a name that matches nothing must give the same text.
  EXPECT_EQ(error_of(ids.at("Hidden shop"), std::nullopt, true), ai_project_missing);
  EXPECT_EQ(error_of("warehouse", std::nullopt, true), ai_project_missing);
  EXPECT_EQ(error_of("warehouse", std::nullopt, false), "not_found: no such project");
  EXPECT_EQ(error_of("warehouse", std::nullopt, false, "zh"), "not_found: 项目不存在");
  // The finder's refusal by its kind, not the step that met it.
  EXPECT_EQ(error_of("   ", std::nullopt, false), "invalid_argument: project name is empty");
}

TEST_F(ProjectLookup, ATemporaryGrantOpensAProjectToAVerifiedCallerOnly) {
  const auto hidden = base::parse_uuid(ids.at("Hidden shop")).value();
  const safecore::socket_requests::GrantedItems grants{{hidden, true}};
  // Both runs use the same id and the same grants and differ in `verified` alone, so the change
  // from "found" to the missing text comes from that flag.
  auto run = [&](bool verified) {
    socket_requests::RequestScope scope({safecore::socket_requests::RequestLanguage::english, std::string("agent"),
                                         verified, std::nullopt, std::nullopt});
    std::optional<std::string> outcome;
    auto ran = state.with_session(
        "default", [&](safecore::session::Session& session) -> std::expected<void, safecore::FfiError> {
          auto found = safecore::socket_requests::find_visible_project(session, ids.at("Hidden shop"), true, grants);
          outcome = found ? std::string("found") : found.error();
          return {};
        });
    EXPECT_TRUE(ran);
    // If the callback didn't run, the empty string matches neither expectation.
    return outcome.value_or("");
  };
  EXPECT_EQ(run(true), "found");
  EXPECT_EQ(run(false), ai_project_missing);
}

TEST_F(ProjectLookup, ArchivedProjectsAreFoundByIdOnly) {
  auto& h = handle();
  const auto id = base::parse_uuid(ids.at("Shop")).value();
  ASSERT_TRUE(h.manager.edits().set_archived(h.keys, id, true, version(ids.at("Shop"))));
  EXPECT_TRUE(find(ids.at("Shop"), std::nullopt, true));
  // The other project titled "Shop" is not archived, but it is hidden from AI, so no match is left
  // for this caller.
  EXPECT_EQ(error_of("shop", std::nullopt, true), ai_project_missing);
}

TEST_F(ProjectLookup, EnvironmentsByLooseNameWithTheirTexts) {
  struct Case {
    std::string name;
    std::string stage;
    std::string lang;
    std::string expected;  // "=<stage>" when found
  };
  // A full name wins over looser matching, whatever its case or outer spaces: "production" and "
  // LIVE " each give one environment. "prod" is the full name of neither and fits both, so it is
  // ambiguous, and "qa" fits none.
  const std::vector<Case> cases = {
      {"Shop", "production", "en", "=Production"},
      {"Shop", " LIVE ", "en", "=Live"},
      {"Shop", "prod", "en",
       R"(ambiguous: "prod" matches several environments (Production / Live); write the full name)"},
      {"Shop", "prod", "zh", "ambiguous: 「prod」对应多个环境(Production / Live),请写全名"},
      {"Shop", "qa", "en", R"(not_found: the project has no "qa" environment; existing: Production / Live)"},
      {"Shop", "qa", "zh", "not_found: 项目没有「qa」环境;已有:Production / Live"},
  };
  for (const auto& c : cases) {
    auto found = find(c.name, c.stage, true, c.lang);
    // The "=" keeps a found stage from being mistaken for a refusal text. A project found without
    // a stage would read "=(none)".
    const std::string actual = found ? "=" + found->stage.value_or("(none)") : found.error();
    EXPECT_EQ(actual, c.expected) << c.stage << " / " << c.lang;
  }
}

TEST_F(ProjectLookup, AProjectWithoutEnvironmentsSaysSo) {
  // Asked with for_ai false, since an AI caller would be stopped at the hidden project before its
  // environments were looked at.
  EXPECT_EQ(error_of(ids.at("Hidden shop"), "qa", false),
            R"(not_found: the project has no "qa" environment; existing: (none yet))");
  EXPECT_EQ(error_of(ids.at("Hidden shop"), "qa", false, "zh"), "not_found: 项目没有「qa」环境;已有:(还没建环境)");
}

}  // namespace pipe_lookup_test
