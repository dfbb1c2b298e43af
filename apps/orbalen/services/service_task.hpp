// Turns a bridge call into a service task: the value mapped, a failure
// passed on as its text form (for a core error "FfiError.…").
#pragma once

#include <type_traits>
#include <utility>

#include "app_core/services/vault_service.hpp"
#include "apps/orbalen/bridge/future.hpp"

namespace apps::orbalen::services {

// A failed call as a service error: its text form, and for a core error the
// sync problem or the disk failure its variant stands for.
inline app_core::services::ServiceError service_error_of(const bridge::CallError& error) {
  app_core::services::ServiceError service{error.message()};
  if (const auto* ffi = error.ffi_error()) {
    if (ffi->is<bridge::FfiError_SyncStoreUnreadable>())
      service.sync_problem = app_core::services::SyncProblem::StoreManifestUnreadable;
    else if (ffi->is<bridge::FfiError_ClockSkewed>())
      service.sync_problem = app_core::services::SyncProblem::ClockSkewed;
    else if (const auto* removed = ffi->get_if<bridge::FfiError_SharedVaultRemoved>()) {
      service.sync_problem = app_core::services::SyncProblem::SharedVaultRemoved;
      service.unsynced_titles = removed->field0;
    } else if (const auto* disk = ffi->get_if<bridge::FfiError_DiskFailed>()) {
      service.disk_failed = disk->field0;
    }
  }
  return service;
}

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
