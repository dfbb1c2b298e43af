#include "watchtower_core/tests/https/https_stand_in.hpp"

#include <httplib.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

void run_or_throw(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("test certificate command failed: " + command);
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& folder) {
  TestCertificates out{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  const auto ca_key = folder / "ca.key";
  const auto request = folder / "server.csr";
  const auto extensions = folder / "server.ext";
  run_or_throw(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
      "'/CN=Orbalen Test CA' -keyout " +
      quoted(ca_key) + " -out " + quoted(out.ca_file));
  run_or_throw("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' -keyout " +
               quoted(out.server_key) + " -out " + quoted(request));
  {
    std::FILE* ext = std::fopen(extensions.c_str(), "w");
    if (ext == nullptr) throw std::runtime_error("cannot write the certificate extensions");
    std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\n", ext);
    std::fclose(ext);
  }
  run_or_throw("openssl x509 -req -days 2 -in " + quoted(request) + " -CA " + quoted(out.ca_file) + " -CAkey " +
               quoted(ca_key) + " -CAcreateserial -extfile " + quoted(extensions) + " -out " + quoted(out.server_cert));
  return out;
}

struct HttpsStandIn::Server {
  Server(const TestCertificates& certificates)
      : server(certificates.server_cert.c_str(), certificates.server_key.c_str()) {}
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;
};

HttpsStandIn::HttpsStandIn(const std::filesystem::path& folder, Handler handler)
    : certificates_(make_test_certificates(folder)), handler_(std::move(handler)) {
  server_ = std::make_unique<Server>(certificates_);
  if (!server_->server.is_valid()) throw std::runtime_error("the test server cannot load its certificate");
  const auto answer = [this](const httplib::Request& in, httplib::Response& out) {
    StandInRequest request{in.path, {}, in.method, in.body};
    for (const auto& [name, value] : in.headers) request.headers.emplace(lower(name), value);
    for (const auto& [name, file] : in.files)
      request.parts.push_back({file.name, file.filename, file.content_type, file.content});
    StandInReply reply = handle(std::move(request));
    out.status = reply.status;
    for (const auto& [name, value] : reply.headers) out.set_header(name, value);
    out.set_content(reply.body, "text/plain");
  };
  server_->server.Get(R"(/.*)", answer);
  server_->server.Post(R"(/.*)", answer);
  server_->port = server_->server.bind_to_any_port("127.0.0.1");
  if (server_->port <= 0) throw std::runtime_error("the test server cannot bind");
  server_->thread = std::thread([this] { server_->server.listen_after_bind(); });
  while (!server_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsStandIn::~HttpsStandIn() {
  server_->server.stop();
  if (server_->thread.joinable()) server_->thread.join();
}

std::string HttpsStandIn::origin() const { return "https://127.0.0.1:" + std::to_string(server_->port); }

std::vector<StandInRequest> HttpsStandIn::requests() const {
  std::lock_guard hold(mutex_);
  return requests_;
}

StandInReply HttpsStandIn::handle(StandInRequest request) {
  const int now_running = ++running_;
  int peak = peak_.load();
  while (now_running > peak && !peak_.compare_exchange_weak(peak, now_running)) {
  }
  StandInReply reply = handler_(request);
  {
    std::lock_guard hold(mutex_);
    requests_.push_back(std::move(request));
  }
  if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
  --running_;
  return reply;
}

}  // namespace test_support
