// Waits on the event loop for a service task's result, or gives a
// "no result in time" error after five seconds.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "app_core/services/vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

namespace apps::orbalen::testing {

template <class T>
typename app_core::services::Task<T>::Result settled(app_core::services::Task<T> task) {
  using Result = typename app_core::services::Task<T>::Result;
  auto slot = std::make_shared<std::optional<Result>>();
  task.then(nullptr, [slot](Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(5));
  if (!slot->has_value()) return std::unexpected(app_core::services::ServiceError{"no result in time"});
  return std::move(**slot);
}

}  // namespace apps::orbalen::testing
