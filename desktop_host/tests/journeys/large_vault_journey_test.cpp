// An unlock at ten thousand items, drawn once; and locks at once after each
// unlock's first rows, several times over, while the facts and the scan of
// the unlock before are still being read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"
#include "vault_ui/shell/vault_switcher.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace journeys::large_vault_journey_test {

namespace detail = vault_ui::vault::detail;

constexpr int large_vault_items = 10000;

// The item rows the list has (headers not counted).
int listed_count() {
  auto* panel = item_list();
  if (panel == nullptr) return 0;
  const auto& entries = panel->rows().entries();
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.is_header(); }));
}

// What the screen did between Enter and the settled home.
struct UnlockWatch {
  QPointer<QAbstractItemModel> model;
  int lists = 0;   // list models seen (a new one is a list drawn anew)
  int resets = 0;  // resets of the one shown
  bool first_rows = false;
  int resets_after_first_rows = 0;
  QStringList errors;

  // Follows the list shown now; what the screen must never show on the way.
  QString check() {
    if (auto* panel = item_list(); panel != nullptr && panel->list_view()->model() != model) {
      model = panel->list_view()->model();
      ++lists;
      QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] {
        ++resets;
        if (first_rows) ++resets_after_first_rows;
      });
    }
    const int listed = listed_count();
    if (!first_rows && listed == large_vault_items) first_rows = true;
    if (!first_rows && shown(QStringLiteral("get_started_card")) != nullptr)
      return QStringLiteral("the first-run card showed while the items loaded");
    if (auto* sidebar = shown<vault_ui::shell::DesktopSidebar>();
        sidebar != nullptr && sidebar->switcher()->label_text() == QStringLiteral("Vault"))
      return QStringLiteral("the vault showed as \"Vault\"");
    if (first_rows && sidebar_entry(QStringLiteral("all")) == nullptr) return QStringLiteral("the sidebar went blank");
    if (first_rows && listed != large_vault_items) return QStringLiteral("the list went blank");
    // The list's copy has no password: a pane that says what the item's
    // detail would (its security, its attachments) before it came lies.
    if (auto* pane = shown<detail::ItemDetailPanel>(); pane != nullptr && pane->item() && !pane->item()->password) {
      for (const auto& name : pane->section_names())
        if (name.startsWith(QStringLiteral("security")) || name == QStringLiteral("attachments"))
          return QStringLiteral("the detail pane showed ") + name + QStringLiteral(" before the item's fields");
    }
    return {};
  }
  int redraws() const { return resets + std::max(0, lists - 1); }
};

int count_of(const QString& key) {
  auto* entry = sidebar_entry(key);
  return entry != nullptr ? entry->entry().count : -1;
}

std::vector<Step> large_unlock_steps() {
  auto watch = std::make_shared<UnlockWatch>();
  auto wrong = [watch] { return watch->check(); };
  return {
      {"the unlock page takes the master password",
       [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
       [] {
         type_into(QStringLiteral("unlock_password"), master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the first rows of ten thousand show", [watch] { return watch->first_rows; }, {}, wrong},
      // Every login has the same short password: the facts derived from the
      // details and the core's scan both say so once they came.
      {"the derived facts and the scan came; the selected item's detail has its password",
       [] {
         auto* pane = shown<detail::ItemDetailPanel>();
         return count_of(QStringLiteral("weak")) == large_vault_items &&
                count_of(QStringLiteral("reused")) == large_vault_items && pane != nullptr && pane->item() &&
                pane->item()->password;
       },
       [watch] {
         say(QStringLiteral("list drawn anew %1 times, %2 after the first rows")
                 .arg(watch->redraws())
                 .arg(watch->resets_after_first_rows));
       },
       wrong},
      {"the list was drawn at most once after Enter, never after its first rows; Ctrl+Q",
       [watch] { return watch->redraws() <= 1 && watch->resets_after_first_rows == 0; }, [] { quit_by_keys(); },
       [watch] {
         return watch->redraws() > 1 || watch->resets_after_first_rows > 0
                    ? QStringLiteral("the list was drawn anew %1 times").arg(watch->redraws())
                    : QString();
       }},
  };
}

constexpr int relock_items = 3000;
constexpr int relock_rounds = 4;

std::vector<Step> relock_steps() {
  auto on_home = [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && item_list() != nullptr; };
  auto unlock_by_enter = [] {
    type_into(QStringLiteral("unlock_password"), master_password);
    QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
  };
  std::vector<Step> steps{{"the unlock page takes the master password",
                           [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; }, unlock_by_enter}};
  for (int round = 1; round <= relock_rounds; ++round)
    append(steps, {{QStringLiteral("unlock %1: the first rows show; the sidebar's lock is pressed at once").arg(round),
                    [on_home] { return on_home() && listed_count() == relock_items; },
                    [] { click_named(QStringLiteral("sidebar_lock")); }},
                   {QStringLiteral("lock %1: the unlock page takes the master password").arg(round),
                    [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr; },
                    unlock_by_enter}});
  append(steps, {{"the last unlock reaches the home and stays there once its facts and scan came; Ctrl+Q",
                  [on_home] {
                    return on_home() && listed_count() == relock_items &&
                           count_of(QStringLiteral("weak")) == relock_items &&
                           count_of(QStringLiteral("reused")) == relock_items;
                  },
                  [] { quit_by_keys(); }}});
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("large_unlock"), large_unlock_steps},
                            {QStringLiteral("relock"), relock_steps}};

// ---------------------------------------------------------------------------
// The test's side.

#ifdef ORBALEN_CORE_DRIVER_PATH
// The core's test driver writes `count` logins into the data folder
// `environment` names, before the program starts.
void seed_logins(const QProcessEnvironment& environment, int count) {
  QProcess driver;
  driver.setProcessEnvironment(environment);
  driver.start(QStringLiteral(ORBALEN_CORE_DRIVER_PATH), {});
  driver.write((master_password + QStringLiteral("\nseed many %1\nstop\n").arg(count)).toUtf8());
  driver.closeWriteChannel();
  ASSERT_TRUE(driver.waitForFinished(300000));
  ASSERT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
  ASSERT_TRUE(driver.readAllStandardOutput().contains("seeded many"));
}

// Ten thousand logins the core writes: Enter on the unlock page draws the
// list once; the facts and scan results that come later change rows, not
// the list, the sidebar stays, no first-run card or stand-in vault name
// shows while the items load, and the selected item's pane shows its fields
// before anything its detail would say.
TEST_F(DesktopJourneys, TenThousandItemsUnlockToAListDrawnOnceWithoutAFirstRunCard) {
  const auto data = folders_.root() / "vault";
  std::filesystem::create_directories(data);
  env_.insert("ORBALEN_DATA_DIR", QString::fromStdString(data.string()));
  ASSERT_NO_FATAL_FAILURE(seed_logins(env_, large_vault_items));
  walk_and_quit(QStringLiteral("large_unlock"));
  EXPECT_TRUE(said_after("journey: list drawn anew ").startsWith("0 times") ||
              said_after("journey: list drawn anew ").startsWith("1 times"))
      << said_after("journey: list drawn anew ").toStdString();
}

// Three thousand logins the core writes, locked at once after each
// unlock's first rows: every unlock reaches the home, and the last stays
// there once what the earlier ones had asked for answers.
TEST_F(DesktopJourneys, ThreeThousandItemsLockedAtOnceAfterEachUnlockReachTheHomeEachTime) {
  const auto data = folders_.root() / "vault";
  std::filesystem::create_directories(data);
  env_.insert("ORBALEN_DATA_DIR", QString::fromStdString(data.string()));
  ASSERT_NO_FATAL_FAILURE(seed_logins(env_, relock_items));
  walk_and_quit(QStringLiteral("relock"));
}
#endif

}  // namespace journeys::large_vault_journey_test
