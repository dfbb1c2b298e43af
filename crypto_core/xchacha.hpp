// Sealing byte strings with XChaCha20-Poly1305 (IETF construction).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/records.hpp"

namespace crypto_core {

inline constexpr std::size_t xchacha_nonce_size = 24;
inline constexpr std::size_t xchacha_tag_size = 16;
// Plaintexts of this length or more are refused.
inline constexpr std::uint64_t xchacha_plaintext_limit = (std::uint64_t{1} << 38) - 64;

using XChaChaNonce = std::array<std::uint8_t, xchacha_nonce_size>;

// The ciphertext with its tag appended; absent for a plaintext over the limit.
// The caller draws a fresh nonce for every call and never reuses it.
std::optional<std::vector<std::uint8_t>> xchacha_seal(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                                      std::span<const std::uint8_t> plaintext,
                                                      std::span<const std::uint8_t> aad);

// For a ciphertext whose origin was vouched for before it is opened (a
// signature over it checked with a key the caller trusts): handed the
// whole plaintext once it is decrypted, while the tag is still being run
// over a long ciphertext on another thread, so that reading the plaintext
// need not wait for the tag. The open still fails when the tag does not
// match, and what the reader made of the plaintext must then be dropped.
// Called at most once; where it was not, the caller reads the plaintext
// returned.
using PlaintextReader = std::function<void(std::span<const std::uint8_t>)>;

// The plaintext, or absent when the tag does not verify (checked before
// anything is decrypted, or, for a long ciphertext, beside its decryption;
// none of it leaves before). `room`, when it is exactly the plaintext's
// size, is what the plaintext is written into: a fresh buffer of tens of
// megabytes takes as long to touch as to decrypt, and one made ahead of
// time (while a key is derived) spares the wait. Otherwise it is dropped.
std::optional<base::SecretBytes> xchacha_open(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                              std::span<const std::uint8_t> ciphertext,
                                              std::span<const std::uint8_t> aad, base::SecretBytes room = {},
                                              const PlaintextReader* read_beside_tag = nullptr);

// The usual pair around them: draw a nonce and seal into a SealedBlob (Rng,
// Encrypt), open a SealedBlob (Decrypt).
std::expected<SealedBlob, CryptoError> seal_blob(const base::SecretKey32& key, std::span<const std::uint8_t> plaintext,
                                                 std::span<const std::uint8_t> aad);
// Seals a plaintext given in pieces, to exactly the ciphertext and tag that
// xchacha_seal makes of the whole: a large plaintext can be written out as
// it is sealed. Every piece but the last holds a multiple of 64 bytes.
// The key stream's key and the tag's state are wiped with the sealer.
class XChaChaPieceSealer {
 public:
  static constexpr std::size_t piece_multiple = 64;

  XChaChaPieceSealer(const base::SecretKey32& key, const XChaChaNonce& nonce, std::span<const std::uint8_t> aad);
  ~XChaChaPieceSealer();
  XChaChaPieceSealer(XChaChaPieceSealer&&) noexcept;
  XChaChaPieceSealer(const XChaChaPieceSealer&) = delete;
  XChaChaPieceSealer& operator=(const XChaChaPieceSealer&) = delete;
  XChaChaPieceSealer& operator=(XChaChaPieceSealer&&) = delete;

  // `out` is as long as `plaintext`. False, sealing nothing, for a piece
  // after a short one, after finish(), or past the plaintext limit.
  bool seal(std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out);
  // The tag over all that was sealed; the sealer is spent after it.
  std::optional<std::array<std::uint8_t, xchacha_tag_size>> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `room` and `read_beside_tag` as xchacha_open takes them.
std::expected<base::SecretBytes, CryptoError> open_blob(const base::SecretKey32& key, const SealedBlob& sealed,
                                                        std::span<const std::uint8_t> aad, base::SecretBytes room = {},
                                                        const PlaintextReader* read_beside_tag = nullptr);

}  // namespace crypto_core
