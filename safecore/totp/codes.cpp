/*
 * Turns a one-time secret into decimal codes and checks typed codes against them. code_at_counter
 * does the cryptographic work, from HMAC to digits; code_at_time and matching_step divide the Unix
 * time by the period to get its counter, so both number the steps alike. Nothing is remembered
 * between calls: a matching step goes back to the caller, and a failure in code_at_counter passes
 * through the other two unchanged.
 */
#include "safecore/totp/codes.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <span>

namespace safecore::totp {

namespace {

const EVP_MD* digest_of(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::sha256: return EVP_sha256();
    case HashAlgorithm::sha512: return EVP_sha512();
    // Leaves the switch for the final return, which also gives values outside the enumerators a
    // digest.
    case HashAlgorithm::sha1: break;
  }
  return EVP_sha1();
}

// Wipes a fixed buffer when the scope ends, on every path.
template <std::size_t N>
struct WipedBuffer {
  std::array<std::uint8_t, N> bytes{};
  ~WipedBuffer() { base::secure_wipe(bytes.data(), bytes.size()); }
};

// With max_digits the result is 10^10, which needs the 64-bit type.
std::uint64_t power_of_ten(std::uint32_t exponent) {
  std::uint64_t value = 1;
  for (std::uint32_t i = 0; i < exponent; ++i) value *= 10;
  return value;
}

}  // namespace

std::expected<base::SecretString, std::string_view> code_at_counter(const OtpSecret& secret, std::uint64_t counter) {
  if (secret.digits < min_digits || secret.digits > max_digits) return std::unexpected("unsupported digit count");
  // HMAC takes the key length as an int, so a longer key would be cut by the cast below.
  if (secret.key.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("secret too long");
  WipedBuffer<8> message;
  // Fills from the last byte backwards to get big-endian order: counter 258 ends in the bytes 1,
  // 2.
  for (int i = 7; i >= 0; --i, counter >>= 8) message.bytes[static_cast<std::size_t>(i)] = counter & 0xFF;
  WipedBuffer<EVP_MAX_MD_SIZE> mac;
  unsigned int mac_size = 0;
  if (HMAC(digest_of(secret.algorithm), secret.key.data(), static_cast<int>(secret.key.size()), message.bytes.data(),
           message.bytes.size(), mac.bytes.data(), &mac_size) == nullptr ||
      mac_size < 20) {
    return std::unexpected("hmac failed");
  }
  // The low four bits of the last byte give an offset of 0 to 15. The four bytes read from there
  // end at index 18 at most, which the 20-byte minimum above covers.
  const std::size_t offset = mac.bytes[mac_size - 1] & 0x0F;
  std::uint64_t value = (std::uint64_t{mac.bytes[offset]} & 0x7F) << 24 | std::uint64_t{mac.bytes[offset + 1]} << 16 |
                        std::uint64_t{mac.bytes[offset + 2]} << 8 | std::uint64_t{mac.bytes[offset + 3]};
  // The top bit was masked off, so the value has 31 bits. With 6 digits, 1234007 becomes 234007;
  // with 10 digits the modulus exceeds the value and changes nothing.
  value %= power_of_ten(secret.digits);
  base::SecretString code;
  code.resize(secret.digits, '0');
  // Writes from the right and stops once the value is used up, leaving the '0' fill as padding: 42
  // gives "000042".
  for (std::size_t i = secret.digits; i-- > 0 && value > 0; value /= 10) code[i] = static_cast<char>('0' + value % 10);
  base::secure_wipe(&value, sizeof value);
  return code;
}

std::expected<CodeAtTime, std::string_view> code_at_time(const OtpSecret& secret, std::uint64_t unix_seconds) {
  if (secret.period == 0 || secret.period > max_period) return std::unexpected("unsupported period");
  auto code = code_at_counter(secret, unix_seconds / secret.period);
  if (!code) return std::unexpected(code.error());
  // With a period of 30, second 59 leaves 1 and second 60 starts a new step with 30.
  return CodeAtTime{std::move(*code), static_cast<std::uint32_t>(secret.period - unix_seconds % secret.period)};
}

std::expected<std::optional<std::uint64_t>, std::string_view> matching_step(const OtpSecret& secret,
                                                                            std::string_view code,
                                                                            std::uint64_t unix_seconds,
                                                                            std::uint32_t window) {
  // Must come before the division, which a period of 0 would break.
  if (secret.period == 0 || secret.period > max_period) return std::unexpected("unsupported period");
  window = std::min(window, max_window);
  const std::uint64_t current = unix_seconds / secret.period;
  // Both ends are clamped because unsigned arithmetic would wrap: step 1 with window 2 searches 0
  // to 3.
  const std::uint64_t first = current >= window ? current - window : 0;
  const std::uint64_t last = current <= std::numeric_limits<std::uint64_t>::max() - window
                                 ? current + window
                                 : std::numeric_limits<std::uint64_t>::max();
  const std::span<const std::uint8_t> typed(reinterpret_cast<const std::uint8_t*>(code.data()), code.size());
  for (std::uint64_t step = first;; ++step) {
    auto expected_code = code_at_counter(secret, step);
    if (!expected_code) return std::unexpected(expected_code.error());
    if (base::constant_time_equal(expected_code->as_bytes(), typed)) return step;
    // The end is tested after the work, not in the loop header: if last is the largest 64-bit
    // value, step <= last would hold for ever.
    if (step == last) break;
  }
  return std::nullopt;
}

}  // namespace safecore::totp
