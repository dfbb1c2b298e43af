// The login items that belong to a web page, and the registrable domains of
// addresses for autofill matching.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/hosts/url_match.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

// The page address's host: "https://" is put in front of an address without
// "://"; an address without an http or https host has none.
std::optional<std::string> page_host(std::string_view address);

// Whether a login address admits the page under its match mode: never
// admits nothing; host the same host; exact the same URL; base domain the
// same host or registrable domain. `host` in its one form
// (platform::net::normal_host), as page_host gives it.
bool login_url_admits(const vault_core::LoginUrl& url, std::string_view page_address, std::string_view host);

// How near the nearest of a login's addresses that admit the page (under its
// match mode) or of its non-blank URL custom fields (as base domain) is to
// the page's host; none when nothing admits the page.
std::optional<hosts::HostNearness> page_nearness(const vault_core::manager::LoginAddresses& addresses,
                                                 std::string_view page_address, std::string_view host);

// The live logins of every unlocked vault with an address (or a "url"
// custom field) for the page: those on the page's own host first, then a
// parent or child host, then the registrable domain; within each, used ones
// first, most recently used first, the others by newest change. An address without an http or https host gives an
// empty list at once, locked or not. A vault whose manifest cannot be read is
// skipped with the line "[Orbalen] skip vault <id>: <error>".
CoreResult<std::vector<api::vault::ItemSummary>> find_items_for_url(session::CoreState& state,
                                                                    std::string_view address);

// The registrable domain of each address (none for a blank one or one
// without an http or https host); reads no vault and takes no lock.
std::vector<std::optional<std::string>> autofill_match_domains(const std::vector<std::string>& addresses);

}  // namespace safecore::items
