// The outer header of KDBX 3.x and 4.x: signatures, version, the header
// fields and, for KDBX 4, the key derivation's variant dictionary. Every
// length is checked against what is left of the file before it is used.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "vault_core/import/kdbx/format.hpp"

namespace vault_core::import::kdbx::format {

// Parses the unencrypted front of a database file into an OuterHeader, consuming bytes in file
// order through ByteCursor, whose reads all go through `take`. `read_outer_header` checks
// signatures and version, gathers the raw fields into a map, then validates them by id, so their
// order in the file does not matter. The version picks the key derivation source: a variant
// dictionary for major version 4, separate seed and round fields for 3. Errors travel up as
// `std::unexpected`, and the first one ends the parse. The byte spans in the result are views into
// the caller's buffer, which must outlive them.
std::optional<std::uint8_t> ByteCursor::u8() noexcept {
  auto b = take(1);
  if (!b) return std::nullopt;
  return (*b)[0];
}

std::optional<std::uint16_t> ByteCursor::u16() noexcept {
  auto b = take(2);
  if (!b) return std::nullopt;
  // Both bytes are promoted to int before the shift, so the high byte is not lost: 0x34 0x12 gives
  // 0x1234.
  return static_cast<std::uint16_t>((*b)[0] | ((*b)[1] << 8));
}

std::optional<std::uint32_t> ByteCursor::u32() noexcept {
  auto b = take(4);
  if (!b) return std::nullopt;
  return load_u32(*b);
}

std::optional<std::uint64_t> ByteCursor::u64() noexcept {
  auto b = take(8);
  if (!b) return std::nullopt;
  return load_u64(*b);
}

// Comparing `count` with what remains, rather than adding it to the offset, cannot overflow even
// for a huge length taken from the file. A failed take leaves the offset where it was; a count of
// zero succeeds with an empty span.
std::optional<Bytes> ByteCursor::take(std::size_t count) noexcept {
  if (count > remaining()) return std::nullopt;
  Bytes out = bytes_.subspan(offset_, count);
  offset_ += count;
  return out;
}

// The span must hold at least four bytes, since indexing is not checked; callers test the size
// first. Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
// shifted by 24 would not fit a signed int.
std::uint32_t load_u32(Bytes b) noexcept {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Needs at least eight bytes. The low half comes first, and the high half is widened to 64 bits
// before it is shifted by 32.
std::uint64_t load_u64(Bytes b) noexcept {
  return static_cast<std::uint64_t>(load_u32(b)) | (static_cast<std::uint64_t>(load_u32(b.subspan(4))) << 32);
}

namespace header_impl {

using Uuid16 = std::array<std::uint8_t, 16>;

// Compared after a little-endian load, so on disk this value appears as the bytes 03 D9 A2 9A.
constexpr std::uint32_t signature_1 = 0x9AA2D903;
constexpr std::uint32_t signature_2_kdbx = 0xB54BFB67;
constexpr std::uint32_t signature_2_kdb = 0xB54BFB65;
constexpr std::uint32_t signature_2_prerelease = 0xB54BFB66;

// The UUIDs are written in the byte order in which they stand in the file and are compared byte
// for byte, with no swapping of their parts.
constexpr Uuid16 cipher_aes256{0x31, 0xc1, 0xf2, 0xe6, 0xbf, 0x71, 0x43, 0x50,
                               0xbe, 0x58, 0x05, 0x21, 0x6a, 0xfc, 0x5a, 0xff};
constexpr Uuid16 cipher_twofish{0xad, 0x68, 0xf2, 0x9f, 0x57, 0x6f, 0x4b, 0xb9,
                                0xa3, 0x6a, 0xd4, 0x7a, 0xf9, 0x65, 0x34, 0x6c};
constexpr Uuid16 cipher_chacha20{0xd6, 0x03, 0x8a, 0x2b, 0x8b, 0x6f, 0x4c, 0xb5,
                                 0xa5, 0x24, 0x33, 0x9a, 0x31, 0xdb, 0xb5, 0x9a};
constexpr Uuid16 kdf_aes_kdbx3{0xc9, 0xd9, 0xf3, 0x9a, 0x62, 0x8a, 0x44, 0x60,
                               0xbf, 0x74, 0x0d, 0x08, 0xc1, 0x8a, 0x4f, 0xea};
constexpr Uuid16 kdf_aes_kdbx4{0x7c, 0x02, 0xbb, 0x82, 0x79, 0xa7, 0x4a, 0xc0,
                               0x92, 0x7d, 0x11, 0x4a, 0x00, 0x64, 0x82, 0x38};
constexpr Uuid16 kdf_argon2d{0xef, 0x63, 0x6d, 0xdf, 0x8c, 0x29, 0x44, 0x4b,
                             0x91, 0xf7, 0xa9, 0xa4, 0x03, 0xe3, 0x0a, 0x0c};
constexpr Uuid16 kdf_argon2id{0x9e, 0x29, 0x8b, 0x19, 0x56, 0xdb, 0x47, 0x73,
                              0xb2, 0x3d, 0xfc, 0x3e, 0xc6, 0xf0, 0xa1, 0xe6};

// The size test must come first: `std::equal` takes its length from `bytes` and would read beyond
// the UUID if that were longer.
bool is_uuid(Bytes bytes, const Uuid16& uuid) {
  return bytes.size() == uuid.size() && std::equal(bytes.begin(), bytes.end(), uuid.begin());
}

// Unscoped, so the ids convert to the map's byte keys without a cast. An id not listed here, such
// as 1, is still collected by `read_fields` and then ignored.
enum FieldId : std::uint8_t {
  end_of_header = 0,
  cipher_id = 2,
  compression_flags = 3,
  master_seed = 4,
  transform_seed = 5,
  transform_rounds = 6,
  encryption_iv = 7,
  protected_stream_key = 8,
  stream_start_bytes = 9,
  inner_random_stream_id = 10,
  kdf_parameters = 11,
};

std::string field_past_end(unsigned id) { return fmt::format("header field {} runs past the end of the file", id); }

// One value of the variant dictionary: its type byte and its bytes.
struct DictValue {
  std::uint8_t type;
  Bytes bytes;
};

// Each entry is a type byte, a 32-bit name length, the name, a 32-bit value length and the value.
// Names are copied into the map, but values stay views into `data`. A repeated name keeps its last
// value.
std::expected<std::map<std::string, DictValue, std::less<>>, std::string> read_variant_dictionary(Bytes data) {
  ByteCursor c(data);
  const auto version = c.u16();
  // Only the high byte of the version has to match: 0x0100 and 0x01FF are accepted, 0x0200 is
  // refused.
  if (!version || (*version & 0xFF00) != 0x0100)
    return std::unexpected("key derivation parameters have an unknown version");
  std::map<std::string, DictValue, std::less<>> values;
  for (;;) {
    const auto type = c.u8();
    if (!type) return std::unexpected("key derivation parameters end early");
    // A zero type byte ends the dictionary and has no name or value after it, so it must be tested
    // before the name length is read. Running out of bytes without it is an error.
    if (*type == 0) return values;
    const auto name_size = c.u32();
    if (!name_size) return std::unexpected("key derivation parameters end early");
    const auto name = c.take(*name_size);
    if (!name) return std::unexpected("key derivation parameter name runs past its field");
    const auto value_size = c.u32();
    if (!value_size) return std::unexpected("key derivation parameters end early");
    const auto value = c.take(*value_size);
    if (!value) return std::unexpected("key derivation parameter value runs past its field");
    values.insert_or_assign(std::string(reinterpret_cast<const char*>(name->data()), name->size()),
                            DictValue{*type, *value});
  }
}

using Dictionary = std::map<std::string, DictValue, std::less<>>;

constexpr std::uint8_t dict_u32 = 0x04;
constexpr std::uint8_t dict_u64 = 0x05;
constexpr std::uint8_t dict_bytes = 0x42;

// Accepts either unsigned width, provided the type byte and the length agree. An absent name and
// an entry of another type both give nullopt, so callers report them alike.
std::optional<std::uint64_t> dict_number(const Dictionary& d, std::string_view name) {
  const auto found = d.find(name);
  if (found == d.end()) return std::nullopt;
  if (found->second.type == dict_u32 && found->second.bytes.size() == 4) return load_u32(found->second.bytes);
  if (found->second.type == dict_u64 && found->second.bytes.size() == 8) return load_u64(found->second.bytes);
  return std::nullopt;
}

std::optional<Bytes> dict_bytes_value(const Dictionary& d, std::string_view name) {
  const auto found = d.find(name);
  if (found == d.end() || found->second.type != dict_bytes) return std::nullopt;
  return found->second.bytes;
}

// Carries its own fault, so a derivation that costs too much can be told apart from a malformed
// header.
OpenFailure above_maximum() {
  return OpenFailure("kdf params above client maximum", OpenFault::key_derivation_too_costly);
}

std::expected<KdfParams, OpenFailure> argon2_params(const Dictionary& d, bool argon2id) {
  const auto salt = dict_bytes_value(d, "S");
  const auto lanes = dict_number(d, "P");
  const auto memory = dict_number(d, "M");
  const auto iterations = dict_number(d, "I");
  const auto version = dict_number(d, "V");
  if (!salt || !lanes || !memory || !iterations || !version)
    return std::unexpected("Argon2 parameters are missing or malformed");
  // The limits are tested on the 64-bit values, before the casts below narrow them; otherwise an
  // iteration count of 2^32 + 1 would be cut to 1 and pass. "M" is in bytes: 67108864 / 1024 is
  // 65536 KiB, well under the limit.
  if (*memory / 1024 > max_argon2_memory_kib || *iterations > max_argon2_iterations || *lanes > max_argon2_lanes)
    return std::unexpected(above_maximum());
  Argon2Params p;
  p.argon2id = argon2id;
  p.salt = *salt;
  p.lanes = static_cast<std::uint32_t>(*lanes);
  p.memory_kib = static_cast<std::uint32_t>(*memory / 1024);
  p.iterations = static_cast<std::uint32_t>(*iterations);
  p.version = static_cast<std::uint32_t>(*version);
  // Argon2 needs at least 8 KiB for each lane, so 4 lanes need 32 KiB. Lanes are at most 64 by
  // now, so the product cannot overflow.
  if (p.lanes == 0 || p.iterations == 0 || p.memory_kib < 8 * p.lanes || p.salt.size() < 8 ||
      (p.version != 0x10 && p.version != 0x13))
    return std::unexpected("Argon2 parameters are out of range");
  // The secret and the associated data are optional; an absent one becomes an empty span.
  p.secret = dict_bytes_value(d, "K").value_or(Bytes{});
  p.associated_data = dict_bytes_value(d, "A").value_or(Bytes{});
  return p;
}

// Shared by both major versions, which differ in where the seed and the rounds come from. The
// length is checked before the cost, so a malformed seed is reported as such whatever the rounds.
std::expected<KdfParams, OpenFailure> aes_kdf_params(Bytes seed, std::optional<std::uint64_t> rounds) {
  if (seed.size() != 32 || !rounds) return std::unexpected("AES-KDF parameters are missing or malformed");
  if (*rounds > max_aes_kdf_rounds) return std::unexpected(above_maximum());
  return AesKdfParams{seed, *rounds};
}

std::expected<KdfParams, OpenFailure> kdbx4_kdf(Bytes field) {
  auto dict = read_variant_dictionary(field);
  if (!dict) return std::unexpected(dict.error());
  const auto uuid = dict_bytes_value(*dict, "$UUID");
  if (!uuid) return std::unexpected("key derivation is not named");
  // Either AES-KDF UUID is accepted and leads to the same parameters. A missing "S" becomes an
  // empty seed, which then fails the 32-byte check in `aes_kdf_params`.
  if (is_uuid(*uuid, kdf_aes_kdbx3) || is_uuid(*uuid, kdf_aes_kdbx4))
    return aes_kdf_params(dict_bytes_value(*dict, "S").value_or(Bytes{}), dict_number(*dict, "R"));
  if (is_uuid(*uuid, kdf_argon2d)) return argon2_params(*dict, false);
  if (is_uuid(*uuid, kdf_argon2id)) return argon2_params(*dict, true);
  return std::unexpected("unknown key derivation");
}

std::expected<Cipher, std::string> cipher_of(Bytes uuid) {
  if (is_uuid(uuid, cipher_aes256)) return Cipher::aes256_cbc;
  if (is_uuid(uuid, cipher_twofish)) return Cipher::twofish_cbc;
  if (is_uuid(uuid, cipher_chacha20)) return Cipher::chacha20;
  return std::unexpected("unknown cipher");
}

struct RawFields {
  std::map<std::uint8_t, Bytes> fields;
  std::size_t end = 0;
};

// Collects the fields without interpreting them; a repeated id keeps its last data. `start` must
// not lie beyond the end of `file`, as `subspan` does not check it.
std::expected<RawFields, std::string> read_fields(Bytes file, std::size_t start, bool kdbx4) {
  ByteCursor c(file.subspan(start));
  RawFields raw;
  for (;;) {
    const auto id = c.u8();
    if (!id) return std::unexpected("header has no end field");
    // Field lengths take four bytes in KDBX 4 and two in KDBX 3. The shorter one is widened so
    // that both branches have the same optional type.
    const auto size = kdbx4 ? c.u32() : c.u16().transform([](std::uint16_t v) { return std::uint32_t{v}; });
    if (!size) return std::unexpected(field_past_end(*id));
    const auto data = c.take(*size);
    if (!data) return std::unexpected(field_past_end(*id));
    // Tested after the end field's own data has been taken, so those bytes count as header. With
    // fields from offset 12 and nothing but a KDBX 4 end field of 4 data bytes, the end is 12 + 1
    // + 4 + 4 = 21.
    if (*id == end_of_header) {
      raw.end = start + c.offset();
      return raw;
    }
    raw.fields.insert_or_assign(*id, *data);
  }
}

std::optional<Bytes> field(const RawFields& raw, std::uint8_t id) {
  const auto found = raw.fields.find(id);
  if (found == raw.fields.end()) return std::nullopt;
  return found->second;
}

// Also used for a field that is present but has the wrong size.
std::string missing(std::string_view what) { return fmt::format("header lacks the {}", what); }

// Fills `h` step by step, so after a failure it may be partly set; the caller then discards it.
std::expected<void, OpenFailure> read_kdbx3_fields(const RawFields& raw, OuterHeader& h) {
  const auto seed = field(raw, transform_seed);
  const auto rounds = field(raw, transform_rounds);
  // The size test guards `load_u64` below, which reads eight bytes unchecked.
  if (!seed || !rounds || rounds->size() != 8) return std::unexpected(missing("AES-KDF parameters"));
  auto kdf = aes_kdf_params(*seed, load_u64(*rounds));
  if (!kdf) return std::unexpected(kdf.error());
  h.kdf = *kdf;
  const auto stream_key = field(raw, protected_stream_key);
  const auto start = field(raw, stream_start_bytes);
  const auto stream_id = field(raw, inner_random_stream_id);
  if (!stream_key || !start || !stream_id || stream_id->size() != 4 || start->size() != 32)
    return std::unexpected(missing("inner stream or start bytes"));
  h.protected_stream_key = *stream_key;
  h.stream_start_bytes = *start;
  h.inner_stream_id = load_u32(*stream_id);
  return {};
}

}  // namespace header_impl

std::expected<OuterHeader, OpenFailure> read_outer_header(Bytes file) {
  using namespace header_impl;  // NOLINT: the field ids and UUIDs of this file
  ByteCursor c(file);
  const auto sig1 = c.u32();
  const auto sig2 = c.u32();
  if (!sig1 || !sig2)
    return std::unexpected(OpenFailure("file is too short for a KeePass header", OpenFault::not_keepass));
  if (*sig1 != signature_1) return std::unexpected(OpenFailure("not a KeePass database", OpenFault::not_keepass));
  // Tested before the version is read, so a KeePass 1 file is named as an old format whatever
  // bytes follow its signature.
  if (*sig2 == signature_2_kdb) return std::unexpected(OpenFailure("a KeePass 1 database", OpenFault::old_format));
  if (*sig2 != signature_2_kdbx && *sig2 != signature_2_prerelease)
    return std::unexpected(OpenFailure("not a KeePass database", OpenFault::not_keepass));
  // The minor version is stored first: the bytes 01 00 04 00 mean 4.1.
  const auto minor = c.u16();
  const auto major = c.u16();
  if (!minor || !major) return std::unexpected("file is too short for a KeePass header");
  // The prerelease signature is refused whatever its version number. It is let through the
  // signature check above so that this failure can report the version found.
  if ((*major != 3 && *major != 4) || *sig2 == signature_2_prerelease) {
    OpenFailure failure("an unsupported KDBX version", OpenFault::unsupported_version);
    failure.major_version = *major;
    failure.minor_version = *minor;
    return std::unexpected(std::move(failure));
  }
  OuterHeader h;
  h.major_version = *major;
  h.minor_version = *minor;
  const bool kdbx4 = *major == 4;
  auto raw = read_fields(file, c.offset(), kdbx4);
  if (!raw) return std::unexpected(raw.error());
  h.size = raw->end;

  const auto cipher = field(*raw, cipher_id);
  if (!cipher) return std::unexpected(missing("cipher"));
  auto chosen = cipher_of(*cipher);
  if (!chosen) return std::unexpected(chosen.error());
  h.cipher = *chosen;
  const auto compression = field(*raw, compression_flags);
  if (!compression || compression->size() != 4) return std::unexpected(missing("compression flags"));
  const std::uint32_t flags = load_u32(*compression);
  // 0 means uncompressed and 1 means gzip; any other value is refused here, before a key is
  // derived.
  if (flags > 1) return std::unexpected(fmt::format("unknown compression {}", flags));
  h.gzip = flags == 1;
  const auto seed = field(*raw, master_seed);
  if (!seed || seed->size() != 32) return std::unexpected(missing("master seed"));
  h.master_seed = *seed;
  const auto iv = field(*raw, encryption_iv);
  // ChaCha20 takes a 12-byte nonce, while the CBC ciphers need an IV of one 16-byte block. The
  // cipher must therefore be known before this check.
  const std::size_t iv_size = h.cipher == Cipher::chacha20 ? 12 : 16;
  if (!iv || iv->size() != iv_size) return std::unexpected(missing("encryption IV"));
  h.encryption_iv = *iv;

  // For KDBX 4 the inner stream members of `h` keep their empty defaults.
  if (kdbx4) {
    const auto kdf = field(*raw, kdf_parameters);
    if (!kdf) return std::unexpected(missing("key derivation parameters"));
    auto params = kdbx4_kdf(*kdf);
    if (!params) return std::unexpected(params.error());
    h.kdf = *params;
    return h;
  }
  if (auto v3 = read_kdbx3_fields(*raw, h); !v3) return std::unexpected(v3.error());
  return h;
}

}  // namespace vault_core::import::kdbx::format
