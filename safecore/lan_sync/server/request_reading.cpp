/*
 * Picks the path parameter and the bearer token out of raw request text and tells pairing requests
 * from the rest. Nothing is kept between calls.
 */
#include "safecore/lan_sync/server/request_reading.hpp"

#include "base/encoding.hpp"
#include "base/utf8.hpp"

namespace safecore::lan_sync::server {

bool is_pairing_request(std::string_view method, std::string_view path) {
  return method == "POST" && (path == "/pair" || path == "/pair2/start" || path == "/pair2/finish");
}

std::string percent_decode(std::string_view text) { return base::lossy_utf8(base::percent_decode(text)); }

std::optional<std::string> path_parameter(std::string_view query) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    // For "a=1&path=docs%2Fa.txt" the second piece gives "docs/a.txt". A bare "path=" gives empty
    // text, not a missing parameter.
    if (piece.size() >= 5 && piece.starts_with("path=")) return percent_decode(piece.substr(5));
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<base::SecretString> bearer_token(std::string_view authorization) {
  for (char c : authorization)
    if (c != '\t' && (c < ' ' || c > '~')) return std::nullopt;
  // The match is exact in case and spacing; "Bearer " with nothing after it gives an empty token.
  if (!authorization.starts_with("Bearer ")) return std::nullopt;
  return base::SecretString(authorization.substr(7));
}

}  // namespace safecore::lan_sync::server
