// Clean-up of codes that users type or paste (share keys, recovery keys).
#pragma once

#include <string_view>

#include "base/secret.hpp"

namespace crypto_core::typed_text {

// Drops Unicode White_Space at both ends.
std::string_view trim_white_space(std::string_view text);

// Removes every Unicode White_Space character and every "-" and changes ASCII
// a-z to A-Z. Bytes that are not valid UTF-8 are kept, so the caller's
// alphabet check refuses them.
base::SecretString compact_code(std::string_view text);

}  // namespace crypto_core::typed_text
