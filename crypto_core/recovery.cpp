/*
 * Wraps the account root key (ARK) under two further keys, one computed from a 25-symbol recovery
 * key and one drawn at random for biometric use, and derives keys for single purposes from it.
 * Recovery setup and recovery opening meet in recovery_wrap_key: both must reach it with the same
 * bare symbols and account id, and must use the same associated data. A password reset first opens
 * the ARK through the recovery path and then wraps that same ARK under a new password key. Nothing
 * is stored here; the caller gets the new records and keys back.
 */
#include "crypto_core/recovery.hpp"

#include <algorithm>
#include <array>

#include "base/encoding.hpp"
#include "crypto_core/aad.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/blake3.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/record_version.hpp"
#include "crypto_core/typed_text.hpp"
#include "crypto_core/wrap.hpp"

namespace crypto_core::account {

namespace {

constexpr std::string_view recovery_prefix = "OB";

const CryptoError malformed_recovery_key = CryptoError::invalid_argument("malformed recovery key");

base::SecretKey32 derive_from_ark(std::string_view context, const UnlockedAccount& unlocked) {
  // The ARK fills bytes 0 to 31 and the account id bytes 32 to 47. Another order or size would
  // change every key derived here.
  std::array<std::uint8_t, 48> material{};
  std::copy(unlocked.ark.bytes().begin(), unlocked.ark.bytes().end(), material.begin());
  std::copy(unlocked.account_id.begin(), unlocked.account_id.end(), material.begin() + 32);
  base::SecretKey32 out;
  blake3::derive_key(context, material, out.mutable_bytes());
  // A plain array does not wipe itself, and this one holds the raw ARK.
  base::secure_wipe(material.data(), material.size());
  return out;
}

base::SecretString display_recovery_key(std::string_view symbols) {
  base::SecretString text(recovery_prefix);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    // The hyphen comes before symbols 0, 5, 10, 15 and 20, so 25 symbols become 2 + 5 + 25 = 32
    // characters.
    if (i % 5 == 0) text.push_back('-');
    text.push_back(symbols[i]);
  }
  return text;
}

// The 25 symbols of a typed recovery key, or "malformed recovery key".
std::expected<base::SecretString, CryptoError> recovery_symbols(std::string_view typed) {
  if (typed_text::trim_white_space(typed).empty()) return std::unexpected(malformed_recovery_key);
  base::SecretString compact = typed_text::compact_code(typed);
  std::string_view symbols = compact.view();
  if (symbols.size() >= recovery_prefix.size() && symbols.starts_with(recovery_prefix)) {
    symbols.remove_prefix(recovery_prefix.size());
  }
  // Counted after the prefix is gone, so 27 characters with the prefix and 25 without it both
  // pass.
  if (symbols.size() != recovery_key_symbols) return std::unexpected(malformed_recovery_key);
  // The alphabet has no O, I, L or U, so nothing typed can be mistaken for the prefix.
  const bool all_valid = std::all_of(symbols.begin(), symbols.end(), [](char c) {
    return base::crockford32_alphabet.find(c) != std::string_view::npos;
  });
  if (!all_valid) return std::unexpected(malformed_recovery_key);
  // Copied into a string of its own, because symbols is only a view into compact, which ends with
  // this function.
  return base::SecretString(symbols);
}

}  // namespace

// The label differs from the biometric one and the id from other accounts' ids, so a wrap moved to
// another use or account does not open.
std::vector<std::uint8_t> recovery_wrap_aad(const RawId& account_id) {
  return AadBuilder().add(labels::recovery_wrap).add(account_id).take();
}

std::vector<std::uint8_t> biometric_wrap_aad(const RawId& account_id) {
  return AadBuilder().add(labels::biometric_wrap).add(account_id).take();
}

// The symbols go in as characters, not as decoded bits, followed by the raw id: 25 + 16 = 41
// bytes. Nothing is checked or normalised here, so a prefix, hyphen or lower-case letter left in
// the symbols would give a different key.
base::SecretKey32 recovery_wrap_key(std::string_view symbols, const RawId& account_id) {
  base::SecretBytes material(symbols.begin(), symbols.end());
  material.insert(material.end(), account_id.begin(), account_id.end());
  base::SecretKey32 out;
  blake3::derive_key(labels::recovery_key_context, material, out.mutable_bytes());
  return out;
}

std::expected<RecoverySetup, CryptoError> setup_recovery_key(const UnlockedAccount& unlocked) {
  base::SecretBytes draws(recovery_key_symbols);
  if (auto ok = crypto_core::fill_random(draws); !ok) return std::unexpected(ok.error());
  base::SecretString symbols;
  // 256 is a multiple of 32, so the low five bits of a random byte pick each symbol equally often;
  // 227 & 31, for example, picks index 3. The 25 symbols together carry 125 bits.
  for (std::uint8_t b : draws) symbols.push_back(base::crockford32_alphabet[b & 31]);
  // Derived from the bare symbols. The hyphenated text is made for display only, and
  // recovery_symbols strips it down again when it is typed.
  const base::SecretKey32 wrapping_key = recovery_wrap_key(symbols, unlocked.account_id);
  auto wrapped = wrap_key(wrapping_key, unlocked.ark, recovery_wrap_aad(unlocked.account_id));
  if (!wrapped) return std::unexpected(wrapped.error());
  return RecoverySetup{display_recovery_key(symbols), std::move(*wrapped)};
}

std::expected<UnlockedAccount, CryptoError> open_ark_with_recovery_key(std::string_view recovery_key,
                                                                       const AccountKeySet& account) {
  if (auto ok = check_record_version(account.version, AccountKeySet::current_version); !ok) {
    return std::unexpected(ok.error());
  }
  // Tested before the typed text, so an account with no recovery wrap reports that, whatever was
  // typed.
  if (!account.wrapped_ark_recovery) return std::unexpected(CryptoError::invalid_argument("recovery key not set up"));
  auto symbols = recovery_symbols(recovery_key);
  if (!symbols) return std::unexpected(symbols.error());
  const base::SecretKey32 wrapping_key = recovery_wrap_key(*symbols, account.account_id);
  auto ark = unwrap_key(wrapping_key, *account.wrapped_ark_recovery, recovery_wrap_aad(account.account_id));
  if (!ark) return std::unexpected(ark.error());
  // The id is taken from the record, but it also went into the wrapping key and the associated
  // data, so a record with an exchanged id has already failed to unwrap.
  return UnlockedAccount{std::move(*ark), account.account_id};
}

std::expected<AccountKeySet, CryptoError> reset_password_with_recovery_key(std::string_view recovery_key,
                                                                           std::string_view new_password,
                                                                           const AccountKeySet& account,
                                                                           const KdfCost& cost) {
  if (new_password.empty()) return std::unexpected(CryptoError::invalid_argument("new password is empty"));
  auto unlocked = open_ark_with_recovery_key(recovery_key, account);
  if (!unlocked) return std::unexpected(unlocked.error());
  auto kdf = new_kdf_params(cost);
  if (!kdf) return std::unexpected(kdf.error());
  auto password_key = derive_password_key(new_password, *kdf);
  if (!password_key) return std::unexpected(password_key.error());
  // The associated data takes in the new KDF parameters, so kdf and wrapped_ark must be replaced
  // together; either one alone would leave an account that the new password cannot open.
  auto wrapped = wrap_key(*password_key, unlocked->ark, ark_wrap_aad(account.account_id, *kdf));
  if (!wrapped) return std::unexpected(wrapped.error());
  // The ARK itself has not changed, so the vault entries and the recovery wrap copied here stay
  // valid. The caller's record is left as it was.
  AccountKeySet reset = account;
  reset.kdf = std::move(*kdf);
  reset.wrapped_ark = std::move(*wrapped);
  return reset;
}

// Each call draws a new key, so an envelope opens only with the key returned beside it, and the
// caller has to keep the two in step.
std::expected<BiometricWrap, CryptoError> wrap_ark_biometric(const UnlockedAccount& unlocked) {
  auto key = random_key32();
  if (!key) return std::unexpected(key.error());
  auto wrapped = wrap_key(*key, unlocked.ark, biometric_wrap_aad(unlocked.account_id));
  if (!wrapped) return std::unexpected(wrapped.error());
  return BiometricWrap{
      AccountBiometricEnvelope{AccountBiometricEnvelope::current_version, unlocked.account_id, std::move(*wrapped)},
      std::move(*key)};
}

std::expected<UnlockedAccount, CryptoError> unwrap_ark_biometric(const base::SecretKey32& biometric_key,
                                                                 const AccountBiometricEnvelope& envelope,
                                                                 const AccountKeySet& account) {
  if (auto ok = check_record_version(envelope.version, AccountBiometricEnvelope::current_version); !ok) {
    return std::unexpected(ok.error());
  }
  // An envelope that names another account is turned down before the key is tried.
  if (envelope.account_id != account.account_id) return std::unexpected(CryptoError(CryptoError::Kind::Decrypt));
  auto ark = unwrap_key(biometric_key, envelope.wrapped_ark, biometric_wrap_aad(account.account_id));
  if (!ark) return std::unexpected(ark.error());
  return UnlockedAccount{std::move(*ark), account.account_id};
}

// This function and the three after it recompute their result from the ARK and the account id on
// each call. Only the context keeps the four results apart.
base::SecretKey32 relay_auth_key(const UnlockedAccount& unlocked) {
  return derive_from_ark(labels::relay_auth_context, unlocked);
}

base::SecretKey32 reuse_digest_key(const UnlockedAccount& unlocked) {
  return derive_from_ark(labels::reuse_digest_context, unlocked);
}

// The derived 32 bytes serve as the X25519 secret, so every unlock yields the same pair and can
// still open what was sealed to it earlier.
X25519KeyPair ai_inbox_keypair(const UnlockedAccount& unlocked) {
  return x25519_keypair_from_secret(derive_from_ark(labels::ai_inbox_context, unlocked));
}

X25519KeyPair relay_keypair(const UnlockedAccount& unlocked) {
  return x25519_keypair_from_secret(derive_from_ark(labels::relay_keypair_context, unlocked));
}

}  // namespace crypto_core::account
