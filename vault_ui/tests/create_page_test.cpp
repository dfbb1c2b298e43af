// The create-master-password page: the fallback score and labels, the
// checks before creating (length, strength of the text as it is now,
// match, hint), answers out of order, the confirmation, failures and
// success, and the tall window while the page shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/auth/create_page.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"

namespace create_page_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
using vault_ui::auth_pages_support::Harness;
using namespace std::chrono_literals;

const QString strong = QStringLiteral("Correct-Horse-Battery-9");

struct Page {
  explicit Page(Harness& h, auth::AuthPageContext context) : harness(h) {
    page = new auth::CreateMasterPasswordPage(context, h.window.get());
    page->resize(480, 760);
    h.window->show();
    page->show();
    Harness::settle();
  }
  explicit Page(Harness& h) : Page(h, h.context()) {}
  static void type(design_system::ZelviInput* input, const QString& text) {
    vault_ui::auth_pages_support::type_into(input, text);
  }
  void fill(const QString& password, const QString& confirmation, const QString& hint = {}) {
    type(page->password_input(), password);
    type(page->confirmation_input(), confirmation);
    type(page->hint_input(), hint);
  }
  // Fills the fields, submits and says yes to the confirmation: the creation is asked.
  void submit_confirmed(const QString& password, const QString& hint = {}) {
    fill(password, password, hint);
    page->submit();
    Harness::settle();
    answer_confirm(true);
  }
  // Lets the debounce run and the core answer `score`.
  void score(int value) {
    harness.timers.advance(300ms);
    harness.generator->scores.answer(value, harness.generator->scores.waiting.size() - 1);
    Harness::settle();
  }
  bool confirm_open() const {
    for (auto* button : harness.window->findChildren<design_system::ZelviButton*>("confirm_button"))
      if (button->isVisible()) return true;
    return false;
  }
  void answer_confirm(bool yes) {
    for (auto* button :
         harness.window->findChildren<design_system::ZelviButton*>(yes ? "confirm_button" : "cancel_button"))
      if (button->isVisible()) {
        button->click();
        break;
      }
    Harness::settle();
    harness.timers.advance(400ms);
    Harness::settle();
  }

  Harness& harness;
  auth::CreateMasterPasswordPage* page = nullptr;
};

TEST(CreatePageRules, FallbackScoresAndLabels) {
  struct Case {
    const char* text;
    int score;
  };
  const std::vector<Case> cases{
      {"abcdefg", 0},               // under 8
      {"abcdefghijk", 1},           // under 12
      {"abcdefghijkl", 2},          // twelve lower-case letters
      {"abcdefghijk1", 2},          // two classes
      {"Abcdefghijk1", 3},          // three classes
      {"abcdefghijklmnopqrst", 4},  // 20 or longer
      {"ab cd ef gh ij", 2},        // lower and other
      {"Ab cd ef gh i1", 4 - 1},    // four classes count as 3
  };
  for (const auto& c : cases) EXPECT_EQ(auth::fallback_score(QString::fromUtf8(c.text)), c.score) << c.text;
  const auto& en = vault_ui::l10n::localizations_for(core::AppLocale::En);
  const auto& zh = vault_ui::l10n::localizations_for(core::AppLocale::Zh);
  EXPECT_EQ(auth::strength_label(en, true, 3), "");
  EXPECT_EQ(auth::strength_label(en, false, -1), "Evaluating…");
  EXPECT_EQ(auth::strength_label(zh, false, -1), "评估中…");
  const std::vector<std::string> names{"Too weak", "Weak", "Fair", "Strong", "Very strong"};
  for (int score = 0; score <= 4; ++score) EXPECT_EQ(auth::strength_label(en, false, score), names[score]);
}

TEST(CreatePageRules, ChecksBeforeCreating) {
  struct Case {
    const char* name;
    QString password;
    QString confirmation;
    QString hint;
    std::optional<int> core_score;  // none: no answer yet
    std::string error;              // "" : the confirmation opens
  };
  const std::vector<Case> cases{
      {"eleven characters, rated highly", "Xy9!Xy9!Xy9", "Xy9!Xy9!Xy9", "", 4,
       "Master password must be at least 12 characters"},
      {"weak by the core", strong, strong, "", 1,
       "Master password is too weak — use 4+ unrelated words, or 14+ chars mixing case/digits/symbols"},
      {"weak by the fallback before any answer", "abcdefghijkl", "abcdefghijkl", "", std::nullopt,
       "Master password is too weak — use 4+ unrelated words, or 14+ chars mixing case/digits/symbols"},
      {"strong by the fallback before any answer", "Abcdefghijk1", "Abcdefghijk1", "", std::nullopt, ""},
      {"mismatch", strong, strong + "x", "", 4, "The two passwords do not match"},
      {"hint equal in other case", strong, strong, strong.toUpper(), 4,
       "The hint must not contain your master password"},
      {"hint containing it", strong, strong, "mine: " + strong + "!", 4,
       "The hint must not contain your master password"},
      {"hint of spaces only", strong, strong, "    ", 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Page p(h);
    Page::type(p.page->password_input(), c.password);
    if (c.core_score) p.score(*c.core_score);
    Page::type(p.page->confirmation_input(), c.confirmation);
    Page::type(p.page->hint_input(), c.hint);
    p.page->submit();
    Harness::settle();
    EXPECT_EQ(p.page->controller().error().value_or(""), c.error);
    EXPECT_EQ(p.confirm_open(), c.error.empty());
    EXPECT_EQ(h.auth->creations.calls, 0);
  }
}

TEST(CreatePageRules, AScoreCountsOnlyForTheTextItWasComputedFor) {
  Harness h;
  Page p(h);
  Page::type(p.page->password_input(), strong);
  p.score(4);
  EXPECT_EQ(p.page->meter_label(), "Very strong");
  // Replaced by a weak twelve-letter text, Enter before the debounce ran.
  p.fill("abcdefghijkl", "abcdefghijkl");
  EXPECT_EQ(p.page->controller().score(), 4);  // still shown until the next answer
  EXPECT_EQ(p.page->controller().score_to_judge("abcdefghijkl"), 2);
  p.page->submit();
  EXPECT_EQ(p.page->controller().error().value_or(""),
            "Master password is too weak — use 4+ unrelated words, or 14+ chars mixing case/digits/symbols");
  // The same while the core's answer for the new text is late.
  h.timers.advance(300ms);
  ASSERT_EQ(h.generator->scores.waiting.size(), 2u);
  EXPECT_EQ(p.page->controller().score_to_judge("abcdefghijkl"), 2);
  p.page->submit();
  EXPECT_FALSE(p.confirm_open());
}

TEST(CreatePageRules, OnlyTheLatestEvaluationReachesTheScore) {
  Harness h;
  Page p(h);
  Page::type(p.page->password_input(), "first text here");
  h.timers.advance(300ms);
  Page::type(p.page->password_input(), "second text here");
  h.timers.advance(300ms);
  ASSERT_EQ(h.generator->scored, (std::vector<std::string>{"first text here", "second text here"}));
  h.generator->scores.answer(3, 1);
  Harness::settle();
  EXPECT_EQ(p.page->controller().score(), 3);
  h.generator->scores.answer(0, 0);
  Harness::settle();
  EXPECT_EQ(p.page->controller().score(), 3);
  // Emptying the field hides the meter and forgets the score.
  Page::type(p.page->password_input(), "");
  EXPECT_EQ(p.page->controller().score(), -1);
  EXPECT_TRUE(p.page->meter()->isHidden());
  Page::type(p.page->password_input(), "third");
  EXPECT_EQ(p.page->meter_label(), "Evaluating…");
  // A failing estimate falls back without a message.
  h.timers.advance(300ms);
  h.generator->scores.answer(std::unexpected(core::ServiceError{"no scorer"}), 2);
  Harness::settle();
  EXPECT_EQ(p.page->controller().score(), 0);
  EXPECT_FALSE(p.page->controller().error());
}

TEST(CreatePageFlow, DecliningTheDialogKeepsEveryField) {
  Harness h;
  Page p(h);
  p.fill(strong, strong, "my hint");
  p.page->submit();
  Harness::settle();
  ASSERT_TRUE(p.confirm_open());
  p.answer_confirm(false);
  EXPECT_EQ(h.auth->creations.calls, 0);
  EXPECT_EQ(p.page->password_input()->text(), strong);
  EXPECT_EQ(p.page->confirmation_input()->text(), strong);
  EXPECT_EQ(p.page->hint_input()->text(), "my hint");
  EXPECT_FALSE(p.page->controller().error());
}

TEST(CreatePageFlow, AFailedCreationKeepsTheFieldsAndShowsTheCreateText) {
  struct Case {
    std::optional<core::AuthErrorKind> kind;
    std::string error;
  };
  const std::vector<Case> cases{
      {core::AuthErrorKind::InvalidCredentials,
       "This device already has an account, so a new vault must use that account's master password. If you have "
       "forgotten it, reset it with your recovery key on the unlock screen."},
      {std::nullopt, "Could not create vault. Please try again."},
  };
  for (const auto& c : cases) {
    Harness h;
    Page p(h);
    p.submit_confirmed(strong);
    ASSERT_EQ(h.auth->creations.calls, 1);
    EXPECT_TRUE(p.page->controller().busy());
    if (c.kind) {
      h.auth->refuse_create_with(*c.kind);
    } else {
      h.auth->set_plain_state();
      h.auth->creations.answer(std::unexpected(core::AuthFailure{std::nullopt, "pipe closed"}));
    }
    Harness::settle();
    EXPECT_FALSE(p.page->controller().busy());
    EXPECT_EQ(p.page->error_text().toStdString(), c.error);
    EXPECT_EQ(p.page->password_input()->text(), strong);
    EXPECT_EQ(p.page->confirmation_input()->text(), strong);
    EXPECT_FALSE(h.scope->read(core::is_unlocked_provider));
    EXPECT_TRUE(h.navigator->events.empty());
  }
}

TEST(CreatePageFlow, SuccessSetsTheStatesStoresTheHintAndGoesToTheKit) {
  Harness h;
  std::vector<std::string> order;
  auto a = h.scope->listen(core::is_unlocked_provider, [&](bool, bool) { order.emplace_back("unlocked"); });
  auto b = h.scope->listen(core::has_vault_provider, [&](bool, bool) { order.emplace_back("vault"); });
  auto c = h.scope->listen(core::has_account_provider, [&](bool, bool) { order.emplace_back("account"); });
  Page p(h);
  p.submit_confirmed(strong, "  the usual one  ");
  EXPECT_EQ(h.auth->passwords, std::vector<std::string>{strong.toStdString()});
  h.auth->creations.answer({});
  Harness::settle();
  ASSERT_EQ(h.info->stored_hints, std::vector<std::optional<std::string>>{std::string("the usual one")});
  // A failure to store the hint does not stop the flow.
  h.info->hint_writes.answer(std::unexpected(core::ServiceError{"disk"}));
  Harness::settle();
  EXPECT_EQ(order, (std::vector<std::string>{"unlocked", "vault", "account"}));
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /welcome/kit"});
  EXPECT_TRUE(p.page->password_input()->text().isEmpty());
}

// The computer locking as the vault is made: the lock reaches the core after
// the creation, and the window follows it, with the new vault behind the lock page.
TEST(CreatePageFlow, AVaultALockOvertookIsMadeAndLeftBehindTheLockPage) {
  Harness h;
  Page p(h);
  p.submit_confirmed(strong);
  (void)h.auth->lock();
  h.auth->creations.answer({});
  Harness::settle();
  EXPECT_FALSE(h.scope->read(core::is_unlocked_provider));
  EXPECT_TRUE(h.scope->read(core::has_vault_provider));
  EXPECT_TRUE(h.scope->read(core::has_account_provider));
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /unlock"});
  EXPECT_TRUE(p.page->password_input()->text().isEmpty());
}

TEST(CreatePageFlow, AnAccountThatExistedTellsTheKitNotToReplaceItsKeyUnasked) {
  for (const bool had_account : {false, true}) {
    Harness h;
    h.scope->set(core::has_account_provider, had_account);
    Page p(h);
    p.submit_confirmed(strong);
    h.auth->creations.answer({});
    Harness::settle();
    EXPECT_EQ(h.navigator->events,
              std::vector<std::string>{had_account ? "go /welcome/kit [replace-recovery-key]" : "go /welcome/kit"});
  }
}

TEST(CreatePageWindow, TallAtStartAndCompactAfterGoingBack) {
  for (const bool unlocked : {false, true}) {
    Harness h;
    platform::desktop::ChannelHub hub;
    std::vector<std::string> modes;
    hub.set_handler(platform::desktop::ChannelEnd::host, QStringLiteral("cn.tamsell.orbalen.window"),
                    [&](const QString& method, const QVariant& arguments) -> platform::desktop::ChannelReply {
                      if (method == QStringLiteral("setMode"))
                        modes.push_back(arguments.toMap()[QStringLiteral("mode")].toString().toStdString());
                      return QVariant();
                    });
    auto context = h.context();
    context.hub = &hub;
    auto* page = new auth::CreateMasterPasswordPage(context, h.window.get());
    h.window->show();
    Harness::settle();
    EXPECT_EQ(modes, std::vector<std::string>{"vault"});
    h.scope->set(core::is_unlocked_provider, unlocked);
    page->hide();
    delete page;
    Harness::settle();
    const std::vector<std::string> expected =
        unlocked ? std::vector<std::string>{"vault"} : std::vector<std::string>{"vault", "auth"};
    EXPECT_EQ(modes, expected);
  }
}

}  // namespace create_page_test
