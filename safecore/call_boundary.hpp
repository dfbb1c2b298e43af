// Where a core operation's outcome leaves the core for the UI. An aborted
// call is an internal fault there: its text goes to standard error and the
// process ends, as every fault the bridge meets does; no reply is posted.
#pragma once

#include <expected>
#include <utility>

#include "safecore/core_result.hpp"
#include "safecore/fatal.hpp"

namespace safecore {

// The value or the FfiError of a fallible API function.
template <class T>
std::expected<T, FfiError> ffi_result(CoreResult<T> outcome) {
  if (outcome) {
    if constexpr (std::is_void_v<T>)
      return {};
    else
      return std::move(*outcome);
  }
  if (outcome.error().is_aborted()) fatal_error(outcome.error().aborted()->message);
  return std::unexpected(*outcome.error().ffi_error());
}

// The value of an API function that cannot fail otherwise.
template <class T>
T ffi_value(std::expected<T, Aborted> outcome) {
  if (!outcome) fatal_error(outcome.error().message);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

}  // namespace safecore
