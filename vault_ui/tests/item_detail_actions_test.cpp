// The detail pane's more menu (which actions an item offers, with their
// labels) and the item actions it runs, over the in-memory vault service,
// scripted dialogs and recorded toasts.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/vault/detail/item_action_runner.hpp"
#include "vault_ui/vault/detail/item_more_menu.hpp"
#include "vault_ui/vault/detail/kind_change_request.hpp"

namespace item_detail_actions_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace detail = vault_ui::vault::detail;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using models::VaultItem;

const AppLocalizations& en = AppLocalizations::en();
const AppLocalizations& zh = AppLocalizations::zh();

// The id is fixed at "i1", so a test that keeps two items in one vault has to give the second its
// own id.
VaultItem item_of(ItemKind kind, std::string title = "Bank") {
  VaultItem item;
  item.id = "i1";
  item.kind = kind;
  item.title = std::move(title);
  return item;
}

// Folds the separator flag into the value, so "archive|" means that archive has a line above it.
// One vector comparison then checks which entries exist, their order and their grouping.
std::vector<std::string> values_of(const std::vector<detail::MoreMenuEntry>& entries) {
  std::vector<std::string> values;
  for (const auto& entry : entries) values.push_back(entry.value + (entry.separator_above ? "|" : ""));
  return values;
}

// Each row starts from a fresh Login item and changes just what it is about, so a difference from
// the first row comes from that change or from the facts.
TEST(ItemMoreMenu, OffersTheActionsThatFitTheItem) {
  struct Case {
    const char* name;
    std::function<void(VaultItem&)> change;
    // What the menu must be told because the item is not given to it by these cases: whether there
    // is another vault to move to, and whether an alert is raised.
    detail::MoreMenuFacts facts;
    std::vector<std::string> expected;
  };
  const auto none = [](VaultItem&) {};
  const std::vector<Case> cases = {
      {"version 1, one vault", none, {}, {"duplicate", "change_kind", "share", "ai_toggle|", "archive|", "trash"}},
      {"version 2, several vaults",
       [](VaultItem& i) { i.version = 2; },
       {.several_vaults = true},
       {"history", "duplicate", "change_kind", "share", "ai_toggle|", "move", "archive|", "trash"}},
      {"in the trash, version 1",
       [](VaultItem& i) { i.deleted_at = 5; },
       {.several_vaults = true, .has_watchtower_alert = true},
       {"duplicate", "restore|", "permanent_delete"}},
      {"in the trash, version 2",
       [](VaultItem& i) {
         // A set deleted_at puts the item in the trash, where restore and permanent_delete take
         // the place of share, archive and trash. The row above also passes both facts as true and
         // still expects neither move nor watchtower_ignore.
         i.deleted_at = 5;
         // Version 2 is what brings in history, in the trash as well as outside it; the version 1
         // rows have no such entry.
         i.version = 2;
       },
       {},
       {"history", "duplicate", "restore|", "permanent_delete"}},
      {"a project",
       [](VaultItem& i) { i.kind = ItemKind::Project; },
       {},
       {"duplicate", "share", "ai_toggle|", "archive|", "trash"}},
      {"a passkey",
       [](VaultItem& i) {
         i.kind = ItemKind::CustomItem;
         // The tag makes the difference here: a custom item tagged "passkey" loses change_kind,
         // just as a project does.
         i.tags = {"passkey"};
       },
       {},
       {"duplicate", "share", "ai_toggle|", "archive|", "trash"}},
      {"with an alert",
       none,
       {.has_watchtower_alert = true},
       {"duplicate", "change_kind", "share", "ai_toggle|", "watchtower_ignore", "archive|", "trash"}},
      {"ignored without alerts",
       [](VaultItem& i) { i.watchtower_ignored = true; },
       {},
       {"duplicate", "change_kind", "share", "ai_toggle|", "watchtower_ignore", "archive|", "trash"}},
  };
  for (const auto& c : cases) {
    // Built anew on each pass, so a change made by one case can't leak into the next.
    VaultItem item = item_of(ItemKind::Login);
    c.change(item);
    EXPECT_EQ(values_of(detail::item_more_menu_entries(en, item, c.facts)), c.expected) << c.name;
  }
}

// A missing action yields an empty string, which fails against the non-empty labels expected below
// instead of crashing.
std::string label_of(const std::vector<detail::MoreMenuEntry>& entries, std::string_view value) {
  for (const auto& entry : entries)
    if (entry.value == value) return entry.label;
  return {};
}

TEST(ItemMoreMenu, LabelsFollowTheItemsStateAndLanguage) {
  VaultItem item = item_of(ItemKind::Login);
  // With an item that is not ignored, the watchtower_ignore entry appears only when there is an
  // alert, so these facts are needed to have a label to read. Once the item is ignored, the empty
  // facts further down are enough.
  const detail::MoreMenuFacts alert{.has_watchtower_alert = true};
  EXPECT_EQ(label_of(detail::item_more_menu_entries(en, item, alert), "ai_toggle"), "AI access · No access");
  EXPECT_EQ(label_of(detail::item_more_menu_entries(en, item, alert), "watchtower_ignore"), "Ignore in Security Check");
  EXPECT_EQ(label_of(detail::item_more_menu_entries(en, item, alert), "archive"), "Archive");
  item.ai_readable = true;
  // ai_use_only narrows ai_readable. Both set reads "Use, hidden", readable alone reads "Use &
  // view", and neither reads "No access".
  item.ai_use_only = true;
  item.watchtower_ignored = true;
  item.archived_at = 9;
  EXPECT_EQ(label_of(detail::item_more_menu_entries(en, item, {}), "ai_toggle"), "AI access · Use, hidden");
  EXPECT_EQ(label_of(detail::item_more_menu_entries(en, item, {}), "watchtower_ignore"), "Include in Security Check");
  EXPECT_EQ(label_of(detail::item_more_menu_entries(en, item, {}), "archive"), "Unarchive");
  item.ai_use_only = false;
  EXPECT_EQ(label_of(detail::item_more_menu_entries(en, item, {}), "ai_toggle"), "AI access · Use & view");
  // Same item as in the last English check, so the AI label must name the use-and-view level in
  // Chinese too.
  const auto chinese = detail::item_more_menu_entries(zh, item, {});
  EXPECT_EQ(label_of(chinese, "ai_toggle"), "AI 权限 · 可用可见");
  EXPECT_EQ(label_of(chinese, "trash"), "移到回收站");
  EXPECT_EQ(label_of(chinese, "share"), "分享给他人");
}

// Runs through the menu's action values plus an unknown one, "bogus", which must not count as
// leaving. A new action that clears the selection has to be added to both lists here.
TEST(ItemMoreMenu, ActionsThatLeaveTheViewAreExactlyFive) {
  const std::vector<std::string> all{
      "history", "duplicate", "change_kind",      "share", "ai_toggle", "move", "watchtower_ignore",
      "archive", "restore",   "permanent_delete", "trash", "bogus"};
  std::vector<std::string> leaving;
  for (const auto& action : all)
    if (detail::action_clears_selection(action)) leaving.push_back(action);
  EXPECT_EQ(leaving, (std::vector<std::string>{"move", "archive", "restore", "permanent_delete", "trash"}));
}

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& label,
                        std::function<void()> on_action) override {
    // Label and duration are written into the recorded text, for example "Moved to Trash [Undo
    // 5000ms]", so one string comparison covers all three arguments.
    shown.push_back(message + " [" + label + " " + std::to_string(duration.count()) + "ms]");
    // Kept instead of run, so that a test can press the toast's button itself at the moment it
    // chooses.
    action = std::move(on_action);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
  std::function<void()> action;
};

// Answers each menu as if the user had dismissed it and keeps just the number of entries it was
// offered.
class NoMenu final : public vault_ui::vault::logic::ChoiceMenu {
 public:
  vault_ui::mobile::MenuChoice choose(QWidget&, std::vector<vault_ui::mobile::AdaptiveMenuEntry> entries,
                                      const vault_ui::mobile::AdaptiveMenuOptions&, bool) override {
    shown.push_back(entries.size());
    return vault_ui::mobile::MenuChoice::ready(std::nullopt);
  }
  std::vector<std::size_t> shown;
};

// A base class and not a member, because bases are constructed before members: Qt needs its
// application object before the first QWidget, and Actions has one as a member.
struct WidgetApp {
  WidgetApp() { design_system::testing::ensure_widget_application(); }
};

// Wires the action runner to fakes that answer at once. Members are built in the order they are
// declared, so the clock must come before the vault, the vault before the scope, and the host
// last. Several lambdas capture this, so the object has to stay where it was built.
struct Actions : WidgetApp {
  // Puts the item in the vault, selects it, and returns what the vault then holds under the id it
  // was kept with. Tests therefore begin with the item selected and can tell whether an action
  // cleared that.
  models::VaultItemPtr stored(VaultItem item) {
    auto kept = vault->create(models::share(std::move(item)));
    scope.set(svc::selected_item_id_provider, std::optional<std::string>(kept->id));
    return vault->get(kept->id);
  }
  // A failed ASSERT inside this helper ends the helper, not the test that called it; the test is
  // marked as failed but goes on to its next line.
  void run(const models::VaultItemPtr& item, std::string_view action) {
    ASSERT_TRUE(app_core::testing::wait_for(detail::run_item_action(window, host, item, action)));
  }
  std::optional<std::string> selected() { return scope.read(svc::selected_item_id_provider); }

  base::testing::TestClock clock;
  std::shared_ptr<svc::VaultService> vault = std::make_shared<app_core::testing::MemoryVaultService>(clock);
  std::vector<svc::VaultListEntry> vaults{{"v1", "One", false, true}, {"v2", "Two", false, false}};
  // The list is built from the vaults member whenever the provider is built, not copied when the
  // scope is made. A test can edit vaults and then invalidate the provider to have the change
  // seen.
  app_core::state::Scope scope{{
      app_core::state::override_value(svc::vault_service_provider, vault),
      app_core::state::override_build(
          svc::vault_list_provider,
          [this](app_core::state::Watch&) { return svc::Task<std::vector<svc::VaultListEntry>>::ready(vaults); }),
  }};
  QWidget window;
  Toasts toasts;
  NoMenu menu;
  // Stays empty until a confirmation is requested, then holds the options of the latest one.
  std::optional<design_system::ConfirmOptions> asked;
  // An empty answer stands for a cancelled dialog, true for a confirmed one.
  design_system::ConfirmAnswer answer;
  std::vector<std::string> verified;
  bool verify_answer = true;
  std::vector<std::string> opened;
  // Filled by a lambda that runs during construction. It stores the addresses of window, toasts,
  // scope and menu, which is why it follows them. The callbacks read answer and verify_answer when
  // they are called, so a test may change these between two runs.
  detail::ItemActionHost host = [this] {
    detail::ItemActionHost h;
    h.view = {&window, &en, &toasts, &scope};
    h.menu = &menu;
    h.confirm = [this](design_system::ConfirmOptions options) {
      asked = options;
      return design_system::ConfirmFuture::ready(answer);
    };
    h.verify = [this](const std::string& reason) {
      verified.push_back(reason);
      return svc::Task<bool>::ready(verify_answer);
    };
    h.open_history = [this](models::VaultItemPtr item) { opened.push_back("history " + item->id); };
    h.open_share = [this](models::VaultItemPtr item) { opened.push_back("share " + item->title); };
    return h;
  }();
};

TEST(ItemDetailActions, DuplicateAppendsTheCopyMarkInTheUiLanguage) {
  Actions a;
  VaultItem item = item_of(ItemKind::Login, "Mail");
  // An old timestamp, so that the check on the copy's updated_at shows it was set from the clock
  // and not carried over.
  item.updated_at = 5;
  item.username = "ann";
  auto original = a.stored(item);
  a.run(original, "duplicate");
  ASSERT_EQ(a.vault->items()->size(), 2u);
  // Takes whichever of the two is not titled "Mail", so the test does not depend on where the
  // vault places a new item.
  const auto& copy = a.vault->items()->front()->title == "Mail" ? a.vault->items()->back() : a.vault->items()->front();
  EXPECT_EQ(copy->title, "Mail (copy)");
  // The id and updated_at come from the same clock reading: 1700000000000 for the timestamp, and
  // that number times 1000 after "dup_".
  EXPECT_EQ(copy->id, "dup_1700000000000000") << "never the original's id until the core's arrives";
  EXPECT_EQ(copy->username, std::optional<std::string>("ann"));
  EXPECT_EQ(copy->updated_at, 1'700'000'000'000);
  EXPECT_EQ(a.toasts.shown, (std::vector<std::string>{"Copied"}));
  // Duplicating leaves the original selected; the copy is not opened.
  EXPECT_EQ(a.selected(), original->id);
  // The Chinese mark uses full-width brackets and no space before them, unlike " (copy)".
  EXPECT_EQ(detail::duplicate_title(zh, "邮箱"), "邮箱（副本）");
}

TEST(ItemDetailActions, TrashOffersUndoForFiveSecondsThatRestoresAndSelects) {
  Actions a;
  auto item = a.stored(item_of(ItemKind::Login));
  a.run(item, "trash");
  EXPECT_TRUE(a.vault->get(item->id)->in_trash());
  EXPECT_EQ(a.selected(), std::nullopt);
  EXPECT_EQ(a.toasts.shown, (std::vector<std::string>{"Moved to Trash [Undo 5000ms]"}));
  // Calling an empty std::function throws, so the test stops here if no action was handed over.
  ASSERT_TRUE(a.toasts.action);
  // Plays the user pressing Undo, which must bring back both the item and the selection that the
  // trash action had cleared.
  a.toasts.action();
  EXPECT_FALSE(a.vault->get(item->id)->in_trash());
  EXPECT_EQ(a.selected(), item->id);
}

// Three runs on one item, each getting one step further: the dialog is cancelled, then the
// presence check refuses, then both agree. The item and the selection must survive until the last
// one.
TEST(ItemDetailActions, PermanentDeleteAsksThenChecksPresence) {
  Actions a;
  auto item = a.stored(item_of(ItemKind::Login, "Old bank"));
  // Cancelled: nothing, not even the presence check.
  a.answer = std::nullopt;
  a.run(item, "permanent_delete");
  ASSERT_TRUE(a.asked.has_value());
  EXPECT_EQ(a.asked->title, "Delete permanently");
  EXPECT_EQ(a.asked->message, "“Old bank” will be permanently deleted and cannot be recovered. Continue?");
  EXPECT_EQ(a.asked->confirm_label, "Delete permanently");
  EXPECT_TRUE(a.asked->danger_confirm);
  EXPECT_EQ(a.asked->tone, design_system::HintToneSeed::danger);
  EXPECT_EQ(a.asked->icon, design_system::ZelviIcons::trash);
  // An empty list here proves the order: the presence check is not started before the dialog has
  // been confirmed.
  EXPECT_TRUE(a.verified.empty());
  EXPECT_NE(a.vault->get(item->id), nullptr);
  // Confirmed but the presence check refused: nothing deleted.
  a.answer = true;
  a.verify_answer = false;
  a.run(item, "permanent_delete");
  // The reason shown for the presence check is the same text as the dialog's title.
  EXPECT_EQ(a.verified, (std::vector<std::string>{"Delete permanently"}));
  EXPECT_NE(a.vault->get(item->id), nullptr);
  EXPECT_EQ(a.selected(), item->id);
  // Exactly one toast after two runs, so cancelling the dialog was silent and only the refused
  // check reported something.
  EXPECT_EQ(a.toasts.shown, (std::vector<std::string>{"Authentication cancelled — action not performed"}));
  // Confirmed and allowed.
  a.verify_answer = true;
  a.run(item, "permanent_delete");
  EXPECT_EQ(a.vault->get(item->id), nullptr);
  EXPECT_EQ(a.selected(), std::nullopt);
  EXPECT_EQ(a.toasts.shown.back(), "Permanently deleted");
}

TEST(ItemDetailActions, ArchiveTogglesAndRestoreLeavesTheTrash) {
  Actions a;
  auto item = a.stored(item_of(ItemKind::Login));
  a.run(item, "archive");
  EXPECT_TRUE(a.vault->get(item->id)->archived_at.has_value());
  EXPECT_EQ(a.selected(), std::nullopt);
  // Reads the item again, because the pointer from stored() was taken before archiving and the
  // second run is meant to start from the archived state.
  a.run(a.vault->get(item->id), "archive");
  EXPECT_FALSE(a.vault->get(item->id)->archived_at.has_value());
  // Goes straight to the vault to reach the trash, so no toast is recorded for this step and three
  // are expected at the end.
  a.vault->delete_item(item->id);
  // Archiving has cleared the selection. It is set again so that finding it empty afterwards is
  // the work of restore.
  a.scope.set(svc::selected_item_id_provider, std::optional<std::string>(item->id));
  a.run(a.vault->get(item->id), "restore");
  EXPECT_FALSE(a.vault->get(item->id)->in_trash());
  EXPECT_EQ(a.selected(), std::nullopt);
  EXPECT_EQ(a.toasts.shown, (std::vector<std::string>{"Archived", "Unarchived", "Restored from Trash"}));
}

TEST(ItemDetailActions, IgnoreTogglesWithItsTwoToastsAndKeepsTheSelection) {
  Actions a;
  auto item = a.stored(item_of(ItemKind::Login));
  a.run(item, "watchtower_ignore");
  EXPECT_TRUE(a.vault->get(item->id)->watchtower_ignored);
  a.run(a.vault->get(item->id), "watchtower_ignore");
  EXPECT_FALSE(a.vault->get(item->id)->watchtower_ignored);
  EXPECT_EQ(a.toasts.shown,
            (std::vector<std::string>{"Ignored in Security Check", "Included in Security Check again"}));
  EXPECT_EQ(a.selected(), item->id);
}

TEST(ItemDetailActions, DialogsAndTheKindChangeRequestLeaveTheSelection) {
  Actions a;
  VaultItem mail = item_of(ItemKind::Login, "Mail");
  // With the item in v1, the only vault left to offer is v2, hence the single entry in the move
  // menu.
  mail.vault_id = "v1";
  auto item = a.stored(mail);
  a.run(item, "history");
  a.run(item, "share");
  a.run(item, "ai_toggle");
  a.run(item, "move");
  // An action the runner doesn't know must finish quietly, with no toast, no dialog and no change
  // of selection.
  a.run(item, "no_such_action");
  EXPECT_EQ(a.opened, (std::vector<std::string>{"history " + item->id, "share Mail"}));
  // The AI menu lists three levels; the move menu the one other vault. Both dismissed.
  EXPECT_EQ(a.menu.shown, (std::vector<std::size_t>{3, 1}));
  EXPECT_EQ(a.selected(), item->id);
  EXPECT_TRUE(a.toasts.shown.empty());
  // Cleared first, so the last check shows that change_kind selects the item by itself.
  a.scope.set(svc::selected_item_id_provider, std::optional<std::string>());
  a.run(item, "change_kind");
  // The request is made through two providers, one for the kind change and one for editing, and
  // both must name the same item.
  EXPECT_EQ(a.scope.read(detail::kind_change_item_provider), item->id);
  EXPECT_EQ(a.scope.read(svc::editing_item_id_provider), item->id);
  EXPECT_EQ(a.selected(), item->id);
}

TEST(ItemDetailActions, MoreMenuFactsReadTheLoadedVaultListAndTheAlerts) {
  Actions a;
  VaultItem flagged = item_of(ItemKind::Login);
  // One flag is enough to count as an alert; the plain item below has none.
  flagged.flags.pwned = true;
  auto item = a.stored(flagged);
  auto facts = detail::more_menu_facts(a.scope, *item);
  EXPECT_TRUE(facts.several_vaults);
  EXPECT_TRUE(facts.has_watchtower_alert);
  a.vaults.resize(1);
  // Without this the scope could go on serving the list it built with two vaults.
  a.scope.invalidate(svc::vault_list_provider);
  VaultItem plain = item_of(ItemKind::Login);
  // A second id, because the flagged item is already stored as "i1".
  plain.id = "i2";
  facts = detail::more_menu_facts(a.scope, *a.stored(plain));
  EXPECT_FALSE(facts.several_vaults);
  EXPECT_FALSE(facts.has_watchtower_alert);
}

TEST(ItemDetailActions, AnUnloadedVaultListOffersNoMove) {
  design_system::testing::ensure_widget_application();
  base::testing::TestClock clock;
  auto vault = std::make_shared<app_core::testing::MemoryVaultService>(clock);
  // A promise that is not fulfilled, so the vault list stays pending for the whole test. Pending
  // must read as "not several vaults", which keeps move out of the menu until the list is there.
  app_core::async::Promise<std::vector<svc::VaultListEntry>, svc::ServiceError> never;
  app_core::state::Scope scope{{
      app_core::state::override_value(svc::vault_service_provider, vault),
      app_core::state::override_build(svc::vault_list_provider,
                                      [never](app_core::state::Watch&) { return never.future(); }),
  }};
  EXPECT_FALSE(detail::more_menu_facts(scope, item_of(ItemKind::Login)).several_vaults);
}

}  // namespace item_detail_actions_test
