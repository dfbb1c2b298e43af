// The vault's clock: every time the vault store stamps comes from here.
#pragma once

#include <cstdint>

#include "base/time.hpp"

namespace vault_core::time {

// Signed 64-bit Unix milliseconds (UTC) on `clock`. A clock set before 1970
// cannot be trusted for versioning and trash expiry; it stops the process
// with the line "system clock is before 1970-01-01".
std::int64_t now_ms(const base::Clock& clock = base::system_clock());

}  // namespace vault_core::time
