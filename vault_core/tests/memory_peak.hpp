// This process's peak resident memory, as the kernel counts it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

namespace vault_core::testing {

// VmHWM in KiB; writing "5" to /proc/self/clear_refs starts it again.
inline std::size_t peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  return 0;
}

// How far the peak rose above `before`, read once: the kernel's counts of a
// busy process lag by a few pages, so a later reading can be lower, and the
// difference of two readings taken as unsigned wrapped round to 2^64.
inline std::size_t peak_growth_kib(std::size_t before) {
  const std::size_t after = peak_kib();
  return after - std::min(before, after);
}

}  // namespace vault_core::testing
