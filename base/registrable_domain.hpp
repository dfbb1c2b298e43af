// The registrable domain a host belongs to, by the public suffix list with
// its private rules, shared by the core's URL matching and the UI's
// same-site checks so both draw the same boundary between sites.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// "a.b.example.co.uk:443" gives "example.co.uk"; "alice.github.io" stays
// itself. ASCII letters are lower-cased and a port dropped. IPv4 addresses,
// bracketed IPv6 addresses and "localhost" come back as they are; a bare
// public suffix, a single unknown label, an empty label or an empty text
// give nothing.
std::optional<std::string> registrable_domain(std::string_view host);

}  // namespace base
