// The first start: a vault made through onboarding and two logins, the
// right one edited; the next starts unlock to them and end by signals.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"

namespace journeys::first_start_journey_test {

namespace detail = vault_ui::vault::detail;

const QString second_renamed = QStringLiteral("Bravo Bank Renamed");

std::vector<Step> first_start_steps() {
  std::vector<Step> steps = vault_creation_steps(true);
  for (auto& step : create_login(first_title, QStringLiteral("ann"))) steps.push_back(std::move(step));
  for (auto& step : create_login(second_title, QStringLiteral("bob"))) steps.push_back(std::move(step));
  std::vector<Step> editing = {
      {"the first item is picked in the list", [] { return row_titled(first_title) >= 0; },
       [] { click_row(first_title); }},
      {"its detail shows; Edit", [] { return detail_ready_to_edit(first_title); },
       [] { click_named(QStringLiteral("detail_edit")); }},
      {"its editor opens; Cancel", editor_title_is(first_title),
       [] { click_named(QStringLiteral("item_edit_cancel")); }},
      {"its detail is back; the second item is picked", [] { return detail_and_selection_show(first_title); },
       [] { click_row(second_title); }},
      {"the second item's detail shows; Edit", [] { return detail_ready_to_edit(second_title); },
       [] { click_named(QStringLiteral("detail_edit")); }},
      {"the second item's editor opens; it is renamed and saved", editor_title_is(second_title),
       [] {
         type_into(QStringLiteral("item_edit_title"), second_renamed);
         click_named(QStringLiteral("item_edit_save"));
       },
       [] {
         return shown(QStringLiteral("item_edit_save")) != nullptr && text_in("item_edit_title") == first_title
                    ? QStringLiteral("the first item's editor opened")
                    : QString();
       }},
      {"the renamed item is listed and shown, the first one unchanged; Ctrl+Q",
       [] {
         return detail_and_selection_show(second_renamed) && row_titled(first_title) >= 0 &&
                row_titled(second_title) < 0;
       },
       [] { quit_by_keys(); }},
  };
  for (auto& step : editing) steps.push_back(std::move(step));
  return steps;
}

std::vector<Step> unlock_steps() {
  return {
      {"the unlock page takes the master password",
       [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
       [] {
         type_into(QStringLiteral("unlock_password"), master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the home lists what was saved before",
       [] {
         const QStringList titles = listed_titles();
         return titles.contains(first_title) && titles.contains(second_renamed) && !titles.contains(second_title);
       },
       [] { click_row(second_renamed); }},
      {"the renamed item's detail, fetched from the core, has its user",
       [] {
         auto* panel = shown<detail::ItemDetailPanel>();
         return detail_and_selection_show(second_renamed) &&
                panel->item()->username == std::optional<std::string>("bob");
       },
       [] { say("waiting for the end"); }},
  };
}

std::vector<Step> locked_steps() {
  return {{"the unlock page shows", [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
           [] { say("waiting for the end"); }}};
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("first_start"), first_start_steps},
                            {QStringLiteral("unlock"), unlock_steps},
                            {QStringLiteral("locked"), locked_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// First start to a vault with two logins, the second renamed through the
// detail pane's Edit after another item's editor was cancelled; quit by
// Ctrl+Q. The next start unlocks to the same items, as the core gives
// them, while `orbalen` sees it unlocked; SIGTERM ends it. A third start
// waits on the lock screen for SIGINT. Each exits 0 and leaves neither its
// socket nor its token file.
TEST_F(DesktopJourneys, FirstStartTwoLoginsEditTheRightOneQuitAndFindThemAfterARestart) {
  {
    auto program = walk(QStringLiteral("first_start"));
    expect_walked(*program, QStringLiteral("walked"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
    EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit"));
    EXPECT_EQ(endpoint_files_left(), std::vector<std::string>{}) << "after Ctrl+Q";
    // The first start turned start at login on, as onboarding does once.
    EXPECT_TRUE(std::filesystem::exists(folders_.root() / "config" / "autostart" / "orbalen.desktop"))
        << program->error_output().toStdString();
  }
  auto program = walk(QStringLiteral("unlock"));
  expect_walked(*program, QStringLiteral("waiting for the end"));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(status().value("unlocked").toBool());
  ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGTERM), 0);
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  // The unlocked vault was locked before the end (the core wiped its keys).
  EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit")) << program->error_output().toStdString();
  EXPECT_EQ(endpoint_files_left(), std::vector<std::string>{}) << "after SIGTERM";
  // From the lock screen, SIGINT (a terminal's Ctrl+C) ends it cleanly too.
  program = walk(QStringLiteral("locked"));
  expect_walked(*program, QStringLiteral("waiting for the end"));
  if (HasFatalFailure()) return;
  EXPECT_FALSE(status().value("unlocked").toBool(true));
  ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGINT), 0);
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  EXPECT_EQ(endpoint_files_left(), std::vector<std::string>{}) << "after SIGINT";
}

}  // namespace journeys::first_start_journey_test
