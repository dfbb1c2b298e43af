// How the connection layer reads a request into the router's record: the
// path parameter of the query, its percent-decoding and the bearer token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::lan_sync::server {

// The three unauthenticated pairing requests.
bool is_pairing_request(std::string_view method, std::string_view path);

// "%" and two hex digits become their byte; everything else, "+" included,
// stays; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);
// The first "&"-piece of the query starting "path=", decoded.
std::optional<std::string> path_parameter(std::string_view query);
// What follows "Bearer " in a value of tab and visible ASCII only.
std::optional<base::SecretString> bearer_token(std::string_view authorization);

}  // namespace safecore::lan_sync::server
