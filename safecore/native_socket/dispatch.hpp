// Handing a checked request to what carries it out. The dispatcher returns
// the text of exactly one reply envelope.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/secret.hpp"
#include "safecore/native_socket/request_type.hpp"

namespace safecore::native_socket {

struct DispatchCall {
  RequestType type = RequestType::get_status;
  std::optional<std::string> id;
  bool as_ai = false;
  std::optional<std::string> client;  // "client" when given, else the verified peer
  std::optional<std::string> term;
};

using Dispatcher = std::function<base::SecretString(const DispatchCall&)>;

// What this build carries out: get_status; every other request answers
// not_available_error.
base::SecretString dispatch_request(const DispatchCall& call);

inline constexpr std::string_view not_available_error = "not available in this build";

}  // namespace safecore::native_socket
