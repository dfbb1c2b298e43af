// The main window's router over the state store: the route table, the
// redirect rules read from the four start and lock states at every
// navigation, the initial location chosen once from what start-up found,
// and a page stack for pushed pages. After a change of the onboarded,
// unlocked, vault or account state the rules run again once the event
// loop turns, so a screen that writes several of them in a row is judged
// on the last write only. One router per scope, built at its first read.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "apps/orbalen/shell/router.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"

namespace apps::orbalen::shell {

// The route table as the router matches it.
std::vector<Route> app_routes();

struct PageEntry {
  RouteMatch match;
  std::optional<std::string> extra;
};

class AppRouter final : public vault_ui::router::Navigator {
 public:
  // Told of the page on top whenever another page comes on top: a
  // navigation to the page already shown, or a push or pop that leaves the
  // same page on top, keeps the shown page (its list, selection and
  // scroll) as it is.
  using LocationListener = std::function<void(const RouteMatch&)>;

  // Reads the start states once (without watching them) for the initial location.
  explicit AppRouter(app_core::state::Scope& scope, std::vector<Route> routes = app_routes());
  AppRouter(const AppRouter&) = delete;
  AppRouter& operator=(const AppRouter&) = delete;

  // Replaces the stack; an unknown path leaves it as it was and logs.
  std::expected<RouteMatch, RouteError> navigate(std::string_view path, std::optional<std::string> extra = {});
  std::expected<RouteMatch, RouteError> push_page(std::string_view path, std::optional<std::string> extra = {});

  void go(std::string_view location) override { (void)navigate(location); }
  void go_with_extra(std::string_view location, std::string extra) override {
    (void)navigate(location, std::move(extra));
  }
  void push(std::string_view location, std::optional<std::string> extra = std::nullopt) override {
    (void)push_page(location, std::move(extra));
  }
  bool can_pop() const override { return stack_.size() > 1; }
  void pop() override;
  std::optional<std::string> top_location() const override;

  std::optional<RouteMatch> current() const;
  const std::vector<PageEntry>& stack() const noexcept { return stack_; }
  bool refresh_pending() const noexcept { return refresh_pending_; }
  void set_location_listener(LocationListener listener);

  vault_ui::router::RedirectFlags flags() const;

 private:
  void schedule_refresh();
  void refresh();
  void tell();

  app_core::state::Scope& scope_;
  Router router_;
  std::vector<PageEntry> stack_;
  LocationListener listener_;
  // The page the listener was last told of.
  std::optional<PageEntry> told_;
  std::vector<app_core::state::Subscription> refresh_subscriptions_;
  bool refresh_pending_ = false;
  std::unique_ptr<QObject> anchor_ = std::make_unique<QObject>();
};

// Bound at start with the engine's scope (the router reads it at every navigation).
extern const app_core::state::ServiceProvider<AppRouter> app_router_provider;

}  // namespace apps::orbalen::shell
