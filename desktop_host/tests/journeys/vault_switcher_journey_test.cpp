// A second vault, created and renamed through the switcher.
#include <gtest/gtest.h>

#include <vector>

#include "desktop_host/tests/journeys/journeys.hpp"

namespace journeys::vault_switcher_journey_test {

const QString second_vault_renamed = QStringLiteral("Travel Plans");

std::vector<Step> vault_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, {
                    {"the switcher shows the first vault; it opens", [] { return !switcher_label().isEmpty(); },
                     [] { click_named(QStringLiteral("vault_switcher")); }},
                    {"the menu shows; New vault, after the one vault, is picked", [] { return menu_open(); },
                     [] { pick_menu_entry(1); }},
                });
  append(steps, name_vault(QStringLiteral("create_vault_dialog"), second_vault));
  append(
      steps,
      {
          {"the switcher shows the new vault; it opens",
           [] { return shown(QStringLiteral("create_vault_dialog")) == nullptr && switcher_label() == second_vault; },
           [] { click_named(QStringLiteral("vault_switcher")); }},
          {"the menu shows; Rename current, after two vaults and New vault, is picked", [] { return menu_open(); },
           [] { pick_menu_entry(3); }},
      });
  append(steps, name_vault(QStringLiteral("rename_vault_dialog"), second_vault_renamed));
  append(steps, {
                    {"the switcher shows the renamed vault; Ctrl+Q",
                     [] {
                       return shown(QStringLiteral("rename_vault_dialog")) == nullptr &&
                              switcher_label() == second_vault_renamed;
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("vaults"), vault_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// A second vault is created and renamed from the vault switcher.
TEST_F(DesktopJourneys, ASecondVaultIsCreatedAndRenamedFromTheSwitcher) { walk_and_quit(QStringLiteral("vaults")); }

}  // namespace journeys::vault_switcher_journey_test
