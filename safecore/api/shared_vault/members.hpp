// Adding a member to a shared vault and the invitation that points the
// member's devices at it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/sealing.hpp"
#include "generated/safecore/api/shared_vault/records.hpp"
#include "safecore/core_result.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

inline constexpr std::string_view identity_not_confirmed_text = "member identity not confirmed; fetch it again";

struct NewMember {
  std::string user_id;
  std::string x25519_pk_b64;
  std::string ed25519_pk_b64;
  std::string role;
  bool fingerprint_confirmed = false;
};

// The keys must be the ones pinned for the user by the last fetch of the
// user's identity.
CoreResult<MemberInfo> add_shared_member(session::CoreState& state, std::string_view master_password,
                                         std::string_view shared_vault_id, NewMember member);

struct Invitation {
  std::string_view inviter;
  std::string_view invitee;
  crypto_core::X25519PublicKey invitee_x25519{};
  base::Uuid shared_vault_id{};
  std::string_view name;
  std::int64_t now = 0;
};
// The name sealed to the invitee, replacing an earlier invitation to the vault.
std::expected<void, FfiError> write_invite(const sync_core::RemoteStore& store, const Invitation& invitation);

}  // namespace safecore::api::shared_vault
