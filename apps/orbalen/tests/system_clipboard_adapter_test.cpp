// The application states the auto-lock service hears of.
#include "apps/orbalen/services/system_clipboard_adapter.hpp"

#include <gtest/gtest.h>

namespace apps::orbalen::services {
namespace system_clipboard_adapter_test {

using app_core::services::LifecycleState;

// Passes each of Qt's four application states to lifecycle_state_of and compares the answer. No
// application object or event loop is involved, so a failure lies in the mapping itself, not in
// how state changes are delivered.
TEST(QtLifecycle, ApplicationStatesMapToLifecycleStatesWithSuspendedAsPaused) {
  EXPECT_EQ(lifecycle_state_of(Qt::ApplicationActive), LifecycleState::Resumed);
  EXPECT_EQ(lifecycle_state_of(Qt::ApplicationInactive), LifecycleState::Inactive);
  EXPECT_EQ(lifecycle_state_of(Qt::ApplicationHidden), LifecycleState::Hidden);
  EXPECT_EQ(lifecycle_state_of(Qt::ApplicationSuspended), LifecycleState::Paused);
}

}  // namespace system_clipboard_adapter_test
}  // namespace apps::orbalen::services
