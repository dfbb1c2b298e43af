// The router: a table of routes (path patterns such as "/item/:id/edit")
// and redirect rules tried in order on every navigation. The first rule
// that answers a path moves there, and the rules run again on the new path
// (at most redirect_limit times); then the path is matched against the
// table.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace apps::orbalen::shell {

struct Route {
  std::string name;
  std::string pattern;  // segments; ":name" takes any one segment
};

// A path to move to instead of `path`, or none to keep it.
using RedirectRule = std::function<std::optional<std::string>(std::string_view path)>;

struct RouteMatch {
  std::string name;
  std::string path;  // after the redirects
  std::map<std::string, std::string> parameters;
  friend bool operator==(const RouteMatch&, const RouteMatch&) = default;
};

struct RouteError {
  std::string message;
  friend bool operator==(const RouteError&, const RouteError&) = default;
};

class Router {
 public:
  static constexpr std::size_t redirect_limit = 5;

  Router(std::vector<Route> routes, std::vector<RedirectRule> redirects);

  // Where a navigation to `path` lands: redirected, then matched.
  std::expected<RouteMatch, RouteError> resolve(std::string_view path) const;
  // Resolves and, when that succeeds, makes it the current location.
  std::expected<RouteMatch, RouteError> go(std::string_view path);
  // Runs the redirects again on the current location (after a state change
  // that a rule reads, such as a lock).
  std::expected<RouteMatch, RouteError> refresh();

  const std::optional<RouteMatch>& current() const noexcept { return current_; }

 private:
  std::expected<std::string, RouteError> redirected(std::string_view path) const;
  std::optional<RouteMatch> match(const std::string& path) const;

  std::vector<Route> routes_;
  std::vector<RedirectRule> redirects_;
  std::optional<RouteMatch> current_;
};

}  // namespace apps::orbalen::shell
