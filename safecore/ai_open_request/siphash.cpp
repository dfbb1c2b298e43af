/*
 * Computes SipHash-1-3, a keyed 64-bit hash, with one round for each 8-byte block and three to
 * finish.
 */
#include "safecore/ai_open_request/siphash.hpp"

#include <bit>

namespace safecore::ai_open_request {

namespace {

// Assembled byte by byte from the highest down, so neither alignment nor the machine's byte order
// matters: bytes 01 02 followed by six zeros give 0x0201.
std::uint64_t load_le64(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t siphash13(const SipKey& key, std::span<const std::uint8_t> input) noexcept {
  const std::uint64_t k0 = load_le64(key.data());
  const std::uint64_t k1 = load_le64(key.data() + 8);
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = input.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le64(input.data() + i));
  // This block is compressed even when no bytes are left over, as its top byte carries the length
  // modulo 256. For 11 bytes, the last three fill the low 24 bits and 11 goes on top.
  std::uint64_t last = static_cast<std::uint64_t>(input.size() & 0xff) << 56;
  for (std::size_t i = whole; i < input.size(); ++i) last |= static_cast<std::uint64_t>(input[i]) << (8 * (i - whole));
  s.compress(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace safecore::ai_open_request
