// Real WebDAV servers for the store's tests: Apache's mod_dav (deep listings
// refused or allowed), nginx with the dav-ext module and `rclone serve
// webdav`, each started on a free loopback port from a configuration written
// into the test's folder and run as the current user, never as a service.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dav_servers {

inline constexpr std::string_view user = "alice";
inline constexpr std::string_view password = "correct horse";

enum class DavKind { apache_finite, apache_infinite, nginx, rclone };

std::string_view name_of(DavKind kind);
// Whether the server answers a PROPFIND of Depth infinity.
bool lists_deeply(DavKind kind);

int free_loopback_port();
bool accepts_connections(int port);

// A child process, its output in `log`, stopped and reaped with the object.
class Child {
 public:
  Child(std::vector<std::string> args, const std::filesystem::path& log);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const noexcept { return pid_ > 0; }
  // Whether it holds the socket that listens on the loopback port. A port
  // found free can be taken by another program before this one binds it;
  // only this check tells the two apart.
  bool listens_on(int port) const;

 private:
  pid_t pid_ = -1;
};

// s3rver (node, from `script`) serving the bucket "vault" from
// `<folder>/data` on the loopback port, waited for until it accepts
// connections (or its process ended); the caller checks `accepts_connections`.
std::unique_ptr<Child> start_s3rver(const std::filesystem::path& script, const std::filesystem::path& folder, int port);

class DavServer;

// The four real servers a sync suite runs against, each by its own name.
enum class SyncServer { apache, nginx, rclone, s3rver };
std::string_view name_of(SyncServer server);

// One of them started under `folder` ("dav" or "s3" inside it).
struct StartedServer {
  std::unique_ptr<DavServer> dav;  // set for the WebDAV servers
  std::unique_ptr<Child> s3rver;   // set for s3rver
  int port = 0;
  StartedServer() = default;
  StartedServer(StartedServer&&) noexcept = default;
  StartedServer& operator=(StartedServer&&) noexcept = default;
  ~StartedServer();
};
// Why a server cannot run: `skip` when its program is not installed here
// (the test skips), otherwise it failed to start (the test fails).
struct NotStarted {
  bool skip = false;
  std::string why;
};
std::expected<StartedServer, NotStarted> start_sync_server(SyncServer server, const std::filesystem::path& folder);

class DavServer {
 public:
  // Serves `<folder>/served` at the origin's root to `user` with
  // `served_password` (a test may pass one it generated), handed to the
  // server only as a hash in a password file.
  DavServer(DavKind kind, const std::filesystem::path& folder,
            std::string served_password = std::string(dav_servers::password));

  // Empty when the server's program is not installed.
  std::string missing_program() const;
  bool running() const;
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const noexcept { return port_; }
  const std::filesystem::path& root() const noexcept { return root_; }
  // The server's own error log, for a failing test's message.
  std::string log() const;

 private:
  std::vector<std::string> apache_args(DavKind kind, const std::filesystem::path& folder) const;
  std::vector<std::string> nginx_args(const std::filesystem::path& folder) const;
  std::vector<std::string> rclone_args(const std::filesystem::path& folder) const;
  std::vector<std::string> args_for(DavKind kind, const std::filesystem::path& folder) const;

  DavKind kind_;
  std::string password_;
  std::filesystem::path folder_;
  std::filesystem::path root_;
  int port_;
  std::unique_ptr<Child> child_;
};

}  // namespace dav_servers
