// The two ways a test stops a write at a chosen file operation, as the
// values of a parameterized suite: the operation fails, or the process is
// killed right before it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/io_fault.hpp"

namespace base::testing {

inline auto every_stop() { return ::testing::Values(ScopedIoFault::Action::fail, ScopedIoFault::Action::kill); }

inline std::string stop_name(const ::testing::TestParamInfo<ScopedIoFault::Action>& stop) {
  return stop.param == ScopedIoFault::Action::kill ? "Kill" : "Fail";
}

}  // namespace base::testing
