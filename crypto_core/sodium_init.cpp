#include "crypto_core/sodium_init.hpp"

#include <sodium.h>

namespace crypto_core::detail {

bool sodium_ready() noexcept {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace crypto_core::detail
