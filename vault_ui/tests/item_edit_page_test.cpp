// The item editor page and form offscreen, over stand-in services: what
// each kind shows, the errors, the strength debounce on virtual time, the
// keys, leaving, saving once, the fetch after the first frame, and the
// screenshots of every kind.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "base/time.hpp"
#include "design_system/animation.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/generator/password_generator_panel.hpp"
#include "vault_ui/router/leave_guard.hpp"
#include "vault_ui/vault/custom_fields_editor.hpp"
#include "vault_ui/vault/editor_focus_requests.hpp"
#include "vault_ui/vault/home/pending_prefills.hpp"
#include "vault_ui/vault/item_edit_form.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/password_generator_popover.hpp"
#include "vault_ui/vault/project_editor.hpp"
#include "vault_ui/vault/tag_editor.hpp"

namespace item_edit_page_test {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using models::VaultItem;
using vault_ui::vault::ItemEditPage;
using vault_ui::vault::ItemEditPageParts;
using vault_ui::vault::ItemEditTarget;
namespace home = vault_ui::vault::home;

// Records the calls the editor makes and answers them at once, unless a hold flag leaves the
// answer to the test. The in-memory base class supplies the rest of the service.
class EditorVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit EditorVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // The id is recorded before the hold is looked at, so a test can see that the page asked while
  // the answer is still pending. An unknown id gives a null item, not an error.
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string& id) override {
    fetches.push_back(id);
    if (hold_fetch) return fetch_promise.future();
    const auto found = std::ranges::find_if(details, [&](const auto& item) { return item->id == id; });
    return svc::Task<models::VaultItemPtr>::ready(found == details.end() ? nullptr : *found);
  }
  // Recorded first as well: a held save already shows in created, which lets a test count the
  // writes before it completes the promise.
  svc::Task<std::string> create_and_wait(models::VaultItemPtr item) override {
    created.push_back(item);
    if (hold_create) return create_promise.future();
    return svc::Task<std::string>::ready(std::string("new-id"));
  }
  // The edited item and its base go in at the same index, so bases[0] is what updated[0] was to be
  // merged against.
  svc::Task<svc::EditSaveResult> update_and_wait(const VaultItem& edited, const VaultItem& base) override {
    updated.push_back(edited);
    bases.push_back(base);
    return svc::Task<svc::EditSaveResult>::ready(svc::EditSaveResult::Saved);
  }
  void set_reminder(const std::string& id, const std::optional<models::ItemReminder>&) override {
    reminders.push_back(id);
  }
  void delete_item(const std::string& id) override { deleted.push_back(id); }

  std::vector<models::VaultItemPtr> details;
  // The page fetches as soon as it is first shown, so this must be set before the page exists; the
  // Editor constructor does that from fetch_now.
  bool hold_fetch = false;
  // Completed by the test when hold_fetch is set. Until then the page has the list entry alone, or
  // a placeholder.
  app_core::async::Promise<models::VaultItemPtr, svc::ServiceError> fetch_promise;
  bool hold_create = false;
  // Lets a test keep a save running, send a second save request, and then finish the first.
  app_core::async::Promise<std::string, svc::ServiceError> create_promise;
  std::vector<std::string> fetches;
  std::vector<models::VaultItemPtr> created;
  std::vector<VaultItem> updated;
  std::vector<VaultItem> bases;
  std::vector<std::string> reminders;
  std::vector<std::string> deleted;
};

// Gives the same code for any key, so nothing here depends on real key parsing or on the time.
class AnyTotp final : public svc::TotpService {
 public:
  svc::Task<svc::TotpResult> generate(const base::SecretString&) override {
    return svc::Task<svc::TotpResult>::ready(svc::TotpResult{base::SecretString("123456"), 30, 30});
  }
};

class LengthScore final : public svc::PasswordGeneratorService {
 public:
  // Numbered answers that tell a password from a passphrase.
  svc::Task<svc::GeneratedPassword> generate(const svc::PasswordGenOptions&) override {
    // The number rises before it is used, so the first answer is "word-1".
    return svc::Task<svc::GeneratedPassword>::ready(
        svc::GeneratedPassword{base::SecretString("word-" + std::to_string(++made)), 3});
  }
  svc::Task<svc::GeneratedPassword> generate_passphrase(const svc::PassphraseGenOptions&) override {
    return svc::Task<svc::GeneratedPassword>::ready(
        svc::GeneratedPassword{base::SecretString("phrase-" + std::to_string(++made)), 3});
  }
  // Shared by both kinds of answer. "phrase-2" right after "word-1" therefore proves that exactly
  // one new value was made in between.
  int made = 0;
  svc::Task<int> evaluate_score(const base::SecretString& password) override {
    asked.emplace_back(password.view());
    return svc::Task<int>::ready(static_cast<int>(password.view().size()));
  }
  // The texts whose score was asked for, in order; an empty list means the pause after typing has
  // not run out yet.
  std::vector<std::string> asked;
};

// Icons fetched only when a test answers.
class HeldIcons final : public svc::FaviconService {
 public:
  svc::IconTask fetch(std::string_view key) override {
    fetched.emplace_back(key);
    return answer.future();
  }
  // Nothing is at hand in advance, so a picture can reach the page only through fetch and its held
  // answer.
  std::optional<svc::Bytes> peek(std::string_view) const override { return std::nullopt; }
  std::vector<std::string> fetched;
  app_core::async::Promise<std::optional<svc::Bytes>, svc::ServiceError> answer;
};

// Collects messages as text in the order shown. Errors get a prefix so that a test can tell them
// from ordinary messages.
class TextToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  // The button's callback is dropped, so an action offered in a message does not run here.
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  void show_info(const std::string& message, std::chrono::milliseconds) override { shown.push_back(message); }
  std::vector<std::string> shown;
};

// The condition is never true, so this handles events for the full 15 real milliseconds. Virtual
// time stands still meanwhile: results and redraws get through, but delays such as the strength
// pause do not move on.
void settle() {
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(15));
}

// The application comes before the window member.
struct WidgetsFirst {
  // Base classes are built before members, and Qt needs the application to exist before the first
  // widget. A call in the Editor constructor's body alone would come too late for its window
  // member.
  WidgetsFirst() { ds::testing::ensure_widget_application(); }
};

struct Editor : WidgetsFirst {
  // fetch_now set to false holds the detail fetch. prepare can fill the scope before the page
  // reads it, and wire can replace parts just before the page takes them.
  explicit Editor(ItemEditTarget target, std::vector<VaultItem> stored = {},
                  const AppLocalizations& table = AppLocalizations::en(),
                  ds::Brightness brightness = ds::Brightness::light, bool fetch_now = true,
                  const std::function<void(app_core::state::Scope&)>& prepare = {},
                  const std::function<void(ItemEditPageParts&)>& wire = {}) {
    ds::testing::ensure_widget_application();
    vault = std::make_shared<EditorVault>(clock);
    auto list = std::make_shared<std::vector<models::VaultItemPtr>>();
    // Each item goes to two places: whole into the details that a fetch returns, and stripped into
    // the list. A password, custom field or kind field that shows up in the form can therefore
    // only have come through the fetch. User name, addresses and tags stay in the list entry.
    for (auto& item : stored) {
      auto full = models::share(item);
      vault->details.push_back(full);
      VaultItem listed = item;  // the list carries no secrets
      listed.password.reset();
      listed.custom_fields.clear();
      listed.extra.clear();
      list->push_back(models::share(std::move(listed)));
    }
    // Set before the page is built, because showing the window below already starts the fetch.
    vault->hold_fetch = !fetch_now;
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::totp_service_provider, std::shared_ptr<svc::TotpService>(totp)),
        app_core::state::override_value(svc::password_generator_service_provider,
                                        std::shared_ptr<svc::PasswordGeneratorService>(generator)),
        app_core::state::override_value(svc::favicon_service_provider, std::shared_ptr<svc::FaviconService>(icons)),
    });
    // With nothing stored this list is empty, so an editor for an existing id finds no entry and
    // opens as a placeholder.
    scope->set(svc::vault_items_provider, models::ItemList(list));
    // Runs while no page exists yet, so values such as a pending prefill are in place when the
    // page is built.
    if (prepare) prepare(*scope);
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(760, 900);
    ItemEditPageParts parts;
    parts.scope = scope.get();
    parts.timers = &timers;
    parts.toasts = &toasts;
    parts.table = &table;
    // Only counts. The page stays alive after it closes, so a test can go on using it and expect a
    // second close to give 2.
    parts.pop_route = [this] { ++pops; };
    // Answers at once with the member. No value stands for cancel, false for leaving without
    // saving, and true for going ahead.
    parts.confirm = [this](QWidget&, ds::ConfirmOptions options) {
      questions.push_back(options.title.toStdString());
      return ds::ConfirmFuture::ready(answer);
    };
    // Keeps the list of kinds that was offered and answers with pick, with no menu on the screen.
    parts.pick_kind = [this](QWidget&, QWidget*, std::vector<ItemKind> kinds) {
      offered.push_back(std::move(kinds));
      return app_core::async::Future<std::optional<ItemKind>, std::monostate>::ready(pick);
    };
    // Hands back a fixed password straight away and notes what the field held at that moment. A
    // test that wants the real card replaces this through wire.
    parts.services.open_password_generator = [this](QWidget*, base::SecretString current,
                                                    std::function<void(base::SecretString)> on_use) {
      generator_opened_over.emplace_back(current.view());
      on_use(base::SecretString("Generated-1"));
    };
    parts.services.scan_totp = [](QWidget*, std::function<void(base::SecretString)> on_found) {
      on_found("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV");
    };
    parts.review_groups = [this](std::vector<svc::SmartPastePrefill> groups) {
      reviewed.push_back(groups.size());
      return svc::Task<std::optional<int>>::ready(review_saves);
    };
    // Must come before the move below, which empties parts.
    if (wire) wire(parts);
    page = new ItemEditPage(std::move(target), std::move(parts), &window);
    page->resize(window.size());
    // The page counts its first frame from here: the fetch and the clearing of prefills wait for
    // it, and the settle at the end lets them happen before the test goes on.
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, 1000);
    settle();
  }
  // Deletes the page while the other members still exist, since its callbacks use them. Left to
  // the window, it would go after several of them had been destroyed. Deleting a child also takes
  // it off its parent, so the window does not delete it again.
  ~Editor() { delete page; }

  // Skips widgets that are hidden within the page, so a null result means missing or hidden.
  // Scrolling does not matter: a cell below the visible part is still found.
  template <class W = QWidget>
  W* find(const char* name) const {
    for (auto* widget : page->findChildren<W*>(name))
      if (widget->isVisibleTo(page)) return widget;
    return nullptr;
  }
  // Gives null both when the input is not shown and when its editor is not a single-line one, so
  // tests check the result before typing.
  QLineEdit* line(const char* name) const {
    auto* input = find<ds::ZelviInput>(name);
    return input ? qobject_cast<QLineEdit*>(input->editor()) : nullptr;
  }
  // Needed before click_in_window, which clicks at a position of the window: a widget scrolled out
  // of view would not be the one hit.
  void form_scroll_to(QWidget* target) const {
    if (auto* scroll = find<QScrollArea>("item_edit_scroll")) scroll->ensureWidgetVisible(target);
    settle();
  }
  // Measured from the top of the page, with -1 for a widget that is not shown. Check for at least
  // 0 before comparing two positions, or a missing widget would pass as being higher.
  int top_of(const char* name) const {
    auto* widget = find(name);
    return widget ? widget->mapTo(page, QPoint(0, 0)).y() : -1;
  }

  // Declared first because the timers below take it when they are built, and so it outlives them.
  base::testing::TestClock clock;
  // Moves only when a test calls advance, so delays are exact and cost no real waiting.
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<EditorVault> vault;
  std::shared_ptr<AnyTotp> totp = std::make_shared<AnyTotp>();
  std::shared_ptr<LengthScore> generator = std::make_shared<LengthScore>();
  std::shared_ptr<HeldIcons> icons = std::make_shared<HeldIcons>();
  std::unique_ptr<app_core::state::Scope> scope;
  TextToasts toasts;
  QWidget window;
  // Has the window as its parent but is deleted by the destructor. A test that deletes it early
  // must set this to null.
  ItemEditPage* page = nullptr;
  int pops = 0;
  ds::ConfirmAnswer answer = false;
  std::vector<std::string> questions;
  // Empty until a test sets it, which answers the picker with no choice.
  std::optional<ItemKind> pick;
  std::vector<std::vector<ItemKind>> offered;
  // The field's text each generator opening was given.
  std::vector<std::string> generator_opened_over;
  // The number of accounts each review was given, and what it answers.
  std::vector<std::size_t> reviewed;
  // The number of accounts the review claims to have saved; no value means it was left without
  // saving.
  std::optional<int> review_saves;
};

ItemEditTarget new_of(ItemKind kind) { return {std::nullopt, kind, false}; }
// The Login here is just what the target says. Tests store other kinds under the id, and the
// editor then goes by the item itself.
ItemEditTarget existing(const std::string& id) { return {id, ItemKind::Login, false}; }

// Version 2 marks an item that has been saved before, unlike the 1 of a new one.
VaultItem stored(const std::string& id, ItemKind kind, std::string title) {
  VaultItem item;
  item.id = id;
  item.kind = kind;
  item.title = std::move(title);
  item.version = 2;
  return item;
}

// Each kind gets its own block, so one editor and its window are gone before the next one opens.
TEST(ItemEditForm, WhichCellsEachKindShows) {
  {
    Editor note(new_of(ItemKind::SecureNote));
    // Without this check a missing notes section would give -1 and pass the comparison below.
    ASSERT_GE(note.top_of("item_edit_notes_section"), 0);
    EXPECT_LT(note.top_of("item_edit_notes_section"), note.top_of("item_edit_fields"));
    EXPECT_EQ(note.find("item_edit_attachments"), nullptr);
    EXPECT_EQ(note.find("item_edit_trash"), nullptr);
    EXPECT_EQ(note.find<ds::ZelviButton>("item_edit_save")->options().label, "Create");
  }
  {
    Editor login(new_of(ItemKind::Login));
    // For a login the notes come after the fields, the reverse of a secure note.
    EXPECT_GT(login.top_of("item_edit_notes_section"), login.top_of("item_edit_fields"));
    for (const char* name : {"item_edit_username", "item_edit_password", "item_edit_website", "item_edit_totp"})
      EXPECT_NE(login.find(name), nullptr) << name;
  }
  {
    Editor wifi(new_of(ItemKind::Wifi));
    EXPECT_EQ(wifi.find("item_edit_username"), nullptr);
    // A Wifi item keeps the password cell, though it has neither user name nor website.
    EXPECT_NE(wifi.find("item_edit_password"), nullptr);
    EXPECT_EQ(wifi.find("item_edit_website"), nullptr);
  }
  {
    // Identities keep no notes: the section is not offered.
    Editor identity(new_of(ItemKind::Identity));
    EXPECT_EQ(identity.find("item_edit_notes_section"), nullptr);
  }
  {
    // Attachments and the trash button need an item that already exists, and the save button reads
    // differently for one.
    Editor old(existing("i1"), {stored("i1", ItemKind::Login, "Mail")});
    EXPECT_NE(old.find("item_edit_attachments"), nullptr);
    EXPECT_NE(old.find("item_edit_trash"), nullptr);
    EXPECT_EQ(old.find<ds::ZelviButton>("item_edit_save")->options().label, "Save changes");
  }
}

// The "passkey" tag on a custom item locks its kind. The switcher is still shown, but without the
// arrow, and a click neither offers kinds nor explains itself with a message.
TEST(ItemEditForm, AnUnchangeableKindShowsNoChevronAndIgnoresTaps) {
  auto passkey = stored("p1", ItemKind::CustomItem, "Site");
  passkey.tags = {"passkey"};
  Editor p(existing("p1"), {passkey});
  EXPECT_NE(p.find("item_edit_kind_switcher"), nullptr);
  EXPECT_EQ(p.find("item_edit_kind_chevron"), nullptr);
  QTest::mouseClick(p.find("item_edit_kind_switcher"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(p.offered.empty());
  EXPECT_TRUE(p.toasts.shown.empty());

  // The contrast case: an ordinary new login does have the arrow, so its absence above comes from
  // the item.
  Editor login(new_of(ItemKind::Login));
  EXPECT_NE(login.find("item_edit_kind_chevron"), nullptr);
}

TEST(ItemEditForm, TitleErrorGoesAtTheFirstKeystrokeAndPastedLinesJoin) {
  Editor p(new_of(ItemKind::Login));
  // Saving with no title is refused: the error takes the place of the kind's name under the title,
  // and the page does not close.
  p.page->save_and_close();
  settle();
  EXPECT_EQ(p.find<QLabel>("item_edit_title_subtitle")->text(), "Title cannot be empty");
  EXPECT_EQ(p.pops, 0);
  auto* title = p.line("item_edit_title");
  ASSERT_NE(title, nullptr);
  title->setFocus();
  QTest::keyClick(title, Qt::Key_A);
  settle();
  // One typed character is enough to bring the kind's name back; no second save is needed.
  EXPECT_EQ(p.find<QLabel>("item_edit_title_subtitle")->text(), "Login");
  title->clear();
  // insert() brings in the whole text at once, as a paste does. Both kinds of line ending must go,
  // since a title is a single line.
  title->insert("Bank\nof\r\nthings");
  settle();
  EXPECT_EQ(p.page->model().form().title.find('\n'), std::string::npos);
  EXPECT_EQ(p.page->model().form().title.find('\r'), std::string::npos);
}

// The score is asked for 200 ms after typing stops, while the strength bar itself shows at once.
// The steps of 199 and then 1 ms pin that limit exactly.
TEST(ItemEditForm, StrengthIsAskedOnceTypingPausesAndHidesWhenEmpty) {
  Editor p(new_of(ItemKind::Login));
  EXPECT_EQ(p.find("item_edit_strength"), nullptr);
  auto* password = p.line("item_edit_password");
  ASSERT_NE(password, nullptr);
  password->setFocus();
  QTest::keyClicks(password, "abc");
  settle();
  EXPECT_TRUE(p.generator->asked.empty());
  EXPECT_NE(p.find("item_edit_strength"), nullptr);
  p.timers.advance(std::chrono::milliseconds(199));
  EXPECT_TRUE(p.generator->asked.empty());
  p.timers.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(p.generator->asked, (std::vector<std::string>{"abc"}));
  EXPECT_EQ(p.page->strength(), 3);
  password->selectAll();
  // Emptying the field hides the bar and sets the score back to 0 without waiting for the pause.
  QTest::keyClick(password, Qt::Key_Backspace);
  settle();
  EXPECT_EQ(p.find("item_edit_strength"), nullptr);
  EXPECT_EQ(p.page->strength(), 0);
  QTest::keyClicks(password, "abcdefg");
  p.timers.advance(std::chrono::milliseconds(200));
  settle();
  EXPECT_NE(p.find("item_edit_strength"), nullptr);
  EXPECT_EQ(p.page->strength(), 4);  // held within 0..4
}

TEST(ItemEditForm, WebsiteHintStaysUntilAWebsiteIsTyped) {
  Editor p(new_of(ItemKind::Login));
  EXPECT_EQ(p.find("item_edit_website_hint"), nullptr);
  // Sets the flag directly; in use it comes from a filled-in account that had no website.
  p.page->set_url_missing(true);
  settle();
  EXPECT_NE(p.find("item_edit_website_hint"), nullptr);
  auto* website = p.line("item_edit_website");
  // A space alone is no website, so the hint has to stay.
  QTest::keyClicks(website, " ");
  settle();
  EXPECT_NE(p.find("item_edit_website_hint"), nullptr);
  QTest::keyClicks(website, "a.example");
  settle();
  EXPECT_EQ(p.find("item_edit_website_hint"), nullptr);
}

TEST(ItemEditForm, GeneratorAndQrScanFillTheirFields) {
  Editor p(new_of(ItemKind::Login));
  // Goes through the field's controller, so the text is there as if typed when the generator
  // opens.
  p.page->password_ctrl().set_text("typed before");
  QTest::mouseClick(p.find("item_edit_generator"), Qt::LeftButton);
  settle();
  // The generator opens over what the field holds, so it never replaces it unasked.
  EXPECT_EQ(p.generator_opened_over, std::vector<std::string>{"typed before"});
  EXPECT_EQ(p.page->model().form().password.view(), "Generated-1");
  QTest::mouseClick(p.find("item_edit_totp_scan"), Qt::LeftButton);
  settle();
  EXPECT_EQ(p.page->model().form().totp.view(), "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV");
}

// A click as the window system gives it: at a point of the window, so the
// widget under it is found, and a press it leaves goes on to its parents.
void click_in_window(QWidget* target, std::optional<QPoint> at = std::nullopt) {
  // A failed ASSERT leaves just this helper, not the test that called it, so callers check
  // afterwards that the click had its effect.
  ASSERT_NE(target, nullptr);
  QWidget* top = target->window();
  // The point is given in the target's own coordinates, its centre by default, and is then turned
  // into window coordinates. The click goes to the native window, so whatever lies on top there
  // receives it.
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, at.value_or(target->rect().center())));
  settle();
}

// Clicks inside the card must not reach the layer behind it, which would take them for a press
// outside and close the card. The test tries modes, a checkbox, a plain label and a bare corner,
// and then a real press outside.
TEST(ItemEditForm, TheGeneratorCardTakesClicksOnItsModesBoxesAndLabels) {
  namespace gen = vault_ui::generator;
  // The wiring lambda refers to p while p is still being built. That works because it merely
  // stores the reference; p is used later, when the button is clicked.
  Editor p(new_of(ItemKind::Login), {}, AppLocalizations::en(), ds::Brightness::light, true, {},
           [&p](ItemEditPageParts& parts) {
             // The card the editor opens in the program, over this page.
             parts.services.open_password_generator = [&p](QWidget* anchor, base::SecretString current,
                                                           std::function<void(base::SecretString)> on_use) {
               vault_ui::vault::open_password_generator_popover(
                   anchor, std::move(on_use), {p.scope.get(), &p.timers, ds::Scale(), std::move(current)});
             };
           });
  // Wide enough for the card beside the field (a narrow window opens a sheet).
  p.window.resize(1200, 900);
  // No layout ties the page to the window, so it has to be resized by hand.
  p.page->resize(p.window.size());
  settle();
  click_in_window(p.find("item_edit_generator"));
  // Advancing by nothing still runs the timers that are already due, which the card needs to
  // finish opening.
  p.timers.advance(std::chrono::milliseconds(0));
  settle();
  // The pointer turns null when the layer is deleted, so open_still below can ask about it even
  // after the card is gone.
  QPointer<QWidget> layer = p.window.findChild<QWidget*>("generator_popover_layer");
  ASSERT_TRUE(layer && layer->isVisible());
  auto* panel = layer->findChild<gen::PasswordGeneratorPanel*>();
  ASSERT_NE(panel, nullptr);
  // Opening the card already puts its first value in the field, in place of what was there.
  EXPECT_EQ(p.page->password_ctrl().text(), "word-1");
  const auto open_still = [&] { return !layer.isNull() && layer->isVisible(); };

  auto* modes = panel->findChild<ds::ZelviSegmented*>("generator_mode_switch");
  ASSERT_NE(modes, nullptr);
  const auto segment = [&](int index) {
    // The modes are drawn areas of one widget, not widgets of their own, so a click needs the
    // centre of the area.
    return modes->segment_rect(static_cast<std::size_t>(index)).center().toPoint();
  };
  click_in_window(modes, segment(1));
  ASSERT_TRUE(open_still()) << "a mode click closed the card";
  EXPECT_EQ(panel->model().mode(), gen::GeneratorMode::passphrase);
  // The number 2 shows that the click made one new value, and that the field took it at once.
  EXPECT_EQ(p.page->password_ctrl().text(), "phrase-2");
  click_in_window(modes, segment(2));
  ASSERT_TRUE(open_still());
  EXPECT_EQ(panel->model().mode(), gen::GeneratorMode::pin);
  click_in_window(modes, segment(0));
  ASSERT_TRUE(open_still());
  EXPECT_EQ(panel->model().mode(), gen::GeneratorMode::random);

  auto* symbols = panel->findChild<ds::ZelviCheckbox*>("generator_class_symbols");
  ASSERT_NE(symbols, nullptr);
  // The box must start ticked, or the click below would turn symbols on and the checks would mean
  // nothing.
  ASSERT_TRUE(symbols->value());
  click_in_window(symbols);
  ASSERT_TRUE(open_still()) << "a checkbox click closed the card";
  EXPECT_FALSE(panel->model().settings().symbols);
  EXPECT_FALSE(symbols->value());
  // A plain label of the card and its bare corner are inside it too.
  QLabel* caption = nullptr;
  // Any visible label with text will do; the loop ends up with the last one.
  for (auto* label : panel->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) caption = label;
  ASSERT_NE(caption, nullptr);
  click_in_window(caption);
  ASSERT_TRUE(open_still()) << "a label click closed the card";
  click_in_window(panel, QPoint(3, 3));
  ASSERT_TRUE(open_still());
  ASSERT_TRUE(ds::testing::grab_to_png(p.window, "editor_generator_card_after_clicks"));

  // A press outside the card still closes it, and the field keeps the last value.
  const QString last = p.page->password_ctrl().text();
  // The layer spreads beyond the card, so a point near its corner is outside the card but still on
  // the layer.
  click_in_window(layer, QPoint(5, 5));
  // Widgets marked for later deletion go when this event is delivered. Sending it here makes the
  // result certain before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(open_still());
  EXPECT_EQ(p.page->password_ctrl().text(), last);
}

// An error in a kind's own field blocks the save and shows in that field's cell. Typing clears it
// right away, without another save.
TEST(ItemEditForm, KindFieldNumberErrorsShowUnderTheCell) {
  Editor p(new_of(ItemKind::Server));
  p.page->model().form().title = "Box";
  p.page->title_ctrl().set_text("Box");
  // Above 65535, the highest port number.
  p.page->extra_ctrl("port")->set_text("70000");
  p.page->save_and_close();
  settle();
  auto* error = p.find<QLabel>("item_edit_extra_error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), "Enter a number from 1 to 65535");
  EXPECT_TRUE(p.vault->created.empty());
  // The error label sits in the cell of the field it belongs to, so the input found under the same
  // parent is the port.
  auto* port = qobject_cast<QLineEdit*>(error->parentWidget()->findChild<ds::ZelviInput*>()->editor());
  port->selectAll();
  QTest::keyClicks(port, "22");
  settle();
  EXPECT_EQ(p.find<QLabel>("item_edit_extra_error"), nullptr);
}

TEST(ItemEditForm, DatePromptsNameTheExpiryOnlyOnTheExpiryCell) {
  Editor p(new_of(ItemKind::Passport), {}, AppLocalizations::zh());
  std::vector<std::string> prompts;
  // All date pickers of the form share one object name, so they are collected together and their
  // prompts compared as a set.
  for (auto* picker : p.page->findChildren<ds::ZelviPickerField*>("item_edit_date_picker"))
    prompts.push_back(picker->shown_text().toStdString());
  EXPECT_NE(std::ranges::find(prompts, "选择日期"), prompts.end());
  EXPECT_NE(std::ranges::find(prompts, "选择到期日期"), prompts.end());
  EXPECT_EQ(p.page->form_view()->expiry_cell()->objectName(), "item_edit_extra_expires_at");
}

// A clean form closes without a question. A changed one asks, stays on cancel, and on "Don't save"
// closes without writing anything.
TEST(ItemEditPage, EscapeAsksOnlyForAChangedForm) {
  Editor p(new_of(ItemKind::Login));
  p.page->setFocus();
  QTest::keyClick(p.page, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(p.questions.empty());
  // The count goes up but the page is still there, which is why the same editor can serve for the
  // steps below.
  EXPECT_EQ(p.pops, 1);

  p.page->title_ctrl().set_text("Draft");
  p.answer = std::nullopt;  // cancel: stays
  p.page->setFocus();
  QTest::keyClick(p.page, Qt::Key_Escape);
  settle();
  EXPECT_EQ(p.questions, (std::vector<std::string>{"Save your changes?"}));
  EXPECT_EQ(p.pops, 1);
  p.answer = false;  // "Don't save"
  QTest::keyClick(p.page, Qt::Key_Escape);
  settle();
  // The second Escape that was answered with leaving; the cancelled one in between added nothing.
  EXPECT_EQ(p.pops, 2);
  EXPECT_TRUE(p.vault->created.empty());
}

TEST(ItemEditPage, CtrlSSavesOnceAndCloses) {
  Editor p(new_of(ItemKind::Login));
  // Keeps the first save unfinished while the second shortcut arrives. With an instant answer the
  // overlap would not be tested.
  p.vault->hold_create = true;
  p.page->title_ctrl().set_text("Mail");
  p.page->username_ctrl().set_text("  ann  ");
  p.page->password_ctrl().set_text(" pw ");
  p.page->setFocus();
  QTest::keyClick(p.page, Qt::Key_S, Qt::ControlModifier);
  // A different shortcut for the same action, sent while the first save still runs; it must not
  // create a second item.
  QTest::keyClick(p.page, Qt::Key_Return, Qt::ControlModifier);
  settle();
  ASSERT_EQ(p.vault->created.size(), 1u);
  // The user name is trimmed on the way out and the password is not.
  EXPECT_EQ(p.vault->created[0]->username, "ann");
  EXPECT_EQ(p.vault->created[0]->password->view(), " pw ");
  p.vault->create_promise.complete(std::string("core-1"));
  settle();
  EXPECT_EQ(p.pops, 1);
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Created"}));
  // The id that comes back from the save becomes the selected item, so the new item is the one
  // shown after closing.
  EXPECT_EQ(p.scope->read(svc::selected_item_id_provider), "core-1");
}

// An editor embedded in the home page has no route of its own to pop. It closes by clearing the
// provider that made it appear, and pop_route must not be called as well.
TEST(ItemEditPage, AnEmbeddedEditorClosesByClearingTheHomesProvider) {
  Editor p({std::nullopt, ItemKind::Login, true});
  p.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>(ItemKind::Login));
  p.page->maybe_pop();
  settle();
  EXPECT_EQ(p.scope->read(svc::creating_new_item_kind_provider), std::nullopt);
  EXPECT_EQ(p.pops, 0);
}

TEST(ItemEditPage, FetchAfterTheFirstFrameKeepsTypedTextAndUnlocksTheProject) {
  auto project = stored("pr", ItemKind::Project, "Web");
  project.project = models::ProjectData{};
  Editor p(existing("pr"), {project}, AppLocalizations::en(), ds::Brightness::light, false);
  // The constructor has shown the window and handled events, so the request is out, although its
  // answer is held.
  EXPECT_EQ(p.vault->fetches, (std::vector<std::string>{"pr"}));
  ASSERT_NE(p.page->form_view()->project_editor(), nullptr);
  // Until the stored project has arrived its editor is locked, so nothing can be typed over
  // details that are not loaded yet.
  EXPECT_TRUE(p.page->form_view()->project_editor()->read_only());
  p.page->change_kind(nullptr);
  EXPECT_EQ(p.toasts.shown, std::vector<std::string>{});  // projects never change kind
  auto full = project;
  // Changes the copy alone; the list entry keeps the project without a repository.
  full.project->repo = "github.com/acme/web";
  p.vault->fetch_promise.complete(models::share(full));
  settle();
  EXPECT_FALSE(p.page->form_view()->project_editor()->read_only());

  auto login = stored("l1", ItemKind::Login, "Mail");
  login.password = base::SecretString("stored");
  Editor typed(existing("l1"), {login}, AppLocalizations::en(), ds::Brightness::light, false);
  // A save before the details are in would write a form that lacks them, so it is refused with a
  // message.
  typed.page->save_and_close();
  settle();
  EXPECT_EQ(typed.toasts.shown, (std::vector<std::string>{"Loading item details — please wait before saving"}));
  // Typed while the fetch is still open; the stored password that arrives next must not replace
  // it.
  typed.page->password_ctrl().set_text("typed");
  typed.vault->fetch_promise.complete(models::share(login));
  settle();
  EXPECT_EQ(typed.page->model().form().password.view(), "typed");
}

// With no list entry the page starts as a Login and has to rebuild its cells for the kind that the
// fetch brings, together with title, tags and kind fields.
TEST(ItemEditPage, APlaceholderRebuildsFromTheFetchedItem) {
  auto card = stored("c1", ItemKind::CreditCard, "Visa");
  card.tags = {"bills"};
  card.extra = {{"number", base::SecretString("4111")}};
  Editor p(existing("c1"), {}, AppLocalizations::en(), ds::Brightness::light, false);
  EXPECT_EQ(p.find<QLabel>("item_edit_kind_label")->text(), "Login");
  p.vault->fetch_promise.complete(models::share(card));
  settle();
  EXPECT_EQ(p.find<QLabel>("item_edit_kind_label")->text(), "Credit card");
  EXPECT_EQ(p.page->title_ctrl().text(), "Visa");
  EXPECT_EQ(p.page->form_view()->tags()->shown_tags(), (std::vector<std::string>{"bills"}));
  EXPECT_EQ(p.page->extra_ctrl("number")->text(), "4111");
  // The save needs a real change, because an unchanged item is not written.
  p.page->extra_ctrl("cvv")->set_text("123");
  p.page->save_and_close();
  settle();
  ASSERT_EQ(p.vault->updated.size(), 1u);
  EXPECT_EQ(p.vault->updated[0].title, "Visa");
  // The tags came with the fetch and were never typed, so this shows that the update holds the
  // fetched values, not the placeholder's.
  EXPECT_EQ(p.vault->updated[0].tags, (std::vector<std::string>{"bills"}));
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Changes saved"}));
}

// Saving what was not changed writes nothing and claims no save; the
// editor closes all the same.
TEST(ItemEditPage, SavingAnUnchangedItemWritesNothing) {
  auto login = stored("l1", ItemKind::Login, "Mail");
  login.password = base::SecretString("stored");
  // The fetch is answered while the editor opens, so the save below is not turned away for missing
  // details.
  Editor p(existing("l1"), {login});
  ASSERT_FALSE(p.page->dirty());
  p.page->save_and_close();
  settle();
  EXPECT_TRUE(p.vault->updated.empty());
  EXPECT_EQ(p.toasts.shown, std::vector<std::string>{});
  EXPECT_EQ(p.pops, 1);
}

// The list entry carries no kind fields: the card's expiry and the
// passport's dates arrive with the fetch, and their pickers show them.
TEST(ItemEditPage, PickersShowTheDatesTheFetchBrings) {
  auto card = stored("c1", ItemKind::CreditCard, "Visa");
  card.extra = {{"number", base::SecretString("4111")},
                {"expiry_month", base::SecretString("3")},
                {"expiry_year", base::SecretString("2027")}};
  Editor p(existing("c1"), {card});
  ASSERT_EQ(p.vault->fetches, (std::vector<std::string>{"c1"}));
  auto* expiry = p.find<ds::ZelviPickerField>("item_edit_month_year_picker");
  ASSERT_NE(expiry, nullptr);
  // Month "3" and year "2027" are stored apart; the picker pads the month and shortens the year to
  // give "03/27".
  EXPECT_EQ(expiry->shown_text(), "03/27");
  EXPECT_TRUE(expiry->shows_clear());
  ASSERT_TRUE(ds::testing::grab_to_png(p.window, "item_editor_card_with_expiry"));

  auto passport = stored("p1", ItemKind::Passport, "Mine");
  passport.extra = {{"expires_at", base::SecretString("2030-05-07")}};
  Editor q(existing("p1"), {passport});
  std::vector<std::string> shown;
  // Date pickers without a value show a prompt, so they are left out and just the stored expiry
  // remains.
  for (auto* picker : q.page->findChildren<ds::ZelviPickerField*>("item_edit_date_picker"))
    if (!picker->empty()) shown.push_back(picker->shown_text().toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"May 7, 2030"}));
}

// Two changes of kind before one save: Login to Password to SecureNote. The base handed to the
// save must be the stored Login, since the Password never reached the vault.
TEST(ItemEditPage, KindChangesMergeAgainstTheStoredItem) {
  auto login = stored("l1", ItemKind::Login, "Mail");
  login.username = "ann";
  login.urls = {"https://mail.example"};
  Editor p(existing("l1"), {login});
  p.page->title_ctrl().set_text("Mail typed");
  p.pick = ItemKind::Password;
  // Agrees to whatever the page asks on the way, so the changes of kind go through.
  p.answer = true;
  p.page->change_kind(nullptr);
  settle();
  ASSERT_EQ(p.offered.size(), 1u);
  // The current kind leads the list that is offered.
  EXPECT_EQ(p.offered[0].front(), ItemKind::Login);
  EXPECT_EQ(p.page->model().kind(), ItemKind::Password);
  EXPECT_EQ(p.find<QLabel>("item_edit_kind_label")->text(), "Password");
  // The title was typed but not saved, and it must come through the rebuild of the form.
  EXPECT_EQ(p.page->title_ctrl().text(), "Mail typed");
  EXPECT_EQ(p.toasts.shown.back(), "Changed to Password. Save to keep it.");
  p.pick = ItemKind::SecureNote;
  p.page->change_kind(nullptr);
  settle();
  p.page->save_and_close();
  settle();
  ASSERT_EQ(p.vault->updated.size(), 1u);
  EXPECT_EQ(p.vault->updated[0].kind, ItemKind::SecureNote);
  ASSERT_EQ(p.vault->bases.size(), 1u);
  EXPECT_EQ(p.vault->bases[0].kind, ItemKind::Login);
  EXPECT_EQ(p.pops, 1);
}

// Two prefills wait at once, an account and a card. The login editor takes the account and leaves
// the card in its slot, and a card editor opened later takes that one.
TEST(ItemEditPage, PrefillsApplyOnceAndClearAfterTheFirstFrame) {
  svc::SmartPastePrefill account;
  account.title = "Mail";
  account.username = "ann";
  account.password = base::SecretString("pw-123456");
  svc::TypedItemPrefill card;
  card.kind = ItemKind::CreditCard;
  card.extras = {{"number", base::SecretString("4111111111111111")}};
  Editor p(new_of(ItemKind::Login), {}, AppLocalizations::en(), ds::Brightness::light, true,
           [&](app_core::state::Scope& scope) {
             // The slots are filled before the page is built, which reads them while it sets up
             // its form.
             scope.set(home::pending_smart_paste_prefill_provider, std::optional(account));
             scope.set(home::pending_typed_item_prefill_provider, std::optional(card));
           });
  EXPECT_EQ(p.line("item_edit_title")->text(), "Mail");
  EXPECT_EQ(p.line("item_edit_username")->text(), "ann");
  EXPECT_EQ(p.page->model().form().password, std::string_view("pw-123456"));
  EXPECT_TRUE(p.page->url_missing());  // no website in the paste
  EXPECT_NE(p.find("item_edit_website_hint"), nullptr);
  // The slot is emptied once used, so the next new item does not open with the same account.
  EXPECT_EQ(p.scope->read(home::pending_smart_paste_prefill_provider), std::nullopt);
  EXPECT_TRUE(p.scope->read(home::pending_typed_item_prefill_provider).has_value());  // a card's, kept
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Filled in automatically — review, then save"}));

  // The card's own editor takes it, into its kind cell.
  Editor c(new_of(ItemKind::CreditCard), {}, AppLocalizations::en(), ds::Brightness::light, true,
           [&](app_core::state::Scope& scope) {
             scope.set(home::pending_typed_item_prefill_provider, std::optional(card));
           });
  ASSERT_NE(c.page->extra_ctrl("number"), nullptr);
  EXPECT_EQ(c.page->extra_ctrl("number")->text(), "4111111111111111");
  EXPECT_EQ(c.scope->read(home::pending_typed_item_prefill_provider), std::nullopt);
  EXPECT_TRUE(c.page->dirty());  // a prefilled form asks before it is left
}

// Builds the page by hand because the Editor helper shows its window at once, and this test needs
// the time before that. The form is filled on construction, but the slot is cleared when the page
// is first shown.
TEST(ItemEditPage, PrefillsWaitForTheFirstFrameToClearTheirSlot) {
  ds::testing::ensure_widget_application();
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  app_core::state::Scope scope(
      {app_core::state::override_value(app_core::services::favicon_service_provider,
                                       app_core::testing::unknown_site_icons()),
       app_core::state::override_value(
           svc::vault_service_provider,
           std::shared_ptr<svc::VaultService>(std::make_shared<app_core::testing::MemoryVaultService>(clock)))});
  // Two lines, each a label and a value parted by a full-width colon, which become two custom
  // fields.
  svc::CustomItemPrefill custom = svc::build_custom_item_prefill("型号：AX3000\n序列号：SN-12");
  scope.set(home::pending_custom_item_prefill_provider, std::optional(custom));
  ItemEditPageParts parts;
  parts.scope = &scope;
  parts.timers = &timers;
  parts.table = &AppLocalizations::en();
  auto page = std::make_unique<ItemEditPage>(new_of(ItemKind::CustomItem), std::move(parts));
  ASSERT_EQ(page->model().form().custom_fields.size(), 2u);
  EXPECT_EQ(page->model().form().custom_fields[1].label, "序列号");
  // Events alone must not clear the slot; the page has not been shown.
  settle();
  EXPECT_TRUE(scope.read(home::pending_custom_item_prefill_provider).has_value());  // not shown yet
  page->show();
  settle();
  EXPECT_EQ(scope.read(home::pending_custom_item_prefill_provider), std::nullopt);
}

// Text that arrives in one go and holds both a user name and a password is spread over the fields.
// Short text stays as typed, and so does longer text without a password.
TEST(ItemEditPage, ALongPasteIntoANewLoginFillsItOrOpensTheReview) {
  Editor p(new_of(ItemKind::Login));
  auto* title = p.line("item_edit_title");
  ASSERT_NE(title, nullptr);
  title->setFocus();
  title->insert("u: a p: b1c2ddd");  // 15 characters: an ordinary title
  settle();
  EXPECT_EQ(p.page->model().form().title, "u: a p: b1c2ddd");
  EXPECT_EQ(p.page->model().form().username, "");
  title->clear();
  // Long enough and with both parts, so it is split: "a" goes to the user name and "b1c" to the
  // password.
  title->insert("user: a pass: b1c");  // 17, a user name and a password
  settle();
  // The field that took the paste is cleared (a title the parser found may fill it).
  EXPECT_NE(title->text(), "user: a pass: b1c");
  // The box and the model have to agree after the split; otherwise a save could store the pasted
  // line as the title.
  EXPECT_EQ(title->text().toStdString(), p.page->model().form().title);
  EXPECT_EQ(p.line("item_edit_username")->text(), "a");
  EXPECT_EQ(p.page->model().form().password, std::string_view("b1c"));
  EXPECT_TRUE(p.page->url_missing());
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Filled in automatically — review, then save"}));
  EXPECT_TRUE(p.reviewed.empty());

  // A first account with only a user name does nothing.
  auto* user = p.line("item_edit_username");
  user->clear();
  // With 25 characters it is long enough, but it has no password, so it stays in the field as
  // ordinary text.
  user->insert("user: someone@example.com");
  settle();
  EXPECT_EQ(user->text(), "user: someone@example.com");
  // Still the one message from the split above.
  EXPECT_EQ(p.toasts.shown.size(), 1u);
}

// Two accounts do not fit one form, so they go to the review. What happens to the editor then
// depends on whether anything was saved and whether the form holds the user's own text.
TEST(ItemEditPage, SeveralPastedAccountsClearTheFieldAndGoToTheReview) {
  // The empty line parts the two accounts.
  const std::string two = "user: a\npassword: p1\n\nuser: b\npassword: p2";
  {
    // The review saves nothing: no toast, the editor stays.
    Editor p(new_of(ItemKind::Login));
    p.review_saves = std::nullopt;
    p.page->username_ctrl().set_text(QString::fromStdString(two));
    p.page->maybe_expand_pasted_blob(QString::fromStdString(two), p.page->username_ctrl());
    // Checked before events are handled: the passwords in the pasted text leave the user name box
    // at once, not when the review is done.
    EXPECT_EQ(p.page->username_ctrl().text(), "");
    settle();
    EXPECT_EQ(p.reviewed, (std::vector<std::size_t>{2}));
    EXPECT_TRUE(p.toasts.shown.empty());
    EXPECT_EQ(p.pops, 0);
  }
  {
    // Two saved from a clean form: the toast, and the editor closes.
    Editor p(new_of(ItemKind::Login));
    p.review_saves = 2;
    // The controller's text is not set here, so the form is still clean when the review answers,
    // and the editor may close.
    p.page->maybe_expand_pasted_blob(QString::fromStdString(two), p.page->username_ctrl());
    settle();
    EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Saved 2 accounts"}));
    EXPECT_EQ(p.pops, 1);
  }
  {
    // Saved, but the form holds typed text: the editor stays.
    Editor p(new_of(ItemKind::Login));
    p.review_saves = 2;
    // Typed text makes the form dirty, and closing would lose it.
    p.page->title_ctrl().set_text("Mine");
    p.page->maybe_expand_pasted_blob(QString::fromStdString(two), p.page->username_ctrl());
    settle();
    EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Saved 2 accounts"}));
    EXPECT_EQ(p.pops, 0);
  }
  {
    // Only a new login expands a paste.
    Editor note(new_of(ItemKind::SecureNote));
    note.page->maybe_expand_pasted_blob(QString::fromStdString(two), note.page->title_ctrl());
    settle();
    EXPECT_TRUE(note.reviewed.empty());
  }
}

// The page registers a guard in the scope, and closing the window asks all guards first. Agreement
// also closes the editor, while a cancelled question keeps both open.
TEST(ItemEditPage, TheWindowsCloseAsksTheEditorFirst) {
  Editor p(new_of(ItemKind::Login));
  auto guards = p.scope->read(vault_ui::router::leave_guards_provider);
  ASSERT_TRUE(guards && *guards);
  // Returns no value if the guards never answered, which is not the same as a refusal. The events
  // are handled before the return because the callback writes to a local variable.
  auto ask = [&] {
    std::optional<bool> agreed;
    (*guards)->ask_all().then(nullptr, [&](svc::Task<bool>::Result result) { agreed = result && *result; });
    settle();
    return agreed;
  };
  EXPECT_EQ(ask(), std::optional<bool>(true));  // a clean form: no question, the editor closes
  EXPECT_TRUE(p.questions.empty());
  EXPECT_EQ(p.pops, 1);
  p.page->title_ctrl().set_text("Draft");
  p.answer = std::nullopt;  // "Cancel": stays
  EXPECT_EQ(ask(), std::optional<bool>(false));
  EXPECT_EQ(p.questions, (std::vector<std::string>{"Save your changes?"}));
  EXPECT_EQ(p.pops, 1);
  p.answer = false;  // "Don't save": leaves, and the editor closes
  EXPECT_EQ(ask(), std::optional<bool>(true));
  EXPECT_EQ(p.pops, 2);
  // A page that is gone guards nothing.
  delete p.page;
  // Keeps the destructor from deleting the page a second time.
  p.page = nullptr;
  EXPECT_TRUE((*guards)->empty());
}

// Opening an item to fix its expiry scrolls that cell into view, but only once the fetch has
// brought the kind's fields. The scrolling is an animation on virtual time, so its start, middle
// and end can be checked.
TEST(ItemEditPage, TheExpiryFocusScrollsOver300Milliseconds) {
  auto passport = stored("pp", ItemKind::Passport, "Passport");
  passport.extra = {{"expires_at", base::SecretString("2031-05-01")}};
  Editor p(existing("pp"), {passport}, AppLocalizations::en(), ds::Brightness::light, false,
           [](app_core::state::Scope& scope) {
             scope.set(vault_ui::vault::expiry_focus_item_provider, std::optional<std::string>("pp"));
           });
  // A low window makes the form taller than its view; with nothing to scroll the test would prove
  // nothing.
  p.window.resize(760, 420);
  p.page->resize(760, 420);
  settle();
  auto* bar = p.page->form_view()->scroll_area()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  p.vault->fetch_promise.complete(p.vault->details.front());
  settle();
  auto* cell = p.page->form_view()->expiry_cell();
  ASSERT_NE(cell, nullptr);
  // The position within the scrolled content, which does not change as the view moves.
  const int top = cell->mapTo(p.page->form_view()->scroll_area()->widget(), QPoint(0, 0)).y();
  // The cell should come to rest a fifth of the view below its top edge, within the bar's range.
  // With a top of 500 and a view 300 high that gives 500 - 60 = 440.
  const int target = std::clamp(top - static_cast<int>(p.page->form_view()->scroll_area()->viewport()->height() * 0.2),
                                0, bar->maximum());
  ASSERT_GT(target, 0);
  EXPECT_EQ(bar->value(), 0);  // not a jump
  p.timers.advance(std::chrono::milliseconds(150));
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), target);
  // The animation moves in frames, so one extra frame makes sure that the last step has run after
  // the 300 ms are over.
  p.timers.advance(std::chrono::milliseconds(150 + ds::Animation::frame_interval.count()));
  EXPECT_EQ(bar->value(), target);
}

// The list entry already has the address, so the icon is asked for straight away, and a letter
// stands in until the picture arrives.
TEST(ItemEditForm, TheStoredSitesIconIsFetchedOnceAndShownWhenItArrives) {
  auto mail = stored("m1", ItemKind::Login, "Mail");
  mail.urls = {"https://mail.example.com/inbox"};
  Editor p(existing("m1"), {mail});
  // Looks the widget up anew each time, so the checks do not depend on one widget living through
  // the redraws.
  auto icon = [&] { return p.find<ds::BrandFavicon>("item_edit_head_icon"); };
  ASSERT_NE(icon(), nullptr);
  EXPECT_EQ(icon()->framing(), ds::IconFraming::letter_tile);
  // Typing the title redraws the letter without asking again.
  auto* title = p.line("item_edit_title");
  title->setFocus();
  QTest::keyClicks(title, "x");
  settle();
  // One request in all, for the full stored address, even after the title changed.
  EXPECT_EQ(p.icons->fetched, (std::vector<std::string>{"https://mail.example.com/inbox"}));
  // A small picture encoded in memory, so the page gets bytes it can really decode and no file is
  // needed.
  QImage picture(32, 32, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  p.icons->answer.complete(std::optional<svc::Bytes>(svc::Bytes(png.begin(), png.end())));
  settle();
  ASSERT_NE(icon(), nullptr);
  // The arrived picture replaced the letter tile.
  EXPECT_NE(icon()->framing(), ds::IconFraming::letter_tile);
  // A kind without a site asks for none.
  Editor note(new_of(ItemKind::SecureNote));
  EXPECT_TRUE(note.icons->fetched.empty());
}

// Works through the editor widget and reads the model after each step, so the two cannot drift
// apart unnoticed.
TEST(CustomFieldsEditor, RowsFollowTheModel) {
  auto item = stored("i1", ItemKind::Login, "Mail");
  item.custom_fields = {{"A", models::CustomFieldType::Text, base::SecretString("1"), 1},
                        {"B", models::CustomFieldType::Password, base::SecretString("2"), 2},
                        {"C", models::CustomFieldType::Text, base::SecretString("3"), 3}};
  Editor p(existing("i1"), {item});
  auto* editor = p.page->form_view()->custom_fields();
  ASSERT_EQ(editor->row_count(), 3);
  // As in the model, 3 means past the last row as counted before the move, so A, B, C becomes B,
  // C, A.
  editor->move_field(0, 3);
  settle();
  std::vector<std::string> labels;
  for (const auto& field : p.page->model().form().custom_fields) labels.push_back(field.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"B", "C", "A"}));
  // Removes C, which now stands at index 1; B and A remain and are numbered 1 and 2 when
  // collected.
  editor->remove_field(1);
  settle();
  EXPECT_EQ(editor->row_count(), 2);
  const auto collected = p.page->model().collect_custom_fields();
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected[0].order, 1);
  EXPECT_EQ(collected[1].order, 2);
  // The loaded password field starts hidden; the eye shows it.
  EXPECT_TRUE(p.page->model().form().custom_fields[0].obscured);
  editor->toggle_obscured(0);
  settle();
  EXPECT_FALSE(p.page->model().form().custom_fields[0].obscured);
}

TEST(TagEditor, AddsTrimmedOnceAndRemoves) {
  Editor p(new_of(ItemKind::Login));
  auto* tags = p.page->form_view()->tags();
  tags->chip()->start_editing();
  settle();
  ASSERT_TRUE(tags->chip()->editing());
  // A blank name adds nothing but still ends the editing, so the box does not stay open.
  tags->chip()->submit("   ");
  EXPECT_FALSE(tags->chip()->editing());
  EXPECT_TRUE(p.page->model().form().tags.empty());
  // Trimmed to "Work". The lower-case "work" counts as another tag, and the repeated "Work" is
  // dropped.
  tags->chip()->submit(" Work ");
  tags->chip()->submit("work");
  tags->chip()->submit("Work");
  settle();
  EXPECT_EQ(tags->shown_tags(), (std::vector<std::string>{"Work", "work"}));
  tags->remove_tag("Work");
  settle();
  EXPECT_EQ(tags->shown_tags(), (std::vector<std::string>{"work"}));
}

// Each new field puts the cursor where the user types first, and what is
// typed lands there: a new item's title, the new tag's box (never the
// card's other fields), a new custom field's name, and its value after
// one Tab (never the type menu).
TEST(ItemEditForm, NewFieldsTakeTheCursorAndTabGoesFromNameToValue) {
  Editor p(new_of(ItemKind::CreditCard));
  ASSERT_NE(p.line("item_edit_title"), nullptr);
  // No click has been made yet, so the page itself must have put the cursor here.
  EXPECT_EQ(QApplication::focusWidget(), p.line("item_edit_title")) << "a new item opens on its title";
  QTest::keyClicks(QApplication::focusWidget(), "Visa");
  settle();
  EXPECT_EQ(p.page->model().form().title, "Visa");

  auto* holder_cell = p.find("item_edit_extra_cardholder");
  auto* holder = holder_cell != nullptr ? holder_cell->findChild<QLineEdit*>() : nullptr;
  ASSERT_NE(holder, nullptr);
  // Gives the focus to another field first. If the tag box failed to take it over, the tag's
  // letters would end up in this one.
  holder->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(holder, "Ann Lee");
  auto* add_tag = p.find("add_tag_button");
  ASSERT_NE(add_tag, nullptr);
  // The click below goes to a position in the window, so the button has to be in view.
  p.form_scroll_to(add_tag);
  click_in_window(add_tag);
  settle();
  auto* tag_box = p.line("add_tag_input");
  ASSERT_NE(tag_box, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), tag_box);
  QTest::keyClicks(QApplication::focusWidget(), "travel");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(p.page->model().form().tags, (std::vector<std::string>{"travel"}));
  EXPECT_EQ(holder->text(), "Ann Lee") << "nothing typed for the tag reached the cardholder";

  auto* add_field = p.find("item_edit_add_field");
  ASSERT_NE(add_field, nullptr);
  p.form_scroll_to(add_field);
  click_in_window(add_field);
  settle();
  ASSERT_EQ(p.page->model().form().custom_fields.size(), 1u);
  auto* name = p.line("custom_field_name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), name);
  QTest::keyClicks(QApplication::focusWidget(), "PIN hint");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  settle();
  // Looked up again after Tab, and compared with the widget that has the focus now rather than one
  // remembered from before.
  EXPECT_EQ(QApplication::focusWidget(), p.line("custom_field_value"));
  QTest::keyClicks(QApplication::focusWidget(), "birthday");
  settle();
  EXPECT_EQ(p.window.findChild<QWidget*>("zelvi_menu_overlay"), nullptr) << "no type menu opened";
  const auto& field = p.page->model().form().custom_fields.front();
  EXPECT_EQ(field.label, "PIN hint");
  EXPECT_EQ(std::string(field.value.view()), "birthday");
}

// A tag added with Enter leaves the keyboard in the editor: Ctrl+S right
// after it saves, with no click between.
TEST(ItemEditPage, CtrlSRightAfterATagAddedWithEnterSaves) {
  Editor p(new_of(ItemKind::Login));
  // Holds the answer so that the page is still open when the written item is checked.
  p.vault->hold_create = true;
  p.page->title_ctrl().set_text("Mail");
  auto* add_tag = p.find("add_tag_button");
  ASSERT_NE(add_tag, nullptr);
  p.form_scroll_to(add_tag);
  click_in_window(add_tag);
  settle();
  ASSERT_EQ(QApplication::focusWidget(), p.line("add_tag_input"));
  QTest::keyClicks(QApplication::focusWidget(), "travel");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(p.page->model().form().tags, (std::vector<std::string>{"travel"}));
  QWidget* focus = QApplication::focusWidget();
  // The tag box closes on Enter. If no other widget takes the focus there is nothing to send the
  // shortcut to, so this has to hold before the next steps.
  ASSERT_NE(focus, nullptr) << "the keyboard went nowhere";
  EXPECT_TRUE(p.page->isAncestorOf(focus)) << focus->objectName().toStdString();
  ASSERT_TRUE(ds::testing::grab_to_png(p.window, "item_edit_after_tag_enter"));
  // Sent to the widget that really has the focus, not to the page, since a shortcut aimed at the
  // page would work even if the focus were lost.
  QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
  settle();
  ASSERT_EQ(p.vault->created.size(), 1u);
  EXPECT_EQ(p.vault->created[0]->tags, (std::vector<std::string>{"travel"}));
  // Finishes the held save so that it does not stay open when the editor goes away.
  p.vault->create_promise.complete(std::string("core-1"));
  settle();
}

// Every shown input of the form at least as tall as it asks to be.
void expect_no_squeezed_input(const Editor& p, const std::string& when) {
  // Counts the inputs looked at; with none visible the loop would pass without checking anything.
  int checked = 0;
  for (auto* input : p.page->findChildren<ds::ZelviInput*>()) {
    if (!input->isVisibleTo(p.page)) continue;
    ++checked;
    EXPECT_GE(input->height(), input->minimumSizeHint().height()) << when << ": " << input->objectName().toStdString();
  }
  EXPECT_GT(checked, 0) << when;
}

// Keys go to the window, and Qt passes them to the widget with the focus, so this also tests where
// the focus is. Just Latin-1 text works: toLatin1 gives 0 for other characters.
void type_in_window(QWidget& window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window.windowHandle(), c.toLatin1());
  settle();
}

// A layout under pressure could shrink the inputs instead of making the form longer. Four added
// fields must leave each input its minimum height, and the extra goes into scrolling.
TEST(ItemEditForm, AddedFieldsGrowTheFormInsteadOfSqueezingIt) {
  Editor p(new_of(ItemKind::CreditCard));
  auto* scroll = p.find<QScrollArea>("item_edit_scroll");
  ASSERT_NE(scroll, nullptr);
  expect_no_squeezed_input(p, "at the start");
  const int before = scroll->widget()->height();
  for (std::size_t i = 1; i <= 4; ++i) {
    // Looked up and scrolled to in each round, because every added field pushes the button further
    // down.
    auto* add = p.find("item_edit_add_field");
    scroll->ensureWidgetVisible(add);
    settle();
    click_in_window(add);
    ASSERT_EQ(p.page->model().form().custom_fields.size(), i);
  }
  expect_no_squeezed_input(p, "after four added fields");
  EXPECT_GT(scroll->widget()->height(), before) << "the form grows";
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "and scrolls";
  ASSERT_TRUE(ds::testing::grab_to_png(p.window, "item_editor_card_with_added_fields"));
}

// Development is at index 0 and production at index 1, which the stage test relies on. API_URL has
// one value that names no stage, while TOKEN has a value for production alone.
models::ProjectData two_stage_project() {
  models::ProjectData data;
  data.repo = "github.com/acme/web";
  data.environments = {{.stage = "development"}, {.stage = "production"}};
  data.variables = {{.key = "API_URL",
                     .secret = false,
                     .values = {{.stage = std::nullopt, .value = base::SecretString("https://a")}}},
                    {.key = "TOKEN", .values = {{.stage = "production", .value = base::SecretString("t")}}}};
  return data;
}

TEST(ItemEditForm, ANewVariableGoesLastAndTabCarriesTheTypingToItsValue) {
  Editor p(new_of(ItemKind::Project));
  auto* controller = p.page->project_controller();
  ASSERT_NE(controller, nullptr);
  controller->load(two_stage_project());
  settle();
  click_in_window(p.find("project_add_variable"));
  // Two variables were loaded, so the third is the one the click added.
  ASSERT_EQ(controller->variables().size(), 3u);
  // Typed with no click in between: adding the variable must have put the cursor in its name.
  type_in_window(p.window, "DB_HOST");
  QTest::keyClick(p.window.windowHandle(), Qt::Key_Tab);
  settle();
  type_in_window(p.window, "db1");
  const auto& added = *controller->variables().back();
  EXPECT_EQ(added.key.text(), "DB_HOST") << "the new variable is the last one";
  ASSERT_EQ(added.values.size(), 1u);
  EXPECT_EQ(added.values[0]->text.text(), "db1") << "Tab from the name reaches the value";
  // The typed variable must be last in what would be saved too, not just in the rows on the
  // screen.
  const auto snapshot = controller->snapshot();
  ASSERT_EQ(snapshot.variables.size(), 3u);
  EXPECT_EQ(snapshot.variables.back().key, "DB_HOST");
}

// The project arrives after the page was laid out, so the rows are added to an existing form.
// Their height must be right then, and must not change when another stage is chosen.
TEST(ItemEditForm, AReopenedProjectsRowsKeepTheirHeightInEveryStage) {
  auto project = stored("pr", ItemKind::Project, "Web");
  project.project = models::ProjectData{};
  Editor p(existing("pr"), {project}, AppLocalizations::en(), ds::Brightness::light, false);
  auto full = project;
  full.project = two_stage_project();
  p.vault->fetch_promise.complete(models::share(full));
  settle();
  ASSERT_FALSE(p.page->form_view()->project_editor()->read_only());
  // Gives one height for each visible row, so comparing two results also compares the number of
  // rows.
  const auto row_heights = [&] {
    std::vector<int> heights;
    for (auto* row : p.page->findChildren<QWidget*>("project_variable_row"))
      if (row->isVisibleTo(p.page)) heights.push_back(row->height());
    return heights;
  };
  const auto shown = row_heights();
  // Both variables have a row in the first stage, although TOKEN has no value there.
  ASSERT_EQ(shown.size(), 2u);
  expect_no_squeezed_input(p, "the reopened project");
  auto* editor = p.page->form_view()->project_editor();
  // Index 1 is production, where both variables have a value to show.
  editor->select_environment(1);
  settle();
  expect_no_squeezed_input(p, "in production");
  EXPECT_EQ(row_heights(), shown) << "one row height in every stage";
  ASSERT_TRUE(ds::testing::grab_to_png(p.window, "item_editor_project_reopened"));
}

TEST(ItemEditForm, ScreenshotsOfEveryKind) {
  const std::pair<const AppLocalizations*, const char*> languages[] = {{&AppLocalizations::en(), "en"},
                                                                       {&AppLocalizations::zh(), "zh"}};
  // Goes through the kinds by number and takes Project as the last one. A kind added after Project
  // would be left out unless this limit is changed.
  for (int k = 0; k <= static_cast<int>(ItemKind::Project); ++k) {
    const auto kind = static_cast<ItemKind>(k);
    for (const auto& [table, language] : languages) {
      for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
        Editor p(new_of(kind), {}, *table, brightness);
        EXPECT_EQ(p.find("item_edit_header")->height(), 50);
        // The window is 760 wide, so the column has to stop at its own limit instead of filling
        // the width.
        EXPECT_LE(p.find("item_edit_form_column")->width(), 720);
        EXPECT_EQ(p.find("item_edit_head_icon")->width(), 48);
        // Kind, language and theme all go into the name, so the four pictures of a kind do not
        // overwrite each other.
        const std::string name = "item_editor_" + std::to_string(k) + "_" + language + "_" +
                                 (brightness == ds::Brightness::light ? "light" : "dark");
        ASSERT_TRUE(ds::testing::grab_to_png(p.window, name));
      }
    }
  }
}

}  // namespace item_edit_page_test
