// The AI access request operation of the client operations.
#include "safecore/ai_open_request/access_request.hpp"
#include "safecore/native_socket/client_operations.hpp"
#include "safecore/session/state.hpp"

namespace safecore::native_socket {

socket_requests::OperationResult ClientOperations::request_access(const pipe_records::AiRequestAccess& request) {
  const ai_open_request::AccessRequestServices services{s_.state, s_.temp_grants, s_.ai_requests, s_.state.clock(),
                                                        &s_.phone};
  return ai_open_request::handle_request_access(services, request, std::nullopt);
}

}  // namespace safecore::native_socket
