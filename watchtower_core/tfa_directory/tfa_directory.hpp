// The two-factor directory: whether the site of a stored web address offers
// one-time codes as a second sign-in factor. The sites come from a list
// compiled into the library; the set of their registrable domains is built
// once, on first use, and only read afterwards.
//
// A lookup is three steps: reduce the address to its host, the host to its
// registrable domain, and probe the set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace watchtower_core::tfa_directory {

// The compiled-in site list: comment lines start with "#", every other
// non-empty line is one lower-case domain name.
extern const std::string_view site_list_text;

using DomainSet = std::unordered_set<std::string_view>;

// The host of a stored website, lower-cased (ASCII letters only): the text
// trimmed, a scheme up to "://" dropped, cut at "/", "?" or "#", user
// information up to the last "@" and a port after ":" removed. None when
// nothing with a "." is left.
std::optional<std::string> normalize_host(std::string_view website);

// The part of a host that a site owner registers, as a view into the host:
// the host itself below three labels, else the last two labels, or the last
// three when those two are a country second level ("co.uk", "com.au").
std::string_view registrable_domain(std::string_view host) noexcept;

// "co.uk", "com.br", "gouv.fr" and the like: one of the known second-level
// labels, a dot, and two ASCII letters.
bool is_two_level_suffix(std::string_view text) noexcept;

// The registrable domains of a site list (views into `list`), by the same
// rules the compiled-in list is read with.
DomainSet build_directory(std::string_view list);

// The set built from the compiled-in list; built on the first call, by one
// thread while others wait.
const DomainSet& directory();

// Whether the website's host has its registrable domain in the directory.
bool lookup_host(std::string_view website);

}  // namespace watchtower_core::tfa_directory
