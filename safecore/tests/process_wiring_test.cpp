// The socket as the running program wires it: every collaborator present and
// of the kind the process serves with, never a stand-in or a no-op.
#include <gtest/gtest.h>

#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/native_socket/remote_approvals.hpp"

namespace process_wiring_test {

namespace native = safecore::native_socket;

TEST(ProcessWiring, TheSocketServesWithTheProcesssOwnParts) {
  native::PipeState& pipe = native::pipe_state();
  EXPECT_NE(dynamic_cast<native::BrowserOperations*>(&pipe.operations()), nullptr);
  const native::DispatchServices services = pipe.services();
  EXPECT_EQ(&services.operations, &pipe.operations());
  EXPECT_EQ(services.inbox, &pipe.inbox);
  EXPECT_NE(dynamic_cast<native::RegistryRelay*>(services.relay), nullptr);
  EXPECT_EQ(&services.fills, &pipe.fills);
  EXPECT_EQ(&services.popup, &pipe.popup);
  EXPECT_TRUE(services.is_unlocked);
  EXPECT_TRUE(services.open_url);
  EXPECT_TRUE(services.admit_browser);
}

}  // namespace process_wiring_test
