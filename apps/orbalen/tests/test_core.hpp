// The functions of the test core library (test_core_table.cpp), which the
// bridge client tests load in place of libsafecore.so.
#pragma once

#include <cstdint>

namespace apps::orbalen::bridge::test_core {

inline constexpr std::int32_t content_hash = 0x7e57c0de;

inline constexpr std::int32_t ping = 115;       // (text) -> text, as in the real core
inline constexpr std::int32_t hold = 1;         // () -> unit; waits until `release` lets it through
inline constexpr std::int32_t release = 2;      // () -> unit; lets one held call through
inline constexpr std::int32_t raw_reply = 3;    // (bytes) -> the bytes as the whole reply message
inline constexpr std::int32_t text_length = 4;  // (text) -> u32 byte length

}  // namespace apps::orbalen::bridge::test_core
