// The reply record of the pipe's write requests: what was written and
// where, with the optional notices; an absent member is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace base::json {
class Writer;
}

namespace safecore::ai_open_request {
struct SaveReply;
}

namespace safecore::native_socket {

struct CliWriteReply {
  std::string id;
  std::string title;
  std::optional<std::string> hint;
  std::optional<std::uint64_t> retry_after_seconds;
  std::optional<std::string> stage;
  std::optional<std::string> key;
  std::optional<std::string> address;
  std::optional<std::string> warning;
  std::optional<std::string> action;
};

// A reply naming only what was written.
CliWriteReply cli_write_reply(std::string id, std::string title);

// The reply to an AI save that a save request settled or is holding.
CliWriteReply cli_write_reply(const ai_open_request::SaveReply& saved);

void write_cli_write_reply(base::json::Writer& writer, const CliWriteReply& reply);

}  // namespace safecore::native_socket
