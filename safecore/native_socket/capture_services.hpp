// The steps of a project capture that touch the project's vault, each run
// inside that vault's session under the sessions lock and released before
// the next, so that a vault locked between two steps answers NotUnlocked
// and a project changed meanwhile fails on its version instead of being
// overwritten. Every vault failure comes out as Internal with the step's
// prefix ("list_items: ", "create_item: ", "set_project_link: ",
// "set_project_variable: ").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/core_result.hpp"
#include "safecore/native_socket/credential_duplicates.hpp"
#include "safecore/socket_requests/visibility.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/project/operations.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/types/item_body.hpp"

namespace safecore::session {
class CoreState;
struct Session;
}  // namespace safecore::session

namespace safecore::native_socket {

using ItemHit = SameCredentialMatch;

// The item of the vault holding the same credential as the body, if any.
CoreResult<std::optional<ItemHit>> find_identical_in_vault(session::CoreState& state, std::string_view vault_id,
                                                           const DuplicateScope& scope,
                                                           const vault_core::ItemBody& body);

// The item's current hit (archived ones included); Internal "not_found: the
// existing item is gone" when it is no longer there or in the trash.
CoreResult<ItemHit> existing_item_in_vault(session::CoreState& state, std::string_view vault_id,
                                           const base::Uuid& item_id);

// The vault's items holding the body's secret under another host or key id.
CoreResult<std::vector<NearDuplicate>> find_same_secret_in_vault(session::CoreState& state, std::string_view vault_id,
                                                                 const DuplicateScope& scope,
                                                                 const vault_core::ItemBody& body);

// May the caller holding `grants` have the existing item linked into the
// project, and, when `variable` is not blank, its value copied into a
// project variable; the refusal as Internal.
CoreResult<void> project_link_check(session::CoreState& state, std::string_view vault_id,
                                    const socket_requests::GrantedItems& grants, const base::Uuid& project_id,
                                    const ItemHit& hit, const std::optional<std::string>& variable);

// Creates the item; the payload is consumed (and its secrets wiped) also
// when the vault is not unlocked.
CoreResult<vault_core::ItemRecord> create_item_for_project(session::CoreState& state, std::string_view vault_id,
                                                           vault_core::ItemPayload payload);

CoreResult<vault_core::ItemRecord> project_link(session::CoreState& state, std::string_view vault_id,
                                                const base::Uuid& project_id, std::string_view stage,
                                                const base::Uuid& item_id, std::string_view label,
                                                std::uint32_t expected_version);

// Whether the project's variable `key` (exact) has a value for the
// environment (the same stage under any letter case), or without one a
// shared value; false when the project cannot be read or is no project.
CoreResult<bool> project_has_variable_value(session::CoreState& state, std::string_view vault_id,
                                            const base::Uuid& project_id, std::string_view key,
                                            const std::optional<std::string>& stage);

// Sets one variable value. A reference is read first: a source item
// without text in that field fails with Internal "field_empty: " and the
// field, and the variable keeps the value it had.
CoreResult<vault_core::ItemRecord> project_set_variable(session::CoreState& state, std::string_view vault_id,
                                                        const base::Uuid& project_id,
                                                        vault_core::project::VariableEdit edit,
                                                        std::uint32_t expected_version);

}  // namespace safecore::native_socket
