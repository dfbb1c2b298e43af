#include "base/io_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace base {

IoError::Kind io_kind_of_errno(int os_error) noexcept {
  switch (os_error) {
    case ENOENT: return IoError::Kind::NotFound;
    case EEXIST: return IoError::Kind::AlreadyExists;
    case EINVAL: return IoError::Kind::InvalidInput;
    case ENOSPC:
    case EDQUOT: return IoError::Kind::StorageFull;
    case EROFS: return IoError::Kind::ReadOnly;
    case EIO: return IoError::Kind::DiskFailed;
    default: return IoError::Kind::Other;
  }
}

IoError IoError::from_errno(int os_error, std::string_view what) {
  return {io_kind_of_errno(os_error), os_error, std::string(what)};
}

IoError IoError::from_error_code(const std::error_code& code, std::string_view what) {
  if (code.category() == std::generic_category() || code.category() == std::system_category())
    return from_errno(code.value(), what);
  return other(fmt::format("{}: {}", what, code.message()));
}

std::string IoError::describe() const {
  if (os_error == 0) return what;
  return fmt::format("{}: {}", what, std::strerror(os_error));
}

}  // namespace base
