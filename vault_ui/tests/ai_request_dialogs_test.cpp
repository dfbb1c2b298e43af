// The AI open-request and duplicate dialogs offscreen: what they show for
// verified and unidentified programs, the decisions their buttons give,
// the confirmation before the broadest grant, Escape when not dismissible,
// and screenshots at both widths and themes.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/ai/ai_duplicate_dialog.hpp"
#include "vault_ui/ai/ai_inbox_notice.hpp"
#include "vault_ui/ai/ai_open_request_dialog.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace ai_request_dialogs_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace ai = vault_ui::ai;

// Most checks read the English table. The Chinese one serves the empty-title test, the unverified
// screenshots and the inbox title with a count of zero.
const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// The needs cover the shapes a request can take: two candidates with a reason, no candidates and
// no reason, and an empty reason with a candidate of unknown kind. Their order matters, because a
// decision holds one pick per need by position. The markup in "Odd <b>one</b>" would show as bold
// if a label read it as rich text. Only the verified flag differs between the two variants.
ai::AiOpenRequestView open_view(bool verified) {
  return {"Claude Code",
          verified,
          {{"github",
            "To push the release tag",
            {{"a1", "GitHub", "login", "me@example.com · github.com"}, {"a2", "GitHub (work)", "login", ""}}},
           {"aws", std::nullopt, {}},
           {"notes", "", {{"n1", "Deploy notes", "secure_note", ""}, {"x1", "Odd <b>one</b>", "spaceship", ""}}}},
          std::string("web-app"),
          false};
}

// A project name is set only for a capture, and stashed only for an unverified program. "mystery"
// is a reason the label table does not know, so the chip test can see how such a word is shown.
ai::AiDuplicateRequestView dup_view(bool verified, bool capture) {
  ai::AiDuplicateRequestView view;
  view.client = "Cursor";
  view.verified = verified;
  view.project_capture = capture;
  view.new_title = "GitHub";
  view.existing = {"e1", "GitHub", "login", "me@example.com · github.com"};
  view.same = {"title", "username_domain", "mystery"};
  view.project = capture ? std::optional<std::string>("web-app") : std::nullopt;
  view.stashed = !verified;
  return view;
}

// The application exists before the fixture's first widget.
struct WidgetApplication {
  WidgetApplication() { ds::testing::ensure_widget_application(); }
};

struct AiRequestDialogs : ::testing::Test {
  // Members are built in declaration order, so this must stay above host: Qt aborts the process
  // when a QWidget is built without a QApplication.
  WidgetApplication application;
  QWidget host;
  // Tests pass host as the parent of dialogs that are locals of the test body. Those are destroyed
  // before the fixture and detach from host then, so host never deletes them a second time.
  AiRequestDialogs() {
    ds::install_theme(host, ds::ZelviTheme::light());
    host.resize(600, 800);
  }
};

// Searches the whole tree below root and gives null when no widget has both this type and this
// name. Tests use that null to prove a widget is absent. Where the result is used at once, a
// renamed widget crashes the test instead of failing a check.
template <class T>
T* child(QWidget& root, const char* name) {
  return root.findChild<T*>(name);
}

// Nothing is picked before the click, so the answer shows the preselection: the first candidate of
// each need. The need without candidates has no heading but still holds its place as an empty
// text, which gives three picks for two headings.
TEST_F(AiRequestDialogs, VerifiedAllowAtOnceGivesTheFirstCandidates) {
  ai::AiOpenRequestDialog dialog(open_view(true), en(), false, ds::Scale(), &host);
  dialog.show();
  EXPECT_EQ(child<QLabel>(dialog, "ai_client_title")->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog.findChildren<QWidget*>("ai_need_heading").size(), 2);  // the need without candidates is hidden
  EXPECT_EQ(child<ds::HintCard>(dialog, "ai_unverified_warning"), nullptr);
  ASSERT_NE(child<QLabel>(dialog, "ai_explanation"), nullptr);
  // click() runs the connected slots before it returns, so the decision can be read on the next
  // line without turning the event loop.
  child<QAbstractButton>(dialog, "ai_open_allow_unlock")->click();
  ASSERT_TRUE(dialog.decision().has_value());
  EXPECT_EQ(*dialog.decision(), (ai::AiOpenDecision{ai::AiOpenChoice::AllowUnlock, {"a1", "", "n1"}, false}));
}

TEST_F(AiRequestDialogs, OutsideTextsArePlainAndTheSecondLineFollowsTheKindTable) {
  ai::AiOpenRequestDialog dialog(open_view(true), en(), false, ds::Scale(), &host);
  // This holds for a verified request only; the title of an unverified one is rich text.
  for (auto* label : dialog.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  QStringList seconds;
  for (auto* label : dialog.findChildren<QLabel*>("ai_candidate_second")) seconds << label->text();
  // Four candidates give three second lines. The subtitle of "a1" is split at its dot into two
  // lines, "a2" has no subtitle and falls back to its kind name, and "x1" has neither a subtitle
  // nor a known kind, so it gets no label.
  EXPECT_EQ(seconds, (QStringList{"me@example.com\ngithub.com", "Login", "Secure note"}));
}

TEST_F(AiRequestDialogs, NoneOfTheseAndShowSecret) {
  ai::AiOpenRequestDialog dialog(open_view(true), en(), false, ds::Scale(), &host);
  dialog.show();
  QList<QWidget*> none_rows;
  // The rows are told apart by a dynamic property. A widget without it returns an invalid
  // QVariant, which toBool() reads as false.
  for (auto* widget : dialog.findChildren<QWidget*>())
    if (widget->property("none_of_these").toBool()) none_rows << widget;
  // One row for each need that is shown; the need without candidates adds none.
  ASSERT_EQ(none_rows.size(), 2);
  // Row 0 belongs to the first need, so its preselected "a1" turns into an empty text while "n1"
  // of the last need stays.
  QTest::mouseClick(none_rows.at(0), Qt::LeftButton);
  QApplication::processEvents();
  QTest::mouseClick(child<ai::AiShowSecretCheckbox>(dialog, "ai_show_secret"), Qt::LeftButton);
  QApplication::processEvents();
  child<QAbstractButton>(dialog, "ai_open_allow_unlock")->click();
  EXPECT_EQ(*dialog.decision(), (ai::AiOpenDecision{ai::AiOpenChoice::AllowUnlock, {"", "", "n1"}, true}));
}

TEST_F(AiRequestDialogs, UnverifiedWarnsPreselectsNothingAndConfirmsTheBroadGrant) {
  ai::AiOpenRequestDialog dialog(open_view(false), en(), false, ds::Scale(), &host);
  dialog.resize(480, 700);
  dialog.show();
  auto* title = child<QLabel>(dialog, "ai_client_title");
  // The title is rich here because part of it is set off in the warning colour.
  EXPECT_EQ(title->textFormat(), Qt::RichText);
  EXPECT_TRUE(title->text().contains("An unrecognized program"));
  EXPECT_NE(child<ds::HintCard>(dialog, "ai_unverified_warning"), nullptr);
  EXPECT_EQ(child<QLabel>(dialog, "ai_explanation"), nullptr);
  // The grant until locking is not offered to an unverified program at all, rather than shown
  // disabled.
  EXPECT_EQ(child<QAbstractButton>(dialog, "ai_open_allow_unlock"), nullptr);
  EXPECT_EQ(dialog.findChildren<QWidget*>("ai_candidate_check").size(), 0);

  // The first click only opens the confirmation inside the dialog. Cancelling that must leave the
  // request open and unanswered, so the user can still choose.
  child<QAbstractButton>(dialog, "ai_open_allow_always")->click();
  auto* confirm = child<QWidget>(dialog, "confirm_dialog");
  ASSERT_NE(confirm, nullptr);
  child<QAbstractButton>(*confirm, "cancel_button")->click();
  QApplication::processEvents();
  EXPECT_FALSE(dialog.decision().has_value());
  EXPECT_TRUE(dialog.isVisible());

  child<QAbstractButton>(dialog, "ai_open_allow_always")->click();
  QWidget* again = nullptr;
  // The cancelled confirmation may still be a child of the dialog under the same name, and
  // findChild could return that one. Only the visible overlay belongs to the second click.
  for (auto* overlay : dialog.findChildren<QWidget*>("confirm_dialog"))
    if (overlay->isVisible()) again = overlay;
  ASSERT_NE(again, nullptr);
  child<QAbstractButton>(*again, "confirm_button")->click();
  QApplication::processEvents();
  ASSERT_TRUE(dialog.decision().has_value());
  // No candidate was picked, so even the broadest grant carries an empty text for each need.
  EXPECT_EQ(*dialog.decision(), (ai::AiOpenDecision{ai::AiOpenChoice::AllowAlways, {"", "", ""}, false}));
}

TEST_F(AiRequestDialogs, EscapeOnlyClosesADismissibleDialog) {
  // Escape must leave the dialog open in the first round and close it in the second. In neither
  // round does it count as a choice, so the decision stays empty.
  for (const bool dismissible : {false, true}) {
    ai::AiOpenRequestDialog dialog(open_view(true), en(), dismissible, ds::Scale(), &host);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.isVisible(), !dismissible);
    // QDialog passes Return to its default button, if it has one. A grant set as default could
    // then be given by a stray key press.
    QTest::keyClick(&dialog, Qt::Key_Return);  // no default button answers
    EXPECT_FALSE(dialog.decision().has_value());
  }
}

TEST_F(AiRequestDialogs, DuplicateProjectCaptureAndUnverifiedPlainSave) {
  ai::AiDuplicateDialog capture(dup_view(true, true), en(), false, ds::Scale(), &host);
  // A project capture offers no choice about secrets, so the checkbox is not created, and the
  // decision below carries false.
  EXPECT_EQ(child<ai::AiShowSecretCheckbox>(capture, "ai_show_secret"), nullptr);
  EXPECT_TRUE(child<QLabel>(capture, "ai_explanation")->text().contains("added to web-app"));
  QStringList chip_texts;
  for (auto* chip : capture.findChildren<QLabel*>("ai_dup_chip")) chip_texts << chip->text();
  // Known reasons are turned into labels, while an unknown one is shown as it came, so no reason
  // is dropped.
  EXPECT_EQ(chip_texts, (QStringList{"Same title", "Same account and website", "mystery"}));
  // The highlighted choice opens nothing: the existing item stays closed to the AI.
  EXPECT_EQ(child<ds::ZelviButton>(capture, "ai_dup_save_new")->options().variant, ds::ZelviButtonVariant::primary);
  EXPECT_EQ(child<ds::ZelviButton>(capture, "ai_dup_use_existing")->options().variant, ds::ZelviButtonVariant::ghost);
  // Pressing Cancel gives a decision with the value Cancel, unlike an unanswered dialog, whose
  // decision is empty. The dialog was never shown; click() works on a hidden button as long as it
  // is enabled.
  child<QAbstractButton>(capture, "ai_dup_cancel")->click();
  EXPECT_EQ(*capture.decision(), (ai::AiDuplicateDecision{ai::AiDuplicateChoice::Cancel, false}));

  ai::AiDuplicateDialog plain(dup_view(false, false), en(), false, ds::Scale(), &host);
  // The dialog is shown first so that its layout gives the checkbox its place: the mouse click
  // below aims at the centre of that widget.
  plain.show();
  EXPECT_NE(child<ds::HintCard>(plain, "ai_unverified_warning"), nullptr);
  EXPECT_TRUE(child<QLabel>(plain, "ai_explanation")->text().contains("stays available"));
  QTest::mouseClick(child<ai::AiShowSecretCheckbox>(plain, "ai_show_secret"), Qt::LeftButton);
  QApplication::processEvents();
  child<QAbstractButton>(plain, "ai_dup_save_new")->click();
  // The tick goes along with the choice, so saving a new item reports true as well.
  EXPECT_EQ(*plain.decision(), (ai::AiDuplicateDecision{ai::AiDuplicateChoice::SaveNew, true}));
}

TEST_F(AiRequestDialogs, DuplicateWithoutTitleShowsEmptyQuotes) {
  auto view = dup_view(true, false);
  view.new_title.clear();
  ai::AiDuplicateDialog dialog(view, zh(), false, ds::Scale(), &host);
  EXPECT_EQ(child<QLabel>(dialog, "ai_dup_new_title")->text(), "「」");
}

TEST_F(AiRequestDialogs, Screenshots) {
  // Two themes, two widths, both verified states and two dialogs make sixteen pictures. The test
  // asks only that each grab succeeds; no pixels are compared here, so a changed look does not
  // fail it.
  for (const auto& [theme, theme_name] :
       {std::pair{ds::ZelviTheme::light(), "light"}, std::pair{ds::ZelviTheme::dark(), "dark"}}) {
    for (const int width : {320, 480}) {
      for (const bool verified : {true, false}) {
        QWidget window;
        ds::install_theme(window, theme);
        // The suffix keeps the file names apart, as in "ai_open_request_verified_light_320".
        // Without one of its parts a later round would reuse the name of an earlier one.
        const std::string suffix =
            std::string(verified ? "verified_" : "unverified_") + theme_name + "_" + std::to_string(width);
        // Verified requests are drawn in English and unverified ones in Chinese, which covers both
        // languages without another loop.
        ai::AiOpenRequestDialog open(open_view(verified), verified ? en() : zh(), false, ds::Scale(), &window);
        ds::install_theme(open, theme);
        open.setFixedSize(width, 760);
        auto shot = ds::testing::grab_to_png(open, "ai_open_request_" + suffix);
        EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
        ai::AiDuplicateDialog dup(dup_view(verified, false), verified ? en() : zh(), false, ds::Scale(), &window);
        ds::install_theme(dup, theme);
        dup.setFixedSize(width, 700);
        shot = ds::testing::grab_to_png(dup, "ai_duplicate_" + suffix);
        EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
      }
    }
  }
}

// Both dialogs are built at the window's zoom: their title, margins, tiles
// and width grow with it.
TEST_F(AiRequestDialogs, AtAZoomOfOneAndAHalfBothDialogsAreBuiltAtThatScale) {
  // The zeros are what measure returns when a widget is missing, and the check that the plain
  // title size is above zero then fails.
  struct Built {
    int title_px = 0;
    int margin = 0;
    int tile_margin = 0;
    int minimum_width = 0;
  };
  const auto measure = [](QDialog& dialog) {
    auto* title = child<QLabel>(dialog, "ai_client_title");
    auto* tile = child<QWidget>(dialog, "ai_candidate_tile");
    // EXPECT is used because ASSERT returns without a value, which does not compile in a lambda
    // that returns Built. The null check below then prevents the crash.
    EXPECT_NE(title, nullptr);
    EXPECT_NE(tile, nullptr);
    if (title == nullptr || tile == nullptr) return Built{};
    return Built{title->font().pixelSize(), dialog.layout()->contentsMargins().left(),
                 tile->layout()->contentsMargins().left(), dialog.minimumWidth()};
  };
  // The scale is a constructor argument, so each call builds a fresh dialog, measures it and
  // destroys it.
  const std::vector<std::pair<const char*, std::function<Built(double)>>> dialogs = {
      {"open",
       [&](double zoom) {
         ai::AiOpenRequestDialog dialog(open_view(false), en(), false, ds::Scale(zoom), &host);
         return measure(dialog);
       }},
      {"duplicate", [&](double zoom) {
         ai::AiDuplicateDialog dialog(dup_view(false, true), en(), false, ds::Scale(zoom), &host);
         return measure(dialog);
       }}};
  for (const auto& [name, build] : dialogs) {
    SCOPED_TRACE(name);
    const Built plain = build(1.0);
    const Built zoomed = build(1.5);
    EXPECT_GT(plain.title_px, 0);
    // Adding 0.5 before the cast rounds halves up: a title of 17 pixels would give 25.5 and so 26.
    EXPECT_EQ(zoomed.title_px, static_cast<int>(plain.title_px * 1.5 + 0.5));
    EXPECT_EQ(plain.margin, 20);
    EXPECT_EQ(zoomed.margin, 30);
    // 15 and 480 are what 10 and 320 become at a zoom of 1.5.
    EXPECT_EQ(zoomed.tile_margin, 15);
    EXPECT_EQ(zoomed.minimum_width, 480);
  }
}

TEST_F(AiRequestDialogs, InboxReportOfThreeEntries) {
  const std::vector<ai::AiInboxNoticeEntry> entries = {{"Saved “GitHub”", true, "Added to Personal", false},
                                                       {"Saved “AWS”", false, "The vault is read-only", false},
                                                       {"Link “db” to web-app", false, "", true}};
  ai::AiInboxReportDialog dialog(entries, en(), design_system::Scale(), &host);
  // Only the entry that was carried out counts; the failed and the waiting one do not, so three
  // entries give 1.
  EXPECT_EQ(child<QLabel>(dialog, "ai_inbox_title")->text(), "AI saved 1 items while locked");
  QList<int> icons;
  for (auto* icon : dialog.findChildren<QWidget*>("ai_inbox_icon")) icons << icon->property("inbox_icon").toInt();
  // The comparison includes the order, so the rows must be created in the order of the entries:
  // done, failed, waiting.
  EXPECT_EQ(icons, (QList<int>{static_cast<int>(ai::InboxIcon::Check), static_cast<int>(ai::InboxIcon::Alert),
                               static_cast<int>(ai::InboxIcon::Clock)}));
  const auto details = dialog.findChildren<QLabel*>("ai_inbox_detail");
  ASSERT_EQ(details.size(), 3);
  EXPECT_TRUE(details[1]->property("danger").toBool());
  EXPECT_FALSE(details[0]->property("danger").toBool());
  // The waiting entry has an empty detail, and the dialog puts its own text there.
  EXPECT_EQ(details[2]->text(), "Waiting for you");
  for (const auto& [theme, name] : {std::pair{ds::ZelviTheme::light(), "ai_inbox_report_light"},
                                    std::pair{ds::ZelviTheme::dark(), "ai_inbox_report_dark"}}) {
    QWidget window;
    ds::install_theme(window, theme);
    ai::AiInboxReportDialog shown(entries, en(), design_system::Scale(), &window);
    ds::install_theme(shown, theme);
    shown.setFixedSize(420, 360);
    auto shot = ds::testing::grab_to_png(shown, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  }
  // With only the failed entry the report still opens and its count is 0.
  ai::AiInboxReportDialog none({entries[1]}, zh(), design_system::Scale(), &host);
  EXPECT_EQ(child<QLabel>(none, "ai_inbox_title")->text(), "AI 在锁定期间存入了 0 条");
}

TEST_F(AiRequestDialogs, IntroBannerFollowsItsCellsAndItsTapStoresAndNavigates) {
  // Only the configured cell is set here. The other cells keep their defaults, with which the
  // banner is hidden.
  app_core::state::Scope scope{{app_core::state::override_value(core::ai_configured_provider, false)}};
  int stored = 0;
  std::vector<std::string> routes;
  ai::AiIntroBanner banner(scope, en(), {[&] { ++stored; }, [&](std::string_view r) { routes.emplace_back(r); }},
                           &host);
  // isVisible() is true only when all parents are shown too, so without this the banner could
  // never pass the checks below.
  host.show();
  EXPECT_FALSE(banner.isVisible());  // the get-started card is still shown
  // No events are processed between this and the check, so the banner has to follow the cell at
  // once.
  scope.set(core::get_started_dismissed_provider, true);
  EXPECT_TRUE(banner.isVisible());
  for (const auto& [theme, name] : {std::pair{ds::ZelviTheme::light(), "ai_intro_banner_light"},
                                    std::pair{ds::ZelviTheme::dark(), "ai_intro_banner_dark"}}) {
    ds::install_theme(host, theme);
    banner.setFixedWidth(420);
    auto shot = ds::testing::grab_to_png(banner, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  }
  // The point lies near the bottom edge, away from the centre that QTest uses by default, so the
  // tap must work there too. The height is read after the width was fixed, because the text may
  // wrap differently.
  QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(60, banner.height() - 6));
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(routes, std::vector<std::string>{"/settings/mcp"});
  // The store callback of this test only counts, so it is the banner that sets this cell, and it
  // hides itself as a result.
  EXPECT_TRUE(scope.read(core::ai_intro_dismissed_provider));
  EXPECT_FALSE(banner.isVisible());
}

}  // namespace ai_request_dialogs_test
