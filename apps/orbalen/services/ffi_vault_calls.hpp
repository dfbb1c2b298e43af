// What the item store's files share about its calls over the bridge: how
// a call's error reads and is logged, and a call's answer as a task.
#pragma once

#include <expected>
#include <string_view>
#include <type_traits>

#include <QObject>

#include "app_core/services/service_error.hpp"
#include "app_core/services/vault_service.hpp"
#include "apps/orbalen/bridge/call_error.hpp"
#include "apps/orbalen/bridge/future.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/log.hpp"

namespace apps::orbalen::services::ffi_vault_calls {

template <class T>
using TaskPromise = app_core::async::Promise<T, app_core::services::ServiceError>;

inline app_core::services::ServiceError service_error(const bridge::CallError& error) {
  return service_error_of(error);
}

inline bool is_ffi(const bridge::CallError& error) noexcept { return error.kind() == bridge::CallErrorKind::Ffi; }

template <class Variant>
bool is_variant(const bridge::CallError& error) noexcept {
  return error.ffi_error() != nullptr && error.ffi_error()->is<Variant>();
}

inline bool is_not_unlocked(const bridge::CallError& error) noexcept {
  return is_variant<bridge::FfiError_NotUnlocked>(error);
}

// How a batch run ends when a lock came after its start: as the core would
// have answered its next call.
inline bridge::CallError locked_since_start() {
  return bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_NotUnlocked{}));
}

// Logged unless the error only says the vault is locked.
inline void log_read_failure(std::string_view what, const bridge::CallError& error) {
  if (!is_not_unlocked(error)) base::log_failure(what, error.message());
}

template <class T>
bridge::Future<void> without_value(bridge::Future<T> future) {
  return future.then(nullptr, [](typename bridge::Future<T>::Result result) -> std::expected<void, bridge::CallError> {
    if (!result) return std::unexpected(result.error());
    return {};
  });
}

// The core's answer as a task: `convert` maps the value, every error goes
// to the caller as its message.
template <class T, class Convert>
auto pass_through(QObject* guard, bridge::Future<T> future, Convert convert) {
  using Out = std::invoke_result_t<Convert&, T&>;
  TaskPromise<Out> done;
  future.then(guard, [done, convert](typename bridge::Future<T>::Result result) mutable {
    if (!result) return done.complete(std::unexpected(service_error(result.error())));
    done.complete(convert(*result));
  });
  return done.future();
}

inline app_core::services::Task<void> pass_through_void(QObject* guard, bridge::Future<void> future) {
  TaskPromise<void> done;
  future.then(guard, [done](bridge::Future<void>::Result result) mutable {
    if (!result) return done.complete(std::unexpected(service_error(result.error())));
    done.complete({});
  });
  return done.future();
}

}  // namespace apps::orbalen::services::ffi_vault_calls
