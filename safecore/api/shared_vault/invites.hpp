// This user's pending invitations and joining a shared vault.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/shared_vault/records.hpp"
#include "safecore/core_result.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

// Invitations to vaults this device does not hold, whose verified list
// seals the key to this user. An invitation is the user's own only when its
// list's signer has this user's two public keys.
CoreResult<std::vector<SharedInvite>> list_shared_invites(session::CoreState& state);

// Joining needs the confirmation unless the list was signed with this
// user's own keys.
CoreResult<SharedVaultSummary> accept_shared_invite(session::CoreState& state, std::string_view master_password,
                                                    std::string_view shared_vault_id, std::string_view name,
                                                    bool fingerprint_confirmed);

// The bytes as text when they are UTF-8.
std::optional<std::string> text_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace safecore::api::shared_vault
