#include "base/file_identity.hpp"

#include <time.h>

#include <algorithm>

namespace base {

namespace {

std::int64_t nanoseconds(const struct ::timespec& t) noexcept {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

}  // namespace

FileIdentity identity_of(const struct ::stat& st) noexcept {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) noexcept {
  struct ::stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::int64_t file_clock_now_ns() noexcept {
  struct ::timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

bool identity_settled(const FileIdentity& identity, std::int64_t seen_at_ns) noexcept {
  // Far beyond any tick of a local file system (1-10 ms).
  constexpr std::int64_t margin_ns = 100'000'000;
  return seen_at_ns - std::max(identity.mtime_ns, identity.ctime_ns) > margin_ns;
}

}  // namespace base
