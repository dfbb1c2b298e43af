// The other ways to open the account root key (recovery key, biometric key)
// and the keys derived from it while the account is unlocked.
#pragma once

#include <expected>
#include <string_view>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/kdf.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/sealing.hpp"

namespace crypto_core::account {

inline constexpr std::size_t recovery_key_symbols = 25;

struct RecoverySetup {
  base::SecretString recovery_key;  // "OB-" and five groups of five; shown once
  WrappedKey wrapped_ark_recovery;
};

struct BiometricWrap {
  AccountBiometricEnvelope envelope;
  base::SecretKey32 key;  // for the platform's biometric-protected store
};

std::expected<RecoverySetup, CryptoError> setup_recovery_key(const UnlockedAccount& unlocked);

// From the 25 recovery symbols (ASCII) and the account id.
base::SecretKey32 recovery_wrap_key(std::string_view symbols, const RawId& account_id);

// Tolerates case, white space, hyphens and a missing "OB" prefix; no
// substitution of look-alike letters.
std::expected<UnlockedAccount, CryptoError> open_ark_with_recovery_key(std::string_view recovery_key,
                                                                       const AccountKeySet& account);

// Keeps the recovery wrap, so the same recovery key keeps working.
std::expected<AccountKeySet, CryptoError> reset_password_with_recovery_key(std::string_view recovery_key,
                                                                           std::string_view new_password,
                                                                           const AccountKeySet& account,
                                                                           const KdfCost& cost = account_kdf_cost);

std::expected<BiometricWrap, CryptoError> wrap_ark_biometric(const UnlockedAccount& unlocked);

std::expected<UnlockedAccount, CryptoError> unwrap_ark_biometric(const base::SecretKey32& biometric_key,
                                                                 const AccountBiometricEnvelope& envelope,
                                                                 const AccountKeySet& account);

// Stable for as long as the ARK is.
base::SecretKey32 relay_auth_key(const UnlockedAccount& unlocked);
// The key of the item details' reuse digests; stable for as long as the ARK is.
base::SecretKey32 reuse_digest_key(const UnlockedAccount& unlocked);
// For the AI inbox only.
X25519KeyPair ai_inbox_keypair(const UnlockedAccount& unlocked);
// For the approval relay's sealed records only: its own context, so an
// envelope made for the AI inbox can never be replayed into the relay.
X25519KeyPair relay_keypair(const UnlockedAccount& unlocked);

std::vector<std::uint8_t> recovery_wrap_aad(const RawId& account_id);
std::vector<std::uint8_t> biometric_wrap_aad(const RawId& account_id);

}  // namespace crypto_core::account
