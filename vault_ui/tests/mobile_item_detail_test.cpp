// The narrow-layout item view offscreen, over the in-memory vault service,
// a recording navigator, scripted confirmations and the file-backed test
// authenticator: the round buttons, the More menu's sets, the content
// order, trash with Undo, refused permanent deletion, the duplicate's own
// id, and screenshots of a login with alerts and of a note.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "platform/desktop/file_authenticator.hpp"
#include "vault_ui/mobile/item_detail_view.hpp"
#include "vault_ui/mobile/narrow_item_actions.hpp"
#include "vault_ui/router/navigator.hpp"

namespace mobile_item_detail_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
namespace mobile = vault_ui::mobile;
namespace detail = vault_ui::vault::detail;
using app_core::l10n::AppLocalizations;
using models::ItemKind;

// The one point in time all tests share, in milliseconds. The test clock starts here, item times
// are offsets from it, and the expected id of the duplicate is computed from it.
constexpr std::int64_t now_ms = 1'718'452'800'000;

// The in-memory vault with a way to put a prepared list in place directly, so a test can start
// from a trashed or flagged item without running the actions that lead there.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // Publishes the given items as the complete new list. They are taken by value because each one
  // is moved into its shared form.
  void set(std::vector<models::VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
  // Deep search finishes at once with no matches, so it neither leaves work pending nor influences
  // these tests.
  svc::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    return svc::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
};

// Keeps a location stack like a real navigator and records what was pushed and how often something
// was popped. It starts two entries deep, so can_pop() is true and closing the item view leaves
// "/".
struct Navigator final : vault_ui::router::Navigator {
  std::vector<std::string> stack{"/", "/item/x"};
  std::vector<std::string> pushed;
  int pops = 0;
  void go(std::string_view location) override { stack.assign(1, std::string(location)); }
  // Pushes go into a list of their own as well as onto the stack, so a test can still see them
  // after a pop. The optional second argument is not recorded.
  void push(std::string_view location, std::optional<std::string>) override {
    pushed.emplace_back(location);
    stack.emplace_back(location);
  }
  bool can_pop() const override { return stack.size() > 1; }
  void pop() override {
    ++pops;
    stack.pop_back();
  }
  std::optional<std::string> top_location() const override { return stack.back(); }
};

// Collects all toasts as plain strings in one list. One with an action is flattened to message,
// label and duration, as in "Moved to Trash [Undo 5000]", so a single comparison covers all three.
struct Toasts final : vault_ui::utils::ToastPresenter {
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& label,
                        std::function<void()> action) override {
    shown.push_back(message + " [" + label + " " + std::to_string(duration.count()) + "]");
    // The action is stored, not run; the test decides when Undo is pressed, which may be after the
    // view is gone.
    undo = std::move(action);
  }
  void show_error(const std::string& message) override { shown.push_back(message); }
  std::vector<std::string> shown;
  std::function<void()> undo;
};

// The UI's biometric service over the file-backed authenticator: its
// answer file decides every check.
class FileBiometric final : public svc::BiometricService {
 public:
  explicit FileBiometric(std::filesystem::path answers)
      : authenticator_(platform::desktop::testing::make_file_authenticator(std::move(answers))) {}
  // Reports a device that is fully set up, so that the outcome of a check depends on the answer
  // file and not on a missing capability.
  svc::Task<svc::BiometricCapability> capability() override {
    return svc::Task<svc::BiometricCapability>::ready(
        svc::BiometricCapability{.available = true, .enrolled = true, .enabled = true, .key_held = true});
  }
  svc::Task<bool> enable() override { return svc::Task<bool>::ready(false); }
  svc::Task<void> disable() override { return svc::done_task(); }
  svc::Task<svc::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return svc::Task<svc::BiometricUnlockResult>::ready(svc::BiometricUnlockResult::Failed);
  }
  // Notes the reason shown to the user, then turns the authenticator's callback into a task. Only
  // the status ok counts as true; a cancelled check completes with false, not with an error.
  svc::Task<bool> verify(const std::string& reason) override {
    reasons.push_back(reason);
    app_core::async::Promise<bool, svc::ServiceError> checked;
    authenticator_->verify_user(QString::fromStdString(reason),
                                [checked](platform::desktop::VerifyOutcome outcome) mutable {
                                  checked.complete(outcome.status == platform::desktop::VerifyOutcome::Status::ok);
                                });
    return checked.future();
  }
  svc::Task<void> cancel_pending_prompt() override { return svc::done_task(); }
  svc::Task<void> renew_if_needed() override { return svc::done_task(); }
  std::vector<std::string> reasons;

 private:
  std::unique_ptr<platform::desktop::PlatformAuthenticator> authenticator_;
};

// The healthy baseline: not trashed, not archived, no alert flags, created a day (86'400'000 ms)
// and changed an hour (3'600'000 ms) before now. Tests change just the field they are about.
models::VaultItem login(std::string id = "x") {
  models::VaultItem item;
  item.id = std::move(id);
  item.kind = ItemKind::Login;
  item.title = "Alpha Bank";
  item.username = "ann@example.org";
  item.password = base::SecretString("correct-horse-battery-staple");
  item.urls = {"https://alpha.example"};
  item.host = "alpha.example";
  item.created_at = now_ms - 86'400'000;
  item.updated_at = now_ms - 3'600'000;
  return item;
}

// A base class and not a member of View, because bases are constructed first: the application must
// exist before the QWidget member of View is created.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// Everything one view needs, wired together and shown at phone width. Member order matters: the
// clock precedes the timers and vault that take it, and the scope comes after the services it
// overrides. The window is declared after the scope, so on destruction it takes the view down
// while the scope is still alive.
struct View : WidgetApp {
  explicit View(models::VaultItem shown, ds::Brightness brightness = ds::Brightness::light,
                std::vector<models::VaultItem> others = {}) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(390, 800);
    // The shown item goes in last, behind the others. It is copied, so shown.id stays usable below
    // after the list has been moved into the vault.
    others.push_back(shown);
    vault->set(std::move(others));
    svc::bind_item_list(*scope);
    scope->set(svc::selected_item_id_provider, std::optional<std::string>(shown.id));
    answers_file = std::filesystem::path(answers_dir.path().toStdString()) / "answer";
    mobile::MobileItemDetailParts parts;
    parts.panel.page = {scope.get(), &AppLocalizations::en(), &toasts, nullptr, &timers, ds::Scale()};
    parts.navigator = navigator.get();
    // Replaces the confirmation dialog with an immediate answer. confirm_answer is read when the
    // question is asked, so a test can change it between two actions on the same view.
    parts.adjust_host = [this](mobile::NarrowItemActionHost& host) {
      host.actions.confirm = [this](ds::ConfirmOptions options) {
        questions.push_back(options.message.toStdString());
        return ds::ConfirmFuture::ready(ds::ConfirmAnswer(confirm_answer));
      };
    };
    // The vault must already hold the item, since the view is given the vault's copy. The window
    // is the parent and owns the view, hence no delete here.
    view = new mobile::MobileItemDetailView(vault->get(shown.id), std::move(parts), &window);
    view->resize(window.size());
    window.show();
    settle();
  }
  // Handling an event can queue further ones, so several rounds are processed. The number is
  // fixed; nothing is waited for beyond that.
  void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // Overwrites the previous answer. The temporary stream is closed at the end of the statement, so
  // the word is in the file before the next action asks for it.
  void answer_checks(const char* word) { std::ofstream(answers_file) << word << "\n"; }
  // Waits for the action's task and then lets the interface catch up, so tests can check vault,
  // toasts and navigator right after it.
  void run(std::string_view action) {
    app_core::testing::wait_for(view->run_action(action));
    settle();
  }

  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  std::shared_ptr<Navigator> navigator = std::make_shared<Navigator>();
  QTemporaryDir answers_dir;
  std::filesystem::path answers_file;
  // The path is spelled out again because answers_file is still empty while members are
  // initialised; it gets the same value only in the constructor body.
  std::shared_ptr<FileBiometric> biometric =
      std::make_shared<FileBiometric>(std::filesystem::path(answers_dir.path().toStdString()) / "answer");
  // Each fake is cast to its interface before it goes into the scope, while the members keep the
  // concrete types, through which tests reach the recorded calls.
  std::unique_ptr<app_core::state::Scope> scope =
      std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
          app_core::state::override_value(app_core::services::favicon_service_provider,
                                          app_core::testing::unknown_site_icons()),
          app_core::state::override_value(svc::vault_service_provider,
                                          std::static_pointer_cast<svc::VaultService>(vault)),
          app_core::state::override_value(svc::biometric_service_provider,
                                          std::static_pointer_cast<svc::BiometricService>(biometric)),
          app_core::state::override_value(vault_ui::router::navigator_provider,
                                          std::static_pointer_cast<vault_ui::router::Navigator>(navigator))});
  QWidget window;
  Toasts toasts;
  // Owned by the window. A test may still delete it early, because a destroyed QObject removes
  // itself from its parent and is not deleted twice.
  mobile::MobileItemDetailView* view = nullptr;
  std::optional<bool> confirm_answer = true;
  std::vector<std::string> questions;
};

// Reduces a menu to its values in order, with "!" after destructive entries, so one comparison
// covers selection, order and the warning style.
std::vector<std::string> values(const std::vector<mobile::AdaptiveMenuItem<std::string>>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.value + (item.destructive ? "!" : ""));
  return out;
}

TEST(MobileItemDetailMenu, EachItemGetsItsSetOfEntries) {
  const auto& en = AppLocalizations::en();
  struct Case {
    const char* name;
    std::function<void(models::VaultItem&)> change;
    detail::MoreMenuFacts facts;
    std::vector<std::string> expected;
  };
  const auto none = [](models::VaultItem&) {};
  // What the cases show together: history needs a version above the first, move needs several
  // vaults, and change_kind is missing for a project. An item in the trash loses sharing, AI
  // access, move and archive, and gets restore and permanent deletion instead.
  const std::vector<Case> cases{
      {"version 1, one vault or an unloaded list",
       none,
       {},
       {"duplicate", "change_kind", "share", "ai_toggle", "archive", "trash!"}},
      {"a later version in several vaults",
       [](models::VaultItem& i) { i.version = 3; },
       {.several_vaults = true},
       {"history", "duplicate", "change_kind", "share", "ai_toggle", "move", "archive", "trash!"}},
      {"in the trash",
       [](models::VaultItem& i) { i.deleted_at = 1; },
       {.several_vaults = true},
       {"duplicate", "restore", "permanent_delete!"}},
      {"in the trash, version 2",
       [](models::VaultItem& i) {
         // Being in the trash doesn't hide the history: compared with the case before, only the
         // version differs, and history is back at the top.
         i.deleted_at = 1;
         i.version = 2;
       },
       {},
       {"history", "duplicate", "restore", "permanent_delete!"}},
      {"a project",
       [](models::VaultItem& i) { i.kind = ItemKind::Project; },
       {},
       {"duplicate", "share", "ai_toggle", "archive", "trash!"}},
      {"an ignored item",
       [](models::VaultItem& i) { i.watchtower_ignored = true; },
       {},
       {"duplicate", "change_kind", "share", "ai_toggle", "watchtower_ignore", "archive", "trash!"}},
      {"an alerting item",
       none,
       {.has_watchtower_alert = true},
       {"duplicate", "change_kind", "share", "ai_toggle", "watchtower_ignore", "archive", "trash!"}},
  };
  for (const auto& c : cases) {
    // A fresh item per case, so that no change carries over into the next one.
    auto item = login();
    c.change(item);
    EXPECT_EQ(values(mobile::narrow_more_items(en, item, c.facts)), c.expected) << c.name;
  }
  auto ignored = login();
  // Two entries name the opposite step once it has been taken: an ignored item reads "Include in
  // Security Check" and an archived one "Unarchive".
  ignored.watchtower_ignored = true;
  ignored.archived_at = 4;
  const auto items = mobile::narrow_more_items(en, ignored, {});
  std::vector<QString> labels;
  for (const auto& item : items) labels.push_back(item.label);
  EXPECT_EQ(labels,
            (std::vector<QString>{"Duplicate item", "Change type…", "Share with someone", "AI access · No access",
                                  "Include in Security Check", "Unarchive", "Move to Trash"}));
}

// Each block builds its own View with its own vault, so the favourite set in the first has no
// effect on the later ones.
TEST(MobileItemDetailView, TheBarAndTheContentFollowTheItem) {
  {
    View v(login());
    EXPECT_EQ(v.view->bar_buttons(), (std::vector<QString>{"Back", "Favorite", "Edit", "More"}));
    EXPECT_EQ(v.view->bar_button("Back")->size(), QSize(44, 44));
    // Presses the actual button, which also covers its connection to the action. The change must
    // reach the vault and come back to the view's own item.
    QTest::mouseClick(v.view->bar_button("Favorite"), Qt::LeftButton);
    v.settle();
    EXPECT_TRUE(v.vault->get("x")->favorite);
    EXPECT_TRUE(v.view->item()->favorite) << "the star follows the list";
    // Nothing is settled between this click and the check below, so Edit has to navigate within
    // the click itself.
    QTest::mouseClick(v.view->bar_button("Edit"), Qt::LeftButton);
    EXPECT_EQ(v.navigator->pushed, (std::vector<std::string>{"/item/x/edit"}));
    EXPECT_EQ(v.view->section_names(),
              (std::vector<QString>{"header", "fields", "security_line", "attachments", "meta"}))
        << "a healthy item shows only the one-line note under its fields";
    EXPECT_TRUE(v.view->badge_texts().front().startsWith("alpha.example · ")) << "the host, then the vault";
  }
  {
    auto listed = login();
    // A summary lacks the details, so the security line, attachments and meta sections are left
    // out, not shown with a verdict based on partial data.
    listed.summary_only = true;
    View v(listed);
    EXPECT_EQ(v.view->section_names(), (std::vector<QString>{"header", "fields"}))
        << "the list's copy judges nothing it has not read";
  }
  {
    auto trashed = login();
    // An item in the trash can't be edited, so Edit is gone from the bar while Favorite and More
    // remain.
    trashed.deleted_at = now_ms;
    View v(trashed);
    EXPECT_EQ(v.view->bar_buttons(), (std::vector<QString>{"Back", "Favorite", "More"}));
  }
  {
    models::VaultItem note;
    note.id = "n";
    note.kind = ItemKind::SecureNote;
    note.title = "Door codes";
    note.notes = "Front 4711";
    note.totp = base::SecretString("JBFHX9CSUMMI2IFV");
    View v(note);
    const auto names = v.view->section_names();
    // Asserted because names[1] and names[2] are read next.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[1], "notes") << "a note's notes come above its fields";
    EXPECT_EQ(names[2], "fields");
    EXPECT_EQ(v.view->badge_texts().back(), "2FA enabled");
  }
  {
    auto with_notes = login();
    with_notes.notes = "Branch 12";
    with_notes.flags.pwned = true;
    View v(with_notes);
    const auto names = v.view->section_names();
    EXPECT_EQ(names[1], "security_compact") << "an alert sits under the header";
    const auto fields = std::find(names.begin(), names.end(), QString("fields"));
    const auto notes = std::find(names.begin(), names.end(), QString("notes"));
    EXPECT_LT(fields, notes) << "other kinds show their notes below the fields";
  }
}

// Runs the same action twice, first declined and then confirmed. The declined run asks too, which
// is why two questions are recorded but only one toast and one pop.
TEST(MobileItemDetailView, TrashAsksClosesTheViewAndUndoRestores) {
  View v(login());
  v.confirm_answer = false;
  v.run("trash");
  EXPECT_FALSE(v.vault->get("x")->in_trash()) << "cancelled";
  v.confirm_answer = true;
  v.run("trash");
  ASSERT_EQ(v.questions.size(), 2u);
  EXPECT_EQ(v.questions.back(),
            "\"Alpha Bank\" will be moved to Trash. You can restore it under Settings → Trash (auto-deleted after 30 "
            "days). Continue?");
  EXPECT_TRUE(v.vault->get("x")->in_trash());
  // The selection is cleared as well as the view closed; otherwise it would still point at an item
  // that is now in the trash.
  EXPECT_EQ(v.scope->read(svc::selected_item_id_provider), std::nullopt);
  EXPECT_EQ(v.navigator->pops, 1);
  EXPECT_EQ(v.toasts.shown, (std::vector<std::string>{"Moved to Trash [Undo 5000]"}));
  // Removes the view before Undo is pressed. The stored action must therefore work without the
  // view, holding for itself whatever it needs to restore the item.
  delete v.view;
  ASSERT_TRUE(v.toasts.undo);
  v.toasts.undo();
  EXPECT_FALSE(v.vault->get("x")->in_trash()) << "Undo works after the view has gone";
}

// Restoring and archiving finish with the item and close the view once. Changing the type only
// opens the editor on top, at the same location as Edit, so nothing is popped.
TEST(MobileItemDetailView, RestoreArchiveAndKindChangeLeaveTheViewAsTheyShould) {
  {
    auto trashed = login();
    trashed.deleted_at = now_ms;
    View v(trashed);
    v.run("restore");
    EXPECT_FALSE(v.vault->get("x")->in_trash());
    EXPECT_EQ(v.navigator->pops, 1);
    EXPECT_EQ(v.toasts.shown, (std::vector<std::string>{"Restored from Trash"}));
  }
  {
    View v(login());
    v.run("archive");
    EXPECT_TRUE(v.vault->get("x")->archived_at.has_value());
    EXPECT_EQ(v.toasts.shown, (std::vector<std::string>{"Archived"}));
    EXPECT_EQ(v.navigator->pops, 1);
  }
  {
    View v(login());
    v.run("change_kind");
    EXPECT_EQ(v.navigator->pushed, (std::vector<std::string>{"/item/x/edit"}));
    EXPECT_EQ(v.navigator->pops, 0);
  }
}

// Permanent deletion has two gates in a row, the question and then the presence check. The
// question is answered with yes by default, so the first attempt fails at the check alone.
TEST(MobileItemDetailView, RefusedPresenceCheckKeepsTheItemAndSaysSo) {
  auto trashed = login();
  trashed.deleted_at = now_ms;
  View v(trashed);
  v.answer_checks("canceled");
  v.run("permanent_delete");
  EXPECT_EQ(v.questions,
            (std::vector<std::string>{"“Alpha Bank” will be permanently deleted and cannot be recovered. Continue?"}));
  EXPECT_EQ(v.biometric->reasons, (std::vector<std::string>{"Delete permanently"}));
  EXPECT_NE(v.vault->get("x"), nullptr);
  EXPECT_EQ(v.navigator->pops, 0);
  EXPECT_EQ(v.toasts.shown, (std::vector<std::string>{"Authentication cancelled — action not performed"}));
  // The retry uses the same view: a refused check must leave the action usable. Its toast is read
  // with back() because the first one is still in the list.
  v.answer_checks("ok");
  v.run("permanent_delete");
  EXPECT_EQ(v.vault->get("x"), nullptr);
  EXPECT_EQ(v.navigator->pops, 1);
  EXPECT_EQ(v.toasts.shown.back(), "Permanently deleted");
}

// The copy is added behind the original, which keeps its own id, and the view stays on the
// original.
TEST(MobileItemDetailView, TheDuplicateGetsAnIdOfItsOwn) {
  View v(login());
  v.run("duplicate");
  const auto items = v.vault->items();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_NE(items->front()->id, items->back()->id);
  // The id is built from the clock in microseconds: 1'718'452'800'000 ms times 1000 gives
  // "dup_1718452800000000". This is predictable only because the test clock stands still.
  EXPECT_EQ(items->back()->id, "dup_" + std::to_string(now_ms * 1000));
  EXPECT_EQ(items->back()->title, "Alpha Bank (copy)");
  EXPECT_EQ(v.toasts.shown, (std::vector<std::string>{"Copied"}));
  EXPECT_EQ(v.navigator->pops, 0) << "the view stays";
}

// Renders both views in each theme and checks that the picture could be saved; it is not compared
// with a stored one. The theme is part of the name, so the dark run doesn't overwrite the light
// one.
TEST(MobileItemDetailScreens, ALoginWithAlertsAndANoteInBothThemes) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string tone = brightness == ds::Brightness::light ? "light" : "dark";
    {
      auto alerting = login();
      alerting.flags.pwned = true;
      alerting.flags.weak = true;
      alerting.ai_readable = true;
      alerting.tags = {"work"};
      alerting.notes = "Branch 12, ask for Mia";
      View v(alerting, brightness);
      auto shot = ds::testing::grab_to_png(v.window, "narrow_detail_login_alerts_" + tone);
      // The message after << is evaluated only when the expectation fails, so error() is not
      // called on a result that holds a value.
      EXPECT_TRUE(shot.has_value()) << shot.error();
    }
    {
      models::VaultItem note;
      note.id = "n";
      note.kind = ItemKind::SecureNote;
      note.title = "Door codes";
      note.notes = "# Doors\n\n- Front: 4711\n- Garage: 0815";
      note.created_at = now_ms - 86'400'000;
      note.updated_at = now_ms;
      View v(note, brightness);
      auto shot = ds::testing::grab_to_png(v.window, "narrow_detail_note_" + tone);
      EXPECT_TRUE(shot.has_value()) << shot.error();
    }
  }
}

}  // namespace mobile_item_detail_test
