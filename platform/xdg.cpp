#include "platform/xdg.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform::xdg {

namespace {

std::expected<std::filesystem::path, FolderError> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::unexpected(FolderError{std::string(name) + " is not set"});
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::unexpected(FolderError{std::string(name) + " is not an absolute path"});
  return path;
}

std::expected<std::filesystem::path, FolderError> home() {
  if (auto from_env = absolute_env("HOME")) return from_env;
  // Services started without HOME still have a passwd entry.
  const long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::unexpected(FolderError{"cannot resolve the home folder"});
}

std::expected<std::filesystem::path, FolderError> env_or_home(const char* name, std::string_view fallback) {
  if (auto from_env = absolute_env(name)) return from_env;
  auto base = home();
  if (!base) return base;
  return *base / fallback;
}

}  // namespace

std::expected<std::filesystem::path, FolderError> data_home() { return env_or_home("XDG_DATA_HOME", ".local/share"); }
std::expected<std::filesystem::path, FolderError> state_home() { return env_or_home("XDG_STATE_HOME", ".local/state"); }
std::expected<std::filesystem::path, FolderError> config_home() { return env_or_home("XDG_CONFIG_HOME", ".config"); }
std::expected<std::filesystem::path, FolderError> runtime_dir() { return absolute_env("XDG_RUNTIME_DIR"); }

}  // namespace platform::xdg
