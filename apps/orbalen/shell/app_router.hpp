// The main window's router over the state store: the route table, the
// redirect rules read from the four start and lock states at every
// navigation, the initial location chosen once from what start-up found,
// and a refresh whenever the onboarded, unlocked, vault or account state
// changes. One router per scope, built at its first read.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "apps/orbalen/shell/router.hpp"

namespace apps::orbalen::shell {

struct RedirectInputs {
  bool has_account = false;
  bool has_vault = false;
  bool intro_seen = false;
  bool unlocked = false;
};

// Where a navigation to `path` goes instead, or none.
std::optional<std::string> resolve_redirect(const RedirectInputs& inputs, std::string_view path);

// "/unlock" with a vault, else "/restore" with an account, else "/welcome"
// once the intro was seen, else "/intro".
std::string initial_location(const RedirectInputs& inputs);

// The routes registered so far: the onboarding and unlock pages and the
// vault home, each a page of its own name.
std::vector<Route> start_route_table();

class AppRouter {
 public:
  using LocationListener = std::function<void(const RouteMatch&)>;

  // Reads the start states once (without watching them) for the initial location.
  AppRouter(app_core::state::Scope& scope, std::vector<Route> routes);
  AppRouter(const AppRouter&) = delete;
  AppRouter& operator=(const AppRouter&) = delete;

  std::expected<RouteMatch, RouteError> go(std::string_view path);
  const std::optional<RouteMatch>& current() const noexcept { return router_.current(); }
  // Told of each new location; the view shows its page.
  void set_location_listener(LocationListener listener);

 private:
  RedirectInputs inputs() const;
  void refresh();

  app_core::state::Scope& scope_;
  Router router_;
  LocationListener listener_;
  std::vector<app_core::state::Subscription> refresh_subscriptions_;
};

// Bound at start with the engine's scope (the router reads it at every navigation).
inline const app_core::state::ServiceProvider<AppRouter> app_router_provider(
    "appRouterProvider", app_core::state::unbound, "appRouterProvider must be bound at start");

}  // namespace apps::orbalen::shell
