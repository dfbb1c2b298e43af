// Encoding into a plain heap buffer, for tests of the generated codec.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "safecore/bridge/wire.hpp"

namespace bridgegen_test {

using Bytes = std::vector<std::uint8_t>;

// The writer's growth callback: realloc may move the block, so after success only the returned
// pointer is valid; on failure it returns null and the old block stays allocated.
inline std::uint8_t* resize(std::uint8_t* data, std::int32_t old_length, std::int32_t new_length) {
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data, static_cast<std::size_t>(new_length)));
  if (grown != nullptr && new_length > old_length) {
    // realloc leaves the added tail indeterminate; growing from 8 to 16 clears bytes 8 to 15,
    // matching the calloc start.
    std::memset(grown + old_length, 0, static_cast<std::size_t>(new_length - old_length));
  }
  return grown;
}

// The bytes that write(writer) appends, starting from an empty buffer.
template <class Write>
Bytes written(Write&& write) {
  auto* data = static_cast<std::uint8_t*>(std::calloc(8, 1));
  safecore::bridge::Writer writer(data, 8, &resize, safecore::bridge::OnMalformed::Error);
  write(writer);
  EXPECT_TRUE(writer.ok());
  const safecore::bridge::FinishedBuffer buffer = writer.finish();
  Bytes bytes(buffer.data, buffer.data + buffer.used_length);
  // Growth may have moved the block, so the finished pointer is freed, not `data`.
  std::free(buffer.data);
  return bytes;
}

inline std::string hex(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ' ';
    // High half first: bytes 0x0A, 0xFF become "0A FF"; no bytes give an empty string.
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace bridgegen_test
