/*
 * Computes AWS Signature Version 4 for a request and returns the authorization header along with
 * its intermediate texts. The request is first reduced to a canonical text, whose hash goes into a
 * string to sign together with the time and scope. A chain of HMACs derives the signing key from
 * the secret. The same encoding and date functions are open to the caller, whose request must
 * match the signed form byte for byte.
 */
#include "safecore/s3/sigv4.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <ctime>

#include <fmt/format.h>

#include "base/encoding.hpp"

namespace safecore::s3 {

namespace {

using Digest = std::array<std::uint8_t, 32>;

// The derived keys are as secret as the key itself: wiped when done.
struct WipedDigest {
  // Wiped in the destructor, so the bytes are cleared on an early exit or an exception as well.
  Digest bytes{};
  ~WipedDigest() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Writes the full 32 bytes of `out`, the digest size of SHA-256.
void hmac(std::span<const std::uint8_t> key, std::string_view data, Digest& out) {
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out.data(), &size);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

// Header values with outer blanks removed and inner runs of spaces made one.
std::string trimmed_value(std::string_view value) {
  std::string out;
  bool blank = false;
  for (const char c : value) {
    if (c == ' ' || c == '\t') {
      // A blank is only remembered here and written once another character follows. Leading and
      // trailing blanks thus vanish, and "  a   b " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

std::string canonical_query(const std::vector<std::pair<std::string, std::string>>& query) {
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [name, value] : query) encoded.emplace_back(uri_encode(name, false), uri_encode(value, false));
  // Sorting follows encoding because the canonical order is that of the encoded text, by name and
  // then by value.
  std::ranges::sort(encoded);
  std::string out;
  for (const auto& [name, value] : encoded) {
    if (!out.empty()) out.push_back('&');
    out += name + "=" + value;
  }
  return out;
}

}  // namespace

// Always UTC, as in 20240229T120000Z. sign takes the first eight characters as the day, so the
// layout must stay.
std::string amz_date(base::WallTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Works byte by byte: a space becomes %20, never "+", and each byte of a multi-byte character gets
// its own escape with upper-case digits. Paths keep their slashes; in query values a slash becomes
// %2F.
std::string uri_encode(std::string_view text, bool keep_slash) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved || (keep_slash && c == '/')) {
      out.push_back(raw);
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0x0f]);
    }
  }
  return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return base::hex_encode(digest);
}

// The payload hash is taken from the request as given; the body itself is not seen here.
Signature sign(const SigningCredentials& credentials, const SigningRequest& request, base::WallTime time) {
  const std::string stamp = amz_date(time);
  const std::string day = stamp.substr(0, 8);
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers) headers.emplace_back(lower(name), trimmed_value(value));
  // The header block and the list of signed names are built from this one sorted list, so both
  // have the same order.
  std::ranges::sort(headers);
  Signature out;
  std::string header_block;
  for (const auto& [name, value] : headers) {
    // Every header line ends with a newline; with the one in the format below, this makes the
    // blank line required after the headers.
    header_block += name + ":" + value + "\n";
    out.signed_headers += (out.signed_headers.empty() ? "" : ";") + name;
  }
  const std::string path = request.path.empty() ? "/" : request.path;
  out.canonical_request =
      fmt::format("{}\n{}\n{}\n{}\n{}\n{}", request.method, uri_encode(path, true), canonical_query(request.query),
                  header_block, out.signed_headers, request.payload_sha256);
  const std::string scope = fmt::format("{}/{}/{}/aws4_request", day, credentials.region, credentials.service);
  const std::string_view canonical = out.canonical_request;
  out.string_to_sign =
      fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", stamp, scope,
                  sha256_hex({reinterpret_cast<const std::uint8_t*>(canonical.data()), canonical.size()}));

  base::SecretString first_key("AWS4");
  first_key.append(credentials.secret_key.view());
  WipedDigest date_key, region_key, service_key, signing_key;
  Digest signature{};
  // Each result is the key of the next step, in the order day, region, service and closing word.
  // The final key therefore fits one day, region and service only, and must agree with the scope
  // above.
  hmac(first_key.as_bytes(), day, date_key.bytes);
  hmac(date_key.bytes, credentials.region, region_key.bytes);
  hmac(region_key.bytes, credentials.service, service_key.bytes);
  hmac(service_key.bytes, "aws4_request", signing_key.bytes);
  hmac(signing_key.bytes, out.string_to_sign, signature);
  out.signature = base::hex_encode(signature);
  out.authorization =
      base::SecretString(fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                                     credentials.access_key, scope, out.signed_headers, out.signature));
  return out;
}

}  // namespace safecore::s3
