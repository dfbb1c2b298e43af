// The vault home panes offscreen: what the no-selection pane shows, the
// get-started card's rows, footer and stored dismissal, the notice
// banner's action, close and automatic update prompt, the AI strip, the
// deleted vaults' rows with restore and purge, and screenshots.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/tests/shell_support.hpp"
#include "vault_ui/vault/panes/app_notice_banner.hpp"
#include "vault_ui/vault/panes/deleted_vaults_section.hpp"
#include "vault_ui/vault/panes/home_pane_views.hpp"

namespace home_panes_view_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
namespace panes = vault_ui::vault::panes;
using app_core::l10n::AppLocalizations;
using svc::Task;
using vault_ui::shell::SidebarSection;
using vault_ui::shell::SidebarSelection;

// A base class because bases are built before members: Panes holds a QWidget, and Qt needs the
// application object to exist before a widget is created.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// Collects messages in order instead of showing them. The duration and the action of a toast are
// dropped, so its callback does not run, and errors carry a prefix that sets them apart.
struct Toasts final : vault_ui::utils::ToastPresenter {
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error:" + message); }
  std::vector<std::string> shown;
};

// Keeps the text in memory, so the copy test leaves the desktop's clipboard alone.
struct Clipboard final : vault_ui::vault::PlainClipboard {
  void set_text(const QString& value) override { text_ = value; }
  QString text() const override { return text_; }
  QString text_;
};

class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // Publishes a complete list with a single item, which is enough for the import step to count as
  // done. show_none() publishes an empty one in its place.
  void show_one() {
    models::VaultItem item;
    item.id = "a";
    item.title = "Alpha";
    publish(models::make_item_list({models::share(std::move(item))}));
  }
  void show_none() { publish(models::make_item_list({})); }
};

// The panes over a scope whose sync, biometric and AI states the test sets.
struct Panes : WidgetApp {
  explicit Panes(ds::Brightness brightness = ds::Brightness::light) {
    // The binding is made in the constructor, before a test can publish a list through the fake
    // vault.
    svc::bind_item_list(*scope);
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(640, 560);
    parts.scope = scope.get();
    parts.table = &AppLocalizations::en();
    parts.toasts = &toasts;
    // Navigation is recorded rather than performed. The callback holds this, so a Panes object
    // must stay where it was built.
    parts.push = [this](const std::string& location) { pushed.push_back(location); };
    parts.ai_install_text = [] { return std::string("connect orbalen"); };
    parts.clipboard = clipboard;
    // Two entries let a test purge one and restore the other. The second has the Chinese default
    // name, which matters for the text of the restore toast.
    info->deleted = {{"d1", "Work", QDateTime(QDate(2024, 6, 15), QTime(9, 0)), 3},
                     {"d2", "默认保险库", QDateTime(QDate(2024, 5, 2), QTime(9, 0)), 1}};
  }
  // The sync, biometric and AI entries are functions that read the flags when the provider is
  // built. A test can therefore set a flag after constructing Panes, but should do so before
  // placing the widget, since changing a bool does not notify the scope.
  std::vector<app_core::state::Override> overrides() {
    return {
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::vault_info_service_provider, std::shared_ptr<svc::VaultInfoService>(info)),
        app_core::state::override_value(svc::preferences_service_provider, prefs),
        app_core::state::override_build(svc::sync_status_provider,
                                        [this](app_core::state::Watch&) {
                                          svc::SyncStatus status;
                                          status.enabled = sync_on;
                                          return Task<svc::SyncStatus>::ready(status);
                                        }),
        app_core::state::override_build(vault_ui::auth::biometric_capability_provider,
                                        [this](app_core::state::Watch&) {
                                          svc::BiometricCapability capability;
                                          capability.available = biometric_available;
                                          capability.enabled = biometric_on;
                                          return Task<svc::BiometricCapability>::ready(capability);
                                        }),
        app_core::state::override_build(svc::ai_configured_provider,
                                        [this](app_core::state::Watch&) { return ai_on; })};
  }
  // A fixed number of rounds, because one pass may queue work for the next. Where a test depends
  // on a result that arrives later, it waits with process_events_until instead.
  void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // Gives the widget to the window, which deletes it as its Qt parent, so tests can pass a bare
  // new. The widget is sized by hand because the window has no layout, and it comes back shown and
  // settled.
  template <class W>
  W* place(W* widget) {
    widget->setParent(&window);
    widget->resize(window.size());
    window.show();
    settle();
    return widget;
  }

  base::testing::TempDir dir{"orbalen-panes"};
  // Declared before vault, whose initializer takes the clock. In the same way, dir comes before
  // prefs.
  base::testing::TestClock clock;
  bool sync_on = false;
  bool biometric_on = false;
  // True by default, so the checklist has three steps unless a test takes the biometric one away.
  bool biometric_available = true;
  bool ai_on = false;
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  std::shared_ptr<vault_ui::shell_support::FakeVaultInfo> info =
      std::make_shared<vault_ui::shell_support::FakeVaultInfo>();
  std::shared_ptr<svc::PreferencesService> prefs =
      std::make_shared<svc::PreferencesService>(svc::PreferencesStore::open(dir / "preferences.json"));
  // overrides() runs here while the object is only partly built, so whatever it reads directly,
  // namely vault, info and prefs, has to be declared above this line.
  std::unique_ptr<app_core::state::Scope> scope = std::make_unique<app_core::state::Scope>(overrides());
  std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();
  Toasts toasts;
  panes::PaneParts parts;
  std::vector<std::string> pushed;
  // Last member, so destroyed first: the placed widgets go while the scope, toasts and callbacks
  // that parts refers to are still alive.
  QWidget window;
};

TEST(NoSelectionPaneView, ShowsTheAiSetupTheChecklistOrTheHint) {
  Panes p;
  p.vault->show_one();
  // The second argument allows the card. Section and dismissal are at their defaults, so the
  // checklist is expected first.
  auto* pane = p.place(new panes::NoSelectionPane(p.parts, true));
  EXPECT_EQ(pane->content(), panes::NoSelectionContent::get_started);
  ASSERT_NE(pane->get_started(), nullptr);
  QTest::mouseClick(pane->get_started()->close_button(), Qt::LeftButton);
  p.settle();
  EXPECT_EQ(pane->content(), panes::NoSelectionContent::placeholder) << "a dismissed card never comes back";
  // Resetting the stored flag brings the card back, so the next step shows that the section, and
  // not the dismissal, replaces it.
  p.scope->set(svc::get_started_dismissed_provider, false);
  p.settle();
  EXPECT_EQ(pane->content(), panes::NoSelectionContent::get_started);
  p.scope->set(vault_ui::shell::sidebar_selection_provider,
               SidebarSelection{SidebarSection::ai_readable, std::nullopt});
  p.settle();
  EXPECT_EQ(pane->content(), panes::NoSelectionContent::ai_setup);
  p.scope->set(vault_ui::shell::sidebar_selection_provider, SidebarSelection{SidebarSection::favorites, std::nullopt});
  p.settle();
  EXPECT_EQ(pane->content(), panes::NoSelectionContent::placeholder);
  // The section is still favorites, so the change of content comes from the empty list alone.
  p.vault->show_none();
  p.settle();
  EXPECT_EQ(pane->content(), panes::NoSelectionContent::vault_empty) << "the list says the vault is empty";
  // A separate set of panes has its own scope and preferences, so the steps above cannot influence
  // it. The item is there and nothing is dismissed, which leaves the false argument as the reason
  // for the placeholder.
  Panes narrow;
  narrow.vault->show_one();
  auto* without_card = narrow.place(new panes::NoSelectionPane(narrow.parts, false));
  EXPECT_EQ(without_card->content(), panes::NoSelectionContent::placeholder);
}

TEST(GetStartedCardView, RowsForTheStepsNotDoneAndTheirFooter) {
  Panes p;
  p.vault->show_one();
  p.sync_on = true;
  auto* card = p.place(new panes::GetStartedCard(p.parts));
  // Sync and biometric states arrive as tasks, so the plan is awaited. The two finished steps are
  // the item and sync; biometric_on is still false, which leaves one row.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return card->plan().done == 2; }));
  p.settle();
  ASSERT_EQ(card->step_rows().size(), 1u);
  EXPECT_EQ(card->plan().footer, "2 steps done");
  // A row is one control for screen readers: its name joins the title and the description with a
  // comma.
  EXPECT_EQ(card->step_rows()[0]->accessibleName(),
            "Turn on Fingerprint,Quick unlock — your master password is still the ultimate credential");
  QTest::mouseClick(card->step_rows()[0], Qt::LeftButton);
  // The click hands over the step's route and nothing else, so a single entry is expected.
  EXPECT_EQ(p.pushed, (std::vector<std::string>{"/settings"}));
}

TEST(GetStartedCardView, NoBiometricStepWhereTheSystemHasNone) {
  Panes p;
  p.biometric_available = false;
  p.vault->show_one();
  auto* card = p.place(new panes::GetStartedCard(p.parts));
  // One step is done, the item. Sync is off and remains; if the biometric step were still offered
  // there would be two rows instead of one.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return card->plan().done == 1; }));
  p.settle();
  ASSERT_EQ(card->step_rows().size(), 1u) << "only sync is left";
  EXPECT_EQ(card->plan().pending.at(0).route, "/settings/sync");
}

TEST(GetStartedCardView, DismissalHidesItAndIsStored) {
  Panes p;
  auto* card = p.place(new panes::GetStartedCard(p.parts));
  ASSERT_NE(card->close_button(), nullptr);
  EXPECT_TRUE(card->isVisible());
  QTest::mouseClick(card->close_button(), Qt::LeftButton);
  p.settle();
  EXPECT_FALSE(card->isVisible());
  // The provider changes within the settled rounds, while the preferences may be written later, so
  // the second check waits for them.
  EXPECT_TRUE(p.scope->read(svc::get_started_dismissed_provider));
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return p.prefs->get_started_dismissed(); }));
}

// The card's states settle one by one after an unlock, each a rebuild; a
// frame painted between a rebuild and the next turn of the event loop must
// show the new rows only, laid out, never the old ones beside them.
TEST(GetStartedCardView, ARebuildShowsItsNewRowsAtOnceAndNeverItsOldOnes) {
  Panes p;
  auto* card = p.place(new panes::GetStartedCard(p.parts));
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return card->plan().pending.size() == 3; }));
  p.settle();
  // A QPointer becomes null when its widget is deleted, so the old rows can be examined later
  // without touching freed memory.
  std::vector<QPointer<QWidget>> old_rows(card->step_rows().begin(), card->step_rows().end());
  p.vault->show_none();
  // Compares addresses, not contents: an unneeded rebuild with identical rows would fail here.
  EXPECT_EQ(card->step_rows(), (std::vector<QWidget*>(old_rows.begin(), old_rows.end())))
      << "an empty list leaves the card as it was, so its rows stay";
  // No events are processed between this call and the checks below. A settle() here would let a
  // late layout or late removal catch up and hide the fault the test is looking for.
  p.vault->show_one();
  ASSERT_EQ(card->plan().done, 1) << "the list reaches the card at once";
  // Either outcome is fine at this moment: the row is already gone, or it is hidden and waiting
  // for its deletion.
  for (const auto& row : old_rows) EXPECT_TRUE(row.isNull() || !row->isVisible()) << "an old row is still on screen";
  ASSERT_EQ(card->step_rows().size(), 2u);
  for (QWidget* row : card->step_rows()) {
    EXPECT_TRUE(row->isVisible()) << "a new row waits for a later turn of the event loop";
    EXPECT_TRUE(card->rect().contains(row->geometry())) << "a new row is not laid out yet";
    // The card is as wide as the window, 640, so a row must exceed 320. A fresh child widget
    // starts at Qt's default of 100 by 30 and would fail, which shows that the layout has really
    // run.
    EXPECT_GT(row->width(), card->width() / 2);
  }
  // deleteLater() takes effect through a DeferredDelete event, which plain event processing may
  // leave queued. Sending it explicitly makes the deletion certain before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const auto& row : old_rows) EXPECT_TRUE(row.isNull()) << "the old rows are deleted";
}

// Feeds the banner from a plain value that tests edit directly. An edit to now is silent; the test
// has to call changed() to announce it.
struct Source final : panes::AppNoticeSource {
  panes::NoticeFacts now;
  std::function<void()> changed;
  std::vector<std::string> dismissed;
  std::vector<std::string> dialogs;
  panes::NoticeFacts facts() const override { return now; }
  // Holds one listener, so a second banner on the same source replaces the first one's.
  void on_change(std::function<void()> listener) override { changed = std::move(listener); }
  void dismiss_announcement(const std::string& id) override {
    dismissed.push_back(id);
    // Updates the facts as a real dismissal would, but does not call the listener, so the banner
    // has to look at the facts again by itself.
    now.dismissed_announcement = id;
  }
  void open_update_dialog(const svc::LatestRelease& release) override { dialogs.push_back(release.version); }
};

struct Launcher final : vault_ui::utils::UrlLauncher {
  std::vector<QUrl> opened;
  Task<bool> open_external(const QUrl& url) override {
    opened.push_back(url);
    return Task<bool>::ready(true);
  }
};

// Sets neither a minimum nor a latest version, so no other notice can outrank the announcement.
svc::AppConfig announcing(std::string level, std::string link) {
  svc::AppConfig config;
  config.announcement = svc::Announcement{"n1", "Scheduled maintenance on Sunday", std::move(level), std::move(link)};
  return config;
}

TEST(AppNoticeBannerView, AWarningWithAnEmptyLinkIsInertAndClosesForGood) {
  Panes p;
  auto source = std::make_shared<Source>();
  auto launcher = std::make_shared<Launcher>();
  source->now.config = announcing("warning", "");
  auto* banner = p.place(new panes::AppNoticeBanner(p.parts, source, launcher));
  ASSERT_TRUE(banner->notice());
  EXPECT_EQ(banner->notice()->tone, panes::NoticeTone::warning);
  EXPECT_EQ(banner->findChild<QLabel*>("notice_action"), nullptr);
  // The click lands on the banner's body, away from the close button. With no link there is
  // nothing to open, and the launcher stays unused.
  QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_TRUE(launcher->opened.empty());
  ASSERT_NE(banner->close_button(), nullptr);
  QTest::mouseClick(banner->close_button(), Qt::LeftButton);
  p.settle();
  // The close button passes on the announcement's id, which is what keeps that one announcement
  // hidden.
  EXPECT_EQ(source->dismissed, (std::vector<std::string>{"n1"}));
  EXPECT_FALSE(banner->isVisible());
}

TEST(AppNoticeBannerView, AnHttpsLinkOpensInTheBrowser) {
  Panes p;
  auto source = std::make_shared<Source>();
  auto launcher = std::make_shared<Launcher>();
  source->now.config = announcing("info", "https://status.example.org/n1");
  auto* banner = p.place(new panes::AppNoticeBanner(p.parts, source, launcher));
  ASSERT_NE(banner->findChild<QLabel*>("notice_action"), nullptr);
  EXPECT_EQ(banner->findChild<QLabel*>("notice_action")->text(), "Learn more ›");
  // The whole banner is the click target; the action text is a label inside it, not a button.
  QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_EQ(launcher->opened.size(), 1u);
  EXPECT_EQ(launcher->opened[0].toString(), "https://status.example.org/n1");
}

TEST(AppNoticeBannerView, TheUpdateDialogOpensByItselfOncePerVersionAndRun) {
  Panes p;
  auto source = std::make_shared<Source>();
  source->now.running_version = "1.0.0";
  source->now.config.latest = svc::LatestRelease{"1.1.0", "https://example.org/r", "", std::nullopt, std::nullopt};
  // No launcher is given: an available update goes to the source's dialog and not to the browser.
  auto* banner = p.place(new panes::AppNoticeBanner(p.parts, source, nullptr));
  EXPECT_EQ(source->dialogs, (std::vector<std::string>{"1.1.0"}));
  // Invokes the listener that the banner registered, with unchanged facts. Calling it before a
  // banner exists would throw, as an empty std::function does.
  source->changed();
  p.settle();
  // A new banner in the same scope must not prompt again, so the memory of the prompted version
  // has to live outside the widget.
  auto* second = p.place(new panes::AppNoticeBanner(p.parts, source, nullptr));
  (void)second;
  EXPECT_EQ(source->dialogs.size(), 1u) << "once per version and run";
  // Two banners now exist, yet the new version is expected to add a single dialog.
  source->now.config.latest->version = "1.2.0";
  source->changed();
  p.settle();
  EXPECT_EQ(source->dialogs, (std::vector<std::string>{"1.1.0", "1.2.0"}));
  ASSERT_NE(banner->close_button(), nullptr);
  QTest::mouseClick(banner->close_button(), Qt::LeftButton);
  p.settle();
  EXPECT_FALSE(banner->isVisible());
  // The dismissal is kept in the scope, so it applies beyond the banner that was clicked.
  EXPECT_TRUE(p.scope->read(panes::update_ready_dismissed_provider));
}

TEST(AiSetupBannerView, HiddenWithAConnectedClientElseCopiesThePrompt) {
  Panes p;
  auto* banner = p.place(new panes::AiSetupBanner(p.parts));
  EXPECT_TRUE(banner->isVisible());
  // The copy and setup actions are called directly, which keeps the test independent of where
  // their controls sit.
  banner->copy_setup_prompt();
  EXPECT_EQ(p.clipboard->text(), "connect orbalen");
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Copied. Paste it into any AI assistant chat."}));
  banner->open_setup();
  EXPECT_EQ(p.pushed, (std::vector<std::string>{"/settings/mcp"}));
  Panes connected;
  // Set before the banner is placed, because the provider reads the flag when it is built.
  connected.ai_on = true;
  auto* hidden = connected.place(new panes::AiSetupBanner(connected.parts));
  EXPECT_FALSE(hidden->isVisible());
}

// Both answers are captured by value, so the callbacks still work after this function returns.
// They are ready at once and open no dialog. p has to outlive the section, since its parts point
// to p's scope and toasts.
panes::DeletedVaultsParts deleted_parts(Panes& p, std::optional<bool> answer, bool verified) {
  panes::DeletedVaultsParts parts{p.parts, QMargins(8, 4, 8, 0)};
  parts.confirm = [answer](ds::ConfirmOptions) { return ds::ConfirmFuture::ready(answer); };
  parts.verify = [verified](const std::string&) { return Task<bool>::ready(verified); };
  return parts;
}

TEST(DeletedVaultsSectionView, RowsRestoreAndPurge) {
  Panes p;
  auto* section = p.place(new panes::DeletedVaultsSection(deleted_parts(p, true, true)));
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return section->rows().size() == 2; }));
  EXPECT_EQ(section->rows()[0]->entry().id, "d1");
  QTest::mouseClick(section->rows()[0]->purge_button(), Qt::LeftButton);
  // The purged row disappears once the section has reloaded its list. The remaining row is fetched
  // again below instead of reusing an earlier pointer, and it is now d2.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return section->rows().size() == 1; }));
  EXPECT_EQ(p.info->deleted.size(), 1u);
  QTest::mouseClick(section->rows()[0]->restore_button(), Qt::LeftButton);
  // Restoring the last entry empties the list, and an empty section hides itself.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return !section->isVisible(); }));
  EXPECT_EQ(p.info->current, "d2");
  // The stored name is the Chinese default, but the toast uses the English table and shows that
  // default name translated. A name such as "Work" appears as it was given.
  EXPECT_EQ(p.toasts.shown.back(), "Restored \"My Vault\"");
}

TEST(DeletedVaultsSectionView, ARefusedPresenceCheckDeletesNothing) {
  Panes p;
  // The confirmation is accepted and the presence check refused, so the second gate is tested on
  // its own.
  auto* section = p.place(new panes::DeletedVaultsSection(deleted_parts(p, true, false)));
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return section->rows().size() == 2; }));
  QTest::mouseClick(section->rows()[0]->purge_button(), Qt::LeftButton);
  p.settle();
  EXPECT_EQ(p.info->deleted.size(), 2u);
  EXPECT_TRUE(p.toasts.shown.empty());
}

TEST(HomePanesLook, TheThreePanesInLightAndDark) {
  // Each brightness gets new Panes, because the first round leaves another section selected and
  // that would change the first picture of the second.
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string suffix = brightness == ds::Brightness::light ? "_light" : "_dark";
    Panes p(brightness);
    p.vault->show_one();
    auto* pane = p.place(new panes::NoSelectionPane(p.parts, true));
    // The card exists only while the checklist is shown, which the item and the default section
    // ensure. One step done means the list has arrived, so the picture is not taken too early.
    ASSERT_TRUE(app_core::testing::process_events_until([&] { return pane->get_started()->plan().done == 1; }));
    p.settle();
    ASSERT_TRUE(ds::testing::grab_to_png(p.window, "pane_get_started" + suffix));
    p.scope->set(vault_ui::shell::sidebar_selection_provider,
                 SidebarSelection{SidebarSection::ai_readable, std::nullopt});
    p.settle();
    ASSERT_TRUE(ds::testing::grab_to_png(p.window, "pane_ai_setup" + suffix));
    p.scope->set(vault_ui::shell::sidebar_selection_provider,
                 SidebarSelection{SidebarSection::favorites, std::nullopt});
    p.settle();
    ASSERT_TRUE(ds::testing::grab_to_png(p.window, "pane_no_selection" + suffix));
    // Deleting a child also removes it from its parent, so the window will not delete it again.
    delete pane;

    // A second window holds the strips. It is declared after p and so destroyed first, while the
    // scope its widgets use still exists.
    QWidget column;
    ds::install_theme(column, ds::ZelviTheme::of(brightness));
    column.resize(360, 260);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto source = std::make_shared<Source>();
    source->now.config = announcing("warning", "https://status.example.org");
    // The layout hands the widget to column, which then owns it. No launcher is needed because
    // nothing is clicked.
    layout->addWidget(new panes::AppNoticeBanner(p.parts, source, nullptr));
    auto* banner = new panes::AiSetupBanner(p.parts);
    layout->addWidget(banner);
    auto* deleted = new panes::DeletedVaultsSection(deleted_parts(p, true, true));
    layout->addWidget(deleted);
    // Takes up the spare height, so the strips keep their natural size at the top.
    layout->addStretch(1);
    column.show();
    // The rows load asynchronously; without this wait the picture could miss them.
    ASSERT_TRUE(app_core::testing::process_events_until([&] { return deleted->rows().size() == 2; }));
    p.settle();
    ASSERT_TRUE(ds::testing::grab_to_png(column, "pane_banners_and_deleted_vaults" + suffix));
  }
}

}  // namespace home_panes_view_test
