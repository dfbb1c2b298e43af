// Every text field a person can reach takes typing and paste: each page the
// route table names is built through the factories the main window uses,
// with the shell around it, and each dialog the pages and menus open is
// shown over fake services; every line and text editor found in them gets
// keys and a paste from the clipboard. A field may refuse both only when
// the table below names it with its reason: one made read-only by accident
// (or listed but writable) fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/settings/import_export_page.hpp"
#include "vault_ui/settings/lan_pairing.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/settings_routes.hpp"
#include "vault_ui/settings/shared_vault_dialogs.hpp"
#include "vault_ui/settings/sync_dialogs.hpp"
#include "vault_ui/shell/main_shell.hpp"
#include "vault_ui/shell/vault_switcher.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/tests/recording_toasts.hpp"
#include "vault_ui/tests/shared_vault_fakes.hpp"
#include "vault_ui/vault/home/vault_routes.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/project_editor.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"
#include "vault_ui/vault/quick_access_locked_view.hpp"
#include "vault_ui/vault/share/share_dialogs.hpp"
#include "vault_ui/vault/smart_paste_review_view.hpp"

namespace writable_inputs_test {

namespace core = app_core::services;
namespace models = app_core::models;
namespace ds = design_system;
namespace st = vault_ui::settings;
namespace fakes = vault_ui::auth_pages_support;
namespace state = app_core::state;

// The instant the fixture's clock starts at, in milliseconds since the epoch; the login in
// FakeVault is dated one day before it.
constexpr std::int64_t start_ms = 1'760'000'000'000;

// The fields that only show a value, each with why it refuses typing: the
// surface (a route's path or a dialog's name) and the field's name.
struct ReadOnlyOnPurpose {
  std::string_view surface;  // "*": on any surface
  std::string_view field;
  std::string_view why;
};

// Built once and kept for the whole run, so the pointers that listed() hands out into it stay
// valid. To add a field that only shows a value, add it here with its reason; the surface has to
// match the route's path or the dialog's name exactly.
const std::vector<ReadOnlyOnPurpose>& read_only_on_purpose() {
  static const std::vector<ReadOnlyOnPurpose> table{
      {"share item", "share_envelope", "the created link, shown to be copied or saved"},
      {"share item", "share_key", "the created link's key, shown to be copied"},
      {"/settings/mcp", "mcp_snippet", "a setup snippet to copy into an assistant's settings"},
      {"/ (narrow)", "home_search_bar", "a press on the narrow home's search bar opens the search tab"},
      {"*", "ai_rules_box", "the rules text an assistant is given, shown to be copied"},
  };
  return table;
}

// Answers the first entry that fits, where "*" fits on every surface. Null means that the field
// has to take typing and paste.
const ReadOnlyOnPurpose* listed(std::string_view surface, std::string_view field) {
  for (const auto& entry : read_only_on_purpose())
    if ((entry.surface == "*" || entry.surface == surface) && entry.field == field) return &entry;
  return nullptr;
}

// Handling one event may post another, hence the six rounds. Deferred deletions are sent by hand,
// because processEvents() outside a running event loop does not deliver them and replaced widgets
// would still be found.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The editor must be a QLineEdit or a QPlainTextEdit, as editors_shown() gives: what is not the
// first is taken for the second without a check. The next two helpers rely on the same rule.
QString text_of(const QWidget* editor) {
  if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
  return qobject_cast<const QPlainTextEdit*>(editor)->toPlainText();
}

bool is_read_only(const QWidget* editor) {
  if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->isReadOnly();
  return qobject_cast<const QPlainTextEdit*>(editor)->isReadOnly();
}

QString placeholder_of(const QWidget* editor) {
  if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->placeholderText();
  return qobject_cast<const QPlainTextEdit*>(editor)->placeholderText();
}

// The field's name: its own, its input's or its search bar's, else its
// placeholder, else the nearest named holder's.
std::string field_name(const QWidget* editor) {
  const QObject* input = editor->parent();
  // An editor may sit directly in a ZelviInput, and that input directly in a ZelviSearchBar. The
  // names are tried from the inside out, so a name on the editor itself wins over those of its
  // wrappers.
  const bool in_input = qobject_cast<const ds::ZelviInput*>(input) != nullptr;
  const bool in_bar = in_input && dynamic_cast<const ds::ZelviSearchBar*>(input->parent()) != nullptr;
  const QObject* own[] = {editor, in_input ? input : nullptr, in_bar ? input->parent() : nullptr};
  for (const QObject* at : own)
    if (at != nullptr && !at->objectName().isEmpty()) return at->objectName().toStdString();
  // The quotes tell a placeholder from an object name in the printed list, and a table entry for
  // such a field would need them too.
  if (!placeholder_of(editor).isEmpty()) return "\"" + placeholder_of(editor).toStdString() + "\"";
  // Climbs to the nearest holder with a name and adds the editor's class, as in "some_form
  // QLineEdit". Names that begin with qt_ are skipped, since Qt gives those to its own inner
  // widgets.
  for (const QObject* at = editor; at != nullptr; at = at->parent())
    if (!at->objectName().isEmpty() && !at->objectName().startsWith(QLatin1String("qt_")))
      return at->objectName().toStdString() + " " + editor->metaObject()->className();
  return editor->metaObject()->className();
}

// Every line and text editor under the open windows (the dialog frames
// sit inside the window; a QDialog is a window of its own).
std::vector<QPointer<QWidget>> editors_shown() {
  // QPointer turns null when its widget is deleted. Typing into one field may rebuild the form and
  // delete others that are still on this list.
  std::vector<QPointer<QWidget>> found;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // A dialog window with a parent is found under that parent.
    if (!top->isVisible() || top->parentWidget() != nullptr) continue;
    // findChildren searches the whole tree and does not look at visibility, so an editor that is
    // hidden inside a visible window is checked as well.
    for (auto* line : top->findChildren<QLineEdit*>()) found.push_back(line);
    for (auto* plain : top->findChildren<QPlainTextEdit*>()) found.push_back(plain);
  }
  return found;
}

// Types and pastes into the editor: it takes both, unless the table names
// it, when it must refuse both.
void check_editor(const std::string& surface, const std::string& name, const QPointer<QWidget>& editor) {
  SCOPED_TRACE(surface + ": " + name);
  if (listed(surface, name) != nullptr) {
    // A listed field still gets the keys and the paste. It has to be read-only and keep its text,
    // so an entry left in the table after its field became writable fails here.
    const QString shown = text_of(editor);
    QTest::keyClicks(editor, "Az9");
    QApplication::clipboard()->setText(QStringLiteral("Qx8"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(is_read_only(editor)) << "listed as read-only on purpose, but it takes typing";
    EXPECT_EQ(text_of(editor), shown) << "listed as read-only on purpose, but its text changed";
    return;
  }
  EXPECT_FALSE(is_read_only(editor)) << "read-only, and the table does not say why";
  EXPECT_TRUE(editor->isEnabled()) << "disabled at rest";
  const QString before = text_of(editor);
  QTest::keyClicks(editor, "Az9");
  if (editor.isNull()) return;  // the edit built the form again: it arrived
  const QString typed = text_of(editor);
  // Compares for a change and not for the exact text, so a field that formats or filters its input
  // passes as long as something arrives.
  EXPECT_NE(typed, before) << "typing did not arrive";
  // Different characters from those typed, put on the clipboard just before the paste, so nothing
  // copied earlier can stand in for them.
  QApplication::clipboard()->setText(QStringLiteral("Qx8"));
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  if (editor.isNull()) return;
  EXPECT_NE(text_of(editor), typed) << "a paste did not arrive";
}

// Checks every editor of the surface. An edit may build a form again, its
// fields new: a field of a name not checked yet is checked in the next
// round. Each field found goes on `found` as "surface | field | verdict".
// Answers how many fields it found.
std::size_t sweep(const std::string& surface, std::vector<std::string>& found) {
  std::set<std::string> checked;
  // Four rounds at most, so a form that shows new names after each edit cannot keep the sweep
  // going for ever. It usually ends sooner, when a round finds no new name.
  for (int round = 0; round < 4; ++round) {
    settle();
    // Kept apart from `checked` until the round is over. Two fields that share a name in one round
    // are therefore both checked, while a rebuilt field of a known name is skipped in the next.
    std::set<std::string> this_round;
    for (const QPointer<QWidget>& editor : editors_shown()) {
      // An edit made earlier in this round may have deleted this editor.
      if (editor.isNull()) continue;
      const std::string name = field_name(editor);
      if (checked.contains(name)) continue;
      this_round.insert(name);
      const ReadOnlyOnPurpose* reason = listed(surface, name);
      // Written before the check runs, so a field that fails is on the list too. The verdict is
      // what the table expects of the field, not what the check found.
      found.push_back(surface + " | " + name + " | " +
                      (reason ? "read-only: " + std::string(reason->why) : std::string("takes typing and paste")));
      check_editor(surface, name, editor);
      settle();
    }
    if (this_round.empty()) break;
    checked.insert(this_round.begin(), this_round.end());
  }
  if (checked.empty()) found.push_back(surface + " | (no text field) |");
  // Counts distinct names: two fields that share one name count once. Zero means that the surface
  // showed no text field.
  return checked.size();
}

// A vault with one login, "alpha". Its id is what the item routes and the share dialog ask for, so
// those surfaces open on an item that exists.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {
    std::vector<models::VaultItemPtr> items;
    models::VaultItem login;
    login.id = "alpha";
    login.title = "Alpha Bank";
    login.kind = models::ItemKind::Login;
    login.username = "ann@example.org";
    login.urls = {"https://alpha.example.org"};
    login.tags = {"Finance"};
    login.created_at = start_ms - 86'400'000;
    login.updated_at = start_ms - 86'400'000;
    items.push_back(models::share(std::move(login)));
    publish(models::make_item_list(std::move(items)));
  }
  // Answers at once with no match, so a search typed during the sweep does not wait for anything.
  core::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    return core::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
};

// The services every surface reads, faked; the window the surfaces show in.
struct Fixture {
  // A fixture is built for one surface and then thrown away, so the text typed into one page
  // cannot show up in the next. `unlocked` is false for surfaces that appear before the vault is
  // open.
  explicit Fixture(bool unlocked = true) {
    ds::testing::ensure_widget_application();
    // The preferences live in a temporary folder. Both tours are marked as seen before any page is
    // built, so that no tour should lie over the fields.
    preferences = std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder.path() / "p.json"));
    (void)preferences->set_tour_home_seen(true);
    (void)preferences->set_tour_ai_seen(true);
    using state::override_value;
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        override_value(core::auth_service_provider, std::shared_ptr<core::AuthService>(auth)),
        override_value(core::biometric_service_provider, std::shared_ptr<core::BiometricService>(biometric)),
        override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info)),
        override_value(core::preferences_service_provider, preferences),
        override_value(core::clipboard_security_service_provider, clipboard),
        override_value(core::favicon_service_provider,
                       std::shared_ptr<core::FaviconService>(std::make_shared<app_core::testing::UnknownSiteIcons>())),
        override_value(core::password_generator_service_provider,
                       std::shared_ptr<core::PasswordGeneratorService>(generator)),
        override_value(vault_ui::router::navigator_provider, std::shared_ptr<vault_ui::router::Navigator>(navigator)),
        override_value(core::sync_service_provider, std::shared_ptr<core::SyncService>(sync)),
        override_value(vault_ui::utils::save_dialog_provider, std::shared_ptr<vault_ui::utils::SaveDialog>(saves)),
        override_value(core::vault_service_provider, std::static_pointer_cast<core::VaultService>(vault)),
        override_value(core::shared_vault_service_provider, std::shared_ptr<core::SharedVaultService>(shared)),
        override_value(core::shared_vault_bridge_calls_provider, std::shared_ptr<core::SharedVaultBridgeCalls>(shared)),
        override_value(core::import_service_provider, imports),
        override_value(core::has_vault_provider, true),
        override_value(core::has_account_provider, true),
    });
    core::bind_item_list(*scope);
    scope->set(core::locale_provider, core::AppLocale::En);
    scope->set(core::is_unlocked_provider, unlocked);
    // Created here and not as a plain member, since a QWidget needs the application object made at
    // the top of this constructor.
    window = std::make_unique<QWidget>();
    window->resize(1100, 800);
    ds::install_theme(*window, ds::ZelviTheme::light());
    window->show();
    settle();
  }
  ~Fixture() {
    // The window goes first, and its pending deletions are handled while the scope, the timers and
    // the services that its widgets point to still exist.
    window.reset();
    settle();
  }

  st::DialogContext dialog_context() { return {window.get(), scope.get(), texts, &toasts, ds::Scale()}; }
  vault_ui::auth::AuthPageContext auth_context() {
    return {.scope = scope.get(), .timers = &timers, .table = texts, .toasts = nullptr, .hub = nullptr};
  }
  // Puts the page in the window, as the main window does.
  void show(QWidget* page) {
    // A failed ASSERT returns from this helper and not from the test, so the sweep still runs
    // afterwards, on a window without the page.
    ASSERT_NE(page, nullptr);
    auto* column = window->layout() != nullptr ? window->layout() : new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    page->show();
    settle();
    // Runs the virtual timers due within one second, so what a page delays at its start is over
    // before the sweep looks for fields. The settle after it delivers what those timers posted.
    timers.advance(std::chrono::seconds(1));
    settle();
  }
  // Clicks the middle of the named widget of the window.
  void click(const char* name) {
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr) << name;
    // A real mouse event at the widget's centre, for widgets that are not ZelviButtons. The press
    // helpers below call on_pressed instead, so their button need not be visible or scrolled into
    // view.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
  }
  // Presses the window's button of that label, as a click would.
  void press_labelled(std::string_view label) {
    for (auto* button : window->findChildren<ds::ZelviButton*>())
      if (button->options().label == QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))) {
        button->options().on_pressed();
        settle();
        // Stops at the first match. The press may have rebuilt the page, so the remaining pointers
        // in this list can no longer be relied on.
        return;
      }
    ADD_FAILURE() << "no button " << label;
  }
  // Presses the named button of the window, as a click would.
  void press(const char* name) {
    auto* button = window->findChild<ds::ZelviButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->options().on_pressed();
    settle();
  }

  base::testing::TempDir folder{"orbalen-writable-inputs"};
  // Has to come before the timers, which refer to it; the clipboard service below refers to the
  // timers in turn, so these three keep their order.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<core::ClipboardSecurityService> clipboard = std::make_shared<core::ClipboardSecurityService>(
      std::make_unique<project_fakes::BoardClipboard>(std::make_shared<std::optional<std::string>>()), timers);
  std::shared_ptr<fakes::FakeAuth> auth = std::make_shared<fakes::FakeAuth>();
  std::shared_ptr<fakes::FakeBiometric> biometric = std::make_shared<fakes::FakeBiometric>();
  std::shared_ptr<fakes::FakeVaultInfo> info = std::make_shared<fakes::FakeVaultInfo>();
  std::shared_ptr<fakes::FakeGenerator> generator = std::make_shared<fakes::FakeGenerator>();
  std::shared_ptr<fakes::FakeNavigator> navigator = std::make_shared<fakes::FakeNavigator>();
  std::shared_ptr<fakes::FakeSync> sync = std::make_shared<fakes::FakeSync>();
  std::shared_ptr<fakes::FakeSaveDialog> saves = std::make_shared<fakes::FakeSaveDialog>();
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  std::shared_ptr<shared_vault_fakes::FakeShared> shared = std::make_shared<shared_vault_fakes::FakeShared>();
  std::shared_ptr<core::ImportService> imports = std::make_shared<core::UnconfiguredImportService>();
  std::shared_ptr<core::PreferencesService> preferences;
  std::unique_ptr<state::Scope> scope;
  std::unique_ptr<QWidget> window;
  vault_ui::testing::RecordingToasts toasts;
  const app_core::l10n::AppLocalizations* texts = &app_core::l10n::AppLocalizations::en();
};

// A route's page, built by the factory the main window asks for it.
QWidget* route_page(Fixture& f, const vault_ui::router::RouteSpec& route,
                    const std::map<std::string, std::string>& parameters) {
  // Three factories are tried in a fixed order. The auth paths have their own; any other name goes
  // to the settings factory, which gives null for a name that is not its own, and then to the
  // vault's. If that gives null too, the test reports the route.
  if (vault_ui::router::is_auth_path(route.pattern)) {
    return vault_ui::auth::make_auth_page(route.name, f.auth_context(), f.window.get()).widget;
  }
  st::SettingsRouteContext settings;
  settings.scope = f.scope.get();
  settings.timers = &f.timers;
  settings.toasts = &f.toasts;
  settings.root = QPointer<QWidget>(f.window.get());
  settings.parameters = parameters;
  // The feedback form itself, not the page that says it cannot be sent.
  settings.feedback_parts = [texts = f.texts](QWidget&) {
    st::FeedbackFormParts parts;
    parts.texts = texts;
    return std::optional<st::FeedbackFormParts>(std::move(parts));
  };
  if (QWidget* page = st::make_settings_route_page(route.name, settings)) return page;
  return vault_ui::vault::home::make_vault_route_page(route.name, parameters,
                                                      {.scope = f.scope.get(), .timers = &f.timers});
}

// One shown route: the pattern with its segments filled in.
struct RouteCase {
  vault_ui::router::RouteSpec route;
  std::string path;
  std::map<std::string, std::string> parameters;
  bool narrow = false;  // in a phone-wide window, the narrow layout
};

std::vector<RouteCase> route_cases() {
  std::vector<RouteCase> cases;
  for (const auto& route : vault_ui::router::app_route_table()) {
    // A route with a kind gives one case per item kind, because the fields of the form depend on
    // it.
    if (route.pattern.find(":kind") != std::string::npos) {
      for (std::size_t k = 0; k < models::item_kind_count; ++k) {
        const auto kind = vault_ui::router::item_kind_route_name(static_cast<models::ItemKind>(k));
        cases.push_back({route, "/item/new/" + kind, {{"kind", kind}}});
      }
    } else if (route.pattern.find(":id") != std::string::npos) {
      // "alpha" is the login in FakeVault; the other routes with an id get the shared vault "sv1",
      // the same id the dialogs below use.
      const std::string id = route.pattern.starts_with("/item") ? "alpha" : "sv1";
      std::string path = route.pattern;
      // Replaces the three characters of ":id", so a pattern such as /item/:id would become
      // /item/alpha.
      path.replace(path.find(":id"), 3, id);
      cases.push_back({route, path, {{"id", id}}});
    } else {
      cases.push_back({route, route.pattern, {}});
      // The home page is also shown in a narrow window. Its path, "/ (narrow)", is the surface the
      // table lists, so the search bar may refuse typing there but not in the wide layout.
      if (route.pattern == "/") cases.push_back({route, "/ (narrow)", {}, true});
    }
  }
  return cases;
}

// The list of what a sweep found, for the record of the run.
void print_found(const std::vector<std::string>& found) {
  std::cout << "Fields found (surface | field | verdict):\n";
  for (const auto& line : found) std::cout << "  " << line << "\n";
}

TEST(WritableInputs, EveryRoutesPageInItsShell) {
  std::vector<std::string> found;
  for (const RouteCase& shown : route_cases()) {
    SCOPED_TRACE(shown.path);
    const bool auth = vault_ui::router::is_auth_path(shown.route.pattern);
    Fixture f(!auth);
    // Narrowed before the page is built, so the page meets the phone width from the start.
    if (shown.narrow) f.window->resize(400, 760);
    QWidget* page = route_page(f, shown.route, shown.parameters);
    if (page == nullptr) {
      ADD_FAILURE() << "no factory builds the route's page";
      continue;
    }
    // The page is handed to the shell, and the shell is then shown in its place, so the shell's
    // own fields are swept together with the page's.
    if (shown.route.in_shell) {
      page = new vault_ui::shell::MainShell({*f.scope, f.timers, &f.toasts, ds::Scale()}, page, shown.path);
    }
    f.show(page);
    // The count is not checked here, since a route may well have no text field; sweep() notes that
    // on the list.
    sweep(shown.path, found);
  }
  // Guards against a sweep that passes because it found next to nothing. The list also holds a
  // line for each surface without a field.
  EXPECT_GT(found.size(), 30u);
  print_found(found);
}

// A dialog: how a page or a menu opens it.
struct DialogCase {
  // Doubles as the surface name in the table: "share item" here has to match the two entries for
  // the link and its key.
  std::string name;
  std::function<void(Fixture&)> open;
  bool unlocked = true;
};

void open_recovery_reset(Fixture& f) {
  // The reset dialog is opened over the unlock page, so the sweep covers that page's fields along
  // with the dialog's.
  f.show(vault_ui::auth::make_auth_page("unlock", f.auth_context(), f.window.get()).widget);
  new vault_ui::auth::RecoveryResetDialog(*f.window, f.auth_context());
}

st::ImportExportPage* import_export_page(Fixture& f) {
  auto* page = new st::ImportExportPage({f.scope.get(), &f.toasts, ds::Scale(), {}}, f.window.get());
  f.show(page);
  return page;
}

// The sweep types and pastes but does not submit, so a task that has already failed is enough for
// the flow to be built.
st::AdoptFlowParts adopt_parts() {
  st::AdoptFlowParts parts;
  parts.submit = [](const base::SecretString&) {
    return core::Task<core::AdoptVaultResult>::failed(core::ServiceError{"unused"});
  };
  parts.set_adopting = [](bool) {};
  parts.biometric_name = "Fingerprint";
  return parts;
}

vault_ui::vault::share::ShareDialogContext share_context(Fixture& f) {
  return {f.window.get(),
          vault_ui::utils::ActionView{QPointer<QObject>(f.window.get()), f.texts, &f.toasts, f.scope.get()},
          ds::Scale()};
}

void open_quick_access(Fixture& f) {
  f.show(new vault_ui::vault::quick_access::QuickAccessDialog(*f.scope, f.timers, *f.texts, {}, ds::Scale()));
}

// Each entry opens its dialog the way a page or menu does and drops the returned result, since the
// test looks at the fields and not at the answer. An entry that has to click its way to a field
// asserts each step, and a failed step ends that opener alone.
std::vector<DialogCase> dialog_cases() {
  using Purpose = vault_ui::shell::VaultNameDialog::Purpose;
  return {
      {"reset with recovery key", open_recovery_reset, false},
      {"change master password", [](Fixture& f) { (void)st::show_change_master_password(f.dialog_context()); }},
      {"create vault",
       [](Fixture& f) {
         (void)vault_ui::shell::show_vault_name_dialog(*f.window, Purpose::create, "", *f.texts, ds::Scale());
       }},
      {"rename vault",
       [](Fixture& f) {
         (void)vault_ui::shell::show_vault_name_dialog(*f.window, Purpose::rename, "Work", *f.texts, ds::Scale());
       }},
      {"backup password", [](Fixture& f) { (void)import_export_page(f)->ask_import_password(); }},
      {"export password", [](Fixture& f) { (void)import_export_page(f)->ask_export_password(); }},
      {"keepass unlock", [](Fixture& f) { (void)import_export_page(f)->ask_keepass_unlock(); }},
      {"adopt vault", [](Fixture& f) { (void)st::show_adopt_vault_flow(f.dialog_context(), false, adopt_parts()); }},
      {"rejoin vault", [](Fixture& f) { (void)st::show_adopt_vault_flow(f.dialog_context(), true, adopt_parts()); }},
      {"nearby devices", [](Fixture& f) { (void)st::show_nearby_devices(f.dialog_context(), f.sync); }},
      {"remove member",
       [](Fixture& f) {
         (void)st::show_remove_member_dialog(f.dialog_context(), "sv1",
                                             {"carol@example.com", "member", "3F2A 91C0 77DE 4B10"});
       }},
      {"add member", [](Fixture& f) { (void)st::show_add_shared_member_dialog(f.dialog_context(), "sv1"); }},
      {"enable sharing", [](Fixture& f) { (void)st::show_enable_sharing_dialog(f.dialog_context()); }},
      {"rotate identity", [](Fixture& f) { (void)st::show_rotate_self_identity_dialog(f.dialog_context()); }},
      {"create shared vault", [](Fixture& f) { (void)st::show_create_shared_vault_dialog(f.dialog_context()); }},
      {"connect storage", [](Fixture& f) { (void)st::show_connect_shared_storage_dialog(f.dialog_context()); }},
      {"accept invite",
       [](Fixture& f) {
         (void)st::show_accept_invite_dialog(
             f.dialog_context(), {"sv1", "Family", "anna@example.com", "3F2A 91C0 77DE 4B10", std::nullopt, false});
       }},
      {"share item",
       [](Fixture& f) { (void)vault_ui::vault::share::ShareItemDialog::show(share_context(f), "alpha", "Alpha"); }},
      {"open shared item", [](Fixture& f) { (void)vault_ui::vault::share::ShareOpenDialog::show(share_context(f)); }},
      {"smart paste review",
       [](Fixture& f) {
         // Two drafts, so the review has two cards. Their fields stay out of reach until the cards
         // are opened below.
         core::SmartPastePrefill one{.title = "Mail", .username = "ann", .password = base::SecretString("pw1")};
         core::SmartPastePrefill two{.title = "Shop", .username = "bob", .password = base::SecretString("pw2")};
         (void)vault_ui::vault::review_and_save_smart_paste_groups(f.dialog_context(), {one, two});
         settle();
         // Each card shows its fields once its header is clicked open.
         for (int card = 0; card < 2; ++card) {
           // Looked up again for each card, because opening the first may have rebuilt the list
           // and left the old pointers dangling.
           const auto headers = f.window->findChildren<QWidget*>(QStringLiteral("draft_header"));
           ASSERT_EQ(headers.size(), 2);
           QWidget* header = headers.at(card);
           QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 12, header->height() / 2));
           settle();
         }
       }},
      {"new login's custom field and tag",
       [](Fixture& f) {
         f.show(vault_ui::vault::home::make_vault_route_page("item-new", {{"kind", "login"}},
                                                             {.scope = f.scope.get(), .timers = &f.timers}));
         // The custom field and the tag are both opened on the same form, so one sweep covers the
         // two.
         f.press("item_edit_add_field");
         f.press("add_tag_button");
       }},
      {"new login's reminder",
       [](Fixture& f) {
         f.show(vault_ui::vault::home::make_vault_route_page("item-new", {{"kind", "login"}},
                                                             {.scope = f.scope.get(), .timers = &f.timers}));
         auto* kind = f.window->findChild<ds::ZelviSegmented*>(QStringLiteral("reminder_kind"));
         ASSERT_NE(kind, nullptr);
         QTest::mouseClick(kind, Qt::LeftButton, {}, kind->segment_rect(1).center().toPoint());  // "expiry"
         settle();
       }},
      {"new login's password generator",
       [](Fixture& f) {
         f.show(vault_ui::vault::home::make_vault_route_page("item-new", {{"kind", "login"}},
                                                             {.scope = f.scope.get(), .timers = &f.timers}));
         f.click("item_edit_generator");
       }},
      {"project variable's description",
       [](Fixture& f) {
         f.show(vault_ui::vault::home::make_vault_route_page("item-new", {{"kind", "project"}},
                                                             {.scope = f.scope.get(), .timers = &f.timers}));
         // A new project needs a variable before there is a description to edit; the check that
         // variables() is not empty depends on this press.
         f.press("project_add_variable");
         vault_ui::vault::ItemEditPage* page = nullptr;
         vault_ui::vault::ProjectEditor* editor = nullptr;
         // One pass over the window's widgets finds both the page, which owns the list of
         // variables, and the editor, which opens the description of one.
         for (auto* widget : f.window->findChildren<QWidget*>()) {
           if (auto* is_page = dynamic_cast<vault_ui::vault::ItemEditPage*>(widget)) page = is_page;
           if (auto* is_editor = dynamic_cast<vault_ui::vault::ProjectEditor*>(widget)) editor = is_editor;
         }
         ASSERT_NE(page, nullptr);
         ASSERT_NE(editor, nullptr);
         ASSERT_NE(page->project_controller(), nullptr);
         ASSERT_FALSE(page->project_controller()->variables().empty());
         editor->edit_description(*page->project_controller()->variables().front());
       }},
      {"quick access", open_quick_access},
      {"quick access locked",
       [](Fixture& f) { f.show(new vault_ui::vault::quick_access::QaLockedView(*f.scope, f.timers, *f.texts, {})); },
       false},
      {"sync over WebDAV",
       [](Fixture& f) {
         // The route is spelled out here and goes through the same route_page() as the routes
         // test. WebDAV has to be chosen before the advanced button is pressed, as that button
         // belongs to its form.
         f.show(route_page(f, {"sync", "/settings/sync", vault_ui::router::RoutePage::Plain, true}, {}));
         f.click("method_webdav");
         f.press_labelled(f.texts->join_webdav_advanced());  // the certificate's fingerprint
       }},
  };
}

TEST(WritableInputs, EveryDialogThePagesAndMenusOpen) {
  std::vector<std::string> found;
  for (const DialogCase& dialog : dialog_cases()) {
    SCOPED_TRACE(dialog.name);
    Fixture f(dialog.unlocked);
    dialog.open(f);
    f.timers.advance(std::chrono::seconds(1));
    // Unlike a route, a dialog without a field is a failure: each one listed was chosen for its
    // fields, so zero means that its opener no longer works.
    EXPECT_GT(sweep(dialog.name, found), 0u) << "the dialog did not open, or holds no field";
  }
  EXPECT_GT(found.size(), 30u);
  print_found(found);
}

}  // namespace writable_inputs_test
