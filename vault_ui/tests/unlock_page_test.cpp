// The unlock page: the automatic biometric prompt's conditions, biometric
// answers, wrong passwords with the shake, hint bubble and recovery link,
// the success path's writes in order, the notices, and the recovery
// dialog's reset and erase.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "app_core/services/preferences_providers.hpp"
#include "base/tests/death_tests.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/widgets/cards.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"

namespace unlock_page_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
using vault_ui::auth_pages_support::Harness;
using namespace std::chrono_literals;

// The state in which the fingerprint button works. The table below shows that losing either the
// enabled setting or the held key leaves the button in place but inactive, while an all-false
// capability removes it.
constexpr core::BiometricCapability ready_biometric{
    .available = true, .enrolled = true, .enabled = true, .key_held = true};

// Several buttons may carry the same object name, so the first one on screen is taken. A Qt widget
// counts as visible only while its window is shown too, so this finds nothing before the window is
// up.
design_system::ZelviButton* visible_button(QWidget& root, const char* name) {
  for (auto* button : root.findChildren<design_system::ZelviButton*>(name))
    if (button->isVisible()) return button;
  return nullptr;
}

// Answers the open confirmation dialog.
void answer_confirm(Harness& h, bool yes) {
  // The search starts at the window, not the page, since the confirmation needn't be a child of
  // the page. A missing button ends only this helper, because ASSERT_NE returns from the function
  // it stands in, and the calling test runs on.
  auto* button = visible_button(*h.window, yes ? "confirm_button" : "cancel_button");
  ASSERT_NE(button, nullptr);
  button->click();
  Harness::settle();
  // The harness's timers move only when told to, so whatever the dialog does on a timer after the
  // click needs this step to finish.
  h.timers.advance(400ms);
  Harness::settle();
}

// Puts an unlock page into the harness's window. The page is handed that window as its parent and
// isn't deleted here, and the harness is held by reference, so the harness has to be declared
// first and outlive this object.
struct Page {
  // Tests set the fake's capability and the starting values of the scope before making a Page,
  // because this constructor already shows it and runs its first frame.
  explicit Page(Harness& h) : harness(h) {
    page = new auth::UnlockPage(h.context(), h.window.get());
    page->resize(420, 640);
    // The window goes first: a child widget isn't visible until its parents are, and the tests ask
    // isVisible() of the page's parts.
    h.window->show();
    page->show();
    Harness::settle();  // the first frame
  }
  auth::UnlockController& c() { return page->controller(); }
  // Goes through the input widget instead of the controller, so that what the page does on a
  // keystroke happens too, such as holding back the automatic prompt or hiding the hint bubble.
  void type(const QString& text) {
    vault_ui::auth_pages_support::type_into(page->password_input(), text);
    Harness::settle();
  }
  // The open dialog (it has no meta-object of its own, so by its C++ type).
  auth::RecoveryResetDialog* dialog() const {
    // A hidden dialog is passed over, so a closed one that hasn't been destroyed yet counts as
    // gone and the result is null.
    for (auto* child : harness.window->findChildren<QWidget*>(QStringLiteral("recovery_dialog")))
      if (auto* found = dynamic_cast<auth::RecoveryResetDialog*>(child); found != nullptr && !found->isHidden())
        return found;
    return nullptr;
  }

  Harness& harness;
  auth::UnlockPage* page = nullptr;
};

// A scope without the auth service makes no unlock page: the program ends
// there, naming the binding, rather than showing a button that does nothing.
TEST(UnlockPageDeathTest, WithoutTheAuthServiceThePageIsNotMade) {
  base::testing::use_fastest_sound_death_test_style();
  Harness h;
  // This scope binds nothing at all. Only the scope pointer of the copied context is swapped, and
  // the rest still comes from the harness.
  app_core::state::Scope unbound({});
  auto context = h.context();
  context.scope = &unbound;
  // The statement runs in a child process, so no page is left behind in this one. The text is
  // matched against what the child wrote to its error output.
  EXPECT_DEATH(auth::UnlockPage(context, h.window.get()), "authServiceProvider must be overridden by the host app");
}

TEST(UnlockPageGeometry, ShakeOffsetAndCaret) {
  EXPECT_DOUBLE_EQ(auth::shake_offset(0), 0);
  EXPECT_NEAR(auth::shake_offset(0.1), std::sin(M_PI * 0.5) * 9 * 0.9, 1e-9);  // 8.1, the first swing's peak
  EXPECT_NEAR(auth::shake_offset(0.5), std::sin(M_PI * 2.5) * 9 * 0.5, 1e-9);  // 4.5
  EXPECT_DOUBLE_EQ(auth::shake_offset(1), 0);
  const QPolygonF caret = auth::caret_triangle(14, 7);
  ASSERT_EQ(caret.size(), 3);
  // The triangle points down. Its base lies half a pixel above y = 0, and the tip sits at half the
  // width and the full height: (7, 7) for 14 by 7.
  EXPECT_EQ(caret[0], QPointF(0, -0.5));
  EXPECT_EQ(caret[1], QPointF(14, -0.5));
  EXPECT_EQ(caret[2], QPointF(7, 7));
  EXPECT_EQ(auth::hint_bubble_offset, 48);
}

TEST(UnlockPageAutoPrompt, WhenTheBiometricPromptOpensByItself) {
  // Rows fill these fields by position and may stop early, in which case the defaults below apply.
  // A row without a toast text therefore claims that the tap is accepted.
  struct Case {
    const char* name;
    core::BiometricCapability capability;
    bool tried_before = false;  // a second unlock page of this run
    bool type_first = false;
    bool due = false;         // the check-in interval has passed
    bool stored_time = true;  // a last master-password time is stored
    bool prompts = false;
    auth::BiometricArea area = auth::BiometricArea::button;
    bool button_active = false;
    std::string tap_toast{};  // "" : the tap unlocks
  };
  const auto& en = vault_ui::l10n::localizations_for(core::AppLocale::En);
  const std::string not_enabled = en.unlock_biometric_not_enabled_for_vault("Fingerprint");
  const std::string need_master = en.qa_unlock_need_master_for_biometric("Fingerprint");
  // The prompt opens by itself only if the capability is ready, no earlier page of the run has
  // used the try, nothing was typed and no check-in is due. Each row that doesn't prompt breaks
  // just one of these. A missing time isn't an obstacle.
  const std::vector<Case> cases{
      {"first page of the run", ready_biometric, false, false, false, true, true, auth::BiometricArea::button, true},
      {"second page", ready_biometric, true, false, false, true, false, auth::BiometricArea::button, true},
      {"typed first", ready_biometric, false, true, false, true, false, auth::BiometricArea::button, true},
      {"not enabled",
       {.available = true, .enrolled = true, .enabled = false, .key_held = false},
       false,
       false,
       false,
       true,
       false,
       auth::BiometricArea::button,
       false,
       not_enabled},
      {"unavailable", {}, false, false, false, true, false, auth::BiometricArea::none, false},
      {"due", ready_biometric, false, false, true, true, false, auth::BiometricArea::due_text, true},
      {"no stored time", ready_biometric, false, false, false, false, true, auth::BiometricArea::button, true},
      {"no key held",
       {.available = true, .enrolled = true, .enabled = true, .key_held = false},
       false,
       false,
       false,
       true,
       false,
       auth::BiometricArea::button,
       false,
       need_master},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.biometric->capability_answer = c.capability;
    h.scope->set(core::master_password_interval_provider, core::MasterPasswordInterval::Week);
    const auto now = h.clock.wall_now();
    // The interval is a week, so a master-password time 8 days old is due and one from an hour ago
    // isn't.
    if (c.stored_time) (void)h.preferences->set_last_master_password_at(now - (c.due ? 8 * 24h : 1h));
    // The mark lives in the scope, so it outlasts a single page. A page whose check-in isn't due
    // sets it even if no prompt came: typing first uses up the run's try as well.
    h.scope->set(auth::auto_biometric_tried_provider, c.tried_before);
    Page p(h);
    if (c.type_first) p.type("abc");
    // The prompt waits 250 ms. One millisecond short of that nothing may have been asked yet,
    // whatever the row.
    h.timers.advance(249ms);
    Harness::settle();
    EXPECT_EQ(h.biometric->unlocks.calls, 0);
    h.timers.advance(1ms);
    Harness::settle();
    EXPECT_EQ(h.biometric->unlocks.calls, c.prompts ? 1 : 0);
    // A due check-in leaves the automatic prompt for a later page.
    EXPECT_EQ(h.scope->read(auth::auto_biometric_tried_provider), c.tried_before || !c.due);
    EXPECT_EQ(p.c().biometric_area(), c.area);
    EXPECT_EQ(p.c().master_password_due(), c.due);
    EXPECT_EQ(p.c().biometric_button_active(), c.button_active);
    // With no time stored, the page stores the current one and lets the interval count from there.
    // Without that write the check-in could never become due.
    if (!c.stored_time) {
      EXPECT_EQ(h.preferences->last_master_password_at(), now);
    }
    if (c.area == auth::BiometricArea::button) {
      EXPECT_TRUE(p.page->biometric_button()->isVisible());
      EXPECT_EQ(p.page->biometric_button()->accessibleName(), "Fingerprint");
      const int before = h.biometric->unlocks.calls;
      p.page->biometric_button()->click();
      Harness::settle();
      if (c.tap_toast.empty() && !p.c().busy()) {
        EXPECT_EQ(h.biometric->unlocks.calls, before + 1);
      } else if (!c.tap_toast.empty()) {
        // An inactive button still takes the tap, but answers with the reason in a toast and never
        // reaches the biometric service.
        EXPECT_EQ(h.biometric->unlocks.calls, before);
        EXPECT_EQ(h.toast_text().toStdString(), c.tap_toast);
      }
    } else {
      // Covers both areas without a button: none, where the device offers no biometrics, and the
      // text that asks for the master password when the check-in is due.
      EXPECT_FALSE(p.page->biometric_button()->isVisible());
    }
  }
}

TEST(UnlockPageAutoPrompt, CancellingTheFirstPromptLeavesTheFieldFocused) {
  Harness h;
  h.biometric->capability_answer = ready_biometric;
  Page p(h);
  h.timers.advance(250ms);
  Harness::settle();
  // The fake holds each call until the test answers it, which is what lets the busy state be seen
  // between the prompt and its cancelling.
  ASSERT_EQ(h.biometric->unlocks.waiting.size(), 1u);
  EXPECT_TRUE(p.c().busy());
  h.biometric->unlocks.answer(core::BiometricUnlockResult::Canceled);
  Harness::settle();
  EXPECT_FALSE(p.c().busy());
  EXPECT_FALSE(p.c().error());
  // The focus belongs to the line editor inside the input. Asking the window for its focus widget
  // works even when the window isn't the active one, as happens in a test run.
  EXPECT_EQ(h.window->focusWidget(), p.page->password_input()->editor());
}

TEST(UnlockPageBiometric, EveryAnswerHasItsMessageAndNoneCountsAsAFailure) {
  const auto& en = vault_ui::l10n::localizations_for(core::AppLocale::En);
  struct Case {
    std::optional<core::BiometricUnlockResult> result;  // none: the call fails
    std::optional<std::string> error;
    std::string toast;
    bool unlocked = false;
  };
  // Answers go to different places: a cancelled prompt says nothing, a missing key is explained in
  // a toast, and the other failures fill the page's error line.
  const std::vector<Case> cases{
      {core::BiometricUnlockResult::Success, std::nullopt, "", true},
      {core::BiometricUnlockResult::Canceled, std::nullopt, ""},
      {core::BiometricUnlockResult::Invalidated,
       "Fingerprint was reset (due to a system or app update) — unlock with your master password, then re-enable it "
       "in Settings → Security.",
       ""},
      {core::BiometricUnlockResult::Failed, "Biometric unlock failed — please use your master password", ""},
      {core::BiometricUnlockResult::NoKeyHeld, std::nullopt, en.qa_unlock_need_master_for_biometric("Fingerprint")},
      {std::nullopt, "sensor gone", ""},  // a ready-made text stays as it is
  };
  for (const auto& c : cases) {
    Harness h;
    h.biometric->capability_answer = ready_biometric;
    // With the run's try already used, no automatic prompt can add a call, so the one made below
    // is the first and the answer reaches it.
    h.scope->set(auth::auto_biometric_tried_provider, true);
    Page p(h);
    p.c().biometric_unlock();
    if (c.result) {
      h.biometric->unlocks.answer(*c.result);
    } else {
      h.biometric->unlocks.answer(std::unexpected(core::ServiceError{"sensor gone"}));
    }
    Harness::settle();
    EXPECT_EQ(p.c().error(), c.error);
    EXPECT_EQ(h.toast_text().toStdString(), c.toast);
    // Biometric failures are kept out of the count because the recovery link hangs on it. The
    // field doesn't shake for them either.
    EXPECT_EQ(p.c().failed_attempts(), 0);
    EXPECT_FALSE(p.c().busy());
    EXPECT_EQ(p.page->shown_shake_offset(), 0);
    EXPECT_EQ(h.scope->read(core::is_unlocked_provider), c.unlocked);
    EXPECT_EQ(h.navigator->events, c.unlocked ? std::vector<std::string>{"go /"} : std::vector<std::string>{});
    // Only the master password counts as one.
    EXPECT_FALSE(h.scope->read(core::unlocked_with_master_password_provider));
  }
}

TEST(UnlockPagePassword, AnotherSessionHoldingTheDataFolderIsSaidAsSuch) {
  Harness h;
  Page p(h);
  p.type("correct horse");
  // Refused again and again with the right password: never taken for a wrong one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    p.c().unlock();
    // The second argument picks the call to answer, counted from the harness's first unlock, since
    // answered calls keep their place.
    h.auth->refuse_with(core::AuthErrorKind::DataFolderInUse, static_cast<std::size_t>(attempt));
    Harness::settle();
    EXPECT_EQ(p.c().error(), "Orbalen is already open on this data folder, in another session");
    EXPECT_FALSE(p.c().busy());
    EXPECT_FALSE(h.scope->read(core::is_unlocked_provider));
  }
  // Three refusals are more than the two wrong passwords that bring up the recovery link, so a
  // count that included them would show here.
  EXPECT_EQ(p.c().failed_attempts(), 0);
  EXPECT_FALSE(p.c().shows_recovery_link());
}

TEST(UnlockPagePassword, WrongPasswordsShakeShowTheHintAndThenTheRecoveryLink) {
  Harness h;
  h.info->hint = "the blue one";
  h.scope->set(auth::auto_biometric_tried_provider, true);
  Page p(h);
  // The field is still empty. The page refuses this itself, without a shake count or a call to the
  // service.
  p.c().unlock();
  EXPECT_EQ(p.c().error(), "Please enter your master password");
  EXPECT_EQ(p.c().failed_attempts(), 0);
  p.type("wrong horse");
  p.c().unlock();
  EXPECT_TRUE(p.c().busy());
  // Just one entry: the empty attempt before it never got to the service. The numbering of the
  // answers below starts from this call.
  ASSERT_EQ(h.auth->passwords, std::vector<std::string>{"wrong horse"});
  h.auth->refuse_with(core::AuthErrorKind::InvalidCredentials);
  Harness::settle();
  EXPECT_EQ(p.c().error(), "That master password is incorrect. Please try again.");
  EXPECT_EQ(p.c().failed_attempts(), 1);
  EXPECT_TRUE(p.c().bubble_shown());
  EXPECT_TRUE(p.page->hint_bubble()->isVisible());
  EXPECT_EQ(p.page->hint_bubble()->hint(), "the blue one");
  EXPECT_FALSE(p.c().shows_recovery_link());
  EXPECT_EQ(p.page->password_input()->text(), "wrong horse");  // kept for another try
  h.timers.advance(48ms);                                      // t = 0.107 of the shake
  // The formula gives about 8.0 here: sin(5π · 0.107) is 0.99, times 9, times 0.893. The bound of
  // 7 leaves room for rounding of the time.
  EXPECT_GT(p.page->shown_shake_offset(), 7.0);
  // That makes 498 ms in all, past the end of the shake, and the offset must be back at exactly 0.
  h.timers.advance(450ms);
  EXPECT_EQ(p.page->shown_shake_offset(), 0);
  // A keystroke hides the bubble.
  p.type("wrong horse 2");
  EXPECT_FALSE(p.c().bubble_shown());
  p.c().unlock();
  h.auth->set_plain_state();
  // A failure without a kind gets the general message, and its raw text "pipe closed" isn't shown.
  // The index is 1 because this is the second call that reached the service.
  h.auth->unlocks.answer(std::unexpected(core::AuthFailure{std::nullopt, "pipe closed"}), 1);
  Harness::settle();
  EXPECT_EQ(p.c().error(), "Unlock failed. Please try again.");
  // A failure that judged no password is no wrong one.
  EXPECT_EQ(p.c().failed_attempts(), 1);
  EXPECT_FALSE(p.c().shows_recovery_link());
  p.c().unlock();
  // The second password judged wrong brings the count to 2, and with it the recovery link. The
  // failed call in between changed nothing.
  h.auth->refuse_with(core::AuthErrorKind::InvalidCredentials, 2);
  Harness::settle();
  EXPECT_EQ(p.c().failed_attempts(), 2);
  EXPECT_TRUE(p.c().shows_recovery_link());
  EXPECT_FALSE(p.page->findChild<QWidget*>("unlock_recovery_link")->isHidden());
}

TEST(UnlockPagePassword, SuccessWritesPreferencesAndStatesInOrder) {
  Harness h;
  h.scope->set(auth::auto_biometric_tried_provider, true);
  (void)h.preferences->set_master_password_changed_elsewhere(true);
  h.scope->set(auth::unlock_notice_provider, std::optional<auth::UnlockNotice>(auth::UnlockNotice{"Changed", "Done"}));
  std::vector<std::string> events;
  // Notes what the preferences hold at the moment a state changes. The preferences report no
  // changes here themselves, so this is how the order of their writes becomes visible.
  auto snapshot = [&](const std::string& what) {
    events.push_back(what + " last=" + (h.preferences->last_master_password_at() ? "set" : "none") +
                     " count=" + std::to_string(h.preferences->master_unlock_count()) +
                     " elsewhere=" + (h.preferences->master_password_changed_elsewhere() ? "yes" : "no"));
  };
  auto a = h.scope->listen(core::unlocked_with_master_password_provider, [&](bool, bool) { snapshot("master"); });
  auto b = h.scope->listen(auth::unlock_notice_provider, [&](const auto&, const auto&) { snapshot("notice"); });
  auto c = h.scope->listen(core::is_unlocked_provider, [&](bool, bool) { snapshot("unlocked"); });
  Page p(h);
  p.type("correct horse battery");
  p.c().unlock();
  // Time passes between pressing unlock and the answer, so the stored time can be told apart: it
  // must be that of the answer.
  h.clock.advance(5s);
  h.auth->unlocks.answer({});
  Harness::settle();
  // The time and the count are stored before the first state changes, the notice is cleared next,
  // and the mark for a change elsewhere is gone before the unlocked state is set. That state comes
  // last, so whoever reacts to it finds everything else already written.
  EXPECT_EQ(events,
            (std::vector<std::string>{"master last=set count=1 elsewhere=yes", "notice last=set count=1 elsewhere=yes",
                                      "unlocked last=set count=1 elsewhere=no"}));
  EXPECT_EQ(h.preferences->last_master_password_at(), h.clock.wall_now());
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /"});
}

// The idle timeout (or the window going to the background) as Enter is
// pressed: the lock comes after the unlock in the core, and the unlock's
// answer opens nothing, by the password or by the fingerprint.
TEST(UnlockPagePassword, AnUnlockALaterLockUndoesStaysOnThePage) {
  for (const bool by_biometric : {false, true}) {
    SCOPED_TRACE(by_biometric ? "biometric" : "password");
    Harness h;
    h.biometric->capability_answer = ready_biometric;
    h.scope->set(auth::auto_biometric_tried_provider, true);
    Page p(h);
    p.type("correct horse battery");
    // Starts the unlock at once and returns a second function that delivers the answer, so that a
    // lock can be put between the two. The inner one copies the index, because the outer call is
    // over by the time it runs.
    const auto unlock_and_answer = [&](std::size_t index) {
      by_biometric ? p.c().biometric_unlock() : p.c().unlock();
      return [&h, by_biometric, index] {
        if (by_biometric)
          h.biometric->unlocks.answer(core::BiometricUnlockResult::Success, index);
        else
          h.auth->unlocks.answer({}, index);
        Harness::settle();
      };
    };
    const auto answer_first = unlock_and_answer(0);
    EXPECT_EQ(h.auth->unlocks_under_way(), by_biometric ? 1 : 0);  // the fake service counts none itself
    (void)h.auth->lock();
    // The answer is a success, but for an unlock the lock has already overtaken. The page has to
    // drop it, or it would open the home over a locked vault.
    answer_first();
    EXPECT_EQ(h.auth->unlocks_under_way(), 0);
    // The fingerprint's core call comes after its prompt, so the lock may
    // have gone first: the page locks again after it.
    EXPECT_EQ(h.auth->locks_asked(), by_biometric ? 2u : 1u);
    EXPECT_FALSE(h.scope->read(core::is_unlocked_provider));
    EXPECT_FALSE(h.scope->read(core::unlocked_with_master_password_provider));
    EXPECT_TRUE(h.navigator->events.empty());
    // The dropped success isn't an error either: the page is ready for another try, with no
    // message and no failure counted.
    EXPECT_FALSE(p.c().busy());
    EXPECT_EQ(p.c().failed_attempts(), 0);
    EXPECT_EQ(p.c().error(), std::nullopt);

    // The next try, with no lock after it, opens the home.
    unlock_and_answer(1)();
    // Unchanged since the first try. For the fingerprint the 2 are the test's own lock and the
    // page's; a successful unlock with no lock after it adds none.
    EXPECT_EQ(h.auth->locks_asked(), by_biometric ? 2u : 1u);
    EXPECT_TRUE(h.scope->read(core::is_unlocked_provider));
    EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /"});
  }
}

TEST(UnlockPageNotices, TheNoticeWinsAndEitherUnlockClearsBoth) {
  for (const bool with_biometrics : {false, true}) {
    Harness h;
    h.biometric->capability_answer = ready_biometric;
    h.scope->set(auth::auto_biometric_tried_provider, true);
    (void)h.preferences->set_master_password_changed_elsewhere(true);
    Page p(h);
    // Only the stored mark is set at this point, and the controller makes the info notice from it.
    auto notice = p.c().notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Master password changed on another device");
    EXPECT_EQ(notice->tone, design_system::HintTone::info);
    h.scope->set(auth::unlock_notice_provider,
                 std::optional<auth::UnlockNotice>(auth::UnlockNotice{"Master password changed", "Use it now"}));
    // Read again, since the earlier result is a copy. The notice in the scope now takes the place
    // of the stored mark's.
    notice = p.c().notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Master password changed");
    EXPECT_EQ(notice->tone, design_system::HintTone::success);
    EXPECT_NE(p.page->findChild<QWidget*>("unlock_notice"), nullptr);
    if (with_biometrics) {
      p.c().biometric_unlock();
      h.biometric->unlocks.answer(core::BiometricUnlockResult::Success);
    } else {
      p.type("correct horse battery");
      p.c().unlock();
      h.auth->unlocks.answer({});
    }
    Harness::settle();
    // Both are cleared, though only one was on show. If the stored mark stayed, its notice would
    // come up once the one in the scope was gone.
    EXPECT_FALSE(h.scope->read(auth::unlock_notice_provider));
    EXPECT_FALSE(h.preferences->master_password_changed_elsewhere());
  }
}

// The notice after a password change is one long sentence: it wraps onto
// as many lines as it needs instead of being cut at the card's edge.
TEST(UnlockPageNotices, ALongNoticeWrapsWhole) {
  Harness h;
  Page p(h);
  const auto& texts = app_core::l10n::AppLocalizations::en();
  h.scope->set(auth::unlock_notice_provider, std::optional<auth::UnlockNotice>(auth::UnlockNotice{
                                                 std::string(texts.master_password_change_done()), ""}));
  // Lets the layout take in the new notice before any size is read.
  Harness::settle();
  auto* holder = p.page->findChild<QWidget*>("unlock_notice");
  ASSERT_NE(holder, nullptr);
  auto* card = holder->findChild<design_system::HintCard*>();
  ASSERT_NE(card, nullptr);
  design_system::HintCardOptions short_title;
  short_title.title = QStringLiteral("Changed");
  // A card whose short title needs one line serves as the measure at the same width, so the check
  // doesn't depend on the font's size. It never has to be shown.
  const design_system::HintCard one_line(short_title);
  EXPECT_GT(card->heightForWidth(card->width()), one_line.heightForWidth(card->width()));
  // Wanting more height isn't enough: the layout must have given the card all that its wrapped
  // text needs, or the last line would be cut.
  EXPECT_GE(card->height(), card->heightForWidth(card->width()));
  h.timers.advance(1s);  // the page's fade-in
  Harness::settle();
  ASSERT_TRUE(design_system::testing::grab_to_png(*p.page, "unlock_page_long_notice"));
}

TEST(UnlockPageRecovery, TheDialogsRulesAndASuccessfulReset) {
  Harness h;
  h.info->hint = "hint";
  h.scope->set(auth::auto_biometric_tried_provider, true);
  Page p(h);
  // Two wrong passwords are what it takes for the recovery link to appear. Each round answers its
  // own call by index.
  for (int i = 0; i < 2; ++i) {
    p.type("wrong");
    p.c().unlock();
    h.auth->refuse_with(core::AuthErrorKind::InvalidCredentials, static_cast<std::size_t>(i));
    Harness::settle();
  }
  ASSERT_TRUE(p.c().shows_recovery_link());
  p.c().show_recovery_dialog();
  auto* dialog = p.dialog();
  ASSERT_NE(dialog, nullptr);
  // The controller is reached through the dialog, so this reference must not be used once a
  // successful reset has closed it.
  auto& rules = dialog->controller();
  // "elevenchars" has 11 characters, one too few. "twelve chars" below has exactly 12, with the
  // space counted, and is accepted.
  rules.submit("OB-1", "elevenchars", "elevenchars");
  EXPECT_EQ(rules.error(), "New master password must be at least 12 characters");
  rules.submit("OB-1", "twelve chars", "twelve chars!");
  EXPECT_EQ(rules.error(), "The new passwords do not match");
  // Both rules are checked before the service is asked, so neither attempt has used up a reset
  // call.
  EXPECT_TRUE(h.info->reset_calls.empty());
  rules.submit("OB-BAD", "twelve chars", "twelve chars");
  EXPECT_TRUE(rules.busy());
  // The message is chosen by the error's kind. The text "reworded" is there to show that the
  // wording from below plays no part.
  h.info->resets.answer(std::unexpected(core::ServiceError{"reworded", core::ErrorKind::InvalidCredentials}));
  Harness::settle();
  EXPECT_FALSE(rules.busy());
  EXPECT_EQ(rules.error(), "Incorrect recovery key, please check and try again");
  EXPECT_EQ(h.info->reset_calls.front(), (std::pair<std::string, std::string>{"OB-BAD", "twelve chars"}));
  rules.submit("OB-GOOD", "twelve chars", "twelve chars");
  // Index 1, as the refused reset before it was call 0.
  h.info->resets.answer({}, 1);
  Harness::settle();
  EXPECT_EQ(p.dialog(), nullptr);
  // A reset leaves nothing of the old password on the page: the failures, the link, the bubble,
  // the hint, the error and the typed text all go.
  EXPECT_EQ(p.c().failed_attempts(), 0);
  EXPECT_FALSE(p.c().shows_recovery_link());
  EXPECT_FALSE(p.c().bubble_shown());
  EXPECT_FALSE(p.c().hint());
  EXPECT_FALSE(p.c().error());
  EXPECT_TRUE(p.page->password_input()->text().isEmpty());
  EXPECT_EQ(h.toast_text(), "Master password reset — unlock with your new password");
}

TEST(UnlockPageRecovery, EraseLandsOnWelcomeWithEveryStateFalseEvenAfterTheDialogClosed) {
  for (const bool close_first : {false, true}) {
    Harness h;
    h.scope->set(auth::auto_biometric_tried_provider, true);
    // All three states start as true, so finding them false at the end can only be the work of the
    // erase.
    h.scope->set(core::has_account_provider, true);
    h.scope->set(core::has_vault_provider, true);
    h.scope->set(core::is_unlocked_provider, true);
    Page p(h);
    p.c().show_recovery_dialog();
    ASSERT_NE(p.dialog(), nullptr);
    // This only opens the confirmation. The erase call is waiting at the service once the answer
    // was yes.
    p.dialog()->controller().erase_local();
    Harness::settle();
    answer_confirm(h, true);
    ASSERT_EQ(h.info->erases.waiting.size(), 1u);
    if (close_first) {
      // The dialog goes away while the erase is still running, so its answer arrives with no
      // dialog left to receive it.
      delete p.dialog();
      Harness::settle();
    }
    h.info->erases.answer({});
    Harness::settle();
    EXPECT_FALSE(h.scope->read(core::has_account_provider));
    EXPECT_FALSE(h.scope->read(core::has_vault_provider));
    EXPECT_FALSE(h.scope->read(core::is_unlocked_provider));
    if (close_first) {
      // Without the dialog there is no navigation and no toast, yet the states are still brought
      // in line with the erased data. Skipping them would leave the program believing in a vault
      // that is gone.
      EXPECT_TRUE(h.navigator->events.empty());
    } else {
      EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /welcome"});
      EXPECT_EQ(h.toast_text(), "Local data erased");
    }
  }
}

TEST(UnlockPageRecovery, AFailedEraseStaysInTheDialog) {
  Harness h;
  h.scope->set(auth::auto_biometric_tried_provider, true);
  h.scope->set(core::has_vault_provider, true);
  Page p(h);
  p.c().show_recovery_dialog();
  p.dialog()->controller().erase_local();
  Harness::settle();
  answer_confirm(h, true);
  h.info->erases.answer(
      std::unexpected(core::ServiceError{"FfiError.io(field0: disk)", core::ErrorKind::Io, {}, "disk"}));
  Harness::settle();
  ASSERT_NE(p.dialog(), nullptr);
  // The line shown is the table's text for the Io kind, not the raw text of the error.
  EXPECT_EQ(p.dialog()->controller().error(), std::string(h.table->friendly_error_file_io()));
  // The states change only after a successful erase: here the vault is still there and must be
  // reported so.
  EXPECT_TRUE(h.scope->read(core::has_vault_provider));
}

}  // namespace unlock_page_test
