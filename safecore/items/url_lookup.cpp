/*
 * Finds the logins for a web page by reducing its address to a host, asking the warm sessions for
 * candidates under that host's keys, and testing each candidate's addresses. The keys only narrow
 * the search: page_nearness decides whether a login belongs, and gives the rank that comes_before
 * sorts on. Summaries are made inside the sessions callback, while sorting waits until it has
 * returned. The registrable domains for autofill are worked out from the addresses alone.
 */
#include "safecore/items/url_lookup.hpp"

#include <algorithm>
#include <memory>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "platform/net/url.hpp"
#include "safecore/hosts/host_keys.hpp"
#include "safecore/hosts/url_match.hpp"
#include "safecore/items/summary.hpp"
#include "vault_core/host_match.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::items {

namespace {

using hosts::HostNearness;
using vault_core::ItemMetadata;
using vault_core::UrlMatchMode;
using Summaries = std::vector<api::vault::ItemSummary>;

// The host part of normalize_host's answer without user information or port.
std::string bare_host(std::string_view host) {
  // This cut must come before the one at the colon: "user:pw@host:80" becomes "host:80" here,
  // while cutting at the first colon would leave "user".
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // A bracketed IPv6 host has colons of its own, so it ends at its bracket: "[::1]:80" gives
  // "[::1]", where the colon cut below would leave "[".
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    return std::string(close == std::string_view::npos ? host : host.substr(0, close + 1));
  }
  return std::string(host.substr(0, host.find(':')));
}

// An address in the one form two spellings of the same URL share: the
// parsed URL (its host in the one form) with a default port and the
// fragment dropped; the trimmed text when it does not parse.
std::string comparable_url(std::string_view address) {
  const std::string text = hosts::completed_address(vault_core::trim_white_space(address));
  auto url = platform::net::Url::parse(text);
  if (!url) return text;
  url->drop_fragment();
  const std::string out = url->text(platform::net::Url::Port::default_dropped);
  // Without the fallback, two addresses that both render as empty would compare as equal.
  return out.empty() ? text : out;
}

// The host that nearness is measured from. An address with no URL host gives its own trimmed text
// in lower case, so there is something to compare in every case.
std::string address_host(std::string_view address) {
  const std::string_view trimmed = vault_core::trim_white_space(address);
  return hosts::url_host(hosts::completed_address(trimmed)).value_or(base::ascii_lower(trimmed));
}

// A smaller value is nearer, here and in comes_before, so both depend on the order of
// HostNearness's values.
void keep_nearest(std::optional<HostNearness>& nearest, HostNearness found) {
  if (!nearest || found < *nearest) nearest = found;
}

}  // namespace

std::optional<HostNearness> page_nearness(const vault_core::manager::LoginAddresses& addresses,
                                          std::string_view page_address, std::string_view host) {
  std::optional<HostNearness> nearest;
  // Without a login body nothing matches, even if a URL field names the page.
  if (!addresses.login_body) return nearest;
  const std::string wanted = platform::net::normal_host(host);
  // The loop goes on after a match because a later address may be nearer: a login that lists a
  // parent host first and the page's own host second ranks by the second.
  for (const auto& url : addresses.urls)
    if (login_url_admits(url, page_address, wanted))
      keep_nearest(nearest, hosts::host_nearness(address_host(url.url.view()), wanted));
  for (const auto& field : addresses.url_fields) {
    const std::string_view value = vault_core::trim_white_space(field.view());
    if (!value.empty() && hosts::url_matches_host(value, wanted))
      keep_nearest(nearest, hosts::host_nearness(address_host(value), wanted));
  }
  return nearest;
}

namespace {

// Nearness travels beside the summary because item_summary does not fill in anything like it, and
// the sort runs after the candidates are gone.
struct PageMatch {
  HostNearness nearness;
  api::vault::ItemSummary summary;
};

// Nearest host first; then used items (latest use first, then newest
// change); then the others by newest change.
bool comes_before(const PageMatch& left, const PageMatch& right) {
  if (left.nearness != right.nearness) return left.nearness < right.nearness;
  const auto& a = left.summary;
  const auto& b = right.summary;
  // Whether an item was used at all is settled before the times are compared, so the next line
  // dereferences both only when both are set. An item used at 50 and changed at 10 comes before
  // one never used and changed at 90.
  if (a.last_used_at.has_value() != b.last_used_at.has_value()) return a.last_used_at.has_value();
  if (a.last_used_at && *a.last_used_at != *b.last_used_at) return *a.last_used_at > *b.last_used_at;
  return a.updated_at > b.updated_at;
}

}  // namespace

std::optional<std::string> page_host(std::string_view address) {
  auto host = vault_core::host_match::normalize_host(hosts::completed_address(address));
  if (!host) return std::nullopt;
  std::string bare = bare_host(*host);
  // Cutting user information and port can leave nothing, as with ":80"; that counts as no host.
  if (bare.empty()) return std::nullopt;
  return platform::net::normal_host(bare);
}

bool login_url_admits(const vault_core::LoginUrl& url, std::string_view page_address, std::string_view host) {
  switch (url.match_mode) {
    case UrlMatchMode::Never: return false;
    case UrlMatchMode::Host: {
      const auto url_host = hosts::url_host(hosts::completed_address(vault_core::trim_white_space(url.url.view())));
      // An address without a URL host admits nothing here; it does not fall back to its text as
      // address_host does.
      return url_host && *url_host == host;
    }
    // Both sides take the same form, so a fragment or a written-out default port makes no
    // difference, while another path does.
    case UrlMatchMode::Exact: return comparable_url(url.url.view()) == comparable_url(page_address);
    case UrlMatchMode::BaseDomain: return hosts::url_matches_host(url.url.view(), host);
  }
  // Reached only by a mode that has no case above, which then admits nothing.
  return false;
}

CoreResult<Summaries> find_items_for_url(session::CoreState& state, std::string_view address) {
  const auto host = page_host(address);
  if (!host) return Summaries{};
  const vault_core::TextList keys = hosts::page_keys(*host);
  auto found = state.with_every_warm_session(
      session::IndexNeed::hosts, [&](session::SessionMap& sessions) -> vault_core::VaultResult<std::vector<PageMatch>> {
        std::vector<PageMatch> matches;
        for (auto& [vault_id, session] : sessions) {
          auto candidates =
              session.manager.listing().login_candidates(session.keys, keys, &hosts::login_host_key_rules);
          if (!candidates) {
            base::log_line("[Orbalen] skip vault " + vault_id + ": " +
                           FfiError::from_core_error(candidates.error()).debug());
            // Returning the error here instead would throw away the matches of the other vaults.
            continue;
          }
          for (const auto& candidate : *candidates)
            if (auto nearness = page_nearness(candidate.addresses, address, *host))
              matches.push_back(PageMatch{*nearness, item_summary(candidate.entry)});
        }
        return matches;
      });
  if (!found) return std::unexpected(std::move(found.error()));
  // The stable sort leaves logins that tie on every count in the order the sessions gave them.
  std::stable_sort(found->begin(), found->end(), comes_before);
  Summaries summaries;
  summaries.reserve(found->size());
  for (auto& match : *found) summaries.push_back(std::move(match.summary));
  return summaries;
}

// The answers line up with the addresses by index, so an address without a domain still gets its
// empty place.
std::vector<std::optional<std::string>> autofill_match_domains(const std::vector<std::string>& addresses) {
  std::vector<std::optional<std::string>> domains;
  domains.reserve(addresses.size());
  for (const auto& address : addresses) {
    const std::string_view trimmed = vault_core::trim_white_space(address);
    std::optional<std::string> host;
    if (!trimmed.empty()) host = vault_core::host_match::normalize_host(hosts::completed_address(trimmed));
    domains.push_back(host ? vault_core::host_match::registrable_domain(*host) : std::nullopt);
  }
  return domains;
}

}  // namespace safecore::items
