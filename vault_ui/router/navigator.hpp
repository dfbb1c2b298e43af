// How screens move between pages: replace the stack with a location
// ("go"), put a page over the current one ("push"), or go back ("pop").
// The main window's router implements it; screens reach it through
// navigator_provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_core/state/providers.hpp"

namespace vault_ui::router {

class Navigator {
 public:
  virtual ~Navigator() = default;
  virtual void go(std::string_view location) = 0;
  // As go, with a value for the page (a navigator without extras drops it).
  virtual void go_with_extra(std::string_view location, std::string extra) {
    (void)extra;
    go(location);
  }
  // `extra` travels with the page (the feedback page's diagnostics, the join
  // page's chosen provider).
  virtual void push(std::string_view location, std::optional<std::string> extra = std::nullopt) = 0;
  virtual bool can_pop() const = 0;
  virtual void pop() = 0;
  // The location of the page on top, none before the first navigation.
  virtual std::optional<std::string> top_location() const = 0;
};

extern const app_core::state::ServiceProvider<Navigator> navigator_provider;

struct PushOnce {
  // Pushes `location` unless the page on top already has exactly it, so
  // repeated clicks never stack the same page twice.
  static void push_if_not_on_top(Navigator& navigator, std::string_view location) {
    if (navigator.top_location() == location) return;
    navigator.push(location);
  }
};

}  // namespace vault_ui::router
