// Filling a login into a website for an AI client or the command line: the
// item and the site are checked, an AI caller's fill is put to the user,
// and a pending fill is queued for the browser extension, which signs in
// without the password passing through the caller. The confirmation step
// is shared with the fills into devices.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/native_socket/client_operations.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::cli_confirm {
class ConfirmRegistry;
}

namespace safecore::native_socket {

class AiFillMemory;

struct ConfirmLine {
  std::string label;
  std::string value;
};

struct FillServices {
  session::CoreState& state;
  cli_confirm::ConfirmRegistry& confirmations;
  AiFillMemory& memory;
  // Whether the item is open to the calling AI client.
  std::function<bool(std::string_view item_id)> open_to_caller;
  UrlOpener open_url;
  // Queues the pending fill; the host, or none when the target has none.
  std::function<std::optional<std::string>(std::string_view item_id, std::string_view target)> queue_fill;
};

// Asks the user unless a remote AI grant in force covers this caller, or
// the user allowed this verified client to fill this item until the vault
// locks. A login whose websites an AI client changed is named as such.
std::expected<void, std::string> confirm_ai_fill(const FillServices& services, std::string_view item_id,
                                                 std::string_view header, std::vector<ConfirmLine> lines);

struct FillLoginReply {
  std::string item_id;
  std::string title;
  std::string url;
  bool queued = true;
  std::string note;
};
void write_fill_login_reply(base::json::Writer& writer, const FillLoginReply& reply);

// `item` is an AI caller's resolved item id, another caller's selector.
std::expected<FillLoginReply, std::string> handle_ai_fill_login(const FillServices& services, std::string_view item,
                                                                const std::optional<std::string>& url, bool open,
                                                                bool is_ai);

}  // namespace safecore::native_socket
