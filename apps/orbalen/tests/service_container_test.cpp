/*
 * Checks that two containers built from one set of process-wide services hand out the same
 * instances, while each keeps its own bridge and options. Services are read through a container's
 * scope by provider, and the results are compared as shared pointers, so an equal copy would not
 * pass. A bare scope then shows what a provider yields when no host has bound it.
 */
#include "apps/orbalen/shell/service_container.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"

namespace apps::orbalen::shell {
namespace service_container_test {

namespace services = app_core::services;

struct Relay final : services::NoopRemoteApprovalService {};

// Both calls finish at once: a write is dropped and a read finds nothing, so the system clipboard
// is not touched.
struct NoClipboard final : services::ClipboardAdapter {
  services::Task<void> set_text(const base::SecretString&, bool, std::optional<std::int64_t>) override {
    return services::Task<void>::ready({});
  }
  services::Task<std::optional<base::SecretString>> get_text() override {
    return services::Task<std::optional<base::SecretString>>::ready(std::nullopt);
  }
};

// The folder, clock and timers are static because the services built on them leave this function
// in the returned value. The clock is declared before the timers that are constructed from it.
services::ProcessServices process_services() {
  static base::testing::TempDir folder("orbalen-containers");
  static base::testing::TestClock clock;
  static app_core::time::testing::VirtualTimers timers(clock);
  // Preferences and usage stats share this one store, and so one file.
  auto store = services::PreferencesStore::open(folder / "preferences.json");
  return {std::make_shared<services::PreferencesService>(store),
          std::make_shared<services::UsageStatsService>(store, clock),
          std::make_shared<services::ClipboardSecurityService>(std::make_unique<NoClipboard>(), timers),
          std::make_shared<Relay>()};
}

TEST(ServiceContainers, BothEnginesHoldTheSameProcessWideServices) {
  const auto process = process_services();
  auto main_api = std::make_shared<bridge::FakeZelviBridgeApi>();
  auto panel_api = std::make_shared<bridge::FakeZelviBridgeApi>();
  auto main = make_main_window_container(process, main_api, false, true);
  auto panel = make_quick_access_container(process, panel_api);

  for (auto* container : {main.get(), panel.get()}) {
    auto& scope = container->scope();
    EXPECT_EQ(scope.read(services::preferences_service_provider).value(), process.preferences);
    EXPECT_EQ(scope.read(services::usage_stats_service_provider).value(), process.usage_stats);
    EXPECT_EQ(scope.read(services::clipboard_security_service_provider).value(), process.clipboard);
    EXPECT_EQ(scope.read(services::remote_approval_service_provider).value(), process.approval_relay);
  }
  // Each engine keeps its own bridge and list scope.
  EXPECT_EQ(main->scope().read(bridge_api_provider).value(), main_api);
  EXPECT_EQ(panel->scope().read(bridge_api_provider).value(), panel_api);
  // The quick access container reports both options as true without being passed a flag for
  // either, while the main window's are false with the arguments given above.
  EXPECT_FALSE(main->options().all_vaults_scope);
  EXPECT_TRUE(panel->options().all_vaults_scope);
  EXPECT_TRUE(panel->options().has_vault);
  EXPECT_FALSE(main->options().has_vault);
}

TEST(ServiceContainers, AScopeWithoutTheHostsBindingsSaysWhatIsMissing) {
  app_core::state::Scope bare;
  EXPECT_EQ(bare.read(services::preferences_service_provider).error().message,
            "preferencesServiceProvider must be overridden by host app");
  EXPECT_EQ(bare.read(bridge_api_provider).error().message, "bridgeApiProvider must be overridden by host app");
  // Unlike the two providers above, this one reads successfully without a binding, so a host that
  // forgets it gets no error.
  EXPECT_NE(bare.read(services::remote_approval_service_provider).value(), nullptr);  // the no-op default
}

}  // namespace service_container_test
}  // namespace apps::orbalen::shell
