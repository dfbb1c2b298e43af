// What the UI-side bridge tests share: the test core loaded once as the
// desktop host loads the core (never unloaded), its test-only hooks, and
// waiting on the event loop for a call's reply.
#pragma once

#include <dlfcn.h>

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

namespace test_core_client {

using apps::orbalen::bridge::testing::ensure_application;

inline void* test_core() {
  static void* const handle = dlopen(VAULT_TEST_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <class Fn>
Fn hook(const char* name) {
  return reinterpret_cast<Fn>(dlsym(test_core(), name));
}

// Waits on the event loop for the future's result.
template <class T>
typename apps::orbalen::bridge::Future<T>::Result await(apps::orbalen::bridge::Future<T> future) {
  using apps::orbalen::bridge::CallError;
  using apps::orbalen::bridge::CallErrorKind;
  using Result = typename apps::orbalen::bridge::Future<T>::Result;
  auto result = std::make_shared<std::optional<Result>>();
  future.then(nullptr, [result](Result value) { result->emplace(std::move(value)); });
  if (!QTest::qWaitFor([&] { return result->has_value(); }, 20000)) {
    return std::unexpected(CallError::make(CallErrorKind::State, "test: no reply in time"));
  }
  return std::move(**result);
}

// The textual form of the call's FfiError, or why there was none.
template <class T>
std::string error_text(apps::orbalen::bridge::Future<T> future) {
  auto result = await(std::move(future));
  if (result) return "no error";
  if (result.error().kind() != apps::orbalen::bridge::CallErrorKind::Ffi) {
    return "not an FfiError: " + result.error().message();
  }
  return result.error().ffi_error()->to_string();
}

}  // namespace test_core_client
