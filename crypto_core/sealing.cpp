/*
 * Seals bytes to an X25519 public key and opens them with the matching secret. An envelope is a
 * format byte, a 32-byte ephemeral public key, a 16-byte tag and the ciphertext, 49 bytes more
 * than the plaintext. Each side computes the same box key from its own secret and the other's
 * public key, and the same nonce from the two public keys, so the nonce is not stored. The
 * functions for members and shared vaults send a 32-byte key along this path, one envelope per
 * member.
 */
#include "crypto_core/sealing.hpp"

#include <sodium.h>

#include <algorithm>
#include <limits>

#include "crypto_core/random.hpp"
#include "crypto_core/sodium_init.hpp"

namespace crypto_core {

namespace {

// A sealed box adds 32 + 16 = 48 bytes and the format byte makes 49. The fixed offsets 1 and 33
// used below rest on these sizes, so a mismatch stops the build.
static_assert(crypto_box_SEALBYTES + 1 == envelope_overhead);
static_assert(crypto_box_MACBYTES == 16 && crypto_box_PUBLICKEYBYTES == 32 && crypto_box_NONCEBYTES == 24);

const CryptoError encrypt_failed{CryptoError::Kind::Encrypt};
const CryptoError decrypt_failed{CryptoError::Kind::Decrypt};

using Nonce = std::array<std::uint8_t, crypto_box_NONCEBYTES>;

// The sealed box's nonce: BLAKE2b-192 of the ephemeral key, then the recipient's.
Nonce sealed_box_nonce(std::span<const std::uint8_t, 32> ephemeral_public, const X25519PublicKey& recipient) {
  crypto_generichash_state state;
  // BLAKE2b mixes the output length into the hash, so asking for 24 bytes is not the same as
  // cutting a longer digest short.
  crypto_generichash_init(&state, nullptr, 0, crypto_box_NONCEBYTES);
  crypto_generichash_update(&state, ephemeral_public.data(), ephemeral_public.size());
  crypto_generichash_update(&state, recipient.data(), recipient.size());
  Nonce nonce{};
  crypto_generichash_final(&state, nonce.data(), nonce.size());
  return nonce;
}

// X25519 then HSalsa20, as crypto_box does; fails on an all-zero shared secret.
bool box_key(base::SecretKey32& out, const std::uint8_t* their_public, const base::SecretKey32& our_secret) {
  return crypto_box_beforenm(out.data(), their_public, our_secret.data()) == 0;
}

}  // namespace

X25519KeyPair x25519_keypair_from_secret(const base::SecretKey32& secret) {
  X25519KeyPair pair{secret.clone(), {}};
  (void)detail::sodium_ready();
  crypto_scalarmult_base(pair.public_key.data(), secret.data());
  return pair;
}

namespace detail {

// The same three inputs always give the same envelope. The ephemeral secret must be fresh for each
// one: used twice for one recipient, it would repeat both key and nonce.
std::expected<std::vector<std::uint8_t>, CryptoError> seal_with_ephemeral(std::span<const std::uint8_t> plaintext,
                                                                          const X25519PublicKey& recipient,
                                                                          const base::SecretKey32& ephemeral_secret) {
  // The subtraction keeps the addition below from wrapping round to a buffer that is too small.
  if (!sodium_ready() || plaintext.size() > std::numeric_limits<std::size_t>::max() - envelope_overhead ||
      plaintext.size() > crypto_secretbox_MESSAGEBYTES_MAX) {
    return std::unexpected(encrypt_failed);
  }
  std::vector<std::uint8_t> envelope(envelope_overhead + plaintext.size());
  envelope[0] = envelope_format;
  std::span<std::uint8_t, 32> ephemeral_public(envelope.data() + 1, 32);
  crypto_scalarmult_base(ephemeral_public.data(), ephemeral_secret.data());
  const Nonce nonce = sealed_box_nonce(ephemeral_public, recipient);
  base::SecretKey32 key;
  if (!box_key(key, recipient.data(), ephemeral_secret)) return std::unexpected(encrypt_failed);
  // For a 32-byte plaintext the envelope has 81 bytes: the format at 0, the ephemeral key at 1 to
  // 32, the tag at 33 to 48 and the ciphertext at 49 to 80.
  std::uint8_t* tag = envelope.data() + 33;
  std::uint8_t* ciphertext = envelope.data() + envelope_overhead;
  if (crypto_secretbox_detached(ciphertext, tag, plaintext.data(), plaintext.size(), nonce.data(), key.data()) != 0) {
    return std::unexpected(encrypt_failed);
  }
  return envelope;
}

}  // namespace detail

std::expected<std::vector<std::uint8_t>, CryptoError> seal_to_public_key(std::span<const std::uint8_t> plaintext,
                                                                         const X25519PublicKey& recipient) {
  // Drawn here rather than inside crypto_box_seal so that a failing source is
  // reported instead of aborting the process.
  auto ephemeral_secret = random_key32();
  if (!ephemeral_secret) return std::unexpected(ephemeral_secret.error());
  return detail::seal_with_ephemeral(plaintext, recipient, *ephemeral_secret);
}

std::expected<base::SecretBytes, CryptoError> open_sealed(std::span<const std::uint8_t> envelope,
                                                          const base::SecretKey32& recipient_secret) {
  // The size test must come first: it makes reading envelope[0] valid and keeps the length below
  // from going under zero. Exactly 49 bytes is allowed and stands for an empty plaintext.
  if (envelope.size() < envelope_overhead || envelope[0] != envelope_format || !detail::sodium_ready()) {
    return std::unexpected(decrypt_failed);
  }
  // The envelope does not carry the recipient's public key, so it is recomputed for the nonce. A
  // wrong secret changes both nonce and key, and the tag check then fails.
  X25519PublicKey recipient{};
  crypto_scalarmult_base(recipient.data(), recipient_secret.data());
  std::span<const std::uint8_t, 32> ephemeral_public(envelope.data() + 1, 32);
  const Nonce nonce = sealed_box_nonce(ephemeral_public, recipient);
  base::SecretKey32 key;
  if (!box_key(key, ephemeral_public.data(), recipient_secret)) return std::unexpected(decrypt_failed);
  const std::uint8_t* tag = envelope.data() + 33;
  const std::size_t length = envelope.size() - envelope_overhead;
  base::SecretBytes plaintext(length);
  // Verifies the tag in constant time before it decrypts.
  if (crypto_secretbox_open_detached(plaintext.data(), envelope.data() + envelope_overhead, tag, length, nonce.data(),
                                     key.data()) != 0) {
    return std::unexpected(decrypt_failed);
  }
  return plaintext;
}

std::expected<std::vector<std::uint8_t>, CryptoError> seal_key_to_member(const base::SecretKey32& key,
                                                                         const X25519PublicKey& member) {
  return seal_to_public_key(key.bytes(), member);
}

std::expected<base::SecretKey32, CryptoError> open_key_from_member(std::span<const std::uint8_t> envelope,
                                                                   const base::SecretKey32& member_secret) {
  auto opened = open_sealed(envelope, member_secret);
  if (!opened) return std::unexpected(opened.error());
  // A matching tag says nothing about length, since a plaintext of another size can be sealed to
  // the same public key. The fixed 32-byte span below needs this test.
  if (opened->size() != base::SecretKey32::size_bytes) return std::unexpected(decrypt_failed);
  return base::SecretKey32(std::span<const std::uint8_t, 32>(opened->data(), 32));
}

std::expected<NewSharedVaultKey, CryptoError> new_shared_vault_key_for_member(
    std::span<const X25519PublicKey> member_public_keys) {
  auto key = random_key32();
  if (!key) return std::unexpected(key.error());
  NewSharedVaultKey result{std::move(*key), {}};
  result.sealed.reserve(member_public_keys.size());
  // Envelope i belongs to member key i, and a key listed twice gets two different envelopes. One
  // failure drops the whole result, new key included; an empty list gives a key with no envelopes.
  for (const X25519PublicKey& member : member_public_keys) {
    auto envelope = seal_key_to_member(result.key, member);
    if (!envelope) return std::unexpected(envelope.error());
    result.sealed.push_back(std::move(*envelope));
  }
  return result;
}

// Opens one entry of the sealed list. An entry made for another member ends in a Decrypt error.
std::expected<base::SecretKey32, CryptoError> open_shared_vault_key(std::span<const std::uint8_t> envelope,
                                                                    const base::SecretKey32& member_secret) {
  return open_key_from_member(envelope, member_secret);
}

}  // namespace crypto_core
