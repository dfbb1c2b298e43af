/*
 * Names a byte sequence by its 64-bit hash in hexadecimal and checks whether a text may serve as
 * such a name.
 */
#include "vault_core/history/labels.hpp"

#include <algorithm>

#include <fmt/core.h>

namespace vault_core {

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes) noexcept {
  constexpr std::uint64_t offset_basis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t prime = 0x100000001b3ULL;
  std::uint64_t hash = offset_basis;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    // Unsigned overflow wraps modulo 2^64, which the hash relies on; an empty input gives the
    // label cbf29ce484222325.
    hash *= prime;
  }
  return hash;
}

std::string history_label_of(std::span<const std::uint8_t> bytes) { return fmt::format("{:016x}", fnv1a_64(bytes)); }

bool is_valid_history_label(std::string_view label) noexcept {
  const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  return !label.empty() && label.size() <= max_history_label_length && std::all_of(label.begin(), label.end(), is_hex);
}

}  // namespace vault_core
