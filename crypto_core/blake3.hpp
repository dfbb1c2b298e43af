// BLAKE3: plain hash and derive-key modes, with extendable output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace crypto_core::blake3 {

inline constexpr std::size_t out_size = 32;

// Incremental hasher over inputs of any length (the full chunk tree).
// Its state may hold key material and is wiped on destruction.
class Hasher {
 public:
  Hasher();  // plain hash mode
  // Derive-key mode: the context string first, then update() with the key material.
  static Hasher derive_key(std::string_view context);
  ~Hasher();
  Hasher(const Hasher&);
  Hasher& operator=(const Hasher&);

  void update(std::span<const std::uint8_t> input);
  // Writes out.size() bytes of output (any length, extendable output).
  void finalize(std::span<std::uint8_t> out) const;

 private:
  struct State;
  explicit Hasher(std::uint32_t flags, const std::array<std::uint32_t, 8>& key);
  alignas(16) std::array<std::uint8_t, 1792> state_{};  // enough for a 54-level chaining stack
};

std::array<std::uint8_t, out_size> hash(std::span<const std::uint8_t> input);

// derive_key(context, key_material) into out (any length).
void derive_key(std::string_view context, std::span<const std::uint8_t> key_material, std::span<std::uint8_t> out);

}  // namespace crypto_core::blake3
