#include "platform/ipc_endpoint.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/xdg.hpp"

namespace platform::ipc_endpoint {

namespace fs = std::filesystem;

std::string EndpointError::display() const {
  switch (kind) {
    case Kind::path_too_long: return "IPC socket path too long";
    case Kind::insecure_directory: return "insecure IPC directory";
    case Kind::insecure_file: return "insecure IPC token file";
    case Kind::io: return io_text;
  }
  return io_text;
}

namespace {

std::unexpected<EndpointError> io_failure(std::string_view what, const fs::path& path) {
  return std::unexpected(
      EndpointError{EndpointError::Kind::io, fmt::format("{} {}: {}", what, path.string(), std::strerror(errno))});
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool is_private_folder(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

}  // namespace

std::string current_user_id() { return std::to_string(::geteuid()); }

std::optional<std::string> instance_suffix() {
  const char* value = std::getenv("ORBALEN_DATA_DIR");
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::error_code error;
  const fs::path canonical = fs::canonical(value, error);
  const std::string text = error ? std::string(value) : canonical.string();
  const std::uint64_t hash = fnv1a64(text);
  return fmt::format("{:08x}", static_cast<std::uint32_t>((hash >> 32) ^ hash));
}

FolderRoots system_folder_roots() {
  FolderRoots roots;
  if (auto runtime = xdg::runtime_dir()) roots.runtime_dir = *runtime;
  roots.run_user_dir = fs::path("/run/user") / current_user_id();
  roots.shared_tmp = "/tmp";
  return roots;
}

fs::path ipc_folder(const FolderRoots& roots) {
  if (roots.runtime_dir) return *roots.runtime_dir / "orbalen";
  if (is_private_folder(roots.run_user_dir)) return roots.run_user_dir / "orbalen";
  return roots.shared_tmp / ("orbalen-" + current_user_id());
}

std::string socket_name(const std::optional<std::string>& suffix) {
  return fmt::format("orbalen-{}-{}", current_user_id(), suffix ? *suffix : "default");
}

std::expected<Endpoint, EndpointError> endpoint_in(const fs::path& folder, const std::optional<std::string>& suffix) {
  const std::string name = socket_name(suffix);
  Endpoint endpoint{folder, folder / name, folder / (suffix ? fmt::format("cli-{}.token", *suffix) : "cli.token"),
                    folder / (name + ".lock")};
  if (endpoint.socket.native().size() >= sizeof(sockaddr_un::sun_path))
    return std::unexpected(EndpointError{EndpointError::Kind::path_too_long, {}});
  return endpoint;
}

std::expected<Endpoint, EndpointError> current_endpoint() {
  return endpoint_in(ipc_folder(system_folder_roots()), instance_suffix());
}

std::expected<fs::path, EndpointError> token_path() {
  auto endpoint = current_endpoint();
  if (!endpoint) return std::unexpected(std::move(endpoint.error()));
  return std::move(endpoint->token);
}

std::expected<void, EndpointError> create_private_folder(const fs::path& folder) {
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    struct stat info {};
    if (::lstat(partial.c_str(), &info) == 0) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return io_failure("mkdir", partial);
  }
  return check_private_folder(folder);
}

std::expected<void, EndpointError> check_private_folder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return io_failure("lstat", folder);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return std::unexpected(EndpointError{EndpointError::Kind::insecure_directory, {}});
  return {};
}

std::expected<void, EndpointError> check_private_file(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return io_failure("lstat", file);
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return std::unexpected(EndpointError{EndpointError::Kind::insecure_file, {}});
  return {};
}

std::optional<base::SecretString> read_token(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  base::SecretString text;
  std::array<char, 256> chunk{};
  while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0)
    text.append(std::string_view(chunk.data(), static_cast<std::size_t>(file.gcount())));
  base::secure_wipe(chunk.data(), chunk.size());
  if (!base::is_valid_utf8(text.view())) return std::nullopt;
  const std::string_view trimmed = base::trim_white_space(text.view());
  if (trimmed.empty()) return std::nullopt;
  return base::SecretString(trimmed);
}

std::expected<void, std::string> check_server_owner(uid_t server, uid_t ours) {
  if (server != ours)
    return std::unexpected(
        std::string("Orbalen named pipe is served by another user's process; refusing to talk to it"));
  return {};
}

}  // namespace platform::ipc_endpoint
