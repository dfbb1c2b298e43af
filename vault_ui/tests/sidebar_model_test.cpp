// The sidebar's model: which entries show with which counts, highlights,
// alert tones and dots, the category order and icons, each section's list
// filter, and a tap that returns home before it selects.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/sidebar_model.hpp"
#include "vault_ui/tests/shell_support.hpp"

namespace vault_ui::shell {
namespace sidebar_model_test {

namespace core = app_core::services;
namespace state = app_core::state;
using app_core::models::ItemKind;
using app_core::models::VaultItem;
using app_core::models::VaultItemPtr;
using design_system::ZelviIcons;

const app_core::l10n::AppLocalizations& english() { return l10n::localizations_for(core::AppLocale::En); }

std::vector<std::string> keys_of(const std::vector<SidebarGroup>& groups) {
  std::vector<std::string> keys;
  for (const auto& group : groups)
    for (const auto& entry : group.entries) keys.push_back(entry.key);
  return keys;
}

const SidebarEntry* find(const std::vector<SidebarGroup>& groups, const std::string& key) {
  for (const auto& group : groups)
    for (const auto& entry : group.entries)
      if (entry.key == key) return &entry;
  return nullptr;
}

TEST(SidebarModel, AnEmptyVaultShowsOnlyTheFixedEntriesWithoutCounts) {
  const auto groups = sidebar_groups(SidebarFacts{}, english());
  std::vector<std::string> headings;
  for (const auto& group : groups) headings.push_back(group.heading);
  EXPECT_EQ(headings, (std::vector<std::string>{"Vault", "Tools", "Security", "Categories"}));
  EXPECT_EQ(keys_of(groups),
            (std::vector<std::string>{"all", "favorites", "recent", "generator", "ai_assistant", "watchtower"}));
  for (const auto& key : keys_of(groups)) EXPECT_FALSE(find(groups, key)->shows_count()) << key;
  EXPECT_EQ(find(groups, "all")->label, "All Items");
  EXPECT_TRUE(find(groups, "all")->selected) << "home with the initial selection";
}

TEST(SidebarModel, AnEmptiedSelectedSectionStaysWithoutItsCountUntilLeft) {
  SidebarFacts facts;
  facts.selection = {SidebarSection::weak, std::nullopt};
  auto groups = sidebar_groups(facts, english());
  ASSERT_NE(find(groups, "weak"), nullptr);
  EXPECT_TRUE(find(groups, "weak")->selected);
  EXPECT_FALSE(find(groups, "weak")->shows_count());
  facts.location = "/generator";
  EXPECT_EQ(find(sidebar_groups(facts, english()), "weak"), nullptr) << "not selected off home";
  facts.location = "/";
  facts.selection = {SidebarSection::all, std::nullopt};
  EXPECT_EQ(find(sidebar_groups(facts, english()), "weak"), nullptr) << "another section chosen";
}

TEST(SidebarModel, TrashCountsDeletedItemsAndDeletedVaults) {
  SidebarFacts facts;
  facts.deleted_vaults = 1;
  auto groups = sidebar_groups(facts, english());
  ASSERT_NE(find(groups, "trash"), nullptr);
  EXPECT_EQ(find(groups, "trash")->count, 1);
  EXPECT_EQ(find(groups, "trash")->label, "Trash");
  facts.counts.trash = 2;
  EXPECT_EQ(find(sidebar_groups(facts, english()), "trash")->count, 3);
}

TEST(SidebarModel, AVanishedCategoryLeavesWhileTheSelectionStays) {
  SidebarFacts facts;
  facts.counts.kinds = {{ItemKind::Wifi, 1}};
  facts.selection = {SidebarSection::category, ItemKind::Wifi};
  auto groups = sidebar_groups(facts, english());
  ASSERT_NE(find(groups, "category:wifi"), nullptr);
  EXPECT_TRUE(find(groups, "category:wifi")->selected);
  facts.counts.kinds.clear();
  EXPECT_EQ(find(sidebar_groups(facts, english()), "category:wifi"), nullptr);
}

TEST(SidebarModel, HighlightsFollowTheRouteAndOnlyHomeMarksASection) {
  SidebarFacts facts;
  facts.counts.pwned = 2;
  struct Case {
    const char* location;
    std::vector<std::string> selected;
  };
  const Case cases[] = {{"/", {"all"}},
                        {"/settings", {}},
                        {"/settings/mcp", {"ai_assistant"}},
                        {"/generator", {"generator"}},
                        {"/watchtower", {"watchtower"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    facts.location = c.location;
    std::vector<std::string> selected;
    for (const auto& group : sidebar_groups(facts, english()))
      for (const auto& entry : group.entries)
        if (entry.selected) selected.push_back(entry.key);
    EXPECT_EQ(selected, c.selected);
  }
}

TEST(SidebarModel, DangerTonesForBreachesAndAlreadyExpiredItems) {
  SidebarFacts facts;
  facts.counts.pwned = 1;
  facts.counts.expiring = 2;
  auto groups = sidebar_groups(facts, english());
  EXPECT_TRUE(find(groups, "pwned")->alert);
  EXPECT_FALSE(find(groups, "expiring")->alert) << "none expired yet";
  facts.counts.expired = 1;
  EXPECT_TRUE(find(sidebar_groups(facts, english()), "expiring")->alert);
  facts.counts.weak = 3;
  EXPECT_FALSE(find(sidebar_groups(facts, english()), "weak")->alert);
}

TEST(SidebarModel, EveryCountedSectionAppearsInTheTableOrderWithItsIcon) {
  SidebarFacts facts;
  facts.counts = {.total = 9,
                  .favorites = 2,
                  .pwned = 1,
                  .weak = 1,
                  .reused = 1,
                  .no_two_factor = 1,
                  .expiring = 1,
                  .passkeys = 1,
                  .ai_readable = 1,
                  .archived = 1,
                  .trash = 1};
  facts.due_reminders = 4;
  facts.ai_entry_seen = false;
  const auto groups = sidebar_groups(facts, english());
  EXPECT_EQ(keys_of(groups), (std::vector<std::string>{"all", "favorites", "recent", "generator", "ai_assistant",
                                                       "watchtower", "pwned", "weak", "reused", "no_two_factor",
                                                       "expiring", "passkey", "ai_readable", "archived", "trash"}));
  const std::vector<std::pair<std::string, ZelviIcons>> icons{
      {"all", ZelviIcons::all},          {"favorites", ZelviIcons::star},
      {"recent", ZelviIcons::clock},     {"generator", ZelviIcons::password},
      {"ai_assistant", ZelviIcons::ai},  {"watchtower", ZelviIcons::shield_alert},
      {"pwned", ZelviIcons::breach},     {"weak", ZelviIcons::weak_key},
      {"reused", ZelviIcons::duplicate}, {"no_two_factor", ZelviIcons::twofa},
      {"expiring", ZelviIcons::expire},  {"passkey", ZelviIcons::fingerprint},
      {"ai_readable", ZelviIcons::eye},  {"archived", ZelviIcons::folder},
      {"trash", ZelviIcons::trash}};
  for (const auto& [key, icon] : icons) EXPECT_EQ(find(groups, key)->icon, icon) << key;
  EXPECT_EQ(find(groups, "watchtower")->count, 4) << "due reminders";
  EXPECT_TRUE(find(groups, "ai_assistant")->dot);
  EXPECT_EQ(find(groups, "all")->count, 9);
  EXPECT_FALSE(find(groups, "recent")->shows_count());
  EXPECT_EQ(find(groups, "generator")->route, std::optional<std::string>("/generator"));
  EXPECT_EQ(find(groups, "ai_assistant")->route, std::optional<std::string>("/settings/mcp"));
}

TEST(SidebarModel, CategoriesComeInTheirOwnOrderWithTheirIcons) {
  SidebarFacts facts;
  for (std::size_t i = 0; i < app_core::models::item_kind_count; ++i) facts.counts.kinds[static_cast<ItemKind>(i)] = 1;
  const auto groups = sidebar_groups(facts, english());
  std::vector<ItemKind> shown;
  for (const auto& entry : groups.back().entries) shown.push_back(*entry.choose->kind);
  EXPECT_EQ(shown, sidebar_category_order());
  EXPECT_EQ(shown.front(), ItemKind::Login);
  EXPECT_EQ(shown[1], ItemKind::SecureNote);
  EXPECT_EQ(shown.back(), ItemKind::CustomItem);
  EXPECT_EQ(groups.back().entries.front().label, "Login");
  const std::vector<std::pair<ItemKind, ZelviIcons>> icons{{ItemKind::Login, ZelviIcons::login},
                                                           {ItemKind::Password, ZelviIcons::password},
                                                           {ItemKind::SecureNote, ZelviIcons::note},
                                                           {ItemKind::CreditCard, ZelviIcons::card},
                                                           {ItemKind::Identity, ZelviIcons::identity},
                                                           {ItemKind::Wifi, ZelviIcons::wifi},
                                                           {ItemKind::ApiToken, ZelviIcons::qr},
                                                           {ItemKind::Database, ZelviIcons::database},
                                                           {ItemKind::Server, ZelviIcons::server},
                                                           {ItemKind::SshKey, ZelviIcons::ssh_key},
                                                           {ItemKind::SoftwareLicense, ZelviIcons::license},
                                                           {ItemKind::BankAccount, ZelviIcons::bank},
                                                           {ItemKind::Passport, ZelviIcons::passport},
                                                           {ItemKind::DriverLicense, ZelviIcons::driver},
                                                           {ItemKind::EmailAccount, ZelviIcons::mail},
                                                           {ItemKind::Membership, ZelviIcons::membership},
                                                           {ItemKind::RewardProgram, ZelviIcons::reward},
                                                           {ItemKind::CustomItem, ZelviIcons::tag},
                                                           {ItemKind::Project, ZelviIcons::folder}};
  for (const auto& [kind, icon] : icons) EXPECT_EQ(category_icon(kind), icon);
}

TEST(SidebarModel, ChineseLabels) {
  SidebarFacts facts;
  facts.deleted_vaults = 1;
  const auto groups = sidebar_groups(facts, l10n::localizations_for(core::AppLocale::Zh));
  EXPECT_EQ(groups[0].heading, "保险库");
  EXPECT_EQ(find(groups, "all")->label, "全部");
  EXPECT_EQ(find(groups, "trash")->label, "回收站");
  EXPECT_EQ(find(groups, "watchtower")->label, "安全仪表盘");
}

TEST(SidebarSelectionFilter, EachSectionKeepsOnlyItsOwnFlags) {
  struct Case {
    SidebarSection section;
    bool favorites;
    bool trash;
    bool archived;
    bool passkeys;
    std::optional<ItemKind> kind;
  };
  const Case cases[] = {
      {SidebarSection::all, false, false, false, false, {}},
      {SidebarSection::favorites, true, false, false, false, {}},
      {SidebarSection::recent, false, false, false, false, {}},
      {SidebarSection::pwned, false, false, false, false, {}},
      {SidebarSection::weak, false, false, false, false, {}},
      {SidebarSection::reused, false, false, false, false, {}},
      {SidebarSection::no_two_factor, false, false, false, false, {}},
      {SidebarSection::expiring, false, false, false, false, {}},
      {SidebarSection::passkey, false, false, false, true, {}},
      {SidebarSection::ai_readable, false, false, false, false, {}},
      {SidebarSection::archived, false, false, true, false, {}},
      {SidebarSection::trash, false, true, false, false, {}},
      {SidebarSection::category, false, false, false, false, ItemKind::Server},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.section));
    SidebarSelection selection{
        c.section, c.section == SidebarSection::category ? std::optional<ItemKind>(ItemKind::Server) : std::nullopt};
    const core::VaultFilter filter = selection.to_filter({"a", "b"}, "mail");
    EXPECT_EQ(filter.favorites_only, c.favorites);
    EXPECT_EQ(filter.trash, c.trash);
    EXPECT_EQ(filter.archived, c.archived);
    EXPECT_EQ(filter.passkeys_only, c.passkeys);
    EXPECT_FALSE(filter.otp_only);
    EXPECT_EQ(filter.kind, c.kind);
    EXPECT_EQ(filter.query, "mail");
    EXPECT_EQ(filter.deep_match_ids, (std::set<std::string>{"a", "b"}));
  }
}

VaultItemPtr item(std::string id, ItemKind kind, std::function<void(VaultItem&)> change = {}) {
  auto made = std::make_shared<VaultItem>();
  made->id = std::move(id);
  made->kind = kind;
  if (change) change(*made);
  return made;
}

TEST(SidebarFacts, CountsComeFromTheServiceAndTheDeletedVaultList) {
  design_system::testing::ensure_widget_application();
  base::testing::TestClock clock;
  auto vault = std::make_shared<shell_support::RecordingVaultService>(clock);
  auto info = std::make_shared<shell_support::FakeVaultInfo>();
  info->deleted = {{"old", "Old", {}, 3}};
  state::Scope scope(
      {state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
       state::override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info))});
  core::bind_item_list(scope);
  vault->show_items({item("a", ItemKind::Login, [](VaultItem& i) { i.favorite = true; }),
                     item("b", ItemKind::Wifi, [](VaultItem& i) { i.deleted_at = 5; }),
                     item("c", ItemKind::Wifi, [](VaultItem& i) { i.archived_at = 5; }),
                     item("d", ItemKind::Server, [](VaultItem& i) { i.flags.pwned = true; })});
  ASSERT_TRUE(
      app_core::testing::process_events_until([&] { return scope.read(core::deleted_vaults_provider).data(); }));
  const SidebarFacts facts = read_sidebar_facts(scope, "/");
  EXPECT_EQ(facts.counts.total, 2);
  EXPECT_EQ(facts.counts.favorites, 1);
  EXPECT_EQ(facts.counts.trash, 1);
  EXPECT_EQ(facts.counts.archived, 1);
  EXPECT_EQ(facts.counts.pwned, 1);
  EXPECT_EQ(facts.counts.kinds, (std::map<ItemKind, int>{{ItemKind::Login, 1}, {ItemKind::Server, 1}}));
  EXPECT_EQ(facts.deleted_vaults, 1);
  EXPECT_FALSE(facts.ai_entry_seen);
  EXPECT_EQ(find(sidebar_groups(facts, english()), "trash")->count, 2);
}

TEST(SidebarFacts, ATapOffHomeGoesHomeBeforeItSelects) {
  design_system::testing::ensure_widget_application();
  auto navigator = std::make_shared<shell_support::RecordingNavigator>();
  state::Scope scope(
      {state::override_value(router::navigator_provider, std::shared_ptr<router::Navigator>(navigator))});
  navigator->go("/generator");
  navigator->visits.clear();
  std::vector<std::string> order;
  navigator->on_go = [&](std::string_view to) { order.push_back("go:" + std::string(to)); };
  auto heard = scope.listen(sidebar_selection_provider,
                            [&](const SidebarSelection&, const SidebarSelection&) { order.push_back("selected"); });
  choose_sidebar_selection(scope, {SidebarSection::favorites, std::nullopt});
  EXPECT_EQ(order, (std::vector<std::string>{"go:/", "selected"}));
  EXPECT_EQ(navigator->stack, std::vector<std::string>{"/"}) << "replaced, not pushed";
  EXPECT_EQ(scope.read(sidebar_selection_provider).section, SidebarSection::favorites);
}

}  // namespace sidebar_model_test
}  // namespace vault_ui::shell
