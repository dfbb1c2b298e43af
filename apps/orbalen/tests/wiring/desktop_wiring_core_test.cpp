// The desktop program's main engine as the program wires it: the real
// libsafecore.so, the entry the desktop host calls, and then every service
// of the engine's scope checked to be the real object behind it, never a
// test double or a no-op, except where this platform or this build has
// nothing behind a service (each such case named below).
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QMainWindow>

#include <filesystem>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/auto_sync.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/platform_stubs.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/main/auto_lock_coordinator.hpp"
#include "apps/orbalen/main/main_engine.hpp"
#include "apps/orbalen/main/main_entry.hpp"
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_auth_service.hpp"
#include "apps/orbalen/services/ffi_autofill_bridge_service.hpp"
#include "apps/orbalen/services/ffi_biometric_service.hpp"
#include "apps/orbalen/services/ffi_shared_vault_service.hpp"
#include "apps/orbalen/services/ffi_sync_service.hpp"
#include "apps/orbalen/services/ffi_vault_info_service.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/ffi_watchtower_service.hpp"
#include "apps/orbalen/services/relay_service.hpp"
#include "apps/orbalen/shell/app_router.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/update/update_runner.hpp"

namespace apps::orbalen {
namespace desktop_wiring_core_test {

namespace core = app_core::services;
namespace state = app_core::state;

// The type of the object a provider gives, or "absent".
template <class T>
std::string bound_type(state::Scope& scope, const state::ServiceProvider<T>& provider) {
  auto value = scope.read(provider);
  if (!value || !*value) return "absent";
  return typeid(**value).name();
}

template <class Expected>
std::string type_of() {
  return typeid(Expected).name();
}

RootView* root_view_under(QWidget& top) {
  for (auto* widget : top.findChildren<QWidget*>())
    if (auto* root = dynamic_cast<RootView*>(widget)) return root;
  return nullptr;
}

class DesktopWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_widget_application();
    // The entry binds the core by its name, as the program does; loaded
    // here first, that name is the real core of the build.
    core_ = ::dlopen(SAFECORE_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(core_, nullptr) << ::dlerror();
  }

  base::testing::TempDir folder_{"orbalen-desktop-wiring"};
  base::testing::ScopedEnv data_dir_{"ORBALEN_DATA_DIR", (folder_ / "data").c_str()};
  base::testing::ScopedEnv runtime_dir_{"XDG_RUNTIME_DIR", folder_.path().c_str()};
  base::testing::ScopedEnv config_dir_{"XDG_CONFIG_HOME", (folder_ / "config").c_str()};
  base::testing::ScopedEnv state_dir_{"XDG_STATE_HOME", (folder_ / "state").c_str()};
  base::testing::ScopedEnv user_data_dir_{"XDG_DATA_HOME", (folder_ / "share").c_str()};
  base::testing::ScopedEnv cache_dir_{"XDG_CACHE_HOME", (folder_ / "cache").c_str()};
  void* core_ = nullptr;
};

TEST_F(DesktopWiring, TheMainEngineBindsEveryServiceToTheRealObjectBehindIt) {
  platform::desktop::ChannelHub hub;
  QMainWindow window;
  QWidget* top = apps::orbalen::main(hub, {}, window);
  ASSERT_NE(top, nullptr);
  window.setCentralWidget(top);
  RootView* root = root_view_under(*top);
  ASSERT_NE(root, nullptr);
  state::Scope& scope = root->scope();

  // The engine's way into the core is the bridge over the loaded core.
  EXPECT_EQ(bound_type(scope, shell::bridge_api_provider), type_of<bridge::ZelviBridgeApiImpl>());
  EXPECT_EQ(::dlopen(bridge::core_library_name, RTLD_NOW | RTLD_NOLOAD), core_);

  const std::string services[][2] = {
      {bound_type(scope, core::preferences_service_provider), type_of<core::PreferencesService>()},
      {bound_type(scope, core::usage_stats_service_provider), type_of<core::UsageStatsService>()},
      {bound_type(scope, core::clipboard_security_service_provider), type_of<core::ClipboardSecurityService>()},
      {bound_type(scope, core::auth_service_provider), type_of<services::FfiAuthService>()},
      {bound_type(scope, core::vault_service_provider), type_of<services::FfiVaultService>()},
      {bound_type(scope, core::reminder_notifier_provider), type_of<core::SessionReminderNotifier>()},
      {bound_type(scope, core::watchtower_service_provider), type_of<services::FfiWatchtowerService>()},
      {bound_type(scope, core::ai_chat_scan_service_provider), type_of<services::FfiAiChatScanService>()},
      {bound_type(scope, core::sync_service_provider), type_of<services::FfiSyncService>()},
      {bound_type(scope, core::biometric_service_provider), type_of<services::FfiBiometricService>()},
      {bound_type(scope, core::autofill_bridge_service_provider), type_of<services::FfiAutofillBridgeService>()},
      {bound_type(scope, core::import_service_provider), type_of<services::FfiImportService>()},
      {bound_type(scope, core::item_share_service_provider), type_of<services::FfiItemShareService>()},
      {bound_type(scope, core::shared_vault_service_provider), type_of<services::FfiSharedVaultService>()},
      {bound_type(scope, core::shared_vault_bridge_calls_provider), type_of<services::FfiSharedVaultBridgeCalls>()},
      {bound_type(scope, core::vault_info_service_provider), type_of<services::FfiVaultInfoService>()},
      {bound_type(scope, core::password_generator_service_provider), type_of<services::FfiPasswordGeneratorService>()},
      {bound_type(scope, core::totp_service_provider), type_of<services::FfiTotpService>()},
      {bound_type(scope, core::auto_lock_service_provider), type_of<core::AutoLockService>()},
      {bound_type(scope, core::favicon_service_provider), type_of<core::HttpFaviconService>()},
      {bound_type(scope, core::watchtower_controller_provider), type_of<core::WatchtowerController>()},
      {bound_type(scope, core::watchtower_auto_rescan_provider), type_of<core::WatchtowerAutoRescan>()},
      {bound_type(scope, core::auto_sync_provider), type_of<core::AutoSyncCoordinator>()},
      {bound_type(scope, app_config_provider), type_of<AppConfigNotifier>()},
      {bound_type(scope, shell::app_router_provider), type_of<shell::AppRouter>()},
      {bound_type(scope, vault_ui::router::navigator_provider), type_of<shell::AppRouter>()},
      // Nothing on a Linux desktop: the phone builds' system autofill and updater.
      {bound_type(scope, core::auto_fill_service_provider), type_of<core::NoopAutoFillService>()},
      {bound_type(scope, vault_ui::update::update_runner_provider),
       type_of<vault_ui::update::UnsupportedUpdateRunner>()},
      // The approval relay needs the maker's service address, a build setting.
      {bound_type(scope, core::remote_approval_service_provider), vault_ui::settings::service_api_base_url().empty()
                                                                      ? type_of<core::NoopRemoteApprovalService>()
                                                                      : type_of<services::RelayService>()},
  };
  for (const auto& [bound, expected] : services) EXPECT_EQ(bound, expected);
  // The crash reports are the recorder that sends them (a type of the
  // start-up's own), not the queue alone.
  EXPECT_NE(bound_type(scope, crash_report_service_provider).find("SendingCrashReports"), std::string::npos);

  // Every hook of the lock coordinator and every part of the root's
  // reactions is wired by the start-up (an unwired one would do nothing).
  auto* coordinator = dynamic_cast<AutoLockCoordinator*>(top);
  ASSERT_NE(coordinator, nullptr);
  EXPECT_EQ(coordinator->unwired(), std::vector<std::string_view>{});
  MainEngine* engine = nullptr;
  for (auto* child : top->children())
    if (auto* found = dynamic_cast<MainEngine*>(child)) engine = found;
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->reactions, nullptr);
  EXPECT_EQ(engine->reactions->unwired(), std::vector<std::string_view>{});

  // The start-up served the local clients' socket from the real core.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "orbalen"));
}

}  // namespace desktop_wiring_core_test
}  // namespace apps::orbalen
