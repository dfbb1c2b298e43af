// The check text of a shared-vault key: it tells whether a key in hand is the
// one a local copy was built with, without revealing the key.
#pragma once

#include <string>

#include "base/secret.hpp"

namespace crypto_core {

// The first 16 bytes of SHA-256 over the key-check label followed by the
// key, as 32 lower-case hexadecimal digits.
std::string shared_vault_key_check(const base::SecretKey32& key);

}  // namespace crypto_core
