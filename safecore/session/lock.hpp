// Locking: every piece of state that exists only while the vault is
// unlocked, cleared in a fixed order, one lock at a time.
//
// The order is a table, assembled above the subsystems whose state it
// clears (safecore/api/lock_steps.cpp). A subsystem that keeps such state
// fills its step; an empty step means that state does not exist in this build. Every step
// runs even when an earlier one found its lock poisoned, and the account
// and the sessions are dropped behind a poisoned lock too, so that a failed
// holder elsewhere never leaves keys in memory while the user believes the
// vault is locked. The first poisoning is reported once all steps have run.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "safecore/core_result.hpp"
#include "safecore/session/ai_grant.hpp"
#include "safecore/session/state.hpp"

namespace safecore::session {

struct LockStep {
  std::string_view state;                                   // what the step clears
  std::expected<void, Aborted> (*clear)(CoreState& state);  // nullptr: not in this build
};

// In clearing order: decrypted sync secrets, the LAN sync server, per-item
// AI grants, fill approvals given until lock, the SSH key list approval
// given until lock, the popup clipboard value,
// the breach cache, the security-scan state, pending AI open requests, the
// AI access grant, the unlocked account, the vault sessions.
std::span<const LockStep> lock_steps() noexcept;

// Runs every step of the table. The active vault id stays.
std::expected<void, Aborted> lock_all(CoreState& state);
// The lock a caller asks for: counted (CoreState::locks_asked), then all of it.
std::expected<void, Aborted> lock_as_asked(CoreState& state);
// Runs the given steps in order, every one of them, holding the state's
// lock change (CoreState::hold_lock_change); the first failure is returned
// after the last.
std::expected<void, Aborted> run_lock_steps(CoreState& state, std::span<const LockStep> steps);

// When the grant in force has this id: removes it, locks everything and
// returns the grant. Otherwise changes nothing.
std::expected<std::optional<AiAccessGrant>, Aborted> lock_from_relay(CoreState& state, std::string_view grant_id);

}  // namespace safecore::session
