// The reader's cryptography: AES-KDF and Argon2 for the master key, the
// payload ciphers (AES-256-CBC and ChaCha20 through OpenSSL, Twofish-CBC
// through libgcrypt), gzip by zlib, and the inner Salsa20 or ChaCha20 stream
// by libsodium.
#include <argon2.h>
#include <fmt/format.h>
#include <gcrypt.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "crypto_core/kdf.hpp"
#include "vault_core/import/kdbx/format.hpp"

namespace vault_core::import::kdbx::format {

namespace kdbx_crypto_impl {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Encrypts the 32-byte composite key over and over under the file's seed and hashes the result. In
// ECB mode the two 16-byte halves never mix during the rounds; only the final SHA-256 joins them.
// With zero rounds the result is simply the hash of the composite.
std::expected<base::SecretKey32, std::string> aes_kdf(const AesKdfParams& p, const base::SecretKey32& composite) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, p.seed.data(), nullptr) != 1)
    return std::unexpected("key derivation failed");
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // A copy, since the rounds overwrite their input in place and the composite belongs to the
  // caller.
  base::SecretKey32 block(composite.bytes());
  int produced = 0;
  // Each round takes the output of the one before it, so three rounds give E(E(E(composite))). The
  // work cannot be split up or reordered, and the cost grows linearly with the count from the
  // file.
  for (std::uint64_t round = 0; round < p.rounds; ++round)
    if (EVP_EncryptUpdate(ctx.get(), block.data(), &produced, block.data(), 32) != 1 || produced != 32)
      return std::unexpected("key derivation failed");
  return sha256({block.bytes()});
}

std::expected<base::SecretKey32, std::string> argon2(const Argon2Params& p, const base::SecretKey32& composite) {
  base::SecretKey32 out;
  // Argon2 wipes the password buffer because of the clear flag set below, so it gets a copy and
  // the caller's composite stays intact.
  base::SecretKey32 password(composite.bytes());
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = 32;
  ctx.pwd = password.data();
  ctx.pwdlen = 32;
  ctx.salt = const_cast<std::uint8_t*>(p.salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(p.salt.size());
  // Argon2 accepts a null pointer only together with a length of zero, which is the pair an empty
  // secret gives here.
  ctx.secret = p.secret.empty() ? nullptr : const_cast<std::uint8_t*>(p.secret.data());
  ctx.secretlen = static_cast<std::uint32_t>(p.secret.size());
  ctx.ad = p.associated_data.empty() ? nullptr : const_cast<std::uint8_t*>(p.associated_data.data());
  ctx.adlen = static_cast<std::uint32_t>(p.associated_data.size());
  ctx.t_cost = p.iterations;
  ctx.m_cost = p.memory_kib;
  ctx.lanes = p.lanes;
  // Lanes are part of what Argon2 computes and must come from the file; the thread count only
  // affects speed, so it may be lower without changing the key.
  ctx.threads = crypto_core::argon2_threads(p.lanes);
  ctx.version = p.version;
  ctx.flags = ARGON2_FLAG_CLEAR_PASSWORD | ARGON2_FLAG_CLEAR_SECRET;
  // The secret and associated data point into the file, which must not be
  // wiped; copies are wiped instead.
  base::SecretBytes secret(p.secret.begin(), p.secret.end());
  // An empty secret keeps the null pointer set above. Of the two inputs only the secret needs a
  // copy, because the clear flags cover the password and the secret, while the associated data is
  // just read.
  if (!secret.empty()) ctx.secret = secret.data();
  const int rc = argon2_ctx(&ctx, p.argon2id ? Argon2_id : Argon2_d);
  if (rc != ARGON2_OK) return std::unexpected("key derivation failed");
  return out;
}

// Libgcrypt wants its version check before any other call and the "finished" control last. The
// once flag makes threads that arrive together wait until the whole sequence is done.
void init_gcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// Decrypts in place: a null input with length zero tells libgcrypt to use the output buffer as its
// input. The iv must hold at least 16 bytes and the data whole 16-byte blocks, which
// decrypt_payload checks beforehand. Padding is left in the data.
bool twofish_cbc_decrypt(const base::SecretKey32& key, Bytes iv, std::span<std::uint8_t> data) {
  init_gcrypt();
  gcry_cipher_hd_t handle = nullptr;
  if (gcry_cipher_open(&handle, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CBC, 0) != 0) return false;
  const bool ok = gcry_cipher_setkey(handle, key.data(), 32) == 0 && gcry_cipher_setiv(handle, iv.data(), 16) == 0 &&
                  gcry_cipher_decrypt(handle, data.data(), data.size(), nullptr, 0) == 0;
  // Reached whether or not the steps above succeeded, as they are joined in one expression instead
  // of returning early.
  gcry_cipher_close(handle);
  return ok;
}

// Decrypts in place and leaves any padding for decrypt_payload to check. The length fits an int
// because decrypt_payload refuses longer payloads first.
bool evp_decrypt(const EVP_CIPHER* cipher, const base::SecretKey32& key, Bytes iv, std::span<std::uint8_t> data) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data()) != 1) return false;
  // With padding on, OpenSSL would hold back the last block until a final call: 64 bytes in would
  // give 48 out, and the size comparison below would fail.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int produced = 0;
  if (!data.empty() &&
      (EVP_DecryptUpdate(ctx.get(), data.data(), &produced, data.data(), static_cast<int>(data.size())) != 1 ||
       static_cast<std::size_t>(produced) != data.size()))
    return false;
  return true;
}

// The word "incorrect" is part of open_database's promise about its texts, so rewording this
// message breaks callers that look for it.
OpenFailure wrong_key_start_bytes() {
  return OpenFailure("the key is incorrect (the payload's start bytes differ)", OpenFault::wrong_key);
}

}  // namespace kdbx_crypto_impl

// The parts are hashed back to back with nothing between them, so {"ab", "c"} and {"a", "bc"} give
// the same digest; callers depend on the order of the parts. The state is wiped because it can
// hold key material.
base::SecretKey32 sha256(std::initializer_list<Bytes> parts) noexcept {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (Bytes part : parts) crypto_hash_sha256_update(&state, part.data(), part.size());
  base::SecretKey32 out;
  crypto_hash_sha256_final(&state, out.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

// The last key stream block, combined with the file's bytes, would give back protected values, so
// it does not outlive the stream.
InnerStream::~InnerStream() { sodium_memzero(block_.data(), block_.size()); }

// Whatever is not AES-KDF is taken to be Argon2. A third alternative in KdfParams would make
// std::get throw here, so it needs its own branch.
std::expected<base::SecretKey32, std::string> transform_key(const KdfParams& kdf, const base::SecretKey32& composite) {
  if (const auto* aes = std::get_if<AesKdfParams>(&kdf)) return kdbx_crypto_impl::aes_kdf(*aes, composite);
  return kdbx_crypto_impl::argon2(std::get<Argon2Params>(kdf), composite);
}

// Works on a copy of the ciphertext. The block ciphers return the text without its padding, while
// ChaCha20 returns as many bytes as went in. Start bytes, when given, are compared but stay at the
// front of the result; an empty span skips that check.
std::expected<base::SecretBytes, OpenFailure> decrypt_payload(Cipher cipher, const base::SecretKey32& key, Bytes iv,
                                                              Bytes ciphertext, Bytes start_bytes) {
  // OpenSSL takes lengths as int, so this has to come before the cast in evp_decrypt.
  if (ciphertext.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return std::unexpected("payload is larger than 2 GiB");
  base::SecretBytes plain(ciphertext.begin(), ciphertext.end());
  if (cipher == Cipher::chacha20) {
    std::array<std::uint8_t, 16> counter_and_nonce{};
    // OpenSSL's ChaCha20 wants 16 bytes: a 4-byte block counter followed by the 12-byte nonce.
    // Copying to offset 4 leaves the counter at zero, the start of the stream.
    std::copy(iv.begin(), iv.end(), counter_and_nonce.begin() + 4);
    if (!kdbx_crypto_impl::evp_decrypt(EVP_chacha20(), key, counter_and_nonce, plain))
      return std::unexpected("payload decryption failed");
    if (!start_bytes.empty() &&
        (plain.size() < start_bytes.size() || !std::equal(start_bytes.begin(), start_bytes.end(), plain.begin())))
      return std::unexpected(kdbx_crypto_impl::wrong_key_start_bytes());
    return plain;
  }
  // An empty payload would pass the modulo test alone, yet reading the last byte as padding needs
  // at least one block. A length of 40 is refused, as 40 % 16 is 8.
  if (plain.empty() || plain.size() % 16 != 0)
    return std::unexpected("payload length is not a whole number of cipher blocks");
  const bool decrypted = cipher == Cipher::twofish_cbc
                             ? kdbx_crypto_impl::twofish_cbc_decrypt(key, iv, plain)
                             : kdbx_crypto_impl::evp_decrypt(EVP_aes_256_cbc(), key, iv, plain);
  if (!decrypted) return std::unexpected("payload decryption failed");
  // Compared before the padding, since a wrong key garbles both; the other order would mostly
  // report a wrong key as damage.
  if (!start_bytes.empty() &&
      (plain.size() < start_bytes.size() || !std::equal(start_bytes.begin(), start_bytes.end(), plain.begin())))
    return std::unexpected(kdbx_crypto_impl::wrong_key_start_bytes());
  // The last byte tells how many bytes were added, and each of them must hold that same number. A
  // 48-byte text ending in five bytes of 5 shrinks to 43; one ending in sixteen bytes of 16 loses
  // a whole block and shrinks to 32.
  const std::uint8_t pad = plain.back();
  const bool padding_ok = pad >= 1 && pad <= 16 && pad <= plain.size() &&
                          std::all_of(plain.end() - pad, plain.end(), [&](std::uint8_t b) { return b == pad; });
  if (!padding_ok) {
    // Without known start bytes (KDBX 4 checked the key by its HMAC before)
    // a bad padding is damage; KDBX 3 checked the start bytes above.
    return std::unexpected("payload padding is invalid");
  }
  plain.resize(plain.size() - pad);
  return plain;
}

namespace kdbx_crypto_impl {

// What a gzip stream says it inflates to: its trailer's size (modulo 4 GiB),
// trusted only as far as DEFLATE can reach (about 1,032 bytes a byte) and
// the budget. Zero when it says nothing usable.
std::size_t stated_size(Bytes compressed, std::uint64_t budget) {
  constexpr std::size_t header_and_trailer = 18;
  constexpr std::uint64_t deflate_ratio = 1032;
  if (compressed.size() < header_and_trailer) return 0;
  const std::uint64_t stated = load_u32(compressed.subspan(compressed.size() - 4));
  // For example, 1,000 compressed bytes can reach at most 1,032,000, so a stated 5,000,000 yields
  // zero. The result only guides a reservation, and a zero costs speed, not correctness.
  if (stated > budget || stated > compressed.size() * deflate_ratio) return 0;
  return static_cast<std::size_t>(stated);
}

}  // namespace kdbx_crypto_impl

namespace kdbx_crypto_impl {

// Releases what zlib holds inside the stream but not the z_stream itself, which lives on the stack
// of gunzip_chunks.
struct InflateEnd {
  void operator()(z_stream* zs) const noexcept { inflateEnd(zs); }
};

}  // namespace kdbx_crypto_impl

// Inflates through one 64 KiB buffer and hands each filled part to the sink, whose error ends the
// run. The budget is the caller's own counter and stays reduced afterwards, so several streams can
// draw on one total. The sink may already have received data when a later part fails.
std::expected<void, std::string> gunzip_chunks(Bytes compressed, std::uint64_t& budget, const ChunkSink& take) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib accept the gzip wrapper only.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::unexpected("payload is not valid gzip");
  const std::unique_ptr<z_stream, kdbx_crypto_impl::InflateEnd> ends(&zs);
  // The starting budget is kept for the message, since the counter itself shrinks as data comes
  // out.
  const std::uint64_t allowed = budget;
  base::SecretBytes chunk(64 * 1024);
  std::size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && fed < compressed.size()) {
      // zlib counts input in uInt, so input beyond that range goes in over several passes.
      const std::size_t next = std::min<std::size_t>(compressed.size() - fed, std::numeric_limits<uInt>::max());
      zs.next_in = const_cast<Bytef*>(compressed.data() + fed);
      zs.avail_in = static_cast<uInt>(next);
      fed += next;
    }
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return std::unexpected("payload is not valid gzip");
    const std::size_t made = chunk.size() - zs.avail_out;
    // Checked before the subtraction, which would wrap around, and before the sink sees the data.
    // From a budget of 100,000, a full chunk of 65,536 leaves 34,464, and a second full chunk is
    // refused.
    if (made > budget) return std::unexpected(fmt::format("payload inflates past {} bytes", allowed));
    // No output, no input left and no end marker means that the stream was cut off; without this
    // test the loop could make no further progress.
    if (rc == Z_OK && made == 0 && zs.avail_in == 0 && fed == compressed.size())
      return std::unexpected("payload is not valid gzip (it ends early)");
    budget -= made;
    if (made == 0) continue;
    if (auto taken = take(Bytes(chunk.data(), made)); !taken) return taken;
  }
  return {};
}

std::expected<base::SecretBytes, std::string> gunzip(Bytes compressed, std::uint64_t& budget) {
  // Room for the stated size at once: growing by doubling held the old and
  // the new copy together (a wiped buffer cannot be reallocated in place)
  // and kept up to twice the document. The room is filled as the data
  // comes, so a size that lies costs no more than data that does.
  base::SecretBytes out;
  out.reserve(kdbx_crypto_impl::stated_size(compressed, budget));
  auto inflated = gunzip_chunks(compressed, budget, [&out](Bytes chunk) -> std::expected<void, std::string> {
    out.insert(out.end(), chunk.begin(), chunk.end());
    return {};
  });
  if (!inflated) return std::unexpected(inflated.error());
  return out;
}

// Sets up key and nonce from the file's stream key. An id outside the enum matches no case and
// reaches the error at the end.
std::expected<InnerStream, std::string> InnerStream::make(std::uint32_t id, Bytes key) {
  InnerStream s;
  switch (static_cast<InnerStreamId>(id)) {
    case InnerStreamId::none: s.id_ = InnerStreamId::none; return s;
    case InnerStreamId::arcfour: return std::unexpected("the ArcFour inner stream is not supported");
    case InnerStreamId::salsa20: {
      s.id_ = InnerStreamId::salsa20;
      const base::SecretKey32 k = sha256({key});
      s.key_.assign(k.bytes().begin(), k.bytes().end());
      constexpr std::array<std::uint8_t, 8> nonce{0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
      s.nonce_.assign(nonce.begin(), nonce.end());
      return s;
    }
    case InnerStreamId::chacha20: {
      s.id_ = InnerStreamId::chacha20;
      // The 64-byte digest supplies both parts: bytes 0 to 31 are the key and 32 to 43 the nonce;
      // the last 20 go unused.
      base::SecretBytes digest(crypto_hash_sha512_BYTES);
      crypto_hash_sha512(digest.data(), key.data(), key.size());
      s.key_.assign(digest.begin(), digest.begin() + 32);
      s.nonce_.assign(digest.begin() + 32, digest.begin() + 44);
      return s;
    }
  }
  return std::unexpected(fmt::format("unknown inner stream {}", id));
}

// The position carries over between calls, so values must come in exactly the order they were
// written, each once. With 60 bytes of a 64-byte block used, a 10-byte value takes the last 4 and
// then 6 from the next block.
void InnerStream::apply(std::span<std::uint8_t> bytes) noexcept {
  if (id_ == InnerStreamId::none) return;
  for (std::uint8_t& b : bytes) {
    if (used_ == block_.size()) {
      // XORing the stream into zeros leaves the bare key stream in the block.
      block_.fill(0);
      if (id_ == InnerStreamId::salsa20)
        crypto_stream_salsa20_xor_ic(block_.data(), block_.data(), block_.size(), nonce_.data(), counter_, key_.data());
      else
        crypto_stream_chacha20_ietf_xor_ic(block_.data(), block_.data(), block_.size(), nonce_.data(),
                                           static_cast<std::uint32_t>(counter_), key_.data());
      ++counter_;
      used_ = 0;
    }
    b ^= block_[used_++];
  }
}

}  // namespace vault_core::import::kdbx::format
