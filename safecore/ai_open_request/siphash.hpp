// SipHash-1-3 (one compression round, three finalization rounds) with a
// 128-bit key and 64-bit output: the cheap keyed hash behind request
// fingerprints. libsodium offers only SipHash-2-4.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace safecore::ai_open_request {

using SipKey = std::array<std::uint8_t, 16>;

std::uint64_t siphash13(const SipKey& key, std::span<const std::uint8_t> input) noexcept;

}  // namespace safecore::ai_open_request
