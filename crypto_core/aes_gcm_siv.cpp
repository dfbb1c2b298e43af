#include "crypto_core/aes_gcm_siv.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace crypto_core::aes_gcm_siv {

namespace {

constexpr std::size_t block_size = 16;
using Block = std::array<std::uint8_t, block_size>;

// Wipes a buffer when the scope ends, on every return path.
class WipeOnExit {
 public:
  WipeOnExit(void* data, std::size_t size) noexcept : data_(data), size_(size) {}
  ~WipeOnExit() { base::secure_wipe(data_, size_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  void* data_;
  std::size_t size_;
};

std::uint64_t load_le64(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void store_le64(std::uint8_t* p, std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t load_le32(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void store_le32(std::uint8_t* p, std::uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---------------------------------------------------------------------------
// POLYVAL, in constant time.

__extension__ typedef unsigned __int128 Wide;

// Bits k, k+5, k+10, ... of a word: one of five interleaved bit classes.
constexpr std::uint64_t bit_class(unsigned k) {
  std::uint64_t mask = 0;
  for (unsigned i = k; i < 64; i += 5) mask |= std::uint64_t{1} << i;
  return mask;
}

constexpr Wide wide_bit_class(unsigned k) {
  Wide mask = 0;
  for (unsigned i = k; i < 128; i += 5) mask |= Wide{1} << i;
  return mask;
}

constexpr std::array<std::uint64_t, 5> bit_classes = {bit_class(0), bit_class(1), bit_class(2), bit_class(3),
                                                      bit_class(4)};
constexpr std::array<Wide, 5> wide_bit_classes = {wide_bit_class(0), wide_bit_class(1), wide_bit_class(2),
                                                  wide_bit_class(3), wide_bit_class(4)};

// 64 x 64 -> 128-bit carry-less product with no branch and no table lookup.
// Each operand is split into five interleaved bit classes; the ordinary
// integer product of two classes sums at most 13 one-bits at any position,
// and that sum fits in the four free bits before the next position of the
// same class, so the lowest bit of each sum is exactly the carry-less bit.
Wide clmul64(std::uint64_t a, std::uint64_t b) noexcept {
  std::array<std::uint64_t, 5> as{};
  std::array<std::uint64_t, 5> bs{};
  for (unsigned k = 0; k < 5; ++k) {
    as[k] = a & bit_classes[k];
    bs[k] = b & bit_classes[k];
  }
  std::array<Wide, 5> sums{};
  for (unsigned i = 0; i < 5; ++i) {
    for (unsigned j = 0; j < 5; ++j) sums[(i + j) % 5] ^= Wide{as[i]} * bs[j];
  }
  Wide product = 0;
  for (unsigned k = 0; k < 5; ++k) product |= sums[k] & wide_bit_classes[k];
  return product;
}

// An element of POLYVAL's field, bit i of the 128-bit value being the
// coefficient of x^i (the byte string read little-endian).
struct FieldElement {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
};

// Adds the multiple of the field polynomial x^128 + x^127 + x^126 + x^121 + 1
// that clears the lowest word, shifting the 256-bit value down by 64 bits.
void clear_lowest_word(std::uint64_t& w0, std::uint64_t& w1, std::uint64_t& w2) noexcept {
  // w0 * (x^57 + x^62 + x^63), placed one word up; w0 * x^128 two words up.
  w1 ^= (w0 << 57) ^ (w0 << 62) ^ (w0 << 63);
  w2 ^= (w0 >> 7) ^ (w0 >> 2) ^ (w0 >> 1) ^ w0;
  w0 = 0;
}

// a * b * x^-128: POLYVAL's field product.
FieldElement dot(FieldElement a, FieldElement b) noexcept {
  const Wide lo = clmul64(a.lo, b.lo);
  const Wide hi = clmul64(a.hi, b.hi);
  const Wide mid = clmul64(a.lo ^ a.hi, b.lo ^ b.hi) ^ lo ^ hi;
  std::uint64_t w0 = static_cast<std::uint64_t>(lo);
  std::uint64_t w1 = static_cast<std::uint64_t>(lo >> 64) ^ static_cast<std::uint64_t>(mid);
  std::uint64_t w2 = static_cast<std::uint64_t>(hi) ^ static_cast<std::uint64_t>(mid >> 64);
  std::uint64_t w3 = static_cast<std::uint64_t>(hi >> 64);
  clear_lowest_word(w0, w1, w2);
  clear_lowest_word(w1, w2, w3);
  return {w2, w3};
}

class Polyval {
 public:
  explicit Polyval(std::span<const std::uint8_t, block_size> key) noexcept
      : h_{load_le64(key.data()), load_le64(key.data() + 8)} {}
  ~Polyval() {
    base::secure_wipe(&h_, sizeof h_);
    base::secure_wipe(&s_, sizeof s_);
  }
  Polyval(const Polyval&) = delete;
  Polyval& operator=(const Polyval&) = delete;

  void update_block(const std::uint8_t* block) noexcept {
    s_.lo ^= load_le64(block);
    s_.hi ^= load_le64(block + 8);
    s_ = dot(s_, h_);
  }

  // Whole blocks, the last one padded with zeros.
  void update_padded(std::span<const std::uint8_t> data) noexcept {
    const std::size_t whole = data.size() - data.size() % block_size;
    for (std::size_t i = 0; i < whole; i += block_size) update_block(data.data() + i);
    if (whole == data.size()) return;
    Block last{};
    WipeOnExit wipe_last(last.data(), last.size());
    std::memcpy(last.data(), data.data() + whole, data.size() - whole);
    update_block(last.data());
  }

  void digest(Block& out) const noexcept {
    store_le64(out.data(), s_.lo);
    store_le64(out.data() + 8, s_.hi);
  }

 private:
  FieldElement h_;
  FieldElement s_;
};

// ---------------------------------------------------------------------------
// The AES-256 block function, from OpenSSL.

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};

class Aes256 {
 public:
  // Freeing the context also clears OpenSSL's copy of the key schedule.
  // A context keyed before keeps its cipher: only the key schedule is made
  // again, without looking the cipher up a second time.
  bool set_key(std::span<const std::uint8_t, key_size> key) noexcept {
    const EVP_CIPHER* cipher = nullptr;
    if (!ctx_) {
      ctx_.reset(EVP_CIPHER_CTX_new());
      if (!ctx_) return false;
      cipher = EVP_aes_256_ecb();
    }
    if (EVP_EncryptInit_ex(ctx_.get(), cipher, nullptr, key.data(), nullptr) != 1) return false;
    return EVP_CIPHER_CTX_set_padding(ctx_.get(), 0) == 1;
  }

  // Encrypts whole blocks; in and out may be the same buffer.
  bool encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size) const noexcept {
    if (size % block_size != 0 || size > INT_MAX) return false;
    int written = 0;
    return EVP_EncryptUpdate(ctx_.get(), out, &written, in, static_cast<int>(size)) == 1 &&
           static_cast<std::size_t>(written) == size;
  }

 private:
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx_;
};

// ---------------------------------------------------------------------------
// The AEAD.

struct PerNonceKeys {
  std::array<std::uint8_t, block_size> authentication{};
  std::array<std::uint8_t, key_size> encryption{};
  PerNonceKeys() = default;
  PerNonceKeys(const PerNonceKeys&) = delete;
  PerNonceKeys& operator=(const PerNonceKeys&) = delete;
  ~PerNonceKeys() {
    base::secure_wipe(authentication.data(), authentication.size());
    base::secure_wipe(encryption.data(), encryption.size());
  }
};

// The message-authentication and encryption keys for one nonce: the first
// half of each of AES(key, le32(i) || nonce) for i = 0..5.
bool derive_per_nonce_keys(const Aes256& aes, std::span<const std::uint8_t, nonce_size> nonce,
                           PerNonceKeys& keys) noexcept {
  constexpr std::size_t count = 6;
  std::array<std::uint8_t, count * block_size> blocks{};
  WipeOnExit wipe_blocks(blocks.data(), blocks.size());
  for (std::size_t i = 0; i < count; ++i) {
    store_le32(blocks.data() + i * block_size, static_cast<std::uint32_t>(i));
    std::memcpy(blocks.data() + i * block_size + 4, nonce.data(), nonce_size);
  }
  if (!aes.encrypt(blocks.data(), blocks.data(), blocks.size())) return false;
  for (std::size_t i = 0; i < 2; ++i) {
    std::memcpy(keys.authentication.data() + 8 * i, blocks.data() + i * block_size, 8);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    std::memcpy(keys.encryption.data() + 8 * i, blocks.data() + (i + 2) * block_size, 8);
  }
  return true;
}

// AES(encryption key, POLYVAL(aad, plaintext, bit lengths) ^ nonce, top bit cleared).
bool compute_tag(const Aes256& aes, const PerNonceKeys& keys, std::span<const std::uint8_t, nonce_size> nonce,
                 std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext, Block& tag) noexcept {
  Polyval polyval(keys.authentication);
  polyval.update_padded(aad);
  polyval.update_padded(plaintext);
  Block lengths{};
  store_le64(lengths.data(), static_cast<std::uint64_t>(aad.size()) * 8);
  store_le64(lengths.data() + 8, static_cast<std::uint64_t>(plaintext.size()) * 8);
  polyval.update_block(lengths.data());
  polyval.digest(tag);
  for (std::size_t i = 0; i < nonce_size; ++i) tag[i] ^= nonce[i];
  tag[15] &= 0x7f;
  return aes.encrypt(tag.data(), tag.data(), tag.size());
}

// Counter mode from the tag with its top bit set. The counter is the first
// four bytes, little-endian, and wraps modulo 2^32 (unlike EVP's CTR mode).
bool ctr_xor(const Aes256& aes, const Block& tag, std::span<const std::uint8_t> in, std::uint8_t* out) noexcept {
  Block first = tag;
  first[15] |= 0x80;
  std::uint32_t counter = load_le32(first.data());
  constexpr std::size_t batch_blocks = 64;
  std::array<std::uint8_t, batch_blocks * block_size> stream{};
  WipeOnExit wipe_stream(stream.data(), stream.size());
  for (std::size_t offset = 0; offset < in.size(); offset += stream.size()) {
    const std::size_t length = std::min(stream.size(), in.size() - offset);
    const std::size_t blocks = (length + block_size - 1) / block_size;
    for (std::size_t b = 0; b < blocks; ++b) {
      std::memcpy(stream.data() + b * block_size, first.data(), block_size);
      store_le32(stream.data() + b * block_size, counter++);
    }
    if (!aes.encrypt(stream.data(), stream.data(), blocks * block_size)) return false;
    for (std::size_t i = 0; i < length; ++i) out[offset + i] = in[offset + i] ^ stream[i];
  }
  return true;
}

}  // namespace

std::expected<void, AeadError> check_seal_sizes(std::uint64_t plaintext_size, std::uint64_t aad_size) noexcept {
  if (plaintext_size > max_plaintext || aad_size > max_aad) return std::unexpected(AeadError::input_too_long);
  return {};
}

std::expected<void, AeadError> check_open_sizes(std::uint64_t ciphertext_and_tag_size,
                                                std::uint64_t aad_size) noexcept {
  if (ciphertext_and_tag_size < tag_size) return std::unexpected(AeadError::authentication_failed);
  return check_seal_sizes(ciphertext_and_tag_size - tag_size, aad_size);
}

std::expected<std::vector<std::uint8_t>, AeadError> seal(std::span<const std::uint8_t, key_size> key,
                                                         std::span<const std::uint8_t, nonce_size> nonce,
                                                         std::span<const std::uint8_t> plaintext,
                                                         std::span<const std::uint8_t> aad) {
  if (auto sizes = check_seal_sizes(plaintext.size(), aad.size()); !sizes) return std::unexpected(sizes.error());
  Aes256 aes;
  PerNonceKeys keys;
  Block tag{};
  if (!aes.set_key(key) || !derive_per_nonce_keys(aes, nonce, keys) || !aes.set_key(keys.encryption) ||
      !compute_tag(aes, keys, nonce, aad, plaintext, tag)) {
    return std::unexpected(AeadError::cipher_failure);
  }
  std::vector<std::uint8_t> sealed(plaintext.size() + tag_size);
  if (!ctr_xor(aes, tag, plaintext, sealed.data())) return std::unexpected(AeadError::cipher_failure);
  std::copy(tag.begin(), tag.end(), sealed.end() - tag_size);
  return sealed;
}

std::expected<base::SecretBytes, AeadError> open(std::span<const std::uint8_t, key_size> key,
                                                 std::span<const std::uint8_t, nonce_size> nonce,
                                                 std::span<const std::uint8_t> ciphertext_and_tag,
                                                 std::span<const std::uint8_t> aad) {
  if (auto sizes = check_open_sizes(ciphertext_and_tag.size(), aad.size()); !sizes) {
    return std::unexpected(sizes.error());
  }
  const auto ciphertext = ciphertext_and_tag.first(ciphertext_and_tag.size() - tag_size);
  Block received_tag{};
  std::copy(ciphertext_and_tag.end() - tag_size, ciphertext_and_tag.end(), received_tag.begin());

  Aes256 aes;
  PerNonceKeys keys;
  if (!aes.set_key(key) || !derive_per_nonce_keys(aes, nonce, keys) || !aes.set_key(keys.encryption)) {
    return std::unexpected(AeadError::cipher_failure);
  }
  // The plaintext stays in wiping storage and is only handed out once the tag matches.
  base::SecretBytes plaintext(ciphertext.size());
  Block expected_tag{};
  WipeOnExit wipe_expected_tag(expected_tag.data(), expected_tag.size());
  if (!ctr_xor(aes, received_tag, ciphertext, plaintext.data()) ||
      !compute_tag(aes, keys, nonce, aad, plaintext, expected_tag)) {
    return std::unexpected(AeadError::cipher_failure);
  }
  if (!base::constant_time_equal(expected_tag, received_tag)) return std::unexpected(AeadError::authentication_failed);
  return plaintext;
}

}  // namespace crypto_core::aes_gcm_siv
