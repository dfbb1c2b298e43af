// What the outside-service tests share: files, and running an outside tool
// with its output captured.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace outside_support {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

struct ToolRun {
  int status = -1;     // the exit status, -1 when it did not run
  std::string output;  // standard output and standard error
};
// Runs a shell command line (the caller quotes its arguments).
ToolRun run_tool(const std::string& command);
std::string quoted(const std::filesystem::path& path);
// Debian's python3.
std::string python3();

}  // namespace outside_support

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace outside_support {

struct SiteRequest {
  std::string host;  // the Host header without the port
  std::string path;
  std::string method;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct SiteReply {
  int status = 200;
  std::string body;
  std::string content_type = "text/html";
  std::map<std::string, std::string> headers;
  std::chrono::milliseconds delay{0};
};

// A loopback HTTPS server for several host names (each in its
// certificate, signed by a test authority of its own), which a client
// reaches by mapping the names to 127.0.0.1.
class SiteStandIn {
 public:
  using Handler = std::function<SiteReply(const SiteRequest&)>;
  SiteStandIn(const std::filesystem::path& folder, std::vector<std::string> hosts, Handler handler);
  ~SiteStandIn();
  SiteStandIn(const SiteStandIn&) = delete;
  SiteStandIn& operator=(const SiteStandIn&) = delete;

  int port() const noexcept;
  std::string origin() const;  // "https://127.0.0.1:<port>"
  const std::filesystem::path& ca_file() const noexcept { return ca_file_; }
  std::vector<SiteRequest> requests() const;
  void clear_requests();

 private:
  struct Server;
  std::filesystem::path ca_file_;
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<SiteRequest> requests_;
  std::unique_ptr<Server> server_;
};

}  // namespace outside_support
