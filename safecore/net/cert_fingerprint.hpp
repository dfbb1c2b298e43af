// A certificate fingerprint as the user writes it (hex pairs, any case, with
// or without separators) read into a pin. Fails closed: text that is not
// blank and does not hold exactly 64 hex digits is an error, never "no pin".
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "safecore/net/http_agent.hpp"

namespace safecore::net {

// None for blank text; the pin for exactly 64 hex digits once every other
// character is dropped; otherwise an error.
std::expected<std::optional<CertPin>, std::string> parse_cert_fingerprint(std::string_view text);

}  // namespace safecore::net
