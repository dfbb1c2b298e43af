// What the item store keeps from a detail once its secrets are gone: the
// main secret's length, a keyed hash of it for reuse detection, whether a
// one-time-code secret is set, and when the item expires.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/secret.hpp"
#include "base/utf8.hpp"

namespace apps::orbalen::bridge {
struct ItemDetail;
}

namespace apps::orbalen::services {

// BLAKE2b-128 of the secret under the store's key of one unlock: equal
// passwords give equal hashes within that unlock, and nothing in UI memory
// can be looked up in a table of unsalted password hashes.
using PasswordHash = std::array<std::uint8_t, 16>;

struct ItemDerived {
  std::size_t password_length = 0;  // UTF-16 code units; 0: no secret
  bool has_totp = false;
  std::optional<PasswordHash> password_hash{};  // none for an empty secret or without a key
  std::optional<std::int64_t> expires_at_ms{};
};

// `key` null: no hash (the store could not draw its key).
ItemDerived derived_from_detail(const bridge::ItemDetail& detail, const base::SecretKey32* key);

// The last millisecond (local time) of a "year-month-day" text split at
// "-", "/" or "."; none when it cannot be read.
std::optional<std::int64_t> parse_iso_date_ms(std::optional<std::string_view> text);
// The last millisecond (local time) of a card's expiry month.
std::optional<std::int64_t> card_expiry_ms(std::optional<int> month, std::optional<int> year);

using base::utf16_length;

}  // namespace apps::orbalen::services
