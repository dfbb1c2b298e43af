// WebDAV sync end to end on the real core: `rclone serve webdav` on loopback
// and two test-driver processes holding the same vault, each configured
// through its own sync settings page. A saves the WebDAV form, first with a
// wrong password (the server refuses, the form says so), then with the right
// one, which checks the connection, stores it and syncs its item up; B saves the same form and
// downloads it; a change on B goes up with the page's "Sync now" and reaches
// A with the same button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/encoding.hpp"
#include "base/random.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "vault_ui/settings/sync_settings_page.hpp"
#include "vault_ui/tests/support/sync_driver_harness.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace sync_webdav_external_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
using sync_driver_harness::Computer;
using sync_driver_harness::DriverSync;
using sync_driver_harness::fields;
using sync_driver_harness::settle;
using sync_driver_harness::words;

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

// A fresh password for the server: nothing built in, nothing printed.
std::string generated_password() {
  std::array<std::uint8_t, 18> bytes{};
  EXPECT_TRUE(base::fill_random(bytes));
  return base::hex_encode(bytes);
}

// One computer's sync settings page in a window of its own.
struct Screen {
  explicit Screen(Computer& computer) : sync(std::make_shared<DriverSync>(computer)) {
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(core::sync_service_provider, std::shared_ptr<core::SyncService>(sync)),
        app_core::state::override_value(core::vault_service_provider, vault)});
    scope->set(core::locale_provider, core::AppLocale::En);
    window.resize(720, 900);
    ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
    st::SyncSettingsPageParts parts;
    parts.scope = scope.get();
    parts.toasts = &toasts;
    parts.root = &window;
    page = new st::SyncSettingsPage(std::move(parts), &window);
    page->setGeometry(window.rect());
    window.show();
    app_core::testing::process_events_until([&] { return scope->read(core::sync_status_provider).data(); });
    page->controller().status_changed();
    settle();
  }
  template <class T = QWidget>
  T* find(const char* name) const {
    return window.findChild<T*>(QString::fromLatin1(name));
  }
  // Types over whatever the field holds.
  void type(const char* name, const std::string& text) {
    auto* input = find<ds::ZelviInput>(name);
    ASSERT_NE(input, nullptr) << name;
    input->editor()->setFocus();
    QTest::keyClick(input->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(input->editor(), QString::fromStdString(text));
  }
  // Clicks the button and runs the event loop until the page is idle again.
  void press(const char* name) {
    auto* button = find<ds::ZelviButton>(name);
    ASSERT_NE(button, nullptr) << name;
    const auto runs = sync->runs.size();
    button->click();
    ASSERT_TRUE(app_core::testing::process_events_until(
        [&] { return sync->runs.size() > runs && !page->controller().form().busy; }, std::chrono::seconds(30)))
        << name << " ran no sync; toasts: " << testing::PrintToString(toasts.shown);
    settle();
  }
  // The WebDAV form, picked and filled.
  void fill(const std::string& url, const std::string& password) {
    if (auto* method = find("method_webdav")) {
      QTest::mouseClick(method, Qt::LeftButton, Qt::NoModifier, method->rect().center());
      settle();
    }
    type("webdav_url", url);
    type("webdav_user", std::string(dav_servers::user));
    type("webdav_password", password);
  }
  // Filled and saved: connection check, storing, first sync.
  void configure(const std::string& url, const std::string& password) {
    fill(url, password);
    press("save_button");
  }
  QString health_title() const {
    auto* title = find<QLabel>("health_title");
    return title ? title->text() : QString();
  }
  bool toasted(const std::string& text) const {
    return std::find(toasts.shown.begin(), toasts.shown.end(), text) != toasts.shown.end();
  }

  // First, so the application exists before the window below is made.
  struct Application {
    Application() { ds::testing::ensure_widget_application(); }
  } application;
  std::shared_ptr<DriverSync> sync;
  base::testing::TestClock clock;
  std::shared_ptr<core::VaultService> vault = std::make_shared<app_core::testing::MemoryVaultService>(clock);
  std::unique_ptr<app_core::state::Scope> scope;
  Toasts toasts;
  QWidget window;
  st::SyncSettingsPage* page = nullptr;
};

TEST(SyncWebDavEndToEnd, TwoDriversSyncThroughTheSettingsPages) {
  base::testing::TempDir root("orbalen-webdav-e2e");
  const std::string password = generated_password();
  dav_servers::DavServer dav{dav_servers::DavKind::rclone, root.path() / "dav", password};
  ASSERT_TRUE(dav.missing_program().empty()) << dav.missing_program() << " is not installed (scripts/setup)";
  ASSERT_TRUE(dav.running()) << dav.log();
  const std::string url = dav.origin() + "/orbalen/";
  {
    Computer first(root.path(), "a");  // creates the vault, then stops
    ASSERT_TRUE(first.ready.starts_with("ready")) << first.ready;
  }
  sync_driver_harness::copy_vault(root.path() / "a", root.path() / "b");
  Computer a(root.path(), "a");
  Computer b(root.path(), "b");
  ASSERT_TRUE(a.ready.starts_with("ready")) << a.ready;
  ASSERT_TRUE(b.ready.starts_with("ready")) << b.ready;
  const auto created = words(a.ask("sync-item Mail anna pw"));
  ASSERT_EQ(created.size(), 2u);
  ASSERT_EQ(created[0], "item");
  const std::string mail = created[1];

  // A: the picker and the WebDAV form. A wrong password is the server's
  // refusal, worded on the form, and nothing is stored.
  Screen first(a);
  ASSERT_NE(first.find("method_webdav"), nullptr);
  first.fill(url, "not-" + password);
  first.find<ds::ZelviButton>("save_button")->click();
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return first.page->controller().form().error.has_value() && !first.page->controller().form().busy; },
      std::chrono::seconds(30)));
  EXPECT_TRUE(first.page->controller().form().error->starts_with("Wrong username or password."))
      << *first.page->controller().form().error;
  EXPECT_EQ(fields(a.ask("sync-status"))["configured"], "0");
  EXPECT_TRUE(first.sync->runs.empty());
  // The right one: saved, and its item goes up.
  first.configure(url, password);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(first.toasted("Sync configuration saved"));
  ASSERT_EQ(first.sync->runs.size(), 1u);
  EXPECT_EQ(first.sync->runs[0].uploaded, 1);
  EXPECT_EQ(first.health_title(), QStringLiteral("Synced"));
  EXPECT_EQ(fields(a.ask("sync-status"))["provider"], "webdav");
  (void)ds::testing::grab_to_png(first.window, "sync_webdav_e2e_configured");

  // B: the same form; A's item comes down.
  Screen second(b);
  second.configure(url, password);
  if (HasFatalFailure()) return;
  ASSERT_EQ(second.sync->runs.size(), 1u);
  EXPECT_EQ(second.sync->runs[0].downloaded, 1);
  EXPECT_EQ(b.ask("sync-show " + mail), "shows Mail anna pw");
  EXPECT_EQ(second.health_title(), QStringLiteral("Synced"));

  // A change on B goes up with "Sync now" and reaches A with the same button.
  ASSERT_EQ(b.ask("sync-edit " + mail + " password changed"), "edited");
  second.press("health_button");
  if (HasFatalFailure()) return;
  EXPECT_EQ(second.sync->runs.back().uploaded, 1);
  first.press("health_button");
  if (HasFatalFailure()) return;
  EXPECT_EQ(first.sync->runs.back().downloaded, 1);
  EXPECT_EQ(a.ask("sync-show " + mail), "shows Mail anna changed");
  EXPECT_EQ(first.health_title(), QStringLiteral("Synced"));
}

}  // namespace sync_webdav_external_test
