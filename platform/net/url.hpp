// Addresses as the HTTPS client reads them (libcurl's URL parser): the
// scheme rule (https, or http to this machine for stand-ins) and the parts
// a caller checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// "localhost", "127.0.0.1" or "[::1]".
bool is_loopback_host(std::string_view host) noexcept;
// True for a loopback host of an http(s) URL.
bool is_loopback_url(std::string_view url);
// https anywhere, http only to this machine.
bool is_secure_or_loopback_url(std::string_view url);
// Whether the URL carries a user name or a password (user:password@host).
bool url_has_credentials(std::string_view url);
// Scheme, host (lower case) and port with its default: what decides whether
// credentials may follow a redirect. None for an address that does not parse.
std::optional<std::string> origin_of(std::string_view url);

}  // namespace platform::net
