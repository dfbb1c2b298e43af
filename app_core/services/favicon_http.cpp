#include "app_core/services/favicon_http.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <memory>

#include "app_core/net/https_client.hpp"
#include "platform/net/https_client.hpp"

namespace app_core::services {

namespace favicon_http {

bool in_v4(std::uint32_t address, std::uint32_t network, int bits) {
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (address & mask) == (network & mask);
}

bool public_v4(std::uint32_t a, bool allow_loopback) {
  if (in_v4(a, 0x7F000000, 8)) return allow_loopback;
  struct Block {
    std::uint32_t network;
    int bits;
  };
  static constexpr std::array<Block, 12> blocked = {{{0x00000000, 8},
                                                     {0x0A000000, 8},
                                                     {0x64400000, 10},
                                                     {0xA9FE0000, 16},
                                                     {0xAC100000, 12},
                                                     {0xC0000000, 24},
                                                     {0xC0A80000, 16},
                                                     {0xC6120000, 15},
                                                     {0xE0000000, 4},
                                                     {0xF0000000, 4},
                                                     {0xC0000200, 24},
                                                     {0xC6336400, 24}}};
  for (const auto& block : blocked)
    if (in_v4(a, block.network, block.bits)) return false;
  return true;
}

}  // namespace favicon_http

bool is_public_address(const std::string& ip, bool allow_loopback) noexcept {
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return favicon_http::public_v4(ntohl(v4.s_addr), allow_loopback);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, ip.c_str(), &v6) != 1) return false;
  const std::uint8_t* b = v6.s6_addr;
  static constexpr std::uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr std::uint8_t unspecified[16] = {};
  if (std::memcmp(b, loopback, 16) == 0) return allow_loopback;
  if (std::memcmp(b, unspecified, 16) == 0) return false;
  static constexpr std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b, mapped, 12) == 0) {
    const std::uint32_t a =
        (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15];
    return favicon_http::public_v4(a, allow_loopback);
  }
  if ((b[0] & 0xFE) == 0xFC) return false;                  // unique-local fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local fe80::/10
  if (b[0] == 0xFF) return false;                           // multicast
  return true;
}

FaviconHttp::FaviconHttp(FaviconAddressPolicy policy) : policy_(std::move(policy)) {
  net::HttpsClientOptions options;
  options.extra_ca_files = policy_.extra_ca_files;
  options.system_roots = policy_.system_roots;
  trust_ = net::CurlHttpsClient(options).shared_trust();
}

std::optional<FaviconReply> FaviconHttp::get(const FaviconGet& request) const {
  // Every connection, redirects included, must reach a public address.
  platform::net::HttpsOptions options;
  options.schemes = platform::net::Schemes::https_only;
  options.trust_pem = trust_;
  options.connect_timeout = request.connect_limit;
  options.response_start_limit = request.start_limit;
  options.timeout = request.total_limit;
  options.max_redirects = request.follow_redirects ? 10 : 0;
  options.status_is_error = false;
  options.idle_connections = 0;
  options.connect_to = policy_.connect_to;
  options.address_allowed = [allow_loopback = policy_.allow_loopback](std::string_view ip) {
    return is_public_address(std::string(ip), allow_loopback);
  };
  platform::net::HttpRequest get;
  get.url = request.url;
  for (const auto& [name, value] : request.headers) get.headers.push_back({name, base::SecretString(value)});
  get.reply_limit = request.max_body;
  auto reply = platform::net::HttpsClient(std::move(options)).send(get);
  if (!reply) return std::nullopt;
  return FaviconReply{reply->status, std::move(reply->body), std::move(reply->final_url),
                      std::move(reply->redirect_url)};
}

}  // namespace app_core::services
