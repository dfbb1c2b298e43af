// The welcome and restore pages: both push their targets, the fingerprint
// pill, and the erase with its confirmation, inert controls and failure.
#include <gtest/gtest.h>

#include <QApplication>

#include "vault_ui/auth/welcome_pages.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"

namespace welcome_pages_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
using vault_ui::auth_pages_support::Harness;
using namespace std::chrono_literals;

// Finds the buttons by object name and skips hidden ones, so a dialog that is closed but not yet
// deleted is not pressed again. The click is handled first, then 400 ms of virtual time run the
// timers due by then, and the last settle delivers what those posted. If no such button is
// visible, nothing is pressed.
void answer_confirm(Harness& h, bool yes) {
  for (auto* button : h.window->findChildren<design_system::ZelviButton*>(yes ? "confirm_button" : "cancel_button"))
    if (button->isVisible()) {
      button->click();
      break;
    }
  Harness::settle();
  h.timers.advance(400ms);
  Harness::settle();
}

void show(Harness& h, QWidget* page) {
  page->resize(560, 640);
  h.window->show();
  page->show();
  Harness::settle();
}

// Four buttons on two pages share one check. The prefix of the button's name picks the page, and
// with it the location that going back must return to.
TEST(WelcomePage, BothButtonsPushSoBackReturns) {
  struct Case {
    const char* button;
    const char* target;
  };
  for (const auto& c : {Case{"welcome_create", "/welcome/create"}, Case{"welcome_join", "/welcome/bootstrap"},
                        Case{"restore_from_sync", "/welcome/bootstrap"}, Case{"restore_create", "/welcome/create"}}) {
    Harness h;
    const bool welcome = std::string(c.button).starts_with("welcome");
    QWidget* page = welcome ? static_cast<QWidget*>(new auth::WelcomePage(h.context(), h.window.get()))
                            : new auth::RestoreAccountPage(h.context(), h.window.get());
    show(h, page);
    // Set after the page is shown, so the stack holds just this page's location. A push leaves it
    // underneath for pop() to return to.
    h.navigator->stack = {welcome ? "/welcome" : "/restore"};
    page->findChild<design_system::ZelviButton*>(c.button)->click();
    Harness::settle();
    EXPECT_EQ(h.navigator->events, std::vector<std::string>{std::string("push ") + c.target}) << c.button;
    ASSERT_TRUE(h.navigator->can_pop());
    h.navigator->pop();
    EXPECT_EQ(h.navigator->top_location(), welcome ? "/welcome" : "/restore");
  }
}

TEST(WelcomePage, TheButtonColumnIs300Wide) {
  Harness h;
  auto* page = new auth::WelcomePage(h.context(), h.window.get());
  show(h, page);
  EXPECT_EQ(page->button_column()->width(), 300);
  EXPECT_EQ(page->create_button()->width(), 300);
}

TEST(RestorePage, ThePillNeedsAFingerprint) {
  struct Case {
    std::optional<std::string> fingerprint;
    bool fails;
    QString shown;
  };
  // The last case has a fingerprint but makes reading it fail. That must look the same as having
  // none: no pill and no toast.
  for (const auto& c : {Case{"AB12-CD34", false, "Account fingerprint: AB12-CD34"}, Case{std::nullopt, false, ""},
                        Case{"AB12", true, ""}}) {
    Harness h;
    h.info->fingerprint = c.fingerprint;
    h.info->fingerprint_fails = c.fails;
    auto* page = new auth::RestoreAccountPage(h.context(), h.window.get());
    show(h, page);
    EXPECT_EQ(page->fingerprint_text(), c.shown);
    EXPECT_EQ(page->fingerprint_pill()->isVisible(), !c.shown.isEmpty());
    EXPECT_TRUE(h.toast_text().isEmpty());
  }
}

TEST(RestorePage, EraseIsInertWhileRunningAndLandsOnWelcome) {
  Harness h;
  h.scope->set(core::has_account_provider, true);
  auto* page = new auth::RestoreAccountPage(h.context(), h.window.get());
  show(h, page);
  page->controller().erase();
  Harness::settle();
  answer_confirm(h, true);
  // The fake erase stays unanswered until erases.answer(), which holds the page in its busy state
  // while the controls are tried.
  ASSERT_TRUE(page->controller().busy());
  EXPECT_FALSE(page->restore_button()->is_interactive());
  EXPECT_FALSE(page->create_button()->is_interactive());
  EXPECT_FALSE(page->erase_link()->isEnabled());
  page->restore_button()->click();
  page->controller().erase();  // a second erase does not start
  Harness::settle();
  // Neither the press on the inert button nor the second erase left a trace: no navigation was
  // recorded and the service was called once.
  EXPECT_TRUE(h.navigator->events.empty());
  EXPECT_EQ(h.info->erases.calls, 1);
  h.info->erases.answer({});
  Harness::settle();
  EXPECT_FALSE(h.scope->read(core::has_account_provider));
  EXPECT_FALSE(h.scope->read(core::has_vault_provider));
  EXPECT_FALSE(h.scope->read(core::is_unlocked_provider));
  // The erase leaves with "go" and not "push", and clears the account, vault and unlocked states
  // as well.
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /welcome"});
  EXPECT_EQ(h.toast_text(), "Local data erased");
  EXPECT_FALSE(page->controller().busy());
}

TEST(RestorePage, AnEraseFinishingAfterThePageWentAwayStillClearsTheStates) {
  Harness h;
  h.scope->set(core::has_account_provider, true);
  h.scope->set(core::has_vault_provider, true);
  auto* page = new auth::RestoreAccountPage(h.context(), h.window.get());
  show(h, page);
  page->controller().erase();
  Harness::settle();
  answer_confirm(h, true);
  // The page goes away while its erase is still running. The answer must then work without the
  // page: the states are cleared, but no navigation and no toast follow.
  delete page;
  h.info->erases.answer({});
  Harness::settle();
  EXPECT_FALSE(h.scope->read(core::has_account_provider));
  EXPECT_FALSE(h.scope->read(core::has_vault_provider));
  EXPECT_FALSE(h.scope->read(core::is_unlocked_provider));
  EXPECT_TRUE(h.navigator->events.empty());
  EXPECT_TRUE(h.toast_text().isEmpty());
}

TEST(RestorePage, ADeclinedEraseChangesNothingAndAFailureIsAToast) {
  Harness h;
  h.scope->set(core::has_account_provider, true);
  auto* page = new auth::RestoreAccountPage(h.context(), h.window.get());
  show(h, page);
  page->controller().erase();
  Harness::settle();
  answer_confirm(h, false);
  // Declining stops before the service is reached, so the page is not busy and its buttons work
  // again.
  EXPECT_EQ(h.info->erases.calls, 0);
  EXPECT_FALSE(page->controller().busy());
  EXPECT_TRUE(page->restore_button()->is_interactive());
  EXPECT_TRUE(h.scope->read(core::has_account_provider));
  page->controller().erase();
  Harness::settle();
  answer_confirm(h, true);
  // The user must see the friendly text for the Io kind and not the raw message. A failed erase
  // also keeps the account state and stays on the page, as nothing can be taken as erased.
  h.info->erases.answer(
      std::unexpected(core::ServiceError{"FfiError.io(field0: disk)", core::ErrorKind::Io, {}, "disk"}));
  Harness::settle();
  EXPECT_EQ(h.toast_text().toStdString(), std::string(h.table->friendly_error_file_io()));
  EXPECT_EQ(h.toasts->current()->tone(), design_system::ToastTone::danger);
  EXPECT_TRUE(h.scope->read(core::has_account_provider));
  EXPECT_FALSE(page->controller().busy());
  EXPECT_TRUE(h.navigator->events.empty());
}

}  // namespace welcome_pages_test
