// The approving side of the relay: a request relayed from another of the
// user's devices is opened here, shown, and answered with a sealed answer
// that the UI posts back. Every answer but a denial is authenticated with
// this account's relay auth key, after the request's own code checked.
#pragma once

#include "generated/safecore/api/relay/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/relay/records.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::relay {

safecore::relay::RequestPlain to_request_plain(const RelayRequestDto& request);
RelayRequestDto to_request_dto(const safecore::relay::RequestPlain& request);

// The relay auth key once the request's code checks with it; NotUnlocked
// while the caller may not use the vault or no account is unlocked.
CoreResult<base::SecretKey32> verify_request(session::CoreState& state, const RelayRequestDto& request);

// Derived from the unlocked account's root key.
CoreResult<base::SecretKey32> account_auth_key(session::CoreState& state);

// The not-found text in the confirmation language.
std::string relay_not_found_text();

}  // namespace safecore::api::relay
