// The first screen of the window's list by title, found without sorting
// every entry.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore::items {

// The first `count` entries the filter admits, in the window's order by
// title (a letter group, then "#", within a group UTF-16 order; equal titles
// newest first, then in the manifest's order). The entries hold for as
// long as `entries` does.
std::vector<const vault_core::ItemMetadata*> first_by_title(std::span<const vault_core::ItemMetadata> entries,
                                                            const vault_core::manager::ItemListFilter& filter,
                                                            std::size_t count);

}  // namespace safecore::items
