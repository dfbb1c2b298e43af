// Item writes of pipe clients: create, change one field of a login or the
// whole body, move to the trash. A terminal caller's write waits for the
// desktop user's approval; an AI caller reaches only items open to it, may
// not delete what it holds for this unlock or through a project, and its
// creates pass the duplicate and save-request checks. An AI edit that
// moves a login to other websites, or touches an item whose values are
// hidden from it, is put to the user as well.
#pragma once

#include <expected>
#include <string>

#include "base/json/error.hpp"
#include "safecore/native_socket/cli_write_reply.hpp"
#include "safecore/socket_requests/native_request.hpp"
#include "vault_core/types/item_body.hpp"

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
namespace safecore::ai_inbox {
class VouchKey;
}

namespace safecore::socket_requests {
class TempGrants;
}
namespace safecore::native_socket {

class AiFillMemory;

struct CliWriteServices {
  session::CoreState& state;
  socket_requests::TempGrants& temp_grants;
  cli_confirm::ConfirmRegistry& confirmations;
  AiFillMemory& fill_memory;
  // AI save requests, asked at the desktop or handed to the phone.
  ai_open_request::AiRequestRegistry& ai_requests;
  ai_open_request::PhoneRoute& phone;
  const ai_inbox::VouchKey& inbox_vouch;
};

std::expected<CliWriteReply, std::string> handle_cli_create(const CliWriteServices& services,
                                                            const pipe_records::CliCreate& request, bool is_ai);
std::expected<CliWriteReply, std::string> handle_cli_update(const CliWriteServices& services,
                                                            const pipe_records::CliUpdate& request, bool is_ai);
std::expected<CliWriteReply, std::string> handle_cli_delete(const CliWriteServices& services,
                                                            const pipe_records::CliDelete& request, bool is_ai);

// An item body from its JSON form; the error is explain_item_json_error's text.
std::expected<vault_core::ItemBody, std::string> parse_item_body(std::string_view json_text);
// A body that arrives over the pipe made ready to store: no protected
// environment, an SSH key completed; the error is the SSH key's text.
std::expected<void, std::string> settle_pipe_body(vault_core::ItemBody& body);
// "Couldn't parse body: {hint}" in the request's language, the hint chosen
// by the kind of the reading error of `json_text` (which is logged).
std::string explain_item_json_error(const base::json::JsonError& error, std::string_view json_text);

}  // namespace safecore::native_socket
