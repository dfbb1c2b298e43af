// The main window's router at start: the redirect rules as a table, the
// initial location, one router per scope that is not rebuilt when the
// start states change, and the refresh on a lock or a new vault.
#include "apps/orbalen/shell/app_router.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

namespace apps::orbalen::shell {
namespace app_router_test {

namespace core = app_core::services;
namespace state = app_core::state;

TEST(AppRouterRedirects, EachRuleInItsOrder) {
  struct Case {
    RedirectInputs in;
    std::string path;
    std::optional<std::string> expected;
  };
  const RedirectInputs fresh{};
  const RedirectInputs intro_seen{.intro_seen = true};
  const RedirectInputs account_only{.has_account = true};
  const RedirectInputs locked_vault{.has_account = true, .has_vault = true};
  const RedirectInputs unlocked{.has_account = true, .has_vault = true, .unlocked = true};
  const std::vector<Case> cases{
      {fresh, "/intro", std::nullopt},
      {fresh, "/", "/unlock"},
      {fresh, "/unlock", "/welcome"},
      {intro_seen, "/intro", "/welcome"},
      {account_only, "/welcome", "/restore"},
      {account_only, "/welcome/create", std::nullopt},
      {account_only, "/restore", std::nullopt},
      {account_only, "/unlock", std::nullopt},
      {locked_vault, "/welcome", "/unlock"},
      {locked_vault, "/welcome/kit", "/unlock"},
      {locked_vault, "/intro", "/unlock"},
      {locked_vault, "/restore", "/unlock"},
      {locked_vault, "/settings/sync", "/unlock"},
      {unlocked, "/unlock", "/"},
      {unlocked, "/welcome/kit", std::nullopt},
      {unlocked, "/settings/sync", std::nullopt},
      {fresh, "/restore", "/welcome"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_redirect(c.in, c.path), c.expected) << c.path;
  EXPECT_EQ(initial_location(fresh), "/intro");
  EXPECT_EQ(initial_location(intro_seen), "/welcome");
  EXPECT_EQ(initial_location(account_only), "/restore");
  EXPECT_EQ(initial_location(locked_vault), "/unlock");
}

state::Override router_binding(std::shared_ptr<state::Scope*> slot) {
  return state::override_build(
      app_router_provider, [slot](state::Watch&) { return std::make_shared<AppRouter>(**slot, start_route_table()); });
}

TEST(AppRouter, OneRouterPerScopeNotRebuiltWhenTheVaultStateChanges) {
  bridge::testing::ensure_application();
  auto slot = std::make_shared<state::Scope*>(nullptr);
  state::Scope scope({router_binding(slot), state::override_value(core::intro_seen_provider, true)});
  *slot = &scope;
  auto router = scope.read(app_router_provider).value();
  ASSERT_TRUE(router->current().has_value());
  EXPECT_EQ(router->current()->path, "/welcome");
  std::vector<std::string> shown;
  router->set_location_listener([&](const RouteMatch& match) { shown.push_back(match.name); });

  // A vault appears while the user is on "/welcome": the refresh moves on.
  scope.set(core::has_vault_provider, true);
  EXPECT_EQ(scope.read(app_router_provider).value(), router);
  EXPECT_EQ(router->current()->path, "/unlock");
  // Unlocking lands on the vault home; locking anywhere returns to "/unlock".
  scope.set(core::is_unlocked_provider, true);
  EXPECT_EQ(router->current()->path, "/");
  scope.set(core::is_unlocked_provider, false);
  EXPECT_EQ(router->current()->path, "/unlock");
  EXPECT_EQ(shown, (std::vector<std::string>{"welcome", "unlock", "home", "unlock"}));

  // The intro state alone does not move the user.
  scope.set(core::has_vault_provider, false);
  EXPECT_EQ(router->current()->path, "/welcome");
  scope.set(core::intro_seen_provider, false);
  EXPECT_EQ(router->current()->path, "/welcome");

  // Another scope has a router of its own.
  auto other_slot = std::make_shared<state::Scope*>(nullptr);
  state::Scope other({router_binding(other_slot), state::override_value(core::has_vault_provider, true)});
  *other_slot = &other;
  EXPECT_NE(other.read(app_router_provider).value(), router);
  EXPECT_EQ(other.read(app_router_provider).value()->current()->path, "/unlock");
}

}  // namespace app_router_test
}  // namespace apps::orbalen::shell
