// UUIDs: the text forms records accept, and version 4 and 7 generation.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

#include "base/random.hpp"

namespace base {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  int version() const noexcept { return bytes[6] >> 4; }
  bool is_nil() const noexcept;
  // The hyphenated lower-case form.
  std::string to_string() const;

  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// For hashed tables of ids. Both halves are mixed: time-ordered ids share
// their first bytes, and ids read from other programs' files need not be
// random anywhere.
struct UuidHash {
  std::size_t operator()(const Uuid& id) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, id.bytes.data(), 8);
    std::memcpy(&low, id.bytes.data() + 8, 8);
    std::uint64_t h = high ^ (low * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ULL);
  }
};

enum class UuidParseError { invalid_length, invalid_character, invalid_group };

// Accepts the hyphenated form, 32 hexadecimal digits, the braced form and
// "urn:uuid:" followed by the hyphenated form, in any case.
std::expected<Uuid, UuidParseError> parse_uuid(std::string_view text) noexcept;

std::expected<Uuid, RandomError> generate_uuid_v4() noexcept;

// 48-bit Unix milliseconds then random bits; strictly increasing within the
// process even when several are made in one millisecond or the clock steps back.
std::expected<Uuid, RandomError> generate_uuid_v7() noexcept;

}  // namespace base
