// The sync settings page offscreen: the picker, the WebDAV form with its
// advanced section, the configured view in its health states and with the
// last run, "Change sync method" and "Keep current method", and
// screenshots at light and dark.
#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app_core/services/app_version.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/settings/sync_dialogs.hpp"
#include "vault_ui/settings/sync_page_rules.hpp"
#include "vault_ui/settings/sync_settings_page.hpp"

namespace sync_settings_page_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;

// Builds the real settings page in a window over a fake sync service and an in-memory vault, then
// looks widgets up by object name and checks their texts. PageHarness sets up the providers, shows
// the page and waits for the first status. The tests act through the controller, the form or
// clicks and mostly call settle() before they look again, so that queued events and deferred
// deletions are done. The last test saves pictures of the main states in both themes.
class PageSync final : public core::UnconfiguredSyncService {
 public:
  core::SyncStatus current;
  core::Task<core::SyncStatus> status() override { return core::Task<core::SyncStatus>::ready(current); }
  core::Task<core::AdoptVaultResult> adopt_remote_vault_and_merge(const base::SecretString&) override {
    // Two merged items and no error text, which is enough for the dialog that reports the finished
    // merge.
    return core::Task<core::AdoptVaultResult>::ready(core::AdoptVaultResult{2, std::nullopt});
  }
  core::Task<core::LanServerInfo> lan_server_status() override { return core::Task<core::LanServerInfo>::ready({}); }
};

// Lets queued work finish before a test looks at the widgets. Outside a running event loop
// processEvents() doesn't carry out deleteLater(), so those events are sent by hand; without that,
// find() could still return a widget that a rebuild has replaced. Handling one event may post the
// next, hence several rounds.
void settle() {
  for (int i = 0; i < 8; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// One page with a window and a provider scope of its own. Overrides passed in by a test come first
// in the list, and the harness appends its own.
struct PageHarness {
  explicit PageHarness(core::SyncStatus status, ds::Brightness brightness = ds::Brightness::light,
                       std::vector<app_core::state::Override> more = {}) {
    // Qt needs the application object before the first QWidget is created.
    ds::testing::ensure_widget_application();
    // Has to be in place before the scope is read, because the fake service answers with whatever
    // it holds at that time.
    sync->current = std::move(status);
    more.push_back(
        app_core::state::override_value(core::sync_service_provider, std::shared_ptr<core::SyncService>(sync)));
    more.push_back(app_core::state::override_value(core::vault_service_provider, vault));
    // A fixed version, so the pages and dialogs that show it don't depend on the build.
    more.push_back(app_core::state::override_build(core::app_version_provider, [](app_core::state::Watch&) {
      return core::Task<std::string>::ready(std::string("2.4.1"));
    }));
    scope = std::make_unique<app_core::state::Scope>(std::move(more));
    // Fixes the language; the expected texts are English whatever the machine's locale is.
    scope->set(core::locale_provider, core::AppLocale::En);
    window = std::make_unique<QWidget>();
    window->resize(760, 900);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    st::SyncSettingsPageParts parts;
    parts.scope = scope.get();
    parts.root = window.get();
    page = new st::SyncSettingsPage(std::move(parts), window.get());
    page->setGeometry(window->rect());
    window->show();
    app_core::testing::process_events_until([&] { return scope->read(core::sync_status_provider).data(); });
    // The wait above ends once the status data is there; this fills the form from it before a test
    // takes its first look.
    page->controller().status_changed();
    settle();
  }
  // Searches the whole window, so dialogs opened inside it are found as well. Gives nullptr unless
  // both the name and the type match.
  template <class T>
  T* find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  // A missing label gives an empty string, so a comparison fails and nothing is dereferenced.
  QString text_of(const char* name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
  }
  std::shared_ptr<PageSync> sync = std::make_shared<PageSync>();
  // The vault service is built on this clock, so the clock is declared first and destroyed after
  // it.
  base::testing::TestClock clock;
  std::shared_ptr<core::VaultService> vault = std::make_shared<app_core::testing::MemoryVaultService>(clock);
  std::unique_ptr<app_core::state::Scope> scope;
  std::unique_ptr<QWidget> window;
  // A child of the window, which deletes it.
  st::SyncSettingsPage* page = nullptr;
};

// A healthy WebDAV setup whose last attempt, five minutes ago, was also its last success. Tests
// add an error and a later attempt to turn it into a failure.
core::SyncStatus webdav_status() {
  core::SyncStatus status;
  status.enabled = true;
  status.provider = "webdav";
  status.webdav_url = "https://dav.example.com/dav/";
  status.webdav_username = "me@example.com";
  status.last_attempt_at = QDateTime::currentDateTime().addSecs(-300);
  status.last_success_at = status.last_attempt_at;
  return status;
}

TEST(SyncSettingsPageView, PickerThenConfiguredAndBack) {
  ::setenv("DROPBOX_APP_KEY", "abcdefgh1234567", 1);
  // Built while the app key is in the environment, which is what brings the Dropbox card into the
  // picker.
  PageHarness empty{core::SyncStatus{}};
  EXPECT_NE(empty.find<QWidget>("method_webdav"), nullptr);
  EXPECT_NE(empty.find<QWidget>("method_dropbox"), nullptr);
  ::unsetenv("DROPBOX_APP_KEY");
  EXPECT_EQ(empty.find<QWidget>("sync_health_card"), nullptr);

  PageHarness configured{webdav_status()};
  ASSERT_NE(configured.find<QWidget>("sync_health_card"), nullptr);
  EXPECT_EQ(configured.text_of("health_title"), QStringLiteral("Synced"));
  // Changing the method shows the picker again although sync stays configured, with a button that
  // leads back to the health card.
  configured.page->controller().start_change_method();
  settle();
  EXPECT_NE(configured.find<QWidget>("keep_current_method"), nullptr);
  EXPECT_NE(configured.find<QWidget>("method_webdav"), nullptr);
  configured.page->controller().keep_current_method();
  settle();
  EXPECT_NE(configured.find<QWidget>("sync_health_card"), nullptr);
}

// The variable is set to an empty string and not removed, because the two differ: an empty value
// switches the card off.
TEST(SyncSettingsPageView, NoDropboxCardWithoutAnAppKey) {
  ::setenv("DROPBOX_APP_KEY", "", 1);
  PageHarness empty{core::SyncStatus{}};
  EXPECT_NE(empty.find<QWidget>("method_webdav"), nullptr);
  EXPECT_EQ(empty.find<QWidget>("method_dropbox"), nullptr);
  ::unsetenv("DROPBOX_APP_KEY");
  // With nullptr the flag decides. With a string the flag is ignored and it counts whether the
  // string is empty, so an empty one gives false even beside a true flag.
  EXPECT_FALSE(vault_ui::settings::dropbox_sign_in_available(nullptr, false));
  EXPECT_TRUE(vault_ui::settings::dropbox_sign_in_available(nullptr, true));
  EXPECT_FALSE(vault_ui::settings::dropbox_sign_in_available("", true)) << "an empty override wins, as in the core";
  EXPECT_TRUE(vault_ui::settings::dropbox_sign_in_available("key", false));
}

TEST(SyncSettingsPageView, DeviceEntryOpensTheDeviceSyncDialog) {
  PageHarness h{core::SyncStatus{}};
  auto* entry = h.find<QWidget>("method_lan");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isEnabled());
  // The test knows the entry as a plain QWidget, which has no click(), so a mouse click is sent to
  // its centre.
  QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, entry->rect().center());
  settle();
  EXPECT_NE(h.find<QWidget>("device_sync_dialog"), nullptr);
}

TEST(SyncSettingsPageView, ANewerFormatOffersTheUpdateCheckInTheAboutDialog) {
  auto status = webdav_status();
  status.last_error = "vault schema version 9 is newer than this client supports";
  // This kind, and not the text above, leads to the upgrade fix and so to the button's label.
  status.last_error_variant = core::ErrorKind::UnsupportedSchema;
  // Puts the failed attempt 60 s after the last success, the order a real failure leaves behind.
  status.last_attempt_at = status.last_success_at->addSecs(60);
  PageHarness h{status};
  (void)h.scope->read(core::app_version_provider);
  // Lets the requested version arrive before the button opens the dialog.
  settle();
  auto* button = h.find<ds::ZelviButton>("health_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->options().label, QStringLiteral("Check for updates"));
  button->click();
  settle();
  EXPECT_NE(h.find<QWidget>("about_dialog"), nullptr);
}

// Tokens from a Dropbox sign-in that wasn't saved yet belong to the unlocked session, so locking
// has to clear them from the form.
TEST(SyncSettingsPageView, LockingDropsTheDropboxTokens) {
  PageHarness h{core::SyncStatus{}};
  h.scope->set(core::is_unlocked_provider, true);
  auto& form = h.page->controller().form();
  form.dropbox_token = base::SecretString("access");
  form.dropbox_refresh_token = base::SecretString("refresh");
  h.scope->set(core::is_unlocked_provider, false);
  // Nothing is settled in between: the tokens must be gone as soon as the provider changes.
  EXPECT_FALSE(form.dropbox_token);
  EXPECT_FALSE(form.dropbox_refresh_token);
}

// After a merge into the other vault this device has that vault's master
// password, so the biometric state is read again with the vault's.
TEST(SyncSettingsPageView, AnAdoptionReadsTheBiometricCapabilityAgain) {
  // Shared with the override below, which counts here how often the capability is read.
  auto builds = std::make_shared<int>(0);
  PageHarness h{
      webdav_status(),
      ds::Brightness::light,
      {app_core::state::override_build(
          vault_ui::auth::biometric_capability_provider, [builds](app_core::state::Watch&) {
            ++*builds;
            return core::Task<core::BiometricCapability>::ready(core::BiometricCapability{true, true, true, true});
          })}};
  // The handle is kept until the end of the test, so the listening goes on across the merge.
  auto listening = h.scope->listen(vault_ui::auth::biometric_capability_provider, [](const auto&, const auto&) {});
  ASSERT_TRUE(h.scope->read(vault_ui::auth::biometric_capability_provider).data());
  ASSERT_EQ(*builds, 1);
  (void)h.page->controller().adopt(false);
  // The task of adopt() isn't waited for, since it goes on through dialogs that this test operates
  // itself.
  settle();
  auto* dialog = h.find<st::AdoptVaultDialog>("adopt_vault_dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->password_field()->set_text(QStringLiteral("other vault"));
  dialog->submit();
  // The merge passes through the event loop, so the closing dialog is waited for and not looked up
  // once.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return h.find<QWidget>("adopt_done_dialog"); }));
  (void)h.scope->read(vault_ui::auth::biometric_capability_provider);
  settle();
  // One read before the merge and one after it.
  EXPECT_EQ(*builds, 2);
}

// A provider that can no longer be picked must still be named on the page of a vault that uses it.
TEST(SyncSettingsPageView, ARetiredProviderShowsItsCardAndLabel) {
  auto status = webdav_status();
  status.provider = "s3";
  PageHarness h{status};
  auto* value = h.find<QLabel>("row_value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text(), QStringLiteral("S3"));
}

// Each state has a block of its own, so one harness with its window is gone before the next is
// built.
TEST(SyncSettingsPageScreenshots, PickerFormAndHealthStates) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    {
      PageHarness h(core::SyncStatus{}, brightness);
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "sync_page_picker_" + theme));
    }
    {
      PageHarness h(core::SyncStatus{}, brightness);
      auto& form = h.page->controller().form();
      form.target = "webdav";
      form.webdav_url = "https://dav.example.com/dav/";
      form.webdav_user = "me@example.com";
      form.webdav_advanced = true;
      form.error =
          "Wrong username or password. Services like Jianguoyun need an app password, not your login "
          "password.";
      // The form was changed directly, without the controller, so the page has to be rebuilt to
      // show the new values.
      h.page->rebuild();
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "sync_page_webdav_form_" + theme));
    }
    {
      PageHarness h(webdav_status(), brightness);
      core::SyncRunResult run;
      run.started_at = QDateTime::currentDateTime();
      run.finished_at = run.started_at.addMSecs(842);
      run.uploaded = 3;
      run.downloaded = 12;
      // A pending conflict and a warning bring their parts of the last-run section into the
      // picture.
      run.pending_conflicts = 1;
      run.warnings = {{core::SyncWarningKind::NotUploaded, "upload a failed"}};
      h.page->controller().form().last_run = run;
      h.page->rebuild();
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "sync_page_synced_last_run_" + theme));
    }
    {
      auto status = webdav_status();
      // Conflicts alone change the title, although the last sync succeeded.
      status.pending_conflicts = 2;
      PageHarness h(status, brightness);
      EXPECT_EQ(h.text_of("health_title"), QStringLiteral("Needs attention"));
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "sync_page_attention_" + theme));
    }
    {
      auto status = webdav_status();
      status.last_error = "FfiError.InvalidInput(invalidCredentials)";
      // Ten seconds ago, against a last success five minutes ago, so the failure is the later
      // event.
      status.last_attempt_at = QDateTime::currentDateTime().addSecs(-10);
      PageHarness h(status, brightness);
      EXPECT_EQ(h.text_of("health_title"), QStringLiteral("Sync failed"));
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "sync_page_failed_" + theme));
    }
  }
}

}  // namespace sync_settings_page_test
