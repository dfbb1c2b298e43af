/*
 * Passes the clock's milliseconds on unchanged, but logs and aborts on a negative reading, before
 * any caller sees it.
 */
#include "vault_core/time/now.hpp"

#include <cstdlib>

#include "base/log.hpp"
#include "base/time.hpp"

namespace vault_core::time {

std::int64_t now_ms(const base::Clock& clock) {
  const std::int64_t now = clock.unix_ms();
  if (now < 0) {
    base::log_line("[Orbalen] system clock is before 1970-01-01");
    std::abort();
  }
  return now;
}

}  // namespace vault_core::time
