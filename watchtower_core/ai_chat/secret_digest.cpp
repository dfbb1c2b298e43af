/*
 * Hashes the whole view in one call, taking the length from the view, so embedded zero bytes
 * count.
 */
#include "watchtower_core/ai_chat/secret_digest.hpp"

#include <openssl/sha.h>

namespace watchtower_core::ai_chat {

Sha1Digest secret_value_sha1(std::string_view value) noexcept {
  Sha1Digest digest{};
  SHA1(reinterpret_cast<const unsigned char*>(value.data()), value.size(), digest.data());
  return digest;
}

}  // namespace watchtower_core::ai_chat
