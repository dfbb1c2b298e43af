/*
 * Sets and tests a grant's two deadlines, and matches its client against the calling thread's
 * identity.
 */
#include "safecore/session/ai_grant.hpp"

#include "safecore/session/caller.hpp"

namespace safecore::session {

void AiAccessGrant::expire_after(const Clock& clock, std::chrono::seconds duration) {
  expires_at_monotonic = clock.boot_now() + duration;
  expires_at_wall = clock.wall_now() + duration;
}

bool AiAccessGrant::in_time(const Clock& clock) const noexcept {
  // Given 60 seconds at boot time 100, 159 passes and 160 fails; turning the wall clock back gains
  // nothing.
  return clock.boot_now() < expires_at_monotonic && clock.wall_now() < expires_at_wall;
}

bool grant_matches_caller(const AiAccessGrant& grant) noexcept {
  const CallerIdentity& caller = thread_caller();
  return caller.name.has_value() && *caller.name == grant.grant_client && caller.verified == grant.caller_verified;
}

}  // namespace safecore::session
