/*
 * Turns URL text into forms that can be compared or sent on: a strict https origin, a bare host,
 * and a same-site test on two hosts. The functions keep no state and report bad input through
 * their results.
 */
#include "safecore/socket_requests/origin.hpp"

#include "base/utf8.hpp"
#include "platform/net/url.hpp"
#include "safecore/hosts/url_match.hpp"
#include "vault_core/host_match.hpp"

namespace safecore::socket_requests {

std::expected<std::string, std::string> https_origin_text(std::string_view origin) {
  const auto url = platform::net::Url::parse(origin);
  if (!url || url->scheme() != "https") return std::unexpected(std::string(origin_must_be_https_error));
  const std::string host = url->host();
  if (host.empty()) return std::unexpected(std::string(invalid_origin_error));
  std::string text = "https://" + host;
  // Port 8443 is written as ":8443" while 443 is dropped, so an origin with and without the
  // default port gives the same text.
  if (auto port = url->port(); port && *port != "443") text += ":" + *port;
  return text;
}

std::optional<std::string> normalize_origin(std::string_view url) {
  const std::string text = url.find("://") == std::string_view::npos ? "https://" + std::string(url) : std::string(url);
  auto host = hosts::url_host(text);
  if (!host || host->empty()) return std::nullopt;
  return host;
}

bool same_site(std::string_view entry_host, std::string_view host) {
  if (entry_host == host) return true;
  auto entry_domain = vault_core::host_match::registrable_domain(entry_host);
  // Hosts without a registrable domain can match only by the equality above; without the first
  // test, two such hosts would compare equal as two empty optionals.
  return entry_domain && entry_domain == vault_core::host_match::registrable_domain(host);
}

}  // namespace safecore::socket_requests
