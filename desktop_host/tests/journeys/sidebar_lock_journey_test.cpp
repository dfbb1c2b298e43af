// Lock and unlock without leaving the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"

namespace journeys::sidebar_lock_journey_test {

namespace detail = vault_ui::vault::detail;

// The login is saved before the lock, so the vault has something to show again after the unlock.
// The steps check both sides of the lock: with the unlock page showing there must be no item list,
// and with the item's row back the password field must have gone.
std::vector<Step> lock_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps,
         {
             {"the sidebar's lock is pressed", [] { return shown(QStringLiteral("sidebar_lock")) != nullptr; },
              [] { click_named(QStringLiteral("sidebar_lock")); }},
             {"the unlock page takes the master password",
              [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr; },
              [] {
                // Enter in the password field submits it, so the journey unlocks by keyboard
                // alone.
                type_into(QStringLiteral("unlock_password"), master_password);
                QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
              }},
             {"the home lists the item again; it is picked",
              [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && row_titled(first_title) >= 0; },
              [] { click_row(first_title); }},
             {"its detail, fetched from the core after the unlock, has its user; Ctrl+Q",
              [] {
                // The panel may be null here; it is dereferenced only after
                // detail_and_selection_show has confirmed that the detail shows this item. Keep
                // that order, since && stops at the first false part.
                auto* panel = shown<detail::ItemDetailPanel>();
                return detail_and_selection_show(first_title) &&
                       panel->item()->username == std::optional<std::string>("ann");
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("lock"), lock_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// Locked from the sidebar, the same session unlocks to the same item.
TEST_F(DesktopJourneys, TheSidebarLocksAndTheSameSessionUnlocks) { walk_and_quit(QStringLiteral("lock")); }

}  // namespace journeys::sidebar_lock_journey_test
