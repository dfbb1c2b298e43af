// Byte forms of WebAuthn: authenticator data, the COSE key and the "none"
// attestation object (CBOR through libcbor, definite lengths, entries in
// the order written), and the module's strict base64.
#include <cbor.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "safecore/passkey/passkey.hpp"
#include "safecore/passkey/passkey_internal.hpp"

namespace safecore::passkey {

namespace {

using Kind = PasskeyError::Kind;

// Bits of the flags byte in WebAuthn authenticator data. A registration without user verification
// carries 0x59, an assertion 0x19; verification adds 0x04 to either.
constexpr std::uint8_t flag_user_present = 0x01;
constexpr std::uint8_t flag_user_verified = 0x04;
constexpr std::uint8_t flag_backup_eligible = 0x08;
// WebAuthn allows this bit only together with backup eligible, so set or clear the two as a pair.
constexpr std::uint8_t flag_backed_up = 0x10;
constexpr std::uint8_t flag_attested_data = 0x40;

// Gives up one reference, which frees the item only if no map still holds it.
struct CborFree {
  void operator()(cbor_item_t* item) const noexcept { cbor_decref(&item); }
};
using Cbor = std::unique_ptr<cbor_item_t, CborFree>;

PasskeyError cbor_failed(std::string_view what) { return PasskeyError::of(Kind::cbor_encode, std::string(what)); }

// Covers -256 to 255, as either form has one byte for the value. CBOR stores a negative n as -1 -
// n, so -7 is built from 6.
Cbor cbor_int(std::int64_t value) {
  return Cbor(value >= 0 ? cbor_build_uint8(static_cast<std::uint8_t>(value))
                         : cbor_build_negint8(static_cast<std::uint8_t>(-1 - value)));
}

Cbor cbor_bytes(std::span<const std::uint8_t> bytes) { return Cbor(cbor_build_bytestring(bytes.data(), bytes.size())); }

// The map takes its own references, and the handles drop theirs on return, which leaves the map as
// owner. A null handle means that a builder failed to allocate; checking here lets callers nest
// the builders without tests of their own.
bool add_entry(cbor_item_t* map, Cbor key, Cbor value) {
  if (!key || !value) return false;
  return cbor_map_add(map, cbor_pair{.key = key.get(), .value = value.get()});
}

// libcbor allocates the buffer with malloc, so it is copied into Bytes and released with free.
PasskeyResult<Bytes> serialized(const Cbor& item) {
  unsigned char* buffer = nullptr;
  std::size_t capacity = 0;
  const std::size_t length = cbor_serialize_alloc(item.get(), &buffer, &capacity);
  if (length == 0 || buffer == nullptr) return std::unexpected(cbor_failed("serialization failed"));
  Bytes out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

void append_hash(Bytes& out, std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(data.data(), data.size(), digest.data());
  out.insert(out.end(), digest.begin(), digest.end());
}

// Most significant byte first, as WebAuthn wants the counter: 258 gives 00 00 01 02.
void append_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The 37 bytes every authenticator data begins with.
Bytes auth_data_head(std::string_view rp_id, std::uint8_t flags, bool user_verified, std::uint32_t counter) {
  Bytes out;
  // 32 bytes of hash, then one of flags and four of counter make up the 37.
  append_hash(out, text_bytes(rp_id));
  out.push_back(static_cast<std::uint8_t>(flags | (user_verified ? flag_user_verified : 0)));
  append_u32(out, counter);
  return out;
}

// -1 for a character outside the standard alphabet, so the URL-safe "-" and "_" are rejected.
int base64_symbol(char c) {
  const auto at = base::detail::base64_standard_alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string PasskeyError::display() const {
  switch (kind) {
    case Kind::invalid_algorithm:
      return fmt::format("invalid algorithm code {} (only EdDSA -8 / ES256 -7 supported)", algorithm);
    case Kind::signature: return "signature error: " + text;
    case Kind::invalid_private_key: return "invalid private key: " + text;
    case Kind::cbor_encode: return "CBOR encode failed: " + text;
    case Kind::rand: return "rand failure: " + text;
  }
  return text;
}

std::string b64_encode(std::span<const std::uint8_t> bytes) {
  return base::base64_encode(bytes, base::Base64Form::standard_unpadded);
}

// Names the first fault in unpadded text, or returns an empty string if it finds none. Symbols are
// checked before the length, so a stray character is reported even when the length is wrong too. A
// remainder of 1 is impossible because one symbol holds only 6 bits of a byte.
std::string b64_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') return "Invalid padding";
    if (base64_symbol(text[i]) < 0)
      return fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[i]), i);
  }
  if (text.size() % 4 == 1) return fmt::format("Invalid input length: {}", text.size());
  const std::size_t tail = text.size() % 4;
  // Two final symbols carry 12 bits for one byte and three carry 18 for two, leaving 4 or 2 bits
  // that must be zero. "QQ" passes, while "QR" ends in symbol 17, whose lowest bit is set, and
  // gives "Invalid last symbol 82, offset 1."
  const int unused_mask = tail == 2 ? 0x0F : tail == 3 ? 0x03 : 0;
  if (unused_mask != 0 && (base64_symbol(text.back()) & unused_mask) != 0)
    return fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text.back()), text.size() - 1);
  return {};
}

PasskeyResult<base::SecretBytes> b64_decode(std::string_view text) {
  auto decoded = base::base64_decode(text, base::Base64Form::standard_unpadded);
  if (decoded) return std::move(*decoded);
  // The decoder alone decides whether the text is valid; b64_fault runs afterwards for the
  // wording, with the decoder's own description as the fallback.
  std::string fault = b64_fault(text);
  if (fault.empty()) fault = std::string(base::describe(decoded.error()));
  return std::unexpected(PasskeyError::of(Kind::invalid_private_key, "base64: " + fault));
}

PasskeyResult<Bytes> cose_public_key(const PasskeyKey& key) {
  auto point = public_key(key);
  if (!point) return std::unexpected(point.error());
  const bool eddsa = key.algorithm == eddsa_algorithm;
  // The size must match the entries added below, since cbor_map_add refuses a pair beyond it.
  // EdDSA has no y and so needs one entry fewer.
  const Cbor map(cbor_new_definite_map(eddsa ? 4 : 5));
  if (!map) return std::unexpected(cbor_failed("map allocation failed"));
  // kty OKP or EC2; alg; crv Ed25519 or P-256; x (and y).
  bool built = add_entry(map.get(), cbor_int(1), cbor_int(eddsa ? 1 : 2)) &&
               add_entry(map.get(), cbor_int(3), cbor_int(key.algorithm)) &&
               add_entry(map.get(), cbor_int(-1), cbor_int(eddsa ? 6 : 1)) &&
               add_entry(map.get(), cbor_int(-2), cbor_bytes(point->x));
  if (built && !eddsa) built = add_entry(map.get(), cbor_int(-3), cbor_bytes(point->y));
  if (!built) return std::unexpected(cbor_failed("map entry failed"));
  return serialized(map);
}

// Appends the attested credential data to the common head: AAGUID, id length, id, then the COSE
// key. The key comes last without a length of its own, as its CBOR form shows where it ends.
PasskeyResult<Bytes> registration_auth_data(std::string_view rp_id, const PasskeyKey& key, std::uint32_t counter,
                                            bool user_verified) {
  auto cose = cose_public_key(key);
  if (!cose) return std::unexpected(cose.error());
  Bytes out = auth_data_head(rp_id, flag_user_present | flag_backup_eligible | flag_backed_up | flag_attested_data,
                             user_verified, counter);
  out.insert(out.end(), 16, 0);  // AAGUID: none
  // High byte of the two-byte id length, which is right only while credential_id_size stays below
  // 256. The size written must also equal the length of key.credential_id.
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(credential_id_size));
  out.insert(out.end(), key.credential_id.begin(), key.credential_id.end());
  out.insert(out.end(), cose->begin(), cose->end());
  return out;
}

PasskeyResult<Bytes> attestation_object(std::span<const std::uint8_t> auth_data) {
  const Cbor map(cbor_new_definite_map(3));
  // The "none" format requires an empty statement map.
  const Cbor statement(cbor_new_definite_map(0));
  if (!map || !statement) return std::unexpected(cbor_failed("map allocation failed"));
  // `statement` keeps its own reference, so the entry is given an extra one; otherwise the two
  // handles would release the same reference twice.
  const bool built = add_entry(map.get(), Cbor(cbor_build_string("fmt")), Cbor(cbor_build_string("none"))) &&
                     add_entry(map.get(), Cbor(cbor_build_string("attStmt")), Cbor(cbor_incref(statement.get()))) &&
                     add_entry(map.get(), Cbor(cbor_build_string("authData")), cbor_bytes(auth_data));
  if (!built) return std::unexpected(cbor_failed("map entry failed"));
  return serialized(map);
}

PasskeyResult<Registration> make_registration(std::string_view rp_id, const PasskeyKey& key, std::uint32_t counter,
                                              bool user_verified) {
  auto auth_data = registration_auth_data(rp_id, key, counter, user_verified);
  if (!auth_data) return std::unexpected(auth_data.error());
  auto attestation = attestation_object(*auth_data);
  if (!attestation) return std::unexpected(attestation.error());
  // The attestation already holds a copy of the authenticator data, so the original can be moved
  // out here.
  return Registration{std::move(*attestation), std::move(*auth_data), key.credential_id};
}

// `client_data` is the raw client data, not its hash; the hash is made here. No credential data is
// added, so the authenticator data stays at 37 bytes.
PasskeyResult<Assertion> make_assertion(std::string_view rp_id, const PasskeyKey& key,
                                        std::span<const std::uint8_t> client_data, std::uint32_t counter,
                                        bool user_verified) {
  Assertion assertion;
  assertion.auth_data =
      auth_data_head(rp_id, flag_user_present | flag_backup_eligible | flag_backed_up, user_verified, counter);
  // The signature covers the authenticator data followed by the client data's SHA-256, 69 bytes in
  // all. Working on a copy keeps the hash out of the auth_data that is returned.
  Bytes message = assertion.auth_data;
  append_hash(message, client_data);
  auto signature = sign(key, message);
  if (!signature) return std::unexpected(signature.error());
  assertion.signature = std::move(*signature);
  return assertion;
}

}  // namespace safecore::passkey
