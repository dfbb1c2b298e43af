// The keys of the session index's host lookup (ItemListing::login_candidates):
// those a login is filed under, and those of a page host. Below the sessions,
// whose index warmer files every login under them.
#pragma once

#include <string_view>

#include "vault_core/manager/vault_manager.hpp"

namespace safecore::hosts {

// Every address that a login's match mode or its URL custom fields can
// accept for a page is filed under a key of that page's host; exact
// addresses are compared whole and so are checked on every page.
void login_host_keys(const vault_core::manager::LoginAddresses& addresses, vault_core::TextList& keys);
// login_host_keys with the version of its rules: bump it whenever a login
// is filed otherwise, so that keys kept beside the vault's files by an
// earlier build are made again.
inline constexpr vault_core::manager::HostKeyRules login_host_key_rules{&login_host_keys, 1};
vault_core::TextList page_keys(std::string_view host);

}  // namespace safecore::hosts
