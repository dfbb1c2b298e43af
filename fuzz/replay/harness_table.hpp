// The harnesses of the replay program, by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orbalen::fuzz {

struct Harness {
  std::string_view name;
  int (*one)(const std::uint8_t*, std::size_t);
  int (*init)(int*, char***);  // none when the harness needs no set-up
};

std::span<const Harness> harnesses();

}  // namespace orbalen::fuzz
