/*
 * Runs a TLS server on its own thread and answers GET requests from a fixed table of paths. The
 * handler logs each request under the mutex, looks its path up in the table and sends the matching
 * status and header. The constructor returns only once the server is running, so a test can
 * connect at once.
 */
#include "vault_ui/tests/support/probe_stand_in.hpp"

#include <httplib.h>

#include <stdexcept>
#include <thread>

#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace probe_stand_in {

struct ProbeServer::Server {
  Server(const test_support::TestCertificates& certificates)
      : server(certificates.server_cert.c_str(), certificates.server_key.c_str()) {}
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;
};

ProbeServer::ProbeServer(const std::filesystem::path& folder, std::map<std::string, Answer> answers)
    : answers_(std::move(answers)) {
  std::filesystem::create_directories(folder);
  const auto certificates = test_support::make_test_certificates(folder);
  ca_file_ = certificates.ca_file;
  server_ = std::make_unique<Server>(certificates);
  if (!server_->server.is_valid()) throw std::runtime_error("the probe server cannot load its certificate");
  // Logged before any delay or lookup, so a test sees a slow or unknown path while its answer is
  // still pending.
  server_->server.Get(R"(/.*)", [this](const httplib::Request& in, httplib::Response& out) {
    {
      std::lock_guard hold(mutex_);
      requests_.push_back(in.method + " " + in.path);
    }
    const auto found = answers_.find(in.path);
    if (found == answers_.end()) {
      out.status = 404;
      return;
    }
    if (found->second.delay.count() > 0) std::this_thread::sleep_for(found->second.delay);
    out.status = found->second.status;
    if (!found->second.location.empty()) out.set_header("Location", found->second.location);
  });
  // The system picks a free port, so the port is known only from here on.
  server_->port = server_->server.bind_to_any_port("127.0.0.1");
  if (server_->port <= 0) throw std::runtime_error("the probe server cannot bind");
  server_->thread = std::thread([this] { server_->server.listen_after_bind(); });
  while (!server_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ProbeServer::~ProbeServer() {
  // Stopping first makes the listen call return; joining before that would wait for ever.
  server_->server.stop();
  if (server_->thread.joinable()) server_->thread.join();
}

int ProbeServer::port() const noexcept { return server_->port; }
std::string ProbeServer::origin() const { return "https://127.0.0.1:" + std::to_string(server_->port); }

std::vector<std::string> ProbeServer::requests() const {
  std::lock_guard hold(mutex_);
  return requests_;
}

}  // namespace probe_stand_in
