// Labels of labelled history copies: the FNV-1a 64-bit hash of a copy's bytes
// as 16 lower-case hexadecimal digits, so byte-identical copies share a name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vault_core {

inline constexpr std::size_t max_history_label_length = 16;

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes) noexcept;

// The label of a copy: exactly 16 lower-case hexadecimal digits, zero-padded.
std::string history_label_of(std::span<const std::uint8_t> bytes);

// Whether a label may name a file: 1 to 16 hexadecimal digits of either
// case. Anything else ("..", "/", an empty or over-long text) never reaches
// a path.
bool is_valid_history_label(std::string_view label) noexcept;

}  // namespace vault_core
