// Host names taken from web addresses, and the registrable domain a host
// belongs to, for matching items to the sites they are used on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vault_core {
inline namespace types {
struct ItemBody;
}

// The host of a login's first address (host_match::address_host); absent for
// other kinds, a login without addresses or an address without a host.
std::optional<std::string> item_primary_host(const ItemBody& body);

}  // namespace vault_core

namespace vault_core::host_match {

// The host part of an http or https address ("HTTPS://Www.Example.com:8443/x"
// gives "www.example.com:8443"): ASCII letters lower-cased, port and user
// information kept. Absent for other schemes, text without "://" or an empty host.
std::optional<std::string> normalize_host(std::string_view address);

// The registrable domain of a host by the public suffix list, including its
// private rules ("a.b.example.co.uk:443" gives "example.co.uk"). IPv4
// addresses, bracketed IPv6 addresses and "localhost" come back as they are;
// a bare public suffix, a single unknown label or an empty text give nothing.
std::optional<std::string> registrable_domain(std::string_view host);

// The host of an item's address as written: scheme, user information, port,
// path, query and fragment dropped, letter case kept ("https://me@Example.com:8080/a?x=y@z"
// gives "Example.com"). Absent when nothing is left.
std::optional<std::string> address_host(std::string_view address);

}  // namespace vault_core::host_match
