// The fixed answers of the services this desktop has nothing behind: the
// system autofill is never enabled and no browser is detected, however
// often they are asked.
#include "app_core/services/platform_stubs.hpp"

#include <gtest/gtest.h>

#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"

namespace platform_stubs_test {

namespace services = app_core::services;

TEST(PlatformStubs, AutofillIsNeverEnabledAndNoBrowserIsFound) {
  app_core::testing::ensure_application();
  app_core::state::Scope scope;
  for (int asked = 0; asked < 2; ++asked) {
    const auto state = scope.read(services::auto_fill_state_provider);
    ASSERT_NE(state.data(), nullptr);
    EXPECT_FALSE(state.data()->enabled);
    scope.invalidate(services::auto_fill_state_provider);
  }
  auto service = scope.read(services::auto_fill_service_provider);
  ASSERT_TRUE(service);
  const auto enabling = (*service)->enable();
  const auto* enabled = enabling.peek();
  ASSERT_NE(enabled, nullptr);
  ASSERT_TRUE(enabled->has_value());
  EXPECT_FALSE(**enabled);
  (*service)->clear();
  EXPECT_EQ(*scope.read(services::auto_fill_state_provider).data(), services::AutoFillState{});

  const auto browsers = scope.read(services::browser_statuses_provider);
  ASSERT_NE(browsers.data(), nullptr);
  EXPECT_TRUE(browsers.data()->empty());
}

}  // namespace platform_stubs_test
