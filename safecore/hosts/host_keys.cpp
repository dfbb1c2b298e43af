/*
 * Turns login addresses and page hosts into lookup keys, so that a login and a page it may match
 * share at least one. Both sides build their keys through add_host_keys or with the same prefixes,
 * so a change to one side must be made to the other.
 */
#include "safecore/hosts/host_keys.hpp"

#include <string>

#include "base/utf8.hpp"
#include "platform/net/url.hpp"
#include "safecore/hosts/url_match.hpp"
#include "vault_core/host_match.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::hosts {

namespace {

// The keys a host is filed under: itself ("h:") and its registrable domain
// ("d:"), which are the two ways url_matches_host can agree.
void add_host_keys(const std::string& host, vault_core::TextList& keys) {
  keys.push_back(vault_core::Text("h:" + host));
  // login.example.com gives "h:login.example.com" and "d:example.com"; a host without a
  // registrable domain gets the first key alone.
  if (auto domain = vault_core::host_match::registrable_domain(host)) keys.push_back(vault_core::Text("d:" + *domain));
}

}  // namespace

void login_host_keys(const vault_core::manager::LoginAddresses& addresses, vault_core::TextList& keys) {
  using vault_core::UrlMatchMode;
  for (const auto& url : addresses.urls) {
    switch (url.match_mode) {
      case UrlMatchMode::Never: break;
      case UrlMatchMode::Host:
        // Files no domain key, as this mode is about the host itself. "example.com" is completed
        // to an https address first; text that still has no host gets no key.
        if (auto host = url_host(completed_address(vault_core::trim_white_space(url.url.view()))))
          keys.push_back(vault_core::Text("h:" + *host));
        break;
      case UrlMatchMode::Exact: keys.push_back(vault_core::Text(vault_core::manager::any_host_key)); break;
      case UrlMatchMode::BaseDomain:
        // Falls back to the lower-cased text just as url_matches_host does, so both judge the same
        // value.
        add_host_keys(url_host(url.url.view()).value_or(base::ascii_lower(url.url.view())), keys);
        break;
    }
  }
  for (const auto& field : addresses.url_fields) {
    const std::string_view value = vault_core::trim_white_space(field.view());
    if (!value.empty()) add_host_keys(url_host(value).value_or(base::ascii_lower(value)), keys);
  }
}

vault_core::TextList page_keys(std::string_view host) {
  vault_core::TextList keys;
  add_host_keys(platform::net::normal_host(host), keys);
  return keys;
}

}  // namespace safecore::hosts
