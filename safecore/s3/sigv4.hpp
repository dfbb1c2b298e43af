// AWS Signature Version 4 for the S3-compatible store, written on OpenSSL's
// SHA-256 and HMAC: the canonical request, the string to sign, the derived
// key and the "Authorization" value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret.hpp"
#include "base/time.hpp"

namespace safecore::s3 {

struct SigningCredentials {
  std::string access_key;
  base::SecretString secret_key;
  std::string region;
  std::string service = "s3";
};

struct SigningRequest {
  std::string method;
  std::string path;                                          // raw, "/"-separated; each segment is encoded when signed
  std::vector<std::pair<std::string, std::string>> query;    // raw names and values
  std::vector<std::pair<std::string, std::string>> headers;  // every header to sign, "host" included
  std::string payload_sha256;                                // lower-case hex
};

struct Signature {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signed_headers;
  std::string signature;  // lower-case hex
  base::SecretString authorization;
};

// "20150830T123600Z"
std::string amz_date(base::WallTime time);
// Unreserved characters kept, everything else "%XX"; "/" kept when `keep_slash`.
std::string uri_encode(std::string_view text, bool keep_slash);
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Signs at `time`; the caller sends the same "x-amz-date" header it signed.
Signature sign(const SigningCredentials& credentials, const SigningRequest& request, base::WallTime time);

}  // namespace safecore::s3
