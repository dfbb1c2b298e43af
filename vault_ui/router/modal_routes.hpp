// How many modal routes (dialogs, sheets, pop-ups) are open in a window:
// one integer cell of the state store, raised while a hold lives. Screens
// that must wait for a free moment (the feature tour) listen to it.
#pragma once

#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"

namespace vault_ui::router {

extern const app_core::state::StateProvider<int> open_modal_routes_provider;

// Counts one modal route for as long as it lives.
class ModalRouteHold {
 public:
  explicit ModalRouteHold(app_core::state::Scope* scope) : scope_(scope) {
    if (scope_) scope_->update(open_modal_routes_provider, [](int open) { return open + 1; });
  }
  ~ModalRouteHold() { release(); }
  ModalRouteHold(const ModalRouteHold&) = delete;
  ModalRouteHold& operator=(const ModalRouteHold&) = delete;

  void release() {
    if (!scope_) return;
    scope_->update(open_modal_routes_provider, [](int open) { return open > 0 ? open - 1 : 0; });
    scope_ = nullptr;
  }

 private:
  app_core::state::Scope* scope_;
};

}  // namespace vault_ui::router
