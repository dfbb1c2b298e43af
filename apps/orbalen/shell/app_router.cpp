#include "apps/orbalen/shell/app_router.hpp"

#include <array>

#include "app_core/services/auth_service.hpp"
#include "base/log.hpp"

namespace apps::orbalen::shell {

namespace core = app_core::services;

namespace {

bool is_auth_location(std::string_view path) {
  constexpr std::array<std::string_view, 4> auth_prefixes{"/intro", "/welcome", "/unlock", "/restore"};
  for (auto prefix : auth_prefixes)
    if (path.starts_with(prefix)) return true;
  return false;
}

}  // namespace

std::optional<std::string> resolve_redirect(const RedirectInputs& in, std::string_view path) {
  if (path.starts_with("/intro") && (in.has_vault || in.has_account || in.intro_seen)) {
    return in.has_vault ? "/unlock" : in.has_account ? "/restore" : "/welcome";
  }
  if (in.has_vault && path.starts_with("/welcome") && !in.unlocked) return "/unlock";
  if (in.has_account && !in.has_vault && path == "/welcome") return "/restore";
  if (path.starts_with("/restore") && (!in.has_account || in.has_vault)) return in.has_vault ? "/unlock" : "/welcome";
  if (path.starts_with("/unlock") && !in.has_vault && !in.has_account) return "/welcome";
  // The onboarding pages under an auth path stay reachable while locked.
  if (!in.unlocked && !is_auth_location(path)) return "/unlock";
  if (path.starts_with("/unlock") && in.unlocked && in.has_vault) return "/";
  return std::nullopt;
}

std::string initial_location(const RedirectInputs& in) {
  if (in.has_vault) return "/unlock";
  if (in.has_account) return "/restore";
  if (in.intro_seen) return "/welcome";
  return "/intro";
}

std::vector<Route> start_route_table() {
  return {
      {"intro", "/intro"},
      {"welcome", "/welcome"},
      {"create", "/welcome/create"},
      {"kit", "/welcome/kit"},
      {"biometric", "/welcome/biometric"},
      {"autofill", "/welcome/autofill"},
      {"welcome-macos-setup", "/welcome/macos-setup"},
      {"bootstrap", "/welcome/bootstrap"},
      {"unlock", "/unlock"},
      {"restore", "/restore"},
      {"home", "/"},
  };
}

AppRouter::AppRouter(app_core::state::Scope& scope, std::vector<Route> routes)
    : scope_(scope),
      router_(std::move(routes), {[this](std::string_view path) { return resolve_redirect(inputs(), path); }}) {
  if (auto landed = router_.go(initial_location(inputs())); !landed) {
    base::log_line("[Orbalen] no start page: " + landed.error().message);
  }
  for (const auto* provider : {&core::has_onboarded_provider, &core::is_unlocked_provider, &core::has_vault_provider,
                               &core::has_account_provider}) {
    refresh_subscriptions_.push_back(scope_.listen(*provider, [this](bool, bool) { refresh(); }));
  }
}

RedirectInputs AppRouter::inputs() const {
  return {scope_.read(core::has_account_provider), scope_.read(core::has_vault_provider),
          scope_.read(core::intro_seen_provider), scope_.read(core::is_unlocked_provider)};
}

std::expected<RouteMatch, RouteError> AppRouter::go(std::string_view path) {
  auto landed = router_.go(path);
  if (landed && listener_) listener_(*landed);
  return landed;
}

void AppRouter::set_location_listener(LocationListener listener) {
  listener_ = std::move(listener);
  if (listener_ && router_.current()) listener_(*router_.current());
}

void AppRouter::refresh() {
  const auto before = router_.current();
  auto landed = router_.refresh();
  if (!landed) return base::log_line("[Orbalen] route refresh failed: " + landed.error().message);
  if (listener_ && (!before || before->path != landed->path)) listener_(*landed);
}

}  // namespace apps::orbalen::shell
