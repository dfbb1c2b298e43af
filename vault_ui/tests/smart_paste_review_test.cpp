// The review of several pasted accounts: the duplicate test, merging, the
// items drafts become and the one-at-a-time save on a fake vault; then the
// dialog offscreen, with screenshots at light and dark.
#include "vault_ui/vault/smart_paste_review.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <set>

#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/smart_paste_review_view.hpp"

namespace smart_paste_review_test {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using svc::SmartPastePrefill;
using vault_ui::vault::SmartPasteDraft;
using vault_ui::vault::SmartPasteDraftBadge;
using vault_ui::vault::SmartPasteReviewModel;
using vault_ui::vault::SmartPasteSaveOutcome;

// The password defaults to a filled one, so a case about titles, users or hosts need not mention
// it. A missing field is passed as `nullopt`, which stays different from the blank strings some
// cases pass on purpose.
SmartPastePrefill login(std::optional<std::string> title, std::optional<std::string> url,
                        std::optional<std::string> user, std::string password = "pw") {
  SmartPastePrefill group;
  group.title = std::move(title);
  group.url = std::move(url);
  group.username = std::move(user);
  group.password = base::SecretString(password);
  return group;
}

// Sets no title, user or website, so a draft made from it has only the SSID to take its title from
// and to be compared by.
SmartPastePrefill wifi(std::string ssid) {
  SmartPastePrefill group;
  group.ssid = std::move(ssid);
  group.password = base::SecretString("wifi-pass");
  return group;
}

// For a login the subtitle is the user name and for a Wi-Fi item the SSID; the duplicate test is
// checked against these values.
models::VaultItemPtr stored(models::ItemKind kind, std::string title, std::optional<std::string> subtitle,
                            std::optional<std::string> host, bool trashed = false) {
  models::VaultItem item;
  // The id is built before the title is moved into the item two lines down; after the move the
  // parameter no longer reliably holds the text.
  item.id = "id-" + title;
  item.kind = kind;
  item.title = std::move(title);
  item.subtitle = std::move(subtitle);
  item.host = std::move(host);
  if (trashed) item.deleted_at = 1;
  return models::share(std::move(item));
}

// A vault whose creates finish on a later turn of the loop; the listed
// creates fail.
class SlowVault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  // Numbers of the creates to refuse, counted from 1 over the whole life of the vault and not per
  // save. With {2}, a retry of the refused item is call 3 and goes through.
  std::set<int> failing_calls;
  int calls = 0;
  std::vector<models::VaultItem> created;

  // Publishes a ready list without going through a create, so `calls` and `created` still count
  // only what a save did.
  void replace(models::ItemList items) { publish(std::move(items)); }

  svc::Task<std::string> create_and_wait(models::VaultItemPtr item) override {
    app_core::async::Promise<std::string, svc::ServiceError> answer;
    // The verdict is fixed when the call arrives, not when the timer fires, so it depends on call
    // order alone.
    const bool fail = failing_calls.contains(++calls);
    // The answer comes from the event loop, which lets a test look at the state between the start
    // and the end of a save. The lambda holds its own copies of the item and the promise, but only
    // a pointer to the vault, so the vault must outlive the timer.
    QTimer::singleShot(0, [this, item, answer, fail]() mutable {
      if (fail) return answer.complete(std::unexpected(svc::ServiceError{"disk full"}));
      created.push_back(*item);
      // Numbered after the push and by successes only: if A is stored, B refused and B then
      // retried, A gets core-1 and B gets core-2, although B's retry was the third call.
      answer.complete("core-" + std::to_string(created.size()));
    });
    return answer.future();
  }
};

// Runs the event loop until the task completes. The outer optional is empty if no answer came in
// time, and the inner result can still hold the task's own error, which is why callers test both,
// as in `first && *first`, before reading the value.
template <class T>
std::optional<typename svc::Task<T>::Result> wait(svc::Task<T> task) {
  std::optional<typename svc::Task<T>::Result> answer;
  task.then(nullptr, [&](typename svc::Task<T>::Result result) { answer = std::move(result); });
  app_core::testing::process_events_until([&] { return answer.has_value(); });
  return answer;
}

TEST(SmartPasteReview, SameTrimsAndIgnoresCaseButNeedsBothSides) {
  using vault_ui::vault::smart_paste_same;
  struct Case {
    std::optional<std::string_view> a, b;
    bool same;
  };
  // Two blank strings are equal as text yet must not match: a value that is empty after trimming
  // counts as missing, otherwise all accounts without a user name would look like duplicates of
  // each other.
  const Case cases[] = {
      {" Ann@Mail.example ", "ann@mail.example", true},
      {"ann", "  ANN\t", true},
      {std::nullopt, "ann", false},
      {"   ", "   ", false},
      {"ann", std::nullopt, false},
      {"ann", "anne", false},
  };
  for (const auto& c : cases) EXPECT_EQ(smart_paste_same(c.a, c.b), c.same) << c.a.value_or("-");
}

TEST(SmartPasteReview, AlreadyInTheVaultByKindUserAndHostOrTitle) {
  using vault_ui::vault::smart_paste_already_in_vault;
  // Each entry invites one wrong match: the forum login fits by user and host but is in the trash,
  // the intranet login has no host, and the password item carries a network name although it is
  // not a Wi-Fi item.
  const auto items = models::make_item_list({
      stored(models::ItemKind::Login, "Acme", "ann@acme.example", "acme.example"),
      stored(models::ItemKind::Login, "Old forum", "bob", "forum.example", true),
      stored(models::ItemKind::Login, "Intranet", "carl", std::nullopt),
      stored(models::ItemKind::Wifi, "Home", "HomeNet", std::nullopt),
      stored(models::ItemKind::Password, "Office", "OfficeNet", std::nullopt),
  });
  struct Case {
    const char* name;
    SmartPastePrefill group;
    bool already;
  };
  // The first group matches because its address reduces to acme.example and its user name matches
  // once trimmed and compared without case; its title "x" plays no part. The second shares title
  // and user with the stored login but has another host, so the title decides only when the group
  // has no address.
  const Case cases[] = {
      {"user and host, any case and space", login("x", "HTTPS://www.Acme.example/login", " ANN@acme.example "), true},
      {"same user, other host", login("Acme", "https://shop.example", "ann@acme.example"), false},
      {"only in the trash", login("f", "https://forum.example", "bob"), false},
      {"no address: user and title", login(" intranet ", std::nullopt, "Carl"), true},
      {"no address, other title", login("Wiki", std::nullopt, "carl"), false},
      {"no user never counts", login("Acme", "https://acme.example", std::nullopt), false},
      {"Wi-Fi by SSID", wifi("homenet"), true},
      {"Wi-Fi only against Wi-Fi items", wifi("OfficeNet"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(smart_paste_already_in_vault(c.group, items), c.already) << c.name;
  // The model runs the same test on each group as it builds the drafts. A duplicate is kept in the
  // list but starts unticked, so saving it takes a deliberate tick; the new network starts ticked,
  // which gives a count of 1.
  const SmartPasteReviewModel model({login("x", "https://acme.example", "ann@acme.example"), wifi("Cafe")}, items);
  EXPECT_TRUE(model.drafts()[0].already_in_vault);
  EXPECT_FALSE(model.drafts()[0].ticked);
  EXPECT_EQ(model.drafts()[0].badge(), SmartPasteDraftBadge::already_saved);
  EXPECT_TRUE(model.drafts()[1].ticked);
  EXPECT_TRUE(model.drafts()[1].is_wifi);
  EXPECT_EQ(model.ticked_count(), 1u);
}

TEST(SmartPasteReview, MergeFillsOnlyEmptyFieldsAndAppendsNotes) {
  // The upper password is two spaces. Blank counts as empty here, so the lower draft's password
  // fills it, while the title and user name already present above win over the lower ones.
  auto upper = login("Acme", std::nullopt, "ann", "  ");
  upper.notes = base::SecretString(" first note ");
  auto lower = login("Other", "https://acme.example", "bob", " p@ss ");
  lower.notes = base::SecretString("\nsecond note\n");
  lower.password_guessed = true;
  SmartPasteReviewModel model({upper, lower, login("Third", std::nullopt, "c")}, {});
  // The lower draft is still ticked, so this shows that the merged draft keeps the upper one's
  // tick and merging does not put an unticked account back into the save.
  model.drafts()[0].ticked = false;
  model.merge_up(1);
  ASSERT_EQ(model.drafts().size(), 2u);
  const auto& merged = model.drafts()[0];
  EXPECT_EQ(merged.title, "Acme");
  EXPECT_EQ(merged.username, "ann");
  EXPECT_EQ(merged.url, "https://acme.example");
  EXPECT_EQ(merged.password.view(), " p@ss ");  // taken untrimmed
  // Each note is trimmed before the two are joined with a single line break, so the outer spaces
  // and line breaks of both disappear.
  EXPECT_EQ(merged.notes.view(), "first note\nsecond note");
  EXPECT_FALSE(merged.ticked);
  EXPECT_FALSE(merged.password_guessed);
  EXPECT_EQ(model.drafts()[1].title, "Third");
  model.merge_up(0);  // the first has nothing above it
  EXPECT_EQ(model.drafts().size(), 2u);
  // The return value tells whether drafts remain: of the two left after the merge, removing one
  // answers true and removing the last answers false. The dialog test below shows it closing at
  // that point.
  EXPECT_TRUE(model.remove(1));
  EXPECT_FALSE(model.remove(0));
  // Nothing was saved, so closing answers no value rather than a count of 0.
  EXPECT_EQ(model.result_on_close(), std::nullopt);
}

TEST(SmartPasteReview, DraftsBecomeItemsWithTheirTitleFallbacks) {
  struct Case {
    const char* name;
    SmartPastePrefill group;
    std::string title;
  };
  const Case cases[] = {
      {"own title, trimmed", login(" Acme ", "https://acme.example", "ann"), "Acme"},
      {"host of the website", login(std::nullopt, " https://www.Shop.example:8443/cart ", "ann"), "Shop.example:8443"},
      {"user name without a website", login("  ", std::nullopt, " ann "), "ann"},
      {"Wi-Fi by its SSID", wifi(" Cafe "), "Cafe"},
      {"nothing at all", login(std::nullopt, std::nullopt, std::nullopt), ""},
  };
  for (const auto& c : cases) {
    const auto draft = SmartPasteDraft::from_group(c.group, false, 1);
    EXPECT_EQ(draft.to_item(1'700'000'000'123'456, 2).title, c.title) << c.name;
  }
  // The time is in microseconds and the second argument is the item's position in the save. The id
  // keeps both whole, while `created_at` is in milliseconds: 1700000000123456 becomes
  // 1700000000123. The position keeps items of one save apart when they share a start time.
  const auto item = SmartPasteDraft::from_group(login("A", " https://www.acme.example/x ", " ann ", " pw "), false, 1)
                        .to_item(1'700'000'000'123'456, 2);
  EXPECT_EQ(item.id, "paste_1700000000123456_2");
  EXPECT_EQ(item.kind, models::ItemKind::Login);
  EXPECT_EQ(item.username, "ann");
  // The item gets the password without its outer spaces, unlike a merge, which carries them over
  // unchanged.
  EXPECT_EQ(item.password->view(), "pw");
  EXPECT_EQ(item.urls, std::vector<std::string>{"https://www.acme.example/x"});
  EXPECT_EQ(item.host, "acme.example");
  // Empty notes become an absent field, not a present but empty secret.
  EXPECT_FALSE(item.notes);
  EXPECT_TRUE(item.extra.empty());
  EXPECT_EQ(item.created_at, 1'700'000'000'123);
  EXPECT_EQ(item.version, 1);
  EXPECT_FALSE(item.vault_id);
  // A network has no field of its own for the SSID, so it travels as an extra entry under the key
  // "ssid"; user name, host and addresses stay unset.
  const auto network = SmartPasteDraft::from_group(wifi("Cafe"), false, 1).to_item(5'000, 0);
  EXPECT_EQ(network.kind, models::ItemKind::Wifi);
  EXPECT_FALSE(network.username);
  EXPECT_FALSE(network.host);
  EXPECT_TRUE(network.urls.empty());
  ASSERT_EQ(network.extra.size(), 1u);
  EXPECT_EQ(network.extra[0].first, "ssid");
  EXPECT_EQ(network.extra[0].second.view(), "Cafe");
}

TEST(SmartPasteReview, AFailedCreateKeepsItAndTheRestAndTheTotalCountsEveryRun) {
  // The vault answers through a timer, and timers need a Qt application, so this must come before
  // the first save.
  design_system::testing::ensure_widget_application();
  base::testing::TestClock clock;
  SlowVault vault(clock);
  // The first run stores A, is refused at B and stops without trying C. B, C and the unticked D
  // remain, with their ticks as they were, so the same save can simply be repeated.
  vault.failing_calls = {2};
  SmartPasteReviewModel model({login("A", std::nullopt, "a"), login("B", std::nullopt, "b"),
                               login("C", std::nullopt, "c"), login("D", std::nullopt, "d")},
                              {});
  model.drafts()[3].ticked = false;
  auto first = wait(model.save(vault));
  // A refused create is not an error of the task: the save still completes normally, with an
  // outcome of kind `failed` that carries the vault's error.
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->kind, SmartPasteSaveOutcome::Kind::failed);
  EXPECT_EQ((*first)->failure->message, "disk full");
  EXPECT_FALSE(model.saving());
  ASSERT_EQ(model.drafts().size(), 3u);
  EXPECT_EQ(model.drafts()[0].title, "B");
  EXPECT_TRUE(model.drafts()[0].ticked && model.drafts()[1].ticked);
  EXPECT_FALSE(model.drafts()[2].ticked);
  EXPECT_EQ(model.result_on_close(), std::optional<int>(1));

  auto second = wait(model.save(vault));
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->kind, SmartPasteSaveOutcome::Kind::saved);
  // The total adds up the runs, 1 from the first and 2 from the second, but `first_id` belongs to
  // the latest run: B, stored as core-2.
  EXPECT_EQ((*second)->total_saved, 3);
  EXPECT_EQ((*second)->first_id, "core-2");
  std::vector<std::string> titles;
  for (const auto& item : vault.created) titles.push_back(item.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "C"}));
  // Positions count within each save.
  EXPECT_TRUE(vault.created[1].id.starts_with("paste_") && vault.created[1].id.ends_with("_0"));
  EXPECT_TRUE(vault.created[2].id.ends_with("_1"));

  model.drafts()[0].ticked = false;
  auto none = wait(model.save(vault));
  ASSERT_TRUE(none && *none);
  EXPECT_EQ((*none)->kind, SmartPasteSaveOutcome::Kind::nothing_ticked);
  // Two calls in the first run (A, and B refused) and two in the second (B and C). The save with
  // nothing ticked never reached the vault.
  EXPECT_EQ(vault.calls, 4);
}

// The dialog over a themed window, on the fake vault.
struct ReviewWindow {
  // The application must exist before the window is made, and the vault gets its items before a
  // dialog can open and compare against them. The override makes the scope hand out this same
  // vault, so a test can inspect what the dialog stored.
  explicit ReviewWindow(ds::Brightness brightness = ds::Brightness::light,
                        models::ItemList items = models::make_item_list({})) {
    ds::testing::ensure_widget_application();
    vault = std::make_shared<SlowVault>(clock);
    vault->replace(std::move(items));
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider, std::shared_ptr<svc::VaultService>(vault))});
    window = std::make_unique<QWidget>();
    window->resize(640, 900);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    window->show();
  }

  // Returns the pending answer without waiting for it, after letting the dialog get built. The
  // dialog is given pointers to this object's window, scope and toasts, so the `ReviewWindow` must
  // outlive it.
  svc::Task<std::optional<int>> open(std::vector<SmartPastePrefill> groups) {
    auto answer = vault_ui::vault::review_and_save_smart_paste_groups(
        {window.get(), scope.get(), &AppLocalizations::en(), &toasts, ds::Scale()}, std::move(groups));
    settle();
    return answer;
  }
  // Looks the dialog up on each call, so it gives null once a closed dialog has been deleted; a
  // pointer kept from before that no longer may be used.
  vault_ui::vault::SmartPasteReviewDialog* dialog() const {
    return window->findChild<vault_ui::vault::SmartPasteReviewDialog*>("smart_paste_review");
  }
  // `processEvents` alone does not reliably deliver deferred deletes, so they are sent explicitly.
  // Several rounds are run because handling one event can queue another.
  static void settle() {
    for (int i = 0; i < 6; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // Members are destroyed in reverse order, so the window goes first and takes its child widgets
  // with it while the toasts, scope, vault and clock still exist. Keep the window last.
  base::testing::TestClock clock;
  std::shared_ptr<SlowVault> vault;
  std::unique_ptr<app_core::state::Scope> scope;
  project_fakes::TextToasts toasts;
  std::unique_ptr<QWidget> window;
};

TEST(SmartPasteReviewDialog, NoGroupsNoDialog) {
  ReviewWindow w;
  auto answer = w.open({});
  ASSERT_TRUE(answer.is_ready());
  EXPECT_EQ(w.dialog(), nullptr);
  auto result = wait(std::move(answer));
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, std::nullopt);
}

TEST(SmartPasteReviewDialog, SavesTheTickedAccountsAndSelectsTheFirst) {
  ReviewWindow w(ds::Brightness::light,
                 models::make_item_list({stored(models::ItemKind::Login, "Acme", "ann", "acme.example")}));
  // The outer optional says whether the dialog has answered at all, the inner one whether anything
  // was saved. Closing without a save therefore sets the outer and leaves the inner empty.
  std::optional<std::optional<int>> answer;
  w.open({login("Acme", "https://acme.example", "ann"), login("Shop", "https://shop.example", "bob"), wifi("Cafe")})
      .then(nullptr, [&](auto result) { answer = *result; });
  auto* dialog = w.dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title_label()->text().toStdString(), "3 accounts recognised");
  EXPECT_EQ(dialog->save_button()->options().label.toStdString(), "Save 2");
  ASSERT_EQ(dialog->cards().size(), 3u);
  ASSERT_NE(dialog->cards()[0]->badge_label(), nullptr);
  EXPECT_EQ(dialog->cards()[0]->badge_label()->text().toStdString(), "Already saved");
  EXPECT_EQ(dialog->cards()[0]->second_line()->text().toStdString(), "ann");

  // Ticking the duplicate saves another copy; each tick rebuilds the count.
  QTest::mouseClick(dialog->cards()[0]->checkbox(), Qt::LeftButton);
  w.settle();
  EXPECT_EQ(dialog->save_button()->options().label.toStdString(), "Save 3");
  QTest::mouseClick(dialog->cards()[2]->checkbox(), Qt::LeftButton);
  w.settle();
  EXPECT_EQ(dialog->save_button()->options().label.toStdString(), "Save 2");
  // Only starts the save. The vault answers on a later turn of the loop, so the busy state of the
  // buttons can be checked before any event is processed.
  dialog->save();
  EXPECT_TRUE(dialog->model().saving());
  EXPECT_TRUE(dialog->save_button()->options().loading);
  EXPECT_TRUE(dialog->cancel_button()->options().disabled);
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<int>(2));
  // The selected item is the first one stored, under the id the vault gave it and not the "paste_"
  // id it was sent with. Here that is the ticked copy of Acme.
  EXPECT_EQ(w.scope->read(svc::selected_item_id_provider), std::optional<std::string>("core-1"));
  ASSERT_EQ(w.vault->created.size(), 2u);
  EXPECT_EQ(w.vault->created[1].title, "Shop");
  w.settle();
  EXPECT_EQ(w.dialog(), nullptr);
}

TEST(SmartPasteReviewDialog, NothingTickedToastsAndRemovingTheLastClosesWithNoResult) {
  ReviewWindow w;
  std::optional<std::optional<int>> answer;
  w.open({login("A", std::nullopt, "a"), login("B", std::nullopt, "b")}).then(nullptr, [&](auto result) {
    answer = *result;
  });
  auto* dialog = w.dialog();
  ASSERT_NE(dialog, nullptr);
  // Changes the model directly without refreshing the cards; `save` reads the ticks from the
  // model.
  for (auto& draft : dialog->model().drafts()) draft.ticked = false;
  dialog->save();
  w.settle();
  EXPECT_EQ(w.toasts.shown, std::vector<std::string>{"Nothing ticked to save yet"});
  EXPECT_FALSE(answer);
  // The second draft moves up to position 0, so the same call again removes the last one and
  // closes the dialog.
  dialog->remove(0);
  w.settle();
  EXPECT_EQ(dialog->title_label()->text().toStdString(), "1 accounts recognised");
  dialog->remove(0);
  w.settle();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::nullopt);
}

TEST(SmartPasteReviewDialog, AFailedSaveToastsKeepsTheRestAndClosingAnswersWhatWasSaved) {
  ReviewWindow w;
  w.vault->failing_calls = {2};
  std::optional<std::optional<int>> answer;
  w.open({login("A", std::nullopt, "a"), login("B", std::nullopt, "b"), login("C", std::nullopt, "c")})
      .then(nullptr, [&](auto result) { answer = *result; });
  auto* dialog = w.dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->save();
  // Waits for the end of the save and not for an answer, because a failed save leaves the dialog
  // open and gives none.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return !dialog->model().saving(); }));
  w.settle();
  ASSERT_EQ(w.toasts.shown.size(), 1u);
  EXPECT_TRUE(w.toasts.shown[0].starts_with("error: ")) << w.toasts.shown[0];
  EXPECT_EQ(dialog->cards().size(), 2u);
  EXPECT_EQ(dialog->save_button()->options().label.toStdString(), "Save 2");
  dialog->cancel();
  ASSERT_TRUE(answer);
  // Cancelling after a partial save still reports the one account already stored, so the caller
  // does not take it for a review without result.
  EXPECT_EQ(*answer, std::optional<int>(1));
}

TEST(SmartPasteReviewDialog, EditsFollowInTheHeaderAndTheWebsiteHint) {
  ReviewWindow w;
  w.open({login(std::nullopt, std::nullopt, "ann"), login("B", std::nullopt, "b")});
  auto* dialog = w.dialog();
  ASSERT_NE(dialog, nullptr);
  // A tap on the header row (beside the checkbox) opens the card.
  auto* header = dialog->cards()[0]->header();
  // Clicks 4 pixels from the right edge, well away from the checkbox, so the card opens and its
  // tick stays as it was.
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 4, header->height() / 2));
  w.settle();
  EXPECT_TRUE(dialog->model().drafts()[0].expanded);
  EXPECT_TRUE(dialog->model().drafts()[0].ticked);
  dialog->merge_up(5);  // out of range: nothing but a rebuild
  w.settle();
  // Fetched again so the checks look at the card shown after the rebuild. With neither title nor
  // website, the user name moves up to the first line and the second line is hidden.
  auto* card = dialog->cards()[0];
  EXPECT_EQ(card->first_line()->text().toStdString(), "ann");
  EXPECT_TRUE(card->second_line()->isHidden());
  ASSERT_NE(card->website_hint(), nullptr);
  EXPECT_FALSE(card->website_hint()->isHidden());
  EXPECT_EQ(card->merge_button(), nullptr);
  // Typed as a user would: only edits reach the draft.
  QTest::keyClicks(card->input("draft_title")->editor(), "Mail");
  QTest::keyClicks(card->input("draft_url")->editor(), "https://mail.example");
  // Checked without letting the loop run again: the header and the hint follow each keystroke
  // directly. The typed title takes the first line, so the user name drops to the second.
  EXPECT_EQ(card->first_line()->text().toStdString(), "Mail");
  EXPECT_EQ(card->second_line()->text().toStdString(), "ann");
  EXPECT_TRUE(card->website_hint()->isHidden());
  EXPECT_EQ(dialog->model().drafts()[0].url, "https://mail.example");
}

TEST(SmartPasteReviewDialog, Screenshots) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    ReviewWindow w(brightness,
                   models::make_item_list({stored(models::ItemKind::Login, "Acme", "ann", "acme.example")}));
    auto guessed = login("Shop", std::nullopt, "bob@shop.example", "Xk29!pq");
    guessed.password_guessed = true;
    guessed.notes = base::SecretString("Security question: first pet");
    w.open({login("Acme", "https://acme.example", "ann"), guessed, wifi("Cafe Corner")});
    auto* dialog = w.dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->model().drafts()[0].expanded = true;
    dialog->model().drafts()[1].expanded = true;
    // The drafts were opened behind the dialog's back, and a merge out of range changes nothing
    // but rebuilds the cards, which makes them appear open.
    dialog->merge_up(9);
    w.settle();
    EXPECT_LE(dialog->frame().panel().width(), vault_ui::vault::smart_paste_review_max_width);
    // The fields' text in the theme's colour, so it shows on the dark card too.
    auto* title = dialog->cards()[0]->input("draft_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->editor()->palette().color(QPalette::Text),
              ds::to_qcolor(ds::zelvi_colors(brightness).text_primary));
    // The suffix gives each brightness its own image, so the dark one does not overwrite the light
    // one.
    const std::string theme = brightness == ds::Brightness::light ? "_light" : "_dark";
    ASSERT_TRUE(ds::testing::grab_to_png(*w.window, "smart_paste_review" + theme));
  }
}

}  // namespace smart_paste_review_test
