// The reuse digest of an item's main secret, sent with its detail so the UI
// can tell which items share a password without holding one: BLAKE2b-128
// under a key derived from the account root key. The digests stay equal
// from one unlock to the next, so the UI may keep them across a lock; the
// key lives only in the unlocked core, so nothing outside it can test a
// password against a digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

inline constexpr std::size_t reuse_digest_size = 16;

// The unlocked account's digest key; none while no account is unlocked.
std::expected<std::optional<base::SecretKey32>, Aborted> reuse_digest_key(session::CoreState& state);

// None for a kind without a main secret or an empty one.
std::optional<std::vector<std::uint8_t>> reuse_digest(const api::vault::ItemBodyDto& body,
                                                      const base::SecretKey32& key);
// The same of the secret itself; none for an empty one.
std::optional<std::array<std::uint8_t, reuse_digest_size>> reuse_digest_of(std::string_view secret,
                                                                           const base::SecretKey32& key);

}  // namespace safecore::items
