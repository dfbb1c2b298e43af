#include "safecore/native_socket/dispatch.hpp"

#include "safecore/native_socket/reply.hpp"
#include "safecore/native_socket/reply_records.hpp"
#include "safecore/session/state.hpp"

namespace safecore::native_socket {

namespace {

base::SecretString status_reply(const DispatchCall& call) {
  auto unlocked = session::core_state().is_unlocked();
  if (!unlocked) return write_error_reply(call.id, unlocked.error().message);
  StatusReply status;
  status.unlocked = *unlocked;
  status.as_ai = call.as_ai;
  return write_reply(call.id, status);
}

}  // namespace

base::SecretString dispatch_request(const DispatchCall& call) {
  switch (call.type) {
    case RequestType::get_status: return status_reply(call);
    default: return write_error_reply(call.id, not_available_error);
  }
}

}  // namespace safecore::native_socket
