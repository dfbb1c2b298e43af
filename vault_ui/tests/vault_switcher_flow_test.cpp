// The vault switcher's flows over a scripted view and a fake registry: the
// menu's entries, the delete target, both delete dialogs, the identity
// check, the four error contexts, the default vault's English name, what
// create and switch do to the sidebar, and a delete that fails after the
// switch still showing the new vault.
#include <gtest/gtest.h>

#include <QApplication>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/shell/vault_switcher_flow.hpp"
#include "vault_ui/tests/shell_support.hpp"

namespace vault_ui::shell {
namespace vault_switcher_flow_test {

namespace core = app_core::services;
namespace state = app_core::state;
using core::Task;
using core::VaultListEntry;

// Each answer is read at the moment the flow asks, because the overrides wrap the field's present
// value in an already finished task. A test therefore sets its answers before calling run(). The
// menu, rename_initial, question and verify_reason keep what the latest call passed, while toasts
// and errors pile up until a test clears them.
struct ScriptedView final : VaultSwitcherView {
  bool shown = true;
  // An index into the entries passed to show_menu, so with two vaults 0 and 1 pick a vault and 2
  // is the entry for a new one.
  std::optional<std::size_t> menu_choice;
  std::vector<VaultMenuEntry> menu;
  std::optional<std::string> new_name;
  std::optional<std::string> rename_to;
  std::optional<std::string> rename_initial;
  // Three answers: true takes the confirm button, false the secondary one, and an empty optional
  // is a cancelled dialog. What true does depends on the vault: it moves the items first if there
  // are some, and only deletes if there are none.
  std::optional<bool> delete_answer;
  std::optional<VaultDeleteQuestion> question;
  // The identity check passes by default, so only a test about a refused check has to set this.
  bool verified = true;
  std::optional<std::string> verify_reason;
  std::vector<std::string> toasts;
  std::vector<std::string> errors;

  bool mounted() const override { return shown; }
  Task<std::optional<std::size_t>> show_menu(std::vector<VaultMenuEntry> entries) override {
    menu = std::move(entries);
    return Task<std::optional<std::size_t>>::ready(menu_choice);
  }
  Task<std::optional<std::string>> ask_new_name() override { return Task<std::optional<std::string>>::ready(new_name); }
  Task<std::optional<std::string>> ask_rename(const std::string& initial) override {
    rename_initial = initial;
    return Task<std::optional<std::string>>::ready(rename_to);
  }
  Task<std::optional<bool>> confirm_delete(VaultDeleteQuestion asked) override {
    question = std::move(asked);
    return Task<std::optional<bool>>::ready(delete_answer);
  }
  Task<bool> verify(const std::string& reason) override {
    verify_reason = reason;
    return Task<bool>::ready(verified);
  }
  void toast(const std::string& message) override { toasts.push_back(message); }
  void error(const std::string& message) override { errors.push_back(message); }
};

std::vector<std::string> labels(const std::vector<VaultMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.label);
  return out;
}

TEST(VaultSwitcherMenu, EntriesMarkTheCurrentAndOfferDeleteOnlyWhereAllowed) {
  const auto& en = l10n::localizations_for(core::AppLocale::En);
  // The two flags are shared, then primary: v1 is the primary vault and v2 a shared one. The third
  // entry has neither flag, but its id "default" matters to the delete entry below.
  const std::vector<VaultListEntry> vaults{
      {"v1", "默认保险库", false, true}, {"v2", "Team", true, false}, {"default", "Old", false, false}};
  auto entries = vault_menu_entries(vaults, "v2", en);
  // The stored Chinese default name is shown as "My Vault" in English, while "Old" stays as stored
  // although its id is "default". The substitution goes by the stored name, not by the id.
  EXPECT_EQ(labels(entries), (std::vector<std::string>{"My Vault", "Team  ·  Current", "Old", "New vault…",
                                                       "Rename current…", "Delete current vault…"}));
  EXPECT_EQ(entries[0].icon, design_system::ZelviIcons::shield);
  EXPECT_EQ(entries[1].icon, design_system::ZelviIcons::people) << "shared";
  EXPECT_EQ(entries[3].icon, design_system::ZelviIcons::plus);
  EXPECT_EQ(entries[4].icon, design_system::ZelviIcons::edit);
  EXPECT_EQ(entries[5].icon, design_system::ZelviIcons::trash);
  // The action carries the plain name "Team", without the current marker that the label adds.
  EXPECT_EQ(entries[1].action, (VaultAction{VaultActionKind::switch_to, "v2", "Team"}));
  // Delete would be the last entry, so a list ending in rename means that delete was left out.
  // This happens for the primary vault and for the one whose id is "default".
  EXPECT_EQ(vault_menu_entries(vaults, "v1", en).back().action.kind, VaultActionKind::rename) << "primary";
  EXPECT_EQ(vault_menu_entries(vaults, "default", en).back().action.kind, VaultActionKind::rename) << "legacy";
  // In Chinese the stored default name is shown unchanged. Index 3 is the first entry after the
  // three vaults.
  const auto zh = labels(vault_menu_entries(vaults, "v1", l10n::localizations_for(core::AppLocale::Zh)));
  EXPECT_EQ(zh[0], "默认保险库  ·  当前");
  EXPECT_EQ(zh[3], "新建保险库…");
}

TEST(VaultSwitcherMenu, TheDeleteTargetIsThePrimaryElseDefaultElseTheFirstOther) {
  using Vaults = std::vector<VaultListEntry>;
  struct Case {
    Vaults vaults;
    std::string current;
    std::optional<std::string> target;
  };
  // The second row shows that "default" wins over list order: with "c" current, "a" comes first
  // among the others, yet "default" is picked. The third row has neither a primary nor a
  // "default", so the first vault that isn't current is taken. A single vault leaves no target.
  const Case cases[] = {
      {{{"a", "A", false, false}, {"b", "B", false, true}, {"default", "D", false, false}}, "a", "b"},
      {{{"a", "A", false, false}, {"default", "D", false, false}, {"c", "C", false, false}}, "c", "default"},
      {{{"a", "A", false, false}, {"c", "C", false, false}}, "a", "c"},
      {{{"a", "A", false, false}}, "a", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto target = delete_target(c.vaults, c.current);
    EXPECT_EQ(target ? std::optional<std::string>(target->id) : std::nullopt, c.target) << c.current;
  }
}

TEST(VaultSwitcherMenu, DeleteQuestionsForAnEmptyVaultAndOneWithItems) {
  const auto& en = l10n::localizations_for(core::AppLocale::En);
  // With items in the vault the confirm button moves them, so it isn't marked as dangerous, and
  // deleting everything is the secondary choice. With none left to move, the single button itself
  // deletes and takes the danger mark.
  const auto with_items = vault_delete_question(en, "Work", "My Vault", 3);
  EXPECT_EQ(with_items.title, "Delete vault \"Work\"?");
  EXPECT_EQ(with_items.message,
            "It still contains 3 items. Move them to \"My Vault\" before deleting, or delete everything — a deleted "
            "vault can be restored from the Trash.");
  EXPECT_EQ(with_items.confirm_label, "Move & Delete");
  EXPECT_EQ(with_items.secondary_label, std::optional<std::string>("Delete All"));
  EXPECT_FALSE(with_items.danger_confirm);
  EXPECT_EQ(vault_delete_question(en, "W", "T", 1).message.substr(0, 24), "It still contains 1 item");
  const auto empty = vault_delete_question(en, "Work", "Home", 0);
  EXPECT_EQ(empty.message,
            "You'll be switched to \"Home\" after deletion. A deleted vault can be restored from the Trash.");
  EXPECT_EQ(empty.confirm_label, "Delete");
  EXPECT_FALSE(empty.secondary_label);
  EXPECT_TRUE(empty.danger_confirm);
  const auto zh = vault_delete_question(l10n::localizations_for(core::AppLocale::Zh), "工作", "家", 2);
  EXPECT_EQ(zh.title, "删除保险库「工作」？");
  // Both find and substr count bytes, so cutting at the offset of the first full stop keeps the
  // UTF-8 characters before it whole.
  EXPECT_EQ(zh.message.substr(0, zh.message.find("。")), "里面还有 2 个条目");
}

// Both fakes write into the one events_ list, so a test can check the order of calls across the
// two services. The preferences are the real service over a file in a temporary directory, which
// lets tests read back the active vault that a flow stored.
class SwitcherFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    design_system::testing::ensure_widget_application();
    info_->events = &events_;
    vault_->events = &events_;
    info_->vaults = {{"v1", "默认保险库", false, true}, {"v2", "Work", false, false}};
    info_->current = "v2";
    scope_->set(core::locale_provider, core::AppLocale::En);
    // Starts from a selection that differs from the default one. Otherwise a flow that resets the
    // sidebar could not be told from one that leaves it alone.
    scope_->set(sidebar_selection_provider,
                SidebarSelection{SidebarSection::category, app_core::models::ItemKind::Wifi});
  }

  // The fakes are converted to pointers to their service interfaces, so that each override has the
  // type its provider hands out.
  std::vector<state::Override> overrides() {
    return {state::override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info_)),
            state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault_)),
            state::override_value(core::preferences_service_provider, preferences_)};
  }

  // The outer result says whether the wait produced an outcome, the inner one whether the task
  // ended without an error. A flow that fails must still finish normally and report through the
  // view. The ASSERT leaves only this helper, not the calling test, and guards the dereference
  // after it.
  void run(Task<void> flow) {
    auto result = app_core::testing::wait_for(std::move(flow));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value()) << "the flows report their own failures";
    // Several rounds let work that was queued by earlier events run too, before the test checks
    // its expectations.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The scope is passed as a plain pointer and stays owned by the fixture, so it has to outlive
  // the flow. run() waits for the flow before the test goes on.
  SwitcherFlow flow() { return {scope_.get(), view_}; }
  // Compares the whole event with its arguments, so "delete_vault" alone would not match
  // "delete_vault:v2".
  bool saw(const std::string& event) const { return std::ranges::find(events_, event) != events_.end(); }
  // The events of the registry and list calls, without the reads.
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    // Only exact names are dropped. "vault_item_count:v2" is a read as well, but it carries an
    // argument and so stays in the list, which is why the delete tests expect it.
    for (const auto& e : events_)
      if (e != "list_vaults" && e != "current_vault_id" && e != "get" && e != "list_deleted_vaults") out.push_back(e);
    return out;
  }

  // The order of these members matters, as they are initialised from top to bottom. The
  // preferences need dir_, the vault fake needs clock_, and the scope's initialiser calls
  // overrides(), which reads info_, vault_ and preferences_. Destruction runs in reverse, so the
  // scope goes before the services it was given.
  base::testing::TempDir dir_{"orbalen-switcher-flows"};
  base::testing::TestClock clock_;
  std::vector<std::string> events_;
  std::shared_ptr<shell_support::FakeVaultInfo> info_ = std::make_shared<shell_support::FakeVaultInfo>();
  std::shared_ptr<shell_support::RecordingVaultService> vault_ =
      std::make_shared<shell_support::RecordingVaultService>(clock_);
  std::shared_ptr<core::PreferencesService> preferences_ =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(dir_ / "preferences.json"));
  std::unique_ptr<state::Scope> scope_ = std::make_unique<state::Scope>(overrides());
  std::shared_ptr<ScriptedView> view_ = std::make_shared<ScriptedView>();
};

TEST_F(SwitcherFlows, ChoosingTheCurrentVaultDoesNothingAndAnotherSwitchesAndResetsTheSidebar) {
  view_->menu_choice = 1;  // "Work", the current one
  run(show_switcher_menu(flow()));
  EXPECT_EQ(changes(), std::vector<std::string>{});
  // The first run left no changes behind, so events_ needs no clearing before this one.
  view_->menu_choice = 0;
  run(show_switcher_menu(flow()));
  EXPECT_EQ(changes(), (std::vector<std::string>{"set_active_vault:v1", "set_list_scope"}));
  EXPECT_EQ(scope_->read(sidebar_selection_provider), SidebarSelection{});
  EXPECT_EQ(preferences_->active_vault_id(), "v1");
}

TEST_F(SwitcherFlows, CreateKeepsTheSidebarSelectionAndNamesTheVault) {
  view_->new_name = "Family";
  run(create_vault(flow()));
  // The id is fetched first and then passed along with the name: the fake hands out v9, and the
  // create call ends in ":v9". No set_active_vault call follows, yet v9 becomes the stored active
  // vault.
  EXPECT_EQ(changes(), (std::vector<std::string>{"new_vault_id", "create_named_vault:Family:v9", "set_list_scope"}));
  EXPECT_EQ(preferences_->active_vault_id(), "v9");
  EXPECT_EQ(scope_->read(sidebar_selection_provider).section, SidebarSection::category);
  EXPECT_EQ(view_->toasts, std::vector<std::string>{"Created \"Family\""});
  events_.clear();
  // An empty optional is a cancelled name dialog, so not even a new id is requested.
  view_->new_name.reset();
  run(create_vault(flow()));
  EXPECT_EQ(changes(), std::vector<std::string>{}) << "cancelled";
}

TEST_F(SwitcherFlows, RenameSendsTheTrimmedNameAndIgnoresABlankOne) {
  // Only the outer spaces go: "  Work 2 " is sent as "Work 2" with its inner space kept. The name
  // of three spaces below trims to nothing and sends no call.
  view_->rename_to = "  Work 2 ";
  run(rename_vault(flow(), "v2"));
  EXPECT_EQ(view_->rename_initial, std::optional<std::string>("Work"));
  EXPECT_EQ(changes(), std::vector<std::string>{"rename_vault:v2:Work 2"});
  EXPECT_EQ(view_->toasts, std::vector<std::string>{"Renamed to \"Work 2\""});
  events_.clear();
  view_->rename_to = "   ";
  run(rename_vault(flow(), "v2"));
  EXPECT_EQ(changes(), std::vector<std::string>{});
  view_->rename_to = "x";
  run(rename_vault(flow(), "gone"));
  EXPECT_EQ(view_->rename_initial, std::optional<std::string>("gone")) << "an unknown id is its own name";
}

TEST_F(SwitcherFlows, RenameStartsFromTheNameTheSidebarShows) {
  info_->current = "v1";
  // The dialog starts from "My Vault" while the stored name is the Chinese one. Confirming it
  // unchanged must not count as a rename, or the English display text would replace the stored
  // name.
  view_->rename_to = "My Vault";
  run(rename_vault(flow(), "v1"));
  EXPECT_EQ(view_->rename_initial, std::optional<std::string>("My Vault"));
  EXPECT_EQ(changes(), std::vector<std::string>{}) << "an unchanged name keeps the stored one";
  view_->rename_to = "Personal";
  run(rename_vault(flow(), "v1"));
  EXPECT_EQ(changes(), std::vector<std::string>{"rename_vault:v1:Personal"});
}

TEST_F(SwitcherFlows, DeletingAnEmptyVaultSwitchesToTheTargetThenDeletes) {
  view_->delete_answer = true;
  run(delete_vault(flow(), "v2"));
  ASSERT_TRUE(view_->question);
  EXPECT_EQ(view_->question->message,
            "You'll be switched to \"My Vault\" after deletion. A deleted vault can be restored from the Trash.");
  // The identity check is given the dialog's title as its reason.
  EXPECT_EQ(view_->verify_reason, std::optional<std::string>("Delete vault \"Work\"?"));
  // The count comes first because it decides which question is asked. The switch precedes the
  // delete, so the vault being deleted is no longer the active one.
  EXPECT_EQ(changes(), (std::vector<std::string>{"vault_item_count:v2", "set_active_vault:v1", "delete_vault:v2",
                                                 "set_list_scope"}));
  EXPECT_EQ(preferences_->active_vault_id(), "v1");
  EXPECT_EQ(view_->toasts, std::vector<std::string>{"Deleted \"Work\""});
  EXPECT_TRUE(view_->errors.empty());
}

TEST_F(SwitcherFlows, MoveAndDeleteCarriesTheItemsAndDeleteAllDoesNot) {
  info_->counts["v2"] = 3;
  view_->delete_answer = true;
  run(delete_vault(flow(), "v2"));
  // The move comes before both the switch and the delete, so the three items are in v1 before v2
  // is deleted.
  EXPECT_EQ(changes(), (std::vector<std::string>{"vault_item_count:v2", "move_all_items:v2:v1", "set_active_vault:v1",
                                                 "delete_vault:v2", "set_list_scope"}));
  EXPECT_EQ(view_->toasts, std::vector<std::string>{"Moved 3 items to \"My Vault\" and deleted \"Work\""});

  info_->vaults.push_back({"v3", "Spare", false, false});
  info_->current = "v3";
  // The first delete has already read the list through this provider, so v3, which was put
  // straight into the fake, needs a fresh read to be seen.
  scope_->invalidate(core::vault_list_provider);
  info_->counts["v3"] = 2;
  events_.clear();
  view_->toasts.clear();
  view_->delete_answer = false;  // "Delete All"
  run(delete_vault(flow(), "v3"));
  EXPECT_FALSE(saw("move_all_items:v3:v1"));
  EXPECT_TRUE(saw("delete_vault:v3"));
  EXPECT_EQ(view_->toasts, std::vector<std::string>{"Deleted \"Spare\""});
}

TEST_F(SwitcherFlows, CancellingOrARefusedCheckChangesNothing) {
  struct Case {
    const char* name;
    std::int64_t items;
    std::optional<bool> answer;
    bool verified;
    std::vector<std::string> toasts;
  };
  // All three cases stop after the count. The answer false means "Delete All" only when there are
  // items; the question for an empty vault has no secondary button, so there it changes nothing.
  // Only the refused check tells the user why nothing happened.
  const Case cases[] = {
      {"cancel with items", 2, std::nullopt, true, {}},
      {"secondary on an empty vault", 0, false, true, {}},
      {"refused check", 0, true, false, {"Authentication cancelled — action not performed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info_->counts["v2"] = c.items;
    view_->delete_answer = c.answer;
    view_->verified = c.verified;
    view_->toasts.clear();
    events_.clear();
    run(delete_vault(flow(), "v2"));
    EXPECT_EQ(changes(), std::vector<std::string>{"vault_item_count:v2"});
    EXPECT_EQ(view_->toasts, c.toasts);
  }
  // Only v1 is left, so there is no vault to switch to. The flow ends with a toast before it even
  // counts the items, hence no events at all.
  info_->vaults.resize(1);
  scope_->invalidate(core::vault_list_provider);
  events_.clear();
  view_->toasts.clear();
  run(delete_vault(flow(), "v1"));
  EXPECT_EQ(view_->toasts, std::vector<std::string>{"Cannot delete the only vault"});
  EXPECT_EQ(changes(), std::vector<std::string>{});
}

// The view collects the errors over four flows. Each has its operation's prefix in front of the
// unchanged service message, so the same failure text can be used throughout.
TEST_F(SwitcherFlows, EachFailureNamesItsOperation) {
  info_->fail["create_named_vault"] = core::ServiceError{"FfiError.conflict(disk full)", core::ErrorKind::Other};
  view_->new_name = "X";
  run(create_vault(flow()));
  info_->fail["rename_vault"] = core::ServiceError{"FfiError.conflict(disk full)", core::ErrorKind::Other};
  view_->rename_to = "Y";
  run(rename_vault(flow(), "v2"));
  info_->fail["set_active_vault"] = core::ServiceError{"FfiError.conflict(disk full)", core::ErrorKind::Other};
  view_->menu_choice = 0;
  run(show_switcher_menu(flow()));
  // Lifted so that the move is the only failure set up on the delete's path. The count of 1 is
  // needed too, as an empty vault would skip the move.
  info_->fail.erase("set_active_vault");
  info_->fail["move_all_items"] = core::ServiceError{"FfiError.conflict(disk full)", core::ErrorKind::Other};
  info_->counts["v2"] = 1;
  view_->delete_answer = true;
  run(delete_vault(flow(), "v2"));
  EXPECT_EQ(view_->errors, (std::vector<std::string>{"vault-create failed: FfiError.conflict(disk full)",
                                                     "vault-rename failed: FfiError.conflict(disk full)",
                                                     "vault-switch failed: FfiError.conflict(disk full)",
                                                     "vault-delete failed: FfiError.conflict(disk full)"}));
  EXPECT_TRUE(view_->toasts.empty());
  EXPECT_FALSE(saw("delete_vault:v2")) << "a failed move ends the delete";
}

TEST_F(SwitcherFlows, ADeleteFailingAfterTheSwitchStillShowsTheNewVault) {
  info_->fail["delete_vault"] = core::ServiceError{"FfiError.conflict(locked by sync)", core::ErrorKind::Other};
  view_->delete_answer = true;
  // Declared before the listeners that capture it by reference, so it is destroyed after them. The
  // checks below ask only whether a provider notified, not how often or in what order.
  std::vector<std::string> read_again;
  auto list = scope_->listen(core::vault_list_provider, [&](auto&, auto&) { read_again.push_back("vaultList"); });
  auto current =
      scope_->listen(core::current_vault_id_provider, [&](auto&, auto&) { read_again.push_back("current"); });
  auto deleted = scope_->listen(core::deleted_vaults_provider, [&](auto&, auto&) { read_again.push_back("deleted"); });
  run(delete_vault(flow(), "v2"));
  // The list scope is still set after the failed delete, because the switch to v1 has already
  // taken place and the screen has to follow it.
  EXPECT_EQ(changes(), (std::vector<std::string>{"vault_item_count:v2", "set_active_vault:v1", "delete_vault:v2",
                                                 "set_list_scope"}));
  EXPECT_NE(std::ranges::find(read_again, "deleted"), read_again.end());
  EXPECT_NE(std::ranges::find(read_again, "vaultList"), read_again.end());
  EXPECT_NE(std::ranges::find(read_again, "current"), read_again.end());
  EXPECT_EQ(view_->errors, std::vector<std::string>{"vault-delete failed: FfiError.conflict(locked by sync)"});
  EXPECT_TRUE(view_->toasts.empty());
}

TEST_F(SwitcherFlows, TheDefaultVaultIsMyVaultInEnglishTexts) {
  info_->current = "v1";
  // The primary flag moves to v2 so that v1 can be deleted, with v2 as the target. The English
  // name still appears, which shows that it doesn't depend on the flag.
  info_->vaults[0].primary = false;
  info_->vaults[1].primary = true;
  view_->delete_answer = true;
  run(delete_vault(flow(), "v1"));
  ASSERT_TRUE(view_->question);
  EXPECT_EQ(view_->question->title, "Delete vault \"My Vault\"?");
  EXPECT_EQ(view_->toasts, std::vector<std::string>{"Deleted \"My Vault\""});
}

TEST_F(SwitcherFlows, NothingIsShownOnceTheHeaderIsGone) {
  view_->new_name = "Later";
  // The view is gone from the start. Although a name is scripted, the flow stops before asking for
  // a new vault id, so neither a change nor a toast follows.
  view_->shown = false;
  run(create_vault(flow()));
  EXPECT_EQ(changes(), std::vector<std::string>{});
  EXPECT_TRUE(view_->toasts.empty());
}

}  // namespace vault_switcher_flow_test
}  // namespace vault_ui::shell
