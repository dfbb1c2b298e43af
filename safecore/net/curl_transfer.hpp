// What the HTTPS clients on libcurl share: the base-address rule (https, or
// http to a loopback host for stand-ins) and a reply body capped as it arrives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "watchtower_core/checks/curl_url.hpp"

namespace safecore::net {

inline bool is_loopback_host(std::string_view host) noexcept {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// https anywhere; http only to this machine.
inline bool secure_or_loopback(CURLU* url) {
  using watchtower_core::checks::url_part;
  const auto scheme = url_part(url, CURLUPART_SCHEME);
  if (scheme == "https") return true;
  const auto host = url_part(url, CURLUPART_HOST);
  return scheme == "http" && host && is_loopback_host(*host);
}

// The body as it arrives, refused past the limit.
struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
};

inline std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (sink.body.size() + bytes > sink.limit) {
    sink.too_large = true;
    return 0;  // aborts the transfer
  }
  sink.body.append(data, bytes);
  return bytes;
}

}  // namespace safecore::net
