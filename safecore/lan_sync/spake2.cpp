/*
 * Agrees on a key from a shared password with one message each way. The constructor derives the
 * password scalar, sets this side's own scalar and builds the message; finish removes the peer's
 * blinding, computes the shared point and hashes it with the transcript. Both ends must use the
 * same password and the same ids in the same order. A mismatch is not reported as an error here:
 * the two ends simply come out with different keys.
 */
#include "safecore/lan_sync/spake2.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <algorithm>

namespace safecore::lan_sync {

// python-spake2's arbitrary elements for the seeds "M" and "N".
const std::array<std::uint8_t, 32> spake2_point_m = {0x15, 0xcf, 0xd1, 0x8e, 0x38, 0x59, 0x52, 0x98, 0x2b, 0x6a, 0x8f,
                                                     0x8c, 0x78, 0x54, 0x96, 0x3b, 0x58, 0xe3, 0x43, 0x88, 0xc8, 0xe6,
                                                     0xda, 0xe8, 0x91, 0xdb, 0x75, 0x64, 0x81, 0xa0, 0x23, 0x12};
const std::array<std::uint8_t, 32> spake2_point_n = {0xf0, 0x4f, 0x2e, 0x7e, 0xb7, 0x34, 0xb2, 0xa8, 0xf8, 0xb4, 0x72,
                                                     0xea, 0xf9, 0xc3, 0xc6, 0x32, 0x57, 0x6a, 0xc6, 0x4a, 0xea, 0x65,
                                                     0x0b, 0x49, 0x6a, 0x8a, 0x20, 0xff, 0x00, 0xe5, 0x83, 0xc3};

namespace spake2_detail {

using Block = std::array<std::uint8_t, 32>;

void hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data, std::uint8_t* out) {
  unsigned int size = 32;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out, &size);
}

void sha256(std::span<const std::uint8_t> data, std::uint8_t* out) {
  unsigned int size = 32;
  EVP_Digest(data.data(), data.size(), out, &size, EVP_sha256(), nullptr);
}

// A view, not a copy: it is valid only while the text is.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace spake2_detail

base::SecretKey32 spake2_password_scalar(std::span<const std::uint8_t> password) {
  using namespace spake2_detail;
  constexpr std::string_view info = "SPAKE2 pw";
  base::SecretKey32 prk;
  // HKDF-Extract with an empty salt. HMAC pads a short key with zeros, so this equals a salt of 32
  // zero bytes.
  hmac_sha256({}, password, prk.data());
  // Two HKDF-Expand blocks give the 48 bytes.
  base::SecretBytes okm(64, 0);
  // The first block is the HMAC of the info text followed by the counter byte 1.
  base::SecretBytes input(info.begin(), info.end());
  input.push_back(1);
  hmac_sha256(prk.bytes(), input, okm.data());
  // The second block is chained: its input is the first block, the info text and the counter byte
  // 2. Only its first 16 bytes are used.
  input.assign(okm.begin(), okm.begin() + 32);
  input.insert(input.end(), info.begin(), info.end());
  input.push_back(2);
  hmac_sha256(prk.bytes(), input, okm.data() + 32);
  // Big-endian 48 bytes become a little-endian 64-byte number.
  base::SecretBytes wide(64, 0);
  // The most significant byte, okm[0], lands at wide[47]. The bytes wide[48] to wide[63] stay
  // zero, so widening to the 64 bytes the reduction reads does not change the number.
  std::reverse_copy(okm.begin(), okm.begin() + 48, wide.begin());
  base::SecretKey32 scalar;
  crypto_core_ed25519_scalar_reduce(scalar.data(), wide.data());
  return scalar;
}

// The password is copied but the ids are kept as views, so the caller's id text must stay alive
// until the last call of finish.
Spake2::Spake2(Spake2Side side, std::span<const std::uint8_t> password, std::string_view id_a, std::string_view id_b)
    : side_(side), id_a_(id_a), id_b_(id_b), password_(password.begin(), password.end()) {
  base::SecretBytes wide(64, 0);
  randombytes_buf(wide.data(), wide.size());
  crypto_core_ed25519_scalar_reduce(scalar_.data(), wide.data());
  password_scalar_ = spake2_password_scalar(password);
  // Needs both scalars, so it comes last.
  compute_message();
}

// With the scalar given, the message depends only on the arguments, so equal arguments give equal
// messages.
Spake2::Spake2(Spake2Side side, std::span<const std::uint8_t> password, std::string_view id_a, std::string_view id_b,
               std::span<const std::uint8_t, 32> scalar)
    : side_(side), id_a_(id_a), id_b_(id_b), password_(password.begin(), password.end()), scalar_(scalar) {
  password_scalar_ = spake2_password_scalar(password);
  compute_message();
}

// With own scalar x, password scalar w and base point G, side A sends xG + wM and side B sends yG
// + wN. The password part hides the point from anyone who does not know w.
void Spake2::compute_message() {
  const auto& blinding = side_ == Spake2Side::a ? spake2_point_m : spake2_point_n;
  std::array<std::uint8_t, 32> base_part{};
  std::array<std::uint8_t, 32> password_part{};
  // The side byte is the enum's own value, so side A's message begins with 'A' (0x41).
  message_[0] = static_cast<std::uint8_t>(side_);
  // Both fail only for a scalar of zero (chance 2^-252); the message then
  // holds no valid point and every peer refuses it.
  if (crypto_scalarmult_ed25519_base_noclamp(base_part.data(), scalar_.data()) != 0 ||
      crypto_scalarmult_ed25519_noclamp(password_part.data(), password_scalar_.data(), blinding.data()) != 0 ||
      crypto_core_ed25519_add(message_.data() + 1, base_part.data(), password_part.data()) != 0)
    std::fill(message_.begin() + 1, message_.end(), 0);
}

// Side A receives yG + wN, subtracts wN to get yG and multiplies by x; side B reaches the same xyG
// from xG + wM. The message is checked in full before any of this arithmetic. The object is not
// changed, so a refused message does not spoil it for another call.
std::expected<base::SecretKey32, Spake2Error> Spake2::finish(std::span<const std::uint8_t> peer_message) const {
  using namespace spake2_detail;
  const auto peer_side = side_ == Spake2Side::a ? Spake2Side::b : Spake2Side::a;
  if (peer_message.size() != spake2_message_size) return std::unexpected(Spake2Error::bad_message);
  if (peer_message[0] != static_cast<std::uint8_t>(peer_side)) return std::unexpected(Spake2Error::bad_message);
  const std::uint8_t* peer_point = peer_message.data() + 1;
  // libsodium also refuses points of small order or outside the main subgroup, which could confine
  // the shared point to a few values.
  if (crypto_core_ed25519_is_valid_point(peer_point) != 1) return std::unexpected(Spake2Error::bad_message);
  // An exact echo already failed on the side byte; this catches our own point sent back under the
  // peer's side byte.
  if (std::equal(peer_point, peer_point + 32, message_.data() + 1)) return std::unexpected(Spake2Error::reflected);
  // Remove the peer's blinding, then multiply by our scalar.
  const auto& unblinding = side_ == Spake2Side::a ? spake2_point_n : spake2_point_m;
  Block blind{};
  Block unblinded{};
  base::SecretKey32 shared_point;
  // If the peer's point equals the blinding, the difference is the identity, and the last
  // multiplication refuses it.
  if (crypto_scalarmult_ed25519_noclamp(blind.data(), password_scalar_.data(), unblinding.data()) != 0 ||
      crypto_core_ed25519_sub(unblinded.data(), peer_point, blind.data()) != 0 ||
      crypto_scalarmult_ed25519_noclamp(shared_point.data(), scalar_.data(), unblinded.data()) != 0)
    return std::unexpected(Spake2Error::degenerate);
  // The transcript has A's point before B's whichever side runs this; ordering by own and peer
  // would give the two ends different keys.
  const std::uint8_t* point_a = side_ == Spake2Side::a ? message_.data() + 1 : peer_point;
  const std::uint8_t* point_b = side_ == Spake2Side::a ? peer_point : message_.data() + 1;
  // Six fields of 32 bytes, 192 in all. The password and ids go in as hashes, so each has a fixed
  // width and the ids "ab", "c" cannot run together into the same bytes as "a", "bc".
  base::SecretBytes transcript(32 * 6, 0);
  sha256(password_, transcript.data());
  sha256(bytes_of(id_a_), transcript.data() + 32);
  sha256(bytes_of(id_b_), transcript.data() + 64);
  std::copy(point_a, point_a + 32, transcript.data() + 96);
  std::copy(point_b, point_b + 32, transcript.data() + 128);
  std::copy(shared_point.data(), shared_point.data() + 32, transcript.data() + 160);
  base::SecretKey32 key;
  sha256(transcript, key.data());
  return key;
}

}  // namespace safecore::lan_sync
