#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/vault/history/history_restore.hpp"
#include "vault_ui/vault/history/history_section_rules.hpp"
#include "vault_ui/vault/history/item_history_section.hpp"

namespace history_section_test {

namespace history = vault_ui::vault::history;
namespace models = app_core::models;
namespace svc = app_core::services;
using history::HistoryNode;
using history::Timeline;
using models::ItemKind;
using models::VaultItem;
using vault_ui::l10n::AppLocalizations;

const AppLocalizations& en = AppLocalizations::en();

VaultItem version_of(std::int64_t version, std::string password, std::vector<std::string> tags = {}) {
  VaultItem item;
  item.id = "i1";
  item.kind = ItemKind::Login;
  item.title = "Mail";
  item.version = version;
  item.password = base::SecretString(password);
  item.tags = std::move(tags);
  return item;
}

HistoryNode node_of(VaultItem item, bool current = false, std::optional<std::string> alt = std::nullopt) {
  const auto version = item.version;
  return {version, version * 100, models::share(std::move(item)), current, std::move(alt)};
}

std::string time_of(models::TimeMs time) { return "t" + std::to_string(time); }

std::vector<std::string> texts(const std::vector<history::HistorySectionLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    out.push_back(line.caption ? "[" + line.summary + "]" : line.summary + " | " + line.time_text);
  return out;
}

TEST(HistorySection, HiddenSavesBecomeACaptionWhereTheyLie) {
  const Timeline timeline = {node_of(version_of(5, "new", {"a", "b"}), true), node_of(version_of(4, "new", {"a"})),
                             node_of(version_of(3, "new", {"b"})), node_of(version_of(2, "new")),
                             node_of(version_of(1, "old"))};
  EXPECT_EQ(texts(history::history_section_lines(en, timeline, time_of)),
            (std::vector<std::string>{"No content changes | Current version · t500",
                                      "[2 more changes to favorites, tags or other settings]",
                                      "Changed Password | t200", "Created | t100"}));
}

TEST(HistorySection, VersionsWithoutABaseSayWhy) {
  const Timeline timeline = {node_of(version_of(9, "x"), true), node_of(version_of(8, "y"), false, "alt"),
                             node_of(version_of(6, "z"))};
  const auto lines = history::history_section_lines(en, timeline, time_of);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"Changed Password | Current version · t900",
                                                    "Change not applied at sync | Not applied at sync · t800",
                                                    "Older changes aren't kept (last 10 versions only) | t600"}));
  EXPECT_FALSE(lines[0].node);
  EXPECT_EQ(lines[1].node, 1u);
  EXPECT_TRUE(lines[1].is_alternative);
}

TEST(HistorySection, AlternativeWithItsPredecessorShowsItsChanges) {
  const Timeline timeline = {node_of(version_of(3, "x"), true), node_of(version_of(3, "alt-pw"), false, "alt"),
                             node_of(version_of(2, "x"))};
  EXPECT_EQ(history::history_section_lines(en, timeline, time_of)[1].summary, "Changed Password");
}

TEST(HistorySection, SummaryGroupsInFixedOrder) {
  using K = history::HistoryChangeKind;
  const std::vector<history::HistoryChange> changes = {{K::added, "notes", "Notes", {}, {}, false, false},
                                                       {K::changed, "password", "Password", {}, {}, true, true},
                                                       {K::changed, "url", "Website", {}, {}, false, false},
                                                       {K::removed, "custom:PIN", "PIN", {}, {}, false, false}};
  EXPECT_EQ(history::history_summary(en, changes), "Changed Password、Website;Added Notes;Removed PIN");
  EXPECT_EQ(history::history_summary(AppLocalizations::zh(), changes),
            "修改了 Password、Website;新增 Notes;删除了 PIN");
}

TEST(HistorySection, DialogTexts) {
  EXPECT_EQ(history::version_dialog_title(en, "Jan 5"), "Version from Jan 5");
  EXPECT_EQ(history::field_history_title(en, "PIN"), "History of \"PIN\"");
  EXPECT_EQ(history::field_run_label(en, "Jan 5", true), "Current version · Since Jan 5");
  EXPECT_EQ(history::field_run_label(AppLocalizations::zh(), "1月5日", false), "1月5日 起");
  EXPECT_EQ(history::restored_field_toast(en, "PIN"), "Restored \"PIN\"");
}

class RestoreVault final : public svc::VaultService {
 public:
  explicit RestoreVault(const base::Clock& clock) : VaultService(clock) {}
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string&) override {
    return svc::Task<models::VaultItemPtr>::ready(current);
  }
  svc::Task<svc::EditSaveResult> update_and_wait(const VaultItem& edited, const VaultItem&) override {
    if (fail_saves) return svc::refused_task<svc::EditSaveResult>("disk full");
    current = models::share(edited);
    return svc::Task<svc::EditSaveResult>::ready(svc::EditSaveResult::Saved);
  }
  svc::Task<models::VaultItemPtr> restore_version(const std::string&, std::int64_t version,
                                                  const std::optional<std::string>& alt) override {
    restores.push_back(std::to_string(version) + alt.value_or(""));
    if (fail_restores) return svc::refused_task<models::VaultItemPtr>("disk full");
    return svc::Task<models::VaultItemPtr>::ready(current);
  }
  svc::Task<std::vector<models::ItemHistoryEntry>> list_history(const std::string&) override {
    return svc::Task<std::vector<models::ItemHistoryEntry>>::ready(entries);
  }
  svc::Task<models::VaultItemPtr> get_history_detail(const std::string&, std::int64_t version,
                                                     const std::optional<std::string>&) override {
    const auto found = snapshots.find(version);
    return svc::Task<models::VaultItemPtr>::ready(found == snapshots.end() ? nullptr : found->second);
  }
  models::VaultItemPtr current;
  std::vector<models::ItemHistoryEntry> entries;
  std::map<std::int64_t, models::VaultItemPtr> snapshots;
  bool fail_saves = false;
  bool fail_restores = false;
  std::vector<std::string> restores;
};

class ActionToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& label,
                        std::function<void()> on_action) override {
    shown.push_back(message + " [" + label + " " + std::to_string(duration.count()) + "ms]");
    action = std::move(on_action);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
  std::function<void()> action;
};

struct RestoreFixture : ::testing::Test {
  RestoreFixture() {
    design_system::testing::ensure_widget_application();
    vault = std::make_shared<RestoreVault>(clock);
    scope =
        std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{app_core::state::override_value(
            svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(vault))});
    view = {&page, &en, &toasts, scope.get()};
  }
  void settle() {
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }
  base::testing::TestClock clock;
  std::shared_ptr<RestoreVault> vault;
  std::unique_ptr<app_core::state::Scope> scope;
  QObject page;
  ActionToasts toasts;
  vault_ui::utils::ActionView view;
};

TEST_F(RestoreFixture, FieldRestoreAndItsUndo) {
  VaultItem now = version_of(5, "now");
  now.username = "ann";
  vault->current = models::share(now);
  VaultItem old = version_of(2, "then");  // no user name then
  history::restore_history_field(view, "i1", "username", "Username", models::share(old));
  settle();
  EXPECT_EQ(vault->current->username, "");
  ASSERT_EQ(toasts.shown, (std::vector<std::string>{"Restored \"Username\" [Undo 6000ms]"}));
  toasts.action();
  settle();
  EXPECT_EQ(vault->current->username, "ann");
  EXPECT_EQ(vault->current->password->view(), "now");
}

TEST_F(RestoreFixture, FieldRestoreFailuresAndMissingItem) {
  vault->current = nullptr;
  history::restore_history_field(view, "i1", "password", "Password", models::share(version_of(2, "then")));
  settle();
  EXPECT_TRUE(toasts.shown.empty());
  vault->current = models::share(version_of(5, "now"));
  vault->fail_saves = true;
  history::restore_history_field(view, "i1", "password", "Password", models::share(version_of(2, "then")));
  settle();
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_TRUE(toasts.shown[0].starts_with("error: ")) << toasts.shown[0];
}

TEST_F(RestoreFixture, WholeVersionRestoreUndoesToTheNewest) {
  vault->current = models::share(version_of(5, "now"));
  const auto node = node_of(version_of(3, "old"), false, "alt");
  history::restore_history_version(view, "i1", node, 5);
  settle();
  ASSERT_EQ(toasts.shown.size(), 1u);
  EXPECT_TRUE(toasts.shown[0].starts_with("Restored the version from ")) << toasts.shown[0];
  EXPECT_TRUE(toasts.shown[0].ends_with("[Undo 6000ms]"));
  toasts.action();
  settle();
  EXPECT_EQ(vault->restores, (std::vector<std::string>{"3alt", "5"}));
  vault->fail_restores = true;
  toasts.action();
  settle();
  EXPECT_TRUE(toasts.shown.back().starts_with("error: ")) << toasts.shown.back();
}

TEST_F(RestoreFixture, NothingShownOnceTheViewIsGone) {
  vault->current = models::share(version_of(5, "now"));
  auto gone = std::make_unique<QObject>();
  vault_ui::utils::ActionView closed{gone.get(), &en, &toasts, scope.get()};
  gone.reset();
  history::restore_history_field(closed, "i1", "password", "Password", models::share(version_of(2, "then")));
  settle();
  EXPECT_EQ(vault->current->password->view(), "then");
  EXPECT_TRUE(toasts.shown.empty());
}

TEST_F(RestoreFixture, SectionListsVersionsAndOpensOlderOnes) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    VaultItem now = version_of(5, "new", {"a", "b"});
    now.updated_at = 1'767'000'000'000;
    vault->current = models::share(now);
    vault->entries = {
        {4, 1'766'900'000'000, {}}, {3, 1'766'800'000'000, {}}, {2, 1'766'700'000'000, {}}, {1, 1'766'600'000'000, {}}};
    vault->snapshots = {{4, models::share(version_of(4, "new", {"a"}))},
                        {3, models::share(version_of(3, "new", {"b"}))},
                        {2, models::share(version_of(2, "new"))},
                        {1, models::share(version_of(1, "old"))}};
    std::vector<std::size_t> opened;
    QWidget window;
    design_system::install_theme(window, design_system::ZelviTheme::of(brightness));
    window.resize(440, 260);
    auto* column = new QVBoxLayout(&window);
    auto* section = new history::ItemHistorySection(
        view, vault->current,
        [&](const Timeline&, std::size_t node, const std::optional<std::vector<history::HistoryChange>>&) {
          opened.push_back(node);
        },
        design_system::Scale(), &window);
    column->addWidget(section);
    column->addStretch();
    window.show();
    app_core::testing::process_events_until([&] { return !section->loading(); });
    settle();
    ASSERT_EQ(section->lines().size(), 4u);
    EXPECT_TRUE(section->lines()[1].caption);
    section->open_line(0);  // the current version opens nothing
    section->open_line(2);
    EXPECT_EQ(opened, std::vector<std::size_t>{3});
    const std::string tone = brightness == design_system::Brightness::light ? "light" : "dark";
    ASSERT_TRUE(design_system::testing::grab_to_png(window, "item_history_section_" + tone));
  }
}

}  // namespace history_section_test
