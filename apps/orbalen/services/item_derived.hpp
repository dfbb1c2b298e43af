// What the item store keeps from a detail once its secrets are gone: the
// main secret's length, the core's reuse digest of it, whether a
// one-time-code secret is set, and when the item expires. Flags and counts
// only: the store keeps them across a lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/utf8.hpp"

namespace apps::orbalen::bridge {
struct ItemDetail;
}

namespace apps::orbalen::services {

// The core's keyed digest of the main secret: equal passwords give equal
// digests in every unlock, and its key never leaves the unlocked core, so
// nothing in UI memory can be tested against a password.
using ReuseDigest = std::array<std::uint8_t, 16>;

struct ItemDerived {
  std::size_t password_length = 0;  // UTF-16 code units; 0: no secret
  bool has_totp = false;
  std::optional<ReuseDigest> reuse_digest{};  // none for an empty secret or when the core sent none
  std::optional<std::int64_t> expires_at_ms{};
  friend bool operator==(const ItemDerived&, const ItemDerived&) = default;
};

ItemDerived derived_from_detail(const bridge::ItemDetail& detail);

// The last millisecond (local time) of a "year-month-day" text split at
// "-", "/" or "."; none when it cannot be read.
std::optional<std::int64_t> parse_iso_date_ms(std::optional<std::string_view> text);
// The last millisecond (local time) of a card's expiry month.
std::optional<std::int64_t> card_expiry_ms(std::optional<int> month, std::optional<int> year);

using base::utf16_length;

}  // namespace apps::orbalen::services
