// The item writes and fills of the client operations.
#include "base/json/writer.hpp"
#include "safecore/native_socket/ai_fill.hpp"
#include "safecore/native_socket/cli_writes.hpp"
#include "safecore/native_socket/client_operations.hpp"
#include "safecore/native_socket/device_fill/fill_app.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/open_url.hpp"

namespace safecore::native_socket {

namespace {

// Brings a write handler's result into the form the operations return. The error text passes
// through unchanged; the reply moves into the closure, so it is still there when the JSON is
// written.
socket_requests::OperationResult written_reply(std::expected<CliWriteReply, std::string> written) {
  if (!written) return std::unexpected(std::move(written.error()));
  return [reply = std::move(*written)](base::json::Writer& writer) { write_cli_write_reply(writer, reply); };
}

}  // namespace

// The role travels as a plain flag, leaving the differences between AI and terminal callers to the
// handler.
socket_requests::OperationResult ClientOperations::cli_create(const pipe_records::CliCreate& request,
                                                              const socket_requests::Caller& caller) {
  // Initialized by position, so the order must follow the members of CliWriteServices.
  // fill_memory() is the same store that fill_services() hands to the fills, so writes and fills
  // share what is remembered.
  const CliWriteServices services{s_.state,       s_.temp_grants, s_.confirmations, fill_memory(),
                                  s_.ai_requests, s_.phone,       s_.inbox_vouch};
  return written_reply(handle_cli_create(services, request, caller.as_ai));
}

socket_requests::OperationResult ClientOperations::cli_update(const pipe_records::CliUpdate& request,
                                                              const socket_requests::Caller& caller) {
  const CliWriteServices services{s_.state,       s_.temp_grants, s_.confirmations, fill_memory(),
                                  s_.ai_requests, s_.phone,       s_.inbox_vouch};
  return written_reply(handle_cli_update(services, request, caller.as_ai));
}

socket_requests::OperationResult ClientOperations::cli_delete(const pipe_records::CliDelete& request,
                                                              const socket_requests::Caller& caller) {
  const CliWriteServices services{s_.state,       s_.temp_grants, s_.confirmations, fill_memory(),
                                  s_.ai_requests, s_.phone,       s_.inbox_vouch};
  return written_reply(handle_cli_delete(services, request, caller.as_ai));
}

// The role goes to the handler as a flag, while access to the item is tested through the
// open_to_caller check inside the services.
socket_requests::OperationResult ClientOperations::ai_fill_login(std::string_view item_id,
                                                                 const std::optional<std::string>& url, bool open,
                                                                 const socket_requests::Caller& caller) {
  auto filled = handle_ai_fill_login(fill_services(), item_id, url, open, caller.as_ai);
  if (!filled) return std::unexpected(std::move(filled.error()));
  return [reply = std::move(*filled)](base::json::Writer& writer) { write_fill_login_reply(writer, reply); };
}

// The caller is left unnamed because the handler takes no role: the access check it receives uses
// the verified caller's grants, whoever calls.
socket_requests::OperationResult ClientOperations::ai_fill_app(std::string_view item_id,
                                                               const pipe_records::AiFillApp& request,
                                                               const socket_requests::Caller&) {
  auto filled = device_fill::handle_ai_fill_app(fill_services(), item_id, request);
  if (!filled) return std::unexpected(std::move(filled.error()));
  return [reply = std::move(*filled)](base::json::Writer& writer) { device_fill::write_fill_app_reply(writer, reply); };
}

// Made anew for each fill. It refers to members and its check captures `this`, so it must not
// outlive these operations.
FillServices ClientOperations::fill_services() {
  return FillServices{
      .state = s_.state,
      .confirmations = s_.confirmations,
      .memory = fill_memory(),
      .open_to_caller =
          [this](std::string_view id) {
            // Grants are looked up when the check is called, not when the services are built, so
            // one given or ended in between counts. A failed lookup and a closed item both answer
            // false. Hidden values do not matter here: an open item passes even if its secret may
            // not be shown.
            auto entry = open_entry(id, verified_caller_grants(s_.temp_grants));
            return entry && entry->has_value();
          },
      .open_url = s_.open_url ? s_.open_url : UrlOpener([](std::string_view url) { return open_url_in_browser(url); }),
      .queue_fill = s_.queue_fill ? s_.queue_fill : FillQueue([](std::string_view item, std::string_view target) {
        return queue_fill_for_origin(item, target);
      }),
  };
}

}  // namespace safecore::native_socket
