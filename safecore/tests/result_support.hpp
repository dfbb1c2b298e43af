// The error of a result a test expects to have failed. A success, or an
// abort in place of an error, fails the test at the call.
#pragma once

#include <expected>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "safecore/core_result.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::test {

template <class T>
FfiError error_of(const CoreResult<T>& result) {
  if (result) {
    ADD_FAILURE() << "expected a failure";
    throw std::runtime_error("expected a failure");
  }
  if (result.error().is_aborted()) throw std::runtime_error("aborted: " + result.error().describe());
  return *result.error().ffi_error();
}

template <class T>
FfiError error_of(const std::expected<T, FfiError>& result) {
  if (result) {
    ADD_FAILURE() << "expected a failure";
    throw std::runtime_error("expected a failure");
  }
  return result.error();
}

}  // namespace safecore::test
