/*
 * Runs the router on a small route table whose redirect rules read a mutable state object, and
 * checks where each path lands. The rules hold a pointer to their Sample, write their names into
 * it when asked, and answer from its flags as they stand at that moment, so a test can flip a flag
 * between navigations and see the outcome change. The last test also builds a router of its own
 * whose rule never settles.
 */
#include "apps/orbalen/shell/router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace apps::orbalen::shell {
namespace router_test {

// A sample table in the shape of the shell's: the lock screens and the
// vault's pages, with rules that read the unlock state.
struct Sample {
  bool has_vault = true;
  bool unlocked = false;
  // Rule names in the order they were asked, restarts included. Nothing clears it, so a second
  // resolve on the same sample would append to the first one's names.
  std::vector<std::string> tried;

  // The rules capture this, so the Sample must outlive the router and stay where it is.
  Router router() {
    auto rule = [this](std::string name, auto answer) -> RedirectRule {
      // The name is logged before the answer is worked out, so a rule that returns nullopt leaves
      // its trace too.
      return [this, name, answer](std::string_view path) -> std::optional<std::string> {
        tried.push_back(name);
        return answer(path);
      };
    };
    return Router({{"root", "/"}, {"welcome", "/welcome"}, {"unlock", "/unlock"}, {"edit", "/item/:id/edit"}},
                  {rule("welcome-without-vault",
                        [this](std::string_view path) -> std::optional<std::string> {
                          // Excluding the rule's own target ends the redirect: on "/welcome" it
                          // stays silent instead of answering "/welcome" again.
                          if (!has_vault && path != "/welcome") return "/welcome";
                          return std::nullopt;
                        }),
                   rule("unlocked-leaves-unlock",
                        [this](std::string_view path) -> std::optional<std::string> {
                          if (unlocked && path == "/unlock") return "/";
                          return std::nullopt;
                        }),
                   rule("locked-goes-to-unlock", [this](std::string_view path) -> std::optional<std::string> {
                     // "/welcome" is exempt as well, or a locked shell without a vault would
                     // bounce between this rule and the first one.
                     if (!unlocked && path != "/unlock" && path != "/welcome") return "/unlock";
                     return std::nullopt;
                   })});
  }
};

TEST(Router, TheFirstMatchingRuleWinsAndTheRulesRunAgainOnTheNewPath) {
  Sample sample;
  sample.has_vault = false;
  auto router = sample.router();
  auto landed = router.resolve("/item/7/edit");  // both the first and the third rule would match
  ASSERT_TRUE(landed.has_value());
  EXPECT_EQ(landed->name, "welcome");
  EXPECT_EQ(sample.tried,
            (std::vector<std::string>{"welcome-without-vault",
                                      // then on "/welcome": nothing answers
                                      "welcome-without-vault", "unlocked-leaves-unlock", "locked-goes-to-unlock"}));
}

TEST(Router, RoutesMatchWithTheirParametersOnceNoRuleAnswers) {
  struct Case {
    bool has_vault;
    bool unlocked;
    std::string path;
    std::string route;
  };
  const std::vector<Case> cases = {
      {true, false, "/item/7/edit", "unlock"},
      {true, true, "/unlock", "root"},
      {true, true, "/item/7/edit", "edit"},
      {false, false, "/unlock", "welcome"},
  };
  for (const auto& c : cases) {
    Sample sample{c.has_vault, c.unlocked, {}};
    auto landed = sample.router().resolve(c.path);
    ASSERT_TRUE(landed.has_value()) << c.path;
    EXPECT_EQ(landed->name, c.route) << c.path << " vault " << c.has_vault << " unlocked " << c.unlocked;
  }
  Sample open{true, true, {}};
  EXPECT_EQ(open.router().resolve("/item/abc/edit")->parameters.at("id"), "abc");
}

TEST(Router, RefreshRunsTheRulesAgainAfterAStateChange) {
  Sample sample;
  sample.unlocked = true;
  auto router = sample.router();
  ASSERT_TRUE(router.go("/item/7/edit").has_value());
  // The router is not told of the change; refresh has to ask the rules again for "/item/7/edit",
  // and the third now answers "/unlock".
  sample.unlocked = false;  // locked
  auto landed = router.refresh();
  ASSERT_TRUE(landed.has_value());
  EXPECT_EQ(router.current()->name, "unlock");
}

TEST(Router, AnUnknownPathAndARedirectLoopFail) {
  Sample sample;
  // Unlocked with a vault, no rule answers for "/nowhere". While locked, it would be redirected to
  // "/unlock" and resolve without an error.
  sample.unlocked = true;
  auto router = sample.router();
  EXPECT_EQ(router.go("/nowhere").error().message, "no route for /nowhere");
  EXPECT_FALSE(router.current().has_value());  // a failed navigation keeps the location

  Router looping({{"a", "/a"}, {"b", "/b"}},
                 {[](std::string_view path) -> std::optional<std::string> { return path == "/a" ? "/b" : "/a"; }});
  EXPECT_EQ(looping.resolve("/a").error().message, "too many redirects from /a");
}

}  // namespace router_test
}  // namespace apps::orbalen::shell
