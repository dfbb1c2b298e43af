// One request from its bytes to its reply: the envelope is decoded, the
// request's language and caller are set for the thread, a request that came
// over the socket must carry the caller token, and the dispatcher answers.
// Every path ends in exactly one reply envelope.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "base/secret.hpp"
#include "platform/process_identity.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/socket_state.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

// A request that arrived over a socket connection from `peer_process`. A
// "_peer" in it is dropped: over the socket nobody vouches for a caller.
// `token_shown`, when given, is set once the request's own "token" member
// passed the check, before the request runs.
base::SecretString handle_socket_request(std::string_view bytes, NativeSocketState& state,
                                         const platform::ProcessIdentity& peer_process,
                                         const Dispatcher& dispatch = dispatch_request,
                                         std::atomic<bool>* token_shown = nullptr);

// A stored request run inside the process (the AI inbox, decided AI open
// requests): no token check; the verified caller is `peer` when given, else
// the request's own "_peer". The context applies to this one request.
base::SecretString dispatch_in_process(std::string_view bytes, std::optional<std::string_view> peer,
                                       socket_requests::InProcessContext context,
                                       const Dispatcher& dispatch = dispatch_request);

}  // namespace safecore::native_socket
