#include "crypto_core/xchacha.hpp"

#include <sodium.h>

#include <algorithm>

#include "crypto_core/random.hpp"
#include "crypto_core/sodium_init.hpp"

namespace crypto_core {

static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == xchacha_nonce_size);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == xchacha_tag_size);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == base::SecretKey32::size_bytes);

std::optional<std::vector<std::uint8_t>> xchacha_seal(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                                      std::span<const std::uint8_t> plaintext,
                                                      std::span<const std::uint8_t> aad) {
  // libsodium accepts longer inputs than the 32-bit block counter can cover
  // safely; the bound is held here.
  if (plaintext.size() >= xchacha_plaintext_limit || !detail::sodium_ready()) return std::nullopt;
  std::vector<std::uint8_t> out(plaintext.size() + xchacha_tag_size);
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &written, plaintext.data(), plaintext.size(), aad.data(),
                                                 aad.size(), nullptr, nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The IETF construction, step by step: HChaCha20 makes the subkey from the
// nonce's first 16 bytes; ChaCha20 block 0 under the last 8 gives the
// Poly1305 key, blocks from 1 on the key stream; the tag covers the
// associated data, the ciphertext (each padded to 16 bytes) and both lengths.
struct XChaChaPieceSealer::State {
  std::array<std::uint8_t, crypto_stream_chacha20_ietf_KEYBYTES> subkey{};
  std::array<std::uint8_t, crypto_stream_chacha20_ietf_NONCEBYTES> nonce{};
  crypto_onetimeauth_poly1305_state mac{};
  std::uint64_t sealed_bytes = 0;
  std::uint64_t aad_bytes = 0;
  bool open = true;  // no short piece and no finish yet

  ~State() {
    base::secure_wipe(subkey.data(), subkey.size());
    base::secure_wipe(&mac, sizeof mac);
  }
};

namespace {

constexpr std::array<std::uint8_t, 16> zero_pad{};

void pad_to_16(crypto_onetimeauth_poly1305_state& mac, std::uint64_t length) {
  crypto_onetimeauth_poly1305_update(&mac, zero_pad.data(), (16 - length % 16) % 16);
}

std::array<std::uint8_t, 8> little_endian(std::uint64_t value) {
  std::array<std::uint8_t, 8> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return out;
}

}  // namespace

XChaChaPieceSealer::XChaChaPieceSealer(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                       std::span<const std::uint8_t> aad)
    : state_(std::make_unique<State>()) {
  (void)detail::sodium_ready();
  crypto_core_hchacha20(state_->subkey.data(), nonce.data(), key.data(), nullptr);
  std::copy(nonce.begin() + crypto_core_hchacha20_INPUTBYTES, nonce.end(), state_->nonce.begin() + 4);
  std::array<std::uint8_t, 64> block0{};
  crypto_stream_chacha20_ietf(block0.data(), block0.size(), state_->nonce.data(), state_->subkey.data());
  crypto_onetimeauth_poly1305_init(&state_->mac, block0.data());
  base::secure_wipe(block0.data(), block0.size());
  crypto_onetimeauth_poly1305_update(&state_->mac, aad.data(), aad.size());
  pad_to_16(state_->mac, aad.size());
  state_->aad_bytes = aad.size();
}

XChaChaPieceSealer::~XChaChaPieceSealer() = default;
XChaChaPieceSealer::XChaChaPieceSealer(XChaChaPieceSealer&&) noexcept = default;

bool XChaChaPieceSealer::seal(std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  if (!state_ || !state_->open || out.size() != plaintext.size()) return false;
  if (state_->sealed_bytes + plaintext.size() >= xchacha_plaintext_limit) return false;
  // Block 0 went to the tag's key; this piece starts at the block after what came before.
  const std::uint64_t block = 1 + state_->sealed_bytes / piece_multiple;
  crypto_stream_chacha20_ietf_xor_ic(out.data(), plaintext.data(), plaintext.size(), state_->nonce.data(),
                                     static_cast<std::uint32_t>(block), state_->subkey.data());
  crypto_onetimeauth_poly1305_update(&state_->mac, out.data(), out.size());
  state_->sealed_bytes += plaintext.size();
  if (plaintext.size() % piece_multiple != 0) state_->open = false;
  return true;
}

std::optional<std::array<std::uint8_t, xchacha_tag_size>> XChaChaPieceSealer::finish() {
  if (!state_) return std::nullopt;
  pad_to_16(state_->mac, state_->sealed_bytes);
  const auto aad_length = little_endian(state_->aad_bytes);
  const auto sealed_length = little_endian(state_->sealed_bytes);
  crypto_onetimeauth_poly1305_update(&state_->mac, aad_length.data(), aad_length.size());
  crypto_onetimeauth_poly1305_update(&state_->mac, sealed_length.data(), sealed_length.size());
  std::array<std::uint8_t, xchacha_tag_size> tag{};
  crypto_onetimeauth_poly1305_final(&state_->mac, tag.data());
  state_.reset();
  return tag;
}

std::optional<base::SecretBytes> xchacha_open(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                              std::span<const std::uint8_t> ciphertext,
                                              std::span<const std::uint8_t> aad) {
  if (ciphertext.size() < xchacha_tag_size || !detail::sodium_ready()) return std::nullopt;
  base::SecretBytes out(ciphertext.size() - xchacha_tag_size);
  unsigned long long written = 0;
  // libsodium verifies the tag in constant time before it decrypts.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &written, nullptr, ciphertext.data(), ciphertext.size(),
                                                 aad.data(), aad.size(), nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::expected<SealedBlob, CryptoError> seal_blob(const base::SecretKey32& key, std::span<const std::uint8_t> plaintext,
                                                 std::span<const std::uint8_t> aad) {
  auto nonce = random_array<xchacha_nonce_size>();
  if (!nonce) return std::unexpected(nonce.error());
  auto ciphertext = xchacha_seal(key, *nonce, plaintext, aad);
  if (!ciphertext) return std::unexpected(CryptoError(CryptoError::Kind::Encrypt));
  return SealedBlob{*nonce, std::move(*ciphertext)};
}

std::expected<base::SecretBytes, CryptoError> open_blob(const base::SecretKey32& key, const SealedBlob& sealed,
                                                        std::span<const std::uint8_t> aad) {
  auto plaintext = xchacha_open(key, sealed.nonce, sealed.ciphertext, aad);
  if (!plaintext) return std::unexpected(CryptoError(CryptoError::Kind::Decrypt));
  return std::move(*plaintext);
}

}  // namespace crypto_core
