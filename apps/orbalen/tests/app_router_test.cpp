// The main window's router over the real route table: matching, the
// redirect limit, one router per scope, the refresh once per turn of the
// event loop after the last state change, and the page stack.
#include "apps/orbalen/shell/app_router.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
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

// A state change only queues the router's refresh, so a test turns the event loop before it looks.
// The extra passes give a turn to events posted while an earlier one was handled.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The override has to exist before the scope it goes into, so the builder gets a slot that is
// filled later. It follows the pointer when the provider is built, so the slot must be filled
// before the first read.
state::Override router_binding(std::shared_ptr<state::Scope*> slot) {
  return state::override_build(app_router_provider,
                               [slot](state::Watch&) { return std::make_shared<AppRouter>(**slot); });
}

// A scope with these values whose router reads that same scope.
struct RouterScope {
  // Members are set up in the order they are declared: the application object, the slot, then the
  // scope, whose binding shares the slot. Moving the slot below the scope would hand the binding a
  // pointer not yet constructed.
  explicit RouterScope(std::vector<state::Override> values) : scope(with_router(slot, std::move(values))) {
    *slot = &scope;
  }
  auto router() { return scope.read(app_router_provider).value(); }

  bool application = (bridge::testing::ensure_application(), true);
  std::shared_ptr<state::Scope*> slot = std::make_shared<state::Scope*>(nullptr);
  state::Scope scope;

 private:
  static std::vector<state::Override> with_router(std::shared_ptr<state::Scope*> slot,
                                                  std::vector<state::Override> values) {
    values.insert(values.begin(), router_binding(std::move(slot)));
    return values;
  }
};

TEST(AppRouterMatching, TheFirstRouteThatMatchesTheWholePathWins) {
  Router router(app_routes(), {});
  struct Case {
    std::string path;
    std::string name;
    std::string parameter;
    std::string value;
  };
  // "/item/new/edit" has the shape of "/item/7/edit" too, yet gives item-new because that route is
  // met first. "/item/new" has no third segment to serve as a kind, so it falls to item with "new"
  // as its id.
  const std::vector<Case> cases{
      {"/item/new/creditCard", "item-new", "kind", "creditCard"},
      {"/item/new/car", "item-new", "kind", "car"},
      {"/item/new/edit", "item-new", "kind", "edit"},
      {"/item/new", "item", "id", "new"},
      {"/item/7/edit", "item-edit", "id", "7"},
      {"/settings/shared-vaults/x", "shared-vault-members", "id", "x"},
      {"/settings/shared-vaults", "shared-vaults", "", ""},
      {"/welcome/bootstrap", "bootstrap", "", ""},
  };
  for (const auto& c : cases) {
    auto found = router.resolve(c.path);
    ASSERT_TRUE(found.has_value()) << c.path;
    EXPECT_EQ(found->name, c.name) << c.path;
    if (!c.parameter.empty()) {
      EXPECT_EQ(found->parameters.at(c.parameter), c.value) << c.path;
    }
  }
  // The route hands over the segment as plain text; the kind is worked out afterwards, and "car"
  // comes out as Login.
  EXPECT_EQ(vault_ui::router::new_item_kind_of(router.resolve("/item/new/car")->parameters.at("kind")),
            app_core::models::ItemKind::Login);
  EXPECT_EQ(router.resolve("/nowhere/at/all").error().message, "no route for /nowhere/at/all");
}

TEST(AppRouterMatching, ALoopStopsAfterFiveRedirects) {
  int hops = 0;
  // The rule never answers nullopt, so no path is accepted. The looks alternate between /settings
  // and /generator, and the sixth is at /generator, but the error names the path first asked for.
  Router looping(app_routes(), {[&hops](std::string_view path) -> std::optional<std::string> {
                   ++hops;
                   return path == "/settings" ? "/generator" : "/settings";
                 }});
  EXPECT_EQ(looping.resolve("/settings").error().message, "too many redirects from /settings");
  EXPECT_EQ(hops, 6);  // the first look and five redirects
}

TEST(AppRouter, LockAndUnlockMoveOnceTheEventLoopTurns) {
  RouterScope fixture(
      {state::override_value(core::has_vault_provider, true), state::override_value(core::has_account_provider, true)});
  auto& scope = fixture.scope;
  auto router = fixture.router();
  EXPECT_EQ(router->top_location(), "/unlock");
  scope.set(core::is_unlocked_provider, true);
  EXPECT_EQ(router->top_location(), "/unlock");  // not yet: queued
  EXPECT_TRUE(router->refresh_pending());
  settle();
  EXPECT_EQ(router->top_location(), "/");
  // Two pages on top of home make a stack of three. The lock has to replace them all with the
  // unlock page, or a pop would lead back into the vault's pages.
  router->push("/settings");
  router->push("/settings/sync");
  EXPECT_EQ(router->stack().size(), 3u);
  scope.set(core::is_unlocked_provider, false);
  settle();
  EXPECT_EQ(router->top_location(), "/unlock");
  EXPECT_EQ(router->stack().size(), 1u);
  EXPECT_FALSE(router->can_pop());
  EXPECT_EQ(scope.read(app_router_provider).value(), router);  // not rebuilt
}

TEST(AppRouter, TheJoinPagesThreeWritesBuildNoUnlockPage) {
  RouterScope fixture({});
  auto& scope = fixture.scope;
  auto router = fixture.router();
  EXPECT_EQ(router->top_location(), "/welcome");
  router->push("/welcome/bootstrap", std::string("icloud"));
  EXPECT_EQ(router->stack().back().extra, "icloud");
  std::vector<std::string> shown;
  router->set_location_listener([&](const RouteMatch& match) { shown.push_back(match.name); });
  // Setting the listener reports the page on top at once; that entry is dropped here.
  shown.clear();
  // An account and a vault without the unlock would lead to /unlock. The refresh waits for the
  // event loop, and by then all three states are set and go has moved home, so "home" is told
  // once.
  scope.set(core::has_account_provider, true);
  scope.set(core::has_vault_provider, true);
  scope.set(core::is_unlocked_provider, true);
  router->go("/");
  settle();
  EXPECT_EQ(shown, (std::vector<std::string>{"home"}));
  EXPECT_EQ(router->top_location(), "/");
}

TEST(AppRouter, PushOnceTwiceLeavesOnePageAndPopReturns) {
  RouterScope fixture(
      {state::override_value(core::has_vault_provider, true), state::override_value(core::is_unlocked_provider, true)});
  auto router = fixture.router();
  router->go("/");
  // The first call pushes, the second finds the same location on top and adds nothing: home plus
  // one page is two.
  vault_ui::router::PushOnce::push_if_not_on_top(*router, "/settings/sync");
  vault_ui::router::PushOnce::push_if_not_on_top(*router, "/settings/sync");
  ASSERT_EQ(router->stack().size(), 2u);
  EXPECT_TRUE(router->can_pop());
  router->pop();
  EXPECT_EQ(router->top_location(), "/");
  // An unknown path keeps the stack as it was.
  EXPECT_FALSE(router->navigate("/nowhere").has_value());
  EXPECT_EQ(router->top_location(), "/");
}

// The listener builds the page it is told of: a move that leaves the page
// on top as it was (the same location with the same extra) tells nothing,
// and every move to another page tells once.
TEST(AppRouter, OnlyAnotherPageOnTopIsTold) {
  RouterScope fixture(
      {state::override_value(core::has_vault_provider, true), state::override_value(core::is_unlocked_provider, true)});
  auto& scope = fixture.scope;
  auto router = fixture.router();
  router->go("/");
  std::vector<std::string> told;
  router->set_location_listener([&](const RouteMatch& match) { told.push_back(match.path); });
  EXPECT_EQ(told, (std::vector<std::string>{"/"})) << "a new listener hears the page on top";
  struct Step {
    std::function<void()> move;
    std::vector<std::string> told;
  };
  // The steps share one stack, so their order matters. Popping the second "/" shows an equal page,
  // and two "/item/a" need two pops before home is told. An extra makes "/" another page, both
  // when it comes and when it goes.
  const std::vector<Step> steps{
      {[&] { router->go("/"); }, {}},
      {[&] { router->push("/"); }, {}},
      {[&] { router->pop(); }, {}},
      {[&] { router->push("/settings"); }, {"/settings"}},
      {[&] { router->go("/"); }, {"/"}},
      {[&] { router->push("/item/a"); }, {"/item/a"}},
      {[&] { router->push("/item/a"); }, {}},
      {[&] { router->pop(); }, {}},
      {[&] { router->pop(); }, {"/"}},
      {[&] { router->go_with_extra("/", "x"); }, {"/"}},
      {[&] { router->go_with_extra("/", "x"); }, {}},
      {[&] { router->go("/"); }, {"/"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    told.clear();
    steps[i].move();
    settle();
    EXPECT_EQ(told, steps[i].told) << "step " << i;
  }
  // The page a lock leaves for is told, and the home again after the unlock.
  told.clear();
  scope.set(core::is_unlocked_provider, false);
  settle();
  scope.set(core::is_unlocked_provider, true);
  settle();
  // The refresh after the unlock has already gone home, so this move finds the same page and adds
  // no third entry.
  router->go("/");
  settle();
  EXPECT_EQ(told, (std::vector<std::string>{"/unlock", "/"}));
}

TEST(AppRouter, TheIntroStateAloneDoesNotMoveTheUser) {
  RouterScope fixture({state::override_value(core::intro_seen_provider, false)});
  auto& scope = fixture.scope;
  auto router = fixture.router();
  EXPECT_EQ(router->top_location(), "/intro");
  // This state does not set off a refresh; its new value counts when another state runs the rules.
  // With no account or vault they then lead to /welcome.
  scope.set(core::intro_seen_provider, true);
  settle();
  EXPECT_EQ(router->top_location(), "/intro");
  scope.set(core::has_onboarded_provider, true);  // any watched state runs the rules again
  settle();
  EXPECT_EQ(router->top_location(), "/welcome");
}

}  // namespace app_router_test
}  // namespace apps::orbalen::shell
