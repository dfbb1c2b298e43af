#include "platform/net/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

namespace platform::net {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

Url parse(std::string_view text) {
  Url url(curl_url());
  const std::string owned(text);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

bool is_loopback_host(std::string_view host) noexcept {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool is_loopback_url(std::string_view text) {
  const Url url = parse(text);
  if (!url) return false;
  const auto host = part(url.get(), CURLUPART_HOST);
  return host && is_loopback_host(*host);
}

bool is_secure_or_loopback_url(std::string_view text) {
  const Url url = parse(text);
  if (!url) return false;
  const auto scheme = part(url.get(), CURLUPART_SCHEME);
  if (scheme == "https") return true;
  const auto host = part(url.get(), CURLUPART_HOST);
  return scheme == "http" && host && is_loopback_host(*host);
}

bool url_has_credentials(std::string_view text) {
  const Url url = parse(text);
  return url && (part(url.get(), CURLUPART_USER).has_value() || part(url.get(), CURLUPART_PASSWORD).has_value());
}

std::optional<std::string> origin_of(std::string_view text) {
  const Url url = parse(text);
  if (!url) return std::nullopt;
  const auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  const auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host) return std::nullopt;
  std::ranges::transform(*host, host->begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return fmt::format("{}://{}:{}", *scheme, *host, port.value_or(""));
}

}  // namespace platform::net
