// The poll tick with a fake core and a fake presenter on the virtual clock:
// each operation's dialog and answer, a client that gives up, the summary
// rows, the popup's copy and lock, the AI requests, the reload after an
// approval and the two flags; the real dialogs for plain text, Enter and
// the AI requests.
#include "apps/orbalen/main/request_polling.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "design_system/testing/layout_audit.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"

namespace apps::orbalen {
namespace request_polling_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace state = app_core::state;
using namespace std::chrono_literals;

using Answer = ds::ConfirmAnswer;

// One pass may run a callback that posts further work, so several passes are made. This moves only
// Qt's events: virtual timers stay where they are until a test advances them.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Records what the tick shows; the test answers.
struct FakePresenter final : RequestPresenter {
  QWidget* root = nullptr;
  std::vector<ds::ConfirmOptions> shown;
  // The promise behind the card now showing; empty when there is none. Only one is held, so a
  // second confirm() before an answer would replace it.
  std::optional<app_core::async::Promise<Answer, std::string>> open;
  // When set, confirm() fails with this text and records no card, as if the dialog could not be
  // opened.
  std::optional<std::string> fail_showing;
  std::vector<QString> toasts;
  std::vector<QString> notices;
  std::vector<AiOpenRequestView> open_views;
  std::vector<AiDuplicateRequestView> duplicate_views;
  // Set: the fake decides at once and sends the decision through the resolver. Not set: the dialog
  // stays open on ai_open until the test completes it.
  std::optional<AiOpenDecision> open_decision;
  std::optional<AiDuplicateDecision> duplicate_decision;
  std::optional<app_core::async::Promise<std::optional<AiOpenDecision>, std::string>> ai_open;

  QWidget* root_context() override { return root; }
  // Returns a future that stays pending until answer(), so a test can look at the poller while the
  // card is open.
  ShownConfirm confirm(QWidget&, ds::ConfirmOptions options) override {
    if (fail_showing) return ShownConfirm::failed(*fail_showing);
    shown.push_back(options);
    open.emplace();
    return open->future();
  }
  void toast(QWidget&, const QString& message) override { toasts.push_back(message); }
  void notice(QWidget&, const QString& message) override { notices.push_back(message); }
  ShownAiDialog<AiOpenDecision> handle_ai_open_request(QWidget&, const AiOpenRequestView& view,
                                                       AiOpenResolver resolve) override {
    open_views.push_back(view);
    if (!open_decision) {
      ai_open.emplace();
      return ai_open->future();
    }
    auto decision = *open_decision;
    app_core::async::Promise<std::optional<AiOpenDecision>, std::string> decided;
    // The dialog's result follows the sending: the decision comes back only if the resolver
    // succeeded, otherwise the result is empty. The promise is copied into the callback, and both
    // copies complete the same future.
    resolve(decision).then(nullptr, [decided, decision](core::Task<void>::Result resolved) mutable {
      decided.complete(resolved ? std::optional<AiOpenDecision>(decision) : std::nullopt);
    });
    return decided.future();
  }
  ShownAiDialog<AiDuplicateDecision> handle_ai_duplicate_request(QWidget&, const AiDuplicateRequestView& view,
                                                                 AiDuplicateResolver resolve) override {
    duplicate_views.push_back(view);
    // Unlike the open request, a missing decision here closes the dialog at once with no choice
    // instead of leaving it open.
    if (!duplicate_decision) return ShownAiDialog<AiDuplicateDecision>::ready(std::nullopt);
    auto decision = *duplicate_decision;
    app_core::async::Promise<std::optional<AiDuplicateDecision>, std::string> decided;
    resolve(decision).then(nullptr, [decided, decision](core::Task<void>::Result resolved) mutable {
      decided.complete(resolved ? std::optional<AiDuplicateDecision>(decision) : std::nullopt);
    });
    return decided.future();
  }
  // Needs a card to be open. The promise is moved aside and the slot emptied before completing,
  // because completing runs the poller's continuation; if that showed another card, a reset
  // afterwards would throw the new promise away.
  void answer(Answer value) {
    auto promise = *open;
    open.reset();
    promise.complete(value);
  }
};

// A clipboard that holds one text.
struct HeldClipboard final : core::ClipboardAdapter {
  // Shared, so that a test can read the text through held_ while the clipboard service owns the
  // adapter. An empty optional means a cleared clipboard.
  std::shared_ptr<std::optional<std::string>> held = std::make_shared<std::optional<std::string>>();
  core::Task<void> set_text(const base::SecretString& text, bool, std::optional<std::int64_t>) override {
    *held = text.empty() ? std::nullopt : std::optional<std::string>(std::string(text.view()));
    return app_core::async::ready_future<core::ServiceError>();
  }
  core::Task<std::optional<base::SecretString>> get_text() override {
    if (!*held) return core::Task<std::optional<base::SecretString>>::ready(std::nullopt);
    return core::Task<std::optional<base::SecretString>>::ready(base::SecretString(**held));
  }
};

// The default summary has the form the poller parses: a headline line, then a line with a label, a
// tab and a value.
bridge::CliConfirmRequest request(std::uint64_t id, std::string op, std::string summary = "New item\ntitle\tMail") {
  return {id, std::move(op), std::move(summary)};
}

bridge::AiOpenCandidate candidate(std::string id) { return {std::move(id), "Mail", "login", "me@example.com"}; }

// A RequestPoller over a scripted API. Tests push requests into two queues, call tick(), answer
// through the fake presenter and read the calls the script recorded. Time passes only through
// timers_, so delays are exact to the millisecond.
class Polling : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_widget_application();
    // The quiet defaults: no outside change, no popup copy, no lock request. With these a tick
    // runs through to the confirmations; a test overrides just the one it is about.
    api_.script.take_external_mutation.returns(false);
    api_.script.take_popup_clipboard.returns(std::optional<bridge::PopupClipboard>());
    api_.script.take_popup_lock_request.returns(false);
    // Hands out one request for each poll, oldest first, and nothing when the queue is empty. The
    // queue is read at the time of the call, so a test can add requests after SetUp.
    api_.script.poll_pending_cli_confirm.answer([this] {
      std::optional<bridge::CliConfirmRequest> next;
      if (!confirmations_.empty()) {
        next = confirmations_.front();
        confirmations_.erase(confirmations_.begin());
      }
      return bridge::Future<std::optional<bridge::CliConfirmRequest>>::ready(next);
    });
    api_.script.poll_pending_ai_open_request.answer([this] {
      std::optional<bridge::AiOpenRequest> next;
      if (!ai_requests_.empty()) {
        next = ai_requests_.front();
        ai_requests_.erase(ai_requests_.begin());
      }
      return bridge::Future<std::optional<bridge::AiOpenRequest>>::ready(next);
    });
    // The client counts as still waiting, so the poller's check leaves the card open unless a test
    // says otherwise.
    api_.script.cli_confirm_waiting.returns(true);
    api_.script.resolve_cli_confirm.returns();
    api_.script.resolve_cli_confirm_remember.returns();
    api_.script.resolve_ai_open_request.returns();
    presenter_->root = &root_;
    scope_.set(core::is_unlocked_provider, true);
    scope_.set(core::locale_provider, core::AppLocale::En);
    poller_.set_view(&view_);
  }

  // Runs while scope_ is being initialised, so it may use only members declared above it. Locking
  // is replaced by a counter, and the auto-lock time is empty.
  std::vector<state::Override> overrides() {
    auto auto_lock = std::make_shared<core::AutoLockService>(
        [this](core::LockReason) {
          ++locks_;
          return app_core::async::ready_future<core::ServiceError>();
        },
        [] { return core::Task<std::optional<double>>::ready(std::nullopt); }, timers_);
    return {state::override_value(core::clipboard_security_service_provider, clipboard_),
            state::override_value(core::auto_lock_service_provider, auto_lock)};
  }

  // Runs one poll and lets its futures finish, so that a card is recorded on return. No virtual
  // time passes, so effects that wait for the clock are still to come.
  void tick() {
    poller_.tick();
    settle();
  }

  std::vector<std::string> effects() const { return effects_; }

  bool application_ = (bridge::testing::ensure_widget_application(), true);
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  bridge::FakeZelviBridgeApi api_;
  // Filled in by the initialiser of clipboard_ below. It has to stay above it: declared later, its
  // own nullptr would be assigned afterwards and wipe the pointer.
  HeldClipboard* held_ = nullptr;
  std::shared_ptr<core::ClipboardSecurityService> clipboard_ = [this] {
    auto adapter = std::make_unique<HeldClipboard>();
    held_ = adapter.get();
    return std::make_shared<core::ClipboardSecurityService>(std::move(adapter), timers_);
  }();
  int locks_ = 0;
  // overrides() reads clipboard_ and timers_ and its lock callback counts in locks_, so all three
  // are declared before the scope.
  state::Scope scope_{overrides()};
  QWidget root_;
  QObject view_;
  std::shared_ptr<FakePresenter> presenter_ = std::make_shared<FakePresenter>();
  std::vector<std::string> effects_;
  // The three effects write their names into effects_ in the order they are called, so a test
  // checks both which ones ran and in what order.
  RequestPoller poller_{api_, scope_, presenter_, timers_,
                        PollEffects{[this] { effects_.push_back("reload"); }, [this] { effects_.push_back("sync"); },
                                    [this] { effects_.push_back("rescan"); }}};
  std::vector<bridge::CliConfirmRequest> confirmations_;
  std::vector<bridge::AiOpenRequest> ai_requests_;
};

TEST_F(Polling, EachOperationShowsItsDialogAndSendsItsAnswer) {
  struct Case {
    const char* op;
    // Three-valued: true is the confirm button, false the secondary button, none a refusal or a
    // closed card. For "fill", false means approved and remembered, sent as (id, true, true); for
    // "read", which has no secondary button, false is a refusal.
    Answer answer;
    bool remember_call;  // resolve_cli_confirm_remember rather than resolve_cli_confirm
    bool approved;
    // The third argument of resolve_cli_confirm_remember; it is not looked at for operations that
    // use the plain call.
    bool remember;
    ds::HintToneSeed tone;
    ds::ZelviIcons icon;
    bool danger_confirm;
    const char* title;
    const char* confirm;
    std::optional<QString> secondary;
  };
  const auto warning = ds::HintToneSeed::warning;
  const Case cases[] = {
      {"fill", true, true, true, false, warning, ds::ZelviIcons::ai, false, "Let the AI fill in a login?", "Allow once",
       QStringLiteral("Allow until locked")},
      {"fill", false, true, true, true, warning, ds::ZelviIcons::ai, false, "Let the AI fill in a login?", "Allow once",
       QStringLiteral("Allow until locked")},
      {"fill", std::nullopt, true, false, false, warning, ds::ZelviIcons::ai, false, "Let the AI fill in a login?",
       "Allow once", QStringLiteral("Allow until locked")},
      {"delete", true, false, true, false, ds::HintToneSeed::danger, ds::ZelviIcons::trash, true,
       "Confirm item deletion", "Allow", std::nullopt},
      {"create", true, false, true, false, warning, ds::ZelviIcons::plus, false, "Confirm new item", "Allow",
       std::nullopt},
      {"create", std::nullopt, false, false, false, warning, ds::ZelviIcons::plus, false, "Confirm new item", "Allow",
       std::nullopt},
      {"read", false, false, false, false, warning, ds::ZelviIcons::eye, false,
       "Allow the terminal to read this secret?", "Allow", std::nullopt},
      {"move", true, false, true, false, warning, ds::ZelviIcons::alert, false, "Confirm command-line write", "Allow",
       std::nullopt},
  };
  // Raised before use, so the eight cases run with ids 11 to 18, and an answer sent for an earlier
  // card can't match.
  std::uint64_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " answered " + (c.answer ? (*c.answer ? "true" : "false") : "none"));
    confirmations_.push_back(request(++id, c.op));
    // The script keeps its calls across the cases, so each case compares with the counts from
    // before its own tick. That also shows that the other resolve call was not made.
    const auto remembers = api_.script.resolve_cli_confirm_remember.calls().size();
    const auto resolves = api_.script.resolve_cli_confirm.calls().size();
    tick();
    ASSERT_TRUE(presenter_->open.has_value());
    const ds::ConfirmOptions& options = presenter_->shown.back();
    EXPECT_EQ(options.title.toStdString(), c.title);
    EXPECT_EQ(options.confirm_label.toStdString(), c.confirm);
    EXPECT_EQ(options.secondary_label, c.secondary);
    EXPECT_EQ(options.cancel_label, std::optional<QString>(QStringLiteral("Deny")));
    EXPECT_EQ(options.tone, c.tone);
    EXPECT_EQ(options.icon, c.icon);
    EXPECT_EQ(options.danger_confirm, c.danger_confirm);
    // The signal by which the poller closes the card itself when the client stops waiting.
    EXPECT_TRUE(options.dismiss_when.has_value());
    presenter_->answer(c.answer);
    settle();
    if (c.remember_call) {
      ASSERT_EQ(api_.script.resolve_cli_confirm_remember.calls().size(), remembers + 1);
      EXPECT_EQ(api_.script.resolve_cli_confirm_remember.calls().back(), std::make_tuple(id, c.approved, c.remember));
      EXPECT_EQ(api_.script.resolve_cli_confirm.calls().size(), resolves);
    } else {
      ASSERT_EQ(api_.script.resolve_cli_confirm.calls().size(), resolves + 1);
      EXPECT_EQ(api_.script.resolve_cli_confirm.calls().back(), std::make_tuple(id, c.approved));
      EXPECT_EQ(api_.script.resolve_cli_confirm_remember.calls().size(), remembers);
    }
    // An approval holds the confirming flag for 500 ms until the reload. Without this step the
    // next case's tick would be skipped and its card would not open.
    timers_.advance(500ms);
    EXPECT_FALSE(poller_.confirming());
  }
}

TEST_F(Polling, ChineseTextsFollowTheLanguage) {
  // confirm_texts depends only on the operation and the language, so no tick is needed here.
  const ConfirmTexts fill = confirm_texts("fill", core::AppLocale::Zh);
  EXPECT_EQ(fill.title, QString::fromUtf8("允许 AI 代填登录？"));
  EXPECT_EQ(fill.secondary_label, std::optional<QString>(QString::fromUtf8("本次解锁期间都允许")));
  EXPECT_EQ(fill.cancel_label, QString::fromUtf8("拒绝"));
  const ConfirmTexts read = confirm_texts("read", core::AppLocale::En);
  // What an approval covers is the core's line on the card, not a fixed paragraph here.
  EXPECT_EQ(ds::confirm_paragraphs(read.message).size(), 1);
  EXPECT_EQ(confirm_timeout_text(core::AppLocale::Zh), QString::fromUtf8("终端的请求已超时，这次没有执行"));
  const ConfirmTexts extension = confirm_texts("extension", core::AppLocale::En);
  EXPECT_EQ(extension.title, QString("Let this browser extension use Orbalen?"));
  EXPECT_EQ(extension.icon, ds::ZelviIcons::browser);
  // Two paragraphs here against one for "read": the number depends on the operation.
  EXPECT_EQ(ds::confirm_paragraphs(extension.message).size(), 2);
}

// The browser's own cards never speak of the AI: by kind, in both languages.
TEST_F(Polling, BrowserCardsHaveTheBrowsersOwnTexts) {
  const struct {
    const char* operation;
    const char* english_title;
    const char* chinese_title;
    ds::ZelviIcons icon;
  } cases[] = {
      {"passkey_create", "Save a new passkey?", "保存新的通行密钥？", ds::ZelviIcons::fingerprint},
      {"passkey_sign_in", "Sign in with a passkey?", "用通行密钥登录？", ds::ZelviIcons::fingerprint},
      {"extension_take", "Let the browser extension show this?", "允许浏览器扩展显示这项内容？",
       ds::ZelviIcons::browser},
      {"extension_once", "Let this browser extension use Orbalen?", "允许这个浏览器扩展使用奥柏伦？",
       ds::ZelviIcons::browser},
  };
  for (const auto& c : cases) {
    const ConfirmTexts english = confirm_texts(c.operation, core::AppLocale::En);
    // The title is checked in both languages; the icon, the message and the missing second button
    // are checked on the English texts.
    EXPECT_EQ(english.title, QString(c.english_title)) << c.operation;
    EXPECT_EQ(confirm_texts(c.operation, core::AppLocale::Zh).title, QString::fromUtf8(c.chinese_title)) << c.operation;
    EXPECT_EQ(english.icon, c.icon) << c.operation;
    EXPECT_FALSE(english.message.contains(QStringLiteral("AI"))) << c.operation;
    EXPECT_FALSE(english.secondary_label.has_value()) << c.operation << ": nothing to allow until locked";
  }
}

// The core's word that it will not serve a browser installed where the
// user can write: a notice shown whole, no dialog and no answer.
TEST_F(Polling, TheUntrustedBrowserNoticeIsShownWholeAndNobodyAnswersIt) {
  confirmations_.push_back(request(9, "untrusted_browser", "The browser at /home/u/chrome/chrome is not trusted"));
  tick();
  settle();
  // The notice asks nothing: the fake holds no open card, and the core gets no approval or refusal
  // for id 9. The poller is free for the next request straight away.
  EXPECT_FALSE(presenter_->open.has_value());
  EXPECT_EQ(presenter_->notices,
            std::vector<QString>{QStringLiteral("The browser at /home/u/chrome/chrome is not trusted")});
  EXPECT_TRUE(presenter_->toasts.empty());
  EXPECT_TRUE(api_.script.resolve_cli_confirm.calls().empty());
  EXPECT_FALSE(poller_.confirming());
}

// A notice never takes a card's turn: the card behind it opens in the same tick.
TEST_F(Polling, ACardBehindANoticeIsShownInTheSameTick) {
  // The queue gives out one request for each poll, so the tick has to poll a second time after the
  // notice to reach the card.
  confirmations_.push_back(request(9, "untrusted_browser", "The browser at /home/u/chrome/chrome is not trusted"));
  confirmations_.push_back(request(10, "read"));
  tick();
  EXPECT_EQ(presenter_->notices.size(), 1u);
  ASSERT_TRUE(presenter_->open.has_value());
  EXPECT_TRUE(poller_.confirming());
  EXPECT_TRUE(presenter_->shown.back().focus_confirm) << "Return presses the highlighted button";
}

TEST_F(Polling, AClientThatGivesUpClosesTheDialogWithTheTimeoutToastAndNoAnswer) {
  confirmations_.push_back(request(7, "create"));
  bool waiting = true;
  // Replaces the default from SetUp. The lambda reads the local flag on each check, so setting it
  // to false later makes the next check find the client gone.
  api_.script.cli_confirm_waiting.answer([&](std::uint64_t) { return bridge::Future<bool>::ready(waiting); });
  tick();
  ASSERT_TRUE(presenter_->open.has_value());
  bool dismissed = false;
  // Plays the part of the real dialog, which closes itself when this signal completes. An empty
  // answer is normally sent on as a refusal; here nobody is waiting for it, so the poller shows
  // the toast and sends nothing.
  presenter_->shown.back().dismiss_when->then(nullptr, [&](auto) {
    dismissed = true;
    presenter_->answer(std::nullopt);  // the dialog closes itself on the signal
  });
  timers_.advance(1000ms);
  EXPECT_FALSE(dismissed) << "still waiting";
  waiting = false;
  timers_.advance(1000ms);
  settle();
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(presenter_->toasts,
            std::vector<QString>{QStringLiteral("The terminal request timed out and wasn't carried out")});
  EXPECT_TRUE(api_.script.resolve_cli_confirm.calls().empty());
  EXPECT_FALSE(poller_.confirming());
  // Counted after the card has closed: three more seconds must add no check, or the timer would go
  // on asking about a finished request.
  const auto checks = api_.script.cli_confirm_waiting.calls().size();
  timers_.advance(3000ms);
  EXPECT_EQ(api_.script.cli_confirm_waiting.calls().size(), checks) << "the check ends with the dialog";
}

TEST_F(Polling, TheSummaryGivesOneHeadlineAndRowsOnlyFromLinesWithAnInnerTab) {
  // Of the three lines below the headline only "title" gives a row: the second has no tab, and in
  // the third the tab comes first, which leaves no label.
  const auto four = confirm_details_of("Create item\ntitle\tMail\nno tab here\n\tleading tab");
  EXPECT_EQ(four.headline, QStringLiteral("Create item"));
  ASSERT_EQ(four.rows.size(), 1u);
  EXPECT_EQ(four.rows[0], std::make_pair(QStringLiteral("title"), QStringLiteral("Mail")));
  const auto secrets =
      confirm_details_of("Edit item\npassword\ths1\nverification code\tJBSWY3DP\n密码\tx\nusername\tana");
  ASSERT_EQ(secrets.rows.size(), 4u);
  // Values under secret labels become eight bullets whatever their length: "hs1", "JBSWY3DP" and
  // "x" all look alike, so the row doesn't tell how long the secret is. The Chinese label is
  // recognised too, and the user name stays readable.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(secrets.rows[i].second, QString(8, QChar(0x2022))) << i;
  EXPECT_EQ(secrets.rows[3].second, QStringLiteral("ana"));
  const auto split = confirm_details_of("h\nurl\ta\tb");
  ASSERT_EQ(split.rows.size(), 1u);
  EXPECT_EQ(split.rows[0].second, QStringLiteral("a\tb")) << "only the first tab splits";
  // Markup in a summary reaches the presenter unchanged. Showing it as plain text is the dialog's
  // part, tested further down with the real one.
  confirmations_.push_back(request(3, "edit", "Edit\n<b>bold</b>\t<a href='x'>link</a>"));
  tick();
  ASSERT_FALSE(presenter_->shown.empty());
  const auto& details = *presenter_->shown.back().details;
  EXPECT_EQ(details.rows.at(0).first, QStringLiteral("<b>bold</b>"));
  EXPECT_EQ(details.rows.at(0).second, QStringLiteral("<a href='x'>link</a>"));
}

TEST_F(Polling, WithoutARootOrWhenShowingFailsTheClientIsRefusedAtOnce) {
  // With no widget to show the card on, nobody could answer it. The poller refuses at once instead
  // of leaving the terminal to wait.
  presenter_->root = nullptr;
  confirmations_.push_back(request(1, "create"));
  tick();
  EXPECT_TRUE(presenter_->shown.empty());
  EXPECT_EQ(api_.script.resolve_cli_confirm.calls(), (std::vector<std::tuple<std::uint64_t, bool>>{{1, false}}));
  EXPECT_FALSE(poller_.confirming());

  presenter_->root = &root_;
  // The second way to fail: there is a root, but the presenter reports an error. It is logged, and
  // the request is refused all the same.
  presenter_->fail_showing = "no window";
  confirmations_.push_back(request(2, "fill"));
  ::testing::internal::CaptureStderr();
  tick();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[Orbalen] CLI confirm dialog failed: no window"), std::string::npos) << log;
  // The refusal goes through the plain call even for "fill", whose answers from a card use the
  // remembering one. After a failed showing there is no choice to remember.
  EXPECT_EQ(api_.script.resolve_cli_confirm.calls().back(), std::make_tuple(std::uint64_t{2}, false));
  EXPECT_TRUE(api_.script.resolve_cli_confirm_remember.calls().empty());
  EXPECT_FALSE(poller_.confirming());
}

TEST_F(Polling, APopupCopyWithTheSettingAtZeroIsClearedAfterADay) {
  // Zero does not keep the popup's copy forever: it stands for 86,400 seconds here. At 86,399 the
  // text is still held, and one second later it is gone.
  scope_.set(core::clipboard_clear_seconds_provider, std::int64_t{0});
  // The script would hand out this copy on every poll. The test ticks once only, so the clearing
  // time counts from a single copy.
  api_.script.take_popup_clipboard.returns(
      std::optional<bridge::PopupClipboard>(bridge::PopupClipboard{base::SecretString("hunter2"), "popup"}));
  tick();
  EXPECT_EQ(*held_->held, std::optional<std::string>("hunter2"));
  EXPECT_EQ(api_.script.poll_pending_cli_confirm.calls().size(), 1u) << "the tick goes on";
  timers_.advance(std::chrono::seconds(86'399));
  EXPECT_EQ(*held_->held, std::optional<std::string>("hunter2"));
  timers_.advance(1s);
  settle();
  EXPECT_EQ(*held_->held, std::nullopt);
}

TEST_F(Polling, APopupLockEndsTheTickBeforeConfirmations) {
  confirmations_.push_back(request(1, "create"));
  // The lock goes through the auto-lock service from overrides(), which only counts. The tick
  // stops there, so the waiting request stays in the queue and no card opens over a vault being
  // locked.
  api_.script.take_popup_lock_request.returns(true);
  tick();
  EXPECT_EQ(locks_, 1);
  EXPECT_TRUE(api_.script.poll_pending_cli_confirm.calls().empty());
  EXPECT_TRUE(presenter_->shown.empty());
}

TEST_F(Polling, AFailingPopupRequestIsLoggedAndTheTickGoesOn) {
  // An error from the popup step must not cost the terminal its turn: the tick logs it and goes on
  // to the confirmations.
  api_.script.take_popup_clipboard.fails(bridge::CallError::make(bridge::CallErrorKind::State, "gone"));
  ::testing::internal::CaptureStderr();
  tick();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[Orbalen] popup clipboard / lock request failed: "), std::string::npos) << log;
  EXPECT_EQ(api_.script.poll_pending_cli_confirm.calls().size(), 1u);
}

TEST_F(Polling, AnExternalChangeReloadsAndSchedulesBoth) {
  api_.script.take_external_mutation.returns(true);
  tick();
  // All three run within the tick itself. The half-second wait belongs to approvals, so the clock
  // needs no advance here.
  EXPECT_EQ(effects(), (std::vector<std::string>{"reload", "sync", "rescan"}));
}

// What the coordinator asks before it lets the poll sleep until the next raise.
TEST_F(Polling, QuietOnlyAfterATickThatTookNothingAndWithNoDialogShowing) {
  // Quiet from the start, before any tick has run.
  EXPECT_TRUE(poller_.quiet());
  tick();
  EXPECT_TRUE(poller_.quiet()) << "a tick that found nothing";
  api_.script.take_external_mutation.returns(true);
  tick();
  EXPECT_FALSE(poller_.quiet()) << "a change: the next tick may find more";
  api_.script.take_external_mutation.returns(false);
  tick();
  EXPECT_TRUE(poller_.quiet());
  // Two requests, so that closing the first leaves another one behind: a poller that called itself
  // quiet on closing a card would let the second wait unseen.
  confirmations_.push_back(request(1, "create"));
  confirmations_.push_back(request(2, "delete"));
  tick();
  EXPECT_FALSE(poller_.quiet()) << "a confirmation showing";
  // A refusal starts no reload wait, so the next tick can show the second card without moving the
  // clock.
  presenter_->answer(std::nullopt);
  settle();
  EXPECT_FALSE(poller_.quiet()) << "a closed dialog: another of its kind may wait";
  tick();
  EXPECT_EQ(presenter_->shown.size(), 2u);
  presenter_->answer(std::nullopt);
  settle();
  // This tick finds both queues empty, and only then is the poller quiet again.
  tick();
  EXPECT_TRUE(poller_.quiet());
}

TEST_F(Polling, AiDecisionsAreSentAsTheirActionTexts) {
  struct OpenCase {
    AiOpenChoice choice;
    const char* action;
    // Either kind of permission leads to a reload and a sync, without a rescan; a refusal changes
    // nothing in the vault and runs none of them.
    bool reloads;
  };
  const OpenCase open_cases[] = {{AiOpenChoice::allow_unlock, "allow_unlock", true},
                                 {AiOpenChoice::allow_always, "allow_always", true},
                                 {AiOpenChoice::deny, "deny", false}};
  std::uint64_t id = 40;
  for (const OpenCase& c : open_cases) {
    SCOPED_TRACE(c.action);
    bridge::AiOpenRequest open{};
    open.id = ++id;
    open.kind = "open";
    open.client = "Claude";
    open.verified = true;
    open.needs = {bridge::AiOpenNeed{"github login", "to push", {candidate("i1")}}};
    open.link_to = "proj";
    ai_requests_.push_back(open);
    // With the decision set in advance, one tick covers the whole path: poll, view, decision,
    // answer to the core and effects.
    presenter_->open_decision = AiOpenDecision{c.choice, {"i1"}, true};
    // Drops the effects of the case before, so that "deny" is compared with an empty list.
    effects_.clear();
    tick();
    ASSERT_FALSE(presenter_->open_views.empty());
    const AiOpenRequestView& view = presenter_->open_views.back();
    EXPECT_EQ(view.client_name, "Claude");
    EXPECT_TRUE(view.client_identified);
    // A request of kind "open" is not a grant; the dialog words the two differently.
    EXPECT_FALSE(view.grant);
    EXPECT_EQ(view.link_target, std::optional<std::string>("proj"));
    ASSERT_EQ(view.needs.size(), 1u);
    EXPECT_EQ(view.needs[0].what, "github login");
    EXPECT_EQ(view.needs[0].candidates.at(0).subtitle, "me@example.com");
    // The chosen item ids and the wish to show the secret go to the core as the dialog gave them,
    // beside the action text.
    EXPECT_EQ(api_.script.resolve_ai_open_request.calls().back(),
              std::make_tuple(id, std::string(c.action), std::vector<std::string>{"i1"}, true));
    // Checked with the clock standing still: AI decisions take effect at once, unlike approved
    // terminal requests, which wait 500 ms.
    EXPECT_EQ(effects(), c.reloads ? (std::vector<std::string>{"reload", "sync"}) : std::vector<std::string>{});
    EXPECT_FALSE(poller_.ai_requesting());
  }
  struct SaveCase {
    AiDuplicateChoice choice;
    const char* action;
  };
  const SaveCase save_cases[] = {{AiDuplicateChoice::use_existing, "use_existing"},
                                 {AiDuplicateChoice::save_new, "save_new"},
                                 {AiDuplicateChoice::cancel, "cancel"}};
  for (const SaveCase& c : save_cases) {
    SCOPED_TRACE(c.action);
    bridge::AiOpenRequest save{};
    save.id = ++id;
    save.kind = "save";
    save.client = "agent";
    // The poller turns this purpose text into the view's project_capture flag. In the same way
    // from_inbox becomes queued_while_away and fields becomes matching.
    save.purpose = "project_capture";
    save.existing = candidate("i2");
    save.fields = {"username", "url"};
    save.project = "web";
    save.from_inbox = true;
    ai_requests_.push_back(save);
    presenter_->duplicate_decision = AiDuplicateDecision{c.choice, false};
    tick();
    const AiDuplicateRequestView& view = presenter_->duplicate_views.back();
    EXPECT_TRUE(view.project_capture);
    EXPECT_EQ(view.new_title, "") << "no proposed title";
    EXPECT_EQ(view.existing.item_id, "i2");
    EXPECT_EQ(view.matching, (std::vector<std::string>{"username", "url"}));
    EXPECT_TRUE(view.queued_while_away);
    // A duplicate decision picks no items, so the list of ids sent with it is empty.
    EXPECT_EQ(api_.script.resolve_ai_open_request.calls().back(),
              std::make_tuple(id, std::string(c.action), std::vector<std::string>{}, false));
  }
}

TEST_F(Polling, ASaveRequestWithoutAnExistingItemIsTakenAndNeverShown) {
  // Without an existing item there is nothing to compare with. The poll has already removed the
  // request from the queue, so it is dropped with no dialog and no answer, and the AI step is free
  // for the next one.
  bridge::AiOpenRequest save{};
  save.id = 5;
  save.kind = "save";
  save.client = "agent";
  ai_requests_.push_back(save);
  tick();
  EXPECT_EQ(api_.script.poll_pending_ai_open_request.calls().size(), 1u);
  EXPECT_TRUE(ai_requests_.empty());
  EXPECT_TRUE(presenter_->duplicate_views.empty());
  EXPECT_TRUE(api_.script.resolve_ai_open_request.calls().empty());
  EXPECT_FALSE(poller_.ai_requesting());
}

TEST_F(Polling, AnApprovedReadReloadsOnlyAndAnApprovedEditSchedulesBothAfterHalfASecond) {
  // An approved read needs only the reload, while an approved edit also schedules the sync and the
  // rescan. Both wait 500 ms from the answer, which the steps of 499 ms and 1 ms pin down from
  // either side.
  confirmations_.push_back(request(1, "read"));
  tick();
  presenter_->answer(true);
  settle();
  timers_.advance(499ms);
  EXPECT_TRUE(effects().empty());
  // Refusals clear this flag at once; an approval holds it until the reload has run, so no new
  // card opens on a list that is about to change.
  EXPECT_TRUE(poller_.confirming()) << "ticks wait for the reload";
  timers_.advance(1ms);
  EXPECT_EQ(effects(), std::vector<std::string>{"reload"});

  effects_.clear();
  confirmations_.push_back(request(2, "edit"));
  tick();
  presenter_->answer(true);
  settle();
  timers_.advance(499ms);
  EXPECT_TRUE(effects().empty());
  timers_.advance(1ms);
  EXPECT_EQ(effects(), (std::vector<std::string>{"reload", "sync", "rescan"}));

  effects_.clear();
  confirmations_.push_back(request(3, "edit"));
  tick();
  presenter_->answer(std::nullopt);
  settle();
  // Twice the delay, long enough for a reload to show up if the refusal had wrongly scheduled one.
  timers_.advance(1s);
  EXPECT_TRUE(effects().empty()) << "a refusal changes nothing";
}

TEST_F(Polling, ConfirmationsSkipWholeTicksAndAiDialogsSkipOnlyTheAiStep) {
  confirmations_.push_back(request(1, "create"));
  tick();
  ASSERT_TRUE(poller_.confirming());
  // take_external_mutation serves as the tick counter: a tick that is skipped does not ask it. Two
  // ticks under an open card therefore leave the number as it was.
  const auto mutations = api_.script.take_external_mutation.calls().size();
  tick();
  tick();
  EXPECT_EQ(api_.script.take_external_mutation.calls().size(), mutations);
  presenter_->answer(std::nullopt);
  settle();

  bridge::AiOpenRequest open{};
  open.id = 9;
  open.kind = "open";
  ai_requests_.push_back(open);
  tick();  // no open_decision: the AI dialog stays open
  ASSERT_TRUE(poller_.ai_requesting());
  const auto ai_polls = api_.script.poll_pending_ai_open_request.calls().size();
  confirmations_.push_back(request(2, "delete"));
  tick();
  // Two more than before: one for the tick that opened the AI dialog and one for the tick just
  // made. The open AI dialog did not hold back the rest of the tick.
  EXPECT_EQ(api_.script.take_external_mutation.calls().size(), mutations + 2);
  EXPECT_EQ(presenter_->shown.back().title.toStdString(), "Confirm item deletion") << "on top of the AI dialog";
  presenter_->answer(true);
  settle();
  // Ends the reload wait of the approved deletion. If the poller were still confirming, the next
  // tick would be skipped whole, and the unchanged number of AI polls would prove nothing.
  timers_.advance(500ms);
  tick();
  EXPECT_EQ(api_.script.poll_pending_ai_open_request.calls().size(), ai_polls);
  // Closes the AI dialog without a decision, which is enough to free the AI step: the tick after
  // it polls once more.
  presenter_->ai_open->complete(std::optional<AiOpenDecision>());
  settle();
  EXPECT_FALSE(poller_.ai_requesting());
  tick();
  EXPECT_EQ(api_.script.poll_pending_ai_open_request.calls().size(), ai_polls + 1);
}

TEST_F(Polling, NothingRunsLockedOrAfterTheViewIsGone) {
  // The lock flag and the view are tested one at a time: the flag is set back before the view is
  // taken away, so each of them alone must stop the tick.
  scope_.set(core::is_unlocked_provider, false);
  tick();
  EXPECT_TRUE(api_.script.take_external_mutation.calls().empty());
  scope_.set(core::is_unlocked_provider, true);
  poller_.set_view(nullptr);
  tick();
  EXPECT_TRUE(api_.script.take_external_mutation.calls().empty());
}

TEST(AiDialogViews, TheOpenViewIsGivenFieldForFieldAndAGrantSpeaksAsAPairedDevice) {
  const AiOpenRequestView view{
      .client_name = "Claude",
      .client_identified = true,
      .needs = {{"github login", "to push", {{"i1", "Mail", "login", "a · b"}}}, {"db", std::nullopt, {}}},
      .link_target = "proj",
      .grant = false};
  // The dialog has its own view types with other names: client_identified becomes verified,
  // link_target becomes link_to, and grant becomes on_paired_device.
  const auto shown = ai_dialog_view_of(view);
  EXPECT_EQ(shown.client, "Claude");
  EXPECT_TRUE(shown.verified);
  EXPECT_EQ(shown.link_to, std::optional<std::string>("proj"));
  EXPECT_FALSE(shown.on_paired_device);
  ASSERT_EQ(shown.needs.size(), 2u);
  EXPECT_EQ(shown.needs[0],
            (vault_ui::ai::AiOpenNeedView{"github login", "to push", {{"i1", "Mail", "login", "a · b"}}}));
  // A need without a reason and without candidates is passed on as it is. It must not be dropped,
  // or the needs shown would no longer match those requested.
  EXPECT_EQ(shown.needs[1], (vault_ui::ai::AiOpenNeedView{"db", std::nullopt, {}}));
  AiOpenRequestView granted = view;
  granted.grant = true;
  EXPECT_TRUE(ai_dialog_view_of(granted).on_paired_device);
}

TEST(AiDialogViews, TheDuplicateViewIsGivenFieldForField) {
  const AiDuplicateRequestView view{.client_name = "agent",
                                    .client_identified = false,
                                    .project_capture = true,
                                    .new_title = "New",
                                    .existing = {"i2", "Mail", "login", "me"},
                                    .matching = {"username", "url"},
                                    .project = "web",
                                    .queued_while_away = true,
                                    .grant = false};
  // Here matching becomes same and queued_while_away becomes stashed. The values of the flags
  // differ from one another, so a mix-up between most of them would show.
  const auto shown = ai_dialog_view_of(view);
  EXPECT_EQ(shown.client, "agent");
  EXPECT_FALSE(shown.verified);
  EXPECT_TRUE(shown.project_capture);
  EXPECT_EQ(shown.new_title, "New");
  EXPECT_EQ(shown.existing, (vault_ui::ai::AiOpenCandidateView{"i2", "Mail", "login", "me"}));
  EXPECT_EQ(shown.same, (std::vector<std::string>{"username", "url"}));
  EXPECT_EQ(shown.project, std::optional<std::string>("web"));
  EXPECT_TRUE(shown.stashed);
  EXPECT_FALSE(shown.on_paired_device);
}

TEST(AiDialogViews, EachDialogChoiceComesBackAsItsPollChoice) {
  using DialogOpen = vault_ui::ai::AiOpenChoice;
  using DialogDuplicate = vault_ui::ai::AiDuplicateChoice;
  const std::pair<DialogOpen, AiOpenChoice> open_cases[] = {{DialogOpen::AllowUnlock, AiOpenChoice::allow_unlock},
                                                            {DialogOpen::AllowAlways, AiOpenChoice::allow_always},
                                                            {DialogOpen::Deny, AiOpenChoice::deny}};
  for (const auto& [dialog, poll] : open_cases) {
    // The empty second id has to come through. Filtering it out would shorten the list and move
    // any later id to another position.
    const AiOpenDecision decision = poll_decision_of(vault_ui::ai::AiOpenDecision{dialog, {"i1", ""}, true});
    EXPECT_EQ(decision.choice, poll);
    EXPECT_EQ(decision.item_ids, (std::vector<std::string>{"i1", ""}));
    EXPECT_TRUE(decision.show_secret);
  }
  const std::pair<DialogDuplicate, AiDuplicateChoice> duplicate_cases[] = {
      {DialogDuplicate::UseExisting, AiDuplicateChoice::use_existing},
      {DialogDuplicate::SaveNew, AiDuplicateChoice::save_new},
      {DialogDuplicate::Cancel, AiDuplicateChoice::cancel}};
  for (const auto& [dialog, poll] : duplicate_cases) {
    const AiDuplicateDecision decision = poll_decision_of(vault_ui::ai::AiDuplicateDecision{dialog, true});
    EXPECT_EQ(decision.choice, poll);
    EXPECT_TRUE(decision.show_secret);
  }
}

// The real dialog over a shown root: every text plain, and Enter approves nothing.
class PollingDialog : public Polling {
 protected:
  // Calls the base first, as that sets up the script, the language and the unlocked flag. The root
  // is then themed and shown, so that the dialogs have a visible window to open on.
  void SetUp() override {
    Polling::SetUp();
    ds::install_theme(root_, ds::ZelviTheme::light());
    root_.setAutoFillBackground(true);
    root_.resize(800, 600);
    root_.show();
    // Takes the fixture's virtual timers, so whatever the dialog times moves only when a test
    // advances them.
    dialog_presenter_ = std::make_shared<DialogRequestPresenter>(&root_, scope_, timers_);
  }
  std::shared_ptr<DialogRequestPresenter> dialog_presenter_;
};

TEST_F(PollingDialog, MarkupIsShownLiterallyAndEnterApprovesNothing) {
  // A poller of its own with the real presenter. The fixture's poller_ still exists and reads the
  // same queues, so these tests must not call tick(), which would hand the request to the fake.
  RequestPoller poller(api_, scope_, dialog_presenter_, timers_, PollEffects{[] {}, [] {}, [] {}});
  poller.set_view(&view_);
  confirmations_.push_back(request(4, "create", "<i>New</i>\n<b>title</b>\t<a href='https://x'>Mail</a>"));
  poller.tick();
  settle();
  QWidget* dialog = root_.findChild<QWidget*>(QStringLiteral("confirm_dialog"));
  ASSERT_NE(dialog, nullptr);
  int markup_labels = 0;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    // Labels without a "<" prove nothing about markup and are passed over; the count at the end
    // makes sure that the marked ones were really found.
    if (!label->text().contains(QLatin1Char('<'))) continue;
    ++markup_labels;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  // A detail value is painted as it is (it wraps anywhere), never read as markup.
  for (auto* value : dialog->findChildren<ds::ZelviBalancedText*>(QStringLiteral("confirm_detail_value"))) {
    if (value->text().contains(QLatin1Char('<'))) ++markup_labels;
  }
  EXPECT_EQ(markup_labels, 3) << "headline, label and value";
  timers_.advance(300ms);
  settle();
  auto shot = ds::testing::grab_to_png(root_, "cli_confirm_create_markup");
  ASSERT_TRUE(shot.has_value()) << shot.error();
  // No widget has the focus when the window system has not made the window active; the key then
  // goes to the dialog itself.
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused != nullptr ? focused : dialog, Qt::Key_Return);
  // Qt reports the keypad's Enter as a key of its own, apart from Return, so both are tried. The
  // third press goes to the window behind the card.
  QTest::keyClick(dialog, Qt::Key_Enter);
  QTest::keyClick(&root_, Qt::Key_Return);
  settle();
  EXPECT_TRUE(api_.script.resolve_cli_confirm.calls().empty()) << "Enter answers nothing";
  auto* deny = dialog->findChild<ds::ZelviButton*>(QStringLiteral("cancel_button"));
  ASSERT_NE(deny, nullptr);
  // The card is still live after the three key presses: a click on Deny gives the one and only
  // answer, (4, false).
  QTest::mouseClick(deny, Qt::LeftButton);
  settle();
  EXPECT_EQ(api_.script.resolve_cli_confirm.calls(), (std::vector<std::tuple<std::uint64_t, bool>>{{4, false}}));
}

// A pinned quick-access panel stays on top: the card's window joins it
// there while the card asks (raised after, so above it), and leaves once
// the card is answered.
TEST_F(PollingDialog, TheCardsWindowStaysOnTopOnlyWhileTheCardAsks) {
  QWidget panel;
  // The same three flags as a pinned panel, so that a window above ordinary ones exists while the
  // card asks.
  panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  panel.show();
  RequestPoller poller(api_, scope_, dialog_presenter_, timers_, PollEffects{[] {}, [] {}, [] {}});
  poller.set_view(&view_);
  // The native window exists because SetUp showed the root. The flag is read from it, not from the
  // widget, because it is the window's place in the stack that counts.
  ASSERT_NE(root_.windowHandle(), nullptr);
  EXPECT_FALSE(root_.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  confirmations_.push_back(request(5, "edit", "Change the verification code\nNew value\tx"));
  poller.tick();
  settle();
  QWidget* dialog = root_.findChild<QWidget*>(QStringLiteral("confirm_dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(root_.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  auto* allow = dialog->findChild<ds::ZelviButton*>(QStringLiteral("confirm_button"));
  ASSERT_NE(allow, nullptr);
  QTest::mouseClick(allow, Qt::LeftButton);
  settle();
  EXPECT_EQ(api_.script.resolve_cli_confirm.calls(), (std::vector<std::tuple<std::uint64_t, bool>>{{5, true}}));
  // Checked right after the answer with the clock standing still: the window gives up its place
  // with the card, not with the reload 500 ms later.
  EXPECT_FALSE(root_.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) << "the panel keeps its place";
}

// A terminal's card follows the window's zoom as it is when the card shows,
// and nothing on it is cut at the largest zoom.
TEST_F(PollingDialog, TheCardIsBuiltAtTheWindowsZoomWhenItShows) {
  ds::Zoom zoom(1.5);
  dialog_presenter_->set_zoom(&zoom);
  RequestPoller poller(api_, scope_, dialog_presenter_, timers_, PollEffects{[] {}, [] {}, [] {}});
  poller.set_view(&view_);
  // The sizes measured from one card, copied out before it is closed, so that the cards of two
  // zooms can be compared afterwards.
  struct Built {
    int margin = 0;
    int title_px = 0;
    int button_height = 0;
  };
  // Shows one card, measures it and refuses it. The lambda returns a value, so gtest's ASSERT
  // macros can't be used in it; each EXPECT on a pointer is followed by an early return before the
  // pointer is used.
  const auto shown_card = [&](std::uint64_t id) {
    confirmations_.push_back(request(id, "edit", "Change the verification code\nNew value\tx"));
    poller.tick();
    settle();
    timers_.advance(300ms);
    settle();
    QWidget* dialog = root_.findChild<QWidget*>(QStringLiteral("confirm_dialog"));
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return Built{};
    const auto* scroll = dialog->findChild<QWidget*>(QStringLiteral("confirm_scroll"));
    const auto* title = dialog->findChild<QLabel*>(QStringLiteral("confirm_title"));
    auto* cancel = dialog->findChild<ds::ZelviButton*>(QStringLiteral("cancel_button"));
    EXPECT_TRUE(scroll != nullptr && title != nullptr && cancel != nullptr);
    if (scroll == nullptr || title == nullptr || cancel == nullptr) return Built{};
    // The check for cut-off texts and the picture are made at the enlarged size only, where room
    // is shortest.
    if (zoom.scale().factor() > 1.0) {
      const auto faults = ds::testing::find_layout_faults(root_);
      EXPECT_TRUE(faults.empty()) << ds::testing::describe(faults);
      EXPECT_TRUE(ds::testing::grab_to_png(root_, "cli_confirm_edit_zoom_1_5"));
    }
    const Built built{scroll->parentWidget()->layout()->contentsMargins().left(), title->font().pixelSize(),
                      cancel->height()};
    // A closed dialog may stay a child of the root until Qt deletes it. Under another name it
    // can't be found in place of the second card.
    dialog->setObjectName("answered");
    // Refusing starts no reload wait, so the second card can open on the very next tick.
    QTest::mouseClick(cancel, Qt::LeftButton);
    settle();
    return built;
  };
  const Built at_one_and_a_half = shown_card(6);
  // Changed between two cards, with none open: the second must take the new factor although the
  // presenter is the same object.
  zoom.set_factor(1.0);
  const Built at_one = shown_card(7);
  EXPECT_EQ(api_.script.resolve_cli_confirm.calls(),
            (std::vector<std::tuple<std::uint64_t, bool>>{{6, false}, {7, false}}));
  EXPECT_EQ(at_one.margin, 24);
  // The margin is 24 pixels at factor 1, and 24 × 1.5 = 36.
  EXPECT_EQ(at_one_and_a_half.margin, 36);
  EXPECT_GT(at_one.title_px, 0);
  // Font sizes are whole pixels, and adding 0.5 before cutting off rounds to the nearest: a title
  // of 15 pixels would give 22.5 and so 23.
  EXPECT_EQ(at_one_and_a_half.title_px, static_cast<int>(at_one.title_px * 1.5 + 0.5));
  EXPECT_GT(at_one_and_a_half.button_height, at_one.button_height);
}

// One need with two candidates, so that the dialog has a choice to make: the id in the answer
// shows which of them was selected.
bridge::AiOpenRequest verified_open_request(std::uint64_t id) {
  bridge::AiOpenRequest open{};
  open.id = id;
  open.kind = "open";
  open.client = "Claude";
  open.verified = true;
  open.needs = {bridge::AiOpenNeed{"github login", "to push", {candidate("i1"), candidate("i3")}}};
  return open;
}

// Polls AI requests into the real dialogs. It has its own poller and its own record of effects, so
// nothing done by the fixture's fake-backed poller can mix with the results.
class PollingAiDialog : public PollingDialog {
 protected:
  void SetUp() override {
    PollingDialog::SetUp();
    // Built here and not as a member initialiser, because the dialog presenter exists only once
    // the base SetUp has run. The rescan is left empty, since AI decisions are checked for reload
    // and sync.
    poller_on_dialogs_ =
        std::make_unique<RequestPoller>(api_, scope_, dialog_presenter_, timers_,
                                        PollEffects{[this] { dialog_effects_.push_back("reload"); },
                                                    [this] { dialog_effects_.push_back("sync"); }, [] {}});
    poller_on_dialogs_->set_view(&view_);
  }
  void tick_on_dialogs() {
    poller_on_dialogs_->tick();
    settle();
  }
  bool ai_requesting() const { return poller_on_dialogs_->ai_requesting(); }
  // Null when no such dialog is open, and also when the name belongs to a widget that is not a
  // QDialog.
  QDialog* shown_dialog(const char* name) { return root_.findChild<QDialog*>(QString::fromLatin1(name)); }
  // The assertion leaves only this helper: after a missing button the test goes on, and its later
  // checks fail as well.
  void press(QDialog& dialog, const char* button) {
    auto* pressed = dialog.findChild<ds::ZelviButton*>(QString::fromLatin1(button));
    ASSERT_NE(pressed, nullptr) << button;
    QTest::mouseClick(pressed, Qt::LeftButton);
    settle();
  }
  std::vector<std::string> dialog_effects_;
  // Declared below dialog_effects_, which its callbacks write to, so it is destroyed first.
  std::unique_ptr<RequestPoller> poller_on_dialogs_;
};

TEST_F(PollingAiDialog, APolledOpenRequestShowsTheDialogAndSendsTheAnswerBack) {
  ai_requests_.push_back(verified_open_request(21));
  tick_on_dialogs();
  QDialog* dialog = shown_dialog("ai_open_request_dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // The flag stays set while the dialog is open, which keeps further ticks from opening a second
  // AI dialog over it.
  EXPECT_TRUE(ai_requesting());
  auto shot = ds::testing::grab_to_png(*dialog, "poll_ai_open_request");
  ASSERT_TRUE(shot.has_value()) << shot.error();
  press(*dialog, "ai_open_allow_unlock");
  // One click sends one answer: the item selected beforehand, "i1" and not "i3", and false for
  // showing the secret, which nobody asked for.
  EXPECT_EQ(api_.script.resolve_ai_open_request.calls(),
            (std::vector{std::make_tuple(std::uint64_t{21}, std::string("allow_unlock"), std::vector<std::string>{"i1"},
                                         false)}))
      << "the first candidate of a verified program";
  EXPECT_EQ(dialog_effects_, (std::vector<std::string>{"reload", "sync"}));
  EXPECT_FALSE(ai_requesting());
}

TEST_F(PollingAiDialog, EscapeLeavesTheDialogOpenAndAClosedDialogSendsNothing) {
  ai_requests_.push_back(verified_open_request(22));
  tick_on_dialogs();
  QDialog* dialog = shown_dialog("ai_open_request_dialog");
  ASSERT_NE(dialog, nullptr);
  // Escape normally rejects a QDialog; here it must do nothing, so that a stray key doesn't put
  // the question away.
  QTest::keyClick(dialog, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(dialog->isVisible()) << "the coordinator's dialog is not dismissible";
  // Closes the dialog from code, past the blocked key. A dialog that ends without a choice is not
  // a refusal: nothing is sent, and the AI step is free again.
  dialog->done(QDialog::Rejected);
  settle();
  EXPECT_TRUE(api_.script.resolve_ai_open_request.calls().empty()) << "the request waits in the core";
  EXPECT_TRUE(dialog_effects_.empty());
  EXPECT_FALSE(ai_requesting());
}

TEST_F(PollingAiDialog, AFailedSendShowsOneToastAndChangesNothing) {
  // The dialog's click is real, but the core can't be reached. The call is still recorded by the
  // script, which is how the single attempt is counted below.
  api_.script.resolve_ai_open_request.fails(bridge::CallError::ffi(bridge::FfiError_Unavailable{"offline"}));
  ai_requests_.push_back(verified_open_request(23));
  tick_on_dialogs();
  QDialog* dialog = shown_dialog("ai_open_request_dialog");
  ASSERT_NE(dialog, nullptr);
  press(*dialog, "ai_open_deny");
  EXPECT_EQ(api_.script.resolve_ai_open_request.calls().size(), 1u);
  EXPECT_EQ(root_.findChildren<QWidget*>(QStringLiteral("zelvi_toast")).size(), 1);
  EXPECT_TRUE(dialog_effects_.empty());
  // A failed answer must not leave the flag set, or no later AI request would be polled.
  EXPECT_FALSE(ai_requesting());
}

TEST_F(PollingAiDialog, APolledSaveRequestShowsTheDuplicateDialogAndSendsTheAnswerBack) {
  bridge::AiOpenRequest save{};
  save.id = 24;
  save.kind = "save";
  save.client = "agent";
  save.verified = true;
  // A proposed title besides the existing item's, so the dialog has two names to set against each
  // other.
  save.new_title = "Mail (work)";
  save.existing = candidate("i2");
  save.fields = {"username"};
  ai_requests_.push_back(save);
  tick_on_dialogs();
  QDialog* dialog = shown_dialog("ai_duplicate_dialog");
  ASSERT_NE(dialog, nullptr);
  auto shot = ds::testing::grab_to_png(*dialog, "poll_ai_duplicate_request");
  ASSERT_TRUE(shot.has_value()) << shot.error();
  press(*dialog, "ai_dup_use_existing");
  // The ids are empty although the dialog shows "i2": the action text alone tells the core to use
  // the existing item.
  EXPECT_EQ(api_.script.resolve_ai_open_request.calls(),
            (std::vector{
                std::make_tuple(std::uint64_t{24}, std::string("use_existing"), std::vector<std::string>{}, false)}));
  EXPECT_EQ(dialog_effects_, (std::vector<std::string>{"reload", "sync"}));
  EXPECT_FALSE(ai_requesting());
}

// The dialogs follow the window's zoom as it is when each one shows.
TEST_F(PollingAiDialog, EachDialogIsBuiltAtTheWindowsZoomWhenItShows) {
  ds::Zoom zoom(1.5);
  dialog_presenter_->set_zoom(&zoom);
  // Returns the left margin and the title's font size of one dialog. When the dialog is missing
  // both are 0, and the exact margins expected below fail on it.
  const auto shown_margin_and_title = [this](int id) {
    ai_requests_.push_back(verified_open_request(id));
    tick_on_dialogs();
    QDialog* dialog = shown_dialog("ai_open_request_dialog");
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return std::pair{0, 0};
    const auto* title = dialog->findChild<QLabel*>(QStringLiteral("ai_client_title"));
    // A missing title gives 0 instead of a crash; the check that the size is above 0 then reports
    // it.
    const auto built = std::pair{dialog->layout()->contentsMargins().left(), title ? title->font().pixelSize() : 0};
    // Renamed for the same reason as the card above: the closed dialog can still be among the
    // root's children when the next one is looked up.
    dialog->setObjectName("answered");
    // Closed without an answer. The request has already left the queue, so the next tick shows
    // only the one pushed for it.
    dialog->done(QDialog::Rejected);
    settle();
    return built;
  };
  const auto at_one_and_a_half = shown_margin_and_title(25);
  zoom.set_factor(1.0);
  const auto at_one = shown_margin_and_title(26);
  EXPECT_EQ(at_one.first, 20);
  // The margin is 20 pixels at factor 1, and 20 × 1.5 = 30. The title below follows the same
  // rounding to whole pixels as the card's.
  EXPECT_EQ(at_one_and_a_half.first, 30);
  EXPECT_GT(at_one.second, 0);
  EXPECT_EQ(at_one_and_a_half.second, static_cast<int>(at_one.second * 1.5 + 0.5));
}

}  // namespace request_polling_test
}  // namespace apps::orbalen
