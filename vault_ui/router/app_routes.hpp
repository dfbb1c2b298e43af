// The main window's route table and its redirect rules: which page shows
// for a path, which pages stand alone (onboarding and unlock, with the fade
// transition) and which sit in the main shell, and where a navigation goes
// instead while the lock and start-up states forbid its target.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"

namespace vault_ui::router {

enum class RoutePage { Fade, Plain };

struct RouteSpec {
  std::string name;     // the page's name (the fade pages' names are the route names)
  std::string pattern;  // the full path; ":name" takes any one segment
  RoutePage page = RoutePage::Plain;
  bool in_shell = false;  // shown inside the main shell
  friend bool operator==(const RouteSpec&, const RouteSpec&) = default;
};

// Every route in matching order: the first that matches the whole path wins.
const std::vector<RouteSpec>& app_route_table();

struct RedirectFlags {
  bool unlocked = false;
  bool has_vault = false;
  bool has_account = false;
  bool intro_seen = false;
  friend bool operator==(const RedirectFlags&, const RedirectFlags&) = default;
};

// Where a navigation to `target` (a path without query or fragment) goes
// instead, or none.
std::optional<std::string> resolve_redirect(std::string_view target, const RedirectFlags& flags);

// Chosen once when the router is made.
std::string initial_location(const RedirectFlags& flags);

// An onboarding or unlock path (one that stays reachable while locked).
bool is_auth_path(std::string_view path) noexcept;

// The kind's name as routes spell it ("secureNote").
std::string item_kind_route_name(app_core::models::ItemKind kind);
// The kind a "/item/new/<kind>" segment names; any other text is a login.
app_core::models::ItemKind new_item_kind_of(std::string_view segment) noexcept;

struct AppRoutes {
  static std::string item_path(std::string_view id);
  static std::string edit_item_path(std::string_view id);
  static std::string shared_vault_members_path(std::string_view id);
  static std::string new_item_path(app_core::models::ItemKind kind);
};

// The fade of the stand-alone pages: the opacity follows the curved value
// from 0 to 1 while the page slides up from 0.012 of its height below.
inline constexpr std::chrono::milliseconds fade_forward_duration{220};
inline constexpr std::chrono::milliseconds fade_reverse_duration{160};
inline constexpr double fade_slide_fraction = 0.012;

struct FadeFrame {
  double opacity = 1.0;
  double offset_fraction = 0.0;  // of the page's height, downwards
};
// The frame at `t` (0..1 of the run's duration): ease-out-cubic forward,
// ease-in in reverse (t runs from 1 back to 0 there).
FadeFrame fade_frame(double t, bool forward) noexcept;

}  // namespace vault_ui::router
