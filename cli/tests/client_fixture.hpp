// A scratch runtime folder for the client tests: the endpoint resolves
// under it, and the fake core serves there.
#pragma once

#include <gtest/gtest.h>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "cli/ipc/client_context.hpp"
#include "cli/ipc/transport.hpp"

namespace cli::testing {

class ClientFixture : public ::testing::Test {
 protected:
  base::testing::TempDir dir_{"orbalen-cli"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", nullptr};
  base::testing::ScopedEnv no_wake_{"ORBALEN_MCP_NO_WAKE", nullptr};
  base::testing::ScopedEnv wait_{"ORBALEN_REMOTE_WAIT_SECS", nullptr};
  base::testing::TestClock clock_;
  cli::ipc::ClientContext context_{cli::ipc::Lang::en, clock_};
};

}  // namespace cli::testing
