// The sign-in screens' geometry in their frame, with screenshots in both
// themes: unlock, create, welcome and restore.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/create_page.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/auth/welcome_pages.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"

namespace auth_screens_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
using vault_ui::auth_pages_support::Harness;
using namespace std::chrono_literals;

// Each test makes a Harness, sets what the fakes will answer, puts a page in the sign-in frame,
// and lets events and virtual time run until the page is at rest. It then types or clicks, answers
// the held call, lets things settle again, and checks sizes, positions or focus, mostly with a
// picture saved at the end. The order matters: fake answers and provider values are set before the
// page is built, and a held call can be answered only after the page has made it.
constexpr std::array brightnesses{design_system::Brightness::light, design_system::Brightness::dark};

// The suffix that keeps the pictures of the two themes apart.
std::string theme_name(design_system::Brightness b) { return b == design_system::Brightness::dark ? "dark" : "light"; }

// The page inside the sign-in frame filling the window; entrances finished.
template <class PageT>
PageT* framed(Harness& h, bool pushed = false) {
  // The window owns the page through the scaffold, so the returned pointer is valid as long as the
  // Harness is.
  auto* page = new PageT(h.context(), h.window.get());
  // A null back callback makes an empty function, which stands for a first page. The pushed
  // variant passes one that does nothing.
  auto* scaffold = new auth::AuthScaffold(page, *h.table, pushed ? std::function<void()>([] {}) : nullptr,
                                          design_system::Scale(), h.window.get());
  auto* layout = new QVBoxLayout(h.window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  // Replaces the Harness's own height of 760, so pictures and positions in these tests are based
  // on 720 by 820.
  h.window->resize(720, 820);
  h.window->show();
  Harness::settle();
  // The first settle lets the page start its entrances, the second of virtual time carries them to
  // their end, and the next settle applies what that changed. Measuring earlier could catch a
  // widget halfway.
  h.timers.advance(1s);
  Harness::settle();
  return page;
}

TEST(AuthScreens, Unlock) {
  for (const auto brightness : brightnesses) {
    Harness h(core::AppLocale::En, brightness);
    // Set before the page exists, so its capability query is answered at once instead of being
    // left waiting.
    h.biometric->capability_answer =
        core::BiometricCapability{.available = true, .enrolled = true, .enabled = true, .key_held = true};
    // Marks the automatic biometric attempt as already made before the page can read it, so the
    // test sees the page at rest.
    h.scope->set(auth::auto_biometric_tried_provider, true);
    auto* page = framed<auth::UnlockPage>(h);
    auto* column = page->findChild<QWidget*>("unlock_column");
    ASSERT_NE(column, nullptr);
    // The window is 720 wide, so it is this limit and not a lack of room that keeps the column
    // narrow.
    EXPECT_LE(column->width(), 380);
    EXPECT_EQ(page->findChild<QWidget*>("orbalen_logo")->size(), QSize(64, 64));
    EXPECT_EQ(page->biometric_button()->size(), QSize(52, 52));
    EXPECT_TRUE(page->biometric_button()->isVisible());
    ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "auth_unlock_" + theme_name(brightness)));
  }
}

TEST(AuthScreens, UnlockAfterAFailureShowsTheBubbleAboveTheField) {
  Harness h;
  // Has to be set before the page asks, because the fake answers with what it holds at that
  // moment.
  h.info->hint = "Grandma's street and the year we moved";
  h.scope->set(auth::auto_biometric_tried_provider, true);
  auto* page = framed<auth::UnlockPage>(h);
  vault_ui::auth_pages_support::type_into(page->password_input(), "not it");
  // This makes the held call that refuse_with() answers on the next line. In the other order there
  // would be nothing to answer and at() would throw.
  page->controller().unlock();
  h.auth->refuse_with(core::AuthErrorKind::InvalidCredentials);
  Harness::settle();
  // The bubble's entrance runs on virtual time too, so it needs its own advance before it is
  // measured.
  h.timers.advance(1s);
  Harness::settle();
  auto* bubble = page->hint_bubble();
  ASSERT_TRUE(bubble->isVisible());
  // The point just below the group's last row, in the page's coordinates, so it can be compared
  // with the bubble's geometry.
  const int group_bottom = page->field_group()->mapTo(page, QPoint(0, page->field_group()->height())).y();
  // QRect::bottom() is the last row inside, one less than the edge, hence the + 1. With the
  // group's bottom at 500, the bubble's edge must be at 452, so bottom() gives 451.
  EXPECT_EQ(bubble->geometry().bottom() + 1, group_bottom - 48);
  EXPECT_LE(bubble->width(), 320);
  // The first two points are the base of the caret, 14 apart, and the third is its tip.
  const QPolygonF caret = bubble->caret();
  EXPECT_DOUBLE_EQ(caret[2].y(), bubble->height());  // the tip at the bubble's lower edge
  EXPECT_DOUBLE_EQ(caret[1].x() - caret[0].x(), 14);
  ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "auth_unlock_failed_light"));
}

// The bubble makes room for itself between the product name and the field:
// a hint of one line or of three, at zoom 1 or 1.5, covers neither the logo
// nor the name, and the gap closes again once the user types.
TEST(AuthScreens, TheHintBubbleCoversNeitherTheLogoNorTheName) {
  // Two zooms and two hints make four runs, each with a Harness of its own so that no state
  // carries over.
  for (const double zoom : {1.0, 1.5}) {
    for (const char* hint : {"Grandma's street",
                             "The name of our first dog, then the street we lived on in Lisbon "
                             "and the year we moved there"}) {
      // Names the zoom and the hint in any failure message, since the same lines run four times.
      SCOPED_TRACE(testing::Message() << zoom << " " << hint);
      Harness h;
      h.info->hint = hint;
      h.scope->set(auth::auto_biometric_tried_provider, true);
      // framed() builds with the default scale, so the page is put together by hand here. The page
      // and the scaffold must get the same scale for the distances to fit.
      auto context = h.context();
      context.scale = design_system::Scale(zoom);
      auto* page = new auth::UnlockPage(context, h.window.get());
      auto* layout = new QVBoxLayout(h.window.get());
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(new auth::AuthScaffold(page, *h.table, nullptr, context.scale, h.window.get()));
      h.window->resize(720, 820);
      h.window->show();
      Harness::settle();
      h.timers.advance(1s);
      Harness::settle();
      // A widget's rectangle in the page's coordinates. Logo, name, field and bubble may have
      // different parents, so their own geometry() values could not be compared.
      const auto on_page = [page](const QWidget* widget) {
        return QRect(widget->mapTo(page, QPoint()), widget->size());
      };
      const auto* logo = page->findChild<QWidget*>("orbalen_logo");
      const auto* name = page->findChild<QWidget*>("unlock_product_name");
      ASSERT_TRUE(logo != nullptr && name != nullptr);
      // Taken before the failure, as the measure for the gap at the end. bottom() makes it one
      // larger than the free space, but both measurements use the same formula, so the difference
      // cancels out.
      const int gap_at_rest = on_page(page->field_group()).top() - on_page(name).bottom();
      vault_ui::auth_pages_support::type_into(page->password_input(), "not it");
      page->controller().unlock();
      h.auth->refuse_with(core::AuthErrorKind::InvalidCredentials);
      Harness::settle();
      h.timers.advance(1s);
      Harness::settle();
      auto* bubble = page->hint_bubble();
      ASSERT_TRUE(bubble->isVisible());
      const QRect shown = on_page(bubble);
      EXPECT_FALSE(shown.intersects(on_page(logo)));
      EXPECT_FALSE(shown.intersects(on_page(name)));
      const int group_bottom = on_page(page->field_group()).bottom() + 1;
      // The distance grows with the zoom: 48 at 1 and 72 at 1.5. With the group's bottom at 900
      // and a zoom of 1.5, the bubble's edge must be at 828.
      EXPECT_EQ(shown.bottom() + 1, group_bottom - design_system::Scale(zoom).px(48)) << "still just above the field";
      const auto* text = bubble->findChild<QLabel*>("hint_text");
      ASSERT_NE(text, nullptr);
      // heightForWidth() is the height the wrapped text needs at the label's present width. A
      // smaller label would cut off lines of the long hint.
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of the hint shows";
      vault_ui::auth_pages_support::type_into(page->password_input(), "not it either");
      // No virtual time passes here, so the bubble must be hidden and the gap closed as soon as
      // events have run, not at the end of a timed animation.
      Harness::settle();
      EXPECT_FALSE(bubble->isVisible());
      EXPECT_EQ(on_page(page->field_group()).top() - on_page(name).bottom(), gap_at_rest);
    }
  }
}

// The focused widget once the window is the active one.
QWidget* focused(QWidget& window) {
  // Qt reports no focus widget while no window of the application is active. Offscreen there may
  // be no window manager to activate one, so the application is told directly as well.
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  Harness::settle();
  return QApplication::focusWidget();
}

// A refused master password stays in the field, selected, so the next
// typing replaces it; "Reset with Recovery Key" puts the cursor in the key
// field, a refused key is said to be the key, and Cancel gives the cursor
// back to the sign-in field.
TEST(AuthScreens, TheFieldsTakeTheNextTryAndARefusedRecoveryKeyIsNamed) {
  Harness h;
  h.scope->set(auth::auto_biometric_tried_provider, true);
  auto* page = framed<auth::UnlockPage>(h);
  auto* password = qobject_cast<QLineEdit*>(page->password_input()->editor());
  vault_ui::auth_pages_support::type_into(page->password_input(), "not it");
  page->controller().unlock();
  h.auth->refuse_with(core::AuthErrorKind::InvalidCredentials);
  Harness::settle();
  // Checked first, because the keys below are sent straight to the field and would reach it even
  // if the focus were elsewhere.
  ASSERT_EQ(focused(*h.window), password);
  EXPECT_EQ(password->text(), "not it");
  EXPECT_EQ(password->selectedText(), "not it");
  // Typed without type_into(), which selects everything itself and would hide a missing selection.
  // The result is "second" only if the page had left "not it" selected.
  QTest::keyClicks(password, "second");
  EXPECT_EQ(password->text(), "second");

  page->controller().show_recovery_dialog();
  Harness::settle();
  // Looked up from the window, since the panel need not be a child of the page.
  auto* dialog = h.window->findChild<QWidget*>("recovery_panel");
  ASSERT_NE(dialog, nullptr);
  auto* key = dialog->findChild<design_system::ZelviInput*>("recovery_key");
  EXPECT_EQ(focused(*h.window), key->editor());
  // All three fields are filled, and the new password is the same in both, so that the submit goes
  // through to the service.
  vault_ui::auth_pages_support::type_into(key, "OB-AAAAA-BBBBB-CCCCC-DDDDD-EEEEE");
  vault_ui::auth_pages_support::type_into(dialog->findChild<design_system::ZelviInput*>("recovery_new"),
                                          "A-new-master-password-1");
  vault_ui::auth_pages_support::type_into(dialog->findChild<design_system::ZelviInput*>("recovery_confirm"),
                                          "A-new-master-password-1");
  QTest::mouseClick(dialog->findChild<QWidget*>("recovery_submit"), Qt::LeftButton);
  Harness::settle();
  // Proves the reset reached the service before it is answered. Without a held call, answer()
  // would throw instead of giving a clear failure.
  ASSERT_EQ(h.info->reset_calls.size(), 1u);
  // The same kind of error as for a wrong master password. The text checked below shows that this
  // dialog puts it down to the recovery key.
  h.info->resets.answer(
      std::unexpected(core::ServiceError{"invalid credentials", core::ErrorKind::InvalidCredentials}));
  Harness::settle();
  auto* error = dialog->findChild<QLabel*>("recovery_error");
  ASSERT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), "Incorrect recovery key, please check and try again");
  ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "auth_recovery_key_refused"));
  QTest::mouseClick(dialog->findChild<QWidget*>("recovery_cancel"), Qt::LeftButton);
  Harness::settle();
  // The cursor goes back to the field the user came from, so the next password can be typed
  // without a click.
  EXPECT_EQ(focused(*h.window), password);
}

// The page is built as a pushed one, so the picture includes the back button.
TEST(AuthScreens, Create) {
  for (const auto brightness : brightnesses) {
    Harness h(core::AppLocale::En, brightness);
    auto* page = framed<auth::CreateMasterPasswordPage>(h, true);
    vault_ui::auth_pages_support::type_into(page->password_input(), "Correct-Horse-Battery-9");
    // Scoring is asked for through the virtual timers, so time has to pass before there is a call
    // to answer. Advancing too little would make answer() on the next line throw.
    h.timers.advance(300ms);
    h.generator->scores.answer(4);
    Harness::settle();
    // The limit here is 420, wider than the 380 of the unlock column.
    EXPECT_LE(page->findChild<QWidget*>("create_column")->width(), 420);
    EXPECT_TRUE(page->meter()->isVisible());
    ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "auth_create_" + theme_name(brightness)));
  }
}

TEST(AuthScreens, WelcomeAndRestore) {
  for (const auto brightness : brightnesses) {
    {
      // The inner block ends this Harness, with its window and scope, before the next one is made
      // for the restore page.
      Harness h(core::AppLocale::En, brightness);
      auto* page = framed<auth::WelcomePage>(h);
      // An exact width, unlike the limits in the other tests: the column must not shrink or grow
      // with its texts.
      EXPECT_EQ(page->button_column()->width(), 300);
      ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "auth_welcome_" + theme_name(brightness)));
    }
    Harness h(core::AppLocale::En, brightness);
    // Set before the page is built, so the query finds a value and the pill has something to show.
    h.info->fingerprint = "7F3A-91C2-5D0E";
    auto* page = framed<auth::RestoreAccountPage>(h);
    EXPECT_TRUE(page->fingerprint_pill()->isVisible());
    ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "auth_restore_" + theme_name(brightness)));
  }
}

}  // namespace auth_screens_test
