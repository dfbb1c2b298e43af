#include "safecore/socket_requests/origin.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/utf8.hpp"
#include "safecore/hosts/url_match.hpp"
#include "vault_core/host_match.hpp"
#include "watchtower_core/checks/curl_url.hpp"

namespace safecore::native_socket {

namespace {

using watchtower_core::checks::CurlUrl;

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

CurlUrl parsed(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url) return url;
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) url.reset();
  return url;
}

unsigned host_flags() {
#ifdef CURLU_PUNYCODE
  return CURLU_PUNYCODE;
#else
  return 0;
#endif
}

}  // namespace

std::expected<std::string, std::string> https_origin_text(std::string_view origin) {
  CurlUrl url = parsed(origin);
  if (!url || part(url.get(), CURLUPART_SCHEME) != "https")
    return std::unexpected(std::string(origin_must_be_https_error));
  auto host = part(url.get(), CURLUPART_HOST, host_flags());
  if (!host || host->empty()) return std::unexpected(std::string(invalid_origin_error));
  std::string text = "https://" + base::ascii_lower(*host);
  if (auto port = part(url.get(), CURLUPART_PORT); port && *port != "443") text += ":" + *port;
  return text;
}

std::optional<std::string> normalize_origin(std::string_view url) {
  const std::string text = url.find("://") == std::string_view::npos ? "https://" + std::string(url) : std::string(url);
  auto host = hosts::url_host(text);
  if (!host || host->empty()) return std::nullopt;
  return host;
}

bool same_site(std::string_view entry_host, std::string_view host) {
  if (entry_host == host) return true;
  auto entry_domain = vault_core::host_match::registrable_domain(entry_host);
  return entry_domain && entry_domain == vault_core::host_match::registrable_domain(host);
}

}  // namespace safecore::native_socket
