/*
 * Turns a pairing code and a shared key into the exact bytes both ends must agree on, and reads
 * members of pairing messages. A code is drawn as a number and written as six digits;
 * pairing_password() trims what a user typed, using the UTF-8 helpers to recognise Unicode white
 * space. pair_confirmation() then binds the agreed key to a label and a fingerprint. The functions
 * share no state.
 */
#include "safecore/lan_sync/pairing_protocol.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"

namespace safecore::lan_sync {

std::string pairing_code_text(std::uint32_t number) { return fmt::format("{:06}", number % 1'000'000u); }

base::SecretString new_random_pairing_code() {
  // A draw of 42 becomes "000042", so a code has six digits whatever its value.
  return base::SecretString(pairing_code_text(randombytes_uniform(1'000'000u)));
}

namespace pairing_protocol_detail {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `text`'s front, with its length; none for
// invalid UTF-8.
std::pair<char32_t, std::size_t> first_code_point(std::string_view text) {
  const std::size_t length = base::utf8_sequence_length(text);
  // Length 0 tells both trimming loops to stop, so invalid or cut-off bytes stay in the password.
  if (length == 0 || length > text.size()) return {0xFFFD, 0};
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  if (length == 1) return {byte(0), 1};
  // For the bytes E3 80 80 the length is 3: the mask 0x0F leaves 3, and two shifts by six bits
  // give 0x3000, the ideographic space.
  char32_t c = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return {c, length};
}

// The length of the white space that ends `text`.
std::size_t trailing_space(std::string_view text) {
  std::size_t cut = 0;
  while (cut < text.size()) {
    std::size_t start = text.size() - cut - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [c, length] = first_code_point(text.substr(start, text.size() - cut - start));
    // The code point must end exactly where the part already cut begins; otherwise stray
    // continuation bytes would be counted as space.
    if (length == 0 || start + length != text.size() - cut || !is_white_space(c)) break;
    cut += length;
  }
  return cut;
}

}  // namespace pairing_protocol_detail

// The result is a view into the caller's bytes, which must outlive it. It is empty when the code
// is nothing but white space.
std::string_view pairing_password(std::string_view code) {
  using namespace pairing_protocol_detail;
  for (;;) {
    const auto [c, length] = first_code_point(code);
    if (length == 0 || !is_white_space(c)) break;
    code.remove_prefix(length);
  }
  code.remove_suffix(trailing_space(code));
  return code;
}

std::array<std::uint8_t, 32> pair_confirmation(const base::SecretKey32& key, std::string_view label,
                                               std::string_view fingerprint) {
  std::string data(label);
  // Folds ASCII letters only, independent of the locale, so "AB" and "ab" give the same MAC.
  for (char c : fingerprint) data.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  std::array<std::uint8_t, 32> mac{};
  unsigned int size = 32;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac.data(), &size);
  return mac;
}

const base::SecretString* text_member(const base::json::Value& body, std::string_view key) {
  const base::json::Value* member = body.find(key);
  return member != nullptr ? member->if_string() : nullptr;
}

std::optional<base::SecretBytes> base64_member(const base::json::Value& body, std::string_view key) {
  const base::SecretString* text = text_member(body, key);
  if (text == nullptr) return std::nullopt;
  auto bytes = base::base64_decode(text->view(), base::Base64Form::standard_padded);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace safecore::lan_sync
