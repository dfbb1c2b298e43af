// A pipe client files a credential that belongs to a project environment in
// one request: the item is created (or, for an AI client, the identical one
// the vault already holds is reused), tagged with the project and the
// environment, linked to the environment under its role, and optionally
// bound to a project variable. A terminal caller's capture waits for the
// desktop user; an AI caller's passes the AI save checks instead and may
// not widen its access through the project it writes into.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "safecore/native_socket/cli_write_reply.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::cli_confirm {
class ConfirmRegistry;
}
namespace safecore::ai_open_request {
class AiRequestRegistry;
class PhoneRoute;
}  // namespace safecore::ai_open_request

namespace safecore::socket_requests {
class TempGrants;
}
namespace safecore::native_socket {

struct CaptureServices {
  session::CoreState& state;
  socket_requests::TempGrants& temp_grants;
  cli_confirm::ConfirmRegistry& confirmations;
  // AI save requests, asked at the desktop or handed to the phone.
  ai_open_request::AiRequestRegistry& ai_requests;
  ai_open_request::PhoneRoute& phone;
};

std::expected<CliWriteReply, std::string> handle_project_capture(const CaptureServices& services,
                                                                 const pipe_records::ProjectCapture& request,
                                                                 bool is_ai);

// The notice of a capture that linked an item the vault already held, in
// the request's language: chosen by the user, or found by its credential.
std::string duplicate_credential_notice(bool chosen_by_user, std::string_view item_title,
                                        std::string_view project_title, std::string_view stage);

}  // namespace safecore::native_socket
