/*
 * Runs an HTTPS server on a loopback port and lets a test's handler answer its requests. httplib's
 * threads call the route, which copies each request into a plain struct, runs the handler, records
 * the request and fills in the response. The record is shared with the test thread under a mutex;
 * the handler runs outside it, so it must cope with simultaneous calls. Two separate helpers read
 * a PEM certificate with OpenSSL for tests that need its fingerprint or its DER bytes.
 */
#include "safecore/tests/net/support/net_stand_in.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace net_stand_in {

namespace {

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Keeps the httplib types out of the header, which only declares this struct.
struct Server::Impl {
  explicit Impl(const test_support::TestCertificates& certificates)
      : server(certificates.server_cert.c_str(), certificates.server_key.c_str()) {}
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;
};

Server::Server(const std::filesystem::path& folder, Handler handler)
    : Server(test_support::make_test_certificates(folder), std::move(handler)) {}

Server::Server(test_support::TestCertificates certificates, Handler handler)
    : certificates_(std::move(certificates)), handler_(std::move(handler)) {
  impl_ = std::make_unique<Impl>(certificates_);
  if (!impl_->server.is_valid()) throw std::runtime_error("the test server cannot load its certificate");
  // Holds `this`, which stays valid because a Server cannot be copied or moved and its destructor
  // joins the listening thread.
  const auto route = [this](const httplib::Request& in, httplib::Response& out) {
    Request request{in.method, in.path, in.target, {}, in.body};
    // emplace keeps the first value where a header name comes twice, also when the two differ only
    // in case.
    for (const auto& [name, value] : in.headers) request.headers.emplace(lower(name), value);
    Reply reply = handle(std::move(request));
    out.status = reply.status;
    for (const auto& [name, value] : reply.headers) out.set_header(name, value);
    out.body = std::move(reply.body);
  };
  impl_->server.Get(R"(/.*)", route);
  impl_->server.Post(R"(/.*)", route);
  impl_->server.Put(R"(/.*)", route);
  impl_->server.Delete(R"(/.*)", route);
  impl_->server.Patch(R"(/.*)", route);
  impl_->server.Options(R"(/.*)", route);
  // Bound before the thread starts, so a failure throws here and port() is settled from then on.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("the test server cannot bind");
  // The constructor then waits until the server runs, so a client can connect as soon as it
  // returns.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Server::~Server() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string Server::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
int Server::port() const noexcept { return impl_->port; }

std::vector<Request> Server::requests() const {
  std::lock_guard hold(mutex_);
  return requests_;
}

Reply Server::handle(Request request) {
  // The handler runs first, as the request is moved into the record afterwards; if it throws,
  // nothing is recorded.
  Reply reply = handler_(request);
  {
    std::lock_guard hold(mutex_);
    // Recorded before the delay and the answer, so a client that got its reply, or gave up during
    // the delay, finds its request in requests().
    requests_.push_back(std::move(request));
  }
  if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
  return reply;
}

std::array<std::uint8_t, 32> certificate_sha256(const std::filesystem::path& pem) {
  std::FILE* file = std::fopen(pem.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("cannot open the certificate");
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (cert == nullptr) throw std::runtime_error("cannot read the certificate");
  std::array<std::uint8_t, 32> digest{};
  unsigned int size = 0;
  // The digest is taken over the certificate's DER form, so the PEM file's line breaks or
  // surrounding text do not change it.
  X509_digest(cert, EVP_sha256(), digest.data(), &size);
  X509_free(cert);
  return digest;
}

std::vector<std::uint8_t> certificate_der(const std::filesystem::path& pem) {
  std::FILE* file = std::fopen(pem.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("cannot open the certificate");
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (cert == nullptr) throw std::runtime_error("cannot read the certificate");
  unsigned char* der = nullptr;
  // With a null pointer, i2d_X509 allocates the buffer itself; it is copied into the vector and
  // must go back through OPENSSL_free.
  const int size = i2d_X509(cert, &der);
  X509_free(cert);
  if (size <= 0) throw std::runtime_error("cannot encode the certificate");
  std::vector<std::uint8_t> bytes(der, der + size);
  OPENSSL_free(der);
  return bytes;
}

}  // namespace net_stand_in
