// Fixed-length byte strings of the key and sealed-blob records: a JSON array
// of numbers 0-255, read in full and then held to its length. Each length has
// one use in these records, and so one message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/json/codec.hpp"

namespace vault_core::record_detail {

template <std::size_t N>
std::string wrong_length_message(std::size_t got) {
  if constexpr (N == 16)
    return "id must be 16 bytes";
  else if constexpr (N == 32)
    return "salt must be 32 bytes";
  else
    return fmt::format("expected {} bytes, got {}", N, got);
}

}  // namespace vault_core::record_detail

// 12 (wrap nonces), 16 (account and vault ids), 24 (seal nonces), 32 (salts).
template <std::size_t N>
requires(N == 12 || N == 16 || N == 24 || N == 32) struct base::json::Codec<std::array<std::uint8_t, N>> {
  static std::expected<void, JsonError> read(Source& s, std::array<std::uint8_t, N>& out) {
    std::vector<std::uint8_t> bytes;
    if (auto r = Codec<std::vector<std::uint8_t>>::read(s, bytes); !r) return r;
    if (bytes.size() != N)
      return std::unexpected(
          s.error(ErrorKind::invalid_length, vault_core::record_detail::wrong_length_message<N>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return {};
  }
  static void write(Writer& w, const std::array<std::uint8_t, N>& v) { w.byte_array(v); }
  static Value to_value(const std::array<std::uint8_t, N>& v) {
    Array a;
    a.reserve(N);
    for (auto b : v) a.push_back(Value(b));
    return Value(std::move(a));
  }
  static std::string expected() { return "a sequence"; }
};
