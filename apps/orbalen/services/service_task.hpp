// Turns a bridge call into a service task: the value mapped, a failure
// passed on as a typed service error.
#pragma once

#include <type_traits>
#include <utility>

#include "app_core/services/vault_service.hpp"
#include "apps/orbalen/bridge/future.hpp"

namespace apps::orbalen::services {

// A failed call as a service error: for a core error its variant as the
// kind, its text field as the detail and what that detail names as the cause.
app_core::services::ServiceError service_error_of(const bridge::CallError& error);

// Hands the result of a future of any error type to `handle`, whose answer
// (a std::expected<U, ServiceError> or a Task<U>) completes the returned task.
template <class U, class T, class E, class Handle>
app_core::services::Task<U> across(app_core::async::Future<T, E> future, Handle handle) {
  using Out = app_core::services::Task<U>;
  app_core::async::Promise<U, app_core::services::ServiceError> promise;
  future.then(nullptr, [promise, handle = std::move(handle)](typename app_core::async::Future<T, E>::Result r) mutable {
    auto answer = handle(std::move(r));
    if constexpr (std::is_same_v<decltype(answer), Out>) {
      answer.then(nullptr, [promise](typename Out::Result inner) mutable { promise.complete(std::move(inner)); });
    } else {
      promise.complete(std::move(answer));
    }
  });
  return promise.future();
}

template <class U, class T, class Map>
app_core::services::Task<U> mapped(bridge::Future<T> call, Map map) {
  return across<U>(std::move(call),
                   [map = std::move(map)](typename bridge::Future<T>::Result result) mutable
                   -> std::expected<U, app_core::services::ServiceError> {
                     if (!result) return std::unexpected(service_error_of(result.error()));
                     if constexpr (std::is_void_v<T>) {
                       map();
                       return {};
                     } else if constexpr (std::is_void_v<U>) {
                       map(std::move(*result));
                       return {};
                     } else {
                       return map(std::move(*result));
                     }
                   });
}

template <class T>
app_core::services::Task<T> passed(bridge::Future<T> call) {
  if constexpr (std::is_void_v<T>) {
    return mapped<void>(std::move(call), [] {});
  } else {
    return mapped<T>(std::move(call), [](T value) { return value; });
  }
}

}  // namespace apps::orbalen::services
