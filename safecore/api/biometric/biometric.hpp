// Biometric unlock, core side: the account root key wrapped under a random
// wrapper key in "account.biometric.json". The wrapper key leaves the core
// once, as hex, when biometric unlock is turned on; the platform
// authenticator keeps it and hands it back after its own check of the user.
// The core never stores it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "generated/safecore/api/biometric/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"

namespace safecore::api::biometric {

inline constexpr std::string_view envelope_file_name = "account.biometric.json";

CoreResult<bool> is_biometric_enabled();
CoreResult<BiometricEnableOutput> enable_biometric_unlock(session::CoreState& state);
CoreResult<void> disable_biometric_unlock();
CoreResult<void> unlock_with_biometric(session::CoreState& state, std::string_view wrapper_key_hex,
                                       std::optional<std::string> vault_id,
                                       const session::VaultUpkeep& upkeep = session::default_vault_upkeep());

// The 32-byte key of 64 hexadecimal digits (either case).
std::expected<base::SecretKey32, FfiError> decode_wrapper_key(std::string_view hex);

}  // namespace safecore::api::biometric
