#pragma once

#include <cstdint>

namespace base {

// Signed 64-bit Unix milliseconds (UTC), the time unit of every record.
std::int64_t now_ms() noexcept;

}  // namespace base
