// A lock over the running program's home, however it came: every popover,
// menu, sheet and dialog over the window goes at once and the sign-in page
// shows nothing of the vault; an editor's unsaved changes come back with
// the next unlock.
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_clipboard.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/utils/guide_dialog.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/password_generator_popover.hpp"

namespace apps::orbalen {
namespace root_view_lock_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace models = app_core::models;
namespace state = app_core::state;

// The clock's start in milliseconds since the epoch; the item's times are counted back from it.
constexpr std::int64_t start_ms = 1'718'452'800'000;
// Made up: what a layer shows of the vault, never to be seen once locked.
const QString vault_secret = QStringLiteral("Gen-Secret-7Qx!");

class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  // One login is enough here: it is the item whose edit must survive a lock, and its user name is
  // the text that one test empties.
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {
    models::VaultItem item;
    item.id = "a";
    item.title = "Alpha Bank";
    item.kind = models::ItemKind::Login;
    item.username = "ann@example.org";
    item.created_at = start_ms - 86'400'000;
    item.updated_at = start_ms - 3'600'000;
    item.version = 1;
    publish(models::make_item_list({models::share(std::move(item))}));
  }
  core::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    return core::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
};

// Unlike a running event loop, processEvents alone can leave objects given to deleteLater alive,
// so their deletion is sent explicitly in each round. Checks that a closed layer is gone, and the
// generator card's end, which is heard through its destruction, depend on this.
void settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The application comes before the window member.
struct WidgetsFirst {
  // A base is built before any member of the derived struct. Unlocked holds its window by value,
  // so making the application in its own constructor's body would be too late.
  WidgetsFirst() { bridge::testing::ensure_widget_application(); }
};

// The program's window over an unlocked vault, its home shown.
struct Unlocked : WidgetsFirst {
  // The order counts: the slot is filled before anything reads a provider through it, the view is
  // shown while still locked, and only then does the state unlock it, so every test passes from
  // the unlock page to the home.
  Unlocked() {
    *slot = scope.get();
    core::bind_item_list(*scope);
    window.resize(1100, 700);
    view = new RootView(*scope, timers, &window);
    view->resize(window.size());
    window.show();
    // Typing needs an active window. The result of the wait is dropped, so a window not activated
    // within 5 seconds does not end the test here.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, 5000);
    scope->set(core::is_unlocked_provider, true);
    settle();
  }
  // Null while no home is up. A page made ahead has another object name until it is shown, so it
  // is not found here.
  QWidget* home() const { return view->findChild<QWidget*>("page_home"); }
  // Changes nothing but the state, without a button or a route, so the view must react to the lock
  // itself wherever it came from.
  void lock() {
    scope->set(core::is_unlocked_provider, false);
    settle();
  }
  // As the unlock page does it: the state, then the home.
  void unlock() {
    scope->set(core::is_unlocked_provider, true);
    // The router is asked for "/" only after the state says unlocked; without a navigator this
    // step is skipped.
    if (auto navigator = scope->read(vault_ui::router::navigator_provider)) (*navigator)->go("/");
    settle();
  }
  // The first visible widget of that name and type in the window, or null. Hidden ones are passed
  // over because a replaced page may still wait for its deletion, so a null here means "not seen"
  // and not "does not exist".
  template <class W = QWidget>
  W* shown(const char* name) const {
    for (auto* widget : window.findChildren<W*>(QString::fromLatin1(name)))
      if (widget->isVisible()) return widget;
    return nullptr;
  }
  // The named widget is a wrapper around the real editor, and keys and text belong to the inner
  // line edit. Null when the wrapper is not visible or its editor is of another type, so tests
  // assert on it before first use.
  QLineEdit* field(const char* name) const {
    auto* input = shown<ds::ZelviInput>(name);
    return input ? qobject_cast<QLineEdit*>(input->editor()) : nullptr;
  }

  // What still shows besides the sign-in page: any other window, and any
  // widget of this one outside the page.
  QStringList shown_besides_the_sign_in_page() const {
    // Gathers descriptions rather than a yes or no, so that a failed comparison prints what was
    // left over.
    QStringList left;
    // Menus and dialogs can be windows of their own, which a look at this window's layout would
    // miss; every visible one except the test's window is listed.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != &window && top->isVisible())
        left << QStringLiteral("window ") + top->metaObject()->className() + " " + top->objectName();
    QWidget* page = view->page();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      // The view, its current page and everything inside that page are allowed. With no page at
      // all, every other visible widget is listed.
      if (!widget->isVisible() || widget == view || widget == page || (page && page->isAncestorOf(widget))) continue;
      left << QString::fromLatin1(widget->metaObject()->className()) + " " + widget->objectName();
    }
    return left;
  }

  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  base::testing::TempDir folder{"orbalen-root-view-lock"};
  std::shared_ptr<core::PreferencesService> preferences =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder.path() / "preferences.json"));
  // Holds null until the constructor's body runs; the overrides copy the shared slot because the
  // scope they need does not exist yet while they are listed.
  std::shared_ptr<state::Scope*> slot = std::make_shared<state::Scope*>(nullptr);
  std::unique_ptr<state::Scope> scope = std::make_unique<state::Scope>(std::vector<state::Override>{
      state::override_value(core::preferences_service_provider, preferences),
      state::override_value(core::favicon_service_provider, app_core::testing::unknown_site_icons()),
      state::override_value(core::clipboard_security_service_provider,
                            app_core::testing::memory_clipboard_service(timers)),
      state::override_build(shell::app_router_provider,
                            [slot = slot](state::Watch&) { return std::make_shared<shell::AppRouter>(**slot); }),
      state::override_build(vault_ui::router::navigator_provider,
                            [slot = slot](state::Watch&) -> std::shared_ptr<vault_ui::router::Navigator> {
                              // Looked up when the navigator is built. Router and navigator are
                              // the same object, so unlock()'s go("/") reaches the router the view
                              // was given through the scope.
                              auto router = (*slot)->read(shell::app_router_provider);
                              return router ? std::shared_ptr<vault_ui::router::Navigator>(*router) : nullptr;
                            }),
      state::override_value(core::vault_service_provider, std::static_pointer_cast<core::VaultService>(vault)),
      // The unlock page the view starts on signs in through it.
      state::override_value(
          core::auth_service_provider,
          std::shared_ptr<core::AuthService>(std::make_shared<vault_ui::auth_pages_support::FakeAuth>())),
      state::override_value(core::has_vault_provider, true), state::override_value(core::has_account_provider, true)});
  // Declared after the scope and the timers so that it is destroyed before them, and with it the
  // view, which refers to both.
  QWidget window;
  RootView* view = nullptr;
};

// A dialog that ignores a dismissal: it must be answered.
class MustAnswerDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  // Escape and closing a QDialog both end in reject(), so with this empty override neither closes
  // it. done() is untouched and still ends the dialog with finished.
  void reject() override {}
};

// The flag is shared because the callbacks that set it run after open() has returned, and they
// keep their own copy of the pointer.
struct LayerCase {
  const char* name;
  // Opens the layer over the home; sets `ended` once its owner heard the end.
  std::function<void(Unlocked&, QWidget& home, std::shared_ptr<bool> ended)> open;
};

// The label is not shown here: a child added before its parent is shown appears with it, but one
// added to a parent already visible stays hidden until shown.
QLabel* secret_label(QWidget* parent) {
  auto* label = new QLabel(vault_secret, parent);
  label->setObjectName(QStringLiteral("vault_secret_label"));
  return label;
}

std::vector<LayerCase> layer_cases() {
  return {
      {"the generator card",
       [](Unlocked& u, QWidget& home, std::shared_ptr<bool> ended) {
         QWidget* layer = vault_ui::vault::open_password_generator_card(
             &home, [](base::SecretString) {}, {u.scope.get(), &u.timers, ds::Scale(), base::SecretString("x")});
         ASSERT_NE(layer, nullptr);
         // The card is already up when it is returned, so the label needs its own show().
         secret_label(layer)->show();
         // The card gives no future to wait on, so its destruction counts as the end.
         QObject::connect(layer, &QObject::destroyed, [ended] { *ended = true; });
       }},
      {"the question",
       [](Unlocked&, QWidget& home, std::shared_ptr<bool> ended) {
         ds::ConfirmOptions options;
         options.title = QStringLiteral("Save your changes?");
         options.message = vault_secret;
         options.confirm_label = QStringLiteral("Save");
         // Set only by a result that arrived and holds no answer. If the lock counted as pressing
         // Save, or as any other choice, the flag would stay false and the test would fail.
         ds::ConfirmDialog::show(home, options).then(nullptr, [ended](ds::ConfirmFuture::Result answer) {
           *ended = answer && !answer->has_value();
         });
       }},
      {"the menu",
       [](Unlocked&, QWidget& home, std::shared_ptr<bool> ended) {
         // As with the question, the result must come back empty: the lock must not pick the
         // entry.
         ds::show_zelvi_menu(home, {{QStringLiteral("a"), vault_secret, std::nullopt, false}})
             .then(nullptr, [ended](ds::MenuResult::Result picked) { *ended = picked && !picked->has_value(); });
       }},
      {"the sheet",
       [](Unlocked&, QWidget& home, std::shared_ptr<bool> ended) {
         // The int is never produced; the sheet only has to show the label and then end without a
         // value.
         vault_ui::mobile::show_mobile_sheet<int>(home, [](vault_ui::mobile::SheetRoute& route) {
           return secret_label(&route);
         }).then(nullptr, [ended](auto picked) { *ended = picked && !picked->has_value(); });
       }},
      {"the guide dialog",
       [](Unlocked&, QWidget& home, std::shared_ptr<bool> ended) {
         vault_ui::utils::GuideDialogOptions options;
         options.title = vault_secret;
         options.body = vault_secret;
         options.confirm_label = QStringLiteral("Turn on");
         options.dismiss_label = QStringLiteral("Later");
         // Here any outcome counts as heard, since the value is not looked at.
         vault_ui::utils::show_guide_dialog(home, options).then(nullptr, [ended](auto) { *ended = true; });
       }},
      {"a dialog window",
       [](Unlocked& u, QWidget&, std::shared_ptr<bool> ended) {
         // A child of the window and not of the home, so it does not go away merely because the
         // home page is replaced. Deleting on close takes the label with it.
         auto* dialog = new QDialog(&u.window);
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         secret_label(dialog);
         QObject::connect(dialog, &QDialog::finished, [ended](int) { *ended = true; });
         // open() returns at once, while exec() would hold the test in the dialog's own loop
         // before the lock could come.
         dialog->open();
       }},
      {"a dialog window that must be answered",
       [](Unlocked& u, QWidget&, std::shared_ptr<bool> ended) {
         auto* dialog = new MustAnswerDialog(&u.window);
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         secret_label(dialog);
         QObject::connect(dialog, &QDialog::finished, [ended](int) { *ended = true; });
         dialog->open();
       }},
      {"a file dialog",
       [](Unlocked& u, QWidget&, std::shared_ptr<bool> ended) {
         auto* files = new QFileDialog(&u.window);
         // The platform's own file dialog would not be a Qt widget, and the check for leftover
         // windows could not see it.
         files->setOption(QFileDialog::DontUseNativeDialog);
         files->setAttribute(Qt::WA_DeleteOnClose);
         QObject::connect(files, &QDialog::finished, [ended](int) { *ended = true; });
         files->open();
       }},
  };
}

TEST(RootViewLock, ALockClosesEveryLayerOverTheWindowAndItsOwnerHearsOfIt) {
  for (const auto& layer : layer_cases()) {
    SCOPED_TRACE(layer.name);
    // A fresh program for each layer, so what one leaves behind cannot make the next fail or pass.
    Unlocked u;
    QWidget* home = u.home();
    ASSERT_NE(home, nullptr);
    auto ended = std::make_shared<bool>(false);
    layer.open(u, *home, ended);
    settle();
    ASSERT_FALSE(u.shown_besides_the_sign_in_page().isEmpty()) << "the layer shows";
    u.lock();
    ASSERT_EQ(u.view->page_name(), "unlock");
    EXPECT_EQ(u.shown_besides_the_sign_in_page(), QStringList());
    // The check above leaves out the sign-in page's own children; this one searches the whole
    // window, so the secret may not show there either.
    EXPECT_EQ(u.shown<QLabel>("vault_secret_label"), nullptr);
    EXPECT_TRUE(*ended) << "its owner was told it ended";
  }
}

// A new login typed into, with its "Save your changes?" open: the lock
// closes both; the next unlock opens the editor again with what was typed.
TEST(RootViewLock, AnEditorsChangesComeBackAfterTheUnlock) {
  Unlocked u;
  u.scope->set(core::creating_new_item_kind_provider, std::optional<models::ItemKind>(models::ItemKind::Login));
  settle();
  ASSERT_NE(u.field("item_edit_title"), nullptr);
  // Typed key by key, so the form sees the changes as it would from a user.
  QTest::keyClicks(u.field("item_edit_title"), "Draft Login");
  QTest::keyClicks(u.field("item_edit_username"), "dora");
  settle();
  // The question this raises stays unanswered, so the lock meets two layers at once, the editor
  // and the dialog over it.
  QTest::keyClick(u.field("item_edit_title"), Qt::Key_Escape);
  settle();
  ASSERT_NE(u.shown("confirm_dialog"), nullptr) << "Escape asks first";
  u.lock();
  EXPECT_EQ(u.shown_besides_the_sign_in_page(), QStringList());
  EXPECT_EQ(u.shown("item_edit_page"), nullptr);
  u.unlock();
  ASSERT_NE(u.field("item_edit_title"), nullptr) << "the editor is back";
  EXPECT_EQ(u.field("item_edit_title")->text(), "Draft Login");
  EXPECT_EQ(u.field("item_edit_username")->text(), "dora");
  EXPECT_EQ(u.scope->read(core::creating_new_item_kind_provider),
            std::optional<models::ItemKind>(models::ItemKind::Login));
  // Taken once: a second lock with nothing changed since holds it again,
  // as the form still differs from the empty item.
  u.lock();
  u.unlock();
  ASSERT_NE(u.field("item_edit_title"), nullptr);
  EXPECT_EQ(u.field("item_edit_title")->text(), "Draft Login");
}

// An existing item's edit comes back on the same item, the emptied field
// still empty (the fetch after the unlock does not fill it again).
TEST(RootViewLock, AnEditedItemComesBackWithWhatWasEmptied) {
  Unlocked u;
  u.scope->set(core::editing_item_id_provider, std::optional<std::string>("a"));
  settle();
  ASSERT_NE(u.field("item_edit_title"), nullptr);
  // The item's fields may be filled some time after the editor opens. Emptying the user name
  // before that could be undone by the late filling, so the test first waits until the stored name
  // is there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return u.field("item_edit_username")->text() == "ann@example.org"; }, 5000));
  u.field("item_edit_username")->selectAll();
  QTest::keyClick(u.field("item_edit_username"), Qt::Key_Backspace);
  // Only appended, so "Alpha Bank" becomes "Alpha Bank 2".
  QTest::keyClicks(u.field("item_edit_title"), " 2");
  settle();
  u.lock();
  EXPECT_EQ(u.shown_besides_the_sign_in_page(), QStringList());
  u.unlock();
  ASSERT_NE(u.field("item_edit_title"), nullptr);
  EXPECT_EQ(u.scope->read(core::editing_item_id_provider), std::optional<std::string>("a"));
  EXPECT_EQ(u.field("item_edit_title")->text(), "Alpha Bank 2");
  EXPECT_EQ(u.field("item_edit_username")->text(), "");
}

// While the unlock page waits for the password, the home page is made
// ahead, hidden, in the window's theme; the unlock shows that page rather
// than making one, and the next lock leaves it for a new one.
TEST(RootViewLock, TheHomeMadeWhileTheUnlockPageWaitedIsTheOneShown) {
  Unlocked u;
  // Finds a page that waits: hidden, a direct child of the view, and still under its own name. The
  // shown home goes by "page_home" and does not match.
  const auto made_ahead = [&u]() -> QWidget* {
    for (auto* page : u.view->findChildren<QWidget*>("vault_home_page", Qt::FindDirectChildrenOnly))
      if (!page->isVisible()) return page;
    return nullptr;
  };
  EXPECT_EQ(made_ahead(), nullptr) << "none beside a shown home";
  u.lock();
  ASSERT_EQ(u.view->page_name(), "unlock");
  // The page is not made within the lock itself, so the test polls, handling events, for up to 10
  // seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return made_ahead() != nullptr; }, 10000)) << "made while the unlock page waits";
  // A QPointer turns null if the page is deleted, so the check after the unlock can tell a
  // discarded page from a kept one without touching a dead object.
  QPointer<QWidget> ahead = made_ahead();
  u.unlock();
  ASSERT_FALSE(ahead.isNull());
  EXPECT_EQ(u.home(), ahead.data()) << "the page made ahead is the home shown";
  EXPECT_TRUE(ahead->isVisible());
  EXPECT_NE(u.shown("item_list"), nullptr);
  u.lock();
  // The old home may still be waiting for its deletion, so a hidden page alone proves nothing: it
  // must be another one. If the old one is already deleted, the QPointer gives null and any page
  // found is new, even at the same address.
  ASSERT_TRUE(QTest::qWaitFor([&] { return made_ahead() != nullptr && made_ahead() != ahead.data(); }, 10000))
      << "a new one for the next unlock";
}

}  // namespace root_view_lock_test
}  // namespace apps::orbalen
