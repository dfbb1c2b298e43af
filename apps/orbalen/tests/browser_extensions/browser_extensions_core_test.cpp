// The allowed browser extensions page over the desktop's vault service and
// a real core: the page lists the core's allow-list file, and "Remove"
// takes the entry out of that file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/settings/browser_extensions_page.hpp"
#include "vault_ui/tests/recording_toasts.hpp"

namespace browser_extensions_core_test {

namespace bridge = apps::orbalen::bridge;
namespace svc = app_core::services;

using Toasts = vault_ui::testing::RecordingToasts;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BrowserExtensionsCore, ThePageListsTheCoresFileAndRemoveTakesTheEntryOut) {
  design_system::testing::ensure_widget_application();
  ASSERT_NE(test_core_client::test_core(), nullptr);
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  const std::filesystem::path folder = std::filesystem::path(data.path().toStdString()) / "orbalen";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "browser_extensions.json";
  const std::string chromium = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
  const std::string firefox = "orbalen@tamsell.example";
  // As the core writes it when the user allows an extension.
  std::ofstream(file) << R"({"allowed":[{"browser":"Chromium","extension":")" << chromium
                      << R"(","allowed_at_ms":1700000000000},{"browser":"Firefox","extension":")" << firefox
                      << R"(","allowed_at_ms":1700000100000}]})";

  bridge::BridgeClient client;
  auto ready = client.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
  ASSERT_TRUE(ready.has_value()) << ready.error().message();
  bridge::ZelviBridgeApiImpl api{client};
  {
    auto store = std::make_shared<apps::orbalen::services::FfiVaultService>(
        api, base::system_clock(), false,
        apps::orbalen::services::FfiVaultCallbacks{
            .on_changed = [] {}, .on_session_lost = [] {}, .is_busy = [] { return false; }});
    app_core::state::Scope scope(std::vector<app_core::state::Override>{app_core::state::override_value(
        svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(store))});
    scope.set(svc::locale_provider, svc::AppLocale::En);
    Toasts toasts;
    QWidget window;
    window.resize(640, 480);
    vault_ui::settings::BrowserExtensionsSection page(scope, &toasts, design_system::Scale(), &window);
    window.show();
    ASSERT_TRUE(bridge::testing::process_events_until([&] { return page.rows() == 2; }, std::chrono::seconds(60)));

    page.remove_buttons()[0]->click();
    ASSERT_TRUE(bridge::testing::process_events_until([&] { return page.rows() == 1 && !toasts.shown.empty(); },
                                                      std::chrono::seconds(60)));
    EXPECT_EQ(toasts.shown, std::vector<std::string>{"Extension removed; it will ask again"});
    const std::string kept = read_text(file);
    EXPECT_EQ(kept.find(chromium), std::string::npos) << kept;
    EXPECT_NE(kept.find(firefox), std::string::npos) << kept;
  }
  qunsetenv("ORBALEN_DATA_DIR");
}

}  // namespace browser_extensions_core_test
