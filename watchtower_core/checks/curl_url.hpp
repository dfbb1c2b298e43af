// libcurl's URL parser behind an owning handle, for the checks that read
// addresses (insecure websites, the breach service's base address).
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace watchtower_core::checks {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// One part of a parsed URL; none when the URL has no such part.
inline std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace watchtower_core::checks
