#include "crypto_core/xchacha.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/split_work.hpp"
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

constexpr std::size_t block_bytes = 64;

}  // namespace

// Named, not anonymous: a sealer's state, which has external linkage, holds one.
namespace ietf_stream {

// The IETF construction, step by step: HChaCha20 makes the subkey from the
// nonce's first 16 bytes; ChaCha20 block 0 under the last 8 gives the
// Poly1305 key, blocks from 1 on the key stream; the tag covers the
// associated data, the ciphertext (each padded to 16 bytes) and both lengths.
struct IetfStream {
  std::array<std::uint8_t, crypto_stream_chacha20_ietf_KEYBYTES> subkey{};
  std::array<std::uint8_t, crypto_stream_chacha20_ietf_NONCEBYTES> nonce{};
  crypto_onetimeauth_poly1305_state mac{};
  std::uint64_t aad_bytes = 0;

  IetfStream(const base::SecretKey32& key, const XChaChaNonce& xnonce, std::span<const std::uint8_t> aad) {
    (void)detail::sodium_ready();
    crypto_core_hchacha20(subkey.data(), xnonce.data(), key.data(), nullptr);
    std::copy(xnonce.begin() + crypto_core_hchacha20_INPUTBYTES, xnonce.end(), nonce.begin() + 4);
    std::array<std::uint8_t, block_bytes> block0{};
    crypto_stream_chacha20_ietf(block0.data(), block0.size(), nonce.data(), subkey.data());
    crypto_onetimeauth_poly1305_init(&mac, block0.data());
    base::secure_wipe(block0.data(), block0.size());
    crypto_onetimeauth_poly1305_update(&mac, aad.data(), aad.size());
    pad_to_16(mac, aad.size());
    aad_bytes = aad.size();
  }
  ~IetfStream() {
    base::secure_wipe(subkey.data(), subkey.size());
    base::secure_wipe(&mac, sizeof mac);
  }
  IetfStream(const IetfStream&) = delete;
  IetfStream& operator=(const IetfStream&) = delete;

  // `in` xored with the key stream from the byte at `offset` (a multiple of 64) on.
  void apply(std::uint64_t offset, std::span<const std::uint8_t> in, std::uint8_t* out) const {
    // Block 0 went to the tag's key.
    crypto_stream_chacha20_ietf_xor_ic(out, in.data(), in.size(), nonce.data(),
                                       static_cast<std::uint32_t>(1 + offset / block_bytes), subkey.data());
  }
  // The tag once the mac has taken all `sealed_bytes` of ciphertext.
  std::array<std::uint8_t, xchacha_tag_size> tag(std::uint64_t sealed_bytes) {
    pad_to_16(mac, sealed_bytes);
    const auto aad_length = little_endian(aad_bytes);
    const auto sealed_length = little_endian(sealed_bytes);
    crypto_onetimeauth_poly1305_update(&mac, aad_length.data(), aad_length.size());
    crypto_onetimeauth_poly1305_update(&mac, sealed_length.data(), sealed_length.size());
    std::array<std::uint8_t, xchacha_tag_size> out{};
    crypto_onetimeauth_poly1305_final(&mac, out.data());
    return out;
  }
};

}  // namespace ietf_stream

using ietf_stream::IetfStream;

struct XChaChaPieceSealer::State {
  IetfStream stream;
  std::uint64_t sealed_bytes = 0;
  bool open = true;  // no short piece and no finish yet
};

XChaChaPieceSealer::XChaChaPieceSealer(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                       std::span<const std::uint8_t> aad)
    : state_(new State{IetfStream(key, nonce, aad)}) {}

XChaChaPieceSealer::~XChaChaPieceSealer() = default;
XChaChaPieceSealer::XChaChaPieceSealer(XChaChaPieceSealer&&) noexcept = default;

bool XChaChaPieceSealer::seal(std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  if (!state_ || !state_->open || out.size() != plaintext.size()) return false;
  if (state_->sealed_bytes + plaintext.size() >= xchacha_plaintext_limit) return false;
  state_->stream.apply(state_->sealed_bytes, plaintext, out.data());
  crypto_onetimeauth_poly1305_update(&state_->stream.mac, out.data(), out.size());
  state_->sealed_bytes += plaintext.size();
  if (plaintext.size() % piece_multiple != 0) state_->open = false;
  return true;
}

std::optional<std::array<std::uint8_t, xchacha_tag_size>> XChaChaPieceSealer::finish() {
  if (!state_) return std::nullopt;
  const auto tag = state_->stream.tag(state_->sealed_bytes);
  state_.reset();
  return tag;
}

namespace {

// A long ciphertext is opened on several threads: one runs the tag over it
// while the others decrypt a run of blocks each, and the reader, if any,
// reads the plaintext once decrypted beside the tag's end. The plaintext
// leaves only once the tag is found to match; a mismatch wipes it with its
// buffer.
constexpr std::size_t bytes_per_decrypting_thread = std::size_t{1} << 20;
constexpr std::size_t most_decrypting_threads = 4;

std::optional<base::SecretBytes> open_on_threads(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                                 std::span<const std::uint8_t> sealed,
                                                 std::span<const std::uint8_t, xchacha_tag_size> given,
                                                 std::span<const std::uint8_t> aad, std::size_t decrypting,
                                                 base::SecretBytes out, const PlaintextReader* read_beside_tag) {
  IetfStream stream(key, nonce, aad);
  const std::size_t blocks = (sealed.size() + block_bytes - 1) / block_bytes;
  const auto decrypt_run = [&](std::size_t run_index) {
    const base::WorkRange run = base::work_range(blocks, decrypting, run_index);
    const std::size_t from = run.from * block_bytes;
    const std::size_t to = std::min(run.to * block_bytes, sealed.size());
    stream.apply(from, sealed.subspan(from, to - from), out.data() + from);
  };
  const auto run_tag = [&] { crypto_onetimeauth_poly1305_update(&stream.mac, sealed.data(), sealed.size()); };
  if (read_beside_tag == nullptr) {
    base::split_work(decrypting + 1, decrypting + 1, [&](std::size_t share, base::WorkRange) {
      if (share == 0) return run_tag();
      decrypt_run(share - 1);
    });
  } else {
    base::split_work(2, 2, [&](std::size_t share, base::WorkRange) {
      if (share == 1) return run_tag();
      base::split_work(decrypting, decrypting, [&](std::size_t run, base::WorkRange) { decrypt_run(run); });
      (*read_beside_tag)(std::span<const std::uint8_t>(out.data(), out.size()));
    });
  }
  const auto tag = stream.tag(sealed.size());
  if (sodium_memcmp(tag.data(), given.data(), tag.size()) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<base::SecretBytes> xchacha_open(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                              std::span<const std::uint8_t> ciphertext,
                                              std::span<const std::uint8_t> aad, base::SecretBytes room,
                                              const PlaintextReader* read_beside_tag) {
  if (ciphertext.size() < xchacha_tag_size || !detail::sodium_ready()) return std::nullopt;
  const std::size_t sealed_bytes = ciphertext.size() - xchacha_tag_size;
  // Past the limit the block counter would wrap (libsodium refuses such a ciphertext too).
  if (sealed_bytes >= xchacha_plaintext_limit) return std::nullopt;
  base::SecretBytes out = room.size() == sealed_bytes ? std::move(room) : base::SecretBytes(sealed_bytes);
  if (const std::size_t decrypting =
          base::threads_for(sealed_bytes, bytes_per_decrypting_thread, most_decrypting_threads);
      decrypting > 1)
    return open_on_threads(key, nonce, ciphertext.first(sealed_bytes), ciphertext.last<xchacha_tag_size>(), aad,
                           decrypting, std::move(out), read_beside_tag);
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
                                                        std::span<const std::uint8_t> aad, base::SecretBytes room,
                                                        const PlaintextReader* read_beside_tag) {
  auto plaintext = xchacha_open(key, sealed.nonce, sealed.ciphertext, aad, std::move(room), read_beside_tag);
  if (!plaintext) return std::unexpected(CryptoError(CryptoError::Kind::Decrypt));
  return std::move(*plaintext);
}

}  // namespace crypto_core
