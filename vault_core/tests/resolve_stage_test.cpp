/*
 * Checks how stage names are compared, grouped by synonym, picked from a project's list and
 * guessed from environment variables. The tests run from the plain text rules up to the functions
 * that choose a stage, mostly as tables of input and expected answer. The functions differ in how
 * loosely they match, and many rows exist to hold those limits in place.
 */
#include "vault_core/resolve/stage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resolve_stage_test {

using namespace vault_core;
using namespace vault_core::resolve;

TextList stages(std::initializer_list<std::string_view> names) {
  TextList out;
  for (auto name : names) out.emplace_back(name);
  return out;
}

// The index is the position in the list passed to resolve_stage, and the name is the trimmed one.
StageMatch found(std::string_view stage, std::size_t index) { return StageFound{Text(stage), index}; }

StageMatch ambiguous(std::initializer_list<std::string_view> names) { return StageAmbiguous{stages(names)}; }

// Lower-casing covers letters beyond ASCII here, unlike in same_stage below. A no-break space is
// trimmed at the ends but kept between letters.
TEST(NormalizeName, TrimsLowerCasesAndDropsSeparators) {
  EXPECT_EQ(normalize_name(" Pre-Release "), "prerelease");
  EXPECT_EQ(normalize_name("QA_Env"), "qaenv");
  EXPECT_EQ(normalize_name("测试 环境"), "测试环境");
  EXPECT_EQ(normalize_name("\u00a0ÜBER\tstage\u3000"), "überstage");  // Unicode white space at the ends
  EXPECT_EQ(normalize_name("a\u00a0b"), "a\u00a0b");                  // only the four separators go inside
  EXPECT_EQ(normalize_name("   "), "");
}

// The whole normalised name must be a known synonym. "prodution" and "prod-eu" therefore have no
// group, since neither near spellings nor prefixes count.
TEST(StageGroup, FindsTheGroupOfAnySynonym) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> group;
  };
  const std::vector<Case> cases = {
      {"Pre_Release", "staging"},
      {"PROD", "production"},
      {"生产环境", "production"},
      {"现网", "production"},
      {"UAT", "staging"},
      {"灰度", "staging"},
      {"qa", "test"},
      {"联调环境", "test"},
      {"Local Host", "development"},
      {"本地", "development"},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"prodution", std::nullopt},
      {"127.0.0.1", std::nullopt},
      {"prod-eu", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(stage_group(c.text), c.group);
  }
}

// The order of passes decides the result. With live and production stored, "production" is found
// at index 1 by the exact pass, before the group pass could call it ambiguous, while "prod" gets
// as far as the group pass and fits both. Prod and prod asked for as "PROD" give index 0, since
// the exact pass stops at its first hit.
TEST(ResolveStage, ThreePassesOverTheProjectsStages) {
  struct Case {
    TextList stages;
    std::string_view requested;
    StageMatch expected;
  };
  const std::vector<Case> cases = {
      // exact pass, ASCII case ignored
      {stages({"Production", "staging"}), "PRODUCTION", found("Production", 0)},
      // group pass
      {stages({"Production", "staging"}), "prod", found("Production", 0)},
      {stages({"Production", "staging"}), "预发布", found("staging", 1)},
      {stages({"Production", "staging"}), "qa", StageNoMatch{}},
      // normalised pass
      {stages({"pre-prod"}), "PreProd", found("pre-prod", 0)},
      {stages({"pre-prod"}), "pre prod", found("pre-prod", 0)},
      // only the group pass is ever ambiguous
      {stages({"live", "production"}), "prod", ambiguous({"live", "production"})},
      {stages({"live", "production"}), "production", found("production", 1)},
      {stages({"live", "production"}), "live", found("live", 0)},
      {stages({"prod-eu", "prod-us"}), "prod", StageNoMatch{}},
      {stages({"Prod", "prod"}), "PROD", found("Prod", 0)},
      {stages({"dev"}), "localhost", found("dev", 0)},
      {stages({"dev"}), "127.0.0.1", StageNoMatch{}},
      // stored names are trimmed before they are compared and returned
      {stages({"production", " staging "}), "staging", found("staging", 1)},
      {stages({" Staging", "stg "}), "stage", ambiguous({"Staging", "stg"})},
      // a blank request matches nothing, even a stage of one space
      {stages({" ", "prod"}), "   ", StageNoMatch{}},
      {stages({}), "prod", StageNoMatch{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.requested));
    EXPECT_EQ(resolve_stage(c.stages, c.requested), c.expected);
  }
}

TEST(ResolveStage, TheRequestIsTrimmedToo) {
  EXPECT_EQ(resolve_stage(stages({"Staging"}), "  staging\t"), found("Staging", 0));
}

// Stricter than resolve_stage: synonyms and separators don't make two names equal, so prod and
// production stay different here.
TEST(SameStage, IgnoresEndSpaceAndAsciiCaseOnly) {
  EXPECT_TRUE(same_stage(" Staging ", "staging"));
  EXPECT_TRUE(same_stage("PROD", "prod"));
  EXPECT_FALSE(same_stage("prod", "production"));
  EXPECT_FALSE(same_stage("pre-prod", "preprod"));
  EXPECT_FALSE(same_stage("ÜBER", "über"));  // only ASCII letters fold
}

// A known value under an explicit key wins even when a prefix key comes earlier in the list; an
// unknown one such as "banana" is passed over. PROD_A with DEV_B points to two groups, so there is
// no answer. A bare PROD doesn't count as a prefix, and the values of prefix keys may be empty.
TEST(InferStage, ExplicitKeysThenKeyPrefixesThenLocalAddresses) {
  struct Case {
    std::vector<KeyValue> pairs;
    // The name of the group, not the text found: "prd" is expected as "production".
    std::optional<std::string_view> expected;
  };
  const std::vector<Case> cases = {
      {{{"node_env", "Production"}}, "production"},
      {{{"PROD", "x"}}, std::nullopt},
      {{{"NODE_ENV", "banana"}, {"PROD_URL", "x"}}, "production"},
      {{{"PROD_A", ""}, {"DEV_B", ""}}, std::nullopt},
      {{{"DATABASE_URL", "postgres://LOCALHOST:5432/app"}}, "development"},
      {{{"DATABASE_URL", "db.internal"}}, std::nullopt},
      {{{"ENV", "qa"}}, "test"},
      // the first explicit key with a known value decides at once
      {{{"PROD_URL", "x"}, {"APP_ENV", "staging"}, {"RAILS_ENV", "dev"}}, "staging"},
      // several prefixes of one group agree
      {{{"PROD_URL", "x"}, {"LIVE_KEY", "y"}, {"DB_HOST", "z"}}, "production"},
      // local addresses count only when no prefix was found
      {{{"STG_URL", "http://127.0.0.1:8080"}}, "staging"},
      {{{"API", "http://127.0.0.1:8080"}}, "development"},
      {{{"ENVIRONMENT", "prd"}}, "production"},
      {{{"ENVIRONMENTS", "prd"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pairs));
    EXPECT_EQ(infer_stage(c.pairs), c.expected);
  }
}

}  // namespace resolve_stage_test
