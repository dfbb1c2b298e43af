// Handing one item to somebody else without a server: the item's content
// sealed under a fresh key until an expiry time, carried as two texts (the
// share blob and the share key). Nothing is recorded about an envelope; it
// opens for anyone holding both texts until it expires.
//
// The current time is a parameter (Unix seconds) so that expiry can be
// tested to the second; the API ends pass the system clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/l10n/reply_language.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::sharing {

// The longest life of an envelope: 7 days.
inline constexpr std::uint64_t max_ttl_seconds = 604'800;

// Seals a copy of an item of the active vault (trashed ones included),
// expiring `ttl_seconds` after `now_seconds`. The sessions lock is held from
// the lookup until both texts are made.
CoreResult<api::vault::ShareEnvelopeDto> create_share_envelope(session::CoreState& state, std::string_view item_id,
                                                               std::uint64_t ttl_seconds, std::uint64_t now_seconds);

// The item's JSON text for preview. Needs no session: works while locked.
// Expired, wrong-key and altered envelopes are all InvalidCredentials.
std::expected<base::SecretString, FfiError> open_share_envelope(const l10n::ReplyLanguage& language,
                                                                std::string_view share_blob, std::string_view share_key,
                                                                std::uint64_t now_seconds);

// Opens the envelope, checks its item and creates it as a new item of the
// active vault; the new item's id. The sessions lock is held only around
// the creation.
CoreResult<std::string> import_share_envelope(session::CoreState& state, std::string_view share_blob,
                                              std::string_view share_key, std::uint64_t now_seconds);

// What of a shared item the receiving vault keeps: the sender's AI access
// and report-exclusion choices are not the receiver's, so they start off;
// attachment references go, since the attachments' contents did not travel
// (kept, they would point at blobs this vault does not have, or on a synced
// installation at the sender's own).
vault_core::ItemPayload received_item(vault_core::ItemPayload shared);

}  // namespace safecore::sharing
