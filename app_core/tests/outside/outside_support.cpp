/*
 * Gives tests file reading and writing, shell commands run with their output captured, and a
 * loopback HTTPS server. The server's constructor builds on the other helpers: it quotes paths
 * into openssl commands, runs each one, throws at the first that fails, and only then loads the
 * resulting certificate. Requests are answered on the server's own threads through the caller's
 * handler and kept in a list guarded by a mutex. The test thread reads or clears that list under
 * the same mutex.
 */
#include "app_core/tests/outside/outside_support.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace outside_support {

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is replaced. The stream is a temporary, closed at the end of its statement, so
// a command started after the return sees all the bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ToolRun run_tool(const std::string& command) {
  ToolRun run;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  // pclose gives a wait status, not the exit code: a command that exits with 3 must be unpacked to
  // become 3. An end by signal keeps no exit code and becomes -1, the same value as a pipe that
  // never opened.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Single quotes stop the shell from expanding anything, but cannot hold a single quote. Each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

std::string python3() { return ORBALEN_PYTHON3; }

}  // namespace outside_support

#include <httplib.h>

#include <stdexcept>
#include <thread>

namespace outside_support {

namespace {

void run_or_throw(const std::string& command) {
  if (run_tool(command).status != 0) throw std::runtime_error("test certificate command failed: " + command);
}

// Changes ASCII letters only, whatever the locale, so header names can be looked up in one
// spelling.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

struct SiteStandIn::Server {
  Server(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {}
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;
};

SiteStandIn::SiteStandIn(const std::filesystem::path& folder, std::vector<std::string> hosts, Handler handler)
    : ca_file_(folder / "site-ca.pem"), handler_(std::move(handler)) {
  std::filesystem::create_directories(folder);
  const auto ca_key = folder / "site-ca.key";
  const auto key = folder / "site.key";
  const auto csr = folder / "site.csr";
  const auto cert = folder / "site.pem";
  const auto ext = folder / "site.ext";
  run_or_throw(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
      "'/CN=Orbalen Site Test CA' -keyout " +
      quoted(ca_key) + " -out " + quoted(ca_file_));
  run_or_throw("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=site' -keyout " +
               quoted(key) + " -out " + quoted(csr));
  // The host names go in while the authority signs, through the extension file. For the host
  // a.test the line ends in "DNS:localhost,DNS:a.test".
  std::string names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
  for (const auto& host : hosts) names += ",DNS:" + host;
  write_file(ext, names + "\n");
  run_or_throw("openssl x509 -req -days 2 -in " + quoted(csr) + " -CA " + quoted(ca_file_) + " -CAkey " +
               quoted(ca_key) + " -CAcreateserial -extfile " + quoted(ext) + " -out " + quoted(cert));
  server_ = std::make_unique<Server>(cert.string(), key.string());
  if (!server_->server.is_valid()) throw std::runtime_error("the site stand-in cannot load its certificate");
  // May run on several server threads at once, so the handler is called without the lock and must
  // guard its own state. The request is recorded before the delay and before the reply leaves, so
  // a client that has its answer finds its request in requests().
  const auto answer = [this](const httplib::Request& in, httplib::Response& out, std::string body) {
    SiteRequest request{in.get_header_value("Host"), in.path, in.method, {}, std::move(body)};
    if (auto colon = request.host.rfind(':'); colon != std::string::npos) request.host.resize(colon);
    // emplace keeps the first value when a header name is repeated.
    for (const auto& [name, value] : in.headers) request.headers.emplace(lower(name), value);
    SiteReply reply = handler_(request);
    {
      std::lock_guard hold(mutex_);
      requests_.push_back(std::move(request));
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    out.status = reply.status;
    for (const auto& [name, value] : reply.headers) out.set_header(name, value);
    out.set_content(reply.body, reply.content_type);
  };
  server_->server.Get(R"(/.*)", [answer](const httplib::Request& in, httplib::Response& out) { answer(in, out, ""); });
  server_->server.Post(R"(/.*)",
                       [answer](const httplib::Request& in, httplib::Response& out) { answer(in, out, in.body); });
  // Binding here rather than in the thread makes the port known, and a failure throwable, before
  // the constructor returns.
  server_->port = server_->server.bind_to_any_port("127.0.0.1");
  if (server_->port <= 0) throw std::runtime_error("the site stand-in cannot bind");
  server_->thread = std::thread([this] { server_->server.listen_after_bind(); });
  while (!server_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The thread uses this object, so it must be joined before the members are destroyed.
SiteStandIn::~SiteStandIn() {
  server_->server.stop();
  if (server_->thread.joinable()) server_->thread.join();
}

int SiteStandIn::port() const noexcept { return server_->port; }
std::string SiteStandIn::origin() const { return "https://127.0.0.1:" + std::to_string(server_->port); }

std::vector<SiteRequest> SiteStandIn::requests() const {
  std::lock_guard hold(mutex_);
  return requests_;
}

void SiteStandIn::clear_requests() {
  std::lock_guard hold(mutex_);
  requests_.clear();
}

}  // namespace outside_support
