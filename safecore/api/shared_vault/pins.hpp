// Other users' identities: fetched from a store, checked against the key
// they carry, and pinned on first use. A pin reports "match" only while both
// of the user's keys are the pinned ones; any other key is "changed" until
// the user clears the pin.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/shared_vault/records.hpp"
#include "safecore/core_result.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

inline constexpr std::string_view pin_first_seen = "first_seen";
inline constexpr std::string_view pin_match = "match";
inline constexpr std::string_view pin_changed = "changed";

std::expected<std::string, FfiError> check_identity_pin(const std::filesystem::path& identity_folder,
                                                        std::string_view user_id, std::string_view ed25519_text,
                                                        std::string_view x25519_text, std::string_view fingerprint,
                                                        std::int64_t now);
std::expected<void, FfiError> remove_identity_pin(const std::filesystem::path& identity_folder,
                                                  std::string_view user_id);

// The document's self-signature checked, then its pin.
std::expected<IdentityInfo, FfiError> fetch_checked_identity(const std::filesystem::path& identity_folder,
                                                             const sync_core::RemoteStore& store,
                                                             std::string_view user_id, std::int64_t now);

CoreResult<void> clear_identity_pin(session::CoreState& state, std::string_view user_id);
CoreResult<std::vector<PinnedIdentity>> list_pinned_identities(session::CoreState& state);

}  // namespace safecore::api::shared_vault
