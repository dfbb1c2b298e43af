// UUIDs: the text forms records accept, and version 4 and 7 generation.
#pragma once

#include <array>
#include <bit>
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

  // In byte order, as the text form sorts. Two words at a time: ids are
  // sorted and looked up by the hundred thousand, and the byte-wise default
  // is a call to memcmp each time.
  friend bool operator==(const Uuid& a, const Uuid& b) noexcept {
    return a.word(0) == b.word(0) && a.word(1) == b.word(1);
  }
  friend std::strong_ordering operator<=>(const Uuid& a, const Uuid& b) noexcept {
    if (const auto high = a.word(0) <=> b.word(0); high != 0) return high;
    return a.word(1) <=> b.word(1);
  }

 private:
  // Bytes 8i to 8i+7 as a number that orders as they do.
  std::uint64_t word(std::size_t i) const noexcept {
    std::uint64_t value;
    std::memcpy(&value, bytes.data() + 8 * i, sizeof value);
    if constexpr (std::endian::native == std::endian::little) value = std::byteswap(value);
    return value;
  }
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
