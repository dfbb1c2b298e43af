// The shared-vault dialogs offscreen over a fake service: each dialog's
// checks in order, its calls and what it hands back, the key-changed
// banner holding Add and Join back, late replies after a close, and
// screenshots at light and dark.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/settings/shared_vault_dialogs.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/tests/shared_vault_fakes.hpp"

namespace shared_vault_dialogs_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
using shared_vault_fakes::FakeShared;

// Both builders below use this text, and the label and clipboard checks compare against it
// character for character, spaces included. A dialog that regrouped the digits before showing or
// copying them would fail those checks.
constexpr const char* kFingerprint = "3F2A 91C0 77DE 4B10 A5E2 0C9F 6D3B 8812 44A1 0B";
constexpr const char* kWrongPassword = "FfiError.InvalidPassword(wrong master password)";

// processEvents() leaves deferred deletions alone, so they are sent by hand, otherwise a closed
// dialog would stay in the widget tree. One round is not enough, since a reply may run a
// continuation that closes a dialog that then posts its own deletion. Six rounds put a bound on
// such chains without waiting on a clock.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

core::SharedIdentity bob(std::optional<std::string> pin = std::nullopt, std::string fingerprint = kFingerprint) {
  return {"bob@example.com", "XKEY", "EDKEY", std::move(fingerprint), std::string("Bob"), std::move(pin)};
}

// The last argument is the switch between an invitation from the user's own account and one from
// somebody else, which decides whether the fingerprint part is shown. The vault id and name come
// back in the log, as in "accept sv1 [Family] confirmed".
core::SharedInvite invite_from(std::string inviter, bool own, std::optional<std::string> pin = std::nullopt) {
  return {"sv1", "Family", std::move(inviter), kFingerprint, std::move(pin), own};
}

// A test builds its own harness, so log, replies and widgets start empty. The member order
// matters: members are destroyed in reverse, so the window and its dialogs go first, while the
// scope and the toasts that context() points to still exist.
struct Harness {
  explicit Harness(ds::Brightness brightness = ds::Brightness::light, int width = 900, int height = 900)
      : shared(std::make_shared<FakeShared>()) {
    // Qt needs an application object before the first QWidget is constructed, so this comes ahead
    // of the window.
    ds::testing::ensure_widget_application();
    // Both providers get the same fake object. Whichever interface a dialog calls through, the
    // call ends up in one log, so the tests can check order across the two.
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(core::shared_vault_service_provider,
                                        std::shared_ptr<core::SharedVaultService>(shared)),
        app_core::state::override_value(core::shared_vault_bridge_calls_provider,
                                        std::shared_ptr<core::SharedVaultBridgeCalls>(shared))});
    // The expected messages in these tests are English, so the locale is fixed instead of taken
    // from the machine.
    scope->set(core::locale_provider, core::AppLocale::En);
    window = std::make_unique<QWidget>();
    window->resize(width, height);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    // Focus, window activation and visibleRegion() have no useful value on a hidden window, so it
    // is shown before a dialog opens in it.
    window->show();
    settle();
  }
  // Hands out plain pointers to harness members and to the texts, so the harness must outlive the
  // dialogs and the texts must not be a temporary. The language here is separate from the locale
  // in the scope; a test in another language sets both.
  st::DialogContext context(const app_core::l10n::AppLocalizations& texts = app_core::l10n::AppLocalizations::en()) {
    return {window.get(), scope.get(), &texts, &toasts, ds::Scale()};
  }
  template <class D>
  D* dialog(const char* name) const {
    // The lookup goes by object name and the class is then checked at run time. The result is null
    // when the name is missing or belongs to another class, so a caller that doesn't assert first
    // relies on the dialog being open.
    return dynamic_cast<D*>(window->findChild<QWidget*>(QString::fromLatin1(name)));
  }
  ds::ZelviInput* input(const char* name) const {
    return window->findChild<ds::ZelviInput*>(QString::fromLatin1(name));
  }
  // Replaces the whole text without going through the keyboard, so a field that is hidden or has
  // no focus can be filled too. The field must exist, since the pointer is used unchecked.
  void type(const char* name, const QString& text) const { input(name)->set_text(text); }
  // Covers both ways of not showing something: the widget was not built, or it exists but is
  // hidden. Asking relative to the window keeps the answer independent of whether the window
  // itself is on screen.
  bool has(const char* name) const {
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    return widget != nullptr && widget->isVisibleTo(window.get());
  }
  std::shared_ptr<FakeShared> shared;
  project_fakes::TextToasts toasts;
  std::unique_ptr<app_core::state::Scope> scope;
  std::unique_ptr<QWidget> window;
};

// Records what a dialog hands back. An empty outer optional means no successful result has arrived
// yet. For a dialog that returns an optional vault there are two levels: the outer one says the
// dialog ended, the inner one whether it gave a vault.
template <class T>
struct Answer {
  std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
  void watch(core::Task<T> task) {
    // The callback holds its own reference to the slot, so a reply that comes after the Answer is
    // gone still has somewhere valid to write.
    task.then(nullptr, [slot = value](typename core::Task<T>::Result r) {
      // A failed task leaves the slot empty, so asserting has_value() also asserts that the task
      // ended without an error.
      if (r) slot->emplace(*r);
    });
  }
};

// Reads the flag in the button's options, not QWidget::isEnabled().
bool disabled(const ds::ZelviButton* button) { return button->options().disabled; }

// ------------------------------------------------------------ checks

struct CheckCase {
  // Picks the branch in the test below. "fetch" and "add" are the two steps of one dialog, and a
  // key that matches no branch ends up in the accept dialog.
  const char* dialog;
  // Object names of the inputs with the text to put in them. A field left out of the list keeps
  // what the dialog opened with.
  std::vector<std::pair<const char*, QString>> typed;
  // May be true only for rows whose branch sets the tick function. Calling an empty std::function
  // throws, so a "remove", "create" or "connect" row must leave it false.
  bool tick;
  std::string error;  // empty: the call goes out
  // Compared with the first log entry only, so a follow-up call, such as the publish after
  // enabling, doesn't matter here.
  std::string call;
};

// Rows with several things missing fix the order of the checks: an untouched "add" form asks for
// the password first, an untouched "rotate" or "accept" form for the tick. Other rows fix what
// counts as empty. Names and emails are trimmed, so "   " is refused and "  Home  " goes out as
// "Home", while a password of one space is accepted.
TEST(SharedVaultDialogs, EachDialogChecksInItsOrderBeforeAnyCall) {
  const std::vector<CheckCase> cases = {
      {"remove", {}, false, "Please enter your master password", ""},
      {"remove", {{"remove_password", "   "}}, false, "", "remove sv1 carol@example.com"},
      {"fetch", {{"add_email", "   "}}, false, "Please enter their email", ""},
      {"fetch", {{"add_email", "  bob@example.com "}}, false, "", "fetch sv1 bob@example.com"},
      {"add", {}, false, "Please enter your master password", ""},
      {"add",
       {{"add_password", " "}},
       false,
       "Please tick the box confirming you've checked the fingerprint with them",
       ""},
      {"add", {{"add_password", " "}}, true, "", "add sv1 bob@example.com member XKEY EDKEY"},
      {"enable", {{"enable_password", "pw"}}, false, "Please enter your email", ""},
      {"enable", {{"enable_email", "me@x"}}, false, "Please enter your master password", ""},
      {"enable",
       {{"enable_email", " me@x "}, {"enable_password", "  "}, {"enable_name", "   "}},
       false,
       "",
       "enable me@x <none>"},
      {"rotate",
       {},
       false,
       "Please confirm you understand the consequences — shared vaults you belong to will be temporarily inaccessible",
       ""},
      {"rotate", {}, true, "Please enter your master password", ""},
      {"rotate", {{"rotate_password", " "}}, true, "", "rotate"},
      {"create", {{"create_name", "   "}, {"create_password", "pw"}}, false, "Please enter a vault name", ""},
      {"create", {{"create_name", "Home"}}, false, "Please enter your master password", ""},
      {"create", {{"create_name", "  Home  "}, {"create_password", " "}}, false, "", "create Home"},
      {"connect", {{"connect_url", "https://dav"}}, false, "WebDAV address and username are both required", ""},
      {"accept", {}, false, "Please tick the box confirming you've checked the fingerprint with them", ""},
      {"accept", {}, true, "Please enter your master password", ""},
      {"accept", {{"accept_password", " "}}, true, "", "accept sv1 [Family] confirmed"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message. Rows that expect a call have no error text, so they show
    // up by dialog name alone.
    SCOPED_TRACE(std::string(c.dialog) + " " + c.error);
    Harness h;
    // The reply to the fetch in the "fetch" and "add" rows. It carries no pin, so no banner stands
    // in the way of the checks under test.
    h.shared->remotes = {bob()};
    const std::string which = c.dialog;
    // The dialogs share this base, which lets the end of the loop read the error text without
    // knowing the class. The two functions after it do the same for submit and tick, whose methods
    // have different names in different dialogs.
    st::SharedVaultDialog* dialog = nullptr;
    std::function<void()> submit;
    std::function<void(bool)> tick;
    if (which == "remove") {
      (void)st::show_remove_member_dialog(h.context(), "sv1", {"carol@example.com", "member", kFingerprint});
      auto* d = h.dialog<st::RemoveMemberDialog>("remove_member_dialog");
      dialog = d;
      submit = [d] { d->submit(); };
    } else if (which == "fetch" || which == "add") {
      (void)st::show_add_shared_member_dialog(h.context(), "sv1");
      auto* d = h.dialog<st::AddSharedMemberDialog>("add_member_dialog");
      dialog = d;
      // The second step can only be reached through a successful fetch. The log is cleared
      // afterwards, so that a refused add leaves it empty and an accepted one is entry 0.
      if (which == "add") {
        h.type("add_email", "bob@example.com");
        d->next();
        settle();
        h.shared->log.clear();
        ASSERT_TRUE(d->form().identity());
      }
      submit = [d, which] { which == "add" ? d->add() : d->next(); };
      tick = [d](bool on) { d->set_ticked(on); };
    } else if (which == "enable" || which == "rotate") {
      if (which == "enable")
        (void)st::show_enable_sharing_dialog(h.context());
      else
        (void)st::show_rotate_self_identity_dialog(h.context());
      // Enabling and rotating use one class, told apart by the object name and by which fields
      // they offer.
      auto* d = h.dialog<st::IdentityDialog>(which == "enable" ? "enable_sharing_dialog" : "rotate_dialog");
      dialog = d;
      submit = [d] { d->submit(); };
      tick = [d](bool on) { d->set_understood(on); };
    } else if (which == "create") {
      (void)st::show_create_shared_vault_dialog(h.context());
      auto* d = h.dialog<st::CreateSharedVaultDialog>("create_shared_vault_dialog");
      dialog = d;
      submit = [d] { d->submit(); };
    } else if (which == "connect") {
      (void)st::show_connect_shared_storage_dialog(h.context());
      auto* d = h.dialog<st::ConnectStorageDialog>("connect_storage_dialog");
      dialog = d;
      submit = [d] { d->submit(); };
    } else {
      (void)st::show_accept_invite_dialog(h.context(), invite_from("anna@example.com", false));
      auto* d = h.dialog<st::AcceptInviteDialog>("accept_invite_dialog");
      dialog = d;
      submit = [d] { d->submit(); };
      tick = [d](bool on) { d->set_ticked(on); };
    }
    // A wrong object name or class gives null above, and the lines below would use it.
    ASSERT_NE(dialog, nullptr);
    for (const auto& [field, text] : c.typed) h.type(field, text);
    if (c.tick) tick(true);
    submit();
    settle();
    // After an accepted call the dialog may have closed and been deleted inside settle(), so that
    // branch reads only the fake. A refused form stays open, which makes it valid to ask the
    // dialog for its error.
    if (c.error.empty()) {
      // An assert, not an expectation, because the next line reads entry 0.
      ASSERT_FALSE(h.shared->log.empty());
      EXPECT_EQ(h.shared->log[0], c.call);
    } else {
      EXPECT_TRUE(h.shared->log.empty());
      EXPECT_EQ(dialog->error_text().toStdString(), c.error);
    }
  }
}

// The table shows that a password of spaces is accepted; this shows that the spaces arrive.
// Trimming here would turn a correct password with outer spaces into a wrong one.
TEST(SharedVaultDialogs, PasswordsGoOutAsTyped) {
  Harness h;
  (void)st::show_remove_member_dialog(h.context(), "sv1", {"carol@example.com", "member", kFingerprint});
  h.type("remove_password", "  spaced  ");
  h.dialog<st::RemoveMemberDialog>("remove_member_dialog")->submit();
  settle();
  EXPECT_EQ(h.shared->password_seen, "  spaced  ");
}

// ------------------------------------------------------------ add member

TEST(SharedVaultDialogs, AddShowsTheChangedBannerAndAcceptingTheNewKeyKeepsWhatWasTyped) {
  Harness h;
  // The replies to two fetches in order: first the changed key, then, after it is accepted, a
  // first-seen one with another fingerprint. The different text lets the label check below prove
  // that the second reply is on screen.
  h.shared->remotes = {bob("changed"), bob("first_seen", "0000 1111 2222 3333 4444 5555 6666 7777 8888 99")};
  Answer<bool> answer;
  answer.watch(st::show_add_shared_member_dialog(h.context(), "sv1"));
  auto* d = h.dialog<st::AddSharedMemberDialog>("add_member_dialog");
  h.type("add_email", "bob@example.com");
  d->next();
  settle();
  ASSERT_TRUE(d->form().identity());
  EXPECT_TRUE(h.has("tofu_banner"));
  EXPECT_TRUE(disabled(d->primary_button()));
  // A tick and a password do not get past the banner.
  d->choose_role("admin");
  d->set_ticked(true);
  h.type("add_password", "pw");
  // Calls the method directly, past the disabled button, so the refusal must come from add()
  // itself.
  d->add();
  settle();
  EXPECT_EQ(h.shared->log, (std::vector<std::string>{"fetch sv1 bob@example.com"}));

  d->accept_new_key();
  settle();
  // Accepting clears the remembered key first and then fetches again. It doesn't just hide the
  // banner: the second answer decides whether it goes away.
  EXPECT_EQ(h.shared->log, (std::vector<std::string>{"fetch sv1 bob@example.com", "clear bob@example.com",
                                                     "fetch sv1 bob@example.com"}));
  EXPECT_FALSE(h.has("tofu_banner"));
  EXPECT_FALSE(disabled(d->primary_button()));
  EXPECT_EQ(h.input("add_password")->text(), "pw");
  EXPECT_TRUE(d->box_ticked());
  EXPECT_EQ(d->form().role, "admin");
  EXPECT_EQ(h.window->findChild<QLabel*>("fingerprint_text")->text(),
            "0000 1111 2222 3333 4444 5555 6666 7777 8888 99");
  d->add();
  settle();
  // The role chosen while the banner was up goes out, in place of the "member" that the table
  // above sees when nothing is chosen.
  EXPECT_EQ(h.shared->log.back(), "add sv1 bob@example.com admin XKEY EDKEY");
  // The double dereference on the next line needs a value in the slot.
  ASSERT_TRUE(answer.value->has_value());
  EXPECT_TRUE(**answer.value);
}

TEST(SharedVaultDialogs, AFailedAddKeepsTheDialogWithTheTypedValues) {
  Harness h;
  h.shared->remotes = {bob()};
  // The fake fails a call by its name, so the fetch in the first step still succeeds.
  h.shared->fail["add"] = core::ServiceError{kWrongPassword, core::ErrorKind::InvalidCredentials};
  Answer<bool> answer;
  answer.watch(st::show_add_shared_member_dialog(h.context(), "sv1"));
  auto* d = h.dialog<st::AddSharedMemberDialog>("add_member_dialog");
  h.type("add_email", "bob@example.com");
  d->next();
  settle();
  h.type("add_password", "wrong");
  d->set_ticked(true);
  d->add();
  settle();
  // No answer yet means that the dialog is still open. Together with the kept password and the
  // enabled button, the user can correct the entry and press again.
  EXPECT_FALSE(answer.value->has_value());
  EXPECT_FALSE(d->error_text().isEmpty());
  EXPECT_EQ(h.input("add_password")->text(), "wrong");
  EXPECT_FALSE(disabled(d->primary_button()));
}

// ------------------------------------------------------------ identity

TEST(SharedVaultDialogs, EnableAndRotateShowTheirResultCardsInTheirTones) {
  struct Case {
    bool rotate;
    // Publishing comes after the identity is made, so its failure changes the card but not the
    // outcome: no form error is shown, and the dialog still answers true.
    bool publish_fails;
    const char* card;
  };
  for (const auto& c : {Case{false, false, "published_card"}, Case{false, true, "not_published_card"},
                        Case{true, false, "published_card"}, Case{true, true, "not_published_card"}}) {
    Harness h;
    // The identity the fake gives back for both enabling and rotating; its fingerprint is expected
    // on the result card.
    h.shared->made = bob();
    if (c.publish_fails)
      h.shared->fail["publish"] = core::ServiceError{"FfiError.Network(unreachable)", core::ErrorKind::Network};
    Answer<bool> answer;
    if (c.rotate) {
      answer.watch(st::show_rotate_self_identity_dialog(h.context()));
      auto* d = h.dialog<st::IdentityDialog>("rotate_dialog");
      d->set_understood(true);
      h.type("rotate_password", "pw");
      d->submit();
    } else {
      answer.watch(st::show_enable_sharing_dialog(h.context()));
      auto* d = h.dialog<st::IdentityDialog>("enable_sharing_dialog");
      h.type("enable_email", "me@example.com");
      h.type("enable_password", "pw");
      h.type("enable_name", " Me ");
      d->submit();
    }
    settle();
    // Looked up again because the pointers above end with their branches, and this also shows that
    // the dialog survived the submit.
    auto* d = h.dialog<st::IdentityDialog>(c.rotate ? "rotate_dialog" : "enable_sharing_dialog");
    EXPECT_TRUE(d->showing_result());
    EXPECT_EQ(d->published(), !c.publish_fails);
    EXPECT_TRUE(h.has(c.card));
    EXPECT_EQ(h.shared->log.back(), "publish");
    if (!c.rotate) {
      EXPECT_EQ(h.shared->log.front(), "enable me@example.com Me");
    }
    EXPECT_EQ(h.window->findChild<QLabel*>("fingerprint_text")->text(), kFingerprint);
    EXPECT_TRUE(d->error_text().isEmpty());
    // The result card waits for the user. The answer arrives only once finish_done() has run.
    EXPECT_FALSE(answer.value->has_value());
    d->finish_done();
    settle();
    ASSERT_TRUE(answer.value->has_value());
    EXPECT_TRUE(**answer.value);
  }
}

TEST(SharedVaultDialogs, SharingTurnedOnCountsEvenWhenTheResultIsClosedWithoutDone) {
  Harness h;
  // Nothing is set to fail, so the submit below gets as far as the result card.
  h.shared->made = bob();
  Answer<bool> answer;
  answer.watch(st::show_enable_sharing_dialog(h.context()));
  h.type("enable_email", "me@example.com");
  h.type("enable_password", "pw");
  h.dialog<st::IdentityDialog>("enable_sharing_dialog")->submit();
  settle();
  ASSERT_TRUE(h.dialog<st::IdentityDialog>("enable_sharing_dialog")->showing_result());
  // Escape or the close button, not "Done".
  static_cast<st::DialogFrame*>(h.window->findChild<QWidget*>("enable_sharing_frame"))->finish();
  settle();
  // The identity exists from the moment the call succeeded, so however the card is closed the
  // caller must hear true, or it would go on showing the old state.
  ASSERT_TRUE(answer.value->has_value());
  EXPECT_TRUE(**answer.value) << "the page refreshes its identity card";
}

TEST(SharedVaultDialogs, AFailedEnableStaysOnTheForm) {
  Harness h;
  h.shared->fail["enable"] = core::ServiceError{"FfiError.Network(unreachable)", core::ErrorKind::Network};
  (void)st::show_enable_sharing_dialog(h.context());
  auto* d = h.dialog<st::IdentityDialog>("enable_sharing_dialog");
  h.type("enable_email", "me@example.com");
  h.type("enable_password", "pw");
  d->submit();
  settle();
  EXPECT_FALSE(d->showing_result());
  EXPECT_FALSE(d->error_text().isEmpty());
  EXPECT_EQ(h.shared->log, (std::vector<std::string>{"enable me@example.com <none>"}));
}

// ------------------------------------------------------------ connect

TEST(SharedVaultDialogs, ConnectKeepsBothKindsButSendsOnlyTheCurrentOne) {
  Harness h;
  Answer<bool> answer;
  answer.watch(st::show_connect_shared_storage_dialog(h.context()));
  auto* d = h.dialog<st::ConnectStorageDialog>("connect_storage_dialog");
  EXPECT_EQ(d->kind(), "webdav");
  // The spaces are deliberate: the check after switching back expects them, so changing the kind
  // must not tidy the text.
  h.type("connect_url", " https://nas.local/dav ");
  h.type("connect_user", " ann ");
  d->choose_kind("local_folder");
  EXPECT_FALSE(h.has("connect_url"));
  EXPECT_TRUE(h.has("connect_folder"));
  // Address and user are filled in, yet the submit is refused for the missing folder. The checks
  // look only at the kind now chosen.
  d->submit();
  settle();
  EXPECT_EQ(d->error_text().toStdString(), "Please enter the local sync folder path");
  h.type("connect_folder", "/srv/share");
  d->choose_kind("webdav");
  EXPECT_EQ(h.input("connect_url")->text(), " https://nas.local/dav ");
  d->choose_kind("local_folder");
  EXPECT_EQ(h.input("connect_folder")->text(), "/srv/share");
  d->submit();
  settle();
  ASSERT_TRUE(h.shared->connection.has_value());
  EXPECT_EQ(h.shared->connection->kind, "local_folder");
  EXPECT_EQ(h.shared->connection->folder_path, "/srv/share");
  // Fields of the other kind are absent, not empty, although text for them is still held in the
  // form.
  EXPECT_FALSE(h.shared->connection->webdav_url.has_value());
  EXPECT_FALSE(h.shared->connection->webdav_username.has_value());
  ASSERT_TRUE(answer.value->has_value());
  EXPECT_TRUE(**answer.value);
}

// Typing goes where the dialog opens its cursor: the address, then the
// folder of the kind picked, and the first field of the other dialogs.
TEST(SharedVaultDialogs, EachDialogOpensWithTheCursorInItsFirstField) {
  Harness h;
  h.window->activateWindow();
  // Without an active window Qt reports no focus widget, and the key clicks below would have no
  // target. The wait is up to five seconds, and the test stops here if it runs out.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get(), 5000));
  Answer<bool> answer;
  answer.watch(st::show_connect_shared_storage_dialog(h.context()));
  settle();
  auto* d = h.dialog<st::ConnectStorageDialog>("connect_storage_dialog");
  ASSERT_NE(d, nullptr);
  // The focus sits on the editor inside the input, not on the input widget itself.
  EXPECT_EQ(QApplication::focusWidget(), h.input("connect_url")->editor());
  // Sends real key events to whatever has the focus, unlike type(), so the text proves that the
  // cursor is in the right field.
  QTest::keyClicks(QApplication::focusWidget(), "https://nas");
  EXPECT_EQ(h.input("connect_url")->text(), "https://nas");
  d->choose_kind("local_folder");
  settle();
  EXPECT_EQ(QApplication::focusWidget(), h.input("connect_folder")->editor());
  // Closes the first dialog before the next one opens, so the focus found afterwards belongs to
  // the new one.
  d->cancel();
  settle();
  Answer<std::optional<core::SharedVaultSummary>> created;
  created.watch(st::show_create_shared_vault_dialog(h.context()));
  settle();
  ASSERT_NE(h.input("create_name"), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), h.input("create_name")->editor());
}

// In a window too low for the whole form, the error of a press still shows
// whole, just above the buttons, with the form scrolled as it was.
TEST(SharedVaultDialogs, AnErrorShowsBesideTheButtonsOfALongForm) {
  // At 420 pixels the window is less than half the usual 900 high, which forces the form to
  // scroll.
  Harness h(ds::Brightness::light, 900, 420);
  (void)st::show_connect_shared_storage_dialog(h.context());
  auto* d = h.dialog<st::ConnectStorageDialog>("connect_storage_dialog");
  ASSERT_NE(d, nullptr);
  h.type("connect_url", "https://dav");
  d->submit();
  settle();
  ASSERT_EQ(d->error_text().toStdString(), "WebDAV address and username are both required");
  auto* error = h.window->findChild<QLabel*>("dialog_error");
  ASSERT_NE(error, nullptr);
  // visibleRegion() is clipped by the parents, so a label partly scrolled away would give a
  // smaller rectangle than its own. Equality means that the whole label shows.
  EXPECT_EQ(error->visibleRegion().boundingRect(), error->rect()) << "the error is out of sight";
  auto* card = h.window->findChild<QWidget*>("dialog_card");
  ASSERT_NE(card, nullptr);
  // The label's rectangle is in its own coordinates and has to be moved into the card's before the
  // two can be compared.
  const QRect in_card(error->mapTo(card, QPoint(0, 0)), error->size());
  EXPECT_TRUE(card->rect().contains(in_card));
  ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "shared_storage_connect_error_low_window"));
}

TEST(SharedVaultDialogs, WebdavSendsAnEmptyPasswordAndCertificateAsEmptyTexts) {
  Harness h;
  (void)st::show_connect_shared_storage_dialog(h.context());
  auto* d = h.dialog<st::ConnectStorageDialog>("connect_storage_dialog");
  // Fills the folder while the WebDAV kind is current. The field exists even when hidden, and its
  // text must not be sent, as the last check confirms.
  h.type("connect_folder", "/typed/earlier");
  h.type("connect_url", "https://nas.local/dav");
  h.type("connect_user", "ann");
  d->submit();
  settle();
  ASSERT_TRUE(h.shared->connection.has_value());
  EXPECT_EQ(h.shared->connection->webdav_url, "https://nas.local/dav");
  // Left blank, the certificate and password of the current kind go out as present but empty.
  // Absent is kept for the fields of the other kind, so the two cases must not be merged.
  EXPECT_EQ(h.shared->connection->webdav_cert_sha256, "");
  ASSERT_TRUE(h.shared->connection->webdav_password.has_value());
  EXPECT_EQ(h.shared->connection->webdav_password->view(), "");
  EXPECT_FALSE(h.shared->connection->folder_path.has_value());
}

TEST(SharedVaultDialogs, TheFolderPickerFillsTheFieldAndACancelLeavesIt) {
  Harness h;
  // One entry per use of the picker: a chosen folder, then a cancel. The picker takes the front
  // entry unchecked, so a third call would need a third entry.
  std::vector<std::optional<std::string>> picks = {std::string("/media/nas"), std::nullopt};
  st::SharedDialogExtras extras;
  extras.pick_folder = [&picks](QWidget*) {
    auto next = picks.front();
    picks.erase(picks.begin());
    // The task is already complete, but the tests still settle before reading the field, in case
    // the continuation runs through the event loop.
    return core::Task<std::optional<std::string>>::ready(next);
  };
  (void)st::show_connect_shared_storage_dialog(h.context(), extras);
  auto* d = h.dialog<st::ConnectStorageDialog>("connect_storage_dialog");
  d->choose_kind("local_folder");
  d->pick_folder();
  settle();
  EXPECT_EQ(h.input("connect_folder")->text(), "/media/nas");
  d->pick_folder();
  settle();
  EXPECT_EQ(h.input("connect_folder")->text(), "/media/nas");
  // A cancelled pick is a normal outcome and must not leave an error behind.
  EXPECT_TRUE(d->error_text().isEmpty());
}

// ------------------------------------------------------------ accept

TEST(SharedVaultDialogs, OwnInvitationNeedsOnlyThePassword) {
  Harness h;
  Answer<std::optional<core::SharedVaultSummary>> answer;
  auto invite = invite_from("me@example.com", true);
  // With no name the title falls back to "Shared vault", but only for display: the call below
  // still carries the empty name, logged as "[]".
  invite.vault_name.clear();
  answer.watch(st::show_accept_invite_dialog(h.context(), invite));
  auto* d = h.dialog<st::AcceptInviteDialog>("accept_invite_dialog");
  EXPECT_EQ(h.window->findChild<QLabel*>("dialog_title")->text(), "Join \"Shared vault\"");
  EXPECT_FALSE(h.has("fingerprint_box"));
  EXPECT_FALSE(h.has("accept_confirm"));
  h.type("accept_password", "pw");
  d->submit();
  settle();
  // There is no box to tick for an own invitation, yet the call still goes out as confirmed.
  EXPECT_EQ(h.shared->log, (std::vector<std::string>{"accept sv1 [] confirmed"}));
  // Checks both levels in order, since value() on an empty outer optional throws.
  ASSERT_TRUE(answer.value->has_value() && answer.value->value().has_value());
  EXPECT_EQ(answer.value->value()->shared_vault_id, "sv1");
}

TEST(SharedVaultDialogs, AChangedInviterKeyBlocksJoinUntilTheNewKeyIsAccepted) {
  Harness h;
  // The list the fake returns on refresh, where the invitation now matches. The dialog itself
  // opens with the older "changed" copy passed in below.
  h.shared->invites = {invite_from("anna@example.com", false, "match")};
  (void)st::show_accept_invite_dialog(h.context(), invite_from("anna@example.com", false, "changed"));
  auto* d = h.dialog<st::AcceptInviteDialog>("accept_invite_dialog");
  EXPECT_TRUE(h.has("tofu_banner"));
  EXPECT_TRUE(disabled(d->primary_button()));
  d->set_ticked(true);
  h.type("accept_password", "pw");
  // Called past the disabled button, so submit() itself has to refuse while the banner is up.
  d->submit();
  settle();
  EXPECT_TRUE(h.shared->log.empty());
  d->accept_new_key();
  settle();
  // An invitation has no single fetch, so the dialog clears the remembered key and then reloads
  // the whole list to find its own entry again.
  EXPECT_EQ(h.shared->log, (std::vector<std::string>{"clear anna@example.com", "invites"}));
  EXPECT_FALSE(h.has("tofu_banner"));
  EXPECT_TRUE(d->box_ticked());
  EXPECT_EQ(h.input("accept_password")->text(), "pw");
  d->submit();
  settle();
  EXPECT_EQ(h.shared->log.back(), "accept sv1 [Family] confirmed");
}

TEST(SharedVaultDialogs, ARefreshedListWithoutTheInvitationKeepsTheWarning) {
  Harness h;
  (void)st::show_accept_invite_dialog(h.context(), invite_from("anna@example.com", false, "changed"));
  auto* d = h.dialog<st::AcceptInviteDialog>("accept_invite_dialog");
  // The fake's invitation list is empty here, so the reload succeeds without bringing a new
  // verdict. Only a fresh entry may lift the block; its absence must not count as approval.
  d->accept_new_key();
  settle();
  EXPECT_TRUE(h.has("tofu_banner"));
  EXPECT_TRUE(disabled(d->primary_button()));
}

// ------------------------------------------------------------ closing

TEST(SharedVaultDialogs, AClosedDialogIgnoresALateReply) {
  Harness h;
  // Holds replies back until release(), which lets the test act while the call is still running.
  h.shared->hold = true;
  Answer<std::optional<core::SharedVaultSummary>> answer;
  answer.watch(st::show_create_shared_vault_dialog(h.context()));
  auto* d = h.dialog<st::CreateSharedVaultDialog>("create_shared_vault_dialog");
  h.type("create_name", "Home");
  h.type("create_password", "pw");
  d->submit();
  settle();
  // The button is off during the call, so a second press can't create a second vault.
  EXPECT_TRUE(disabled(d->primary_button()));
  d->cancel();  // refused while the call runs
  settle();
  EXPECT_FALSE(answer.value->has_value());
  // A tap outside closes it all the same; the reply then finds it gone.
  QPointer<QWidget> frame(h.window->findChild<QWidget*>("create_shared_vault_frame"));
  ASSERT_TRUE(frame);
  static_cast<st::DialogFrame*>(frame.data())->finish();
  settle();
  ASSERT_TRUE(answer.value->has_value());
  // The outer optional is set because the dialog ended; the inner one is empty because it ended
  // without a vault.
  EXPECT_FALSE(answer.value->value().has_value());
  h.shared->release();
  settle();
  // The pointer clears itself when the frame is destroyed, so this proves a real deletion and not
  // just a hidden widget. The late reply had to cope with that: it must neither change the answer
  // nor show a toast.
  EXPECT_FALSE(frame);
  EXPECT_FALSE(answer.value->value().has_value());
  EXPECT_TRUE(h.toasts.shown.empty());
}

TEST(SharedVaultDialogs, ARemovalDismissedWhileRunningGivesNoSuccess) {
  Harness h;
  h.shared->hold = true;
  Answer<bool> answer;
  answer.watch(st::show_remove_member_dialog(h.context(), "sv1", {"carol@example.com", "member", kFingerprint}));
  h.type("remove_password", "pw");
  h.dialog<st::RemoveMemberDialog>("remove_member_dialog")->submit();
  settle();
  static_cast<st::DialogFrame*>(h.window->findChild<QWidget*>("remove_member_frame"))->finish();
  settle();
  h.shared->release();
  settle();
  ASSERT_TRUE(answer.value->has_value());
  // False means that the dialog saw no success before it closed, not that the member is still in
  // the vault; the reply arrived too late to tell.
  EXPECT_FALSE(**answer.value);
}

TEST(SharedVaultDialogs, ACopyThatFinishesAfterTheCloseShowsNoToast) {
  // The pass without an early close shows that the toast does appear, otherwise an empty list in
  // the other pass would prove nothing.
  for (bool close_first : {false, true}) {
    Harness h;
    h.shared->made = bob();
    // The test keeps the promise and so decides when the copy finishes. The picker function shares
    // it, since it hands out the future from inside the dialog.
    auto copied = std::make_shared<app_core::async::Promise<void, core::ServiceError>>();
    QString board;
    st::SharedDialogExtras extras;
    extras.copy_text = [copied, &board](const QString& text) {
      board = text;
      return copied->future();
    };
    (void)st::show_enable_sharing_dialog(h.context(), extras);
    auto* d = h.dialog<st::IdentityDialog>("enable_sharing_dialog");
    h.type("enable_email", "me@example.com");
    h.type("enable_password", "pw");
    d->submit();
    settle();
    auto* box = dynamic_cast<st::FingerprintBox*>(h.window->findChild<QWidget*>("fingerprint_box"));
    ASSERT_NE(box, nullptr);
    box->copy();
    EXPECT_EQ(board, kFingerprint);
    // Closing may delete the fingerprint box along with the dialog, so neither pointer is used
    // after this.
    if (close_first) d->finish_done();
    settle();
    copied->complete({});
    settle();
    EXPECT_EQ(h.toasts.shown,
              close_first ? std::vector<std::string>{} : std::vector<std::string>{"Fingerprint copied"});
  }
}

TEST(SharedVaultDialogs, ChineseTitlesAndBanner) {
  Harness h;
  // The scope's locale and the texts passed to context() are separate, so both are switched to
  // Chinese.
  h.scope->set(core::locale_provider, core::AppLocale::Zh);
  const auto& zh = app_core::l10n::AppLocalizations::zh();
  (void)st::show_accept_invite_dialog(h.context(zh), invite_from("anna@example.com", false, "changed"));
  EXPECT_EQ(h.window->findChild<QLabel*>("dialog_title")->text(), QString::fromUtf8("加入「Family」"));
  EXPECT_TRUE(
      h.window->findChild<QLabel*>("tofu_body")->text().startsWith(QString::fromUtf8("本机记下的 anna@example.com")));
}

// ------------------------------------------------------------ screenshots

TEST(SharedVaultDialogScreenshots, EveryDialogInItsStates) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    // Settles first, so that replies and layout are finished before the picture is taken. The
    // theme goes into the name so that the dark pass doesn't overwrite the light one. The assert
    // leaves only this lambda, so a failed picture doesn't stop the ones after it.
    const auto shot = [&](Harness& h, const std::string& name) {
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*h.window, "shared_dialog_" + name + "_" + theme));
    };
    {
      Harness h(brightness);
      (void)st::show_remove_member_dialog(h.context(), "sv1", {"carol@example.com", "member", kFingerprint});
      shot(h, "remove");
    }
    {
      Harness h(brightness, 900, 1000);
      h.shared->remotes = {bob("changed")};
      (void)st::show_add_shared_member_dialog(h.context(), "sv1");
      shot(h, "add_step1");
      h.type("add_email", "bob@example.com");
      h.dialog<st::AddSharedMemberDialog>("add_member_dialog")->next();
      shot(h, "add_step2_banner");
    }
    // Four passes, rotate or enable with publishing working or failing. The empty form looks the
    // same either way, so it is taken only in the pass where publishing works.
    for (bool rotate : {false, true})
      for (bool published : {true, false}) {
        Harness h(brightness, 900, 1000);
        h.shared->made = bob();
        if (!published)
          h.shared->fail["publish"] = core::ServiceError{"FfiError.Network(unreachable)", core::ErrorKind::Network};
        if (rotate) {
          (void)st::show_rotate_self_identity_dialog(h.context());
          if (published) shot(h, "rotate_form");
          auto* d = h.dialog<st::IdentityDialog>("rotate_dialog");
          d->set_understood(true);
          h.type("rotate_password", "pw");
          d->submit();
        } else {
          (void)st::show_enable_sharing_dialog(h.context());
          if (published) shot(h, "enable_form");
          auto* d = h.dialog<st::IdentityDialog>("enable_sharing_dialog");
          h.type("enable_email", "me@example.com");
          h.type("enable_password", "pw");
          d->submit();
        }
        // Gives names such as "enable_published" and "rotate_not_published", one for each pass.
        shot(h, std::string(rotate ? "rotate" : "enable") + (published ? "_published" : "_not_published"));
      }
    {
      Harness h(brightness);
      (void)st::show_create_shared_vault_dialog(h.context());
      shot(h, "create");
    }
    {
      Harness h(brightness, 900, 1000);
      (void)st::show_connect_shared_storage_dialog(h.context());
      shot(h, "connect_webdav");
      h.dialog<st::ConnectStorageDialog>("connect_storage_dialog")->choose_kind("local_folder");
      shot(h, "connect_folder");
    }
    {
      Harness h(brightness);
      (void)st::show_accept_invite_dialog(h.context(), invite_from("me@example.com", true));
      shot(h, "accept_own");
    }
    {
      // The counterpart of the own invitation above: a changed key brings the banner and the
      // fingerprint part into the picture, so the window is taller.
      Harness h(brightness, 900, 1000);
      (void)st::show_accept_invite_dialog(h.context(), invite_from("anna@example.com", false, "changed"));
      shot(h, "accept_other");
    }
  }
}

}  // namespace shared_vault_dialogs_test
