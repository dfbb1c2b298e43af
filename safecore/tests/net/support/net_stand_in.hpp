// A loopback HTTPS server for the cloud-store tests: the test certificate
// authority of https_stand_in, every method, and the whole request (method,
// target, headers, body) handed to the test's handler.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace net_stand_in {

struct Request {
  std::string method;
  std::string path;                            // without the query
  std::string target;                          // as sent, query included
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
};

class Server {
 public:
  using Handler = std::function<Reply(const Request&)>;

  // Serves on a free loopback port with a certificate made in `folder`.
  Server(const std::filesystem::path& folder, Handler handler);
  // Serves with the given certificate and key instead.
  Server(test_support::TestCertificates certificates, Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string origin() const;  // "https://127.0.0.1:<port>"
  int port() const noexcept;
  const test_support::TestCertificates& certificates() const noexcept { return certificates_; }
  std::vector<Request> requests() const;

 private:
  struct Impl;
  Reply handle(Request request);

  test_support::TestCertificates certificates_;
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::unique_ptr<Impl> impl_;
};

// SHA-256 of the DER form of a PEM certificate file.
std::array<std::uint8_t, 32> certificate_sha256(const std::filesystem::path& pem);
// The DER form of a PEM certificate file.
std::vector<std::uint8_t> certificate_der(const std::filesystem::path& pem);

}  // namespace net_stand_in
