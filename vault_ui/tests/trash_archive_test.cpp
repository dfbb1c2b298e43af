// The narrow trash and archive page: what each mode lists and shows
// (rows, the empty state, the deleted vaults alone), the actions with
// their confirmations and toasts, emptying the trash once for all, and
// screenshots of both modes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/mobile/trash_archive_model.hpp"
#include "vault_ui/mobile/trash_archive_page.hpp"

namespace trash_archive_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace models = app_core::models;
namespace state = app_core::state;
namespace mobile = vault_ui::mobile;
using mobile::ManageContent;
using mobile::ManageMode;

// An in-memory vault is filled with items whose order and flags are known, and MobileManagePage is
// driven over it by clicking its buttons. Fixture supplies what the page needs: a scope bound to
// the vault, a toast recorder and a confirmation that answers at once from a preset value. A
// confirmed click changes the vault, the page's rows follow, and the tests read the questions,
// deletions and toasts that were recorded. Pages hold pointers into their Fixture, so each is
// declared after it and destroyed first. The rules for listing and wording are also checked
// directly, without a page.
class Vault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  void seed(std::vector<models::VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
  // The id is copied into the record before the base class removes the item, so the tests can
  // check which items went and in what order while the list still shrinks as usual.
  void permanently_delete(const std::string& id) override {
    deleted.push_back(id);
    app_core::testing::MemoryVaultService::permanently_delete(id);
  }
  std::vector<std::string> deleted;
};

// The trash and archive times are both set to the update time, so an item with both flags carries
// the same value three times. A flag that is false leaves its time unset.
models::VaultItem item(std::string id, std::string title, std::int64_t updated, bool trashed, bool archived) {
  models::VaultItem i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.updated_at = updated;
  if (trashed) i.deleted_at = updated;
  if (archived) i.archived_at = updated;
  return i;
}

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  // The prefix keeps error toasts distinguishable from ordinary ones in the shared list.
  void show_error(const std::string& message) override { shown.push_back("danger: " + message); }
  std::vector<std::string> shown;
};

// Exists to be a base class: bases are constructed before members, and Qt needs the application
// object before the QWidget member of Fixture is made.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Fixture : WidgetApp {
  // The vault is seeded before the scope is built and bound, so a page made right after the
  // constructor already has its rows.
  explicit Fixture(std::vector<models::VaultItem> items, std::vector<core::DeletedVaultEntry> vaults = {},
                   ds::Brightness brightness = ds::Brightness::light)
      : deleted_vaults(std::move(vaults)) {
    ds::testing::ensure_widget_application();
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    vault->seed(std::move(items));
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
        state::override_build(
            core::deleted_vaults_provider,
            [this](state::Watch&) { return core::Task<std::vector<core::DeletedVaultEntry>>::ready(deleted_vaults); }),
    });
    core::bind_item_list(*scope);
    // The tests compare messages word for word, so the language is fixed.
    scope->set(core::locale_provider, core::AppLocale::En);
    window.resize(390, 700);
  }

  // The parts point at this fixture's scope and toasts, and the confirm callback captures it.
  // Because that callback returns a finished future, a test can check the outcome directly after a
  // click.
  mobile::ManagePageParts parts(ManageMode mode) {
    return {.scope = scope.get(),
            .mode = mode,
            .scale = ds::Scale(),
            .navigator = nullptr,
            .toasts = &toasts,
            .toast_manager = nullptr,
            .confirm = [this](ds::ConfirmOptions options) {
              asked.push_back(options.message.toStdString());
              // The answer is read at the moment of asking, so a test can refuse one click and
              // accept the next on the same page.
              return ds::ConfirmFuture::ready(answer);
            }};
  }
  // Lets the deleted vaults load.
  void settle() {
    // The condition is never true, so this runs the event loop for the full 20 ms instead of
    // stopping early.
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // Must stay above the vault, whose initializer uses it; members are initialized in the order of
  // declaration.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  std::shared_ptr<Vault> vault = std::make_shared<Vault>(clock);
  std::vector<core::DeletedVaultEntry> deleted_vaults;
  Toasts toasts;
  std::vector<std::string> asked;
  ds::ConfirmAnswer answer = true;
  QWidget window;
  // Declared last, so it is destroyed first, while the vault and the deleted vaults that its
  // overrides refer to still exist.
  std::unique_ptr<state::Scope> scope;
};

// The update times are deliberately out of order. Sorted newest first, the trash goes 30, 20, 10,
// which is t2, both, t1, and the archive goes 15, 5, which is a2, a1. The live item belongs to
// neither list, and the quotes in the title of t2 test how messages treat them.
std::vector<models::VaultItem> sample() {
  return {item("t1", "Old bank", 10, true, false),
          item("t2", "Forum \"beta\" login", 30, true, false),
          item("both", "Archived then trashed", 20, true, true),
          item("a1", "Gym", 5, false, true),
          item("a2", "Library", 15, false, true),
          item("live", "GitHub", 40, false, false)};
}

std::vector<std::string> ids(const models::ItemList& items) {
  std::vector<std::string> out;
  for (const auto& i : *items) out.push_back(i->id);
  return out;
}

TEST(ManageLists, EachModeListsItsItemsNewestFirst) {
  Fixture f(sample());
  EXPECT_EQ(ids(mobile::manage_items(f.vault->items(), ManageMode::trash)),
            (std::vector<std::string>{"t2", "both", "t1"}));
  // Archived and trashed: in the trash only.
  EXPECT_EQ(ids(mobile::manage_items(f.vault->items(), ManageMode::archived)), (std::vector<std::string>{"a2", "a1"}));
  // Listed items win over deleted vaults, and deleted vaults win over the empty state, but only in
  // the trash: the archive with no items is empty even when deleted vaults exist.
  const struct {
    ManageMode mode;
    std::size_t listed;
    bool deleted_vaults;
    ManageContent content;
  } cases[] = {{ManageMode::trash, 2, true, ManageContent::rows},
               {ManageMode::trash, 0, true, ManageContent::deleted_vaults_only},
               {ManageMode::trash, 0, false, ManageContent::empty},
               {ManageMode::archived, 0, true, ManageContent::empty}};
  for (const auto& c : cases) EXPECT_EQ(mobile::manage_content(c.mode, c.listed, c.deleted_vaults), c.content);
  // The archive offers no such button, even with three items listed.
  EXPECT_FALSE(mobile::shows_empty_button(ManageMode::archived, 3));
  EXPECT_EQ(mobile::manage_empty_icon(ManageMode::archived), ds::ZelviIcons::folder);
  EXPECT_EQ(mobile::manage_empty_icon(ManageMode::trash), ds::ZelviIcons::trash);
  const auto& zh = app_core::l10n::AppLocalizations::zh();
  // The title brings its own quotation marks, which must appear unchanged inside those of the
  // message, hence the doubled pair.
  EXPECT_EQ(mobile::delete_confirm_options(zh, "「旧」").message.toStdString(), "「「旧」」将被永久删除，无法恢复。");
  EXPECT_EQ(mobile::empty_confirm_options(zh, 3).message.toStdString(), "将永久删除回收站里的 3 个条目，无法恢复。");
  EXPECT_EQ(mobile::emptied_toast(zh, 3), "已永久删除 3 个条目");
  EXPECT_EQ(mobile::manage_title(zh, ManageMode::archived), "已归档");
}

TEST(ManagePage, EmptyStatesWithAndWithoutDeletedVaults) {
  {
    Fixture f({});
    mobile::MobileManagePage page(f.parts(ManageMode::trash), &f.window);
    f.settle();
    EXPECT_EQ(page.content(), ManageContent::empty);
    EXPECT_FALSE(page.empty_button_shown());
    ASSERT_NE(page.findChild<QWidget*>("manage_empty"), nullptr);
  }
  {
    Fixture f({}, {{"v1", "Work", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000), 3}});
    mobile::MobileManagePage page(f.parts(ManageMode::trash), &f.window);
    f.settle();
    EXPECT_EQ(page.content(), ManageContent::deleted_vaults_only);
    // With a deleted vault to show, the empty state must not be built at all.
    EXPECT_EQ(page.findChild<QWidget*>("manage_empty"), nullptr);
  }
  {
    Fixture f({}, {{"v1", "Work", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000), 3}});
    mobile::MobileManagePage page(f.parts(ManageMode::archived), &f.window);
    f.settle();
    EXPECT_EQ(page.content(), ManageContent::empty);
    // In the archive the button does not exist, so the pointer is null. In the trash the tests ask
    // empty_button_shown instead.
    EXPECT_EQ(page.empty_button(), nullptr);
  }
}

TEST(ManagePage, EmptyAsksOnceRemovesAllToastsTheirNumberThenHides) {
  Fixture f(sample());
  f.window.show();
  mobile::MobileManagePage page(f.parts(ManageMode::trash), &f.window);
  page.resize(f.window.size());
  // No settle is needed before this, because the rows come from the item list that is already
  // bound; only the deleted vaults load later.
  ASSERT_EQ(page.rows().size(), 3u);
  EXPECT_TRUE(page.empty_button_shown());
  page.empty_button()->click();
  // Comparing the whole list, not just its last entry, proves that three items cause a single
  // question. The toast below is checked the same way.
  EXPECT_EQ(f.asked,
            std::vector<std::string>{"This permanently deletes 3 item(s) in the trash. This cannot be undone."});
  // The items go in the order the page lists them, newest first.
  EXPECT_EQ(f.vault->deleted, (std::vector<std::string>{"t2", "both", "t1"}));
  EXPECT_EQ(f.toasts.shown, std::vector<std::string>{"danger: Permanently deleted 3 item(s)"});
  EXPECT_FALSE(page.empty_button_shown());
  EXPECT_EQ(page.content(), ManageContent::empty);
  // The archive and the live item are untouched.
  EXPECT_EQ(f.vault->items()->size(), 3u);
}

TEST(ManagePage, DeleteAsksWithTheTitleUnchangedAndRestoreEmptiesThePage) {
  Fixture f(sample());
  mobile::MobileManagePage page(f.parts(ManageMode::trash), &f.window);
  ASSERT_EQ(page.rows().size(), 3u);
  // Refusing comes first, so the same row, t2, is still there for the accepted click below.
  f.answer = false;
  static_cast<QAbstractButton*>(page.rows()[0]->delete_action())->click();
  // The quotes inside the title are neither escaped nor removed, although the message puts its own
  // pair around it.
  EXPECT_EQ(f.asked.back(), "\"Forum \"beta\" login\" will be permanently deleted and cannot be recovered.");
  EXPECT_TRUE(f.vault->deleted.empty());
  f.answer = true;
  static_cast<QAbstractButton*>(page.rows()[0]->delete_action())->click();
  EXPECT_EQ(f.vault->deleted, std::vector<std::string>{"t2"});
  EXPECT_EQ(f.toasts.shown.back(), "danger: Permanently deleted");
  ASSERT_EQ(page.rows().size(), 2u);
  // Each click takes the row that is first at that moment. After t2 is gone, the first click
  // restores "both" and the second, on a freshly read list, restores t1, which leaves the trash
  // empty.
  static_cast<QAbstractButton*>(page.rows()[0]->restore_action())->click();
  static_cast<QAbstractButton*>(page.rows()[0]->restore_action())->click();
  EXPECT_EQ(f.toasts.shown.back(), "Restored from Trash");
  EXPECT_EQ(page.content(), ManageContent::empty);
}

TEST(ManagePage, UnarchiveLeavesTheListAtOnce) {
  Fixture f(sample());
  mobile::MobileManagePage page(f.parts(ManageMode::archived), &f.window);
  ASSERT_EQ(page.rows().size(), 2u);
  // Archived rows have no delete action, so callers must expect a null pointer here. Their restore
  // action is the one that unarchives.
  EXPECT_EQ(page.rows()[0]->delete_action(), nullptr);
  // The first row is a2, updated at 15; once it leaves, a1, updated at 5, moves up.
  static_cast<QAbstractButton*>(page.rows()[0]->restore_action())->click();
  EXPECT_EQ(f.toasts.shown, std::vector<std::string>{"Unarchived"});
  ASSERT_EQ(page.rows().size(), 1u);
  EXPECT_EQ(page.rows()[0]->item().id, "a1");
}

TEST(ManageScreens, TrashAndArchive) {
  // Two themes times two modes give four pictures, named from narrow_trash_light to
  // narrow_archive_dark.
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string suffix = brightness == ds::Brightness::light ? "light" : "dark";
    auto items = sample();
    // Entry 0 is t1, a trashed item, so these two extra fields belong to the trash picture.
    items[0].ai_readable = true;
    items[0].username = "jane@example.org";
    Fixture f(items, {{"v1", "Work", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000), 3}}, brightness);
    f.window.show();
    for (auto mode : {ManageMode::trash, ManageMode::archived}) {
      // Made anew for each mode and destroyed at the end of the pass, so the earlier page cannot
      // show up in the next picture.
      mobile::MobileManagePage page(f.parts(mode), &f.window);
      page.resize(f.window.size());
      // A child widget added to a window that is already visible stays hidden until it is shown
      // itself.
      page.show();
      // The deleted vaults load through the event loop and would otherwise be able to miss the
      // picture.
      f.settle();
      const std::string name = mode == ManageMode::trash ? "narrow_trash_" : "narrow_archive_";
      ASSERT_TRUE(ds::testing::grab_to_png(f.window, name + suffix).has_value());
    }
  }
}

}  // namespace trash_archive_test
