// The stages of the KDBX reader: the outer header, the key derivations and
// ciphers, the inner random stream, gzip and the XML document. Internal to
// the reader; database.hpp is its interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/secret.hpp"
#include "vault_core/import/kdbx/database.hpp"

namespace vault_core::import::kdbx::format {

using Bytes = std::span<const std::uint8_t>;

// Little-endian reads that never step past the end.
class ByteCursor {
 public:
  explicit ByteCursor(Bytes bytes) noexcept : bytes_(bytes) {}
  std::size_t offset() const noexcept { return offset_; }
  std::size_t remaining() const noexcept { return bytes_.size() - offset_; }
  std::optional<std::uint8_t> u8() noexcept;
  std::optional<std::uint16_t> u16() noexcept;
  std::optional<std::uint32_t> u32() noexcept;
  std::optional<std::uint64_t> u64() noexcept;
  std::optional<Bytes> take(std::size_t count) noexcept;

 private:
  Bytes bytes_;
  std::size_t offset_ = 0;
};

std::uint32_t load_u32(Bytes bytes) noexcept;  // the first four bytes
std::uint64_t load_u64(Bytes bytes) noexcept;  // the first eight bytes

struct AesKdfParams {
  Bytes seed;
  std::uint64_t rounds = 0;
};

struct Argon2Params {
  bool argon2id = false;
  Bytes salt;
  std::uint32_t lanes = 0;
  std::uint32_t memory_kib = 0;
  std::uint32_t iterations = 0;
  std::uint32_t version = 0;
  Bytes secret;
  Bytes associated_data;
};

using KdfParams = std::variant<AesKdfParams, Argon2Params>;

// Held to before anything is derived: a hostile header cannot make us spend
// more than a strong but honest database does.
inline constexpr std::uint32_t max_argon2_memory_kib = 4'194'304;
inline constexpr std::uint32_t max_argon2_iterations = 64;
inline constexpr std::uint32_t max_argon2_lanes = 64;
inline constexpr std::uint64_t max_aes_kdf_rounds = 1ull << 30;

enum class Cipher : std::uint8_t { aes256_cbc, twofish_cbc, chacha20 };

enum class InnerStreamId : std::uint32_t { none = 0, arcfour = 1, salsa20 = 2, chacha20 = 3 };

struct OuterHeader {
  std::uint16_t major_version = 0;
  std::uint16_t minor_version = 0;
  Cipher cipher = Cipher::aes256_cbc;
  bool gzip = false;
  Bytes master_seed;
  Bytes encryption_iv;
  KdfParams kdf;
  // KDBX 3 only; KDBX 4 carries the inner stream in its inner header.
  Bytes protected_stream_key;
  Bytes stream_start_bytes;
  std::uint32_t inner_stream_id = 0;
  std::size_t size = 0;  // bytes from the file's start to the end of the header fields
};

std::expected<OuterHeader, OpenFailure> read_outer_header(Bytes file);

std::expected<base::SecretKey32, std::string> transform_key(const KdfParams& kdf, const base::SecretKey32& composite);

// Decrypts the payload. For the CBC ciphers the padding is checked only after
// `start_bytes` (KDBX 3's known plaintext, empty for KDBX 4) matched, so a
// damaged file with the right key is not taken for a wrong key.
// Start bytes that differ are a wrong key.
std::expected<base::SecretBytes, OpenFailure> decrypt_payload(Cipher cipher, const base::SecretKey32& key, Bytes iv,
                                                              Bytes ciphertext, Bytes start_bytes);

// Inflates a gzip member; more than `*budget` bytes of output fail, and what
// was produced is taken off the budget.
std::expected<base::SecretBytes, std::string> gunzip(Bytes compressed, std::uint64_t& budget);

// The same, handing the output to `take` a chunk at a time as it is made
// (never more than a few dozen kilobytes held), each chunk taken off the
// budget before it is handed on; the first failure of `take` ends it.
using ChunkSink = std::function<std::expected<void, std::string>(Bytes)>;
std::expected<void, std::string> gunzip_chunks(Bytes compressed, std::uint64_t& budget, const ChunkSink& take);

base::SecretKey32 sha256(std::initializer_list<Bytes> parts) noexcept;

// The key stream that hides protected values, consumed in document order.
class InnerStream {
 public:
  static std::expected<InnerStream, std::string> make(std::uint32_t id, Bytes key);
  InnerStream() = default;
  InnerStream(InnerStream&&) noexcept = default;
  InnerStream& operator=(InnerStream&&) noexcept = default;
  ~InnerStream();
  void apply(std::span<std::uint8_t> bytes) noexcept;

 private:
  InnerStreamId id_ = InnerStreamId::none;
  base::SecretBytes key_;
  base::SecretBytes nonce_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 64;
  std::uint64_t counter_ = 0;
};

struct DocumentInput {
  // Attachments of KDBX 4's inner header, by position; KDBX 3 keeps them in
  // the document's Meta/Binaries.
  std::vector<std::shared_ptr<const base::SecretBytes>> binaries;
  bool binaries_in_meta = false;
  // KDBX 3.1 records the SHA-256 of its outer header in Meta/HeaderHash;
  // set, a recorded hash that differs refuses the document.
  std::optional<base::SecretKey32> header_sha256;
};

// The refusal of a header whose recorded SHA-256 differs from its bytes, in
// the text language (it never names a wrong key: the key was right).

// Reads the XML document as it comes, a chunk at a time: reveals protected
// values in document order and builds the group tree, holding no more of
// the document than the open elements' texts. The stream and the limits
// must outlive the reader; the budget pays for attachments inflated from
// the document.
class DocumentReader {
 public:
  DocumentReader(InnerStream& stream, DocumentInput input, const ReadLimits& limits, std::uint64_t& inflate_budget);
  DocumentReader(DocumentReader&&) noexcept;
  DocumentReader& operator=(DocumentReader&&) noexcept;
  ~DocumentReader();

  // The next bytes of the document, split anywhere. After a refusal every
  // later call gives the same refusal.
  std::expected<void, std::string> feed(Bytes chunk);
  // The document's end: its group tree, or why it is refused.
  std::expected<Group, std::string> finish();
  // Whether the refusal is a header that differs from the hash the document
  // records for it.
  bool header_hash_differs() const noexcept;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// A whole document at once.
std::expected<Group, std::string> read_document(Bytes xml, InnerStream& stream, DocumentInput input,
                                                const ReadLimits& limits, std::uint64_t& inflate_budget);

}  // namespace vault_core::import::kdbx::format
