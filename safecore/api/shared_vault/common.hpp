// Small steps every shared-vault operation starts with: the unlocked check,
// the shared-vault id argument, and the fixed-text refusals.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "crypto_core/identity.hpp"
#include "safecore/core_result.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

inline std::unexpected<FfiError> invalid_input(std::string text, base::ErrorCause cause = base::ErrorCause::None) {
  return std::unexpected<FfiError>(FfiError(FfiError::InvalidInput{std::move(text)}).with_cause(cause));
}
inline std::unexpected<FfiError> corrupted(std::string text) {
  return std::unexpected<FfiError>(FfiError::Corrupted{std::move(text)});
}

// NotUnlocked unless the active vault is open for this caller.
CoreResult<void> require_unlocked(session::CoreState& state);

// Any usual textual form; InvalidInput "invalid uuid: " and the fault.
std::expected<base::Uuid, FfiError> parse_shared_vault_id(std::string_view text);

const std::array<std::uint8_t, 32>& ed25519_public(const crypto_core::IdentityKeys& identity);

// Both key texts of the entry decode to this identity's public keys.
bool entry_has_keys(const vault_core::shared_vault::MemberEntry& entry, const crypto_core::IdentityKeys& identity);

// The 32 bytes of a key text, or the decoder's (or the length's) fault.
std::expected<std::array<std::uint8_t, 32>, std::string> key_bytes(std::string_view text);

// The debug form of the error, for log lines.
inline std::string failure_debug(const CoreFailure& failure) {
  return failure.ffi_error() != nullptr ? failure.ffi_error()->debug() : failure.describe();
}

// Turns an operation's result into the CoreFailure form.
template <class T>
CoreResult<T> core_result(std::expected<T, FfiError> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*result);
}

}  // namespace safecore::api::shared_vault
