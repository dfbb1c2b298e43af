// The root view over the router: it shows the page of the current
// location and follows the lock state; once it is gone the router tells
// it nothing more.
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "app_core/services/auth_service.hpp"

namespace apps::orbalen {
namespace root_view_test {

namespace core = app_core::services;
namespace state = app_core::state;

using apps::orbalen::bridge::testing::ensure_widget_application;

TEST(RootView, ShowsThePageOfTheCurrentLocationAndFollowsTheLockState) {
  ensure_widget_application();
  auto slot = std::make_shared<state::Scope*>(nullptr);
  state::Scope scope(
      {state::override_build(
           shell::app_router_provider,
           [slot](state::Watch&) { return std::make_shared<shell::AppRouter>(**slot, shell::start_route_table()); }),
       state::override_value(core::has_vault_provider, true), state::override_value(core::has_account_provider, true)});
  *slot = &scope;
  auto view = std::make_unique<RootView>(scope);
  EXPECT_EQ(view->page_name(), "unlock");
  scope.set(core::is_unlocked_provider, true);
  EXPECT_EQ(view->page_name(), "home");
  scope.set(core::is_unlocked_provider, false);
  EXPECT_EQ(view->page_name(), "unlock");

  view.reset();
  scope.set(core::is_unlocked_provider, true);  // no view to tell
  EXPECT_EQ(scope.read(shell::app_router_provider).value()->current()->path, "/");
}

}  // namespace root_view_test
}  // namespace apps::orbalen
