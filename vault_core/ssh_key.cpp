#include "vault_core/ssh_key.hpp"

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <sodium.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <span>

#include "base/encoding.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/types/item_body.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
namespace {

using ByteView = std::span<const std::uint8_t>;

constexpr std::string_view begin_marker = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view end_marker = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view format_magic{"openssh-key-v1\0", 15};
constexpr std::size_t armor_line_width = 70;
constexpr std::size_t unencrypted_block_size = 8;
constexpr std::size_t ed25519_public_size = crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t ed25519_secret_size = crypto_sign_SECRETKEYBYTES;
constexpr std::size_t max_mpint_size = 16384 / 8 + 1;  // the largest RSA modulus OpenSSH accepts

bool sodium_ready() noexcept {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// ---- SSH wire form: big-endian uint32 and length-prefixed strings ----

class WireReader {
 public:
  explicit WireReader(ByteView bytes) noexcept : rest_(bytes) {}

  std::optional<ByteView> raw(std::size_t size) noexcept {
    if (rest_.size() < size) return std::nullopt;
    const ByteView taken = rest_.first(size);
    rest_ = rest_.subspan(size);
    return taken;
  }
  std::optional<std::uint32_t> u32() noexcept {
    const auto bytes = raw(4);
    if (!bytes) return std::nullopt;
    return (std::uint32_t{(*bytes)[0]} << 24) | (std::uint32_t{(*bytes)[1]} << 16) | (std::uint32_t{(*bytes)[2]} << 8) |
           std::uint32_t{(*bytes)[3]};
  }
  std::optional<ByteView> string() noexcept {
    const auto size = u32();
    if (!size) return std::nullopt;
    return raw(*size);
  }
  // A non-negative multiple-precision integer in its shortest form.
  std::optional<ByteView> mpint() noexcept {
    const auto value = string();
    if (!value || value->size() > max_mpint_size) return std::nullopt;
    if (!value->empty() && ((*value)[0] & 0x80) != 0) return std::nullopt;
    if (value->size() > 1 && (*value)[0] == 0 && ((*value)[1] & 0x80) == 0) return std::nullopt;
    return value;
  }
  bool at_end() const noexcept { return rest_.empty(); }
  ByteView rest() const noexcept { return rest_; }

 private:
  ByteView rest_;
};

template <class Buffer>
void put_u32(Buffer& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

template <class Buffer>
void put_string(Buffer& out, ByteView value) {
  put_u32(out, static_cast<std::uint32_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
}

// ---- key types ----

enum class Field { string, mpint, byte };

// How one key type is laid out. The private section holds `private_fields`
// after the type name; the public key blob holds the type name followed by
// the private fields listed in `public_fields`, in that order.
struct KeyLayout {
  std::string_view name;
  std::span<const Field> private_fields;
  std::span<const std::size_t> public_fields;
  bool (*public_is_valid)(const KeyLayout& layout, std::span<const ByteView> public_values) noexcept;
  bool (*private_is_valid)(std::span<const ByteView> private_values) noexcept;
  std::string_view curve_name = {};  // ECDSA: the curve field's text
  int curve = 0;                     // ECDSA: OpenSSL's curve id
};

bool all_non_zero(std::span<const ByteView> values) noexcept {
  return std::all_of(values.begin(), values.end(), [](ByteView v) { return !v.empty(); });
}

bool ed25519_public_is_valid(const KeyLayout&, std::span<const ByteView> values) noexcept {
  return values[0].size() == ed25519_public_size;
}

// The secret key is the seed followed by the public key, and the seed must
// give that public key: a damaged key is refused rather than shown as usable.
bool ed25519_private_is_valid(std::span<const ByteView> values) noexcept {
  const ByteView public_key = values[0];
  const ByteView secret_key = values[1];
  if (public_key.size() != ed25519_public_size || secret_key.size() != ed25519_secret_size ||
      !std::equal(public_key.begin(), public_key.end(), secret_key.begin() + crypto_sign_SEEDBYTES)) {
    return false;
  }
  if (!sodium_ready()) return false;
  std::array<std::uint8_t, ed25519_public_size> derived_public{};
  base::SecretBytes derived_secret(ed25519_secret_size);
  if (crypto_sign_seed_keypair(derived_public.data(), derived_secret.data(), secret_key.data()) != 0) return false;
  return std::equal(derived_public.begin(), derived_public.end(), public_key.begin());
}

bool no_private_check(std::span<const ByteView>) noexcept { return true; }
bool mpints_public_are_valid(const KeyLayout&, std::span<const ByteView> values) noexcept {
  return all_non_zero(values);
}
bool mpints_private_are_valid(std::span<const ByteView> values) noexcept { return all_non_zero(values); }

struct FreeGroup {
  void operator()(EC_GROUP* group) const noexcept { EC_GROUP_free(group); }
};
struct FreePoint {
  void operator()(EC_POINT* point) const noexcept { EC_POINT_free(point); }
};

bool is_curve_point(int curve, ByteView encoded) noexcept {
  const std::unique_ptr<EC_GROUP, FreeGroup> group(EC_GROUP_new_by_curve_name(curve));
  if (!group) return false;
  const std::unique_ptr<EC_POINT, FreePoint> point(EC_POINT_new(group.get()));
  if (!point) return false;
  return EC_POINT_oct2point(group.get(), point.get(), encoded.data(), encoded.size(), nullptr) == 1 &&
         EC_POINT_is_at_infinity(group.get(), point.get()) == 0 &&
         EC_POINT_is_on_curve(group.get(), point.get(), nullptr) == 1;
}

bool ecdsa_public_is_valid(const KeyLayout& layout, std::span<const ByteView> values) noexcept {
  return as_text(values[0]) == layout.curve_name && is_curve_point(layout.curve, values[1]);
}

bool ecdsa_private_is_valid(std::span<const ByteView> values) noexcept { return !values[2].empty(); }

constexpr std::array<Field, 2> ed25519_fields{Field::string, Field::string};
constexpr std::array<Field, 6> rsa_fields{Field::mpint, Field::mpint, Field::mpint,
                                          Field::mpint, Field::mpint, Field::mpint};  // n e d iqmp p q
constexpr std::array<Field, 5> dsa_fields{Field::mpint, Field::mpint, Field::mpint, Field::mpint,
                                          Field::mpint};                                  // p q g y x
constexpr std::array<Field, 3> ecdsa_fields{Field::string, Field::string, Field::mpint};  // curve Q d
// Security-key types: public parts, application, flags, key handle, reserved.
constexpr std::array<Field, 6> sk_ecdsa_fields{Field::string, Field::string, Field::string,
                                               Field::byte,   Field::string, Field::string};
constexpr std::array<Field, 5> sk_ed25519_fields{Field::string, Field::string, Field::byte, Field::string,
                                                 Field::string};

constexpr std::array<std::size_t, 1> first_field{0};
constexpr std::array<std::size_t, 2> first_two_fields{0, 1};
constexpr std::array<std::size_t, 3> first_three_fields{0, 1, 2};
constexpr std::array<std::size_t, 4> first_four_fields{0, 1, 2, 3};
constexpr std::array<std::size_t, 2> rsa_public_fields{1, 0};  // e n

constexpr std::array<KeyLayout, 8> key_layouts{{
    {"ssh-ed25519", ed25519_fields, first_field, ed25519_public_is_valid, ed25519_private_is_valid},
    {"ssh-rsa", rsa_fields, rsa_public_fields, mpints_public_are_valid, mpints_private_are_valid},
    {"ecdsa-sha2-nistp256", ecdsa_fields, first_two_fields, ecdsa_public_is_valid, ecdsa_private_is_valid, "nistp256",
     NID_X9_62_prime256v1},
    {"ecdsa-sha2-nistp384", ecdsa_fields, first_two_fields, ecdsa_public_is_valid, ecdsa_private_is_valid, "nistp384",
     NID_secp384r1},
    {"ecdsa-sha2-nistp521", ecdsa_fields, first_two_fields, ecdsa_public_is_valid, ecdsa_private_is_valid, "nistp521",
     NID_secp521r1},
    {"ssh-dss", dsa_fields, first_four_fields, mpints_public_are_valid, mpints_private_are_valid},
    {"sk-ecdsa-sha2-nistp256@openssh.com", sk_ecdsa_fields, first_three_fields, ecdsa_public_is_valid, no_private_check,
     "nistp256", NID_X9_62_prime256v1},
    {"sk-ssh-ed25519@openssh.com", sk_ed25519_fields, first_two_fields, ed25519_public_is_valid, no_private_check},
}};

const KeyLayout* layout_named(ByteView name) noexcept {
  for (const auto& layout : key_layouts) {
    if (layout.name == as_text(name)) return &layout;
  }
  return nullptr;
}

std::optional<ByteView> read_field(WireReader& reader, Field field) noexcept {
  switch (field) {
    case Field::string: return reader.string();
    case Field::mpint: return reader.mpint();
    case Field::byte: return reader.raw(1);
  }
  return std::nullopt;
}

// The key type of a public key blob whose fields are all well formed.
const KeyLayout* read_public_blob(ByteView blob) noexcept {
  WireReader reader(blob);
  const auto name = reader.string();
  if (!name) return nullptr;
  const KeyLayout* layout = layout_named(*name);
  if (layout == nullptr) return nullptr;
  std::array<ByteView, 6> values{};
  for (std::size_t i = 0; i < layout->public_fields.size(); ++i) {
    const auto value = read_field(reader, layout->private_fields[layout->public_fields[i]]);
    if (!value) return nullptr;
    values[i] = *value;
  }
  if (!reader.at_end()) return nullptr;
  if (!layout->public_is_valid(*layout, std::span(values).first(layout->public_fields.size()))) return nullptr;
  return layout;
}

// Reads one private key and checks that it belongs to the public key blob.
bool read_matching_private_key(WireReader& reader, const KeyLayout& layout, ByteView public_blob) {
  const auto name = reader.string();
  if (!name || as_text(*name) != layout.name) return false;
  std::array<ByteView, 6> values{};
  for (std::size_t i = 0; i < layout.private_fields.size(); ++i) {
    const auto value = read_field(reader, layout.private_fields[i]);
    if (!value) return false;
    values[i] = *value;
  }
  std::vector<std::uint8_t> implied_blob;
  put_string(implied_blob, as_bytes(layout.name));
  for (std::size_t index : layout.public_fields) {
    if (layout.private_fields[index] == Field::byte) {
      implied_blob.push_back(values[index][0]);
    } else {
      put_string(implied_blob, values[index]);
    }
  }
  if (!std::equal(implied_blob.begin(), implied_blob.end(), public_blob.begin(), public_blob.end())) return false;
  return layout.private_is_valid(std::span(values).first(layout.private_fields.size()));
}

// ---- the container ----

struct Cipher {
  std::string_view name;
  std::size_t block_size;
  std::size_t tag_size;  // authentication tag stored after the encrypted section
};

constexpr std::array<Cipher, 11> known_ciphers{{
    {"none", unencrypted_block_size, 0},
    {"aes128-ctr", 16, 0},
    {"aes192-ctr", 16, 0},
    {"aes256-ctr", 16, 0},
    {"aes128-cbc", 16, 0},
    {"aes192-cbc", 16, 0},
    {"aes256-cbc", 16, 0},
    {"aes128-gcm@openssh.com", 16, 16},
    {"aes256-gcm@openssh.com", 16, 16},
    {"chacha20-poly1305@openssh.com", 8, 16},
    {"3des-cbc", 8, 0},
}};

const Cipher* cipher_named(ByteView name) noexcept {
  for (const auto& cipher : known_ciphers) {
    if (cipher.name == as_text(name)) return &cipher;
  }
  return nullptr;
}

bool kdf_matches_cipher(const Cipher& cipher, ByteView kdf_name, ByteView kdf_options) noexcept {
  if (cipher.name == "none") return as_text(kdf_name) == "none" && kdf_options.empty();
  if (as_text(kdf_name) != "bcrypt") return false;
  WireReader options(kdf_options);
  const auto salt = options.string();
  const auto rounds = options.u32();
  return salt && rounds && options.at_end();
}

bool is_padding(ByteView bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(i + 1)) return false;
  }
  return true;
}

// Text that can stand in a one-line public key: valid UTF-8 without line breaks or NUL.
bool fits_public_key_line(std::string_view text) noexcept {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The private section of an unencrypted key: check ints, the key, its
// comment and the padding.
struct PrivateSection {
  std::string comment;
};

std::optional<PrivateSection> read_private_section(ByteView section, const KeyLayout& layout, ByteView public_blob) {
  WireReader reader(section);
  const auto first_check = reader.u32();
  const auto second_check = reader.u32();
  if (!first_check || !second_check || *first_check != *second_check) return std::nullopt;
  if (!read_matching_private_key(reader, layout, public_blob)) return std::nullopt;
  const auto comment = reader.string();
  if (!comment || !is_padding(reader.rest())) return std::nullopt;
  return PrivateSection{std::string(as_text(*comment))};
}

std::optional<ParsedSshKey> read_container(ByteView decoded) {
  WireReader reader(decoded);
  const auto magic = reader.raw(format_magic.size());
  if (!magic || as_text(*magic) != format_magic) return std::nullopt;
  const auto cipher_name = reader.string();
  const auto kdf_name = reader.string();
  const auto kdf_options = reader.string();
  const auto key_count = reader.u32();
  if (!cipher_name || !kdf_name || !kdf_options || !key_count || *key_count != 1) return std::nullopt;
  const auto public_blob = reader.string();
  const auto private_section = reader.string();
  if (!public_blob || !private_section) return std::nullopt;

  const Cipher* cipher = cipher_named(*cipher_name);
  if (cipher == nullptr || !kdf_matches_cipher(*cipher, *kdf_name, *kdf_options)) return std::nullopt;
  if (private_section->empty() || private_section->size() % cipher->block_size != 0) return std::nullopt;
  if (!reader.raw(cipher->tag_size) || !reader.at_end()) return std::nullopt;

  const KeyLayout* layout = read_public_blob(*public_blob);
  if (layout == nullptr) return std::nullopt;
  ParsedSshKey key{std::string(layout->name), {public_blob->begin(), public_blob->end()}, std::nullopt, false};
  if (cipher->name != "none") {
    key.encrypted = true;
    return key;
  }
  auto section = read_private_section(*private_section, *layout, *public_blob);
  if (!section) return std::nullopt;
  if (!section->comment.empty()) key.comment = std::move(section->comment);
  return key;
}

bool is_ascii_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The bytes between the armor lines. Line breaks of any kind and indentation
// are ignored, as a pasted key may have gained them.
std::optional<base::SecretBytes> unarmor(std::string_view text) {
  text = trim_white_space(text);
  if (text.size() < begin_marker.size() + end_marker.size() || !text.starts_with(begin_marker) ||
      !text.ends_with(end_marker)) {
    return std::nullopt;
  }
  text.remove_prefix(begin_marker.size());
  text.remove_suffix(end_marker.size());
  base::SecretString base64;
  base64.reserve(text.size());
  for (char c : text) {
    if (!is_ascii_space(c)) base64.push_back(c);
  }
  auto decoded = base::base64_decode(base64.view(), base::Base64Form::standard_padded);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

// ---- writing a new key ----

SshKeyError encode_error(std::string_view reason) {
  return {SshKeyErrorKind::encode, "ssh keygen encode: " + std::string(reason), {}};
}

SshKeyError rng_error(base::RandomError error) { return {SshKeyErrorKind::rng, "system rng failed", error}; }

struct Ed25519KeyPair {
  std::array<std::uint8_t, ed25519_public_size> public_key{};
  base::SecretBytes secret_key = base::SecretBytes(ed25519_secret_size);  // seed, then the public key
};

std::expected<Ed25519KeyPair, SshKeyError> ed25519_from_seed(const base::SecretKey32& seed) {
  if (!sodium_ready()) return std::unexpected(encode_error("libsodium could not be initialised"));
  Ed25519KeyPair pair;
  if (crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed.data()) != 0) {
    return std::unexpected(encode_error("ed25519 key derivation failed"));
  }
  return pair;
}

std::vector<std::uint8_t> ed25519_public_blob(const Ed25519KeyPair& pair) {
  std::vector<std::uint8_t> blob;
  put_string(blob, as_bytes("ssh-ed25519"));
  put_string(blob, pair.public_key);
  return blob;
}

base::SecretBytes unencrypted_container(const Ed25519KeyPair& pair, ByteView public_blob, std::string_view comment,
                                        std::uint32_t check_int) {
  base::SecretBytes section;
  put_u32(section, check_int);
  put_u32(section, check_int);
  put_string(section, as_bytes("ssh-ed25519"));
  put_string(section, pair.public_key);
  put_string(section, pair.secret_key);
  put_string(section, as_bytes(comment));
  for (std::uint8_t pad = 1; section.size() % unencrypted_block_size != 0; ++pad) section.push_back(pad);

  base::SecretBytes container;
  container.insert(container.end(), format_magic.begin(), format_magic.end());
  put_string(container, as_bytes("none"));  // cipher
  put_string(container, as_bytes("none"));  // kdf
  put_string(container, {});                // kdf options
  put_u32(container, 1);                    // number of keys
  put_string(container, public_blob);
  put_string(container, section);
  return container;
}

base::SecretString armored(ByteView container) {
  base::SecretString base64;
  base::append_base64(base64, container, base::Base64Form::standard_padded);
  base::SecretString text;
  text.reserve(begin_marker.size() + end_marker.size() + base64.size() + base64.size() / armor_line_width + 3);
  text.append(begin_marker).push_back('\n');
  for (std::size_t at = 0; at < base64.size(); at += armor_line_width) {
    text.append(base64.view().substr(at, armor_line_width)).push_back('\n');
  }
  text.append(end_marker).push_back('\n');
  return text;
}

std::uint32_t as_u32(std::span<const std::uint8_t, 4> bytes) noexcept {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace

std::expected<GeneratedSshKey, SshKeyError> generate_ssh_key(std::string_view comment) {
  if (!fits_public_key_line(comment)) return std::unexpected(encode_error("comment does not fit a public key line"));
  base::SecretKey32 seed;
  if (auto filled = base::fill_random(seed.mutable_bytes()); !filled) return std::unexpected(rng_error(filled.error()));
  std::array<std::uint8_t, 4> check_int{};
  if (auto filled = base::fill_random(check_int); !filled) return std::unexpected(rng_error(filled.error()));

  auto pair = ed25519_from_seed(seed);
  seed.wipe();
  if (!pair) return std::unexpected(std::move(pair.error()));
  const auto public_blob = ed25519_public_blob(*pair);
  const auto container = unencrypted_container(*pair, public_blob, comment, as_u32(check_int));

  ParsedSshKey parsed{"ssh-ed25519", public_blob, std::nullopt, false};
  if (!comment.empty()) parsed.comment = std::string(comment);
  SshKeyInfo info = ssh_key_info(parsed);
  return GeneratedSshKey{armored(container), std::move(info.public_key), std::move(info.fingerprint),
                         std::move(info.key_type)};
}

std::optional<ParsedSshKey> read_openssh_private_key(std::string_view text) {
  const auto decoded = unarmor(text);
  if (!decoded) return std::nullopt;
  return read_container(*decoded);
}

std::optional<SshKeyInfo> parse_ssh_private_key(std::string_view text) {
  const auto key = read_openssh_private_key(text);
  if (!key) return std::nullopt;
  return ssh_key_info(*key);
}

SshKeyInfo ssh_key_info(const ParsedSshKey& key) {
  SshKeyInfo info;
  info.key_type = key.key_type;

  const bool has_comment = key.comment && !key.comment->empty();
  if (fits_public_key_line(key.key_type) && (!has_comment || fits_public_key_line(*key.comment))) {
    info.public_key = key.key_type + ' ' + base::base64_encode(key.public_key_blob, base::Base64Form::standard_padded);
    if (has_comment) info.public_key += ' ' + *key.comment;
  }

  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), key.public_key_blob.data(), key.public_key_blob.size());
  info.fingerprint = "SHA256:" + base::base64_encode(digest, base::Base64Form::standard_unpadded);
  return info;
}

std::expected<void, SshKeyError> fill_ssh_key_fields(ItemBody& body) {
  auto* ssh_key = body.get_if<SshKeyBody>();
  if (ssh_key == nullptr) return {};
  if (is_blank(ssh_key->private_key.view())) {
    auto generated = generate_ssh_key(default_ssh_key_comment);
    if (!generated) return std::unexpected(std::move(generated.error()));
    ssh_key->private_key = std::move(generated->private_key);
  }
  if (auto info = parse_ssh_private_key(ssh_key->private_key.view())) {
    ssh_key->public_key = Text(info->public_key);
    ssh_key->fingerprint = Text(info->fingerprint);
    ssh_key->key_type = Text(info->key_type);
  } else {
    ssh_key->public_key.reset();
    ssh_key->fingerprint.reset();
    ssh_key->key_type.reset();
  }
  return {};
}

}  // namespace vault_core
