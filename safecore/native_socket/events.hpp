// Event frames pushed to every connected client: {"event":…,"id":null,
// "ok":true,"type":"event"} plus the event's own members, compact, members
// in ascending order of their names. A client reading replies skips frames
// whose "type" is "event".
#pragma once

#include <string_view>

#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace safecore::native_socket {

// `members` are the event's own; the four common ones win over any of the same name.
base::SecretString event_text(std::string_view event, base::json::Object members = {});

// "vault_locked" or "vault_unlocked".
base::SecretString lock_state_event(bool locked);

}  // namespace safecore::native_socket
