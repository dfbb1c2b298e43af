/*
 * Keeps a log of manifest changes, each one sealed and signed, tied to the signature of the
 * manifest it extends. read_manifest_log checks the records in order and gives the changes with a
 * ManifestLogEnd, which says where the sound part of the file stops. apply_changes then folds
 * those changes into the manifest. append_manifest_log takes the end, writes one more record there
 * and returns a new end for the next append. A running hash, the chain, links it all: it starts
 * from the base signature, takes in each record, and is covered by the next record's signature.
 */
#include "vault_core/store/manifest_log.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

#include "base/io_fault.hpp"
#include "base/secret.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

namespace {

constexpr std::string_view magic = "OBLNLOG1";
// The magic, then the base signature, so the first record starts at byte 72.
constexpr std::size_t header_bytes = 8 + 64;
// Both labels go into bytes that are hashed or signed. Changing either one makes records already
// written fail their signature check.
constexpr std::string_view chain_label = "orbalen/manifest-log/chain/v1";
constexpr std::string_view sign_label = "orbalen/manifest-log/record/v1";
// Counts the body alone, not itself or the signature: a 100-byte body makes a record of 4 + 100 +
// 64 = 168 bytes.
constexpr std::size_t length_bytes = 4;
constexpr std::size_t signature_bytes = 64;

// Lowest byte first on every host: 0x01020304 is written as 04 03 02 01.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Reads four bytes unchecked, so the caller must know they are there.
std::uint32_t get_u32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}
void put_u64(base::SecretBytes& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
std::uint64_t get_u64(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

// Hashing the base signature in means a record made for one base does not verify in a log on
// another.
ChainValue chain_start(const crypto_core::Ed25519Signature& base) {
  ChainValue value{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, value.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chain_label.data()), chain_label.size());
  crypto_generichash_update(&state, base.data(), base.size());
  crypto_generichash_final(&state, value.data(), value.size());
  return value;
}

// The chain after a whole record (length, body and signature).
ChainValue chain_after(const ChainValue& before, std::span<const std::uint8_t> record) {
  // The signature is hashed along with the body, so reader and writer must both pass the record
  // whole. A record removed, changed or moved alters the chain, and the next signature no longer
  // fits.
  ChainValue value{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, value.size());
  crypto_generichash_update(&state, before.data(), before.size());
  crypto_generichash_update(&state, record.data(), record.size());
  crypto_generichash_final(&state, value.data(), value.size());
  return value;
}

// What a record's signature covers: the label, the chain before it, its length and body.
std::vector<std::uint8_t> signed_message(const ChainValue& before, std::span<const std::uint8_t> length_and_body) {
  // The label and the chain value have fixed sizes, so the parts can be joined without separators
  // and still be read in only one way.
  std::vector<std::uint8_t> message(sign_label.begin(), sign_label.end());
  message.insert(message.end(), before.begin(), before.end());
  message.insert(message.end(), length_and_body.begin(), length_and_body.end());
  return message;
}

// The change in the clear: its number in the log, the manifest's
// updated_at, the ids dropped, then the entries put, as a manifest's JSON.
base::SecretBytes change_plaintext(std::uint32_t seq, const ManifestChange& change, const ManifestPayload& manifest) {
  base::SecretBytes plain;
  // Three 8-byte numbers fill bytes 0 to 23 and the ids follow at 16 bytes each. With two ids
  // dropped, the JSON starts at 24 + 32 = 56. parse_change relies on these offsets.
  put_u64(plain, seq);
  put_u64(plain, static_cast<std::uint64_t>(change.updated_at));
  put_u64(plain, change.dropped.size());
  for (const auto& id : change.dropped) plain.insert(plain.end(), id.bytes.begin(), id.bytes.end());
  // Wrapping the entries in a manifest of their own lets parse_change use the ordinary manifest
  // parser.
  ManifestPayload puts;
  puts.schema_version = manifest.schema_version;
  puts.vault_id = manifest.vault_id;
  puts.vault_kind = manifest.vault_kind;
  puts.updated_at = change.updated_at;
  puts.items = change.put;
  const base::SecretString text = puts.serialize();
  const auto bytes = text.as_bytes();
  plain.insert(plain.end(), bytes.begin(), bytes.end());
  return plain;
}

// Undoes change_plaintext. Of the JSON manifest only the items are kept; updated_at comes from the
// number before it.
VaultResult<ManifestChange> parse_change(std::span<const std::uint8_t> plain, std::uint32_t expected_seq) {
  auto malformed = [] { return std::unexpected(VaultError::invalid_data("manifest log record is malformed")); };
  if (plain.size() < 24) return malformed();
  // The number sealed inside must match the record's place in the log, counted from 1.
  if (get_u64(plain.data()) != expected_seq) return malformed();
  ManifestChange change;
  change.updated_at = static_cast<std::int64_t>(get_u64(plain.data() + 8));
  const std::uint64_t drops = get_u64(plain.data() + 16);
  // Dividing avoids an overflow: a count of 2^60 times 16 would wrap to 0 and pass. A plaintext of
  // 100 bytes allows at most (100 - 24) / 16 = 4 ids.
  if (drops > (plain.size() - 24) / 16) return malformed();
  std::size_t at = 24;
  for (std::uint64_t i = 0; i < drops; ++i, at += 16) {
    base::Uuid id;
    std::memcpy(id.bytes.data(), plain.data() + at, 16);
    change.dropped.push_back(id);
  }
  auto puts = ManifestPayload::deserialize(plain.subspan(at));
  if (!puts) return std::unexpected(VaultError::serialization(puts.error()));
  change.put = std::move(puts->items);
  return change;
}

// The bytes put_sealed writes.
std::size_t sealed_size(const crypto_core::EncryptedItemBlob& sealed) {
  // Used only to reserve room, so a wrong sum would cost a regrowth and not change the record.
  return 2 + sealed.wrapped_item_key.nonce.size() + 4 + sealed.wrapped_item_key.ciphertext.size() +
         sealed.blob.nonce.size() + 4 + sealed.blob.ciphertext.size();
}

// The sealed change in a record: the blob's version, the wrapped item key's
// nonce and ciphertext, the payload's nonce and ciphertext, each ciphertext
// after its length.
void put_sealed(std::vector<std::uint8_t>& out, const crypto_core::EncryptedItemBlob& sealed) {
  // The nonces carry no length because their sizes are fixed; get_sealed takes them as 12 and 24
  // bytes.
  out.push_back(static_cast<std::uint8_t>(sealed.version));
  out.push_back(static_cast<std::uint8_t>(sealed.version >> 8));
  out.insert(out.end(), sealed.wrapped_item_key.nonce.begin(), sealed.wrapped_item_key.nonce.end());
  put_u32(out, static_cast<std::uint32_t>(sealed.wrapped_item_key.ciphertext.size()));
  out.insert(out.end(), sealed.wrapped_item_key.ciphertext.begin(), sealed.wrapped_item_key.ciphertext.end());
  out.insert(out.end(), sealed.blob.nonce.begin(), sealed.blob.nonce.end());
  put_u32(out, static_cast<std::uint32_t>(sealed.blob.ciphertext.size()));
  out.insert(out.end(), sealed.blob.ciphertext.begin(), sealed.blob.ciphertext.end());
}

// Gives nothing unless the fields fill the body exactly.
std::optional<crypto_core::EncryptedItemBlob> get_sealed(std::span<const std::uint8_t> body) {
  crypto_core::EncryptedItemBlob sealed;
  // Each successful take shortens `body`, so the order of the calls is the order of the fields and
  // must follow put_sealed.
  auto take = [&](std::size_t count) -> std::optional<std::span<const std::uint8_t>> {
    if (body.size() < count) return std::nullopt;
    auto part = body.first(count);
    body = body.subspan(count);
    return part;
  };
  auto take_sized = [&]() -> std::optional<std::span<const std::uint8_t>> {
    auto size = take(4);
    if (!size) return std::nullopt;
    return take(get_u32(size->data()));
  };
  // These three are taken without a check in between. If one fails, blob_nonce and then blob come
  // out empty, and the test on blob catches it.
  auto version = take(2);
  auto key_nonce = take(12);
  auto key = take_sized();
  auto blob_nonce = version && key_nonce && key ? take(24) : std::nullopt;
  auto blob = blob_nonce ? take_sized() : std::nullopt;
  // Bytes left over are refused as well as missing ones.
  if (!blob || !body.empty()) return std::nullopt;
  sealed.version = static_cast<std::uint16_t>((*version)[0] | ((*version)[1] << 8));
  std::copy(key_nonce->begin(), key_nonce->end(), sealed.wrapped_item_key.nonce.begin());
  sealed.wrapped_item_key.ciphertext.assign(key->begin(), key->end());
  std::copy(blob_nonce->begin(), blob_nonce->end(), sealed.blob.nonce.begin());
  sealed.blob.ciphertext.assign(blob->begin(), blob->end());
  return sealed;
}

// A whole record: length, sealed body, signature.
VaultResult<std::vector<std::uint8_t>> make_record(const ChainValue& before, std::uint32_t seq,
                                                   const ManifestChange& change, const ManifestPayload& manifest,
                                                   const crypto_core::VaultKeys& keys,
                                                   const crypto_core::SigningKey& signing_key) {
  const base::SecretBytes plain = change_plaintext(seq, change, manifest);
  // read_manifest_log opens records under the same log_seal_id, so the two must stay in step.
  auto sealed = crypto_core::seal_item(plain, log_seal_id, keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  // The room for the whole record at once: no regrowth while it is written.
  std::vector<std::uint8_t> record;
  record.reserve(length_bytes + sealed_size(*sealed));
  // Holds the place of the length, which is filled in once the body's size is known.
  record.resize(length_bytes);
  put_sealed(record, *sealed);
  const auto body_bytes = static_cast<std::uint32_t>(record.size() - length_bytes);
  for (std::size_t i = 0; i < length_bytes; ++i) record[i] = static_cast<std::uint8_t>(body_bytes >> (8 * i));
  // At this point the record holds only length and body, which is what the reader verifies. The
  // signature must be added afterwards.
  const auto signature = crypto_core::sign(signing_key, signed_message(before, record));
  record.insert(record.end(), signature.begin(), signature.end());
  return record;
}

// Takes the error number as an argument so that a caller can save errno before a clean-up call
// changes it.
VaultError io_error(std::string_view what, const Path& path, int error) {
  return VaultError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)), error);
}

// Closes the descriptor on every path.
struct Descriptor {
  // A failed open leaves a negative number here, which the destructor skips.
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Carries on after a short write from where it stopped. On false, part of the bytes may already be
// in the file.
bool write_all_at(int fd, std::span<const std::uint8_t> bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

}  // namespace

Path manifest_log_path(const Path& folder) { return folder / manifest_log_file_name; }

// The end of a log without records. read_manifest_log starts from it and returns it as it is when
// there is no file.
ManifestLogEnd fresh_log_end(const crypto_core::Ed25519Signature& base) {
  ManifestLogEnd end;
  end.base = base;
  end.chain = chain_start(base);
  return end;
}

// Changes are applied in order, but dropped entries are only marked until the end, so the stored
// positions stay right. From A, B, C, a change that drops A and puts a new A and D gives B, C, A,
// D.
void apply_changes(ManifestPayload& manifest, std::span<const ManifestChange> changes) {
  if (changes.empty()) return;

  auto& items = manifest.items;
  // An id can stand at several positions: a drop removes them all, while a put replaces the first.
  std::unordered_map<base::Uuid, std::vector<std::uint32_t>, base::UuidHash> positions;
  positions.reserve(items.size());
  for (std::uint32_t at = 0; at < items.size(); ++at) positions[items[at].id].push_back(at);
  std::vector<bool> dropped(items.size(), false);
  for (const ManifestChange& change : changes) {
    // Drops go before puts, so an id found in both ends up with its new entry.
    for (const auto& id : change.dropped) {
      auto found = positions.find(id);
      if (found == positions.end()) continue;
      for (const std::uint32_t at : found->second) dropped[at] = true;
      // With the id forgotten, a later put appends a new entry instead of filling a slot that is
      // about to be removed.
      positions.erase(found);
    }
    for (const ItemMetadata& entry : change.put) {
      auto& at = positions[entry.id];
      if (!at.empty()) {
        items[at.front()] = entry;
        continue;
      }
      at.push_back(static_cast<std::uint32_t>(items.size()));
      items.push_back(entry);
      // Has to grow with `items`, since both are indexed by the same position.
      dropped.push_back(false);
    }
    manifest.updated_at = change.updated_at;
  }
  // Closes the gaps in one pass and keeps the order of what remains.
  std::size_t kept = 0;
  for (std::size_t at = 0; at < items.size(); ++at)
    if (!dropped[at]) {
      if (kept != at) items[kept] = std::move(items[at]);
      ++kept;
    }
  items.resize(kept);
}

// A damaged tail ends the reading quietly, as an interrupted append can leave one. Damage before
// the last record is an error.
VaultResult<ManifestLogRead> read_manifest_log(const Path& folder, const crypto_core::Ed25519Signature& base,
                                               const crypto_core::VerifyingKey& key,
                                               const crypto_core::VaultKeys& keys) {
  ManifestLogRead read;
  read.end = fresh_log_end(base);
  auto file = read_file_identified(manifest_log_path(folder));
  if (!file) {
    if (file.error().kind() == VaultError::Kind::NotFound) return read;
    return std::unexpected(file.error());
  }
  read.end.file = file->identity;
  const Bytes& bytes = file->bytes;
  // Never anything but whole: a short file is no log (it is replaced).
  if (bytes.size() < header_bytes) return read;
  // An error rather than an empty log, so the caller gets no end with which to replace the file.
  if (!std::equal(magic.begin(), magic.end(), bytes.begin()))
    return std::unexpected(VaultError::invalid_data("manifest log has an unknown form"));
  // The log belongs to another manifest signature. Its records are ignored, and the fresh end
  // makes the next append replace it.
  if (!std::equal(base.begin(), base.end(), bytes.begin() + magic.size())) return read;  // stale

  read.end.exists = true;
  std::size_t at = header_bytes;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < length_bytes + signature_bytes) break;  // torn
    const std::uint32_t length = get_u32(bytes.data() + at);
    // The check above keeps this subtraction from wrapping. With 100 bytes left, a length from 1
    // to 32 fits.
    if (length == 0 || length > left - length_bytes - signature_bytes) break;  // torn: runs past the end
    const std::size_t record_bytes = length_bytes + length + signature_bytes;
    const bool last = record_bytes == left;
    const auto record = std::span<const std::uint8_t>(bytes).subspan(at, record_bytes);
    crypto_core::Ed25519Signature signature;
    std::copy_n(record.end() - signature_bytes, signature_bytes, signature.begin());
    const auto message = signed_message(read.end.chain, record.first(length_bytes + length));
    // A bad signature passes for an unfinished write only if the record ends exactly where the
    // file does.
    if (!crypto_core::verify_signature(key, message, signature)) {
      if (last) break;  // torn where it ends
      return std::unexpected(VaultError::signature_invalid());
    }
    // Once the signature holds, a record that cannot be read is an error, even the last one.
    auto sealed = get_sealed(record.subspan(length_bytes, length));
    if (!sealed) return std::unexpected(VaultError::invalid_data("manifest log record is malformed"));
    auto plain = crypto_core::open_item(*sealed, log_seal_id, keys);
    if (!plain) return std::unexpected(VaultError::crypto(plain.error()));
    auto change = parse_change(*plain, read.end.records + 1);
    if (!change) return std::unexpected(change.error());
    read.changes.push_back(std::move(*change));
    // Moves on only after every check, so the end describes accepted records alone.
    read.end.chain = chain_after(read.end.chain, record);
    read.end.records += 1;
    at += record_bytes;
  }
  // The offset just past the last accepted record, 72 if there is none. The next append writes
  // here.
  read.end.valid_bytes = at;
  return read;
}

// Leaves `end` untouched; the next append must be given the returned end, or it would cut this
// record off.
VaultResult<ManifestLogEnd> append_manifest_log(const Path& folder, const ManifestLogEnd& end,
                                                const ManifestChange& change, const ManifestPayload& manifest,
                                                const crypto_core::VaultKeys& keys,
                                                const crypto_core::SigningKey& signing_key) {
  const Path path = manifest_log_path(folder);
  const std::uint32_t seq = end.exists ? end.records + 1 : 1;
  const ChainValue before = end.exists ? end.chain : chain_start(end.base);
  auto record = make_record(before, seq, change, manifest, keys, signing_key);
  if (!record) return std::unexpected(record.error());
  ManifestLogEnd after = end;
  after.exists = true;
  after.records = seq;
  after.chain = chain_after(before, *record);

  if (!end.exists) {
    // A new log, in place of a stale one, in one step.
    std::vector<std::uint8_t> bytes(magic.begin(), magic.end());
    // Same order as the header read_manifest_log expects, with the first record directly after it.
    bytes.insert(bytes.end(), end.base.begin(), end.base.end());
    bytes.insert(bytes.end(), record->begin(), record->end());
    auto written = write_file_atomic_identified(path, bytes);
    if (!written) return std::unexpected(written.error());
    after.valid_bytes = bytes.size();
    after.file = *written;
    return after;
  }

  // Asked before the file is opened, so an injected failure leaves it unchanged.
  if (base::io_fault::should_fail())
    return std::unexpected(io_error("append to", path, base::io_fault::injected_errno()));
  // Without O_CREAT a log that has vanished is an error, and O_NOFOLLOW refuses a symbolic link.
  // O_APPEND must stay out, as on Linux it makes pwrite ignore its offset.
  Descriptor log{::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (log.fd < 0) return std::unexpected(io_error("open", path, errno));
  struct ::stat st {};
  if (::fstat(log.fd, &st) != 0) return std::unexpected(io_error("stat", path, errno));
  // Shorter than what was read means someone else rewrote it: appending would leave a gap.
  if (static_cast<std::uint64_t>(st.st_size) < end.valid_bytes)
    return std::unexpected(VaultError::invalid_data("manifest log changed while it was in use"));
  const auto at = static_cast<off_t>(end.valid_bytes);
  auto take_back = [&](std::string_view what) {
    // Saved first, because ftruncate may overwrite errno.
    const int error = errno;
    // A tail left when this fails too is torn, and the next append cuts it first.
    [[maybe_unused]] const int cut = ::ftruncate(log.fd, at);
    return std::unexpected(io_error(what, path, error));
  };
  // A torn record of an earlier stop goes first.
  if (static_cast<std::uint64_t>(st.st_size) > end.valid_bytes && ::ftruncate(log.fd, at) != 0)
    return std::unexpected(io_error("truncate", path, errno));
  // The tail had to be cut first: with 500 valid bytes in a file of 900, a 200-byte record would
  // leave old bytes 700 to 899 behind it, to be read as another record.
  if (!write_all_at(log.fd, *record, at)) return take_back("append to");
  // Success is reported only after the record and the new file size are flushed.
  if (::fdatasync(log.fd) != 0) return take_back("flush");
  // Taken again because the write changed the file, and the identity returned must be that of its
  // present state.
  if (::fstat(log.fd, &st) != 0) return std::unexpected(io_error("stat", path, errno));
  after.valid_bytes = end.valid_bytes + record->size();
  after.file = base::identity_of(st);
  return after;
}

}  // namespace vault_core
