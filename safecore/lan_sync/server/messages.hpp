// A request as the router receives it and the reply it gives back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::lan_sync::server {

inline constexpr std::string_view text_plain = "text/plain; charset=utf-8";
inline constexpr std::string_view application_json = "application/json";
inline constexpr std::string_view octet_stream = "application/octet-stream";

struct LanRequest {
  std::string method;
  std::string path;
  std::optional<std::string> path_param;
  std::optional<base::SecretString> bearer_token;
  std::string body;  // empty for methods other than POST and PUT
};

struct LanResponse {
  std::uint16_t status = 200;
  std::string content_type{text_plain};
  std::string body;

  static LanResponse text(std::uint16_t status, std::string_view body) {
    return {status, std::string(text_plain), std::string(body)};
  }
  static LanResponse json(std::string body) { return {200, std::string(application_json), std::move(body)}; }
};

}  // namespace safecore::lan_sync::server
