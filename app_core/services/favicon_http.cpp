#include "app_core/services/favicon_http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <array>
#include <cstring>
#include <memory>

#include "app_core/net/curl_transfer.hpp"
#include "app_core/net/https_client.hpp"

namespace app_core::services {

namespace favicon_http {

// The address check's state beside the shared transfer.
struct Transfer {
  net::CurlTransfer io;
  bool refused = false;
  const FaviconAddressPolicy* policy = nullptr;
};

// Runs once a connection stands, before each request is sent (also after
// a redirect): the address it reached must be public.
int on_prerequest(void* user, char* primary_ip, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (is_public_address(primary_ip, transfer.policy->allow_loopback)) return CURL_PREREQFUNC_OK;
  transfer.refused = true;
  return CURL_PREREQFUNC_ABORT;
}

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
  trust_ = net::CurlHttpsClient(options).trust_bundle();
}

std::optional<FaviconReply> FaviconHttp::get(const FaviconGet& request) const {
  using namespace favicon_http;  // NOLINT: this request's callbacks
  if (!request.url.starts_with("https://")) return std::nullopt;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return std::nullopt;
  CURL* handle = easy.get();
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers)
    headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(nullptr, &curl_slist_free_all);
  for (const auto& line : policy_.connect_to) connect_to.reset(curl_slist_append(connect_to.release(), line.c_str()));
  Transfer transfer;
  transfer.io.limit = request.max_body;
  transfer.io.start_deadline = std::chrono::steady_clock::now() + request.start_limit;
  transfer.policy = &policy_;
  curl_blob roots{const_cast<char*>(trust_.data()), trust_.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (connect_to) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get());
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &on_prerequest);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
  net::attach_transfer(handle, transfer.io);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_limit.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_limit.count()));
  if (curl_easy_perform(handle) != CURLE_OK || transfer.refused) return std::nullopt;
  FaviconReply reply;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
  char* url = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) reply.final_url = url;
  char* location = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    reply.redirect_url = location;
  reply.body = std::move(transfer.io.body);
  return reply;
}

}  // namespace app_core::services
