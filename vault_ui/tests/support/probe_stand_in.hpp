// A loopback HTTPS server for the change-password probe: each path answers
// with a status, an optional Location and an optional delay; the
// certificates come from the test certificate authority of https_stand_in.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace probe_stand_in {

struct Answer {
  int status = 200;
  std::string location;  // sent as Location when not empty
  std::chrono::milliseconds delay{0};
};

class ProbeServer {
 public:
  ProbeServer(const std::filesystem::path& folder, std::map<std::string, Answer> answers);
  ~ProbeServer();
  ProbeServer(const ProbeServer&) = delete;
  ProbeServer& operator=(const ProbeServer&) = delete;

  int port() const noexcept;
  std::string origin() const;  // "https://127.0.0.1:<port>"
  const std::filesystem::path& ca_file() const noexcept { return ca_file_; }
  // "METHOD path" of every request, in order.
  std::vector<std::string> requests() const;

 private:
  struct Server;
  std::filesystem::path ca_file_;
  std::map<std::string, Answer> answers_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::unique_ptr<Server> server_;
};

}  // namespace probe_stand_in
