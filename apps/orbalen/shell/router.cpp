/*
 * Resolves a path in two steps: the redirect rules move it until it settles, then the first route
 * in the table that fits gives the match. resolve() leaves the state alone, while go() and
 * refresh() also store the match as the current location, and only on success.
 */
#include "apps/orbalen/shell/router.hpp"

#include <utility>

#include <fmt/format.h>

namespace apps::orbalen::shell {

namespace {

// Empty segments vanish, so "/item//7/" gives "item" and "7". The views point into `path`, which
// must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    const auto end = path.find('/');
    out.push_back(path.substr(0, end));
    path = end == std::string_view::npos ? std::string_view() : path.substr(end);
  }
  return out;
}

}  // namespace

Router::Router(std::vector<Route> routes, std::vector<RedirectRule> redirects)
    : routes_(std::move(routes)), redirects_(std::move(redirects)) {}

std::expected<RouteMatch, RouteError> Router::resolve(std::string_view path) const {
  auto landed = redirected(path);
  if (!landed) return std::unexpected(std::move(landed.error()));
  auto found = match(*landed);
  if (!found) return std::unexpected(RouteError{fmt::format("no route for {}", *landed)});
  return std::move(*found);
}

std::expected<RouteMatch, RouteError> Router::go(std::string_view path) {
  auto resolved = resolve(path);
  if (resolved) current_ = *resolved;
  return resolved;
}

std::expected<RouteMatch, RouteError> Router::refresh() {
  if (!current_) return std::unexpected(RouteError{"no current location"});
  // Passes a copy, since go() replaces current_ while its argument is still in scope.
  return go(std::string(current_->path));
}

std::expected<std::string, RouteError> Router::redirected(std::string_view path) const {
  std::string location(path);
  for (std::size_t hops = 0;; ++hops) {
    std::optional<std::string> next;
    for (const auto& rule : redirects_) {
      next = rule(location);
      if (next) break;
    }
    // A rule that answers the same path settles it, and the rules after it are not asked.
    if (!next || *next == location) return location;
    // Five moves pass, at hops 0 to 4; a sixth fails here, which also ends a redirect loop.
    if (hops == redirect_limit) return std::unexpected(RouteError{fmt::format("too many redirects from {}", path)});
    location = std::move(*next);
  }
}

std::optional<RouteMatch> Router::match(const std::string& path) const {
  const auto wanted = segments(path);
  // Table order decides when several routes fit, so a fixed segment must come before a ":name" in
  // the same place.
  for (const auto& route : routes_) {
    const auto pattern = segments(route.pattern);
    if (pattern.size() != wanted.size()) continue;
    RouteMatch found{route.name, path, {}};
    bool matches = true;
    for (std::size_t i = 0; i < pattern.size() && matches; ++i) {
      if (pattern[i].starts_with(':')) {
        found.parameters.emplace(std::string(pattern[i].substr(1)), std::string(wanted[i]));
      } else {
        matches = pattern[i] == wanted[i];
      }
    }
    if (matches) return found;
  }
  return std::nullopt;
}

}  // namespace apps::orbalen::shell
