// The data records of success replies, and their envelopes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/secret.hpp"

namespace safecore::native_socket {

// get_status.
struct StatusReply {
  bool running = true;
  bool unlocked = false;
  std::uint32_t protocol_version = 1;
  bool as_ai = false;  // the caller was taken for an AI client
  bool quick_access = true;
};

base::SecretString write_reply(const std::optional<std::string>& id, const StatusReply& data);

}  // namespace safecore::native_socket
