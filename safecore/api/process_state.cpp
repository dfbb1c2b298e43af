// The process's one core state, assembled here above the subsystems that its
// grant-end and unlock hooks reach (the socket's temporary grants and AI
// inbox, the relay's registry), so the sessions below it need not know them.
#include <chrono>

#include "safecore/data_dir.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"

namespace safecore::session {

namespace {

bool start_reading_ahead(CoreState& state) {
  state.manifest_prereader().set_enabled(true);
  // Without an account (or its folder) the read finds nothing to hold.
  if (auto data = data_dir()) state.manifest_prereader().start(*data);
  return true;
}

}  // namespace

CoreState& core_state() noexcept {
  // The grants of this unlock go when the user's unlock ends an AI access grant;
  // the relay keeps why a grant ended, for the phone that asked for it.
  static CoreState* const state =
      new CoreState(system_clocks(),
                    GrantEndHooks{[] { native_socket::pipe_state().temp_grants.clear(); },
                                  [](AiAccessGrant ended, std::string_view reason) {
                                    // A poisoned relay registry loses only the reason; the grant has
                                    // ended regardless.
                                    (void)relay::registry().note_grant_ended(std::move(ended), reason);
                                  }},
                    UnlockHooks{[](CoreState& unlocked) { native_socket::process_ai_inbox_after_unlock(unlocked); }});
  // Only the process's own state warms its vaults' indexes after an unlock.
  // After the first rows, so that the first listing never waits behind a part of it.
  static const bool warming =
      (state->index_warmer().set_enabled(true), state->index_warmer().wait_for_rows(std::chrono::seconds(3)), true);
  // And keeps them up behind their first rows, which its window says it has drawn.
  static const bool keeping_up =
      (state->background_upkeep().set_enabled(true), state->set_rows_told_by_window(true), true);
  // And reads the manifests ahead of each unlock, the first while the unlock page is shown.
  static const bool reading_ahead = start_reading_ahead(*state);
  (void)warming;
  (void)keeping_up;
  (void)reading_ahead;
  return *state;
}

}  // namespace safecore::session
