// A loopback HTTPS server for tests of outside services: its own certificate
// authority (made with `openssl req`), trusted by the client under test
// alone, and a handler that answers each request. Records every request's
// path and headers, and the most requests handled at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// A CA and a server certificate for 127.0.0.1 and localhost, in `folder`.
struct TestCertificates {
  std::filesystem::path ca_file;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};
TestCertificates make_test_certificates(const std::filesystem::path& folder);

// One part of a multipart/form-data body (which the server takes apart).
struct StandInPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct StandInRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string method = "GET";
  std::string body;
  std::vector<StandInPart> parts{};  // by name, each name's parts in the order sent
};

struct StandInReply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};  // waited before answering
  std::map<std::string, std::string> headers{};
};

class HttpsStandIn {
 public:
  using Handler = std::function<StandInReply(const StandInRequest&)>;

  // Starts serving on a free loopback port; `folder` receives the certificates.
  HttpsStandIn(const std::filesystem::path& folder, Handler handler);
  ~HttpsStandIn();
  HttpsStandIn(const HttpsStandIn&) = delete;
  HttpsStandIn& operator=(const HttpsStandIn&) = delete;

  // "https://127.0.0.1:<port>"
  std::string origin() const;
  const std::filesystem::path& ca_file() const noexcept { return certificates_.ca_file; }

  std::vector<StandInRequest> requests() const;
  int peak_concurrency() const noexcept { return peak_.load(); }

 private:
  struct Server;
  StandInReply handle(StandInRequest request);

  TestCertificates certificates_;
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<StandInRequest> requests_;
  std::atomic<int> running_{0};
  std::atomic<int> peak_{0};
  std::unique_ptr<Server> server_;
};

}  // namespace test_support
