// The members page offscreen over a fake service: the members area in each
// state, who sees "Add member" and the menus, the order of reloads and the
// toast after a removal, "Open" on the shared vaults page in both layouts,
// and screenshots at light and dark.
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/settings/shared_vault_dialogs.hpp"
#include "vault_ui/settings/shared_vault_list_page.hpp"
#include "vault_ui/settings/shared_vault_members_page.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/tests/shared_vault_fakes.hpp"

namespace shared_vault_members_page_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
using shared_vault_fakes::FakeShared;

// Lets chained events finish and deletes the widgets waiting for deletion, so that lookups by name
// do not find a dialog or row that has already been dropped.
void settle() {
  for (int i = 0; i < 8; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Counts reloads; a held reload waits for the test.
class ReloadingVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit ReloadingVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // The count goes up when the reload starts, but the returned task stays open until the test
  // completes pending. A test can thus look at the page between those two moments.
  core::Task<void> refresh() override {
    ++refreshes;
    return pending.future();
  }
  int refreshes = 0;
  app_core::async::Promise<void, core::ServiceError> pending;
};

std::shared_ptr<FakeShared> family(const std::string& my_role) {
  auto fake = std::make_shared<FakeShared>();
  fake->identity = core::SharedIdentity{"Me@Example.com", "X", "E", "AAAA", std::nullopt, std::nullopt};
  fake->vaults = {{"sv1", "Family", my_role, 4, std::string("lv1")}};
  // One member for each kind of row: the owner, the user with the role under test, an admin, and
  // someone whose role "guest" is not one the page has a label for.
  fake->members = {{"owner@example.com", "owner", "1111 2222 3333 4444 5555 6666 7777 8888 9999 00"},
                   {"me@example.com", my_role, "AAAA BBBB CCCC DDDD EEEE FFFF 0000 1111 2222 33"},
                   {"dana@example.com", "admin", "4444 5555 6666 7777 8888 9999 0000 1111 2222 33"},
                   {"erin@example.com", "guest", "7777 8888 9999 0000 1111 2222 3333 4444 5555 66"}};
  return fake;
}

// Puts the members page of vault "sv1" into a window and waits for its data. Adding is answered by
// a stub, while removal goes through the real dialog, so a test can follow it from the password
// field to the service log.
struct Harness {
  explicit Harness(std::shared_ptr<FakeShared> fake, ds::Brightness brightness = ds::Brightness::light)
      : shared(std::move(fake)), vault(std::make_shared<ReloadingVault>(clock)) {
    ds::testing::ensure_widget_application();
    // The same fake backs both shared-vault providers, so listing and removing members end up in
    // one log and their order can be compared.
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(core::shared_vault_service_provider,
                                        std::shared_ptr<core::SharedVaultService>(shared)),
        app_core::state::override_value(core::shared_vault_bridge_calls_provider,
                                        std::shared_ptr<core::SharedVaultBridgeCalls>(shared)),
        app_core::state::override_value(core::vault_service_provider,
                                        std::static_pointer_cast<core::VaultService>(vault))});
    scope->set(core::locale_provider, core::AppLocale::En);
    window = std::make_unique<QWidget>();
    window->resize(760, 760);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    st::SharedVaultMembersPageParts parts;
    parts.scope = scope.get();
    parts.toasts = &toasts;
    parts.shared_vault_id = "sv1";
    // Captured by value in the removal callback below, so the callback does not depend on this
    // local variable. The pointers inside it refer to harness members that live as long as the
    // page.
    const st::DialogContext dialog{window.get(), scope.get(), &app_core::l10n::AppLocalizations::en(), &toasts,
                                   ds::Scale()};
    parts.add_member = [this](std::function<void(bool)> done) {
      ++adds;
      // Without an add_answer the callback is never run, just as if the dialog were still open.
      if (add_answer) done(*add_answer);
    };
    parts.remove_member = [dialog](const core::SharedMember& member, std::function<void(bool)> done) {
      st::show_remove_member_dialog(dialog, "sv1", member).then(nullptr, [done](core::Task<bool>::Result r) {
        // A failed task and a plain "false" both reach the page as false; only a completed removal
        // counts as true.
        done(r && *r);
      });
    };
    page = new st::SharedVaultMembersPage(std::move(parts), window.get());
    page->setGeometry(window->rect());
    window->show();
    // The members, the vault list and the identity are all needed, because the page's menus depend
    // on the user's role and on which row is the user's own.
    app_core::testing::process_events_until([&] {
      return !scope->read(core::shared_vault_members_provider("sv1")).is_loading() &&
             !scope->read(core::my_shared_vaults_provider).is_loading() &&
             !scope->read(core::self_identity_provider).is_loading();
    });
    settle();
  }
  bool shown(const char* name) const { return window->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr; }
  int count(const char* name) const { return window->findChildren<QWidget*>(QString::fromLatin1(name)).size(); }

  // Declared ahead of vault because members are initialised in declaration order, and the vault's
  // constructor takes this clock by reference.
  base::testing::TestClock clock;
  std::shared_ptr<FakeShared> shared;
  std::shared_ptr<ReloadingVault> vault;
  project_fakes::TextToasts toasts;
  std::unique_ptr<app_core::state::Scope> scope;
  std::unique_ptr<QWidget> window;
  st::SharedVaultMembersPage* page = nullptr;
  // Empty means the add dialog gives no answer, true that a member was added, false that it was
  // cancelled.
  std::optional<bool> add_answer;
  int adds = 0;
};

TEST(SharedVaultMembersPage, TheMembersAreaFollowsTheLoad) {
  // Each case sets the loaded members or the error, and names the one widget that must then
  // appear.
  struct Case {
    std::vector<core::SharedMember> members;
    std::optional<core::ServiceError> failure;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, "members_empty"},
      {{}, core::ServiceError{"FfiError.NotFound(no cached member list)", core::ErrorKind::NotFound}, "members_empty"},
      {{}, core::ServiceError{"FfiError.Network(unreachable)", core::ErrorKind::Network}, "members_error"},
      {{{"a@x", "owner", "F"}}, std::nullopt, "members_card"},
  };
  for (const auto& c : cases) {
    auto fake = family("owner");
    fake->members = c.members;
    // The key is the fake's short call name, and it has to be set before the harness starts
    // loading.
    if (c.failure) fake->fail["members"] = *c.failure;
    Harness h(fake);
    EXPECT_TRUE(h.shown(c.shown)) << c.shown;
    // Checked in each case, so the retry button must be there on an error and missing otherwise.
    EXPECT_EQ(h.shown("members_retry"), std::string(c.shown) == "members_error");
  }
}

TEST(SharedVaultMembersPage, RetryLoadsTheMembersAgain) {
  auto fake = family("owner");
  fake->fail["members"] = core::ServiceError{"FfiError.Network(unreachable)", core::ErrorKind::Network};
  Harness h(fake);
  // Cleared only after the harness has finished the first, failing load. The click below then gets
  // the four members that were configured all along.
  fake->fail.clear();
  h.window->findChild<ds::ZelviButton*>("members_retry")->click();
  app_core::testing::process_events_until([&] { return h.shown("members_card"); });
  EXPECT_EQ(h.count("member_row"), 4);
}

TEST(SharedVaultMembersPage, OnlyAnOwnerOrAdminSeesAddAndTheMenus) {
  struct Case {
    const char* role;
    bool add;
    int menus;  // dana and erin: never the owner, never oneself
  };
  // An admin gets the same two menus as an owner, on dana and erin. Dana being an admin too does
  // not exclude her.
  for (const auto& c : {Case{"owner", true, 2}, Case{"admin", true, 2}, Case{"member", false, 0}}) {
    Harness h(family(c.role));
    EXPECT_EQ(h.shown("members_add"), c.add) << c.role;
    EXPECT_EQ(h.count("member_more"), c.menus) << c.role;
    EXPECT_EQ(h.window->findChild<QLabel*>("members_vault_name")->text(), "Family");
  }
}

TEST(SharedVaultMembersPage, AnUnknownRoleShowsUnchanged) {
  Harness h(family("owner"));
  QStringList roles;
  // Reads the accessible names, so the test sees the same role text as a screen reader.
  for (auto* badge : h.window->findChildren<QWidget*>("member_role")) roles << badge->accessibleName();
  // The second "Owner" is the user, who has that role in this setup. The known roles get a label,
  // while "guest" keeps its spelling and lower case.
  EXPECT_EQ(roles, (QStringList{"Owner", "Owner", "Admin", "guest"}));
}

TEST(SharedVaultMembersPage, AddingReloadsBothListsAndShowsTheToast) {
  Harness h(family("admin"));
  h.add_answer = true;
  // Drops the entries from the first load, so that whatever appears next comes from the reload.
  h.shared->log.clear();
  h.page->add_member();
  app_core::testing::process_events_until([&] { return !h.shared->log.empty(); });
  EXPECT_EQ(h.adds, 1);
  EXPECT_EQ(h.toasts.shown, (std::vector<std::string>{"Member added"}));
  // The vault list leaves no trace in the fake's log, so the members entry is the one that can be
  // observed here.
  EXPECT_EQ(h.shared->log.front(), "members sv1");
}

TEST(SharedVaultMembersPage, AWrongPasswordKeepsTheRemovalOpenAndASuccessReloadsBeforeTheToast) {
  Harness r(family("owner"));
  const core::SharedMember erin{"erin@example.com", "guest", "7777"};
  // The failure concerns the removal only, so the lists keep loading normally while the dialog is
  // open.
  r.shared->fail["remove"] =
      core::ServiceError{"FfiError.InvalidPassword(wrong master password)", core::ErrorKind::InvalidCredentials};
  r.page->show_member_menu(erin, nullptr);  // no anchor: nothing
  settle();
  EXPECT_FALSE(r.shown("remove_member_dialog"));
  std::optional<bool> removed;
  // Opens the dialog directly, without the page's own callback, so its result can be caught in
  // removed. That stays empty as long as the dialog has not answered, which is different from an
  // answer of false.
  st::show_remove_member_dialog(
      {r.window.get(), r.scope.get(), &app_core::l10n::AppLocalizations::en(), &r.toasts, ds::Scale()}, "sv1", erin)
      .then(nullptr, [&removed](core::Task<bool>::Result res) { removed = res && *res; });
  auto* dialog = dynamic_cast<st::RemoveMemberDialog*>(r.window->findChild<QWidget*>("remove_member_dialog"));
  ASSERT_NE(dialog, nullptr);
  dialog->password_field()->set_text("wrong");
  dialog->submit();
  settle();
  // After the refusal the dialog must still be there with an error, the typed text kept, and no
  // result delivered to the caller.
  EXPECT_TRUE(r.shown("remove_member_dialog"));
  EXPECT_FALSE(dialog->error_text().isEmpty());
  EXPECT_EQ(dialog->password_field()->text(), "wrong");
  EXPECT_FALSE(removed.has_value());
  r.shared->fail.clear();
  // The same dialog is submitted again with its text untouched, so this also shows that a failed
  // attempt does not leave it stuck as busy.
  dialog->submit();
  settle();
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(*removed);
  EXPECT_EQ(r.shared->log.back(), "remove sv1 erin@example.com");

  // What the page does with that success: both lists at once, the toast after the items.
  r.shared->log.clear();
  // Called directly, because the dialog above was not opened by the page and so did not tell it
  // about the removal.
  r.page->member_removed(erin);
  app_core::testing::process_events_until([&] { return r.shared->log.size() >= 1; });
  // The item reload has started but is still held by pending, so the toast must not have appeared
  // yet.
  EXPECT_EQ(r.vault->refreshes, 1);
  EXPECT_TRUE(r.toasts.shown.empty());
  // Letting the reload finish is what allows the toast. If the page showed it without waiting, the
  // emptiness check just above would fail.
  r.vault->pending.complete({});
  settle();
  EXPECT_EQ(r.toasts.shown, (std::vector<std::string>{"Removed erin@example.com"}));
  EXPECT_NE(std::find(r.shared->log.begin(), r.shared->log.end(), "members sv1"), r.shared->log.end());
}

// Opens the same vault at two window sizes. Both must activate it and go to "/", but only the 400
// by 420 window must also leave "tab-home" as the pending action.
TEST(SharedVaultMembersPage, OpenGoesHomeAndTheNarrowLayoutAsksForTheHomeTab) {
  struct Case {
    QSize window;
    std::optional<std::string> pending;
  };
  for (const auto& c : {Case{{1200, 800}, std::nullopt}, Case{{400, 420}, std::string("tab-home")}}) {
    auto fake = family("owner");
    ds::testing::ensure_widget_application();
    // Declared before the window, so it is destroyed after it and stays valid for the page, which
    // was given a plain pointer to it.
    app_core::state::Scope scope(std::vector<app_core::state::Override>{app_core::state::override_value(
        core::shared_vault_service_provider, std::shared_ptr<core::SharedVaultService>(fake))});
    scope.set(core::locale_provider, core::AppLocale::En);
    QWidget window;
    window.resize(c.window);
    ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
    // Records where the page navigates. Both go and push write to the same list, so the test
    // checks the destination and the number of moves, not which of the two was used.
    struct Recorder final : vault_ui::router::Navigator {
      void go(std::string_view location) override { went.emplace_back(location); }
      void push(std::string_view location, std::optional<std::string>) override { went.emplace_back(location); }
      bool can_pop() const override { return false; }
      void pop() override {}
      std::optional<std::string> top_location() const override { return std::nullopt; }
      std::vector<std::string> went;
    };
    auto navigator = std::make_shared<Recorder>();
    std::vector<std::string> activated;
    st::SharedVaultListPageParts parts;
    parts.scope = &scope;
    parts.navigator = navigator;
    // Reports completion at once, so the navigation that follows the activation can happen within
    // the next settle.
    parts.activate_vault = [&activated](const std::string& id, std::function<void()> done) {
      activated.push_back(id);
      done();
    };
    auto* page = new st::SharedVaultListPage(std::move(parts), &window);
    page->setGeometry(window.rect());
    window.show();
    settle();
    page->open_vault(fake->vaults[0]);
    settle();
    // The id passed on is the local one, "lv1", and not the shared vault's id "sv1".
    EXPECT_EQ(activated, (std::vector<std::string>{"lv1"}));
    EXPECT_EQ(navigator->went, (std::vector<std::string>{"/"}));
    EXPECT_EQ(scope.read(core::pending_quick_action_provider), c.pending);
  }
}

TEST(SharedVaultMembersPageScreenshots, BadgesAndAMenu) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    Harness h(family("owner"), brightness);
    ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "shared_vault_members_" + theme));
    // There are two such buttons in this setup, on dana and erin; either one will do for the
    // picture.
    auto* more = h.window->findChild<ds::ZelviButton*>("member_more");
    ASSERT_NE(more, nullptr);
    more->click();
    // Gives the opened menu time to be laid out before the second picture is taken.
    settle();
    ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "shared_vault_members_menu_" + theme));
  }
}

}  // namespace shared_vault_members_page_test
