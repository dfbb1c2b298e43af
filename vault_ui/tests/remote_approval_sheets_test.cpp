// The remote approval and summary sheets offscreen: the buttons a request
// gets, an ordinary failed answer keeping the sheet with its hint, the
// summary sheet's rows and its "merged" case, and screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>

#include <filesystem>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/vault/remote_approval_sheet.hpp"

namespace remote_approval_sheets_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace rv = vault_ui::vault;

const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }

// Used by the sheet context, by the requests' expiry and by the fixed clock, so all three agree on
// the time.
constexpr std::int64_t now = 5'000'000;

// The preview is ready as soon as it is asked for, so a "get" sheet can be examined in its loaded
// state. The answer to deny() stays pending until the test completes it, which gives control over
// how a click ends.
class SettledService : public core::NoopRemoteApprovalService {
 public:
  app_core::async::Promise<void, core::ServiceError> answer;
  core::Task<core::RemoteApprovalPreview> preview(const core::RemoteApprovalRequest&) override {
    return core::Task<core::RemoteApprovalPreview>::ready(core::RemoteApprovalPreview{"i1", "GitHub", true});
  }
  core::Task<void> deny(const core::RemoteApprovalRequest&) override { return answer.future(); }
};

// Fills the field, note and detail for any kind, so that the screenshots include the optional
// lines, such as the reason and the link to a project.
core::RemoteApprovalRequest request(std::string kind) {
  core::RemoteApprovalRequest r;
  r.id = "r1";
  r.client = "Claude Code";
  r.verified = true;
  r.kind = std::move(kind);
  r.version = 2;
  r.selector = "github";
  r.field = "password";
  r.client_note = "web-app";
  r.detail = R"({"needs":[{"query":"github","reason":"To push the release tag"}],"link_to":"web-app"})";
  r.expires_at_ms = now + 60'000;
  return r;
}

// Qt widgets need an application object first. Doing this in a constructor lets it run as a
// fixture member, ahead of SetUp().
struct WidgetApplication {
  WidgetApplication() { ds::testing::ensure_widget_application(); }
};

struct RemoteApprovalSheetView : ::testing::Test {
  // Declared first so that it is constructed before the other members.
  WidgetApplication application;
  std::shared_ptr<SettledService> service = std::make_shared<SettledService>();
  app_core::state::Scope scope{{app_core::state::override_value(
      core::remote_approval_service_provider, std::shared_ptr<core::RemoteApprovalService>(service))}};
  std::vector<std::string> toasts;
  int closes = 0;

  // The values are positional. The callbacks refer to the fixture, so a sheet must not outlive the
  // test. The last one finds no local target, which makes the subject come from the preview or the
  // selector.
  rv::RemoteSheetContext context() {
    return {&scope,
            &en(),
            [this](const std::string& text, rv::ToastKind) { toasts.push_back(text); },
            [] { return now; },
            [] { return std::int64_t{30}; },
            [](const std::string&) { return std::optional<rv::RemoteTarget>(); }};
  }
};

// Rebuilt parts leave through deferred deletion.
void settle() {
  // Processing events alone does not carry out deletions deferred outside a running event loop, so
  // they are sent explicitly. Without that, a lookup by name could still find parts that a rebuild
  // has replaced.
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads the answers off the object names, in child order, so the tests do not depend on labels or
// language.
QStringList buttons_of(QWidget& sheet) {
  QStringList names;
  for (auto* button : sheet.findChildren<QAbstractButton*>())
    if (button->objectName().startsWith("remote_answer_")) names << button->objectName();
  return names;
}

// The service's preview allows the AI to view the value, which accounts for the single warning,
// and its title replaces the selector "github" as the subject.
TEST_F(RemoteApprovalSheetView, LoadedGetOffersTheItemTheGrantAndDeny) {
  rv::RemoteApprovalSheetView sheet(request("get"), context(), [this] { ++closes; });
  settle();
  EXPECT_EQ(buttons_of(sheet), (QStringList{"remote_answer_item", "remote_answer_grant", "remote_answer_deny"}));
  EXPECT_EQ(sheet.findChild<QLabel*>("remote_subject")->text(), "GitHub");
  EXPECT_EQ(sheet.findChildren<ds::HintCard*>("remote_warning").size(), 1);  // "Use and view"
}

TEST_F(RemoteApprovalSheetView, OrdinaryFailureKeepsTheSheetWithTheDangerHint) {
  rv::RemoteApprovalSheetView sheet(request("ref"), context(), [this] { ++closes; });
  // The click leaves the answer pending; the next line makes it fail without a cause, which keeps
  // the sheet open.
  sheet.findChild<QAbstractButton*>("remote_answer_deny")->click();
  service->answer.complete(std::unexpected(core::ServiceError{"network down"}));
  settle();
  EXPECT_EQ(closes, 0);
  EXPECT_NE(sheet.findChild<ds::HintCard*>("remote_error"), nullptr);
  // The button is looked up again instead of being kept from the click, because the sheet may have
  // rebuilt its parts since then.
  EXPECT_TRUE(sheet.findChild<QAbstractButton*>("remote_answer_deny")->isEnabled());
}

TEST_F(RemoteApprovalSheetView, SettledFailureClosesWithItsToast) {
  rv::RemoteApprovalSheetView sheet(request("ref"), context(), [this] { ++closes; });
  sheet.findChild<QAbstractButton*>("remote_answer_deny")->click();
  // The cause, not the "409" in the text, closes the sheet. Close and toast are expected at once,
  // so no events are processed before the checks.
  service->answer.complete(std::unexpected(
      core::ServiceError{"409 conflict", core::ErrorKind::Text, core::ErrorCause::RemoteAnsweredElsewhere}));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(toasts, std::vector<std::string>{"Another device already answered"});
}

TEST_F(RemoteApprovalSheetView, Screenshots) {
  // Takes four images per theme, three request kinds and one summary, each under its own name so
  // that none overwrites another.
  for (const auto& [theme, theme_name] :
       {std::pair{ds::ZelviTheme::light(), "light"}, std::pair{ds::ZelviTheme::dark(), "dark"}}) {
    for (const char* kind : {"get", "ref", "request_access"}) {
      QWidget window;
      ds::install_theme(window, theme);
      window.setAutoFillBackground(true);
      // The window is the parent and deletes the sheet when it goes out of scope, so there is no
      // delete here.
      auto* sheet = new rv::RemoteApprovalSheetView(
          request(kind), context(), [] {}, &window);
      QApplication::processEvents();
      window.resize(390, 640);
      sheet->resize(390, 640);
      auto shot = ds::testing::grab_to_png(window, std::string("remote_approval_") + kind + "_" + theme_name);
      // The error text is read only if the grab failed; asking a successful result for its error
      // would be invalid.
      EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
    }
    QWidget window;
    ds::install_theme(window, theme);
    window.setAutoFillBackground(true);
    auto* summary = new rv::RemoteSummarySheetView(
        {"Claude Code", {"GitHub", "「aws」", "「」"}, ""}, en(), [] {}, ds::Scale(), &window);
    window.resize(390, 320);
    summary->resize(390, 320);
    auto shot = ds::testing::grab_to_png(window, std::string("remote_summary_") + theme_name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  }
}

// Pins the wall time to the shared constant, so the context's clock can be compared exactly.
class FixedClock : public base::Clock {
 public:
  base::BootTime boot_now() const noexcept override { return {}; }
  base::WallTime wall_now() const noexcept override { return base::WallTime(std::chrono::milliseconds(now)); }
};

// The sheet is built at the window's zoom: its texts, buttons and margins
// grow with it.
TEST_F(RemoteApprovalSheetView, AtAZoomOfOneAndAHalfItIsBuiltAtThatScale) {
  struct Built {
    int headline_px;
    int button_height;
    int margin;
  };
  // Builds, measures and destroys a sheet per zoom, returning plain numbers so that nothing refers
  // to a widget that is gone.
  const auto build = [this](double zoom) {
    auto shown = context();
    shown.scale = ds::Scale(zoom);
    rv::RemoteApprovalSheetView sheet(request("get"), std::move(shown), [] {});
    settle();
    auto* headline = sheet.findChild<QLabel*>("remote_headline");
    auto* button = sheet.findChild<QAbstractButton*>("remote_answer_deny");
    EXPECT_NE(headline, nullptr);
    EXPECT_NE(button, nullptr);
    // The fatal gtest assertions cannot be used in a lambda that returns a value, so the null case
    // is handled by hand. The zeros returned then fail the check on the plain headline size.
    if (headline == nullptr || button == nullptr) return Built{};
    return Built{headline->font().pixelSize(), button->sizeHint().height(), sheet.layout()->contentsMargins().left()};
  };
  const Built plain = build(1.0);
  const Built zoomed = build(1.5);
  EXPECT_GT(plain.headline_px, 0);
  // Expects rounding to the nearest pixel: a 15 px headline would give 22.5, and adding 0.5 before
  // the cut makes it 23.
  EXPECT_EQ(zoomed.headline_px, static_cast<int>(plain.headline_px * 1.5 + 0.5));
  // Each of the button's parts rounds on its own.
  EXPECT_NEAR(zoomed.button_height, plain.button_height * 1.5, 3.0);
  EXPECT_EQ(zoomed.margin, 30);
}

// The summary is built at the window's zoom too.
TEST_F(RemoteApprovalSheetView, TheSummaryAtAZoomOfOneAndAHalfIsBuiltAtThatScale) {
  const auto build = [](double zoom) {
    rv::RemoteSummarySheetView summary(
        {"Claude Code", {"GitHub"}, "once"}, en(), [] {}, ds::Scale(zoom));
    auto* lead = summary.findChild<QLabel*>("summary_lead");
    EXPECT_NE(lead, nullptr);
    // Falls back to 0 when the label is not found, so the test fails on its checks instead of
    // crashing.
    return std::pair{lead ? lead->font().pixelSize() : 0, summary.layout()->contentsMargins().left()};
  };
  const auto plain = build(1.0);
  const auto zoomed = build(1.5);
  EXPECT_GT(plain.first, 0);
  EXPECT_EQ(zoomed.first, static_cast<int>(plain.first * 1.5 + 0.5));
  EXPECT_EQ(plain.second, 20);
  EXPECT_EQ(zoomed.second, 30);
}

// The preferences live in a temporary folder, so the test starts with nothing stored and leaves
// the user's own file alone.
TEST_F(RemoteApprovalSheetView, GrantMinutesComeFromThePreferencesWithinTheirBounds) {
  const base::testing::TempDir folder{"orbalen-remote-sheet-prefs"};
  auto store = core::PreferencesStore::open(folder / "preferences.json");
  auto prefs = std::make_shared<core::PreferencesService>(store, [] { return std::vector<std::string>{"en"}; });
  app_core::state::Scope bound{{app_core::state::override_value(core::preferences_service_provider, prefs)}};
  const FixedClock clock;
  const auto context = rv::remote_sheet_context(bound, en(), {}, clock);
  // With nothing stored, the default of 10 minutes applies.
  EXPECT_EQ(context.grant_minutes(), 10);
  EXPECT_EQ(context.now_ms(), now);
  (void)store->set("pref.remote_grant_minutes", core::PrefValue{std::int64_t{45}});
  // The same context now gives another value, so the preference is read on each call and not
  // copied when the context is built. The stored 45 is above the upper bound and comes back as 30.
  EXPECT_EQ(context.grant_minutes(), 30);
  EXPECT_EQ(rv::remote_buttons(en(), request("ref"), {}, false, context.grant_minutes(), now).at(1).label,
            "Allow Claude Code for 30 min");
}

TEST_F(RemoteApprovalSheetView, SummaryRowsAndMerged) {
  rv::RemoteSummarySheetView summary({"Claude Code", {"GitHub", "「aws」", "「」"}, ""}, en(), [] {});
  QList<bool> searches;
  for (auto* icon : summary.findChildren<QWidget*>("summary_read_icon")) searches << icon->property("search").toBool();
  // Plain title, bracketed text, empty brackets: just the middle one is marked as a search.
  EXPECT_EQ(searches, (QList<bool>{false, true, false}));
  EXPECT_EQ(summary.findChild<QLabel*>("summary_closing")->text(), "Time's up — your computer locked itself.");
  rv::RemoteSummarySheetView empty({"Claude Code", {}, "once"}, en(), [] {});
  EXPECT_EQ(empty.findChild<QLabel*>("summary_lead")->text(), "Claude Code didn't read any items.");
  EXPECT_TRUE(empty.findChildren<QLabel*>("summary_read").isEmpty());

  QWidget host;
  host.resize(390, 640);
  // The "merged" reason wins although there is an item to list: the future is ready at once and no
  // sheet route is opened on the host.
  auto done = rv::show_remote_summary_sheet(host, {"Claude Code", {"x"}, "merged"}, en(), ds::Scale());
  EXPECT_TRUE(done.is_ready());
  EXPECT_TRUE(vault_ui::mobile::open_sheet_routes(host).empty());
}

}  // namespace remote_approval_sheets_test
