// Opening a KDBX database: the outer header, the master key, the payload's
// integrity (KDBX 3's start bytes and hashed blocks, KDBX 4's header digest
// and HMAC blocks), decryption, gzip, KDBX 4's inner header, then the XML.
#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <utility>

#include "base/free_memory.hpp"
#include "vault_core/import/kdbx/database.hpp"
#include "vault_core/import/kdbx/format.hpp"

namespace vault_core::import::kdbx {

// Text fields and attachments share one list, so the kind is compared too: an attachment named
// "Password" is not taken for the password. Of several fields with the same key the first wins,
// and the pointer holds only while the list is unchanged.
const EntryField* Entry::field(std::string_view key) const noexcept {
  for (const EntryField& f : fields)
    if (f.kind != FieldKind::attached_data && f.key.view() == key) return &f;
  return nullptr;
}

const EntryField* Entry::attachment(std::string_view name) const noexcept {
  for (const EntryField& f : fields)
    if (f.kind == FieldKind::attached_data && f.key.view() == name) return &f;
  return nullptr;
}

// An absent field gives nullopt, an empty one an empty view. The view borrows from the entry.
std::optional<std::string_view> Entry::text(std::string_view key) const noexcept {
  const EntryField* f = field(key);
  if (f == nullptr) return std::nullopt;
  return f->text.view();
}

namespace kdbx_reader_impl {

using format::Bytes;

// Holds HMAC key material: it is wiped when it goes out of scope, and copying is deleted so that
// no second copy is left behind.
struct Sha512 {
  std::array<std::uint8_t, 64> bytes{};
  Sha512() = default;
  Sha512(const Sha512&) = delete;
  Sha512& operator=(const Sha512&) = delete;
  ~Sha512() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Lowest byte first whatever the machine's own order: 0x0102 becomes 02 01 followed by six zero
// bytes.
void le64(std::uint64_t v, std::array<std::uint8_t, 8>& out) {
  for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The HMAC key of one block (the header's index is all ones).
void block_key(const Sha512& base, std::uint64_t index, Sha512& out) {
  // The key is SHA-512 of the index as eight little-endian bytes followed by the base key, so each
  // block gets its own key. The hash state has seen the base key and is wiped at the end.
  std::array<std::uint8_t, 8> idx{};
  le64(index, idx);
  crypto_hash_sha512_state s;
  crypto_hash_sha512_init(&s);
  crypto_hash_sha512_update(&s, idx.data(), idx.size());
  crypto_hash_sha512_update(&s, base.bytes.data(), base.bytes.size());
  crypto_hash_sha512_final(&s, out.bytes.data());
  sodium_memzero(&s, sizeof s);
}

// The parts are authenticated as one message, in the order given, without being joined in memory
// first. The length is compared before the bytes because sodium_memcmp reads 32 bytes from both
// sides; it takes the same time wherever they differ.
bool hmac_matches(const Sha512& key, std::initializer_list<Bytes> parts, Bytes expected) {
  crypto_auth_hmacsha256_state s;
  crypto_auth_hmacsha256_init(&s, key.bytes.data(), key.bytes.size());
  for (Bytes p : parts) crypto_auth_hmacsha256_update(&s, p.data(), p.size());
  std::array<std::uint8_t, 32> mac{};
  crypto_auth_hmacsha256_final(&s, mac.data());
  sodium_memzero(&s, sizeof s);
  return expected.size() == mac.size() && sodium_memcmp(mac.data(), expected.data(), mac.size()) == 0;
}

bool digest_matches(const base::SecretKey32& digest, Bytes expected) {
  return expected.size() == 32 && sodium_memcmp(digest.data(), expected.data(), 32) == 0;
}

// The payload's bytes, inflated when it is compressed, handed to `take` a
// chunk at a time.
std::expected<void, std::string> unpack(const format::OuterHeader& h, Bytes payload, std::uint64_t& budget,
                                        const format::ChunkSink& take) {
  // An uncompressed payload is charged to the budget in full and handed over as a single chunk, so
  // `take` has to cope with chunks of any size.
  if (!h.gzip) {
    if (payload.size() > budget) return std::unexpected(fmt::format("payload is larger than {} bytes", budget));
    budget -= payload.size();
    return take(payload);
  }
  return format::gunzip_chunks(payload, budget, take);
}

// KDBX 3: the hashed block stream after the start bytes.
std::expected<base::SecretBytes, std::string> join_hashed_blocks(Bytes stream) {
  format::ByteCursor c(stream);
  base::SecretBytes joined;
  joined.reserve(stream.size());
  // Each block is laid out as a 4-byte index, a 32-byte SHA-256, a 4-byte size and the data. The
  // index has to count up from 0, which exposes a lost or swapped block.
  for (std::uint32_t expected_index = 0;; ++expected_index) {
    const auto index = c.u32();
    const auto hash = c.take(32);
    const auto size = c.u32();
    if (!index || !hash || !size) return std::unexpected(fmt::format("block {} is cut short", expected_index));
    if (*index != expected_index) return std::unexpected(fmt::format("block {} is out of order", expected_index));
    const auto data = c.take(*size);
    if (!data) return std::unexpected(fmt::format("block {} runs past the end of the payload", expected_index));
    // A block of size 0 with an all-zero hash ends the stream, and whatever follows it is not
    // read. Without this block the loop ends in the "cut short" error, so a truncated payload is
    // not taken for a whole one.
    if (*size == 0) {
      if (std::any_of(hash->begin(), hash->end(), [](std::uint8_t b) { return b != 0; }))
        return std::unexpected("the final block's hash is not zero");
      return joined;
    }
    if (!digest_matches(format::sha256({*data}), *hash))
      return std::unexpected(fmt::format("block {} is damaged (its hash differs)", expected_index));
    joined.insert(joined.end(), data->begin(), data->end());
  }
}

// The joined blocks of the payload: only the compressed document stays held.
std::expected<base::SecretBytes, OpenFailure> kdbx3_blocks(Bytes file, const format::OuterHeader& h,
                                                           const base::SecretKey32& master) {
  // The decrypted text begins with the start bytes; they are cut off below because block 0 comes
  // right after them.
  auto plain = format::decrypt_payload(h.cipher, master, h.encryption_iv, file.subspan(h.size), h.stream_start_bytes);
  if (!plain) return std::unexpected(plain.error());
  return join_hashed_blocks(Bytes(*plain).subspan(h.stream_start_bytes.size()));
}

std::expected<Group, OpenFailure> open_kdbx3(Bytes file, const format::OuterHeader& h, const base::SecretKey32& master,
                                             const ReadLimits& limits) {
  auto joined = kdbx3_blocks(file, h, master);
  if (!joined) return std::unexpected(joined.error());
  auto stream = format::InnerStream::make(h.inner_stream_id, h.protected_stream_key);
  if (!stream) return std::unexpected(stream.error());
  format::DocumentInput input;
  // In KDBX 3 the attachments' bytes are in the XML's Meta element; KDBX 4 passes them in from its
  // inner header instead.
  input.binaries_in_meta = true;
  input.header_sha256 = format::sha256({file.first(h.size)});
  // One budget covers the whole open: unpacking draws on it, and the document reader is given the
  // same variable.
  std::uint64_t budget = limits.max_inflated_bytes;
  format::DocumentReader document(*stream, std::move(input), limits, budget);
  auto read = unpack(h, *joined, budget, [&document](Bytes chunk) { return document.feed(chunk); });
  std::expected<Group, std::string> root = read ? document.finish() : std::unexpected(std::move(read.error()));
  // This is asked before the general error so that a header differing from the hash recorded in
  // the document gets its own fault code and callers can tell it from other damage.
  if (!root && document.header_hash_differs())
    return std::unexpected(OpenFailure(std::move(root.error()), OpenFault::recorded_header_hash_differs));
  if (!root) return std::unexpected(std::move(root.error()));
  return std::move(*root);
}

// What KDBX 4 puts in front of the XML. The attachments keep the order in which they appear, since
// the document refers to them by position; `size` is the offset at which the XML starts.
struct InnerHeader {
  std::uint32_t stream_id = 0;
  base::SecretBytes stream_key;
  std::vector<std::shared_ptr<const base::SecretBytes>> binaries;
  std::size_t size = 0;
};

// The size of the inner header at the start of `payload`, once it is there whole.
std::optional<std::size_t> whole_inner_header_size(Bytes payload) {
  // Walks only the field lengths and judges no content. Each field takes 1 byte of type, 4 of size
  // and its data: a 4-byte stream id (9 bytes) and an empty end field (5) make 14. Nullopt means
  // that more bytes are needed.
  format::ByteCursor c(payload);
  for (;;) {
    const auto type = c.u8();
    const auto size = c.u32();
    if (!type || !size || !c.take(*size)) return std::nullopt;
    if (*type == 0) return c.offset();
  }
}

// Fields may come in any order up to the end field, type 0. A repeated stream id or key replaces
// the earlier one, while attachments add up. Both id and key must have been seen by the end, or
// protected values could not be read.
std::expected<InnerHeader, std::string> read_inner_header(Bytes payload) {
  format::ByteCursor c(payload);
  InnerHeader inner;
  bool has_stream = false;
  for (;;) {
    const auto type = c.u8();
    const auto size = c.u32();
    if (!type || !size) return std::unexpected("the inner header is cut short");
    const auto data = c.take(*size);
    if (!data) return std::unexpected(fmt::format("inner header field {} runs past the payload", *type));
    switch (*type) {
      case 0: {
        if (!has_stream || inner.stream_key.empty()) return std::unexpected("the inner header lacks the inner stream");
        inner.size = c.offset();
        return inner;
      }
      case 1:
        if (data->size() != 4) return std::unexpected("the inner stream id is malformed");
        inner.stream_id = format::load_u32(*data);
        has_stream = true;
        break;
      case 2: inner.stream_key.assign(data->begin(), data->end()); break;
      case 3:
        if (data->empty()) return std::unexpected("an inner header attachment has no flags");
        // The first byte holds the flags and is not part of the attachment, so a field of one byte
        // is an empty attachment.
        inner.binaries.push_back(std::make_shared<const base::SecretBytes>(data->begin() + 1, data->end()));
        break;
      default: break;  // fields of later versions are skipped
    }
  }
}

// KDBX 4's inflated payload as it comes: the inner header, held until it
// is whole, then the document.
class Kdbx4Payload {
 public:
  // Keeps references to both arguments, so the caller's limits and budget must outlive this
  // object.
  Kdbx4Payload(const ReadLimits& limits, std::uint64_t& budget) : limits_(limits), budget_(budget) {}

  // Works in two phases, told apart by whether `document_` exists. Until then the chunks pile up
  // in `head_`, and a chunk that leaves the header unfinished is no error, just a reason to wait
  // for the next.
  std::expected<void, std::string> take(Bytes chunk) {
    if (document_) return document_->feed(chunk);
    head_.insert(head_.end(), chunk.begin(), chunk.end());
    const auto size = whole_inner_header_size(head_);
    if (!size) return {};
    auto inner = read_inner_header(head_);
    if (!inner) return std::unexpected(inner.error());
    auto stream = format::InnerStream::make(inner->stream_id, inner->stream_key);
    if (!stream) return std::unexpected(stream.error());
    // Moved into the member before the document reader is built on it. As `stream_` is declared
    // before `document_`, it is also destroyed after it.
    stream_ = std::move(*stream);
    format::DocumentInput input;
    input.binaries = std::move(inner->binaries);
    document_.emplace(*stream_, std::move(input), limits_, budget_);
    // The last chunk of the header usually holds the start of the XML too. With a 14-byte header
    // and 4096 bytes gathered, the remaining 4082 go to the document now. Moving `head_` into a
    // local frees the header's bytes when the call returns.
    const base::SecretBytes head = std::move(head_);
    return document_->feed(Bytes(head).subspan(*size));
  }

  // Without a document the payload ended before its inner header did; reading the held bytes once
  // more only serves to name the precise fault.
  std::expected<Group, std::string> finish() {
    if (document_) return document_->finish();
    auto inner = read_inner_header(head_);
    return std::unexpected(inner ? std::string("the inner header is cut short") : inner.error());
  }

 private:
  const ReadLimits& limits_;
  std::uint64_t& budget_;
  base::SecretBytes head_;
  std::optional<format::InnerStream> stream_;
  std::optional<format::DocumentReader> document_;
};

// The HMAC blocks after the header, checked and joined, then decrypted.
std::expected<base::SecretBytes, OpenFailure> kdbx4_blocks(format::ByteCursor& c, const format::OuterHeader& h,
                                                           const Sha512& hmac_base,
                                                           const base::SecretKey32& transformed) {
  Sha512 key;
  std::vector<std::uint8_t> ciphertext;
  ciphertext.reserve(c.remaining());
  // Each block is a 32-byte HMAC, a 4-byte size and the data. The index is not stored but counted
  // here and included in the HMAC, so moved, repeated or dropped blocks fail the check.
  for (std::uint64_t index = 0;; ++index) {
    const auto mac = c.take(32);
    const auto size = c.u32();
    if (!mac || !size) return std::unexpected(fmt::format("block {} is cut short", index));
    const auto data = c.take(*size);
    if (!data) return std::unexpected(fmt::format("block {} runs past the end of the file", index));
    std::array<std::uint8_t, 8> idx{};
    le64(index, idx);
    std::array<std::uint8_t, 4> size_le{};
    for (std::size_t i = 0; i < 4; ++i) size_le[i] = static_cast<std::uint8_t>(*size >> (8 * i));
    block_key(hmac_base, index, key);
    if (!hmac_matches(key, {idx, size_le, *data}, *mac))
      return std::unexpected(fmt::format("block {} is damaged (its authentication code differs)", index));
    // Tested only after the HMAC, so the end marker is authenticated too. A file cut off between
    // two blocks lacks the marker and fails as "cut short".
    if (*size == 0) break;
    ciphertext.insert(ciphertext.end(), data->begin(), data->end());
  }
  // Decryption starts only when all blocks have been checked. This key leaves out the trailing 1
  // byte that goes into the HMAC base key, so the two differ.
  const base::SecretKey32 cipher_key = format::sha256({h.master_seed, transformed.bytes()});
  return format::decrypt_payload(h.cipher, cipher_key, h.encryption_iv, ciphertext, {});
}

std::expected<Group, OpenFailure> open_kdbx4(Bytes file, const format::OuterHeader& h,
                                             const base::SecretKey32& transformed, const ReadLimits& limits) {
  // After the header come its 32-byte digest, its 32-byte HMAC and then the blocks. The digest is
  // taken here only to step over it, and the same cursor goes on to read the blocks.
  format::ByteCursor c(file.subspan(h.size));
  const auto stored_digest = c.take(32);
  const auto stored_hmac = c.take(32);
  if (!stored_digest || !stored_hmac) return std::unexpected("the file ends inside the header's digest");
  const Bytes header = file.first(h.size);
  // Checked by the caller before the key is derived; here only the key's HMAC.
  Sha512 hmac_base;
  {
    constexpr std::uint8_t one = 1;
    crypto_hash_sha512_state s;
    crypto_hash_sha512_init(&s);
    // The base of all HMAC keys: SHA-512 of the master seed, the transformed key and a single byte
    // 1, in this order.
    crypto_hash_sha512_update(&s, h.master_seed.data(), h.master_seed.size());
    crypto_hash_sha512_update(&s, transformed.data(), 32);
    crypto_hash_sha512_update(&s, &one, 1);
    crypto_hash_sha512_final(&s, hmac_base.bytes.data());
    sodium_memzero(&s, sizeof s);
  }
  {
    Sha512 key;
    block_key(hmac_base, ~std::uint64_t{0}, key);
    // The header's digest has already matched, so a mismatch here points to the password or key
    // file and not to damage. That is why it has its own fault and comes before any block is read.
    if (!hmac_matches(key, {header}, *stored_hmac))
      return std::unexpected(OpenFailure("the key is incorrect (header HMAC mismatch)", OpenFault::wrong_key));
  }

  auto plain = kdbx4_blocks(c, h, hmac_base, transformed);
  if (!plain) return std::unexpected(plain.error());
  // Must be declared before the payload, which keeps a reference to it. Unpacking and the document
  // reader draw on the same amount.
  std::uint64_t budget = limits.max_inflated_bytes;
  Kdbx4Payload payload(limits, budget);
  auto read = unpack(h, *plain, budget, [&payload](Bytes chunk) { return payload.take(chunk); });
  if (!read) return std::unexpected(read.error());
  return payload.finish();
}

}  // namespace kdbx_reader_impl

// Cheap checks come first: the header is parsed, and for KDBX 4 its digest compared, before the
// key derivation, which is slow by design. Only then do the two versions part ways. No partly
// filled database is returned: any failure yields just the error.
std::expected<Database, OpenFailure> open_database(std::span<const std::uint8_t> file, const DatabaseKey& key,
                                                   const ReadLimits& limits) {
  auto header = format::read_outer_header(file);
  if (!header) return std::unexpected(header.error());
  if (header->major_version == 4) {
    // The header's own digest first: a damaged header is damage, whatever the key.
    const auto digest = format::ByteCursor(file.subspan(header->size)).take(32);
    if (!digest) return std::unexpected("the file ends inside the header's digest");
    if (!kdbx_reader_impl::digest_matches(format::sha256({file.first(header->size)}), *digest))
      return std::unexpected(OpenFailure("the header does not match its digest", OpenFault::header_digest_differs));
  }
  auto transformed = format::transform_key(header->kdf, key.composite());
  if (!transformed) return std::unexpected(transformed.error());
  Database db;
  db.major_version = header->major_version;
  db.minor_version = header->minor_version;
  // A placeholder, since the type needs a value; one of the two branches below replaces it.
  std::expected<Group, OpenFailure> root = std::unexpected(OpenFailure(std::string()));
  if (header->major_version == 4) {
    root = kdbx_reader_impl::open_kdbx4(file, *header, *transformed, limits);
  } else {
    // KDBX 3 needs just this one key. KDBX 4 is given the transformed key itself, because it
    // derives both a cipher key and an HMAC key from it.
    const base::SecretKey32 master = format::sha256({header->master_seed, transformed->bytes()});
    root = kdbx_reader_impl::open_kdbx3(file, *header, master, limits);
  }
  // What the open freed (the compressed payload, the parser's buffers) goes
  // back to the system before the caller turns the entries into items.
  (void)base::release_free_memory();
  // Looked at only now so that the memory is handed back after a failed open too.
  if (!root) return std::unexpected(root.error());
  db.root = std::move(*root);
  return db;
}

}  // namespace vault_core::import::kdbx
