// The sync page's dialogs and progress bar on the offscreen platform: the
// conflict rows and their decisions, the progress poll, and the adopt
// flow's password and done dialogs, with screenshots at light and dark.
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "app_core/state/scope.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/settings/sync_dialogs.hpp"

namespace sync_dialogs_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
using app_core::l10n::AppLocalizations;

// Layout, clicks and dialog changes may need more than one pass, and widgets released with
// deleteLater go only when their delete events are sent here.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A themed top-level window with the context that dialogs open in. The context points at the
// window and the texts without owning them, so both must outlive any dialog shown.
struct Window {
  explicit Window(ds::Brightness brightness = ds::Brightness::light, QSize size = QSize(720, 760),
                  const AppLocalizations& texts = AppLocalizations::en()) {
    // Qt needs an application object before the first widget is made.
    ds::testing::ensure_widget_application();
    window = std::make_unique<QWidget>();
    window->resize(size);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    window->show();
    context.host = window.get();
    context.texts = &texts;
  }
  template <class T>
  T* find(const char* name) const {
    // Searches the whole tree below the window and gives null when no child has both this name and
    // this type.
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  std::unique_ptr<QWidget> window;
  st::DialogContext context;
};

std::string theme_name(ds::Brightness b) { return b == ds::Brightness::light ? "light" : "dark"; }

// Built from a fixed time and the index alone, so a second call gives the same ids and a test can
// look up its answers with a fresh list. Index 2 has "1002" in its id, times 120 and 240 seconds
// before the base, and versions 5 and 6.
std::vector<core::PendingConflict> conflicts(int count) {
  const auto at = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
  std::vector<core::PendingConflict> out;
  for (int i = 0; i < count; ++i)
    out.push_back({"0190f3a2-" + std::to_string(1000 + i) + "-7abc-8def-0123456789ab", at.addSecs(-60 * i),
                   at.addSecs(-120 * i), 3 + i, 4 + i});
  return out;
}

TEST(SyncConflictDialogView, PillsChooseAndApplyReturnsTheMap) {
  Window w;
  auto answer = st::show_sync_conflict_dialog(w.context, conflicts(3));
  settle();
  auto* list = w.find<QListView>("sync_conflict_list");
  ASSERT_NE(list, nullptr);
  auto* dialog = w.find<st::SyncConflictDialog>("sync_conflict_dialog");
  ASSERT_NE(dialog, nullptr);
  // Sets all three rows first, so the tap that follows also shows that a single choice replaces
  // the common one and leaves the other rows alone.
  dialog->keep_all("remote");
  // A tap on the second row's "Keep local" pill.
  auto* delegate = static_cast<st::SyncConflictDelegate*>(list->itemDelegate());
  // The pills are painted by the delegate and are not widgets, so the click goes to the list's
  // viewport at a point worked out from the row.
  const QRect row = list->visualRect(dialog->rows().index(1));
  const QPoint tap = delegate->pill_rect(row, true).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, tap);
  settle();
  dialog->apply();
  settle();
  // Three layers are checked in turn: the task has finished, it did not fail, and it holds a map
  // rather than a cancel. The next line strips the same three.
  ASSERT_TRUE(answer.peek() && *answer.peek() && **answer.peek());
  const auto& map = ***answer.peek();
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at(conflicts(3)[0].item_id), "remote");
  EXPECT_EQ(map.at(conflicts(3)[1].item_id), "local");
  EXPECT_EQ(map.at(conflicts(3)[2].item_id), "remote");
}

TEST(SyncConflictDialogView, CancelReturnsNothingAndAnOutsideTapDoesNotClose) {
  Window w;
  auto answer = st::show_sync_conflict_dialog(w.context, conflicts(2));
  settle();
  // This point lies in the window's corner, outside the dialog.
  QTest::mouseClick(w.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  settle();
  EXPECT_FALSE(answer.is_ready());
  w.find<st::SyncConflictDialog>("sync_conflict_dialog")->cancel();
  settle();
  ASSERT_TRUE(answer.peek() && *answer.peek());
  // Cancelling is a success that holds no map, not an error, so callers must check the inner
  // optional before reading it.
  EXPECT_FALSE(**answer.peek());
}

TEST(SyncProgressBarView, PollsAndShowsTheCount) {
  ds::testing::ensure_widget_application();
  // The poll callback reads this by reference, so assigning a new value sets what the next poll
  // returns.
  core::SyncProgress next{0, 0};
  int polls = 0;
  st::SyncProgressBar bar(
      [&] {
        ++polls;
        return core::Task<core::SyncProgress>::ready(next);
      },
      AppLocalizations::en(), ds::Scale());
  // The constructor polls by itself and the reply is ready at once, so the first text can be
  // checked without running events.
  EXPECT_EQ(polls, 1) << "one poll at once";
  EXPECT_EQ(bar.model().text(AppLocalizations::en()), "Connecting…");
  next = {5, 20};
  // Polled by hand, so the test does not wait on a timer. 5 of 20 gives 25%.
  bar.poll_once();
  EXPECT_EQ(bar.model().percent(), "25%");
  // The same zero counts that read as connecting at the start now read as almost done, so the text
  // depends on what earlier polls returned.
  next = {0, 0};
  bar.poll_once();
  EXPECT_EQ(bar.model().text(AppLocalizations::en()), "Almost done…");
}

TEST(AdoptVaultFlowView, EmptyPasswordDoesNothingAndSpacesAreKept) {
  Window w;
  std::vector<std::string> sent;
  std::vector<bool> adopting;
  st::AdoptFlowParts parts;
  // Completed by hand further down, which keeps the dialog busy for as long as the test needs it.
  app_core::async::Promise<core::AdoptVaultResult, core::ServiceError> reply;
  parts.submit = [&](const base::SecretString& password) {
    sent.emplace_back(password.view());
    return reply.future();
  };
  parts.set_adopting = [&](bool on) { adopting.push_back(on); };
  parts.biometric_name = "Fingerprint";
  auto done = st::show_adopt_vault_flow(w.context, false, parts);
  settle();
  auto* dialog = w.find<st::AdoptVaultDialog>("adopt_vault_dialog");
  ASSERT_NE(dialog, nullptr);
  // The field is still empty here, so nothing may reach the submit callback.
  dialog->submit();
  EXPECT_TRUE(sent.empty());
  dialog->password_field()->set_text(QStringLiteral("  pass word "));
  dialog->submit();
  dialog->submit();  // busy: ignored
  ASSERT_EQ(sent.size(), 1u);
  // The password arrives exactly as typed; trimming it would turn a valid password with outer
  // blanks into a wrong one.
  EXPECT_EQ(sent[0], "  pass word ");
  EXPECT_EQ(dialog->submit_button()->options().label, QStringLiteral("Merging…"));
  // Nothing merged and a warning attached still counts as a finished adoption: the flow gives true
  // and the done dialog opens.
  reply.complete(core::AdoptVaultResult{0, "push failed"});
  settle();
  // One true and one false: neither the empty submit nor the one made while busy touched the flag.
  EXPECT_EQ(adopting, (std::vector<bool>{true, false}));
  // The flow's answer is ready while the done dialog is still on screen, so it does not wait for
  // that dialog to be dismissed.
  ASSERT_TRUE(done.peek() && *done.peek());
  EXPECT_TRUE(**done.peek());
  auto* body = w.find<QLabel>("adopt_done_body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->text().split(QStringLiteral("\n\n")).size(), 3);
  EXPECT_TRUE(body->text().startsWith(QStringLiteral("Merged 0 items from this device.")));
}

// A flow whose page knows no biometric name names the platform's method in
// the done dialog, never a blank between two spaces.
TEST(AdoptVaultFlowView, TheDoneDialogNamesTheBiometricMethodItWasNotGiven) {
  // Holds the texts by reference, so they must outlive the loop.
  struct Case {
    vault_ui::auth::BiometricMethod method;
    const AppLocalizations& texts;
    const char* says;
  };
  for (const auto& c : {Case{vault_ui::auth::BiometricMethod::Fingerprint, AppLocalizations::en(),
                             "Turn Fingerprint unlock back on in Settings."},
                        Case{vault_ui::auth::BiometricMethod::SystemAuthentication, AppLocalizations::zh(),
                             "系统身份验证 解锁需要在设置里重新开启。"}}) {
    // The scope outlives the window's dialogs, as the page's does.
    app_core::state::Scope scope;
    // Set before the flow opens, since `biometric_name` stays empty here and the method has to
    // come from the scope.
    scope.set(vault_ui::auth::biometric_method_provider, c.method);
    Window w(ds::Brightness::light, QSize(720, 760), c.texts);
    w.context.scope = &scope;
    st::AdoptFlowParts parts;
    // Answers at once, so one settle after the submit is enough to reach the done dialog.
    parts.submit = [](const base::SecretString&) {
      return core::Task<core::AdoptVaultResult>::ready(core::AdoptVaultResult{1, std::nullopt});
    };
    auto done = st::show_adopt_vault_flow(w.context, false, parts);
    settle();
    auto* dialog = w.find<st::AdoptVaultDialog>("adopt_vault_dialog");
    ASSERT_NE(dialog, nullptr);
    dialog->password_field()->set_text(QStringLiteral("other"));
    dialog->submit();
    settle();
    auto* body = w.find<QLabel>("adopt_done_body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->text().contains(QString::fromUtf8(c.says))) << body->text().toStdString();
    // A blank name set between two spaces would leave a double space in the sentence.
    EXPECT_FALSE(body->text().contains(QStringLiteral("  "))) << body->text().toStdString();
    // The picture's name is fixed, so only one of the two cases may write it.
    if (c.method == vault_ui::auth::BiometricMethod::Fingerprint) {
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "sync_adopt_done_dialog_named_method"));
    }
  }
}

TEST(AdoptVaultFlowView, AWrongPasswordKeepsTheDialogOpenAndCancelGivesFalse) {
  Window w(ds::Brightness::light, QSize(720, 760), AppLocalizations::zh());
  st::AdoptFlowParts parts;
  parts.submit = [](const base::SecretString&) {
    // The dialog must show a sentence in the user's language for this kind of error, not the raw
    // message given here.
    return core::Task<core::AdoptVaultResult>::failed(
        core::ServiceError{"FfiError.invalidCredentials()", core::ErrorKind::InvalidCredentials});
  };
  auto done = st::show_adopt_vault_flow(w.context, true, parts);
  settle();
  auto* dialog = w.find<st::AdoptVaultDialog>("adopt_vault_dialog");
  dialog->password_field()->set_text(QStringLiteral("wrong"));
  dialog->submit();
  settle();
  ASSERT_TRUE(dialog->error());
  EXPECT_EQ(*dialog->error(), "密码不对，请再检查一下");
  // No longer busy and not yet answered, so the user can correct the password and submit again.
  EXPECT_FALSE(dialog->busy());
  EXPECT_FALSE(done.is_ready());
  dialog->cancel();
  settle();
  ASSERT_TRUE(done.peek() && *done.peek());
  // Cancelling after a failed try gives false as a normal result, not the earlier error.
  EXPECT_FALSE(**done.peek());
}

// Each picture has its own block, so its window and dialogs are gone before the next one opens.
// The theme name in the file name keeps the light and dark pictures apart.
TEST(SyncDialogScreenshots, ConflictProgressAdoptAndDone) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const auto theme = theme_name(brightness);
    {
      Window w(brightness);
      auto answer = st::show_sync_conflict_dialog(w.context, conflicts(3));
      settle();
      // Chosen through the row model, without a click, so the picture shows a row that differs
      // from the untouched ones.
      w.find<st::SyncConflictDialog>("sync_conflict_dialog")->rows().choose(1, "remote");
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "sync_conflict_dialog_" + theme));
    }
    {
      Window w(brightness, QSize(360, 60));
      auto* bar = new st::SyncProgressBar(
          [] {
            return core::Task<core::SyncProgress>::ready(core::SyncProgress{5, 20});
          },
          AppLocalizations::en(), ds::Scale(), w.window.get());
      // 16 + 328 + 16 fills the window's width of 360 with equal margins.
      bar->setGeometry(16, 16, 328, 32);
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "sync_progress_bar_" + theme));
    }
    {
      Window w(brightness);
      st::AdoptFlowParts parts;
      // The flow needs a submit callback, but this picture is taken before anything is submitted.
      parts.submit = [](const base::SecretString&) {
        return core::Task<core::AdoptVaultResult>::ready(core::AdoptVaultResult{});
      };
      auto done = st::show_adopt_vault_flow(w.context, false, parts);
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "sync_adopt_dialog_" + theme));
    }
    {
      Window w(brightness);
      // Opens the done dialog directly, with two merged items and no warning, so no password step
      // is needed.
      st::show_adopt_done_dialog(w.context, true, {2, std::nullopt}, "Fingerprint");
      settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "sync_adopt_done_dialog_" + theme));
    }
  }
}

}  // namespace sync_dialogs_test
