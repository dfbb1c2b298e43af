#include "safecore/native_socket/events.hpp"

#include <utility>

namespace safecore::native_socket {

base::SecretString event_text(std::string_view event, base::json::Object members) {
  members.insert_or_assign("event", base::json::Value(event));
  members.insert_or_assign("id", base::json::Value());
  members.insert_or_assign("ok", base::json::Value(true));
  members.insert_or_assign("type", base::json::Value("event"));
  // The value form keeps its members sorted by name, which is the order the frame needs.
  return base::json::write_value(base::json::Value(std::move(members)));
}

base::SecretString lock_state_event(bool locked) { return event_text(locked ? "vault_locked" : "vault_unlocked"); }

}  // namespace safecore::native_socket
