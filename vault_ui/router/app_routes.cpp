/*
 * Defines where the main window can navigate: the list of routes, the redirects that apply while a
 * vault is locked or not set up, the builders for item paths, and the look of a stand-alone page
 * during its fade. Nothing here changes after start: the table is built once, and the redirects
 * depend only on the path and flags passed in. Paths written out in the redirects and in AppRoutes
 * must keep matching the patterns in the table.
 */
#include "vault_ui/router/app_routes.hpp"

#include <algorithm>
#include <array>

namespace vault_ui::router {

namespace {

using app_core::models::ItemKind;

RouteSpec fade(std::string name, std::string pattern) { return {std::move(name), std::move(pattern), RoutePage::Fade}; }
RouteSpec shell(std::string name, std::string pattern) {
  return {std::move(name), std::move(pattern), RoutePage::Plain, true};
}

// A cubic Bézier easing from (0,0) to (1,1) with the control points given.
double cubic_bezier(double x1, double y1, double x2, double y2, double t) noexcept {
  // One coordinate of the curve at parameter m, with end points 0 and 1, so the term for the start
  // point drops out.
  auto at = [](double a, double b, double m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
  };
  double low = 0.0, high = 1.0;
  // Finds the parameter whose x equals t. Each round halves the interval, and after 60 its width
  // is 2^-60, finer than a double resolves near 1.
  for (int i = 0; i < 60; ++i) {  // bisection on x: monotone for these curves
    const double mid = (low + high) / 2;
    if (at(x1, x2, mid) < t) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return at(y1, y2, (low + high) / 2);
}

}  // namespace

const std::vector<RouteSpec>& app_route_table() {
  // Order matters where patterns overlap: "/item/new/edit" fits both "/item/new/:kind" and
  // "/item/:id/edit", and the earlier one takes it. The static table is created on the first call,
  // and the returned reference stays valid from then on.
  static const std::vector<RouteSpec> table{
      fade("intro", "/intro"),
      fade("welcome", "/welcome"),
      fade("create", "/welcome/create"),
      fade("kit", "/welcome/kit"),
      fade("biometric", "/welcome/biometric"),
      fade("autofill", "/welcome/autofill"),
      fade("welcome-macos-setup", "/welcome/macos-setup"),
      fade("bootstrap", "/welcome/bootstrap"),
      fade("unlock", "/unlock"),
      fade("restore", "/restore"),
      shell("home", "/"),
      shell("item-new", "/item/new/:kind"),
      shell("item", "/item/:id"),
      shell("item-edit", "/item/:id/edit"),
      shell("generator", "/generator"),
      shell("watchtower", "/watchtower"),
      shell("settings", "/settings"),
      shell("trash", "/settings/trash"),
      shell("archived", "/settings/archived"),
      shell("feedback", "/settings/feedback"),
      shell("ai-readable", "/settings/ai-readable"),
      shell("ai-access-log", "/settings/ai-readable/log"),
      shell("ai-remote-log", "/settings/ai-readable/remote"),
      shell("sync", "/settings/sync"),
      shell("mcp", "/settings/mcp"),
      shell("browser-extensions", "/settings/browser-extensions"),
      shell("import-export", "/settings/import-export"),
      shell("batch-change-kind", "/settings/batch-change-kind"),
      shell("settings-macos-setup", "/settings/macos-setup"),
      shell("shared-vaults", "/settings/shared-vaults"),
      shell("shared-vault-members", "/settings/shared-vaults/:id"),
  };
  return table;
}

// Compares plain text prefixes, so "/welcome/kit" counts through "/welcome". A new route whose
// path begins with one of these texts becomes reachable while locked.
bool is_auth_path(std::string_view path) noexcept {
  constexpr std::array<std::string_view, 4> prefixes{"/intro", "/welcome", "/unlock", "/restore"};
  return std::any_of(prefixes.begin(), prefixes.end(), [path](std::string_view p) { return path.starts_with(p); });
}

// The first rule that applies wins, and its result can itself be redirected. With no flags set,
// "/settings" gives "/unlock", and "/unlock" in turn gives "/welcome".
std::optional<std::string> resolve_redirect(std::string_view t, const RedirectFlags& f) {
  if (t.starts_with("/intro") && (f.has_vault || f.has_account || f.intro_seen))
    return f.has_vault ? "/unlock" : f.has_account ? "/restore" : "/welcome";
  // Applies while locked only, so "/welcome/kit" stays open once the vault exists and is unlocked.
  if (f.has_vault && t.starts_with("/welcome") && !f.unlocked) return "/unlock";
  // An exact match on purpose of the rule's reach: with an account but no vault, "/welcome/create"
  // is still allowed.
  if (f.has_account && !f.has_vault && t == "/welcome") return "/restore";
  if (t.starts_with("/restore") && (!f.has_account || f.has_vault)) return f.has_vault ? "/unlock" : "/welcome";
  if (t.starts_with("/unlock") && !f.has_vault && !f.has_account) return "/welcome";
  if (!f.unlocked && !is_auth_path(t)) return "/unlock";
  if (t.starts_with("/unlock") && f.unlocked && f.has_vault) return "/";
  return std::nullopt;
}

// Uses the same precedence as the "/intro" rule: vault, account, intro seen. While locked,
// resolve_redirect leaves each of these results unchanged.
std::string initial_location(const RedirectFlags& f) {
  if (f.has_vault) return "/unlock";
  if (f.has_account) return "/restore";
  if (f.intro_seen) return "/welcome";
  return "/intro";
}

std::string item_kind_route_name(ItemKind kind) { return std::string(app_core::models::item_kind_camel_name(kind)); }

// The cast relies on ItemKind's values following the order of the base name table. Index 0 is a
// valid hit, since the test is on the optional and not on the number.
ItemKind new_item_kind_of(std::string_view segment) noexcept {
  const auto index = base::item_kinds::index_of_camel_name(segment);
  return index ? static_cast<ItemKind>(*index) : ItemKind::Login;
}

// The id is inserted unescaped and must be a single segment: "a/b" would give "/item/a/b", which
// no route matches.
std::string AppRoutes::item_path(std::string_view id) { return "/item/" + std::string(id); }
std::string AppRoutes::edit_item_path(std::string_view id) { return "/item/" + std::string(id) + "/edit"; }
std::string AppRoutes::shared_vault_members_path(std::string_view id) {
  return "/settings/shared-vaults/" + std::string(id);
}
std::string AppRoutes::new_item_path(ItemKind kind) { return "/item/new/" + item_kind_route_name(kind); }

// Going forward, t = 0 gives opacity 0 and offset 0.012, and t = 1 ends at about 1 and 0. In
// reverse, t = 0.5 gives an opacity of about 0.315 and an offset of 0.012 * 0.685, about 0.008.
FadeFrame fade_frame(double t, bool forward) noexcept {
  t = std::clamp(t, 0.0, 1.0);
  // Ease-out-cubic forward; ease-in when the page leaves.
  const double curved = forward ? cubic_bezier(0.215, 0.61, 0.355, 1.0, t) : cubic_bezier(0.42, 0.0, 1.0, 1.0, t);
  return {curved, fade_slide_fraction * (1.0 - curved)};
}

}  // namespace vault_ui::router
