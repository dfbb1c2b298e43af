// Password to key: Unicode NFKD, then Argon2id (version 0x13) into 32 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/records.hpp"

namespace crypto_core {

// The Argon2id cost, without the salt.
struct KdfCost {
  std::uint32_t memory_kib;
  std::uint32_t time_cost;
  std::uint32_t parallelism;
};

// What every account, password change and backup writes.
inline constexpr KdfCost account_kdf_cost{131072, 3, 4};
// Parameters read from a file or a peer must lie between these two. The
// maximum keeps a crafted file from demanding terabytes of memory or
// millions of threads.
inline constexpr KdfCost client_minimum_kdf_cost{19456, 2, 1};
inline constexpr KdfCost client_maximum_kdf_cost{4194304, 64, 64};

// The parameters of a new password: the given cost and a fresh random salt.
std::expected<KdfParams, CryptoError> new_kdf_params(const KdfCost& cost = account_kdf_cost) noexcept;

// Holds parameters to the client's bounds: "kdf params below client minimum",
// "kdf params above client maximum", then "kdf salt all-zero".
std::expected<void, CryptoError> check_client_minimum(const KdfParams& params) noexcept;

// The 45-byte binding of the parameters and salt carried in associated data:
// 0x01, memory, passes and lanes as 32-bit big-endian numbers, the salt.
std::array<std::uint8_t, 45> kdf_encoding(const KdfParams& params) noexcept;

// NFKD of a UTF-8 password (decomposition only). Invalid UTF-8 is KeyDerivation.
std::expected<base::SecretBytes, CryptoError> normalize_password(std::string_view password);

std::expected<base::SecretKey32, CryptoError> derive_password_key(std::string_view password, const KdfParams& params);

// The threads Argon2 fills `lanes` lanes on, given `cores` to run on: one a
// core, each filling its lanes in turn, where there are more lanes than
// cores; but one a lane where the cores suffice, or where a few lanes more
// than cores do not share out evenly. Four lanes on two cores then take
// about a tenth less time than four threads taking turns; on three, four
// threads beat three. The key is the same whatever the threads.
std::uint32_t argon2_threads(std::uint32_t lanes, std::size_t cores) noexcept;
// The same on the cores this thread may use.
std::uint32_t argon2_threads(std::uint32_t lanes) noexcept;

}  // namespace crypto_core
