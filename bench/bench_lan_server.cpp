// GETs of a 4 KiB and a 1 MiB file from the LAN sync server by `wrk` (two
// threads, eight connections, five seconds each), beside nginx serving the
// same folder over TLS with the same certificate and key: what a tuned
// HTTPS file server does with the same bytes on this machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/tests/temp_dir.hpp"
#include "bench/rclone_server.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace server = safecore::lan_sync::server;

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

// wrk's "Requests/sec:" figure.
double requests_per_second(const std::string& url, const std::string& header) {
  const std::string report =
      output_of("wrk -t2 -c8 -d5s " + (header.empty() ? std::string() : "-H '" + header + "' ") + "'" + url + "'");
  const auto at = report.find("Requests/sec:");
  return at == std::string::npos ? 0.0 : std::atof(report.c_str() + at + 13);
}

void write_file(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::string block(size, 'x');
  out << block;
}

}  // namespace

int main() {
  base::testing::TempDir root("bench-lan");
  const fs::path share = root.path() / "share";
  const fs::path state = root.path() / "lan-server";
  fs::create_directories(share);
  write_file(share / "small.bin", 4096);
  write_file(share / "large.bin", 1 << 20);
  auto started = server::LanSyncServer::start(share, state);
  if (!started) {
    fmt::print(stderr, "server: {}\n", started.error().display());
    return 1;
  }
  const std::string token(server::register_device((*started)->state(), "bench", std::nullopt).view());
  const int nginx_port = bench::free_port();
  const fs::path conf = root.path() / "nginx.conf";
  std::ofstream(conf) << fmt::format(
      "daemon off; pid {0}/nginx.pid; error_log {0}/error.log; worker_processes 2;\n"
      "events {{ worker_connections 64; }}\n"
      "http {{ access_log off; client_body_temp_path {0}; proxy_temp_path {0}; fastcgi_temp_path {0};\n"
      "  uwsgi_temp_path {0}; scgi_temp_path {0};\n"
      "  server {{ listen 127.0.0.1:{1} ssl; ssl_certificate {2}; ssl_certificate_key {3}; root {4}; }} }}\n",
      root.path().string(), nginx_port, (state / "lan-server.cert.pem").string(),
      (state / "lan-server.key.pem").string(), share.string());
  const pid_t nginx = ::fork();
  if (nginx == 0) {
    ::execlp("nginx", "nginx", "-c", conf.c_str(), "-p", root.path().c_str(), nullptr);
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string ours = fmt::format("https://127.0.0.1:{}/v1/file?path=", (*started)->port());
  const std::string theirs = fmt::format("https://127.0.0.1:{}/", nginx_port);
  for (const char* name : {"small.bin", "large.bin"}) {
    const double lan = requests_per_second(ours + name, "Authorization: Bearer " + token);
    const double reference = requests_per_second(theirs + name, "");
    fmt::print("GET {}: lan server {:.0f} req/s, nginx {:.0f} req/s, ratio {:.2f}\n", name, lan, reference,
               reference > 0 ? lan / reference : 0.0);
  }
  ::kill(nginx, SIGTERM);
  return 0;
}
