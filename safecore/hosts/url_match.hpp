// Whether a stored web address belongs to a site host, as the local client
// operations and the items-for-a-URL lookup decide it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace safecore::hosts {

// The address with "https://" put in front when it has no "://".
std::string completed_address(std::string_view address);

// The host of a URL (any scheme) in its one form (platform::net::Url::host);
// none when the text is no URL with a host.
std::optional<std::string> url_host(std::string_view url);

// True when the URL's host (or, for a text that is no URL with a host, the
// whole text, lower-cased) equals the host in its one form, or else when both
// have a registrable domain and the two are equal. Never fails.
bool url_matches_host(std::string_view url, std::string_view host);

// How near a stored address's host is to a page's host, nearest first. A
// sibling subdomain shares only the registrable domain, so its login must
// never be offered before the page's own; among parents and children, the
// fewer labels apart the nearer (for login.bank.example.com, a login of
// bank.example.com comes before one of example.com).
struct HostNearness {
  enum class Kind : std::uint8_t { same_host, parent_or_child, same_domain };
  Kind kind = Kind::same_host;
  std::uint8_t labels_apart = 0;  // a parent's or child's; 0 otherwise

  friend auto operator<=>(const HostNearness&, const HostNearness&) = default;

  static const HostNearness same_host;
  static const HostNearness parent_or_child;  // one label apart
  static const HostNearness same_domain;
};
inline constexpr HostNearness HostNearness::same_host{HostNearness::Kind::same_host, 0};
inline constexpr HostNearness HostNearness::parent_or_child{HostNearness::Kind::parent_or_child, 1};
inline constexpr HostNearness HostNearness::same_domain{HostNearness::Kind::same_domain, 0};
// Both hosts lower-case.
HostNearness host_nearness(std::string_view address_host, std::string_view host);

}  // namespace safecore::hosts
