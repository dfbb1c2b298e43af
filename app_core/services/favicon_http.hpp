// The site icon fetcher's requests to web sites: blocking GETs through the
// one HTTPS client (the fetcher runs them off the GUI thread) with per-request limits, a
// body cap, redirects to https only, and an address check of every
// connection after name resolution, redirects included, so that a name in
// a vault item can never make the desktop probe the local network.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app_core::services {

struct FaviconAddressPolicy {
  // Only the tests' stand-ins are on loopback.
  bool allow_loopback = false;
  // "host:port:connect-to-host:connect-to-port" lines (CURLOPT_CONNECT_TO),
  // for the tests' names.
  std::vector<std::string> connect_to;
  // PEM files trusted beside the system's and the start-up's roots.
  std::vector<std::string> extra_ca_files;
  // False: no system roots (see HttpsClientOptions).
  bool system_roots = true;
};

// Whether a connection to this numeric address may be made: public unicast
// only (no loopback, private, shared 100.64/10, link-local, unique-local,
// multicast or unspecified address).
bool is_public_address(const std::string& ip, bool allow_loopback) noexcept;

struct FaviconGet {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  bool follow_redirects = true;
  std::chrono::milliseconds connect_limit{3000};
  std::chrono::milliseconds start_limit{3000};  // to the response's first byte
  std::chrono::milliseconds total_limit{6000};  // the whole transfer
  std::size_t max_body = 2 * 1024 * 1024;
};

struct FaviconReply {
  long status = 0;
  std::string body;
  std::string final_url;
  std::string redirect_url;  // where a redirect not followed points, resolved
};

class FaviconHttp {
 public:
  explicit FaviconHttp(FaviconAddressPolicy policy = {});
  // None for every failure: refused address, time-out, oversized body.
  std::optional<FaviconReply> get(const FaviconGet& request) const;

 private:
  FaviconAddressPolicy policy_;
  std::shared_ptr<const std::string> trust_;
};

}  // namespace app_core::services
