/*
 * Holds the caller identity and the grant mark in thread-local variables, so they need no lock and
 * no thread sees another's.
 */
#include "safecore/session/caller.hpp"

namespace safecore::session {

namespace {

thread_local CallerIdentity current_caller;
thread_local bool current_acting_for_grant = false;

}  // namespace

void set_thread_caller(std::optional<std::string_view> name, bool verified) {
  current_caller.name = name ? std::optional<std::string>(std::string(*name)) : std::nullopt;
  current_caller.verified = name.has_value() && verified;
}

const CallerIdentity& thread_caller() noexcept { return current_caller; }

bool acting_for_grant() noexcept { return current_acting_for_grant; }

// The earlier value is restored at the end, so an inner mark's end leaves an outer one standing.
ActingForGrant::ActingForGrant() noexcept : previous_(current_acting_for_grant) { current_acting_for_grant = true; }

ActingForGrant::~ActingForGrant() { current_acting_for_grant = previous_; }

}  // namespace safecore::session
