// Item shares: one item encrypted under a fresh key, carried as two texts:
// the share blob (nonce, expiry, ciphertext) and the typeable share key.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core::share {

struct ShareBlob {
  XChaChaNonce nonce{};
  std::uint64_t exp = 0;  // expiry, Unix seconds (UTC); authenticated
  std::vector<std::uint8_t> ct;

  friend bool operator==(const ShareBlob&, const ShareBlob&) = default;
};

struct SealedShare {
  base::SecretKey32 key;
  ShareBlob blob;
};

std::expected<SealedShare, CryptoError> seal_share(std::span<const std::uint8_t> plaintext, std::uint64_t exp);

// `now` in Unix seconds from the caller; a share opens up to and including
// the second `exp`. Expired and wrong-key shares both give Decrypt.
std::expected<base::SecretBytes, CryptoError> open_share(const ShareBlob& blob, const base::SecretKey32& key,
                                                         std::uint64_t now);

std::string format_share_blob(const ShareBlob& blob);
std::expected<ShareBlob, CryptoError> parse_share_blob(std::string_view text);

// "OBS1" and twelve groups of "-" and five Crockford symbols.
base::SecretString format_share_key(const base::SecretKey32& key);
// Tolerates case, white space, hyphens anywhere, and O/I/L for 0/1.
std::expected<base::SecretKey32, CryptoError> parse_share_key(std::string_view text);

std::array<std::uint8_t, 25> share_aad(std::uint64_t exp);

}  // namespace crypto_core::share
