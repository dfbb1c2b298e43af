// Whether an HTTP failure would come back the same if asked again: the
// server answered, and refused the request itself (a 4xx status).
#pragma once

#include "platform/net/https_client.hpp"

namespace safecore::net {

inline bool is_lasting_refusal(const platform::net::HttpError& error) noexcept {
  return !error.is_transport() && error.status >= 400 && error.status <= 499;
}

// Whether no connection to the server could be made at all.
inline bool is_unreachable(const platform::net::HttpError& error) noexcept {
  return error.kind == platform::net::HttpErrorKind::connect || error.kind == platform::net::HttpErrorKind::resolve;
}

}  // namespace safecore::net
