// What the local IPC server's handlers ask of the unlocked vaults without
// holding a session themselves: where a project or item lives, whether the
// vaults already hold the credential a client is about to save (or the same
// secret under another host or key id), and adding tags to an item a save
// reuses. Each service holds the sessions lock from its first look to its
// result and visits the vaults in ascending order of vault id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/core_result.hpp"
#include "safecore/native_socket/credential_duplicates.hpp"
#include "safecore/socket_requests/visibility.hpp"
#include "vault_core/types/item_body.hpp"

namespace safecore::session {
class CoreState;
struct Session;
}  // namespace safecore::session

namespace safecore::native_socket {

// The first vault in which the project reference resolves for the caller;
// "default" when none does, when no vault is unlocked or access is refused.
std::string vault_of_project(session::CoreState& state, std::string_view reference, bool is_ai,
                             const socket_requests::GrantedItems& grants);

// The first vault holding the item (trashed and archived ones included);
// the active vault when none does or a listing fails.
std::string vault_of_item(session::CoreState& state, const base::Uuid& item_id);

struct IdenticalHit {
  std::string vault_id;
  SameCredentialMatch item;
};

// At most one hit per vault, in vault order. NotUnlocked when access is
// refused or no vault is unlocked.
CoreResult<std::vector<IdenticalHit>> find_identical_across_sessions(session::CoreState& state,
                                                                     const DuplicateScope& scope,
                                                                     const vault_core::ItemBody& body);

// Every vault's same-secret entries, in vault order, then listing order.
CoreResult<std::vector<NearDuplicate>> find_same_secret_across_sessions(session::CoreState& state,
                                                                        const DuplicateScope& scope,
                                                                        const vault_core::ItemBody& body);

// Adds the tags the hit's item lacks inside the named vault's session;
// NotUnlocked when that vault is not unlocked.
CoreResult<void> set_tags_for_native(session::CoreState& state, std::string_view vault_id,
                                     const SameCredentialMatch& hit, const std::vector<std::string>& tags);

// Appends each tag the item does not have yet (exact text), in the given
// order, and writes the list only when something was added, expecting the
// hit's version; a failed write is Internal "set_tags: " and the vault error.
std::expected<void, FfiError> add_item_tags(const session::Session& session, const SameCredentialMatch& hit,
                                            const std::vector<std::string>& tags);

}  // namespace safecore::native_socket
