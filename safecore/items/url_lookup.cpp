#include "safecore/items/url_lookup.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "base/log.hpp"
#include "safecore/items/summary.hpp"
#include "safecore/items/url_match.hpp"
#include "vault_core/host_match.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::items {

namespace {

using vault_core::ItemMetadata;
using vault_core::UrlMatchMode;
using Summaries = std::vector<api::vault::ItemSummary>;

std::string completed(std::string_view address) {
  if (address.find("://") != std::string_view::npos) return std::string(address);
  return "https://" + std::string(address);
}

// The host part of normalize_host's answer without user information or port.
std::string bare_host(std::string_view host) {
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    return std::string(close == std::string_view::npos ? host : host.substr(0, close + 1));
  }
  return std::string(host.substr(0, host.find(':')));
}

// An address in the one form two spellings of the same URL share: libcurl's
// normalised URL with the host lower-cased, a default port and the fragment
// dropped; the trimmed text when it does not parse.
std::string comparable_url(std::string_view address) {
  const std::string text = completed(vault_core::trim_white_space(address));
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return text;
  if (auto host = items::url_host(text)) curl_url_set(handle.get(), CURLUPART_HOST, host->c_str(), 0);
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  char* url = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_URL, &url, CURLU_NO_DEFAULT_PORT) != CURLUE_OK || url == nullptr)
    return text;
  std::string out(url);
  curl_free(url);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// The keys a host is filed under: itself ("h:") and its registrable domain
// ("d:"), which are the two ways url_matches_host can agree.
void add_host_keys(const std::string& host, vault_core::TextList& keys) {
  keys.push_back(vault_core::Text("h:" + host));
  if (auto domain = vault_core::host_match::registrable_domain(host)) keys.push_back(vault_core::Text("d:" + *domain));
}

}  // namespace

// Every address that login_url_admits or the custom URL fields can accept
// for a page is filed under a key of that page's host; exact addresses are
// compared whole and so are checked on every page.
void login_host_keys(const vault_core::manager::LoginAddresses& addresses, vault_core::TextList& keys) {
  for (const auto& url : addresses.urls) {
    switch (url.match_mode) {
      case UrlMatchMode::Never: break;
      case UrlMatchMode::Host:
        if (auto host = items::url_host(completed(vault_core::trim_white_space(url.url.view()))))
          keys.push_back(vault_core::Text("h:" + *host));
        break;
      case UrlMatchMode::Exact: keys.push_back(vault_core::Text(vault_core::manager::any_host_key)); break;
      case UrlMatchMode::BaseDomain:
        add_host_keys(items::url_host(url.url.view()).value_or(ascii_lower(url.url.view())), keys);
        break;
    }
  }
  for (const auto& field : addresses.url_fields) {
    const std::string_view value = vault_core::trim_white_space(field.view());
    if (!value.empty()) add_host_keys(items::url_host(value).value_or(ascii_lower(value)), keys);
  }
}

vault_core::TextList page_keys(std::string_view host) {
  vault_core::TextList keys;
  add_host_keys(ascii_lower(host), keys);
  return keys;
}

namespace {

std::string address_host(std::string_view address) {
  const std::string_view trimmed = vault_core::trim_white_space(address);
  return items::url_host(completed(trimmed)).value_or(ascii_lower(trimmed));
}

void keep_nearest(std::optional<HostNearness>& nearest, HostNearness found) {
  if (!nearest || found < *nearest) nearest = found;
}

}  // namespace

std::optional<HostNearness> page_nearness(const vault_core::manager::LoginAddresses& addresses,
                                          std::string_view page_address, std::string_view host) {
  std::optional<HostNearness> nearest;
  if (!addresses.login_body) return nearest;
  const std::string wanted = ascii_lower(host);
  for (const auto& url : addresses.urls)
    if (login_url_admits(url, page_address, host))
      keep_nearest(nearest, items::host_nearness(address_host(url.url.view()), wanted));
  for (const auto& field : addresses.url_fields) {
    const std::string_view value = vault_core::trim_white_space(field.view());
    if (!value.empty() && items::url_matches_host(value, host))
      keep_nearest(nearest, items::host_nearness(address_host(value), wanted));
  }
  return nearest;
}

namespace {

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
  if (a.last_used_at.has_value() != b.last_used_at.has_value()) return a.last_used_at.has_value();
  if (a.last_used_at && *a.last_used_at != *b.last_used_at) return *a.last_used_at > *b.last_used_at;
  return a.updated_at > b.updated_at;
}

}  // namespace

std::optional<std::string> page_host(std::string_view address) {
  auto host = vault_core::host_match::normalize_host(completed(address));
  if (!host) return std::nullopt;
  std::string bare = bare_host(*host);
  if (bare.empty()) return std::nullopt;
  return bare;
}

bool login_url_admits(const vault_core::LoginUrl& url, std::string_view page_address, std::string_view host) {
  switch (url.match_mode) {
    case UrlMatchMode::Never: return false;
    case UrlMatchMode::Host: {
      const auto url_host = items::url_host(completed(vault_core::trim_white_space(url.url.view())));
      return url_host && *url_host == host;
    }
    case UrlMatchMode::Exact: return comparable_url(url.url.view()) == comparable_url(page_address);
    case UrlMatchMode::BaseDomain: return items::url_matches_host(url.url.view(), host);
  }
  return false;
}

CoreResult<Summaries> find_items_for_url(session::CoreState& state, std::string_view address) {
  const auto host = page_host(address);
  if (!host) return Summaries{};
  const vault_core::TextList keys = page_keys(*host);
  auto found = state.with_every_warm_session(
      session::IndexNeed::hosts, [&](session::SessionMap& sessions) -> vault_core::VaultResult<std::vector<PageMatch>> {
        std::vector<PageMatch> matches;
        for (auto& [vault_id, session] : sessions) {
          auto candidates = session.manager.login_candidates(session.keys, keys, login_host_keys);
          if (!candidates) {
            base::log_line("[Orbalen] skip vault " + vault_id + ": " +
                           FfiError::from_core_error(candidates.error()).debug());
            continue;
          }
          for (const auto& candidate : *candidates)
            if (auto nearness = page_nearness(candidate.addresses, address, *host))
              matches.push_back(PageMatch{*nearness, item_summary(candidate.entry)});
        }
        return matches;
      });
  if (!found) return std::unexpected(std::move(found.error()));
  std::stable_sort(found->begin(), found->end(), comes_before);
  Summaries summaries;
  summaries.reserve(found->size());
  for (auto& match : *found) summaries.push_back(std::move(match.summary));
  return summaries;
}

std::vector<std::optional<std::string>> autofill_match_domains(const std::vector<std::string>& addresses) {
  std::vector<std::optional<std::string>> domains;
  domains.reserve(addresses.size());
  for (const auto& address : addresses) {
    const std::string_view trimmed = vault_core::trim_white_space(address);
    std::optional<std::string> host;
    if (!trimmed.empty()) host = vault_core::host_match::normalize_host(completed(trimmed));
    domains.push_back(host ? vault_core::host_match::registrable_domain(*host) : std::nullopt);
  }
  return domains;
}

}  // namespace safecore::items
