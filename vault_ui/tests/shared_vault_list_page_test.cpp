// The shared vaults page offscreen: its sections from the providers'
// states, the fingerprint copy, and screenshots at light and dark.
#include <QApplication>
#include <QClipboard>
#include <QLabel>

#include <gtest/gtest.h>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/settings/shared_vault_list_page.hpp"
#include "vault_ui/tests/project_fakes.hpp"

namespace shared_vault_list_page_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;

// The answer for calls these page tests have no use for. It is a failed task and not a crash, so a
// page that does make such a call ends up with an ordinary service error.
template <class T>
core::Task<T> refused() {
  return core::Task<T>::failed(core::ServiceError{"not in this test"});
}

// The four reads that fill the page answer at once from the public fields, and the remaining calls
// are refused. Only the vault list can be made to fail, through vaults_fail.
class PageShared final : public core::SharedVaultService {
 public:
  std::optional<core::SharedStorage> storage;
  std::optional<core::SharedIdentity> identity;
  std::vector<core::SharedVaultSummary> vaults;
  std::vector<core::SharedInvite> invites;
  bool vaults_fail = false;

  core::Task<std::optional<core::SharedStorage>> get_shared_storage() override {
    return core::Task<std::optional<core::SharedStorage>>::ready(storage);
  }
  core::Task<core::SharedStorage> connect_shared_storage(const core::SharedStorageConnection&) override {
    return refused<core::SharedStorage>();
  }
  core::Task<std::optional<core::SharedIdentity>> get_self_identity() override {
    return core::Task<std::optional<core::SharedIdentity>>::ready(identity);
  }
  core::Task<core::SharedIdentity> enable_sharing(const std::optional<std::string>&, const base::SecretString&,
                                                  const std::string&) override {
    return refused<core::SharedIdentity>();
  }
  core::Task<core::SharedIdentity> rotate_self_identity(const base::SecretString&) override {
    return refused<core::SharedIdentity>();
  }
  core::Task<core::SharedIdentity> fetch_remote_identity(const std::string&, const std::string&) override {
    return refused<core::SharedIdentity>();
  }
  core::Task<core::SharedVaultSummary> create_shared_vault(const base::SecretString&, const std::string&) override {
    return refused<core::SharedVaultSummary>();
  }
  core::Task<std::vector<core::SharedVaultSummary>> list_my_shared_vaults() override {
    if (vaults_fail) return refused<std::vector<core::SharedVaultSummary>>();
    return core::Task<std::vector<core::SharedVaultSummary>>::ready(vaults);
  }
  core::Task<std::vector<core::SharedInvite>> list_shared_invites() override {
    return core::Task<std::vector<core::SharedInvite>>::ready(invites);
  }
  core::Task<core::SharedVaultSummary> accept_shared_invite(bool, const base::SecretString&, const std::string&,
                                                            const std::string&) override {
    return refused<core::SharedVaultSummary>();
  }
  core::Task<core::SharedMember> add_shared_member(const std::string&, const base::SecretString&, const std::string&,
                                                   const std::string&, const std::string&,
                                                   const std::string&) override {
    return refused<core::SharedMember>();
  }
  core::Task<std::vector<core::SharedMember>> list_shared_members(const std::string&) override {
    return refused<std::vector<core::SharedMember>>();
  }
};

// Runs several rounds because handling one event can post another. Deferred deletions are sent
// explicitly, since processEvents called outside a running event loop does not deliver them, and
// widgets waiting for deletion would still be found by name.
void settle() {
  for (int i = 0; i < 8; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Builds the page in a window of its own over a fake service and returns once it has loaded. The
// fake must be configured before construction, because the constructor already triggers the
// loading.
struct PageHarness {
  explicit PageHarness(std::shared_ptr<PageShared> fake, ds::Brightness brightness = ds::Brightness::light,
                       st::SharedVaultDialogs dialogs = {})
      : shared(std::move(fake)) {
    // Comes first because Qt needs an application object before any widget is created.
    ds::testing::ensure_widget_application();
    // The override is in place before the page exists, so the page's first read of the provider
    // already reaches the fake.
    scope =
        std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{app_core::state::override_value(
            core::shared_vault_service_provider, std::shared_ptr<core::SharedVaultService>(shared))});
    scope->set(core::locale_provider, core::AppLocale::En);
    window = std::make_unique<QWidget>();
    window->resize(720, 1100);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    st::SharedVaultListPageParts parts;
    parts.scope = scope.get();
    parts.toasts = &toasts;
    parts.dialogs = std::move(dialogs);
    // The window is the parent and deletes the page, so the harness keeps only a plain pointer to
    // it.
    page = new st::SharedVaultListPage(std::move(parts), window.get());
    page->setGeometry(window->rect());
    window->show();
    // Waits for the vault list and the identity only. The rebuild and settle after it then bring
    // the widgets in line with the loaded state before a test looks for them.
    app_core::testing::process_events_until([&] {
      return !scope->read(core::my_shared_vaults_provider).is_loading() &&
             !scope->read(core::self_identity_provider).is_loading();
    });
    page->rebuild();
    settle();
  }
  // Tells whether a widget of that name exists in the window, not whether it can be seen. This
  // works as a check because a section that does not apply is expected to be absent and not merely
  // hidden.
  bool shown(const char* name) const {
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    return widget != nullptr;
  }
  // A missing label and an empty one both give an empty string; use shown to tell them apart.
  QString text_of(const char* name) const {
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
  }
  std::shared_ptr<PageShared> shared;
  project_fakes::TextToasts toasts;
  // Members are destroyed from the bottom up, so the window and its page go before the scope and
  // the toasts, to which the page was given plain pointers. Keep this order.
  std::unique_ptr<app_core::state::Scope> scope;
  std::unique_ptr<QWidget> window;
  st::SharedVaultListPage* page = nullptr;
};

std::shared_ptr<PageShared> nothing_set_up() { return std::make_shared<PageShared>(); }

// The starting point for most tests, which then take away or break a single part of it.
std::shared_ptr<PageShared> all_set_up() {
  auto fake = std::make_shared<PageShared>();
  fake->storage = core::SharedStorage{"local_folder", "/srv/family-share"};
  fake->identity = core::SharedIdentity{};
  fake->identity->user_id = "me@example.com";
  fake->identity->fingerprint = "3F2A 91C0 77DE 4B10 A5E2 0C9F 6D3B 8812";
  // The first vault has a local id and the second has none, so the page can be checked for
  // offering to open only the first.
  fake->vaults = {{"sv1", "Family", "owner", 3, std::string("local1")}, {"sv2", "Parents", "member", 1, std::nullopt}};
  core::SharedInvite invite;
  invite.shared_vault_id = "sv3";
  invite.vault_name = "Holiday";
  invite.inviter = "anna@example.com";
  fake->invites = {invite};
  return fake;
}

TEST(SharedVaultListPageView, NothingSetUpShowsConnectAndTheEmptyState) {
  PageHarness h(nothing_set_up());
  EXPECT_TRUE(h.shown("storage_connect"));
  EXPECT_EQ(h.text_of("storage_card_subtitle"), "Not connected");
  EXPECT_FALSE(h.shown("identity_card"));
  EXPECT_FALSE(h.shown("invite_row"));
  EXPECT_FALSE(h.shown("advanced_card"));
  EXPECT_TRUE(h.shown("vaults_empty"));
}

TEST(SharedVaultListPageView, EverySectionWhenSetUp) {
  PageHarness h(all_set_up());
  EXPECT_TRUE(h.shown("storage_change"));
  EXPECT_EQ(h.text_of("storage_card_subtitle"), "/srv/family-share");
  EXPECT_EQ(h.text_of("identity_fingerprint"), "3F2A 91C0 77DE 4B10 A5E2 0C9F 6D3B 8812");
  EXPECT_TRUE(h.shown("invite_row"));
  EXPECT_TRUE(h.shown("advanced_card"));
  // Two vaults give two rows, but one open button: "Family" carries the local id "local1", while
  // "Parents" has none.
  EXPECT_EQ(h.window->findChildren<QWidget*>(QStringLiteral("vault_row")).size(), 2);
  EXPECT_EQ(h.window->findChildren<QWidget*>(QStringLiteral("vault_open")).size(), 1);
}

TEST(SharedVaultListPageView, AFailedListShowsTheErrorCard) {
  auto fake = all_set_up();
  // Set before the harness is built, since the list is loaded during construction. The other reads
  // still succeed.
  fake->vaults_fail = true;
  PageHarness h(fake);
  EXPECT_TRUE(h.shown("vaults_error"));
  EXPECT_TRUE(h.shown("vaults_retry"));
}

TEST(SharedVaultListPageView, CopyPutsTheFingerprintOnTheClipboard) {
  PageHarness h(all_set_up());
  h.page->copy_fingerprint();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "3F2A 91C0 77DE 4B10 A5E2 0C9F 6D3B 8812");
}

// The first two flags say what is already set up, dialogs_succeed is the answer given by each
// dialog, and opened is the exact order in which dialogs must appear.
struct CreateCase {
  bool storage;
  bool identity;
  bool dialogs_succeed;
  std::vector<std::string> opened;
  bool toast;
};

TEST(SharedVaultListPageView, CreateFlowOpensOnlyTheMissingStepsAndStopsOnACancel) {
  // In the second case nothing is set up, so the flow goes through connect, enable and create. In
  // the third, storage is missing and its dialog is cancelled, so the list ends at "connect" and
  // no toast appears.
  const std::vector<CreateCase> cases = {
      {true, true, true, {"create"}, true},     {false, false, true, {"connect", "enable", "create"}, true},
      {false, true, false, {"connect"}, false}, {true, false, false, {"enable"}, false},
      {true, true, false, {"create"}, false},
  };
  for (const auto& c : cases) {
    auto fake = all_set_up();
    if (!c.storage) fake->storage.reset();
    if (!c.identity) fake->identity.reset();
    std::vector<std::string> opened;
    st::SharedVaultDialogs dialogs;
    const bool succeed = c.dialogs_succeed;
    // The fake dialogs answer straight away and leave the fake service unchanged. In the second
    // case storage and identity therefore stay empty throughout, and the flow has to go on from
    // the dialogs' answers. The captured list is declared before the harness and so outlives the
    // page.
    dialogs.connect_storage = [&opened, succeed](std::function<void(bool)> done) {
      opened.push_back("connect");
      done(succeed);
    };
    dialogs.enable_sharing = [&opened, succeed](std::function<void(bool)> done) {
      opened.push_back("enable");
      done(succeed);
    };
    dialogs.create_vault = [&opened, succeed](std::function<void(std::optional<core::SharedVaultSummary>)> done) {
      opened.push_back("create");
      if (succeed)
        done(core::SharedVaultSummary{"sv9", "Home", "owner", 1, std::nullopt});
      else
        done(std::nullopt);
    };
    PageHarness h(fake, ds::Brightness::light, std::move(dialogs));
    h.page->start_create();
    settle();
    EXPECT_EQ(opened, c.opened);
    if (c.toast) {
      // An assertion that stops the test, because the next line indexes the list.
      ASSERT_EQ(h.toasts.shown.size(), 1u);
      EXPECT_EQ(h.toasts.shown[0], "Created \"Home\" — switch to it from the vault switcher");
    } else {
      EXPECT_TRUE(h.toasts.shown.empty());
    }
  }
}

TEST(SharedVaultListPageScreenshots, SectionStates) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    {
      // Each harness has a block of its own, so its window and scope are gone before the next one
      // is built. The theme suffix keeps the light and dark images apart.
      PageHarness h(nothing_set_up(), brightness);
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "shared_vaults_nothing_set_up_" + theme));
    }
    {
      PageHarness h(all_set_up(), brightness);
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "shared_vaults_all_sections_" + theme));
    }
  }
}

}  // namespace shared_vault_list_page_test
