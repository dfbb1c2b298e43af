// What the kernel says about this process's locked memory: the locked size
// of the mapping that holds an address (/proc/self/smaps "Locked:") and the
// process's whole locked size (/proc/self/status "VmLck:"), both in kB.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace base::testing {

// None when no mapping holds the address.
inline std::optional<std::uint64_t> locked_kb_of_mapping(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream header(line);
    if (header >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("Locked:", 0) == 0) return std::stoull(line.substr(7));
  }
  return std::nullopt;
}

inline std::uint64_t locked_kb_of_process() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmLck:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

}  // namespace base::testing
