/*
 * Compares stored addresses with site hosts and ranks how close two hosts are. url_matches_host
 * gives the yes or no, and host_nearness orders hosts by a plain comparison of their names.
 */
#include "safecore/hosts/url_match.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/utf8.hpp"
#include "platform/net/url.hpp"
#include "vault_core/host_match.hpp"

namespace safecore::hosts {

std::string completed_address(std::string_view address) {
  if (address.find("://") != std::string_view::npos) return std::string(address);
  return "https://" + std::string(address);
}

std::optional<std::string> url_host(std::string_view url) {
  const auto parsed = platform::net::Url::parse(url);
  if (!parsed) return std::nullopt;
  std::string host = parsed->host();
  if (host.empty()) return std::nullopt;
  return host;
}

bool url_matches_host(std::string_view url, std::string_view host) {
  const std::string candidate = url_host(url).value_or(base::ascii_lower(url));
  const std::string wanted = platform::net::normal_host(host);
  if (candidate == wanted) return true;
  const auto a = vault_core::host_match::registrable_domain(candidate);
  const auto b = vault_core::host_match::registrable_domain(wanted);
  // Both domains must exist, so two different hosts that have none do not match each other.
  return a && b && *a == *b;
}

HostNearness host_nearness(std::string_view address_host, std::string_view host) {
  if (address_host == host) return HostNearness::same_host;
  const auto ends_with_label = [](std::string_view longer, std::string_view shorter) {
    // The size test comes first so that the index cannot wrap. The dot test keeps "notbank.com"
    // from passing as a child of "bank.com".
    return longer.size() > shorter.size() && longer.ends_with(shorter) &&
           longer[longer.size() - shorter.size() - 1] == '.';
  };
  if (ends_with_label(address_host, host) || ends_with_label(host, address_host)) {
    const auto labels = [](std::string_view name) { return std::ranges::count(name, '.'); };
    // Dots stand in for labels: login.bank.example.com has 3 and example.com has 1, so they are 2
    // apart. The cap at 255 makes the value fit its byte.
    const auto apart = std::abs(labels(address_host) - labels(host));
    return HostNearness{HostNearness::Kind::parent_or_child, static_cast<std::uint8_t>(std::min<long>(apart, 255))};
  }
  // Also the answer for unrelated hosts, so the caller must have established the shared domain
  // beforehand.
  return HostNearness::same_domain;
}

}  // namespace safecore::hosts
