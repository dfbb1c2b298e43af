/*
 * Keeps the main window's page stack and tells one listener when the page on top changes. Every
 * path, typed, pushed or refreshed, goes through router_.resolve, whose single redirect rule reads
 * the flags from the scope at that moment. A successful result changes the stack and then calls
 * tell(), which drops repeats. Changes of the watched states only queue a refresh, which resolves
 * the top page's path again on a later turn of the event loop.
 */
#include "apps/orbalen/shell/app_router.hpp"

#include <QTimer>

#include "app_core/services/auth_service.hpp"
#include "base/log.hpp"

namespace apps::orbalen::shell {

namespace core = app_core::services;
namespace routes = vault_ui::router;

std::vector<Route> app_routes() {
  std::vector<Route> out;
  for (const auto& spec : routes::app_route_table()) out.push_back({spec.name, spec.pattern});
  return out;
}

// The redirect rule calls flags() through `this`, so scope_ has to be set before the first
// resolve; that happens in the body, when all members exist.
AppRouter::AppRouter(app_core::state::Scope& scope, std::vector<Route> table)
    : scope_(scope),
      router_(std::move(table), {[this](std::string_view path) { return routes::resolve_redirect(path, flags()); }}) {
  // The initial location passes through the redirects as well. If it fails, the stack stays empty,
  // and refresh() and tell() do nothing until a navigation or push succeeds.
  if (auto landed = router_.resolve(routes::initial_location(flags())); landed) {
    stack_.push_back({*landed, std::nullopt});
  } else {
    base::log_line("[Orbalen] no start page: " + landed.error().message);
  }
  // intro_seen is read by flags() but not watched here, so a change of it alone counts from the
  // next resolve.
  for (const auto* provider : {&core::has_onboarded_provider, &core::is_unlocked_provider, &core::has_vault_provider,
                               &core::has_account_provider}) {
    refresh_subscriptions_.push_back(scope_.listen(*provider, [this](bool, bool) { schedule_refresh(); }));
  }
}

routes::RedirectFlags AppRouter::flags() const {
  return {.unlocked = scope_.read(core::is_unlocked_provider),
          .has_vault = scope_.read(core::has_vault_provider),
          .has_account = scope_.read(core::has_account_provider),
          .intro_seen = scope_.read(core::intro_seen_provider)};
}

std::expected<RouteMatch, RouteError> AppRouter::navigate(std::string_view path, std::optional<std::string> extra) {
  auto landed = router_.resolve(path);
  if (!landed) {
    base::log_line("[Orbalen] no page for " + std::string(path) + ": " + landed.error().message);
    return landed;
  }
  // Pushed pages are dropped too: a stack of three becomes one, and can_pop() turns false.
  stack_.assign(1, {*landed, std::move(extra)});
  tell();
  return landed;
}

std::expected<RouteMatch, RouteError> AppRouter::push_page(std::string_view path, std::optional<std::string> extra) {
  auto landed = router_.resolve(path);
  if (!landed) {
    base::log_line("[Orbalen] no page for " + std::string(path) + ": " + landed.error().message);
    return landed;
  }
  // The page pushed is the one the redirects picked, which may differ from the requested path.
  stack_.push_back({*landed, std::move(extra)});
  tell();
  return landed;
}

void AppRouter::pop() {
  // The bottom page stays, so popping never empties the stack.
  if (stack_.size() <= 1) return;
  stack_.pop_back();
  tell();
}

std::optional<std::string> AppRouter::top_location() const {
  if (stack_.empty()) return std::nullopt;
  return stack_.back().match.path;
}

std::optional<RouteMatch> AppRouter::current() const {
  if (stack_.empty()) return std::nullopt;
  return stack_.back().match;
}

void AppRouter::set_location_listener(LocationListener listener) {
  listener_ = std::move(listener);
  // Forgetting the last page told makes tell() report the present page to the new listener at
  // once.
  told_.reset();
  tell();
}

namespace {

// The same page: the same location (its parameters are in it) with the same extra.
bool same_page(const PageEntry& a, const PageEntry& b) { return a.match.path == b.match.path && a.extra == b.extra; }

}  // namespace

void AppRouter::tell() {
  if (!listener_ || stack_.empty()) return;
  if (told_ && same_page(*told_, stack_.back())) return;
  // Recorded before the call, so a nested tell() for the same page stops at the check above.
  told_ = stack_.back();
  listener_(stack_.back().match);
}

// Once per turn of the event loop after the last change: a screen that
// writes three states in a row must not pass through the pages that the
// states in between would pick.
void AppRouter::schedule_refresh() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  // The anchor dies with the router, and Qt then drops a shot still waiting, so the lambda does
  // not run on a destroyed router.
  QTimer::singleShot(0, anchor_.get(), [this] {
    // Cleared first, so a state change made during the refresh can queue another one.
    refresh_pending_ = false;
    refresh();
  });
}

void AppRouter::refresh() {
  if (stack_.empty()) return;
  const auto here = stack_.back().match.path;
  auto landed = router_.resolve(here);
  if (!landed) return base::log_line("[Orbalen] route refresh failed: " + landed.error().message);
  // When the rules still accept the top page, the whole stack and its extras stay. Otherwise the
  // page they pick replaces everything, without an extra.
  if (landed->path == here) return;
  stack_.assign(1, {*landed, std::nullopt});
  tell();
}

}  // namespace apps::orbalen::shell

namespace apps::orbalen::shell {

const app_core::state::ServiceProvider<AppRouter> app_router_provider("appRouterProvider", app_core::state::unbound,
                                                                      "appRouterProvider must be bound at start");

}  // namespace apps::orbalen::shell
