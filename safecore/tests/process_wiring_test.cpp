// The socket as the running program wires it: every collaborator present and
// of the kind the process serves with, never a stand-in or a no-op.
#include <gtest/gtest.h>

#include "safecore/ai_inbox/service.hpp"
#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/native_socket/remote_approvals.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"

namespace process_wiring_test {

namespace native = safecore::native_socket;

TEST(ProcessWiring, TheSocketServesWithTheProcesssOwnParts) {
  native::PipeState& pipe = native::pipe_state();
  safecore::session::CoreState& core = safecore::session::core_state();
  EXPECT_NE(dynamic_cast<native::BrowserOperations*>(&pipe.operations()), nullptr);
  const native::DispatchServices services = pipe.services();
  EXPECT_EQ(&services.operations, &pipe.operations());
  EXPECT_EQ(&services.inbox, static_cast<safecore::socket_requests::AiInbox*>(&pipe.inbox));
  EXPECT_EQ(&services.gate, &core.gate());
  EXPECT_EQ(&services.fills, &pipe.fills);
  EXPECT_EQ(&services.active_tab, &pipe.active_tab);
  EXPECT_EQ(&services.popup, &pipe.popup);
  EXPECT_EQ(&services.clock, &pipe.clock());
  ASSERT_TRUE(services.admit_browser);

  auto unlocked = services.is_unlocked();
  ASSERT_TRUE(unlocked);
  EXPECT_FALSE(*unlocked) << "the process's own state, which nothing here unlocked";

  // The process's relay opens its requests in the relay registry the phone polls.
  ASSERT_NE(dynamic_cast<native::RegistryRelay*>(&services.relay), nullptr);
  safecore::socket_requests::RelayRequest request;
  request.kind = "get";
  request.selector = "wiring";
  request.client = "AI";
  auto opened = services.relay.lookup_answer(request);
  ASSERT_TRUE(opened) << opened.error();
  auto pending = safecore::relay::registry().is_pending(opened->id);
  ASSERT_TRUE(pending);
  EXPECT_TRUE(*pending);

  // The system's URL handler, which refuses anything but web and our own links.
  auto refused = services.open_url("file:///etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "refused: only http, https and orbalen links are opened");
}

}  // namespace process_wiring_test
