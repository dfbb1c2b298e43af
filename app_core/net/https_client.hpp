// The UI's HTTPS client for the maker's services: the one HTTPS client
// (platform/net) on a worker thread, the result completed on the GUI thread. It trusts the system's
// roots plus those the start-up adds, never turns verification off, gives
// each request a limit to the response's start, and reads at most a set
// body size. A failure is the one client's error, by its kind (see
// http_failure.hpp for the screens' reading of it).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_core/async/future.hpp"
#include "base/secret.hpp"
#include "platform/net/https_client.hpp"

namespace app_core::net {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  // Values may be secrets (a bearer token): kept in wiping strings. An
  // empty value drops a field libcurl would otherwise add ("Accept").
  std::vector<std::pair<std::string, base::SecretString>> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // Header fields of the answer, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers{};

  // The first field of that name (lower case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

using HttpTask = async::Future<HttpResponse, platform::net::HttpError>;

class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  virtual HttpTask send(HttpRequest request) = 0;
};

struct HttpsClientOptions {
  // PEM files trusted beside the system's roots.
  std::vector<std::string> extra_ca_files;
  // False: the system's roots are left out (tests, whose stand-ins carry
  // their own authority; every connection parses the whole bundle again).
  bool system_roots = true;
  std::chrono::milliseconds response_start_limit{15000};
  // The whole request, from connecting to the body's end; zero: none.
  std::chrono::milliseconds total_limit{0};
  std::size_t max_body_bytes = 1024 * 1024;
};

// Trusts a PEM certificate in every client made from now on (the roots
// the start-up carries).
void add_process_trusted_pem(std::string pem);

// https anywhere; http only to a loopback host (for stand-ins).
bool is_allowed_url(const std::string& url);

class CurlHttpsClient final : public HttpsClient {
 public:
  explicit CurlHttpsClient(HttpsClientOptions options = {});
  ~CurlHttpsClient() override;

  HttpTask send(HttpRequest request) override;
  // The PEM text the client trusts.
  const std::string& trust_bundle() const noexcept;
  std::shared_ptr<const std::string> shared_trust() const noexcept;

  struct Shared;

 private:
  std::shared_ptr<const Shared> shared_;
};

}  // namespace app_core::net
