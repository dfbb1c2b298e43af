#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QVariantMap>

#include "app_core/async/future.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "vault_ui/vault/quick_access_model.hpp"

namespace quick_access_model_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace qa = vault_ui::vault::quick_access;
using models::ItemKind;
using models::VaultItem;

constexpr std::int64_t day_ms = 86'400'000;
constexpr std::int64_t now_ms = 1'718'452'800'000;

VaultItem item_of(std::string id, std::string title, ItemKind kind = ItemKind::Login) {
  VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = kind;
  item.created_at = now_ms - 30 * day_ms;
  item.updated_at = now_ms - 30 * day_ms;
  return item;
}

using ListedVault = app_core::testing::ListedVaultService;

std::vector<std::string> ids(const std::vector<models::VaultItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->id);
  return out;
}
std::vector<std::string> ids(const models::ItemList& items) { return ids(*items); }

models::ItemList list_of(std::vector<VaultItem> items) {
  std::vector<models::VaultItemPtr> shared;
  for (auto& item : items) shared.push_back(models::share(std::move(item)));
  return models::make_item_list(std::move(shared));
}

// --- "shown" -------------------------------------------------------------------

struct ShownCase {
  const char* name;
  QVariant arguments;
  std::optional<std::string> fill_origin;
  bool fill_search;
  std::optional<qa::QaWakeRequest> wake;
  std::optional<std::string> wake_remote;
};

QVariant map_of(std::initializer_list<std::pair<const char*, QVariant>> entries) {
  QVariantMap map;
  for (const auto& [key, value] : entries) map.insert(QString::fromUtf8(key), value);
  return map;
}

TEST(QuickAccessShown, ReadsEachHintByItsRule) {
  const std::vector<ShownCase> cases = {
      {"http origin dropped", map_of({{"fillOrigin", "http://shop.example"}, {"fillSearch", true}}), {}, true, {}, {}},
      {"https origin kept", map_of({{"fillOrigin", "https://shop.example"}}), "https://shop.example", false, {}, {}},
      {"fillSearch text", map_of({{"fillSearch", "true"}}), {}, false, {}, {}},
      {"fillSearch number", map_of({{"fillSearch", 1}}), {}, false, {}, {}},
      {"client without request", map_of({{"wakeClient", "Claude"}}), {}, false, {}, {}},
      {"empty request", map_of({{"wakeClient", "Claude"}, {"wakeRequest", ""}}), {}, false, {}, {}},
      {"empty client",
       map_of({{"wakeRequest", "read GitHub"}, {"wakeClient", ""}}),
       {},
       false,
       qa::QaWakeRequest{"AI", "read GitHub"},
       {}},
      {"named client",
       map_of({{"wakeRequest", "read GitHub"}, {"wakeClient", "Cursor"}}),
       {},
       false,
       qa::QaWakeRequest{"Cursor", "read GitHub"},
       {}},
      {"remote", map_of({{"wakeRemote", "r-1"}}), {}, false, {}, "r-1"},
      {"not a map", QVariant(QStringLiteral("https://x")), {}, false, {}, {}},
      {"list", QVariant(QVariantList{1, 2}), {}, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hints = qa::read_shown(c.arguments);
    EXPECT_EQ(hints.fill_origin, c.fill_origin);
    EXPECT_EQ(hints.fill_search, c.fill_search);
    EXPECT_EQ(hints.wake_request, c.wake);
    EXPECT_EQ(hints.wake_remote, c.wake_remote);
  }
}

TEST(QuickAccessShown, FrontmostAppComesFromIdentityAndName) {
  const auto hints = qa::read_shown(map_of({{"identity", " firefox "}, {"name", "Firefox"}}));
  ASSERT_TRUE(hints.frontmost);
  EXPECT_EQ(hints.frontmost->identity, "firefox");
  EXPECT_FALSE(qa::read_shown(map_of({{"identity", ""}})).frontmost);
}

TEST(QuickAccessShown, AppliedHintsReplaceTheCellsAndClearTheRemoteStatus) {
  app_core::state::Scope scope;
  scope.set(svc::remote_approval_status_provider,
            std::optional<svc::RemoteApprovalStatus>(svc::RemoteApprovalStatus{svc::RemoteApprovalPhase::Sent, {}}));
  qa::apply_shown(scope, qa::read_shown(map_of({{"fillOrigin", "https://a.example"}, {"wakeRequest", "x"}})));
  EXPECT_EQ(scope.read(qa::qa_fill_origin_provider), "https://a.example");
  EXPECT_TRUE(scope.read(qa::qa_wake_request_provider));
  EXPECT_FALSE(scope.read(svc::remote_approval_status_provider));
  qa::apply_hidden(scope);
  EXPECT_FALSE(scope.read(qa::qa_wake_request_provider));
  EXPECT_EQ(scope.read(qa::qa_fill_origin_provider), "https://a.example");
}

TEST(QuickAccessShown, LockChangedGoesOutOnEveryChangeOnly) {
  app_core::state::Scope scope;
  int sent = 0;
  auto subscription = qa::bind_lock_changed(scope, [&] { ++sent; });
  scope.set(svc::is_unlocked_provider, true);
  scope.set(svc::is_unlocked_provider, true);
  scope.set(svc::is_unlocked_provider, false);
  EXPECT_EQ(sent, 2);
}

// --- opening ---------------------------------------------------------------------

struct OpenRig {
  QObject host;
  app_core::async::Promise<bool, svc::ServiceError> unlocked;
  std::vector<app_core::async::Promise<void, svc::ServiceError>> dialogs;
  int unlock_asks = 0;
  int reloads = 0;
  int closes = 0;
  std::optional<bool> set_to;
  bool fail_unlock = false;
  std::unique_ptr<qa::QaOpenFlow> flow;

  OpenRig() {
    flow = std::make_unique<qa::QaOpenFlow>(&host, qa::OpenSteps{
                                                       .is_unlocked =
                                                           [this] {
                                                             ++unlock_asks;
                                                             unlocked = {};
                                                             return unlocked.future();
                                                           },
                                                       .set_unlocked = [this](bool value) { set_to = value; },
                                                       .reload_items =
                                                           [this] {
                                                             ++reloads;
                                                             return svc::done_task();
                                                           },
                                                       .show_dialog =
                                                           [this] {
                                                             dialogs.emplace_back();
                                                             return dialogs.back().future();
                                                           },
                                                       .send_close = [this] { ++closes; },
                                                   });
  }
};

TEST(QuickAccessOpen, TwoQuickShownCallsOpenOneDialog) {
  OpenRig rig;
  rig.flow->open();
  rig.flow->open();
  EXPECT_EQ(rig.unlock_asks, 1);
  rig.unlocked.complete(true);
  EXPECT_EQ(rig.dialogs.size(), 1u);
  EXPECT_EQ(rig.set_to, true);
  EXPECT_EQ(rig.reloads, 1);
  rig.flow->open();  // while it is open
  EXPECT_EQ(rig.unlock_asks, 1);
  EXPECT_EQ(rig.closes, 0);
  rig.dialogs.back().complete({});
  EXPECT_EQ(rig.closes, 1);  // only after the dialog ended
  EXPECT_FALSE(rig.flow->dialog_open());
}

TEST(QuickAccessOpen, LockedOpensWithoutReloading) {
  OpenRig rig;
  rig.flow->open();
  rig.unlocked.complete(false);
  EXPECT_EQ(rig.set_to, false);
  EXPECT_EQ(rig.reloads, 0);
  EXPECT_EQ(rig.dialogs.size(), 1u);
}

TEST(QuickAccessOpen, AFailingLockQueryLeavesNoDialogAndSendsNoClose) {
  OpenRig rig;
  rig.flow->open();
  rig.unlocked.complete(std::unexpected(svc::ServiceError{"core gone"}));
  EXPECT_TRUE(rig.dialogs.empty());
  EXPECT_EQ(rig.closes, 0);
  EXPECT_FALSE(rig.set_to);
  EXPECT_FALSE(rig.flow->dialog_open());
  rig.flow->open();  // the next "shown" tries again
  EXPECT_EQ(rig.unlock_asks, 2);
}

// --- the list ----------------------------------------------------------------------

TEST(QuickAccessList, RelevanceHalvesEveryFourteenDays) {
  svc::UsageScores scores;
  scores.put("a", {now_ms - 14 * day_ms, 8.0});
  scores.put("b", {now_ms + day_ms, 3.0});  // in the future: as stored
  EXPECT_DOUBLE_EQ(qa::relevance_of(scores, "a", now_ms), 4.0);
  EXPECT_DOUBLE_EQ(qa::relevance_of(scores, "b", now_ms), 3.0);
  EXPECT_DOUBLE_EQ(qa::relevance_of(scores, "none", now_ms), 0.0);
}

TEST(QuickAccessList, OrdersByRelevanceThenLastUseOrChange) {
  base::testing::TestClock clock;
  auto old_used = item_of("old-used", "Alpha");
  auto recent = item_of("recent", "Beta");
  auto changed = item_of("changed", "Gamma");
  changed.updated_at = now_ms - day_ms;
  auto used = item_of("used", "Delta");
  used.last_used_at = now_ms - day_ms / 2;  // used after "changed" changed
  auto archived = item_of("archived", "Epsilon");
  archived.archived_at = now_ms;
  auto trashed = item_of("trashed", "Zeta");
  trashed.deleted_at = now_ms;
  ListedVault vault(clock, {old_used, recent, changed, used, archived, trashed});
  svc::UsageScores scores;
  scores.put("old-used", {now_ms - 28 * day_ms, 8.0});  // 2 now
  scores.put("recent", {now_ms, 3.0});
  const auto listed = qa::filtered_items(vault, "", std::nullopt, scores, now_ms);
  EXPECT_EQ(ids(listed), (std::vector<std::string>{"recent", "old-used", "used", "changed"}));
}

TEST(QuickAccessList, RankingByTheQueryComesAfterRelevance) {
  base::testing::TestClock clock;
  ListedVault vault(clock, {item_of("inner", "legit stuff"), item_of("exact", "git")});
  svc::UsageScores scores;
  scores.put("inner", {now_ms, 10.0});
  EXPECT_EQ(ids(qa::filtered_items(vault, "git", std::nullopt, scores, now_ms)),
            (std::vector<std::string>{"exact", "inner"}));
}

TEST(QuickAccessList, KeepsOneVaultWhenFiltered) {
  base::testing::TestClock clock;
  auto a = item_of("a", "A");
  a.vault_id = "v1";
  auto b = item_of("b", "B");
  b.vault_id = "v2";
  ListedVault vault(clock, {a, b});
  EXPECT_EQ(ids(qa::filtered_items(vault, "", std::string("v2"), {}, now_ms)), (std::vector<std::string>{"b"}));
}

TEST(QuickAccessList, ShowsAtMostFiftyRows) {
  std::vector<VaultItem> many;
  for (int i = 0; i < 60; ++i) many.push_back(item_of("i" + std::to_string(i), "Item"));
  const auto list = qa::cut_rows({list_of(many), 0}, {});
  EXPECT_EQ(list.rows.size(), 50u);
  EXPECT_FALSE(list.header);
}

// --- suggestions ---------------------------------------------------------------------

models::ForegroundApp app_of(std::string identity, std::string name) {
  return models::ForegroundApp{std::move(identity), std::move(name), std::nullopt};
}

VaultItem on_host(std::string id, std::string title, std::string host, ItemKind kind = ItemKind::Login) {
  auto item = item_of(std::move(id), std::move(title), kind);
  item.host = std::move(host);
  return item;
}

models::ItemList site_items() {
  return list_of({item_of("other", "Other"), on_host("login", "Shop", "www.shop.example"),
                  on_host("note", "Shop note", "shop.example", ItemKind::SecureNote),
                  on_host("login2", "Shop two", "login.shop.example")});
}

TEST(QuickAccessSuggestions, AQuerySuppressesThemEvenInFillMode) {
  const qa::SuggestionInputs inputs{
      .fill_mode = true, .browser_origin = "shop.example", .site_ids = {false, {{"login"}}}};
  const auto suggested = qa::apply_suggestions(site_items(), "shop", inputs);
  EXPECT_EQ(suggested.count, 0u);
  EXPECT_EQ(qa::apply_suggestions(site_items(), "", inputs).count, 1u);
}

TEST(QuickAccessSuggestions, FillModeWaitsForTheSiteIds) {
  const qa::SuggestionInputs inputs{.fill_mode = true, .browser_origin = "shop.example", .site_ids = {true, {}}};
  EXPECT_EQ(qa::apply_suggestions(site_items(), "", inputs).count, 0u);
}

TEST(QuickAccessSuggestions, KnownIdsPickLoginsAndOnlyOutsideFillModeSameSiteOthers) {
  const auto firefox = app_of("firefox", "Firefox");
  qa::SuggestionInputs fill{
      .frontmost = &firefox, .fill_mode = true, .browser_origin = "shop.example", .site_ids = {false, {{"login"}}}};
  auto suggested = qa::apply_suggestions(site_items(), "", fill);
  EXPECT_EQ(suggested.count, 1u);
  EXPECT_EQ(suggested.items->front()->id, "login");
  qa::SuggestionInputs browsing = fill;
  browsing.fill_mode = false;
  suggested = qa::apply_suggestions(site_items(), "", browsing);
  EXPECT_EQ(ids(suggested.items), (std::vector<std::string>{"login", "note", "other", "login2"}));
  EXPECT_EQ(suggested.count, 2u);
}

TEST(QuickAccessSuggestions, WithoutIdsTheSameSiteRuleDecides) {
  const auto chrome = app_of("google-chrome", "Chrome");
  const qa::SuggestionInputs inputs{
      .frontmost = &chrome, .browser_origin = "pay.shop.example", .site_ids = {false, std::nullopt}};
  const auto suggested = qa::apply_suggestions(site_items(), "", inputs);
  EXPECT_EQ(suggested.count, 3u);
  EXPECT_EQ(suggested.items->back()->id, "other");
}

TEST(QuickAccessSuggestions, ABrowserWithoutATabOriginGetsNone) {
  const auto chrome = app_of("chromium", "Chromium");
  EXPECT_EQ(qa::apply_suggestions(site_items(), "", {.frontmost = &chrome}).count, 0u);
}

TEST(QuickAccessSuggestions, KnownDomainsThatMatchNothingSkipTheNameRule) {
  const auto slack = app_of("slack.exe", "Slack");
  const auto items = list_of({item_of("a", "Other"), item_of("b", "Slack team")});
  EXPECT_EQ(qa::apply_suggestions(items, "", {.frontmost = &slack}).count, 0u);
  const auto with_site = list_of({item_of("a", "Other"), on_host("b", "Team", "app.slack.com")});
  const auto suggested = qa::apply_suggestions(with_site, "", {.frontmost = &slack});
  EXPECT_EQ(suggested.count, 1u);
  EXPECT_EQ(suggested.items->front()->id, "b");
}

TEST(QuickAccessSuggestions, TheNameRuleUsesWordsLongerThanTwoLetters) {
  const auto items = list_of({item_of("a", "Other"), item_of("b", "Go board"), item_of("c", "Keeper vault")});
  const auto short_words = app_of("org.example.go", "QQ Go");
  EXPECT_EQ(qa::apply_suggestions(items, "", {.frontmost = &short_words}).count, 0u);
  const auto keeper = app_of("keeper-desktop", "Go  KEEPER");
  const auto suggested = qa::apply_suggestions(items, "", {.frontmost = &keeper});
  EXPECT_EQ(suggested.count, 1u);
  EXPECT_EQ(suggested.items->front()->id, "c");
}

TEST(QuickAccessSuggestions, SourceLabelAndHeader) {
  const auto terminal = app_of("gnome-terminal", "Terminal");
  const auto firefox = app_of("firefox", "Firefox");
  EXPECT_EQ(qa::suggestion_source_label({.frontmost = &terminal, .fill_mode = true, .browser_origin = "a.example"}),
            "a.example");
  EXPECT_EQ(qa::suggestion_source_label({.frontmost = &terminal, .browser_origin = "a.example"}), "Terminal");
  EXPECT_EQ(qa::suggestion_source_label({.frontmost = &firefox}), "Firefox");
  EXPECT_EQ(qa::suggestion_source_label({}), "");
  const qa::SuggestionInputs fill{
      .fill_mode = true, .browser_origin = "shop.example", .site_ids = {false, {{"login"}}}};
  EXPECT_TRUE(qa::cut_rows(qa::apply_suggestions(site_items(), "", fill), fill).header);
}

TEST(QuickAccessSites, SiteOfKeepsTheRegistrablePart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.b.com", "b.com"},     {"a.b.co.uk", "b.co.uk"}, {"a.b.c.com.cn", "c.com.cn"},
      {"a.b.c.de", "c.de"},     {"single", "single"},     {"WWW.Shop.Example", "shop.example"},
      {"..a..b.com.", "b.com"},
  };
  for (const auto& [host, site] : cases) EXPECT_EQ(qa::site_of(host), site) << host;
  EXPECT_EQ(qa::site_of("a.q.co.uk"), qa::site_of("b.q.co.uk"));
  EXPECT_NE(qa::site_of("q.com"), qa::site_of("q.org"));
  EXPECT_NE(qa::site_of("a.q.co.uk"), qa::site_of("b.r.co.uk"));
}

TEST(QuickAccessSites, SameSiteFollowsThePublicSuffixList) {
  struct Case {
    std::string item_host;
    std::string tab_host;
    bool same;
  };
  const std::vector<Case> cases = {
      {"a.q.co.uk", "b.q.co.uk", true},
      {"q.com", "q.org", false},
      {"a.q.com", "b.q.com", true},
      {"a.q.co.uk", "b.r.co.uk", false},
      // Each github.io name is a site of its own (a private rule of the list).
      {"a.github.io", "b.github.io", false},
      {"www.a.github.io", "a.github.io", true},
      {"github.io", "github.io", true},
      {"q.co.uk", "co.uk", false},
      {"co.uk", "co.uk", true},
      // Without a registrable domain only the identical host counts.
      {"192.168.1.1", "192.168.1.1", true},
      {"192.168.1.1", "192.168.1.2", false},
      {"10.0.0.1", "1.10.0.0.1", false},
      {"intranet", "intranet", true},
      {"intranet", "wiki", false},
  };
  for (const auto& [item_host, tab_host, same] : cases) {
    auto item = item_of("a", "A");
    item.urls = {"https://" + item_host + "/login"};
    EXPECT_EQ(qa::same_site(item, tab_host), same) << item_host << " / " << tab_host;
  }
}

TEST(QuickAccessSites, SameSiteLooksAtAddressesAndTheHost) {
  auto item = item_of("a", "A");
  item.urls = {"login.shop.example/path", "https://other.example"};
  EXPECT_TRUE(qa::same_site(item, "pay.shop.example"));
  EXPECT_FALSE(qa::same_site(item, "shop.test"));
  EXPECT_FALSE(qa::same_site(item_of("b", "B"), "shop.example"));
}

// --- the vault filter -----------------------------------------------------------------

TEST(QuickAccessVaultFilter, DigitsPickVaultsByPosition) {
  const auto& en = app_core::l10n::AppLocalizations::en();
  const std::vector<svc::VaultListEntry> one = {{"v1", "Work"}};
  EXPECT_FALSE(qa::switch_vault_filter(2, one, en));  // Ctrl+3: nothing changes
  const std::vector<svc::VaultListEntry> two = {{"v1", "Work"}, {"v2", "Home"}};
  const auto picked = qa::switch_vault_filter(1, two, en);  // Ctrl+2
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->vault_id, "v1");
  EXPECT_EQ(picked->label, "Work");
  const auto cleared = qa::switch_vault_filter(0, two, en);  // Ctrl+1
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->vault_id);
}

}  // namespace quick_access_model_test
