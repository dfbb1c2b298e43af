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
  using Words = std::array<std::uint32_t, 8>;
  // The chunk (1024 bytes) being read: its chaining value so far and the
  // block (64 bytes) not yet compressed.
  struct ChunkState {
    Words chaining_value{};
    std::uint64_t counter = 0;
    std::array<std::uint8_t, 64> block{};
    std::size_t block_length = 0;
    std::size_t blocks_compressed = 0;
  };
  // 2^54 chunks of 1 KiB cover every 64-bit input length.
  static constexpr std::size_t max_stack_depth = 54;

  explicit Hasher(std::uint32_t flags, const std::array<std::uint32_t, 8>& key);
  void start_chunk(std::uint64_t counter) noexcept;
  void update_chunk(std::span<const std::uint8_t> input) noexcept;
  void push_chunk_value(Words chunk_value, std::uint64_t total_chunks) noexcept;
  void wipe() noexcept;

  Words key_{};
  std::uint32_t flags_ = 0;
  ChunkState chunk_{};
  std::array<Words, max_stack_depth> stack_{};
  std::size_t stack_depth_ = 0;
};

std::array<std::uint8_t, out_size> hash(std::span<const std::uint8_t> input);

// derive_key(context, key_material) into out (any length).
void derive_key(std::string_view context, std::span<const std::uint8_t> key_material, std::span<std::uint8_t> out);

}  // namespace crypto_core::blake3
