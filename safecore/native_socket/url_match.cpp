/*
 * Decides whether a stored URL belongs to a host: url_host extracts a lower-case host with
 * libcurl's parser, and url_matches_host compares it exactly, then by registrable domain.
 */
#include "safecore/native_socket/url_match.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "vault_core/host_match.hpp"

namespace safecore::native_socket {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

}  // namespace

std::optional<std::string> url_host(std::string_view url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  // Without a scheme the parse fails; the flag admits schemes libcurl cannot transfer.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::nullopt;
  std::string out = ascii_lower(host);
  // The host string is libcurl's allocation, released once `out` holds its own copy.
  curl_free(host);
  if (out.empty()) return std::nullopt;
  return out;
}

bool url_matches_host(std::string_view url, std::string_view host) {
  // An entry saved as a bare "Example.com" has no parsable host, so the whole text serves as one:
  // "example.com".
  const std::string candidate = url_host(url).value_or(ascii_lower(url));
  const std::string wanted = ascii_lower(host);
  if (candidate == wanted) return true;
  const auto a = vault_core::host_match::registrable_domain(candidate);
  const auto b = vault_core::host_match::registrable_domain(wanted);
  // Both sides need a registrable domain; two missing ones do not count as equal.
  return a && b && *a == *b;
}

}  // namespace safecore::native_socket
