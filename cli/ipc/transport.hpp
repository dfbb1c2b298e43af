// One request, one connection: check the socket folder and the server's
// owner, read the token, send one frame, skip pushed events, decode the
// reply. Failures come back as ready-to-print texts in the process language,
// or as the core's error text unchanged.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "cli/ipc/client_context.hpp"
#include "cli/ipc/failure.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/ipc/requests.hpp"
#include "platform/unix_socket.hpp"

namespace cli::ipc {

// The longest reply body read; one byte more is refused.
inline constexpr std::uint32_t max_reply_bytes = 4'194'304;
// A listing is asked for this many items a page; the core also ends a page
// well before `max_reply_bytes`.
inline constexpr std::uint32_t listing_page_items = 10'000;
// A listing that changes under the pages is read again from the start this
// many times at most.
inline constexpr int listing_reads = 3;
// What the desktop program's server reads of one request.
inline constexpr std::uint32_t max_request_bytes = 1'048'576;

// The socket path as text, naming the endpoint in connection messages
// (empty when it cannot be formed).
std::string endpoint_label();

// A connection to the desktop program's socket, after the folder check
// (ours, private, no link) and the server owner check. The error is the
// inner text that the connect message wraps.
std::expected<platform::unix_socket::UniqueFd, std::string> connect_app();

// Ends the exchange now waiting for its reply, from another thread: its
// connection is shut down both ways, so the desktop program drops what the
// request waited for (a card closes) and the exchange fails at once. Until
// `allow_exchanges`, a new exchange fails before it connects.
void interrupt_exchange();
void allow_exchanges();

// Whether one frame is a pushed event: an object whose "type" is "event".
bool is_event_frame(std::string_view frame);

// The payload of the reply frame, or the failure text.
std::expected<base::SecretString, std::string> exchange(const ClientContext& context, std::string_view endpoint,
                                                        const CliRequest& request, std::string_view source);

// Sends the request and reads its reply; a listing (cli_list, cli_search)
// is read a page at a time and handed back whole.
template <class R>
std::expected<R, Failure> request_reply(const ClientContext& context, std::string_view endpoint,
                                        const CliRequest& request, std::string_view source);
// The same, with the failure's text alone.
template <class R>
std::expected<R, std::string> send_request(const ClientContext& context, std::string_view endpoint,
                                           const CliRequest& request, std::string_view source);

#define ORBALEN_CLI_DECLARE_SEND(R)                                                                     \
  extern template std::expected<R, std::string> send_request<R>(const ClientContext&, std::string_view, \
                                                                const CliRequest&, std::string_view);   \
  extern template std::expected<R, Failure> request_reply<R>(const ClientContext&, std::string_view,    \
                                                             const CliRequest&, std::string_view);
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DECLARE_SEND)
#undef ORBALEN_CLI_DECLARE_SEND

}  // namespace cli::ipc
