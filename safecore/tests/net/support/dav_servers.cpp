/*
 * Runs real WebDAV and S3 servers as child processes for the tests. A start picks a free loopback
 * port, spawns the server with its files kept under the test's folder, and polls /proc until that
 * very child holds the listening socket. A port can be lost between being picked and being bound,
 * so DavServer and start_sync_server try up to three times, each time on a new port. Child owns
 * the process and ends it when destroyed. start_sync_server sits on top and returns a running
 * server, a reason to skip or a reason to fail.
 */
#include "safecore/tests/net/support/dav_servers.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that a child
// inherits the test's environment.
extern char** environ;

namespace dav_servers {
namespace {

constexpr std::string_view apache_modules = "/usr/lib/apache2/modules";
constexpr std::string_view nginx_dav_module = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so";

// "user:{SHA}base64(sha1(password))": the one hashed form Apache, nginx and
// rclone all read from a password file.
std::string sha_password_line(std::string_view password) {
  // A SHA-1 digest is 20 bytes, which base64 turns into 28 characters plus a terminating zero, so
  // 64 bytes are enough. EVP_EncodeBlock returns the length without that zero.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(password.data(), password.size(), digest.data(), &length, EVP_sha1(), nullptr);
  std::array<unsigned char, 64> encoded{};
  const int written = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(length));
  return fmt::format(
      "{}:{{SHA}}{}\n", user,
      std::string_view(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(written)));
}

// Replaces the file's content and closes it before returning, so a server spawned next reads the
// complete text, and a retry overwrites the old port.
void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

std::string_view name_of(DavKind kind) {
  switch (kind) {
    case DavKind::apache_finite: return "ApacheDepthInfinityOff";
    case DavKind::apache_infinite: return "ApacheDepthInfinityOn";
    case DavKind::nginx: return "NginxDavExt";
    case DavKind::rclone: return "Rclone";
  }
  return "unknown";
}

// Must agree with apache_args, which writes "DavDepthInfinity On" for apache_infinite alone.
bool lists_deeply(DavKind kind) { return kind == DavKind::apache_infinite || kind == DavKind::rclone; }

// Binds to port 0, which makes the kernel choose a free port, and reads the choice back with
// getsockname. The socket is closed before returning, so the port is not reserved for the caller.
int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Makes one connection and drops it. The answer is true whichever process is listening there.
bool accepts_connections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

namespace {

// The inode of the socket listening on 127.0.0.1:port (or on every address).
// The kernel lists every listening socket before any other, and formats the
// table only as far as it is read: the read stops at the first socket that
// does not listen. A busy machine holds thousands of closing connections,
// and formatting them all on each poll of a starting server took 14-50 ms.
std::optional<std::string> listening_socket(int port) {
  // This table holds IPv4 sockets only; a server listening on IPv6 alone would not be found.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  const std::string loopback = fmt::format("0100007F:{:04X}", port), any = fmt::format("00000000:{:04X}", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // Queue sizes and timer values are pairs joined by a colon, so each pair reads as one field
    // and the inode is the tenth.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // 0A is the kernel's code for a listening socket.
    if (state != "0A") break;
    if (local == loopback || local == any) return inode;
  }
  return std::nullopt;
}

}  // namespace

// Finds the inode of the socket listening on the port, then looks for it among the child's open
// descriptors. Only the spawned process is searched, not processes it forks, so each server must
// listen in the process that was started.
bool Child::listens_on(int port) const {
  if (pid_ <= 0) return false;
  const auto inode = listening_socket(port);
  if (!inode) return false;
  // A socket's descriptor link reads like "socket:[48213]", with the inode in the brackets.
  const std::string wanted = "socket:[" + *inode + "]";
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid_), ec)) {
    // A descriptor closed since the listing yields an empty path here, which simply does not
    // match.
    std::error_code link_ec;
    if (std::filesystem::read_symlink(fd.path(), link_ec).string() == wanted) return true;
  }
  return false;
}

// The arguments are taken by value because argv needs mutable, zero-terminated strings; its
// pointers lead into args, which must stay unchanged until the spawn.
Child::Child(std::vector<std::string> args, const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log_path = log.string();
  // The child applies these actions in order: standard output goes to the log first, then standard
  // error copies it. Swapped, standard error would keep the parent's output. Appending keeps the
  // output of earlier attempts in the same log.
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Its own process group, so that stopping it also stops the workers it forks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid. The destructor relies on this when
  // it signals -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  // The program is looked up in PATH, so "node" and "rclone" can be given by bare name. After a
  // failure pid_ is set to -1, the value that started() and the destructor test for.
  if (::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // Without this check a pid_ of -1 would make the call below signal process 1, and 0 would signal
  // the test's own group.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

// Does not throw when the server is missing or fails to start: child_ is then null, so a caller
// asks missing_program() and running() before using the server.
DavServer::DavServer(DavKind kind, const std::filesystem::path& folder, std::string served_password)
    : kind_(kind),
      password_(std::move(served_password)),
      folder_(folder),
      root_(folder / "served"),
      port_(free_loopback_port()) {
  std::filesystem::create_directories(root_);
  if (!missing_program().empty()) return;
  // Another program may take the port first: the server then fails to bind
  // it, and it is started again on another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The arguments are built anew in each attempt because the configuration they point to
    // contains port_.
    child_ = std::make_unique<Child>(args_for(kind, folder), folder / "server.log");
    // Waits at most 200 times 25 ms, so 5 seconds for each attempt, and not at all if the spawn
    // failed.
    for (int i = 0; i < 200 && child_->started() && !child_->listens_on(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (child_->listens_on(port_)) return;
    // Stops and reaps the old process before the next one uses the same folder. After the last
    // attempt this leaves child_ null, which running() reports as false.
    child_.reset();
    port_ = free_loopback_port();
  }
}

// Returns the name to show in a skip message. nginx needs both its binary and the separate module
// file.
std::string DavServer::missing_program() const {
  switch (kind_) {
    case DavKind::apache_finite:
    case DavKind::apache_infinite:
      if (!std::filesystem::exists(fmt::format("{}/mod_dav_fs.so", apache_modules))) return "apache2 (mod_dav)";
      return {};
    case DavKind::nginx:
      if (!std::filesystem::exists("/usr/sbin/nginx") || !std::filesystem::exists(nginx_dav_module))
        return "nginx with libnginx-mod-http-dav-ext";
      return {};
    case DavKind::rclone: return std::filesystem::exists("/usr/bin/rclone") ? "" : "rclone";
  }
  return "unknown";
}

// Looks at the process table on each call, so it turns false if the server dies later.
bool DavServer::running() const { return child_ && child_->listens_on(port_); }

std::string DavServer::log() const {
  std::ostringstream out;
  for (const char* name : {"server.log", "error.log"}) {
    std::ifstream in(folder_ / name);
    if (in) out << name << ":\n" << in.rdbuf() << '\n';
  }
  return out.str();
}

// Each builder also writes the files its arguments refer to, so calling it has effects on the
// folder. The first element is the program to run.
std::vector<std::string> DavServer::args_for(DavKind kind, const std::filesystem::path& folder) const {
  switch (kind) {
    case DavKind::apache_finite:
    case DavKind::apache_infinite: return apache_args(kind, folder);
    case DavKind::nginx: return nginx_args(folder);
    case DavKind::rclone: return rclone_args(folder);
  }
  return {};
}

std::vector<std::string> DavServer::apache_args(DavKind kind, const std::filesystem::path& folder) const {
  write_file(folder / "htpasswd", sha_password_line(password_));
  // The pid file, runtime directory, mutexes and error log all go into the test's folder, so an
  // ordinary user can run the server and servers in different folders do not share them.
  std::string config = fmt::format(
      "ServerRoot \"{0}\"\nServerName 127.0.0.1\nListen 127.0.0.1:{1}\nPidFile \"{0}/apache.pid\"\n"
      "DefaultRuntimeDir \"{0}\"\nMutex file:{0} default\nErrorLog \"{0}/error.log\"\n",
      folder.string(), port_);
  // For "dav" this writes "LoadModule dav_module /usr/lib/apache2/modules/mod_dav.so". dav_fs
  // builds on dav and so comes after it.
  for (const std::string_view module :
       {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user", "dav", "dav_fs"})
    config += fmt::format("LoadModule {0}_module {1}/mod_{0}.so\n", module, apache_modules);
  config += fmt::format(
      "DavLockDB \"{0}/davlock\"\nDocumentRoot \"{1}\"\n<Directory \"{1}\">\n  Dav On\n  DavDepthInfinity {2}\n"
      "  AuthType Basic\n  AuthName \"orbalen\"\n  AuthUserFile \"{0}/htpasswd\"\n  Require valid-user\n"
      "</Directory>\n",
      folder.string(), root_.string(), kind == DavKind::apache_infinite ? "On" : "Off");
  write_file(folder / "apache.conf", config);
  // FOREGROUND keeps Apache from detaching, so the pid that Child holds stays that of the
  // listening parent.
  return {"/usr/sbin/apache2", "-f", (folder / "apache.conf").string(), "-DFOREGROUND"};
}

std::vector<std::string> DavServer::nginx_args(const std::filesystem::path& folder) const {
  write_file(folder / "htpasswd", sha_password_line(password_));
  // "user" matters only to a master started as root: keep its workers as that user.
  const std::string run_as = ::geteuid() == 0 ? "user root;\n" : "";
  // nginx creates these directories at startup, and its built-in defaults usually lie where an
  // ordinary user cannot write.
  std::string temp_paths;
  for (const std::string_view kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    temp_paths += fmt::format("  {}_temp_path \"{}/{}\";\n", kind, folder.string(), kind);
  // Doubled braces come out as single ones. load_module has to precede the events block, or nginx
  // rejects it. With daemon and master_process off, the spawned process itself listens, as
  // listens_on requires.
  write_file(folder / "nginx.conf",
             fmt::format("load_module {3};\ndaemon off;\nmaster_process off;\n{4}pid \"{0}/nginx.pid\";\n"
                         "error_log \"{0}/error.log\";\nevents {{ worker_connections 64; }}\nhttp {{\n"
                         "  access_log off;\n{5}  server {{\n    listen 127.0.0.1:{1};\n    root \"{2}\";\n"
                         "    client_max_body_size 64m;\n    location / {{\n"
                         "      dav_methods PUT DELETE MKCOL COPY MOVE;\n      dav_ext_methods PROPFIND OPTIONS;\n"
                         "      auth_basic \"orbalen\";\n      auth_basic_user_file \"{0}/htpasswd\";\n    }}\n"
                         "  }}\n}}\n",
                         folder.string(), port_, root_.string(), nginx_dav_module, run_as, temp_paths));
  // The -e option sets the error log used before the configuration is read; without it nginx first
  // tries its built-in path.
  return {"/usr/sbin/nginx",
          "-p",
          folder.string(),
          "-c",
          (folder / "nginx.conf").string(),
          "-e",
          (folder / "error.log").string()};
}

std::vector<std::string> DavServer::rclone_args(const std::filesystem::path& folder) const {
  // A password file rather than --pass, so the password is not on a command line.
  write_file(folder / "htpasswd", sha_password_line(password_));
  // --config names a file in the test's folder, so the user's own rclone configuration plays no
  // part.
  return {"rclone",     "serve",
          "webdav",     root_.string(),
          "--addr",     "127.0.0.1:" + std::to_string(port_),
          "--htpasswd", (folder / "htpasswd").string(),
          "--config",   (folder / "rclone.conf").string()};
}

std::unique_ptr<Child> start_s3rver(const std::filesystem::path& script, const std::filesystem::path& folder,
                                    int port) {
  std::filesystem::create_directories(folder / "data");
  // --openssl-legacy-provider is an option of node itself and must stand before the script; after
  // it, it would be passed to s3rver.
  auto server =
      std::make_unique<Child>(std::vector<std::string>{"node", "--openssl-legacy-provider", script.string(), "-d",
                                                       (folder / "data").string(), "-a", "127.0.0.1", "-p",
                                                       std::to_string(port), "--silent", "--configure-bucket", "vault"},
                              folder / "s3rver.log");
  // Waits at most 400 times 25 ms, so 10 seconds. The Child is returned even if it never listened,
  // so the result is not null and the caller has to check the port.
  for (int i = 0; i < 400 && server->started() && !server->listens_on(port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return server;
}

std::string_view name_of(SyncServer server) {
  switch (server) {
    case SyncServer::apache: return "Apache";
    case SyncServer::nginx: return "Nginx";
    case SyncServer::rclone: return "Rclone";
    case SyncServer::s3rver: return "S3rver";
  }
  return "?";
}

// Defined here because unique_ptr needs the complete DavServer to delete it, and the header has
// only declared its name before StartedServer.
StartedServer::~StartedServer() = default;

std::expected<StartedServer, NotStarted> start_sync_server(SyncServer server, const std::filesystem::path& folder) {
  StartedServer started;
  if (server == SyncServer::s3rver) {
    const std::filesystem::path script =
        ORBALEN_SOURCE_DIR "/safecore/tests/net/s3rver/node_modules/s3rver/bin/s3rver.js";
    if (!std::filesystem::exists(script)) return std::unexpected(NotStarted{true, "s3rver is not installed (npm ci)"});
    // The first pass finds no server and starts one; later passes run only if that child does not
    // hold its port.
    for (int attempt = 0; attempt < 3 && !(started.s3rver && started.s3rver->listens_on(started.port)); ++attempt) {
      // Ends the previous process before another one opens the same data folder.
      started.s3rver.reset();
      started.port = free_loopback_port();
      started.s3rver = start_s3rver(script, folder / "s3", started.port);
    }
    if (!started.s3rver->listens_on(started.port)) return std::unexpected(NotStarted{false, "s3rver did not start"});
    return started;
  }
  // Apache runs here in the variant that refuses listings of infinite depth.
  const DavKind kind = server == SyncServer::apache  ? DavKind::apache_finite
                       : server == SyncServer::nginx ? DavKind::nginx
                                                     : DavKind::rclone;
  started.dav = std::make_unique<DavServer>(kind, folder / "dav");
  // Asked before running(), because a missing program is not running either and would then count
  // as a failure instead of a skip.
  if (const auto missing = started.dav->missing_program(); !missing.empty())
    return std::unexpected(NotStarted{true, missing + " is missing"});
  if (!started.dav->running()) return std::unexpected(NotStarted{false, started.dav->log()});
  // Read only now, since the constructor may have moved to another port while retrying.
  started.port = started.dav->port();
  return started;
}

}  // namespace dav_servers
