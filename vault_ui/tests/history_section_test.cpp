/*
 * Checks the item history feature at three levels. Plain tests feed hand-built timelines to the
 * functions that turn versions into summary lines, and compare the text in English and Chinese.
 * RestoreFixture runs field and whole-version restores against a fake vault and a fake toast
 * presenter, which record what reached them and keep the undo callback for the test to call.
 * DialogFixture adds a real window for the dialogs, and ItemHistoryDialogFixture drives that
 * window with clicks and keys. Vault work and widget changes finish through the event loop, so
 * tests call settle() after an action and before they check its result.
 */
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/vault/detail/item_history_dialog.hpp"
#include "vault_ui/vault/history/history_dialogs.hpp"
#include "vault_ui/vault/history/history_restore.hpp"
#include "vault_ui/vault/history/history_section_rules.hpp"
#include "vault_ui/vault/history/item_history_section.hpp"

namespace history_section_test {

namespace history = vault_ui::vault::history;
namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using history::HistoryNode;
using history::Timeline;
using models::ItemKind;
using models::VaultItem;

const AppLocalizations& en = AppLocalizations::en();

// Id, kind and title are the same on each call, so two versions differ just in number, password,
// tags and whatever a test sets afterwards. A change that shows up in a summary therefore comes
// from a value visible in the test itself.
VaultItem version_of(std::int64_t version, std::string password, std::vector<std::string> tags = {}) {
  VaultItem item;
  item.id = "i1";
  item.kind = ItemKind::Login;
  item.title = "Mail";
  item.version = version;
  item.password = base::SecretString(password);
  item.tags = std::move(tags);
  return item;
}

// The version number is copied out before the item is moved into the shared pointer. The time is
// derived from it, so version 5 gets time 500 and is shown as "t500" by time_of. A non-empty alt
// marks the node as an alternative, a version that was not applied at sync.
HistoryNode node_of(VaultItem item, bool current = false, std::optional<std::string> alt = std::nullopt) {
  const auto version = item.version;
  return {version, version * 100, models::share(std::move(item)), current, std::move(alt)};
}

// Stands in for the real date formatter, which keeps the expected lines independent of time zone
// and locale.
std::string time_of(models::TimeMs time) { return "t" + std::to_string(time); }

// Flattens lines so that a whole section compares as one vector. Captions go in brackets without a
// time, which also proves in one comparison that a line is a caption and not a version row.
std::vector<std::string> texts(const std::vector<history::HistorySectionLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    out.push_back(line.caption ? "[" + line.summary + "]" : line.summary + " | " + line.time_text);
  return out;
}

// Versions 4 and 3 each differ from the one before them in tags alone, so they fold into one
// caption counting 2. Version 5 also changes just a tag but keeps its row because it is current.
// Version 2 changes the password, and version 1 starts the history, so it reads as created.
TEST(HistorySection, HiddenSavesBecomeACaptionWhereTheyLie) {
  const Timeline timeline = {node_of(version_of(5, "new", {"a", "b"}), true), node_of(version_of(4, "new", {"a"})),
                             node_of(version_of(3, "new", {"b"})), node_of(version_of(2, "new")),
                             node_of(version_of(1, "old"))};
  EXPECT_EQ(texts(history::history_section_lines(en, timeline, time_of)),
            (std::vector<std::string>{"No content changes | Current version · t500",
                                      "[2 more changes to favorites, tags or other settings]",
                                      "Changed Password | t200", "Created | t100"}));
}

TEST(HistorySection, OneHiddenSaveReadsAsOneChange) {
  const Timeline timeline = {node_of(version_of(4, "new", {"a"}), true), node_of(version_of(3, "new", {"b"})),
                             node_of(version_of(2, "new")), node_of(version_of(1, "old"))};
  EXPECT_EQ(texts(history::history_section_lines(en, timeline, time_of))[1],
            "[1 more change to favorites, tags or other settings]");
  EXPECT_EQ(texts(history::history_section_lines(AppLocalizations::zh(), timeline, time_of))[1],
            "[另有 1 次只改了收藏、标签等设置]");
}

// Version 8 is an alternative and version 7 is not in the timeline, so there is nothing to compare
// it with and the row says it was not applied. Version 6 is the oldest node but not version 1, so
// it reads as the edge of the kept history instead of as created.
TEST(HistorySection, VersionsWithoutABaseSayWhy) {
  const Timeline timeline = {node_of(version_of(9, "x"), true), node_of(version_of(8, "y"), false, "alt"),
                             node_of(version_of(6, "z"))};
  const auto lines = history::history_section_lines(en, timeline, time_of);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"Changed Password | Current version · t900",
                                                    "Change not applied at sync | Not applied at sync · t800",
                                                    "Older changes aren't kept (last 10 versions only) | t600"}));
  // The current row carries no node because there is nothing older to open from it. The other rows
  // carry an index into the timeline, not a version number: version 8 sits at index 1.
  EXPECT_FALSE(lines[0].node);
  EXPECT_EQ(lines[1].node, 1u);
  EXPECT_TRUE(lines[1].is_alternative);
}

// Two nodes share version 3 and are told apart by alt. Version 2 is present, so the alternative is
// described by its own change from "x" to "alt-pw".
TEST(HistorySection, AlternativeWithItsPredecessorShowsItsChanges) {
  const Timeline timeline = {node_of(version_of(3, "x"), true), node_of(version_of(3, "alt-pw"), false, "alt"),
                             node_of(version_of(2, "x"))};
  EXPECT_EQ(history::history_section_lines(en, timeline, time_of)[1].summary, "Changed Password");
}

// A save back to an older content reads as the restore it was, dated as
// the row of the version gone back to; that row keeps its own summary.
TEST(HistorySection, ASaveBackToAnOlderContentReadsAsItsRestore) {
  // Version 2 also holds the password "old", but its save changed just a tag and is folded into
  // the caption. The restore text names t100, the time of version 1, which has a row of its own
  // that a reader can find.
  const Timeline timeline = {node_of(version_of(4, "old"), true), node_of(version_of(3, "new")),
                             node_of(version_of(2, "old", {"a"})), node_of(version_of(1, "old"))};
  EXPECT_EQ(
      texts(history::history_section_lines(en, timeline, time_of)),
      (std::vector<std::string>{"Restored the version from t100 | Current version · t400", "Changed Password | t300",
                                "[1 more change to favorites, tags or other settings]", "Created | t100"}));
  EXPECT_EQ(history::history_section_lines(AppLocalizations::zh(), timeline, time_of)[0].summary,
            "已恢复到 t100 的版本");
}

TEST(HistorySection, SummaryGroupsInFixedOrder) {
  using K = history::HistoryChangeKind;
  // The input deliberately starts with an addition. The summary must still put changed fields
  // first, then added, then removed, while fields of one group keep their input order, as Password
  // before Website does here.
  const std::vector<history::HistoryChange> changes = {{K::added, "notes", "Notes", {}, {}, false, false},
                                                       {K::changed, "password", "Password", {}, {}, true, true},
                                                       {K::changed, "url", "Website", {}, {}, false, false},
                                                       {K::removed, "custom:PIN", "PIN", {}, {}, false, false}};
  EXPECT_EQ(history::history_summary(en, changes), "Changed Password、Website;Added Notes;Removed PIN");
  EXPECT_EQ(history::history_summary(AppLocalizations::zh(), changes),
            "修改了 Password、Website;新增 Notes;删除了 PIN");
}

TEST(HistorySection, DialogTexts) {
  EXPECT_EQ(history::version_dialog_title(en, "Jan 5"), "Version from Jan 5");
  EXPECT_EQ(history::field_history_title(en, "PIN"), "History of \"PIN\"");
  // The last argument says whether the run is the one in force now; when true, the label gets the
  // current-version prefix ahead of its date.
  EXPECT_EQ(history::field_run_label(en, "Jan 5", true), "Current version · Since Jan 5");
  EXPECT_EQ(history::field_run_label(AppLocalizations::zh(), "1月5日", false), "1月5日 起");
  EXPECT_EQ(history::restored_field_toast(en, "PIN"), "Restored \"PIN\"");
}

// A vault holding a single item whose calls return tasks that are already finished. The id
// arguments are ignored, so whatever a test puts in the public members is the answer for any item.
// Tests set those members before an action and read them after it.
class RestoreVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit RestoreVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string&) override {
    return svc::Task<models::VaultItemPtr>::ready(current);
  }
  // The refusal comes before the write, so a failed save leaves current as it was. A successful
  // save replaces current with the edited item, which is how field restores become visible to the
  // tests. The second item is ignored, so this fake reports no conflicts.
  svc::Task<svc::EditSaveResult> update_and_wait(const VaultItem& edited, const VaultItem&) override {
    if (fail_saves) return svc::refused_task<svc::EditSaveResult>("disk full");
    current = models::share(edited);
    return svc::Task<svc::EditSaveResult>::ready(svc::EditSaveResult::Saved);
  }
  svc::Task<models::VaultItemPtr> restore_version(const std::string&, std::int64_t version,
                                                  const std::optional<std::string>& alt) override {
    // Logged before the failure check, so refused attempts are in the list too. Version and
    // alternative are joined into one string: version 3 with "alt" becomes "3alt", version 5
    // without one becomes "5". The item itself is not changed, so tests of whole restores look at
    // this log and not at current.
    restores.push_back(std::to_string(version) + alt.value_or(""));
    if (fail_restores) return svc::refused_task<models::VaultItemPtr>("disk full");
    return svc::Task<models::VaultItemPtr>::ready(current);
  }
  // Records the id and leaves the attachments of current in place, so a second removal of the same
  // file is logged again.
  svc::Task<void> remove_attachment(const std::string&, const std::string& attachment_id) override {
    removed.push_back(attachment_id);
    return svc::done_task();
  }
  svc::Task<std::vector<models::ItemHistoryEntry>> list_history(const std::string&) override {
    return svc::Task<std::vector<models::ItemHistoryEntry>>::ready(entries);
  }
  // An unknown version gives a finished task holding null, not a refused one. Snapshots are keyed
  // by version number alone, so alternatives of one version cannot have different contents here.
  svc::Task<models::VaultItemPtr> get_history_detail(const std::string&, std::int64_t version,
                                                     const std::optional<std::string>&) override {
    const auto found = snapshots.find(version);
    return svc::Task<models::VaultItemPtr>::ready(found == snapshots.end() ? nullptr : found->second);
  }
  // The item as it is now. Null plays the part of an item that cannot be found.
  models::VaultItemPtr current;
  // The older versions, listed newest first in these tests. The current version is not among them,
  // since it comes from current. Each entry needs a snapshot under the same version for its
  // content to load.
  std::vector<models::ItemHistoryEntry> entries;
  std::map<std::int64_t, models::VaultItemPtr> snapshots;
  bool fail_saves = false;
  bool fail_restores = false;
  std::vector<std::string> restores;
  std::vector<std::string> removed;
};

// Records toasts as text instead of displaying them. The action callback is kept and not run, so a
// test decides when the user presses undo.
class ActionToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& label,
                        std::function<void()> on_action) override {
    // Button label and duration are folded into the text, as in "... [Undo 6000ms]", so one string
    // comparison covers message, label and timeout.
    shown.push_back(message + " [" + label + " " + std::to_string(duration.count()) + "ms]");
    action = std::move(on_action);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
  // Holds the callback of the latest action toast. Running it does not clear it, and an error
  // toast does not replace it, so a test can run the same undo twice.
  std::function<void()> action;
};

struct RestoreFixture : ::testing::Test {
  // The widget application is set up first because later steps and derived fixtures create
  // widgets. The scope then puts the fake vault in place of the real service, and the view is
  // filled with pointers to members of this fixture, so it must not be used after the fixture is
  // gone.
  RestoreFixture() {
    design_system::testing::ensure_widget_application();
    vault = std::make_shared<RestoreVault>(clock);
    scope =
        std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{app_core::state::override_value(
            svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(vault))});
    view = {&page, &en, &toasts, scope.get()};
  }
  // The condition is never true, so this wait ends by its 20 ms limit and not by a result. When a
  // test can name what it waits for, as with loading(), it waits for that first and settles
  // afterwards.
  void settle() {
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }
  // Declared before the vault, which is built with a reference to it, so it is also destroyed
  // after the vault member.
  base::testing::TestClock clock;
  std::shared_ptr<RestoreVault> vault;
  std::unique_ptr<app_core::state::Scope> scope;
  QObject page;
  ActionToasts toasts;
  vault_ui::utils::ActionView view;
};

// The two versions differ in user name and password, but just the user name is restored. The
// password must still be "now" at the end, which shows that neither the restore nor its undo
// writes the other fields of the item.
TEST_F(RestoreFixture, FieldRestoreAndItsUndo) {
  VaultItem now = version_of(5, "now");
  now.username = "ann";
  vault->current = models::share(now);
  // The empty value matters: restoring a field that was blank in the old version has to clear it,
  // not leave "ann" standing.
  VaultItem old = version_of(2, "then");  // no user name then
  history::restore_history_field(view, "i1", "username", "Username", models::share(old));
  settle();
  EXPECT_EQ(vault->current->username, "");
  ASSERT_EQ(toasts.shown, (std::vector<std::string>{"Restored \"Username\" [Undo 6000ms]"}));
  toasts.action();
  settle();
  EXPECT_EQ(vault->current->username, "ann");
  EXPECT_EQ(vault->current->password->view(), "now");
}

// With no current item the restore ends without a toast. The second half relies on that, since it
// expects exactly one toast, the error from the refused save.
TEST_F(RestoreFixture, FieldRestoreFailuresAndMissingItem) {
  vault->current = nullptr;
  history::restore_history_field(view, "i1", "password", "Password", models::share(version_of(2, "then")));
  settle();
  EXPECT_TRUE(toasts.shown.empty());
  vault->current = models::share(version_of(5, "now"));
  vault->fail_saves = true;
  history::restore_history_field(view, "i1", "password", "Password", models::share(version_of(2, "then")));
  settle();
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_TRUE(toasts.shown[0].starts_with("error: ")) << toasts.shown[0];
}

TEST_F(RestoreFixture, WholeVersionRestoreUndoesToTheNewest) {
  vault->current = models::share(version_of(5, "now"));
  const auto node = node_of(version_of(3, "old"), false, "alt");
  // The last argument is the newest version, the one the undo goes back to. The log therefore
  // reads "3alt" for the restore and then "5", without an alternative, for the undo.
  history::restore_history_version(view, "i1", node, 5);
  settle();
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_TRUE(toasts.shown[0].starts_with("Restored the version from ")) << toasts.shown[0];
  EXPECT_TRUE(toasts.shown[0].ends_with("[Undo 6000ms]"));
  toasts.action();
  settle();
  EXPECT_EQ(vault->restores, (std::vector<std::string>{"3alt", "5"}));
  // The toast fake still holds the undo callback, so calling it again now exercises an undo that
  // the vault refuses.
  vault->fail_restores = true;
  toasts.action();
  settle();
  EXPECT_TRUE(toasts.shown.back().starts_with("error: ")) << toasts.shown.back();
}

TEST_F(RestoreFixture, NothingShownOnceTheViewIsGone) {
  vault->current = models::share(version_of(5, "now"));
  auto gone = std::make_unique<QObject>();
  vault_ui::utils::ActionView closed{gone.get(), &en, &toasts, scope.get()};
  // The view's object is destroyed before the restore starts. The save must still reach the vault,
  // while the toast that would have belonged to that view is dropped.
  gone.reset();
  history::restore_history_field(closed, "i1", "password", "Password", models::share(version_of(2, "then")));
  settle();
  EXPECT_EQ(vault->current->password->view(), "then");
  EXPECT_TRUE(toasts.shown.empty());
}

TEST_F(RestoreFixture, SectionListsVersionsAndOpensOlderOnes) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    VaultItem now = version_of(5, "new", {"a", "b"});
    now.updated_at = 1'767'000'000'000;
    vault->current = models::share(now);
    vault->entries = {
        {4, 1'766'900'000'000, {}}, {3, 1'766'800'000'000, {}}, {2, 1'766'700'000'000, {}}, {1, 1'766'600'000'000, {}}};
    vault->snapshots = {{4, models::share(version_of(4, "new", {"a"}))},
                        {3, models::share(version_of(3, "new", {"b"}))},
                        {2, models::share(version_of(2, "new"))},
                        {1, models::share(version_of(1, "old"))}};
    // Declared before the window, so the list outlives the section whose callback writes to it.
    std::vector<std::size_t> opened;
    QWidget window;
    design_system::install_theme(window, design_system::ZelviTheme::of(brightness));
    window.resize(440, 260);
    auto* column = new QVBoxLayout(&window);
    auto* section = new history::ItemHistorySection(
        view, vault->current,
        [&](const Timeline&, std::size_t node, const std::optional<std::vector<history::HistoryChange>>&) {
          opened.push_back(node);
        },
        design_system::Scale(), &window);
    column->addWidget(section);
    column->addStretch();
    window.show();
    // Waits for the real end of loading, because the lines are built from the entries and
    // snapshots fetched from the vault. Five versions give four lines, as versions 4 and 3 share
    // one caption.
    app_core::testing::process_events_until([&] { return !section->loading(); });
    settle();
    ASSERT_EQ(section->lines().size(), 4u);
    EXPECT_TRUE(section->lines()[1].caption);
    section->open_line(0);  // the current version opens nothing
    section->open_line(2);
    EXPECT_EQ(opened, std::vector<std::size_t>{3});
    const std::string tone = brightness == design_system::Brightness::light ? "light" : "dark";
    ASSERT_TRUE(design_system::testing::grab_to_png(window, "item_history_section_" + tone));
  }
}

// Adds a visible window that hosts the dialogs, with the view bound to that window instead of the
// plain object of the base fixture.
struct DialogFixture : RestoreFixture {
  DialogFixture() {
    window.resize(560, 620);
    design_system::install_theme(window, design_system::ZelviTheme::of(design_system::Brightness::light));
    window.show();
    // Has to come before the context is filled, because the context takes its own copy of the view
    // and would otherwise keep pointing at page.
    view.view = &window;
    context = {&window, view, design_system::Scale()};
  }
  void theme(design_system::Brightness brightness) {
    design_system::install_theme(window, design_system::ZelviTheme::of(brightness));
  }
  // Matches the whole label text, not a part of it. Labels that are hidden, or that sit in a
  // hidden parent inside the window, do not count, so text left over from a closed dialog is not
  // mistaken for shown text.
  bool shows(const std::string& text) const {
    for (const auto* label : window.findChildren<QLabel*>())
      if (label->isVisibleTo(&window) && label->text().toStdString() == text) return true;
    return false;
  }
  // Closed dialogs hide at once and are deleted later.
  bool dialog_open(const char* name) const {
    const auto* found = window.findChild<QWidget*>(QString::fromLatin1(name));
    return found != nullptr && found->isVisible();
  }
  // A member of the derived fixture, so it is destroyed before the vault, scope and toasts of the
  // base, and the dialogs inside it go first as well.
  QWidget window;
  history::HistoryDialogContext context;
};

// The older password is the first argument but lands in the second node. Index 0 is the current
// version 5 and index 1 is version 2, which is why the dialog tests open node 1.
Timeline two_versions(std::string then_password, std::string now_password) {
  return {node_of(version_of(5, std::move(now_password)), true), node_of(version_of(2, std::move(then_password)))};
}

TEST_F(DialogFixture, VersionEqualToNowOffersNoRestore) {
  const auto timeline = two_versions("same", "same");
  auto* frame = history::show_version_dialog(context, timeline, 1, std::nullopt);
  ASSERT_NE(frame, nullptr);
  settle();
  EXPECT_TRUE(shows("This version has the same content as now."));
  auto* restore = frame->findChild<design_system::ZelviButton*>(QStringLiteral("restore_version"));
  ASSERT_NE(restore, nullptr);
  // The button stays in the dialog but cannot be used, and there are no links for single fields,
  // since nothing differs between the two versions.
  EXPECT_FALSE(restore->is_interactive());
  EXPECT_EQ(frame->findChild<QWidget*>(QStringLiteral("restore_link")), nullptr);
}

TEST_F(DialogFixture, FieldRestoreClosesBothDialogsAndOffersUndo) {
  vault->current = models::share(version_of(5, "now"));
  const auto timeline = two_versions("then", "now");
  int closed_around = 0;
  auto* frame = history::show_version_dialog(
      context, timeline, 1,
      std::vector<history::HistoryChange>{
          {history::HistoryChangeKind::changed, "password", "Password", {}, {}, true, true}},
      [&] { ++closed_around; });
  settle();
  EXPECT_TRUE(shows("This save"));
  EXPECT_TRUE(shows("Changed Password"));
  const auto values = frame->findChildren<design_system::SecureField*>();
  ASSERT_EQ(values.size(), 2u);  // then and now, hidden until revealed
  EXPECT_TRUE(values[0]->concealed());
  auto* link = frame->findChild<QWidget*>(QStringLiteral("restore_link"));
  ASSERT_NE(link, nullptr);
  QTest::mouseClick(link, Qt::LeftButton);
  settle();
  EXPECT_FALSE(dialog_open("version_dialog"));
  EXPECT_EQ(closed_around, 1);
  EXPECT_EQ(vault->current->password->view(), "then");
  EXPECT_EQ(toasts.shown, (std::vector<std::string>{"Restored \"Password\" [Undo 6000ms]"}));
  toasts.action();
  settle();
  EXPECT_EQ(vault->current->password->view(), "now");
}

TEST_F(DialogFixture, WholeVersionRestoreGoesThroughTheService) {
  vault->current = models::share(version_of(5, "now"));
  auto timeline = two_versions("then", "now");
  // Marks the older node as an alternative. This brings up the explanation about two devices, and
  // the name has to travel with the version to the vault, giving "2peer" in the log.
  timeline[1].alt = "peer";
  auto* frame = history::show_version_dialog(context, timeline, 1, std::nullopt);
  settle();
  EXPECT_TRUE(
      shows("Both devices edited this item before syncing. The later edit took effect, so this version wasn't "
            "applied. You can restore any field you need below."));
  frame->findChild<design_system::ZelviButton*>(QStringLiteral("restore_version"))->click();
  settle();
  EXPECT_FALSE(dialog_open("version_dialog"));
  EXPECT_EQ(vault->restores, std::vector<std::string>{"2peer"});
}

// The dialog lists the files a whole restore keeps (added since) and brings
// back (removed since). They stay unless the box is ticked; then the restore
// deletes them, and its undo does not list them again.
TEST_F(DialogFixture, AWholeRestoreKeepsTheFilesAddedSinceUnlessTheUserDropsThem) {
  for (const bool drop : {false, true}) {
    // Both passes share one vault and one toast fake, so the logs are emptied first; otherwise the
    // second pass would count the calls of the first.
    vault->restores.clear();
    vault->removed.clear();
    toasts.shown.clear();
    VaultItem then = version_of(2, "same");
    // Passwords are equal and just the attachments differ. The dialog therefore says that the
    // content is the same, yet the restore button must stay usable because a whole restore still
    // affects files.
    then.attachments = {{"f-gone", "old-scan.pdf", "application/pdf"}};
    VaultItem now = version_of(5, "same");
    now.attachments = {{"f-new", "lease-scan.txt", "text/plain"}};
    vault->current = models::share(now);
    const Timeline timeline = {node_of(now, true), node_of(then)};
    auto* frame = history::show_version_dialog(context, timeline, 1, std::nullopt);
    ASSERT_NE(frame, nullptr);
    settle();
    EXPECT_TRUE(shows("This version has the same content as now."));
    EXPECT_TRUE(shows("Added since: lease-scan.txt"));
    EXPECT_TRUE(shows("Removed since: old-scan.pdf"));
    auto* box = frame->findChild<design_system::ZelviCheckbox*>(QStringLiteral("drop_added_files"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->value());
    if (drop) {
      QTest::mouseClick(box, Qt::LeftButton);
      ASSERT_TRUE(box->value());
      ASSERT_TRUE(design_system::testing::grab_to_png(window, "history_version_dialog_files"));
    }
    auto* restore = frame->findChild<design_system::ZelviButton*>(QStringLiteral("restore_version"));
    ASSERT_TRUE(restore->is_interactive());
    restore->click();
    settle();
    EXPECT_EQ(vault->restores, std::vector<std::string>{"2"});
    EXPECT_EQ(vault->removed, drop ? std::vector<std::string>{"f-new"} : std::vector<std::string>{});
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_TRUE(toasts.shown[0].starts_with("Restored the version from ")) << toasts.shown[0];
    toasts.action();
    settle();
    EXPECT_EQ(vault->restores, (std::vector<std::string>{"2", "5"}));
    // The undo restores version 5 in both passes. With the box ticked, the removal of "f-new" is
    // logged once by the restore and once more by the undo; without it, no file is removed at
    // either step.
    EXPECT_EQ(vault->removed, drop ? (std::vector<std::string>{"f-new", "f-new"}) : std::vector<std::string>{});
  }
}

// The item's history dialog as the detail pane opens it, driven through the
// window: a click on a row, then the keys alone.
struct ItemHistoryDialogFixture : DialogFixture {
  ItemHistoryDialogFixture() {
    VaultItem now = version_of(5, "new");
    now.updated_at = 1'767'000'000'000;
    vault->current = models::share(now);
    vault->entries = {{4, 1'766'900'000'000, {}}, {1, 1'766'600'000'000, {}}};
    // Version 4 has the same content as the current one and version 1 has another password, so the
    // oldest row is the one worth opening and restoring.
    vault->snapshots = {{4, models::share(version_of(4, "new"))}, {1, models::share(version_of(1, "old"))}};
    window.activateWindow();
    // Keys are sent to the window and reach the widget that has focus, so the window must be
    // active first. EXPECT is used because the ASSERT macros cannot return from a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The section's last row: the oldest version, which differs from now.
  QWidget* open_history() {
    vault_ui::vault::detail::show_item_history_dialog(window, view, vault->current, design_system::Scale());
    auto* section = window.findChild<history::ItemHistorySection*>();
    if (section == nullptr) return nullptr;
    app_core::testing::process_events_until([&] { return !section->loading(); });
    settle();
    QWidget* last = nullptr;
    for (auto* row : section->findChildren<QWidget*>())
      if (row->objectName().startsWith("history_row_") && row->focusPolicy() != Qt::NoFocus) last = row;
    return last;
  }
  // Sends the key to the native window and not to a chosen widget, so the focus handling decides
  // who gets it, as with a real keyboard.
  void key(Qt::Key which) {
    QTest::keyClick(window.windowHandle(), which);
    settle();
  }
};

TEST_F(ItemHistoryDialogFixture, AClickOnAVersionRowOpensItOverTheHistory) {
  QWidget* row = open_history();
  ASSERT_NE(row, nullptr);
  // The click goes to the window at the row's mapped position, so Qt finds the target itself.
  // Clicking the row directly would still pass if something lay on top of it or if the click also
  // counted as one outside the dialog.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, row->mapTo(&window, row->rect().center()));
  settle();
  EXPECT_TRUE(dialog_open("item_history_dialog")) << "the click closed the history";
  ASSERT_TRUE(dialog_open("version_dialog"));
  ASSERT_TRUE(design_system::testing::grab_to_png(window, "item_history_version_opened"));
  // A click inside the version's card leaves both open; Escape closes the top one only.
  auto* card = window.findChild<QWidget*>("version_dialog")->findChild<QWidget*>("dialog_card");
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, card->mapTo(&window, QPoint(30, 30)));
  settle();
  EXPECT_TRUE(dialog_open("version_dialog"));
  key(Qt::Key_Escape);
  EXPECT_FALSE(dialog_open("version_dialog"));
  EXPECT_TRUE(dialog_open("item_history_dialog"));
}

TEST_F(ItemHistoryDialogFixture, TheKeysAloneOpenAVersionAndRestoreIt) {
  QWidget* row = open_history();
  ASSERT_NE(row, nullptr);
  auto* history_dialog = window.findChild<QWidget*>("item_history_dialog");
  ASSERT_TRUE(history_dialog->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == history_dialog)
      << "the dialog takes the keyboard";
  // The limit of 8 stops the loop when Tab never reaches the row. Each step also checks that focus
  // is still inside the dialog, so a leak to the window behind fails at once.
  for (int i = 0; i < 8 && QApplication::focusWidget() != row; ++i) {
    key(Qt::Key_Tab);
    ASSERT_TRUE(history_dialog->isAncestorOf(QApplication::focusWidget())) << "Tab left the dialog";
  }
  ASSERT_EQ(QApplication::focusWidget(), row) << "Tab reaches the version rows";
  key(Qt::Key_Return);
  ASSERT_TRUE(dialog_open("version_dialog"));
  auto* version = window.findChild<QWidget*>("version_dialog");
  auto* restore = version->findChild<QWidget*>("restore_version");
  for (int i = 0; i < 12 && QApplication::focusWidget() != restore; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), restore) << "Tab reaches the restore button";
  // Space presses the focused restore button. A whole restore started from here closes the version
  // dialog and the history under it, and the log holds plain "1" because this version is no
  // alternative.
  key(Qt::Key_Space);
  EXPECT_FALSE(dialog_open("version_dialog"));
  EXPECT_FALSE(dialog_open("item_history_dialog"));
  EXPECT_EQ(vault->restores, std::vector<std::string>{"1"});
}

TEST_F(DialogFixture, FieldHistoryListsRunsAndRestoresAnOlderOne) {
  VaultItem now = version_of(3, "third");
  vault->current = models::share(now);
  vault->entries = {{2, 200, {}}, {1, 100, {}}};
  // Versions 2 and 1 hold the same password, so they merge into one run. With "third" as the
  // current run that makes two, and the single link restores "second".
  vault->snapshots = {{2, models::share(version_of(2, "second"))}, {1, models::share(version_of(1, "second"))}};
  history::show_field_history(context, {"password", "Password", true, true}, vault->current);
  settle();
  const auto links = window.findChildren<QWidget*>(QStringLiteral("restore_link"));
  ASSERT_EQ(links.size(), 1u);  // two runs; only the older one restores
  QTest::mouseClick(links.front(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(dialog_open("field_history_dialog"));
  EXPECT_EQ(vault->current->password->view(), "second");
}

TEST_F(DialogFixture, AFieldThatNeverChangedOrAFailedLoadSaysSo) {
  vault->current = models::share(version_of(3, "same"));
  vault->entries = {{2, 200, {}}};
  // The older version has the same password as the current one, so there is one run, nothing to go
  // back to and no restore link.
  vault->snapshots = {{2, models::share(version_of(2, "same"))}};
  history::show_field_history(context, {"password", "Password", true, true}, vault->current);
  settle();
  EXPECT_TRUE(shows("This field hasn't changed."));
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("restore_link")), nullptr);
}

TEST_F(DialogFixture, Screenshots) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    theme(brightness);
    const std::string tone = brightness == design_system::Brightness::light ? "light" : "dark";
    VaultItem then = version_of(2, "then-secret");
    then.username = "ann";
    then.urls = {"https://old.example"};
    VaultItem now = version_of(5, "now-secret");
    now.username = "ann.b";
    // The nodes receive copies, so both items can be used again below for the field history.
    const Timeline timeline = {node_of(now, true), node_of(then)};
    auto* frame = history::show_version_dialog(
        context, timeline, 1,
        std::vector<history::HistoryChange>{
            {history::HistoryChangeKind::changed, "password", "Password", {}, {}, true, true}});
    settle();
    ASSERT_TRUE(design_system::testing::grab_to_png(window, "history_version_dialog_" + tone));
    // The same window serves both dialogs and both themes. Each dialog is finished and given time
    // to go away before the next opens, or it would show up in the next picture.
    frame->finish();
    settle();
    vault->current = models::share(now);
    vault->entries = {{2, 1'766'700'000'000, {}}};
    vault->snapshots = {{2, models::share(then)}};
    auto* field = history::show_field_history(context, {"username", "Username", false, false}, vault->current);
    settle();
    ASSERT_TRUE(design_system::testing::grab_to_png(window, "history_field_dialog_" + tone));
    field->finish();
    settle();
  }
}

}  // namespace history_section_test
