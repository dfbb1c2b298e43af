// The vault home's rules over fakes: the detail side's precedence and fade
// keys, the tap that asks the editor, the narrowed window's page push, the
// quick-action table, the new-item flow with fake recognisers and the new
// item menu's order, texts and sizes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/vault/home/home_rules.hpp"
#include "vault_ui/vault/home/new_item_flow.hpp"
#include "vault_ui/vault/home/new_item_menu_layout.hpp"
#include "vault_ui/vault/home/pending_prefills.hpp"
#include "vault_ui/vault/home/quick_action_runner.hpp"
#include "vault_ui/vault/home/taken_back_notice.hpp"

namespace vault_home_rules_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace home = vault_ui::vault::home;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using svc::Task;
using vault_ui::shell::LayoutMode;
using vault_ui::shell::SidebarSection;
using vault_ui::shell::SidebarSelection;

// A kind being created beats an id being edited, which beats the selected id; with none of the
// three the pane is empty. The first row has all three set, Wifi, "a" and "b", and still gives the
// new item's editor. Both editors share the key "editor", so passing from one to the other does
// not change the key, while going from a detail to an editor does.
TEST(VaultHomeDetail, FirstMatchWinsAndTheFadeKeyFollowsTheKindOfContent) {
  struct Case {
    home::DetailFacts facts;
    home::DetailContent content;
    const char* key;
  };
  const std::vector<Case> cases = {
      {{ItemKind::Wifi, "a", "b"}, home::DetailContent::new_item_editor, "editor"},
      {{std::nullopt, "a", "b"}, home::DetailContent::item_editor, "editor"},
      {{std::nullopt, std::nullopt, std::nullopt}, home::DetailContent::empty, "empty"},
      {{std::nullopt, std::nullopt, "b"}, home::DetailContent::detail, "detail"},
  };
  for (const auto& c : cases) {
    const auto content = home::detail_content_for(c.facts);
    EXPECT_EQ(content, c.content) << c.key;
    EXPECT_EQ(home::fade_key(content), c.key);
  }
  // One item's detail replacing another's keeps the key, so nothing fades.
  EXPECT_EQ(home::fade_key(home::detail_content_for({std::nullopt, std::nullopt, "x"})),
            home::fade_key(home::detail_content_for({std::nullopt, std::nullopt, "y"})));
}

// The last argument is the tapped id, judged against what is open in the editor and not against
// the selection. With "a" being edited, a tap on "a" asks nothing, but a tap on "b" asks even
// though "b" is already the selected id. A new item has no id to match, so a tap on an existing
// item asks. With no editor open there is nothing to lose.
TEST(VaultHomeDetail, OnlyAnotherItemOrANewOneAsksTheEditor) {
  EXPECT_FALSE(home::tap_needs_exit_confirm({std::nullopt, "a", "a"}, "a"));
  EXPECT_TRUE(home::tap_needs_exit_confirm({std::nullopt, "a", "b"}, "b"));
  EXPECT_TRUE(home::tap_needs_exit_confirm({ItemKind::Login, std::nullopt, "a"}, "a"));
  EXPECT_FALSE(home::tap_needs_exit_confirm({std::nullopt, std::nullopt, "a"}, "b"));
}

TEST(VaultHomeDetail, ANarrowedWindowPushesTheOpenItemsPage) {
  // Each call both answers and records the layout it was given, so the order of these calls is the
  // test. Only the step from desktop to mobile answers true here; the same mobile asked again is
  // false, because by then the previous layout is mobile too.
  home::LayoutHistory history;
  EXPECT_FALSE(history.just_narrowed(LayoutMode::mobile));  // the first build knows no previous layout
  EXPECT_FALSE(history.just_narrowed(LayoutMode::desktop));
  EXPECT_TRUE(history.just_narrowed(LayoutMode::mobile));
  EXPECT_FALSE(history.just_narrowed(LayoutMode::mobile));
  EXPECT_FALSE(history.just_narrowed(LayoutMode::tablet));

  // The first two flags are the two occasions, the window just narrowed or editing just ended, and
  // either is enough. The third says there is an open item and the fourth that the split already
  // shows it. The rows fit (first or second) and third and not fourth: the last row has an item
  // but no occasion, so nothing is pushed.
  EXPECT_TRUE(home::pushes_selected_item_page({true, false, true, false}));
  EXPECT_TRUE(home::pushes_selected_item_page({false, true, true, false}));  // editing just ended narrow
  EXPECT_FALSE(home::pushes_selected_item_page({true, false, false, false}));
  EXPECT_FALSE(home::pushes_selected_item_page({true, false, true, true}));  // the split shows it already
  EXPECT_FALSE(home::pushes_selected_item_page({false, false, true, false}));
}

class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  // The list is published in the constructor, so "bank" can be looked up as soon as a scope reads
  // the vault. It is the one id an "item:" action can find here; "item:missing" has the right form
  // but no match.
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {
    models::VaultItem item;
    item.id = "bank";
    item.title = "Bank";
    publish(models::make_item_list({models::share(std::move(item))}));
  }
};

// Replacing and pushing are recorded apart, so a test can tell that an action changed the place
// instead of stacking a page on it. Nothing can be popped and no location is on top, which keeps
// the fake free of any history of its own.
class FakeNavigator final : public vault_ui::router::Navigator {
 public:
  void go(std::string_view location) override { went.emplace_back(location); }
  void push(std::string_view location, std::optional<std::string>) override { pushed.emplace_back(location); }
  bool can_pop() const override { return false; }
  void pop() override {}
  std::optional<std::string> top_location() const override { return std::nullopt; }
  std::vector<std::string> went;
  std::vector<std::string> pushed;
};

struct HomeScope {
  HomeScope()
      : scope({app_core::state::override_value(svc::vault_service_provider,
                                               std::static_pointer_cast<svc::VaultService>(vault)),
               app_core::state::override_value(vault_ui::router::navigator_provider,
                                               std::static_pointer_cast<vault_ui::router::Navigator>(navigator))}) {}
  std::optional<std::string> pending() { return scope.read(svc::pending_quick_action_provider); }
  // The action is first made pending in the scope and then offered to the rule, so that pending()
  // afterwards shows whether the rule cleared it. The returned value says whether the action was
  // taken, not whether it changed anything: an unknown action is taken as well.
  bool take(const std::string& action, LayoutMode mode = LayoutMode::desktop) {
    scope.set(svc::pending_quick_action_provider, std::optional<std::string>(action));
    return home::take_quick_action(scope, mode, action);
  }

  // Members are built in this order and the order matters: the vault's constructor takes the
  // clock, and the scope's initialiser copies the vault and navigator pointers into its overrides.
  // With the scope declared above them, it would read pointers that are not constructed yet.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  std::shared_ptr<FakeNavigator> navigator = std::make_shared<FakeNavigator>();
  app_core::state::Scope scope;
};

TEST(VaultHomeQuickActions, EveryActionOfTheTable) {
  HomeScope h;
  // Starting in the trash makes the reset visible. Opening "bank" has to bring the sidebar back to
  // its default selection as well as select the item, and a test that began at the default could
  // not see that happen.
  h.scope.set(vault_ui::shell::sidebar_selection_provider, SidebarSelection{SidebarSection::trash, std::nullopt});
  ASSERT_TRUE(h.take("item:bank"));
  EXPECT_EQ(h.scope.read(svc::selected_item_id_provider), "bank");
  EXPECT_EQ(h.scope.read(vault_ui::shell::sidebar_selection_provider), SidebarSelection{});
  EXPECT_EQ(h.scope.read(svc::search_query_request_provider), "");
  EXPECT_EQ(h.pending(), std::nullopt);

  // The text after the colon becomes the search request as it stands, so "search:github" asks for
  // "github".
  ASSERT_TRUE(h.take("search:github"));
  EXPECT_EQ(h.scope.read(svc::search_query_request_provider), "github");
  ASSERT_TRUE(h.take("search:"));  // an empty text clears the search
  EXPECT_EQ(h.scope.read(svc::search_query_request_provider), "");
  // The bare word without a colon is an action of its own. It must be accepted and cleared like
  // the others, or it would stay pending and be offered again.
  ASSERT_TRUE(h.take("search"));
  EXPECT_EQ(h.pending(), std::nullopt);

  // Both actions go to a place and push nothing. The action's name need not be the route's:
  // "reminders" leads to "/watchtower". The two are checked together, so their order in the record
  // counts too.
  ASSERT_TRUE(h.take("generator"));
  ASSERT_TRUE(h.take("reminders"));
  EXPECT_EQ(h.navigator->went, (std::vector<std::string>{"/generator", "/watchtower"}));
  EXPECT_TRUE(h.navigator->pushed.empty());

  // On the desktop a new item is started by setting its kind in the scope, with no route involved.
  // No kind is named in the action, and Login is the one it gets.
  ASSERT_TRUE(h.take("new"));
  EXPECT_EQ(h.scope.read(svc::creating_new_item_kind_provider), ItemKind::Login);

  ASSERT_TRUE(h.take("ai-center"));
  EXPECT_EQ(h.scope.read(vault_ui::shell::sidebar_selection_provider).section, SidebarSection::ai_readable);
}

// An action that leads nowhere still counts as taken. Were it refused, it would stay pending and
// come up again. The trash selection set beforehand and the unset item and search request prove
// that clearing it touches nothing else, in contrast to "item:bank", which changes all three.
TEST(VaultHomeQuickActions, UnlistedIdAndUnknownTextAreClearedAndChangeNothing) {
  HomeScope h;
  h.scope.set(vault_ui::shell::sidebar_selection_provider, SidebarSelection{SidebarSection::trash, std::nullopt});
  for (const char* action : {"item:missing", "tab-settings", "bogus"}) {
    EXPECT_TRUE(h.take(action)) << action;
    EXPECT_EQ(h.pending(), std::nullopt) << action;
  }
  EXPECT_EQ(h.scope.read(svc::selected_item_id_provider), std::nullopt);
  EXPECT_EQ(h.scope.read(vault_ui::shell::sidebar_selection_provider).section, SidebarSection::trash);
  EXPECT_EQ(h.scope.read(svc::search_query_request_provider), std::nullopt);
}

// Refusal leaves the pending value alone, so another taker can still have it. The same action is
// refused on mobile, then taken on tablet, which shows that the mobile layout alone stood in the
// way.
TEST(VaultHomeQuickActions, ANarrowWindowLeavesItPendingForTheNarrowHome) {
  HomeScope h;
  EXPECT_FALSE(h.take("item:bank", LayoutMode::mobile));
  EXPECT_EQ(h.pending(), "item:bank");
  EXPECT_EQ(h.scope.read(svc::selected_item_id_provider), std::nullopt);
  // Having no action to take is also a refusal, even on the desktop. The rule judges the action
  // passed in, not the one in the scope, so "item:bank" must survive this call.
  EXPECT_FALSE(home::take_quick_action(h.scope, LayoutMode::desktop, std::nullopt));
  EXPECT_EQ(h.pending(), "item:bank");
  EXPECT_TRUE(h.take("item:bank", LayoutMode::tablet));
}

// A host whose every answer the test scripts, recording what it was asked.
struct ScriptedHost final : home::NewItemHost {
  bool shown = true;
  LayoutMode mode = LayoutMode::desktop;
  // Left unset, this plays a menu dismissed without a choice. Otherwise it holds an item kind, the
  // Smart Paste choice or the photo choice.
  std::optional<home::NewItemChoice> choice;
  bool scanner = false;
  std::string clipboard;
  bool may_leave = true;
  std::optional<int> saved;
  // A scan ends in one of three ways: a single recognised item here, several accounts in the next
  // field, or neither for a cancelled scan. When both are set, scan_label() uses the groups.
  std::optional<home::LabelScanResult> scanned;
  std::optional<home::AccountGroups> scanned_groups;

  // The log holds the menu, the exit question, the review and the scan in the order they came,
  // which is how the tests check the flow's sequence. Reading the clipboard or asking about
  // mounting, layout and scanner leaves no entry.
  std::vector<std::string> asked;
  std::vector<std::string> toasts;
  std::vector<std::string> pushed;
  std::optional<home::AccountGroups> reviewed;

  bool mounted() const override { return shown; }
  LayoutMode layout_mode() const override { return mode; }
  // The two flags are folded into one word, so "sheet+scan" means a bottom sheet that offers the
  // scan. Like the other answers here the task is ready at once, so a test can read the outcome
  // right after run() without turning an event loop.
  Task<std::optional<home::NewItemChoice>> show_menu(bool sheet, bool offer_scan) override {
    asked.push_back(std::string(sheet ? "sheet" : "dialog") + (offer_scan ? "+scan" : ""));
    return Task<std::optional<home::NewItemChoice>>::ready(choice);
  }
  bool can_scan_label() const override { return scanner; }
  std::string clipboard_text() override { return clipboard; }
  Task<bool> confirm_editor_exit() override {
    asked.push_back("confirm_exit");
    return Task<bool>::ready(may_leave);
  }
  Task<std::optional<int>> review_groups(home::AccountGroups groups) override {
    asked.push_back("review");
    reviewed = std::move(groups);
    return Task<std::optional<int>>::ready(saved);
  }
  Task<std::optional<home::LabelScanResult>> scan_label(OnGroups on_groups) override {
    asked.push_back("scan");
    // Several accounts are handed to the flow's own callback while the scan is still under way.
    // Once that callback is done the scan ends with no result, whatever the callback's outcome
    // was, so the flow has no single item to open an editor for.
    if (scanned_groups)
      return on_groups(*scanned_groups).then(nullptr, [](Task<void>::Result) {
        return std::optional<home::LabelScanResult>();
      });
    return Task<std::optional<home::LabelScanResult>>::ready(scanned);
  }
  void toast(const std::string& message) override { toasts.push_back(message); }
  void push(const std::string& location) override { pushed.push_back(location); }
};

// The user name is fixed, so two prefills from here differ only by their ssid. The tests compare
// whole prefills with account("Cafe") or account("Home"), which shows that the flow passes them on
// unchanged.
svc::SmartPastePrefill account(std::optional<std::string> ssid = std::nullopt) {
  svc::SmartPastePrefill prefill;
  prefill.username = "ann";
  prefill.ssid = std::move(ssid);
  return prefill;
}

// Fake recognisers keyed by the clipboard text, in the flow's own order.
vault_ui::vault::SmartPasteAction fake_recognise(std::string_view text, bool) {
  using namespace vault_ui::vault;
  if (text == "env") return SmartPasteOpen{ItemKind::Project, svc::SmartPasteProjectPrefill{{{"A", {}}, {"B", {}}}}};
  if (text == "typed") {
    svc::TypedItemPrefill typed;
    typed.kind = ItemKind::Server;
    return SmartPasteOpen{ItemKind::Server, typed};
  }
  // Two accounts cannot fill one editor, so they come back as a review instead of an open action.
  if (text == "two") return SmartPasteReview{{account(), account()}};
  if (text == "wifi") return SmartPasteOpen{ItemKind::Wifi, account("Cafe")};
  if (text == "one") return SmartPasteOpen{ItemKind::Login, account()};
  // This answer opens an editor and brings a toast along with it. It is the row that shows the
  // flow doing both for one paste.
  if (text == "custom") {
    svc::CustomItemPrefill custom;
    custom.fields.push_back({"Model", "AX3000"});
    return SmartPasteOpen{ItemKind::CustomItem, custom, SmartPasteToast::custom_filled};
  }
  if (text == "note") {
    svc::TypedItemPrefill note;
    note.title = "Remember";
    return SmartPasteOpen{ItemKind::SecureNote, note};
  }
  // A text that matches none of the keys opens nothing and only gives the toast.
  return SmartPasteToastOnly{SmartPasteToast::no_text};
}

// The flow keeps a pointer to this object's scope, so a Flow has to stay where it was made and not
// be copied or moved. The host is shared with the flow, which is why a test can go on scripting it
// after construction, up to the call of run().
struct Flow {
  Flow() { flow = {&scope, host, &AppLocalizations::en(), fake_recognise}; }
  void run() { home::open_new_item_menu(flow); }
  std::optional<ItemKind> creating() { return scope.read(svc::creating_new_item_kind_provider); }

  app_core::state::Scope scope;
  std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
  home::NewItemFlow flow;
};

// The layout decides both the menu's form and where the new item opens. Desktop asks about leaving
// the editor, even with none open in the scope, and then sets the kind. Tablet and mobile skip the
// question and push a route that ends in the kind's name, such as "/item/new/secureNote", leaving
// the kind in the scope unset.
TEST(VaultHomeNewItem, AChosenKindOpensTheEditorOnDesktopAndPushesElsewhere) {
  Flow f;
  f.host->choice = ItemKind::CreditCard;
  f.run();
  EXPECT_EQ(f.host->asked, (std::vector<std::string>{"dialog", "confirm_exit"}));
  EXPECT_EQ(f.creating(), ItemKind::CreditCard);

  Flow tablet;
  tablet.host->mode = LayoutMode::tablet;
  tablet.host->choice = ItemKind::SecureNote;
  tablet.run();
  EXPECT_EQ(tablet.host->asked, (std::vector<std::string>{"dialog"}));
  EXPECT_EQ(tablet.host->pushed, (std::vector<std::string>{"/item/new/secureNote"}));
  EXPECT_EQ(tablet.creating(), std::nullopt);

  Flow narrow;
  narrow.host->mode = LayoutMode::mobile;
  narrow.host->scanner = true;
  narrow.host->choice = ItemKind::Wifi;
  narrow.run();
  EXPECT_EQ(narrow.host->asked, (std::vector<std::string>{"sheet+scan"}));
  EXPECT_EQ(narrow.host->pushed, (std::vector<std::string>{"/item/new/wifi"}));
}

// A refusal must leave the scope as it was: the old item is still being edited, no new kind is
// set, and the recognised account does not stay pending without an editor to take it.
TEST(VaultHomeNewItem, ACancelledSaveQuestionKeepsTheOldEditor) {
  Flow f;
  f.scope.set(svc::editing_item_id_provider, std::optional<std::string>("old"));
  f.host->choice = home::SmartPasteChoice{};
  f.host->clipboard = "one";
  f.host->may_leave = false;
  f.run();
  EXPECT_EQ(f.creating(), std::nullopt);
  EXPECT_EQ(f.scope.read(svc::editing_item_id_provider), "old");
  EXPECT_EQ(f.scope.read(home::pending_smart_paste_prefill_provider), std::nullopt);
}

TEST(VaultHomeNewItem, SmartPasteOpensWhatTheRecognisersFound) {
  struct Case {
    const char* clipboard;
    std::optional<ItemKind> kind;
    std::vector<std::string> toasts;
  };
  const std::vector<Case> cases = {
      {"env", ItemKind::Project, {}},
      {"typed", ItemKind::Server, {}},
      {"wifi", ItemKind::Wifi, {}},
      {"one", ItemKind::Login, {}},
      {"custom", ItemKind::CustomItem, {"Filled in what was recognised — check it before saving"}},
      {"note", ItemKind::SecureNote, {}},
      {"", std::nullopt, {"There's no text on the clipboard"}},
  };
  // Every row gets a flow of its own, so neither a kind nor a toast from one row can satisfy the
  // next. An unset kind in a row means that no editor opens.
  for (const auto& c : cases) {
    Flow f;
    f.host->choice = home::SmartPasteChoice{};
    f.host->clipboard = c.clipboard;
    f.run();
    EXPECT_EQ(f.creating(), c.kind) << c.clipboard;
    EXPECT_EQ(f.host->toasts, c.toasts) << c.clipboard;
  }
  // Each shape of prefill waits under a provider of its own: project variables, an account or
  // Wi-Fi, custom fields and typed items. A flow that opened the right kind but filed the prefill
  // under another provider would pass the loop above and fail here.
  Flow env;
  env.host->choice = home::SmartPasteChoice{};
  env.host->clipboard = "env";
  env.run();
  ASSERT_TRUE(env.scope.read(home::pending_smart_paste_project_prefill_provider));
  EXPECT_EQ(env.scope.read(home::pending_smart_paste_project_prefill_provider)->variables.size(), 2u);
  Flow wifi;
  wifi.host->choice = home::SmartPasteChoice{};
  wifi.host->clipboard = "wifi";
  wifi.run();
  EXPECT_EQ(wifi.scope.read(home::pending_smart_paste_prefill_provider), account("Cafe"));
  Flow custom;
  custom.host->choice = home::SmartPasteChoice{};
  custom.host->clipboard = "custom";
  custom.run();
  ASSERT_TRUE(custom.scope.read(home::pending_custom_item_prefill_provider));
  Flow note;
  note.host->choice = home::SmartPasteChoice{};
  note.host->clipboard = "note";
  note.run();
  EXPECT_EQ(note.scope.read(home::pending_typed_item_prefill_provider)->title, "Remember");
}

// Several accounts go to the review, which does the saving and answers with a count; 2 gives
// "Saved 2 accounts". The question about the open editor comes before the review, so a refusal
// ends the flow with the review not shown. No new kind is set in either case.
TEST(VaultHomeNewItem, TwoGroupsGoToTheReviewAfterTheEditorMayBeLeft) {
  Flow f;
  f.host->choice = home::SmartPasteChoice{};
  f.host->clipboard = "two";
  f.host->saved = 2;
  f.run();
  EXPECT_EQ(f.host->asked, (std::vector<std::string>{"dialog", "confirm_exit", "review"}));
  ASSERT_TRUE(f.host->reviewed);
  EXPECT_EQ(f.host->reviewed->size(), 2u);
  EXPECT_EQ(f.host->toasts, (std::vector<std::string>{"Saved 2 accounts"}));
  EXPECT_EQ(f.creating(), std::nullopt);

  Flow refused;
  refused.host->choice = home::SmartPasteChoice{};
  refused.host->clipboard = "two";
  refused.host->may_leave = false;
  refused.run();
  EXPECT_EQ(refused.host->asked, (std::vector<std::string>{"dialog", "confirm_exit"}));

  // On a tablet the exit question is left out, as it is for a chosen kind. A review that saved
  // nothing answers 0 and gives no toast.
  Flow none_saved;
  none_saved.host->mode = LayoutMode::tablet;
  none_saved.host->choice = home::SmartPasteChoice{};
  none_saved.host->clipboard = "two";
  none_saved.host->saved = 0;
  none_saved.run();
  EXPECT_EQ(none_saved.host->asked, (std::vector<std::string>{"dialog", "review"}));
  EXPECT_TRUE(none_saved.host->toasts.empty());
}

// The scan comes before the exit question, so the user is asked about the open editor only when
// there is something to put in its place. The cancelled scan below shows this: its log ends at
// "scan".
TEST(VaultHomeNewItem, ALabelPhotoOpensItsKindOrHandsSeveralAccountsToTheReview) {
  Flow f;
  f.host->scanner = true;
  f.host->choice = home::PhotoScanChoice{};
  f.host->scanned = home::LabelScanResult{ItemKind::Wifi, account("Home")};
  f.run();
  EXPECT_EQ(f.host->asked, (std::vector<std::string>{"dialog+scan", "scan", "confirm_exit"}));
  EXPECT_EQ(f.creating(), ItemKind::Wifi);
  EXPECT_EQ(f.scope.read(home::pending_smart_paste_prefill_provider), account("Home"));

  Flow groups;
  groups.host->scanner = true;
  groups.host->choice = home::PhotoScanChoice{};
  // Three groups reach the review through the callback given to the scan. The empty scan result
  // that follows must not be taken for a failure or open an editor on top: the single toast and
  // the unset kind check both.
  groups.host->scanned_groups = home::AccountGroups{account(), account(), account()};
  groups.host->saved = 3;
  groups.run();
  EXPECT_EQ(groups.host->toasts, (std::vector<std::string>{"Saved 3 accounts"}));
  EXPECT_EQ(groups.creating(), std::nullopt);

  Flow cancelled;
  cancelled.host->choice = home::PhotoScanChoice{};
  cancelled.run();
  EXPECT_EQ(cancelled.host->asked, (std::vector<std::string>{"dialog", "scan"}));
  EXPECT_EQ(cancelled.creating(), std::nullopt);
}

TEST(VaultHomeNewItem, ADismissedMenuOrAClosedPageEndsQuietly) {
  Flow dismissed;
  dismissed.run();
  EXPECT_EQ(dismissed.host->asked, (std::vector<std::string>{"dialog"}));
  Flow closed;
  closed.host->choice = ItemKind::Login;
  // The page is gone although a kind was chosen. The flow has to ask mounted() before acting on
  // the answer, so the chosen Login must not reach the scope.
  closed.host->shown = false;
  closed.run();
  EXPECT_EQ(closed.creating(), std::nullopt);
  EXPECT_TRUE(closed.host->toasts.empty());
}

TEST(NewItemMenu, NineteenKindsInTheMenusOrderThenSmartPaste) {
  const auto entries = home::new_item_menu_entries(AppLocalizations::en());
  // The size is asserted, not just expected, because the lines below index up to 19. It is the 19
  // kinds and one more entry for Smart Paste, which has no kind of its own.
  ASSERT_EQ(entries.size(), 20u);
  const std::vector<ItemKind> order = {
      ItemKind::Login,        ItemKind::Password,        ItemKind::SecureNote, ItemKind::CreditCard,
      ItemKind::BankAccount,  ItemKind::Identity,        ItemKind::Membership, ItemKind::RewardProgram,
      ItemKind::Project,      ItemKind::Server,          ItemKind::SshKey,     ItemKind::Database,
      ItemKind::Wifi,         ItemKind::SoftwareLicense, ItemKind::Passport,   ItemKind::DriverLicense,
      ItemKind::EmailAccount, ItemKind::ApiToken,        ItemKind::CustomItem};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(entries[i].kind, order[i]) << i;
  EXPECT_EQ(entries[0].icon_key, "login");
  EXPECT_EQ(entries[0].description, "Site sign-in");
  EXPECT_EQ(entries[2].icon_key, "note");
  EXPECT_EQ(entries[17].description, "API keys and tokens");
  EXPECT_EQ(entries[19].kind, std::nullopt);
  EXPECT_EQ(entries[19].label, "Smart Paste");
  EXPECT_EQ(entries[19].description, "Paste & auto-fill");
}

TEST(NewItemMenu, ChineseTexts) {
  const auto& zh = AppLocalizations::zh();
  // The language changes the texts and not the order, so 0, 18 and 19 are again the first kind,
  // the custom item and Smart Paste.
  const auto entries = home::new_item_menu_entries(zh);
  EXPECT_EQ(entries[0].label, "登录信息");
  EXPECT_EQ(entries[0].description, "网站账号与密码");
  EXPECT_EQ(entries[18].description, "自定义字段集合");
  EXPECT_EQ(entries[19].label, "智能粘贴");
  EXPECT_EQ(entries[19].description, "粘贴后自动识别");
  EXPECT_EQ(zh.new_item_title(), "创建新条目");
  EXPECT_EQ(zh.new_item_scan_label(), "拍照识别");
}

TEST(NewItemMenu, CellsFollowTheTextSizeAndTheSheetScrollsBelow786) {
  // Half a step more text size adds 17 to a cell, from 56 to 73. The grid grows by ten times that,
  // from 616 to 786, so 56 of its height stays the same at both sizes. The sheet scrolls only when
  // it has less than the grid needs: 785 scrolls and 786 does not.
  EXPECT_DOUBLE_EQ(home::menu_cell_height(1.0), 56);
  EXPECT_DOUBLE_EQ(home::menu_cell_height(1.5), 73);
  EXPECT_DOUBLE_EQ(home::menu_sheet_grid_height(1.5), 786);
  EXPECT_TRUE(home::menu_sheet_grid_scrolls(785, 1.5));
  EXPECT_FALSE(home::menu_sheet_grid_scrolls(786, 1.5));
  EXPECT_FALSE(home::menu_sheet_grid_scrolls(616, 1.0));
  EXPECT_TRUE(home::menu_sheet_grid_scrolls(615, 1.0));
}

// After an unlock that took back an import a stop had cut short, one notice
// per vault it concerns, naming the vault and the count, in either language.
TEST(TakenBackNotice, OneNoticePerVaultWhoseUnlockTookBackAnImport) {
  std::vector<svc::VaultListEntry> vaults{
      {"default", "Personal", false, true}, {"v_b", "Work", false, false}, {"v_c", "Home", false, false}};
  // The first vault keeps its count unset and so gets no notice. The counts 300 and 1 are chosen
  // for the English plural, "300 items" against "1 item"; the Chinese text has one form for both.
  // The notices follow the order of the vault list.
  vaults[1].import_taken_back = 300;
  vaults[2].import_taken_back = 1;
  EXPECT_EQ(home::taken_back_notices(AppLocalizations::en(), vaults),
            (std::vector<std::string>{"An import or restore into “Work” did not finish and was taken back (300 items). "
                                      "Import the file again to bring it in whole.",
                                      "An import or restore into “Home” did not finish and was taken back (1 item). "
                                      "Import the file again to bring it in whole."}));
  EXPECT_EQ(
      home::taken_back_notices(AppLocalizations::zh(), vaults),
      (std::vector<std::string>{"导入或恢复到「Work」的操作未完成，已撤回（300 项）。请重新导入该文件，以完整导入。",
                                "导入或恢复到「Home」的操作未完成，已撤回（1 项）。请重新导入该文件，以完整导入。"}));
  vaults[1].import_taken_back.reset();
  vaults[2].import_taken_back.reset();
  EXPECT_TRUE(home::taken_back_notices(AppLocalizations::en(), vaults).empty());
}

}  // namespace vault_home_rules_test
