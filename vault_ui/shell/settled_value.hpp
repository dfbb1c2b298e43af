// Waiting for an asynchronous provider: its value once it is not loading.
#pragma once

#include <memory>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"

namespace vault_ui::shell {

// At once when the provider holds data or an error, else when one arrives.
template <class T>
app_core::services::Task<T> settled_value(
    app_core::state::Scope& scope, const app_core::state::AsyncProvider<T, app_core::services::ServiceError>& p) {
  using Value = app_core::state::AsyncValue<T, app_core::services::ServiceError>;
  using Out = app_core::services::Task<T>;
  const Value now = scope.read(p);
  if (now.data()) return Out::ready(*now.data());
  if (now.error()) return Out::failed(*now.error());
  app_core::async::Promise<T, app_core::services::ServiceError> promise;
  auto listening = std::make_shared<app_core::state::Subscription>();
  *listening = scope.listen(p, [promise, listening](const Value&, const Value& next) mutable {
    if (next.is_loading()) return;
    if (next.data()) {
      promise.complete(*next.data());
    } else {
      promise.complete(std::unexpected(*next.error()));
    }
    listening->cancel();
  });
  return promise.future();
}

}  // namespace vault_ui::shell
